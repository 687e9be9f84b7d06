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
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/Entity.h"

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
    bool Insert(uint32_t slot)
    {
        const size_t word = slot >> 6;
        if (word >= m_words.size())
            Grow(word);
        const uint64_t bit = uint64_t(1) << (slot & 63);
        if ((m_words[word] & bit) != 0)
            return false;
        m_words[word] |= bit;
        m_summary[word >> 6] |= uint64_t(1) << (word & 63);
        ++m_count;
        return true;
    }
    // False when the slot was no member.
    bool Erase(uint32_t slot);
    // The smallest member; the set must not be empty.
    uint32_t GetSmallest() const;
    // Removes the run of members that ends at end - 1 and returns where it
    // starts (end itself when end - 1 is no member).
    uint32_t TrimRunBelow(uint32_t end);
    // Empties the set; its storage stays.
    void Clear();

private:
    void Grow(size_t word);

    Vector<uint64_t> m_words;
    Vector<uint64_t> m_summary;
    uint32_t m_count = 0;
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
    uint32_t GetEntityCount() const { return m_entityCount; }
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
    // Where an entity's data lives: its record in m_records.
    static constexpr uint32_t NO_RECORD = 0xFFFFFFFFu;
    // Slots a record holds in itself; an entity with more components keeps
    // them in an array of CAPACITY slots of its own.
    static constexpr uint32_t INLINE_SLOTS = 12;
    // Stale entries the order may hold beyond the number of entities.
    static constexpr uint32_t ORDER_SWEEP_SLACK = 1024;
    // The order's tail is merged in once it is longer than this and than 1/64 of the order.
    static constexpr size_t ORDER_TAIL_MIN = 256;

    // An entity's mask and slots: for each type it has (the set bits of mask,
    // lowest first) its slot in that type's storage, so reaching the slot of
    // a type takes a bit count, not a search. One record is one cache line.
    struct Record
    {
        // 0 while the record is free.
        uint64_t mask;
        uint32_t id;
        // Set bits of mask.
        uint32_t count;
        union
        {
            int32_t inlineSlots[INLINE_SLOTS];
            int32_t* heapSlots;
        };

        int32_t* Slots() { return count > INLINE_SLOTS ? heapSlots : inlineSlots; }
        const int32_t* Slots() const { return count > INLINE_SLOTS ? heapSlots : inlineSlots; }
        int32_t Get(uint32_t typeIndex) const
        {
            return (mask >> typeIndex) & 1 ? Slots()[PositionOf(mask, typeIndex)] : NO_SLOT;
        }
        static uint32_t PositionOf(uint64_t mask, uint32_t typeIndex)
        {
            // A bit count without a call into the compiler's run-time library.
            uint64_t bits = mask & ((uint64_t(1) << typeIndex) - 1);
            bits = bits - ((bits >> 1) & 0x5555555555555555ull);
            bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
            bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
            return static_cast<uint32_t>((bits * 0x0101010101010101ull) >> 56);
        }
    };
    // An id and its record: an entry of the order.
    struct IdRecord
    {
        uint32_t id;
        uint32_t record;
    };
    using StorageEntry = std::pair<uint32_t, CompListPtr>;

    // The id table: a power-of-two array of chains of records, indexed by
    // the low bits of the id. A world's live entities all have different
    // indices (the low 16 bits), so their chains hold one record each, and
    // consecutive ids sit in consecutive buckets.
    uint32_t FindRecord(uint32_t id) const
    {
        if (m_buckets.empty())
            return NO_RECORD;
        uint32_t record = m_buckets[id & (m_buckets.size() - 1)];
        while (record != NO_RECORD && m_records[record].id != id)
            record = m_chain[record];
        return record;
    }
    void InsertId(uint32_t id, uint32_t record);
    void EraseId(uint32_t id, uint32_t record);
    void GrowBuckets();

    // A new record for an entity that has none, filed under its id; NO_RECORD without memory.
    uint32_t AddRecord(uint32_t id);
    // The entity left the store: its record is freed and its id unfiled.
    void DropRecord(uint32_t record);
    // Moves a full record's slots to an array of their own; false without memory.
    bool SpillSlots(Record& record);
    int32_t EraseSlot(Record& record, uint32_t typeIndex);

    // The ascending order of the ids. m_order is sorted; ids that come in
    // below its end wait, sorted, in m_orderTail (every one of them below
    // m_order's last id) until it is merged in. An entity that leaves the
    // store leaves its entry behind, stale (its record is free or another
    // entity's); an entity that comes back takes its stale entry again.
    // Stale entries are swept out once they outnumber the live ones, so the
    // order never holds much more than twice the entities.
    bool IsLive(const IdRecord& entry) const
    {
        const Record& record = m_records[entry.record];
        return record.mask != 0 && record.id == entry.id;
    }
    void AddToOrder(uint32_t id, uint32_t record);
    void MergeOrderTail();
    void SweepOrder();
    // Calls visit(id, record) for every entity, in ascending id order.
    template <class Visit>
    void VisitAscending(Visit visit) const;

    // The storage entry of the type, or null.
    const CompListPtr* FindStorage(uint32_t typeIndex) const;
    // The raw list holding the entity's component of the type and its slot,
    // or null. Inline: it is the path of every typed read.
    void* FindList(Entity entity, int32_t typeIndex, uint32_t& slot) const
    {
        if (static_cast<uint32_t>(typeIndex) >= ComponentRegistry::CAPACITY)
        {
            ReportTypeIndex();
            return nullptr;
        }
        const uint32_t record = FindRecord(entity.id);
        if (record == NO_RECORD)
            return nullptr;
        const int32_t found = m_records[record].Get(static_cast<uint32_t>(typeIndex));
        if (found == NO_SLOT)
            return nullptr;
        slot = static_cast<uint32_t>(found);
        return m_lists[typeIndex];
    }
    // The failed check of a type index outside 0..63.
    static void ReportTypeIndex();
    int32_t AllocateSlot(uint32_t typeIndex)
    {
        detail::SlotSet& freeSlots = m_freeSlots[typeIndex];
        if (freeSlots.IsEmpty())
            return m_nextSlot[typeIndex]++;
        const uint32_t smallest = freeSlots.GetSmallest();
        freeSlots.Erase(smallest);
        return static_cast<int32_t>(smallest);
    }
    void ReleaseSlot(uint32_t typeIndex, int32_t slot)
    {
        int32_t& next = m_nextSlot[typeIndex];
        if (slot + 1 != next)
            m_freeSlots[typeIndex].Insert(static_cast<uint32_t>(slot));
        else // the highest slot went: so do the free slots that now end the range
            next = static_cast<int32_t>(m_freeSlots[typeIndex].TrimRunBelow(static_cast<uint32_t>(slot)));
    }
    void ResetElement(uint32_t typeIndex, int32_t slot);
    ptrdiff_t OffsetInStorage(uint32_t typeIndex, const void* source) const;
    void CopyInto(uint32_t typeIndex, void* element, const void* source, ptrdiff_t sourceOffset);
    void FreeRecordArrays();

    // Sorted by type index; m_lists holds the same lists by type index, for
    // the paths that run per component.
    Vector<StorageEntry> m_storages;
    void* m_lists[ComponentRegistry::CAPACITY];
    // The operation table of each type that has a list.
    const CompOps* m_ops[ComponentRegistry::CAPACITY];
    Vector<Record> m_records;
    Vector<uint32_t> m_freeRecords;
    // Per record: the next record of its chain.
    Vector<uint32_t> m_chain;
    // Per bucket: the first record of its chain.
    Vector<uint32_t> m_buckets;
    uint32_t m_entityCount = 0;
    Vector<IdRecord> m_order;
    Vector<IdRecord> m_orderTail;
    uint32_t m_staleInOrder = 0;
    Vector<detail::SlotSet> m_freeSlots;
    int32_t m_nextSlot[ComponentRegistry::CAPACITY];
};
} // namespace Varn
