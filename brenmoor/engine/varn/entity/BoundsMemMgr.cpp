#include "varn/entity/BoundsMemMgr.h"

#include "varn/entity/NodeManager.h"

#include <algorithm>

namespace Varn
{
BoundsMemMgr::BoundsMemMgr(AllocatorCore* allocator, NodeManager* nodes)
    : m_entities(16), m_nodes(nodes), m_allocator(allocator)
{
    m_entities.max_load_factor(1.0f);
    m_nodes->AddListener(this);
    CreateSegment();
}

BoundsMemMgr::~BoundsMemMgr()
{
    m_nodes->RemoveListener(this);
    m_entities.clear();
    for (const IntrusivePtr<BoundsSegmentMemMgr>& segment : m_segments)
        segment->RemoveListener(this);
    m_segments.clear();
}

BoundsSegmentMemMgr* BoundsMemMgr::CreateSegment()
{
    IntrusivePtr<BoundsSegmentMemMgr> segment(new BoundsSegmentMemMgr(m_allocator));
    segment->AddListener(this);
    m_segments.push_back(segment);
    return segment.get();
}

void BoundsMemMgr::RemoveSegment(BoundsSegmentMemMgr* segment)
{
    auto found =
        std::find_if(m_segments.begin(), m_segments.end(),
                     [segment](const IntrusivePtr<BoundsSegmentMemMgr>& s) { return s.get() == segment; });
    if (found == m_segments.end())
        return;
    segment->RemoveListener(this);
    // Entities whose lanes go with the segment must not keep handles to it.
    for (auto it = m_entities.begin(); it != m_entities.end();)
    {
        if (it->second.segment == segment)
            it = m_entities.erase(it);
        else
            ++it;
    }
    std::swap(*found, m_segments.back());
    m_segments.pop_back();
}

BoundsHandle BoundsMemMgr::GetOrCreateBounds(Entity entity)
{
    auto found = m_entities.find(entity.GetId());
    if (found != m_entities.end())
        return found->second;
    BoundsSegmentMemMgr* segment = GetFirstSegment();
    const uint64_t slot = segment->Allocate(1);
    segment->InitLane(slot);
    const SoABounds view = segment->GetView(slot);
    if (Node* node = m_nodes->GetNode(entity))
        view.nodes[view.position] = node;
    view.entities[view.position] = entity;
    const BoundsHandle handle{segment, slot};
    m_entities.emplace(entity.GetId(), handle);
    return handle;
}

BoundsHandle BoundsMemMgr::GetBounds(Entity entity) const
{
    auto found = m_entities.find(entity.GetId());
    return found != m_entities.end() ? found->second : BoundsHandle();
}

BoundsHandle BoundsMemMgr::GetNthBounds(Entity entity, uint32_t index) const
{
    BoundsHandle handle = GetBounds(entity);
    for (uint32_t i = 0; i < index && !handle.IsNull(); ++i)
    {
        const SoABounds view = handle.segment->GetView(handle.slot);
        handle = view.links[view.position];
    }
    return handle;
}

bool BoundsMemMgr::RemoveBounds(Entity entity)
{
    auto found = m_entities.find(entity.GetId());
    if (found == m_entities.end())
        return false;
    BoundsHandle handle = found->second;
    // Freed lanes may pull other lanes of this chain into their place, which
    // rewrites the map entry: it goes last.
    while (!handle.IsNull())
    {
        const SoABounds view = handle.segment->GetView(handle.slot);
        const BoundsHandle next = view.links[view.position];
        handle.segment->Free(handle.slot, 1);
        handle = next;
    }
    m_entities.erase(entity.GetId());
    return true;
}

void BoundsMemMgr::MoveBounds(BoundsSegmentMemMgr* target, Entity entity, uint32_t index)
{
    auto found = m_entities.find(entity.GetId());
    if (found == m_entities.end())
        return;
    BoundsHandle previous;
    BoundsHandle handle = found->second;
    for (uint32_t i = 0; i < index && !handle.IsNull(); ++i)
    {
        previous = handle;
        const SoABounds view = handle.segment->GetView(handle.slot);
        handle = view.links[view.position];
    }
    if (handle.IsNull())
        return;
    const uint64_t slot = target->Allocate(1);
    target->InitLane(slot);
    const SoABounds source = handle.segment->GetView(handle.slot);
    target->CopyLane(slot, source, source.position);
    const BoundsHandle moved{target, slot};
    if (!previous.IsNull())
    {
        const SoABounds view = previous.segment->GetView(previous.slot);
        view.links[view.position] = moved;
    }
    else
    {
        found->second = moved;
    }
    handle.segment->Free(handle.slot, 1);
}

void BoundsMemMgr::OnAttach(Entity entity, Node* node)
{
    auto found = m_entities.find(entity.GetId());
    if (found == m_entities.end())
        return;
    const SoABounds view = found->second.segment->GetView(found->second.slot);
    view.nodes[view.position] = node;
}

void BoundsMemMgr::OnDetach(Entity entity, Node*)
{
    auto found = m_entities.find(entity.GetId());
    if (found == m_entities.end())
        return;
    const SoABounds view = found->second.segment->GetView(found->second.slot);
    view.nodes[view.position] = NodeMemMgr::GetNullNode();
}

void BoundsMemMgr::OnLaneMoved(uint64_t oldSlot, uint64_t newSlot, const SoABounds& view)
{
    const Entity entity = view.entities[view.position];
    auto found = m_entities.find(entity.GetId());
    if (found == m_entities.end())
        return;
    // Entities own one lane each, so the slot alone finds it in the chain.
    BoundsHandle previous;
    BoundsHandle handle = found->second;
    while (!handle.IsNull())
    {
        if (handle.slot == oldSlot)
        {
            if (!previous.IsNull())
            {
                const SoABounds prev = previous.segment->GetView(previous.slot);
                prev.links[prev.position].slot = newSlot;
            }
            else
            {
                found->second.slot = newSlot;
            }
            return;
        }
        previous = handle;
        const SoABounds at = handle.segment->GetView(handle.slot);
        handle = at.links[at.position];
    }
}
} // namespace Varn
