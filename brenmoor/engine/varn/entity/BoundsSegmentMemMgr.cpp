#include "varn/entity/BoundsSegmentMemMgr.h"

#include "varn/entity/NodeMemMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Varn
{
namespace
{
void SetBox(SoAAabb& block, uint32_t lane, const Math::Aabb<float>& box)
{
    block.cx[lane] = box.center.x;
    block.cy[lane] = box.center.y;
    block.cz[lane] = box.center.z;
    block.hx[lane] = box.halfExtent.x;
    block.hy[lane] = box.halfExtent.y;
    block.hz[lane] = box.halfExtent.z;
}

Math::Aabb<float> GetBox(const SoAAabb& block, uint32_t lane)
{
    return Math::Aabb<float>(Math::Vector3<float>(block.cx[lane], block.cy[lane], block.cz[lane]),
                             Math::Vector3<float>(block.hx[lane], block.hy[lane], block.hz[lane]));
}

template <class T>
T* AllocateArray(AllocatorCore* allocator, uint64_t count)
{
    void* memory = allocator->Allocate(count * sizeof(T), 16);
    if (memory == nullptr)
        throw std::bad_alloc();
    return static_cast<T*>(memory);
}
} // namespace

void BoundsHandle::GetLocalAabb(Math::Aabb<float>& out) const
{
    const SoABounds view = segment->GetView(slot);
    out = view.GetLocal(view.position);
}

void BoundsHandle::GetWorldAabb(Math::Aabb<float>& out) const
{
    const SoABounds view = segment->GetView(slot);
    out = view.GetWorld(view.position);
}

void BoundsHandle::SetLocalAabb(const Math::Aabb<float>& box) const
{
    const SoABounds view = segment->GetView(slot);
    SetBox(*view.local, view.position, box);
}

Math::Aabb<float> SoABounds::GetLocal(uint32_t lane) const
{
    return GetBox(*local, lane);
}

Math::Aabb<float> SoABounds::GetWorld(uint32_t lane) const
{
    return GetBox(*world, lane);
}

BoundsSegmentMemMgr::BoundsSegmentMemMgr(AllocatorCore* allocator)
    : m_allocator(allocator), m_arrays(AllocateArrays(INITIAL_BLOCKS)), m_capacity(INITIAL_BLOCKS)
{
}

BoundsSegmentMemMgr::~BoundsSegmentMemMgr()
{
    ReleaseArrays(m_arrays);
}

BoundsSegmentMemMgr::Arrays BoundsSegmentMemMgr::AllocateArrays(uint64_t blocks) const
{
    Arrays arrays;
    arrays.local = AllocateArray<SoAAabb>(m_allocator, blocks);
    arrays.world = AllocateArray<SoAAabb>(m_allocator, blocks);
    arrays.links = AllocateArray<BoundsHandle>(m_allocator, blocks * 4);
    arrays.nodes = AllocateArray<Node*>(m_allocator, blocks * 4);
    arrays.entities = AllocateArray<Entity>(m_allocator, blocks * 4);
    const Math::Aabb<float> invalid;
    Node* nullNode = NodeMemMgr::GetNullNode();
    for (uint64_t b = 0; b < blocks; ++b)
    {
        for (uint32_t l = 0; l < 4; ++l)
        {
            SetBox(arrays.local[b], l, invalid);
            SetBox(arrays.world[b], l, invalid);
            new (&arrays.links[b * 4 + l]) BoundsHandle();
            arrays.nodes[b * 4 + l] = nullNode;
            new (&arrays.entities[b * 4 + l]) Entity();
        }
    }
    return arrays;
}

void BoundsSegmentMemMgr::ReleaseArrays(Arrays& arrays) const
{
    m_allocator->Deallocate(arrays.local);
    m_allocator->Deallocate(arrays.world);
    m_allocator->Deallocate(arrays.links);
    m_allocator->Deallocate(arrays.nodes);
    m_allocator->Deallocate(arrays.entities);
    arrays = Arrays();
}

void BoundsSegmentMemMgr::Reserve(uint64_t count, float factor)
{
    uint64_t capacity = m_capacity;
    while (m_laneCount + count > 4 * capacity)
        capacity = static_cast<uint64_t>(std::ceil(static_cast<float>(capacity) * factor));
    if (capacity == m_capacity)
        return;
    Arrays grown = AllocateArrays(capacity);
    std::memcpy(grown.local, m_arrays.local, m_capacity * sizeof(SoAAabb));
    std::memcpy(grown.world, m_arrays.world, m_capacity * sizeof(SoAAabb));
    std::memcpy(static_cast<void*>(grown.links), m_arrays.links, m_capacity * 4 * sizeof(BoundsHandle));
    std::memcpy(grown.nodes, m_arrays.nodes, m_capacity * 4 * sizeof(Node*));
    std::memcpy(static_cast<void*>(grown.entities), m_arrays.entities, m_capacity * 4 * sizeof(Entity));
    Node* nullNode = NodeMemMgr::GetNullNode();
    for (uint64_t i = m_laneCount; i < capacity * 4; ++i)
        grown.nodes[i] = nullNode;
    ReleaseArrays(m_arrays);
    m_arrays = grown;
    m_capacity = capacity;
}

uint64_t BoundsSegmentMemMgr::Allocate(uint64_t count)
{
    Reserve(count, GROWTH);
    const uint64_t first = m_laneCount;
    m_laneCount += count;
    return first;
}

void BoundsSegmentMemMgr::Free(uint64_t slot, uint64_t count)
{
    Node* nullNode = NodeMemMgr::GetNullNode();
    if (slot + count == m_laneCount)
    {
        m_laneCount -= count;
        for (uint64_t i = 0; i < count; ++i)
            m_arrays.nodes[slot + i] = nullNode;
        return;
    }
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t last = m_laneCount - 1;
        const SoABounds from = GetView(last);
        CopyLane(slot + i, from, from.position);
        m_arrays.nodes[last] = nullNode;
        const SoABounds view = GetView(slot + i);
        for (size_t l = 0; l < m_listeners.size(); ++l)
            m_listeners[l]->OnLaneMoved(last, slot + i, view);
        m_laneCount -= 1;
    }
}

void BoundsSegmentMemMgr::RemoveListener(Listener* listener)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

void BoundsSegmentMemMgr::InitLane(uint64_t slot)
{
    m_arrays.links[slot] = BoundsHandle();
    m_arrays.nodes[slot] = NodeMemMgr::GetNullNode();
    SetBox(m_arrays.world[slot / 4], static_cast<uint32_t>(slot % 4), Math::Aabb<float>());
}

void BoundsSegmentMemMgr::CopyLane(uint64_t to, const SoABounds& from, uint32_t position)
{
    const uint32_t lane = static_cast<uint32_t>(to % 4);
    SetBox(m_arrays.local[to / 4], lane, from.GetLocal(position));
    SetBox(m_arrays.world[to / 4], lane, from.GetWorld(position));
    m_arrays.links[to] = from.links[position];
    m_arrays.nodes[to] = from.nodes[position];
    m_arrays.entities[to] = from.entities[position];
}

SoABounds BoundsSegmentMemMgr::GetView(uint64_t slot) const
{
    const uint64_t block = slot / 4;
    return SoABounds{m_arrays.local + block,        m_arrays.world + block,
                     m_arrays.links + block * 4,    m_arrays.nodes + block * 4,
                     m_arrays.entities + block * 4, static_cast<uint32_t>(slot % 4)};
}
} // namespace Varn
