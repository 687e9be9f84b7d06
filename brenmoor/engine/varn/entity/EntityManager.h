#pragma once
// The id space of one world: hands out entity ids, tells stale ids by an
// 8-bit generation per index, reserves the ids an entity stream restores,
// owns the world's component store (from which it removes every component of
// a destroyed entity) and, once per tick, tells the world's managers which
// entities were destroyed, through event channel 0.
//
// A freed index is handed out again only once more than FREE_INDEX_RESERVE
// indices wait, the longest-waiting first, so a stale id stays stale for a
// long time. No lock: the thread that drives the world uses it.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Varn
{
class EventManager;

class EntityManager : public RefCounter
{
public:
    // Freed indices come back only while more than this many wait.
    static constexpr uint32_t FREE_INDEX_RESERVE = 1024;
    // The channel that carries the destroyed ids (4 bytes each).
    static constexpr uint32_t DESTROYED_CHANNEL = 0;

    EntityManager();
    ~EntityManager() override;
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    // A new live id; INVALID_ID (after a failed check) when the index space is exhausted.
    Entity CreateEntity();
    // Whether CreateEntity has an index to hand out. Readers of outside data
    // ask first: data that fills the index space is not a programming error.
    bool CanCreateEntity() const
    {
        return m_freeIndices.size() > FREE_INDEX_RESERVE || m_generations.size() < ENTITY_INDEX_COUNT;
    }
    // Removes the entity's components and lists its id for the next publication;
    // INVALID_ID, stale ids, ids of indices never handed out and ids of free
    // indices (not handed out again yet) are ignored.
    void DestroyEntity(Entity entity);
    // Replaces channel 0's content with the ids destroyed since the last call.
    void PublishDestroyed(EventManager& events);
    // Makes a stored id live again and returns it; ids that no manager hands
    // out (top byte set, INVALID_ID) are refused with a log line and give INVALID_ID.
    Entity ReserveEntity(Entity entity);
    // Makes sure indices 0..maxIndex exist; the added ones are free. A maximum
    // beyond the index space is refused with a log line.
    void ReserveIndices(uint32_t maxIndex);
    bool IsEntityAlive(Entity entity) const
    {
        if (entity.id == Entity::INVALID_ID)
            return false;
        const uint32_t index = entity.GetIndex();
        return index < m_generations.size() && m_generations[index] == entity.GetGeneration();
    }

    // Alive and held by an entity: a free index (reserved, or destroyed and
    // waiting) passes IsEntityAlive under the id it will be handed out with,
    // but no entity has that id yet.
    bool IsHandedOut(Entity entity) const
    {
        return IsEntityAlive(entity) && m_queued[entity.GetIndex()] == 0;
    }

    const IntrusivePtr<EntitiesState>& GetEntitiesState() const { return m_state; }

    // Indices that exist (handed out, reserved or free), and those that are free.
    uint32_t GetIndexCount() const { return static_cast<uint32_t>(m_generations.size()); }
    uint32_t GetFreeIndexCount() const { return static_cast<uint32_t>(m_freeIndices.size()); }

private:
    // The free indices, first freed first: a ring over a power-of-two array
    // that doubles when full.
    class IndexQueue
    {
    public:
        size_t size() const { return m_count; }
        uint32_t front() const { return m_ring[m_head]; }
        void pop_front()
        {
            m_head = (m_head + 1) & (m_ring.size() - 1);
            --m_count;
        }
        void push_back(uint32_t index)
        {
            if (m_count == m_ring.size())
                Grow();
            m_ring[(m_head + m_count) & (m_ring.size() - 1)] = index;
            ++m_count;
        }
        // Removes the first occurrence of index; the others keep their order.
        void Erase(uint32_t index);

    private:
        void Grow();

        Vector<uint32_t> m_ring;
        size_t m_head = 0;
        size_t m_count = 0;
    };

    IntrusivePtr<EntitiesState> m_state;
    Vector<Entity> m_destroyed;
    Vector<uint8_t> m_generations;
    IndexQueue m_freeIndices;
    // Per index: 1 while it waits in m_freeIndices, so it never waits twice.
    Vector<uint8_t> m_queued;
};
} // namespace Varn
