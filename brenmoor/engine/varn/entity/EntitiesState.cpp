#include "varn/entity/EntitiesState.h"

#include "varn/base/Errors.h"
#include "varn/entity/ComponentRegistry.h"

#include <algorithm>
#include <cstring>

namespace Varn
{
namespace
{
// Reports name this unit by its own source name and fixed line numbers, so
// the log text stays the same however this file is edited.
const char* const SOURCE = "engine/varn/entity/EntitiesState";
constexpr int32_t INVALID_ENTITY_LOG_LINE = 122;
constexpr int32_t INVALID_ENTITY_CHECK_LINE = 123;

// Masks are 64-bit: a type index outside 0..63 has no bit and no slot entry.
inline bool IsTypeIndex(int32_t typeIndex)
{
    return static_cast<uint32_t>(typeIndex) < ComponentRegistry::CAPACITY;
}

bool CheckTypeIndex(int32_t typeIndex)
{
    if (IsTypeIndex(typeIndex))
        return true;
    ReportFailedCheck("component type index below 64", VARN_SOURCE, __LINE__);
    return false;
}

inline uint32_t LowestBit(uint64_t mask)
{
    return static_cast<uint32_t>(__builtin_ctzll(mask));
}

// A handle to a storage that shares no ownership: the store holds the storage
// for as long as the operation runs, and handing the operation table a handle
// that owns nothing spares two atomic count changes per call.
inline CompListPtr Borrow(void* list)
{
    return CompListPtr(CompListPtr(), list);
}

inline bool Passes(uint64_t mask, uint64_t include, uint64_t exclude)
{
    return (mask & include) == include && (mask & exclude) == 0;
}
} // namespace

namespace detail
{
void SlotSet::Grow(size_t word)
{
    m_words.resize(word + 1, 0);
    m_summary.resize((m_words.size() + 63) / 64, 0);
}

bool SlotSet::Erase(uint32_t slot)
{
    if (!Contains(slot))
        return false;
    const size_t word = slot >> 6;
    m_words[word] &= ~(uint64_t(1) << (slot & 63));
    if (m_words[word] == 0)
        m_summary[word >> 6] &= ~(uint64_t(1) << (word & 63));
    --m_count;
    return true;
}

uint32_t SlotSet::GetSmallest() const
{
    for (size_t group = 0; group < m_summary.size(); ++group)
    {
        if (m_summary[group] == 0)
            continue;
        const size_t word = group * 64 + static_cast<size_t>(__builtin_ctzll(m_summary[group]));
        return static_cast<uint32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(m_words[word])));
    }
    return 0;
}

uint32_t SlotSet::TrimRunBelow(uint32_t end)
{
    while (end > 0)
    {
        const uint32_t last = end - 1;
        const size_t word = last >> 6;
        if (word >= m_words.size())
            return end;
        // The members of this word at and below `last`, shifted so that
        // `last` is the top bit: the run is the count of leading ones.
        const uint32_t top = last & 63;
        const uint64_t bits = m_words[word] << (63 - top);
        const uint32_t run = ~bits == 0 ? top + 1 : static_cast<uint32_t>(__builtin_clzll(~bits));
        if (run == 0)
            return end;
        const uint64_t runBits = (run == 64 ? ~uint64_t(0) : ((uint64_t(1) << run) - 1)) << (top + 1 - run);
        m_words[word] &= ~runBits;
        if (m_words[word] == 0)
            m_summary[word >> 6] &= ~(uint64_t(1) << (word & 63));
        m_count -= run;
        end -= run;
        if (run != top + 1)
            return end;
    }
    return end;
}

void SlotSet::Clear()
{
    std::fill(m_words.begin(), m_words.end(), 0);
    std::fill(m_summary.begin(), m_summary.end(), 0);
    m_count = 0;
}
} // namespace detail

EntitiesState::EntitiesState() : m_lists{}, m_ops{}, m_freeSlots(ComponentRegistry::CAPACITY), m_nextSlot{} {}

EntitiesState::~EntitiesState()
{
    FreeRecordArrays();
}

void EntitiesState::ReportTypeIndex()
{
    ReportFailedCheck("component type index below 64", VARN_SOURCE, __LINE__);
}

// ---- The id table ----

void EntitiesState::GrowBuckets()
{
    // At most one record per bucket on average.
    const size_t count = m_buckets.empty() ? 64 : m_buckets.size() * 2;
    m_buckets.assign(count, NO_RECORD);
    const size_t mask = count - 1;
    for (uint32_t record = 0; record < m_records.size(); ++record)
    {
        if (m_records[record].mask == 0)
            continue;
        uint32_t& head = m_buckets[m_records[record].id & mask];
        m_chain[record] = head;
        head = record;
    }
}

void EntitiesState::InsertId(uint32_t id, uint32_t record)
{
    if (size_t(m_entityCount) + 1 > m_buckets.size())
        GrowBuckets();
    uint32_t& head = m_buckets[id & (m_buckets.size() - 1)];
    m_chain[record] = head;
    head = record;
}

void EntitiesState::EraseId(uint32_t id, uint32_t record)
{
    uint32_t* link = &m_buckets[id & (m_buckets.size() - 1)];
    while (*link != record)
        link = &m_chain[*link];
    *link = m_chain[record];
}

// ---- Records ----

uint32_t EntitiesState::AddRecord(uint32_t id)
{
    uint32_t index;
    if (!m_freeRecords.empty())
    {
        index = m_freeRecords.back();
        m_freeRecords.pop_back();
    }
    else
    {
        index = static_cast<uint32_t>(m_records.size());
        m_records.emplace_back();
        m_chain.push_back(NO_RECORD);
    }
    Record& record = m_records[index];
    record.mask = 0;
    record.id = id;
    record.count = 0;
    InsertId(id, index);
    AddToOrder(id, index);
    ++m_entityCount;
    return index;
}

void EntitiesState::DropRecord(uint32_t index)
{
    Record& record = m_records[index];
    EraseId(record.id, index);
    record.mask = 0;
    m_freeRecords.push_back(index);
    --m_entityCount;
    ++m_staleInOrder;
    if (m_staleInOrder > m_entityCount + ORDER_SWEEP_SLACK)
        SweepOrder();
}

bool EntitiesState::SpillSlots(Record& record)
{
    void* block = AllocatorCore::Instance()->Allocate(ComponentRegistry::CAPACITY * sizeof(int32_t));
    if (block == nullptr)
        return false;
    int32_t* heap = static_cast<int32_t*>(block);
    std::memcpy(heap, record.inlineSlots, sizeof(record.inlineSlots));
    record.heapSlots = heap;
    return true;
}

int32_t EntitiesState::EraseSlot(Record& record, uint32_t typeIndex)
{
    // The entity's highest type is its last slot: no count needed.
    const uint32_t position =
        (record.mask >> typeIndex) == 1 ? record.count - 1 : Record::PositionOf(record.mask, typeIndex);
    int32_t* slots = record.Slots();
    const int32_t slot = slots[position];
    for (uint32_t i = position + 1; i < record.count; ++i)
        slots[i - 1] = slots[i];
    --record.count;
    record.mask &= ~(uint64_t(1) << typeIndex);
    if (record.count == INLINE_SLOTS)
    {
        int32_t* heap = slots;
        std::memcpy(record.inlineSlots, heap, sizeof(record.inlineSlots));
        AllocatorCore::Instance()->Deallocate(heap);
    }
    return slot;
}

void EntitiesState::FreeRecordArrays()
{
    for (Record& record : m_records)
    {
        if (record.mask != 0 && record.count > INLINE_SLOTS)
            AllocatorCore::Instance()->Deallocate(record.heapSlots);
    }
}

// ---- The ascending order ----

void EntitiesState::AddToOrder(uint32_t id, uint32_t record)
{
    // Ids mostly come in ascending order.
    if (!m_order.empty() && m_order.back().id < id)
    {
        m_order.push_back(IdRecord{id, record});
        return;
    }
    const auto byId = [](const IdRecord& entry, uint32_t value) { return entry.id < value; };
    if (m_orderTail.empty())
    {
        // Stale entries at the end give way, so that ids that start low again
        // (generations wrapping, a store filled anew) need not wait in the tail.
        while (!m_order.empty() && m_order.back().id > id && !IsLive(m_order.back()))
        {
            m_order.pop_back();
            --m_staleInOrder;
        }
    }
    if (m_order.empty() || m_order.back().id < id)
    {
        m_order.push_back(IdRecord{id, record});
        return;
    }
    Vector<IdRecord>::iterator found = std::lower_bound(m_order.begin(), m_order.end(), id, byId);
    if (found == m_order.end() || found->id != id)
    {
        found = std::lower_bound(m_orderTail.begin(), m_orderTail.end(), id, byId);
        if (found == m_orderTail.end() || found->id != id)
        {
            m_orderTail.insert(found, IdRecord{id, record});
            if (m_orderTail.size() > std::max<size_t>(ORDER_TAIL_MIN, m_order.size() / 64))
                MergeOrderTail();
            return;
        }
    }
    // The id's stale entry from an earlier stay in the store.
    found->record = record;
    --m_staleInOrder;
}

void EntitiesState::MergeOrderTail()
{
    if (m_orderTail.empty())
        return;
    // From the back, in place: the ids of the two lists are disjoint.
    size_t from = m_order.size();
    size_t tail = m_orderTail.size();
    m_order.resize(from + tail);
    size_t to = m_order.size();
    while (tail > 0)
    {
        if (from > 0 && m_order[from - 1].id > m_orderTail[tail - 1].id)
            m_order[--to] = m_order[--from];
        else
            m_order[--to] = m_orderTail[--tail];
    }
    m_orderTail.clear();
}

void EntitiesState::SweepOrder()
{
    MergeOrderTail();
    m_order.erase(std::remove_if(m_order.begin(), m_order.end(),
                                 [this](const IdRecord& entry) { return !IsLive(entry); }),
                  m_order.end());
    m_staleInOrder = 0;
}

template <class Visit>
void EntitiesState::VisitAscending(Visit visit) const
{
    const IdRecord* main = m_order.data();
    const IdRecord* const mainEnd = main + m_order.size();
    const IdRecord* tail = m_orderTail.data();
    const IdRecord* const tailEnd = tail + m_orderTail.size();
    for (;;)
    {
        const IdRecord* entry;
        if (tail != tailEnd && (main == mainEnd || tail->id < main->id))
            entry = tail++;
        else if (main != mainEnd)
            entry = main++;
        else
            return;
        const Record& record = m_records[entry->record];
        if (record.mask != 0 && record.id == entry->id)
            visit(entry->id, record.mask);
    }
}

// ---- Storages and slots ----

const CompListPtr* EntitiesState::FindStorage(uint32_t typeIndex) const
{
    Vector<StorageEntry>::const_iterator found =
        std::lower_bound(m_storages.begin(), m_storages.end(), typeIndex,
                         [](const StorageEntry& entry, uint32_t index) { return entry.first < index; });
    if (found == m_storages.end() || found->first != typeIndex)
        return nullptr;
    return &found->second;
}

CompListPtr EntitiesState::GetStorage(int32_t typeIndex) const
{
    if (IsTypeIndex(typeIndex))
    {
        if (const CompListPtr* storage = FindStorage(static_cast<uint32_t>(typeIndex)))
            return *storage;
    }
    static const CompListPtr s_noStorage;
    return s_noStorage;
}

void EntitiesState::ResetElement(uint32_t typeIndex, int32_t slot)
{
    if (m_lists[typeIndex] != nullptr)
        m_ops[typeIndex]->ResetAt(static_cast<uint32_t>(slot), m_lists[typeIndex]);
}

// ---- Component access ----

void* EntitiesState::GetComponent(Entity entity, int32_t typeIndex) const
{
    uint32_t slot = 0;
    void* list = FindList(entity, typeIndex, slot);
    if (list == nullptr)
        return nullptr;
    return m_ops[typeIndex]->GetAt(Borrow(list), slot);
}

void* EntitiesState::AddComponent(Entity entity, int32_t typeIndex)
{
    if (entity.id == Entity::INVALID_ID)
    {
        if (enable_logs)
            Log("Do not add any component to invalid entity id!!!!", SOURCE, INVALID_ENTITY_LOG_LINE);
        ReportFailedCheck("false", SOURCE, INVALID_ENTITY_CHECK_LINE);
        // No component under the invalid id: it would show up in every query.
        return nullptr;
    }
    if (!CheckTypeIndex(typeIndex))
        return nullptr;
    const uint32_t type = static_cast<uint32_t>(typeIndex);
    if (m_lists[type] == nullptr)
    {
        const CompOps* ops = ComponentRegistry::GetOps(type);
        if (ops == nullptr)
        {
            ReportFailedCheck("component type registered", VARN_SOURCE, __LINE__);
            return nullptr;
        }
        CompListPtr list = ops->CreateList();
        if (!list)
        {
            ReportFailedCheck("component storage created", VARN_SOURCE, __LINE__);
            return nullptr;
        }
        Vector<StorageEntry>::iterator entry =
            std::lower_bound(m_storages.begin(), m_storages.end(), type,
                             [](const StorageEntry& item, uint32_t index) { return item.first < index; });
        m_lists[type] = list.get();
        m_ops[type] = ops;
        m_storages.insert(entry, StorageEntry(type, std::move(list)));
    }
    void* const list = m_lists[type];
    const CompOps* const ops = m_ops[type];

    uint32_t index = FindRecord(entity.id);
    if (index == NO_RECORD)
    {
        index = AddRecord(entity.id);
    }
    else
    {
        // A second component of a type the entity has would orphan the first
        // one's slot: the existing component starts over in its own slot instead.
        const int32_t existing = m_records[index].Get(type);
        if (existing != NO_SLOT)
        {
            ops->ResetAt(static_cast<uint32_t>(existing), list);
            return ops->GetAt(Borrow(list), static_cast<uint32_t>(existing));
        }
    }

    Record& record = m_records[index];
    if (record.count == INLINE_SLOTS && !SpillSlots(record))
    {
        if (record.mask == 0)
            DropRecord(index);
        ReportFailedCheck("component slot recorded", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    int32_t* slots = record.count >= INLINE_SLOTS ? record.heapSlots : record.inlineSlots;
    // A type above all the entity's goes last: no count needed.
    const uint32_t position =
        (record.mask >> type) == 0 ? record.count : Record::PositionOf(record.mask, type);
    for (uint32_t i = record.count; i > position; --i)
        slots[i] = slots[i - 1];
    const int32_t slot = AllocateSlot(type);
    slots[position] = slot;
    ++record.count;
    record.mask |= uint64_t(1) << type;
    return ops->EnsureAt(Borrow(list), static_cast<uint32_t>(slot));
}

void* EntitiesState::GetOrAddComponent(Entity entity, int32_t typeIndex)
{
    if (void* existing = GetComponent(entity, typeIndex))
        return existing;
    return AddComponent(entity, typeIndex);
}

// A source may be a component of the same type in this very store; adding a
// component can grow that storage and move the source. Its byte offset from
// the first element finds it again afterwards (-1: not inside the storage).
ptrdiff_t EntitiesState::OffsetInStorage(uint32_t typeIndex, const void* source) const
{
    void* const list = m_lists[typeIndex];
    if (list == nullptr || source == nullptr)
        return -1;
    const CompOps* ops = ComponentRegistry::GetOps(typeIndex);
    const uint64_t count = ops->GetCount(Borrow(list));
    if (count == 0)
        return -1;
    const char* first = static_cast<const char*>(ops->GetAt(Borrow(list), 0));
    const char* last = static_cast<const char*>(ops->GetAt(Borrow(list), static_cast<uint32_t>(count - 1)));
    const char* place = static_cast<const char*>(source);
    return place >= first && place <= last ? place - first : -1;
}

void EntitiesState::CopyInto(uint32_t typeIndex, void* element, const void* source, ptrdiff_t sourceOffset)
{
    const CompOps* ops = ComponentRegistry::GetOps(typeIndex);
    if (sourceOffset >= 0)
        source = static_cast<const char*>(ops->GetAt(Borrow(m_lists[typeIndex]), 0)) + sourceOffset;
    if (element != source)
        ops->CopyElement(element, source);
}

void* EntitiesState::AddComponentFrom(Entity entity, int32_t typeIndex, const void* source)
{
    const ptrdiff_t sourceOffset = IsTypeIndex(typeIndex) ? OffsetInStorage(uint32_t(typeIndex), source) : -1;
    void* element = AddComponent(entity, typeIndex);
    if (element != nullptr && source != nullptr)
        CopyInto(static_cast<uint32_t>(typeIndex), element, source, sourceOffset);
    return element;
}

void* EntitiesState::SetComponent(Entity entity, int32_t typeIndex, const void* source)
{
    const ptrdiff_t sourceOffset = IsTypeIndex(typeIndex) ? OffsetInStorage(uint32_t(typeIndex), source) : -1;
    void* element = GetOrAddComponent(entity, typeIndex);
    if (element != nullptr && source != nullptr)
        CopyInto(static_cast<uint32_t>(typeIndex), element, source, sourceOffset);
    return element;
}

void EntitiesState::RemoveComponent(Entity entity, int32_t typeIndex)
{
    if (!CheckTypeIndex(typeIndex))
        return;
    const uint32_t type = static_cast<uint32_t>(typeIndex);
    if (m_lists[type] == nullptr)
        return;
    const uint32_t record = FindRecord(entity.id);
    if (record == NO_RECORD || ((m_records[record].mask >> type) & 1) == 0)
        return;

    const int32_t slot = EraseSlot(m_records[record], type);
    ReleaseSlot(type, slot);
    if (m_records[record].mask == 0)
        DropRecord(record);
    ResetElement(type, slot);
}

void EntitiesState::RemoveComponents(Entity entity, uint64_t mask)
{
    while (mask != 0)
    {
        const uint32_t type = LowestBit(mask);
        RemoveComponent(entity, static_cast<int32_t>(type));
        mask &= mask - 1;
    }
}

void EntitiesState::RemoveAllComponents(Entity entity)
{
    const uint32_t index = FindRecord(entity.id);
    if (index == NO_RECORD)
        return;
    Record& record = m_records[index];
    // Ascending type order: the k-th set bit's slot is the k-th entry.
    const int32_t* slots = record.Slots();
    uint64_t mask = record.mask;
    for (uint32_t position = 0; mask != 0; ++position, mask &= mask - 1)
    {
        const uint32_t type = LowestBit(mask);
        // A type in a mask has its list.
        ReleaseSlot(type, slots[position]);
        m_ops[type]->ResetAt(static_cast<uint32_t>(slots[position]), m_lists[type]);
    }
    if (record.count > INLINE_SLOTS)
        AllocatorCore::Instance()->Deallocate(record.heapSlots);
    record.count = 0;
    DropRecord(index);
}

// ---- Queries ----

uint64_t EntitiesState::GetComponentMask(Entity entity) const
{
    const uint32_t record = FindRecord(entity.id);
    return record != NO_RECORD ? m_records[record].mask : 0;
}

bool EntitiesState::HasEntity(Entity entity) const
{
    return FindRecord(entity.id) != NO_RECORD;
}

void EntitiesState::GetEntities(Vector<Entity>& out, uint64_t include, uint64_t exclude) const
{
    out.reserve(out.size() + m_entityCount);
    VisitAscending(
        [&](uint32_t id, uint64_t mask)
        {
            if (Passes(mask, include, exclude))
                out.push_back(Entity(id));
        });
}

void EntitiesState::GetEntitiesWithAny(Vector<Entity>& out, uint64_t any, uint64_t exclude) const
{
    VisitAscending(
        [&](uint32_t id, uint64_t mask)
        {
            if ((mask & any) != 0 && (mask & exclude) == 0)
                out.push_back(Entity(id));
        });
}

void EntitiesState::GetAllEntities(Vector<Entity>& out) const
{
    out.reserve(out.size() + m_entityCount);
    VisitAscending([&](uint32_t id, uint64_t) { out.push_back(Entity(id)); });
}

void EntitiesState::FilterEntities(Vector<Entity>& out, const Vector<Entity>& input, uint64_t include,
                                   uint64_t exclude) const
{
    out.reserve(out.size() + m_entityCount);
    for (const Entity entity : input)
    {
        const uint32_t record = FindRecord(entity.id);
        if (record != NO_RECORD && Passes(m_records[record].mask, include, exclude))
            out.push_back(entity);
    }
}

// ---- Copies ----

void EntitiesState::CopyEntityTo(EntitiesState& destination, Entity entity, uint64_t mask) const
{
    // Into itself the copy changes nothing; removing first would lose the source.
    if (&destination == this)
        return;
    const uint32_t record = FindRecord(entity.id);
    if (record == NO_RECORD)
        return;
    uint64_t types = m_records[record].mask & mask;
    while (types != 0)
    {
        const int32_t type = static_cast<int32_t>(LowestBit(types));
        types &= types - 1;
        const void* source = GetComponent(entity, type);
        if (destination.GetComponent(entity, type) != nullptr)
            destination.RemoveComponent(entity, type);
        void* target = destination.AddComponent(entity, type);
        if (source != nullptr && target != nullptr)
            ComponentRegistry::GetOps(static_cast<uint32_t>(type))->CopyElement(target, source);
    }
}

void EntitiesState::CopyAllTo(EntitiesState& destination, uint64_t mask) const
{
    if (&destination == this)
        return;
    VisitAscending([&](uint32_t id, uint64_t) { CopyEntityTo(destination, Entity(id), mask); });
}

void EntitiesState::Clear()
{
    for (detail::SlotSet& freeSlots : m_freeSlots)
        freeSlots.Clear();
    std::fill(std::begin(m_nextSlot), std::end(m_nextSlot), 0);
    std::fill(std::begin(m_lists), std::end(m_lists), nullptr);
    std::fill(std::begin(m_ops), std::end(m_ops), nullptr);
    m_storages.clear();
    FreeRecordArrays();
    m_records.clear();
    m_chain.clear();
    m_freeRecords.clear();
    // The bucket array stays, every bucket empty.
    std::fill(m_buckets.begin(), m_buckets.end(), NO_RECORD);
    m_entityCount = 0;
    m_order.clear();
    m_orderTail.clear();
    m_staleInOrder = 0;
}
} // namespace Varn
