#pragma once
// The component store: the component data of a set of entities. Each entity
// has at most one component of each component type and a 64-bit mask of the
// types it has (bit i for the type of index i).
//
// The store does not know the component types: it handles each type's
// storage through the type's operation table (CompOps), found by the type's
// index in the component registry. A type's components live in one list,
// addressed by slot; slots are reused lowest first and trailing free slots
// are trimmed, so a type's components stay packed.
//
// Any 32-bit value is accepted as an entity key (world entities, or name
// hashes in the blueprint store); queries return ids in ascending unsigned
// order. The store has no lock: one thread uses it at a time.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/Entity.h"

#include <boost/unordered_map.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace Varn
{
class EntityBlueprints;
class PTree;

namespace detail
{
// A pool of equal nodes carved from chunks of NODES_PER_CHUNK, over the
// default allocator. Freed nodes are reused; chunks go back when the pool dies.
class NodeChunkPool
{
public:
    static constexpr size_t NODES_PER_CHUNK = 512;

    NodeChunkPool() = default;
    NodeChunkPool(const NodeChunkPool&) = delete;
    NodeChunkPool& operator=(const NodeChunkPool&) = delete;
    ~NodeChunkPool();

    // A node of nodeSize bytes; the first request fixes the pool's node size,
    // requests of other sizes go to the default allocator.
    void* Allocate(size_t nodeSize);
    void Free(void* node, size_t nodeSize) noexcept;

private:
    struct FreeNode
    {
        FreeNode* next;
    };
    struct Chunk
    {
        Chunk* next;
    };

    size_t m_nodeSize = 0;
    size_t m_stride = 0;
    FreeNode* m_free = nullptr;
    Chunk* m_chunks = nullptr;
};

// The allocator of the mask records: single nodes from the store's pool,
// anything else from the default allocator.
template <class T>
class NodePoolAllocator
{
public:
    using value_type = T;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;
    template <class U>
    struct rebind
    {
        using other = NodePoolAllocator<U>;
    };

    explicit NodePoolAllocator(NodeChunkPool* pool) noexcept : m_pool(pool) {}
    template <class U>
    NodePoolAllocator(const NodePoolAllocator<U>& other) noexcept : m_pool(other.GetPool())
    {
    }

    T* allocate(size_type n)
    {
        if (n == 1)
            return static_cast<T*>(m_pool->Allocate(sizeof(T)));
        return static_cast<T*>(AllocatorCore::Instance()->Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_type n) noexcept
    {
        if (n == 1)
            m_pool->Free(p, sizeof(T));
        else
            AllocatorCore::Instance()->Deallocate(p);
    }
    size_type max_size() const noexcept { return size_type(-1) / sizeof(T); }

    NodeChunkPool* GetPool() const noexcept { return m_pool; }

    template <class U>
    bool operator==(const NodePoolAllocator<U>& other) const noexcept
    {
        return m_pool == other.GetPool();
    }
    template <class U>
    bool operator!=(const NodePoolAllocator<U>& other) const noexcept
    {
        return m_pool != other.GetPool();
    }

private:
    NodeChunkPool* m_pool;
};

// A sorted set of slot numbers as a bit per slot, with a second level of one
// bit per non-empty word: insertion, removal and membership are constant
// time, and the smallest member is found without visiting every word.
class SlotSet
{
public:
    bool IsEmpty() const { return m_count == 0; }
    uint32_t GetCount() const { return m_count; }
    bool Contains(uint32_t slot) const
    {
        const size_t word = slot >> 6;
        return word < m_words.size() && ((m_words[word] >> (slot & 63)) & 1) != 0;
    }
    // False when the slot was a member already.
    bool Insert(uint32_t slot);
    // False when the slot was no member.
    bool Erase(uint32_t slot);
    // The smallest member; the set must not be empty.
    uint32_t GetSmallest() const;
    // Empties the set; its storage stays.
    void Clear();

private:
    Vector<uint64_t> m_words;
    Vector<uint64_t> m_summary;
    uint32_t m_count = 0;
};

// Slot records are keyed by the id itself; an integral key makes the table
// use prime bucket counts, under which consecutive ids fill consecutive buckets.
struct EntityIdHash
{
    std::size_t operator()(uint32_t id) const noexcept { return id; }
};
} // namespace detail

class EntitiesState : public RefCounter
{
public:
    // Entry of a slot record for a type the entity does not have.
    static constexpr int32_t NO_SLOT = -1;

    EntitiesState();
    ~EntitiesState() override;
    EntitiesState(const EntitiesState&) = delete;
    EntitiesState& operator=(const EntitiesState&) = delete;

    // Component access. Pointers point into the type's storage and stay valid
    // until that storage grows or the component is removed. A type index
    // outside 0..63 is a failed check and yields null.

    // The entity's component of the type, or null.
    void* GetComponent(Entity entity, int32_t typeIndex) const;
    // A component in its default state. When the entity already has one of
    // the type, that one is reset and returned (it keeps its slot).
    void* AddComponent(Entity entity, int32_t typeIndex);
    void* GetOrAddComponent(Entity entity, int32_t typeIndex);
    // AddComponent, then the source is copied into the new component.
    void* AddComponentFrom(Entity entity, int32_t typeIndex, const void* source);
    // GetOrAddComponent, then the source is copied into it.
    void* SetComponent(Entity entity, int32_t typeIndex, const void* source);
    void RemoveComponent(Entity entity, int32_t typeIndex);
    // RemoveComponent for every set bit of the mask, lowest first.
    void RemoveComponents(Entity entity, uint64_t mask);
    // Every component, in ascending type order; the entity leaves the store.
    void RemoveAllComponents(Entity entity);

    // Queries. The Get... queries append to the output vector.
    uint64_t GetComponentMask(Entity entity) const;
    bool HasEntity(Entity entity) const;
    uint32_t GetEntityCount() const { return static_cast<uint32_t>(m_masks.size()); }
    // Ascending: every entity whose mask has all bits of include and none of exclude.
    void GetEntities(Vector<Entity>& out, uint64_t include, uint64_t exclude = 0) const;
    // Ascending: every entity whose mask shares a bit with any and none with exclude.
    void GetEntitiesWithAny(Vector<Entity>& out, uint64_t any, uint64_t exclude = 0) const;
    void GetAllEntities(Vector<Entity>& out) const;
    // In input order: the ids of input that have components and pass the GetEntities test.
    void FilterEntities(Vector<Entity>& out, const Vector<Entity>& input, uint64_t include,
                        uint64_t exclude = 0) const;

    // Copies the entity's components of the types in mask into destination
    // under the same id, replacing what destination had of those types.
    void CopyEntityTo(EntitiesState& destination, Entity entity, uint64_t mask) const;
    // CopyEntityTo for every entity, ascending.
    void CopyAllTo(EntitiesState& destination, uint64_t mask) const;
    // Removes every entity and every storage.
    void Clear();

    // Reads the components of one entity from a property tree (a blueprint's
    // or an entity stream's block). Defined with the blueprints, which it
    // applies (EntityBlueprints.cpp).
    bool ReadEntity(PTree& tree, Entity entity, EntityBlueprints* registry, uint64_t mask);
    // Writes the entity's components of the types in mask under node, those
    // of a blueprint-made entity as their differences from the blueprint.
    // Defined with the entity streams (EntitySceneSerializer.cpp).
    bool WriteEntity(PTree& node, Entity entity, const EntityBlueprints* registry, uint64_t mask) const;

    // The type's storage, or a shared empty handle when the type has none.
    CompListPtr GetStorage(int32_t typeIndex) const;

    // Typed conveniences over Component<T>::s_type. A type that was never
    // registered has no index (a failed check, null).
    template <class T>
    static int32_t TypeIndexOf()
    {
        return Component<T>::s_type.mask != 0 ? Component<T>::s_type.index : -1;
    }
    template <class T>
    T* Get(Entity entity) const
    {
        uint32_t slot = 0;
        void* list = FindList(entity, TypeIndexOf<T>(), slot);
        if (list == nullptr)
            return nullptr;
        typename Component<T>::List& elements = *static_cast<typename Component<T>::List*>(list);
        return slot < elements.size() ? &elements[slot] : nullptr;
    }
    template <class T>
    T* Add(Entity entity)
    {
        return static_cast<T*>(AddComponent(entity, TypeIndexOf<T>()));
    }
    template <class T>
    T* GetOrAdd(Entity entity)
    {
        return static_cast<T*>(GetOrAddComponent(entity, TypeIndexOf<T>()));
    }

private:
    using MaskMap = Map<Entity, uint64_t, std::less<Entity>,
                        detail::NodePoolAllocator<std::pair<const Entity, uint64_t>>>;

    // An entity's slots: for each type it has (the set bits of mask, lowest
    // first) its slot in that type's storage. Reaching the slot of a type
    // takes a bit count, not a search, and the record stays small enough for
    // lookups to touch one or two cache lines.
    struct SlotRecord
    {
        uint64_t mask = 0;
        // The entity's mask record (a node of m_masks; nodes do not move),
        // kept equal to mask; valid once hasMaskRecord is set.
        MaskMap::iterator maskRecord;
        bool hasMaskRecord = false;
        SmallVector<int32_t, 8> slots;

        static uint32_t PositionOf(uint64_t mask, uint32_t typeIndex)
        {
            // A bit count without a call into the compiler's run-time library.
            uint64_t bits = mask & ((uint64_t(1) << typeIndex) - 1);
            bits = bits - ((bits >> 1) & 0x5555555555555555ull);
            bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
            bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
            return static_cast<uint32_t>((bits * 0x0101010101010101ull) >> 56);
        }
        int32_t Get(uint32_t typeIndex) const
        {
            return (mask >> typeIndex) & 1 ? slots[PositionOf(mask, typeIndex)] : NO_SLOT;
        }
    };
    using StorageEntry = std::pair<uint32_t, CompListPtr>;
    using SlotMap = boost::unordered_map<uint32_t, SlotRecord, detail::EntityIdHash, std::equal_to<uint32_t>,
                                         StlAllocatorProxy<std::pair<const uint32_t, SlotRecord>>>;

    // The storage entry of the type, or null.
    const CompListPtr* FindStorage(uint32_t typeIndex) const;
    // The raw list holding the entity's component of the type and its slot, or null.
    void* FindList(Entity entity, int32_t typeIndex, uint32_t& slot) const;
    SlotRecord& AllocateSlot(Entity entity, uint32_t typeIndex, int32_t& slot);
    int32_t ReleaseSlot(SlotRecord& record, uint32_t typeIndex);
    void ResetElement(uint32_t typeIndex, int32_t slot);
    ptrdiff_t OffsetInStorage(uint32_t typeIndex, const void* source) const;
    void CopyInto(uint32_t typeIndex, void* element, const void* source, ptrdiff_t sourceOffset);

    Vector<StorageEntry> m_storages;
    detail::NodeChunkPool m_maskPool;
    MaskMap m_masks;
    SlotMap m_slots;
    Vector<detail::SlotSet> m_freeSlots;
    int32_t m_nextSlot[ComponentRegistry::CAPACITY];
};
} // namespace Varn
