#include "varn/entity/EntitiesState.h"

#include "varn/base/Errors.h"
#include "varn/entity/ComponentRegistry.h"

#include <algorithm>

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
inline CompListPtr Borrow(const CompListPtr& storage)
{
    return CompListPtr(CompListPtr(), storage.get());
}

inline bool Passes(uint64_t mask, uint64_t include, uint64_t exclude)
{
    return (mask & include) == include && (mask & exclude) == 0;
}
} // namespace

namespace detail
{
NodeChunkPool::~NodeChunkPool()
{
    while (m_chunks != nullptr)
    {
        Chunk* next = m_chunks->next;
        AllocatorCore::Instance()->Deallocate(m_chunks);
        m_chunks = next;
    }
}

void* NodeChunkPool::Allocate(size_t nodeSize)
{
    if (m_nodeSize == 0)
    {
        m_nodeSize = nodeSize;
        m_stride = std::max((nodeSize + 7) & ~size_t(7), sizeof(FreeNode));
    }
    if (nodeSize != m_nodeSize)
        return AllocatorCore::Instance()->Allocate(nodeSize);
    if (m_free == nullptr)
    {
        // The chunk header keeps the nodes 16-byte aligned.
        constexpr size_t HEADER = 16;
        void* block = AllocatorCore::Instance()->Allocate(HEADER + NODES_PER_CHUNK * m_stride);
        if (block == nullptr)
            return nullptr;
        Chunk* chunk = static_cast<Chunk*>(block);
        chunk->next = m_chunks;
        m_chunks = chunk;
        char* nodes = static_cast<char*>(block) + HEADER;
        // Chained so that nodes are handed out in address order.
        for (size_t i = NODES_PER_CHUNK; i-- > 0;)
        {
            FreeNode* node = reinterpret_cast<FreeNode*>(nodes + i * m_stride);
            node->next = m_free;
            m_free = node;
        }
    }
    FreeNode* node = m_free;
    m_free = node->next;
    return node;
}

void NodeChunkPool::Free(void* node, size_t nodeSize) noexcept
{
    if (node == nullptr)
        return;
    if (nodeSize != m_nodeSize)
    {
        AllocatorCore::Instance()->Deallocate(node);
        return;
    }
    FreeNode* freed = static_cast<FreeNode*>(node);
    freed->next = m_free;
    m_free = freed;
}
bool SlotSet::Insert(uint32_t slot)
{
    const size_t word = slot >> 6;
    if (word >= m_words.size())
    {
        m_words.resize(word + 1, 0);
        m_summary.resize((m_words.size() + 63) / 64, 0);
    }
    const uint64_t bit = uint64_t(1) << (slot & 63);
    if ((m_words[word] & bit) != 0)
        return false;
    m_words[word] |= bit;
    m_summary[word >> 6] |= uint64_t(1) << (word & 63);
    ++m_count;
    return true;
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

void SlotSet::Clear()
{
    std::fill(m_words.begin(), m_words.end(), 0);
    std::fill(m_summary.begin(), m_summary.end(), 0);
    m_count = 0;
}
} // namespace detail

EntitiesState::EntitiesState()
    : m_masks(std::less<Entity>(), MaskMap::allocator_type(&m_maskPool)), m_slots(),
      m_freeSlots(ComponentRegistry::CAPACITY), m_nextSlot{}
{
    m_slots.max_load_factor(1.0f);
}

EntitiesState::~EntitiesState() = default;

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

void* EntitiesState::FindList(Entity entity, int32_t typeIndex, uint32_t& slot) const
{
    if (!CheckTypeIndex(typeIndex))
        return nullptr;
    SlotMap::const_iterator record = m_slots.find(entity.id);
    if (record == m_slots.end())
        return nullptr;
    const int32_t found = record->second.Get(static_cast<uint32_t>(typeIndex));
    if (found == NO_SLOT)
        return nullptr;
    const CompListPtr* storage = FindStorage(static_cast<uint32_t>(typeIndex));
    if (storage == nullptr)
        return nullptr;
    slot = static_cast<uint32_t>(found);
    return storage->get();
}

void* EntitiesState::GetComponent(Entity entity, int32_t typeIndex) const
{
    if (!CheckTypeIndex(typeIndex))
        return nullptr;
    SlotMap::const_iterator record = m_slots.find(entity.id);
    if (record == m_slots.end())
        return nullptr;
    const int32_t slot = record->second.Get(static_cast<uint32_t>(typeIndex));
    if (slot == NO_SLOT)
        return nullptr;
    const CompListPtr* storage = FindStorage(static_cast<uint32_t>(typeIndex));
    if (storage == nullptr)
        return nullptr;
    return ComponentRegistry::GetOps(static_cast<uint32_t>(typeIndex))
        ->GetAt(Borrow(*storage), static_cast<uint32_t>(slot));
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
    const CompOps* ops = ComponentRegistry::GetOps(type);
    if (ops == nullptr)
    {
        ReportFailedCheck("component type registered", VARN_SOURCE, __LINE__);
        return nullptr;
    }

    Vector<StorageEntry>::iterator entry =
        std::lower_bound(m_storages.begin(), m_storages.end(), type,
                         [](const StorageEntry& item, uint32_t index) { return item.first < index; });
    if (entry == m_storages.end() || entry->first != type)
    {
        CompListPtr list = ops->CreateList();
        if (!list)
        {
            ReportFailedCheck("component storage created", VARN_SOURCE, __LINE__);
            return nullptr;
        }
        entry = m_storages.insert(entry, StorageEntry(type, list));
    }
    const CompListPtr& storage = entry->second;

    // A second component of a type the entity has would orphan the first
    // one's slot: the existing component starts over in its own slot instead.
    SlotMap::iterator existing = m_slots.find(entity.id);
    if (existing != m_slots.end() && existing->second.Get(type) != NO_SLOT)
    {
        const uint32_t slot = static_cast<uint32_t>(existing->second.Get(type));
        ops->ResetAt(slot, storage.get());
        return ops->GetAt(Borrow(storage), slot);
    }

    int32_t slot = NO_SLOT;
    SlotRecord& record = AllocateSlot(entity, type, slot);
    void* element = ops->EnsureAt(Borrow(storage), static_cast<uint32_t>(slot));
    if (!record.hasMaskRecord)
    {
        // New ids mostly come in ascending order: try the end first.
        record.maskRecord = m_masks.emplace_hint(m_masks.end(), entity, uint64_t(0));
        record.hasMaskRecord = true;
    }
    record.maskRecord->second = record.mask;
    return element;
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
    const CompListPtr* storage = FindStorage(typeIndex);
    if (storage == nullptr || source == nullptr)
        return -1;
    const CompOps* ops = ComponentRegistry::GetOps(typeIndex);
    const uint64_t count = ops->GetCount(Borrow(*storage));
    if (count == 0)
        return -1;
    const char* first = static_cast<const char*>(ops->GetAt(Borrow(*storage), 0));
    const char* last =
        static_cast<const char*>(ops->GetAt(Borrow(*storage), static_cast<uint32_t>(count - 1)));
    const char* place = static_cast<const char*>(source);
    return place >= first && place <= last ? place - first : -1;
}

void EntitiesState::CopyInto(uint32_t typeIndex, void* element, const void* source, ptrdiff_t sourceOffset)
{
    const CompOps* ops = ComponentRegistry::GetOps(typeIndex);
    if (sourceOffset >= 0)
        source = static_cast<const char*>(ops->GetAt(Borrow(*FindStorage(typeIndex)), 0)) + sourceOffset;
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

EntitiesState::SlotRecord& EntitiesState::AllocateSlot(Entity entity, uint32_t typeIndex, int32_t& slot)
{
    SlotRecord& record = m_slots.try_emplace(entity.id).first->second;

    detail::SlotSet& freeSlots = m_freeSlots[typeIndex];
    if (!freeSlots.IsEmpty())
    {
        const uint32_t smallest = freeSlots.GetSmallest();
        freeSlots.Erase(smallest);
        slot = static_cast<int32_t>(smallest);
    }
    else
    {
        slot = m_nextSlot[typeIndex]++;
    }
    record.slots.insert(record.slots.begin() + SlotRecord::PositionOf(record.mask, typeIndex), slot);
    record.mask |= uint64_t(1) << typeIndex;
    return record;
}

int32_t EntitiesState::ReleaseSlot(SlotRecord& record, uint32_t typeIndex)
{
    const uint32_t position = SlotRecord::PositionOf(record.mask, typeIndex);
    const int32_t slot = record.slots[position];
    record.slots.erase(record.slots.begin() + position);
    record.mask &= ~(uint64_t(1) << typeIndex);

    detail::SlotSet& freeSlots = m_freeSlots[typeIndex];
    int32_t& next = m_nextSlot[typeIndex];
    if (slot + 1 != next)
    {
        freeSlots.Insert(static_cast<uint32_t>(slot));
    }
    else
    {
        // The highest slot went: trim every free slot that now ends the range
        // (free slots all lie below the counter, so the largest one ends it
        // exactly when it is the counter minus one).
        next = slot;
        while (next > 0 && freeSlots.Erase(static_cast<uint32_t>(next - 1)))
            --next;
    }
    return slot;
}

void EntitiesState::ResetElement(uint32_t typeIndex, int32_t slot)
{
    const CompListPtr* storage = FindStorage(typeIndex);
    if (storage != nullptr)
        ComponentRegistry::GetOps(typeIndex)->ResetAt(static_cast<uint32_t>(slot), storage->get());
}

void EntitiesState::RemoveComponent(Entity entity, int32_t typeIndex)
{
    if (!CheckTypeIndex(typeIndex))
        return;
    const uint32_t type = static_cast<uint32_t>(typeIndex);
    if (FindStorage(type) == nullptr)
        return;
    SlotMap::iterator found = m_slots.find(entity.id);
    if (found == m_slots.end())
        return;
    SlotRecord& record = found->second;
    if (((record.mask >> type) & 1) == 0)
        return;

    const int32_t slot = ReleaseSlot(record, type);
    record.maskRecord->second = record.mask;
    if (record.mask == 0)
    {
        m_masks.erase(record.maskRecord);
        m_slots.erase(found);
    }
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
    SlotMap::iterator found = m_slots.find(entity.id);
    if (found == m_slots.end())
        return;
    SlotRecord& record = found->second;
    while (record.mask != 0)
    {
        const uint32_t type = LowestBit(record.mask);
        const int32_t slot = ReleaseSlot(record, type);
        record.maskRecord->second = record.mask;
        ResetElement(type, slot);
    }
    m_masks.erase(record.maskRecord);
    m_slots.erase(found);
}

uint64_t EntitiesState::GetComponentMask(Entity entity) const
{
    SlotMap::const_iterator found = m_slots.find(entity.id);
    return found != m_slots.end() ? found->second.mask : 0;
}

bool EntitiesState::HasEntity(Entity entity) const
{
    return m_slots.find(entity.id) != m_slots.end();
}

void EntitiesState::GetEntities(Vector<Entity>& out, uint64_t include, uint64_t exclude) const
{
    out.reserve(out.size() + m_masks.size());
    for (const MaskMap::value_type& entry : m_masks)
    {
        if (Passes(entry.second, include, exclude))
            out.push_back(entry.first);
    }
}

void EntitiesState::GetEntitiesWithAny(Vector<Entity>& out, uint64_t any, uint64_t exclude) const
{
    for (const MaskMap::value_type& entry : m_masks)
    {
        if ((entry.second & any) != 0 && (entry.second & exclude) == 0)
            out.push_back(entry.first);
    }
}

void EntitiesState::GetAllEntities(Vector<Entity>& out) const
{
    out.reserve(out.size() + m_masks.size());
    for (const MaskMap::value_type& entry : m_masks)
        out.push_back(entry.first);
}

void EntitiesState::FilterEntities(Vector<Entity>& out, const Vector<Entity>& input, uint64_t include,
                                   uint64_t exclude) const
{
    out.reserve(out.size() + m_masks.size());
    for (const Entity entity : input)
    {
        SlotMap::const_iterator found = m_slots.find(entity.id);
        if (found != m_slots.end() && Passes(found->second.mask, include, exclude))
            out.push_back(entity);
    }
}

void EntitiesState::CopyEntityTo(EntitiesState& destination, Entity entity, uint64_t mask) const
{
    // Into itself the copy changes nothing; removing first would lose the source.
    if (&destination == this)
        return;
    SlotMap::const_iterator found = m_slots.find(entity.id);
    if (found == m_slots.end())
        return;
    uint64_t types = found->second.mask & mask;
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
    for (const MaskMap::value_type& entry : m_masks)
        CopyEntityTo(destination, entry.first, mask);
}

void EntitiesState::Clear()
{
    for (detail::SlotSet& freeSlots : m_freeSlots)
        freeSlots.Clear();
    std::fill(std::begin(m_nextSlot), std::end(m_nextSlot), 0);
    m_storages.clear();
    m_masks.clear();
    m_slots.clear();
}
} // namespace Varn
