#include "varn/entity/EntityManager.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace Varn
{
namespace
{
// Reports name this unit by its own source name and fixed line numbers, so
// the log text stays the same however this file is edited.
const char* const MANAGER_SOURCE = "engine/varn/entity/EntityManager";
constexpr int32_t EXHAUSTED_LINE = 23;
} // namespace

EntityManager::EntityManager() : m_state(new EntitiesState()) {}

void EntityManager::IndexQueue::Grow()
{
    // Unrolled into the new array from the head on.
    const size_t capacity = m_ring.empty() ? 128 : m_ring.size() * 2;
    Vector<uint32_t> ring(capacity, 0);
    for (size_t i = 0; i < m_count; ++i)
        ring[i] = m_ring[(m_head + i) & (m_ring.size() - 1)];
    m_ring.swap(ring);
    m_head = 0;
}

void EntityManager::IndexQueue::Erase(uint32_t index)
{
    const size_t mask = m_ring.size() - 1;
    size_t i = 0;
    while (i < m_count && m_ring[(m_head + i) & mask] != index)
        ++i;
    if (i == m_count)
        return;
    // The ones behind it move up by one.
    for (; i + 1 < m_count; ++i)
        m_ring[(m_head + i) & mask] = m_ring[(m_head + i + 1) & mask];
    --m_count;
}

EntityManager::~EntityManager() = default;

Entity EntityManager::CreateEntity()
{
    uint32_t index;
    if (m_freeIndices.size() > FREE_INDEX_RESERVE)
    {
        index = m_freeIndices.front();
        m_freeIndices.pop_front();
        m_queued[index] = 0;
    }
    else
    {
        index = static_cast<uint32_t>(m_generations.size());
        if (index >= ENTITY_INDEX_COUNT)
        {
            // Every index exists and too few are free to hand one out: an id
            // made of this index would alias index 0, so none is made.
            ReportFailedCheck("idx < ( 1 << ENTITY_INDEX_BITS )", MANAGER_SOURCE, EXHAUSTED_LINE);
            return Entity();
        }
        m_generations.push_back(0);
        m_queued.push_back(0);
    }
    return Entity::Make(index, m_generations[index]);
}

void EntityManager::DestroyEntity(Entity entity)
{
    if (!IsEntityAlive(entity))
        return;
    const uint32_t index = entity.GetIndex();
    // A free index already passes the liveness test under the id it will be
    // handed out with; destroying that id would queue the index a second
    // time, and two entities would get the same id.
    if (m_queued[index] != 0)
        return;
    m_destroyed.push_back(entity);
    m_state->RemoveAllComponents(entity);
    m_generations[index] = static_cast<uint8_t>(m_generations[index] + 1);
    m_freeIndices.push_back(index);
    m_queued[index] = 1;
}

void EntityManager::PublishDestroyed(EventManager& events)
{
    events.Clear(DESTROYED_CHANNEL);
    if (!m_destroyed.empty())
    {
        const uint64_t bytes = m_destroyed.size() * sizeof(uint32_t);
        void* target = events.BeginWrite(DESTROYED_CHANNEL, bytes);
        if (target != nullptr)
        {
            uint32_t* ids = static_cast<uint32_t*>(target);
            for (size_t i = 0; i < m_destroyed.size(); ++i)
                ids[i] = m_destroyed[i].id;
        }
        events.EndWrite(DESTROYED_CHANNEL);
    }
    m_destroyed.clear();
}

Entity EntityManager::ReserveEntity(Entity entity)
{
    if (entity.id == Entity::INVALID_ID || (entity.id >> (ENTITY_INDEX_BITS + ENTITY_GENERATION_BITS)) != 0)
    {
        if (enable_logs)
        {
            char message[96];
            std::snprintf(message, sizeof(message), "ReserveEntity: not an entity id: 0x%08" PRIX32,
                          entity.id);
            Log(message, MANAGER_SOURCE, __LINE__);
        }
        return Entity();
    }
    const uint32_t index = entity.GetIndex();
    if (index >= m_generations.size())
    {
        m_generations.resize(index + 1, 0);
        m_queued.resize(index + 1, 0);
    }
    if (m_queued[index] != 0)
    {
        m_freeIndices.Erase(index);
        m_queued[index] = 0;
    }
    m_generations[index] = static_cast<uint8_t>(entity.GetGeneration());
    return entity;
}

void EntityManager::ReserveIndices(uint32_t maxIndex)
{
    if (maxIndex >= ENTITY_INDEX_COUNT)
    {
        if (enable_logs)
        {
            char message[96];
            std::snprintf(message, sizeof(message),
                          "ReserveIndices: index %" PRIu32 " beyond the index space", maxIndex);
            Log(message, MANAGER_SOURCE, __LINE__);
        }
        return;
    }
    const uint32_t count = static_cast<uint32_t>(m_generations.size());
    if (maxIndex < count)
        return;
    m_generations.resize(maxIndex + 1, 0);
    m_queued.resize(maxIndex + 1, 1);
    for (uint32_t index = count; index <= maxIndex; ++index)
        m_freeIndices.push_back(index);
}
} // namespace Varn
