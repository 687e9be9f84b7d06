#include "varn/entity/NodeMemMgr.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/ParallelRanges.h"

#include <algorithm>
#include <new>
#include <string>

namespace Varn
{
Node* NodeMemMgr::s_nullNode = nullptr;

namespace
{
// Blocks below which a level is not worth a task of its own: waking a
// worker costs tens of microseconds, about what 2,000 blocks take.
constexpr uint32_t MIN_BLOCKS_PER_TASK = 2048;

void LogRefusal(const char* message, int32_t line)
{
    if (enable_logs)
        Log(message, VARN_SOURCE, line);
}

template <class List, class T>
bool SwapRemove(List& list, const T& value)
{
    auto found = std::find(list.begin(), list.end(), value);
    if (found == list.end())
        return false;
    *found = list.back();
    list.pop_back();
    return true;
}
} // namespace

// ---- Node ------------------------------------------------------------------

Node::Node(NodeMemMgr* owner) : m_owner(owner) {}

NodeTransformMemMgr::BlockView Node::GetView() const
{
    return m_owner->GetLevel(m_depth)->GetBlock(m_slot / NodeTransformMemMgr::LANES,
                                                m_slot % NodeTransformMemMgr::LANES);
}

void Node::Init(Node* parent, uint16_t depth)
{
    m_owner->EnsureDepth(depth);
    uint32_t block = 0;
    uint32_t lane = 0;
    m_owner->GetLevel(depth)->Allocate(1, block, lane);
    m_depth = depth;
    m_slot = block * NodeTransformMemMgr::LANES + lane;
    m_parent = parent;
    const NodeTransformMemMgr::BlockView view = GetView();
    view.parents[lane] = parent != nullptr ? parent : NodeMemMgr::GetNullNodeIfBuilt();
    view.nodes[lane] = this;
    NodeTransformMemMgr::ResetLane(view);
}

Node* Node::CreateChild(bool keepAlive)
{
    Node* child = nullptr;
    CreateChildren(&child, 1, keepAlive);
    return child;
}

void Node::CreateChildren(Node** out, uint32_t count, bool keepAlive)
{
    const size_t first = m_children.size();
    m_children.resize(first + count);
    m_owner->AllocateNodes(m_children.data() + first, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Node* child = m_children[first + i];
        child->Init(this, static_cast<uint16_t>(m_depth + 1));
        child->m_flags = keepAlive ? KEEP_ALIVE : 0;
        out[i] = child;
    }
}

void Node::AttachEntity(Entity entity)
{
    if (Node* current = m_owner->GetNode(entity))
        current->DetachEntity(entity);
    m_entities.push_back(entity);
    m_owner->Attach(entity, this);
}

bool Node::DetachEntity(Entity entity)
{
    if (!SwapRemove(m_entities, entity))
        return false;
    m_owner->Detach(entity, this);
    return true;
}

bool Node::IsSelfOrAncestorOf(const Node* node) const
{
    for (; node != nullptr; node = node->m_parent)
    {
        if (node == this)
            return true;
    }
    return false;
}

bool Node::SetParent(Node* parent)
{
    if (parent == m_parent)
        return true;
    // The root stays the root, and a node under its own subtree would leave
    // the hierarchy as a cycle nothing reaches.
    if (m_parent == nullptr)
    {
        LogRefusal("The root node cannot be given a parent", __LINE__);
        return false;
    }
    if (parent == nullptr || parent->m_owner != m_owner)
    {
        LogRefusal("A node can only be moved under a node of its own hierarchy", __LINE__);
        return false;
    }
    if (IsSelfOrAncestorOf(parent))
    {
        LogRefusal("A node cannot be moved under itself or one of its descendants", __LINE__);
        return false;
    }
    Node* old = m_parent;
    m_parent = parent;
    parent->m_children.push_back(this);
    MoveToDepth(static_cast<uint16_t>(parent->m_depth + 1));
    const NodeTransformMemMgr::BlockView view = GetView();
    view.parents[view.lane] = parent;
    SwapRemove(old->m_children, this);
    return true;
}

bool Node::ResetParentToRoot()
{
    return SetParent(m_owner->GetRoot());
}

void Node::MoveToDepth(uint16_t depth)
{
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->MoveToDepth(static_cast<uint16_t>(depth + 1));
    if (m_depth == depth)
        return;
    m_owner->EnsureDepth(depth);
    uint32_t block = 0;
    uint32_t lane = 0;
    NodeTransformMemMgr* target = m_owner->GetLevel(depth);
    target->Allocate(1, block, lane);
    const NodeTransformMemMgr::BlockView to = target->GetBlock(block, lane);
    NodeTransformMemMgr::CopyLane(to, GetView());
    m_owner->GetLevel(m_depth)->Free(m_slot / NodeTransformMemMgr::LANES, m_slot % NodeTransformMemMgr::LANES,
                                     1);
    m_depth = depth;
    m_slot = block * NodeTransformMemMgr::LANES + lane;
    to.parents[lane] = m_parent;
}

void Node::Destroy()
{
    if (m_parent == nullptr)
    {
        LogRefusal("The root node cannot be destroyed", __LINE__);
        return;
    }
    Node* self = this;
    m_parent->DestroyChildren(&self, 1);
}

void Node::DestroyChildren(Node* const* children, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Node* child = children[i];
        if (std::find(m_children.begin(), m_children.end(), child) == m_children.end())
            continue;
        child->Release();
        // Listeners told during the release may have moved nodes around this
        // one (a skeleton sends its bone nodes' children to the root), so the
        // child is looked up again.
        SwapRemove(m_children, child);
        m_owner->FreeNode(child);
    }
}

void Node::Release()
{
    const SmallVector<Entity, 2> entities(m_entities);
    for (Entity entity : entities)
        m_owner->Detach(entity, this);
    m_entities.clear();
    while (!m_children.empty())
    {
        Node* last = m_children.back();
        DestroyChildren(&last, 1);
    }
    m_owner->GetLevel(m_depth)->Free(m_slot / NodeTransformMemMgr::LANES, m_slot % NodeTransformMemMgr::LANES,
                                     1);
}

Math::Quaternion<float> Node::GetOrientation() const
{
    return GetView().GetLocalOrientation();
}
void Node::SetOrientation(const Math::Quaternion<float>& q)
{
    GetView().SetLocalOrientation(q);
}
Math::Vector3<float> Node::GetPosition() const
{
    return GetView().GetLocalPosition();
}
void Node::SetPosition(const Math::Vector3<float>& position)
{
    GetView().SetLocalPosition(position);
}
Math::Vector3<float> Node::GetScale() const
{
    return GetView().GetLocalScale();
}
void Node::SetScale(const Math::Vector3<float>& scale)
{
    GetView().SetLocalScale(scale);
}
Math::Transform Node::GetTransform() const
{
    const NodeTransformMemMgr::BlockView view = GetView();
    return Math::Transform{view.GetLocalOrientation(), view.GetLocalPosition(), view.GetLocalScale()};
}
void Node::SetTransform(const Math::Transform& transform)
{
    const NodeTransformMemMgr::BlockView view = GetView();
    view.SetLocalOrientation(transform.orientation);
    view.SetLocalPosition(transform.position);
    view.SetLocalScale(transform.scale);
}
Math::Quaternion<float> Node::GetDerivedOrientation() const
{
    return GetView().GetDerivedOrientation();
}
Math::Vector3<float> Node::GetDerivedPosition() const
{
    return GetView().GetDerivedPosition();
}
Math::Vector3<float> Node::GetDerivedScale() const
{
    return GetView().GetDerivedScale();
}
Math::Transform Node::GetDerivedTransform() const
{
    const NodeTransformMemMgr::BlockView view = GetView();
    return Math::Transform{view.GetDerivedOrientation(), view.GetDerivedPosition(), view.GetDerivedScale()};
}
Math::Quaternion<float> Node::UpdateAndGetDerivedOrientation()
{
    UpdateFromParent(WHOLE_CHAIN);
    return GetDerivedOrientation();
}
Math::Vector3<float> Node::UpdateAndGetDerivedPosition()
{
    UpdateFromParent(WHOLE_CHAIN);
    return GetDerivedPosition();
}
Math::Transform Node::UpdateAndGetDerivedTransform()
{
    UpdateFromParent(WHOLE_CHAIN);
    return GetDerivedTransform();
}

void Node::UpdateFromParent(uint16_t limit)
{
    if (std::min(m_depth, limit) > 0)
    {
        m_parent->UpdateFromParent(limit);
        NodeTransformMemMgr::UpdateBlocks(
            m_owner->GetLevel(m_depth)->GetBlock(m_slot / NodeTransformMemMgr::LANES, 0), 1);
        return;
    }
    const NodeTransformMemMgr::BlockView view = GetView();
    view.SetDerived(view.GetLocalOrientation(), view.GetLocalPosition(), view.GetLocalScale());
}

void Node::UpdateChildren()
{
    for (size_t i = 0; i < m_children.size(); ++i)
    {
        Node* child = m_children[i];
        if (child->m_depth > 0)
        {
            child->m_parent->UpdateFromParent(1);
            NodeTransformMemMgr::UpdateBlocks(
                m_owner->GetLevel(child->m_depth)->GetBlock(child->m_slot / NodeTransformMemMgr::LANES, 0),
                1);
        }
        else
        {
            child->UpdateFromParent(0);
        }
        child->UpdateChildren();
    }
}

void Node::Update()
{
    UpdateFromParent(WHOLE_CHAIN);
    UpdateChildren();
}

// ---- NodeMemMgr ------------------------------------------------------------

NodeMemMgr::NodeMemMgr() : m_nodePool(sizeof(Node), NODES_PER_BLOCK)
{
    // Lanes of every store name the null node, so it is built first.
    GetNullNode();
    Construct();
}

NodeMemMgr::NodeMemMgr(NullStoreTag) : m_nodePool(sizeof(Node), NODES_PER_BLOCK)
{
    Construct();
}

void NodeMemMgr::Construct()
{
    m_slots.resize(ENTITY_INDEX_COUNT);
    EnsureDepth(1);
    void* memory = AllocatorCore::Instance()->Allocate(sizeof(Node));
    if (memory == nullptr)
        throw std::bad_alloc();
    m_root = new (memory) Node(this);
    m_root->Init(nullptr, 0);
}

NodeMemMgr::~NodeMemMgr()
{
    m_root->Release();
    m_root->~Node();
    AllocatorCore::Instance()->Deallocate(m_root);
    m_root = nullptr;
}

Node* NodeMemMgr::GetNullNode()
{
    static NodeMemMgr s_nullNodeMemMgr{NullStoreTag()};
    // Published inside the guarded initialisation, so that threads asking
    // at the same time neither race nor see a half-built store.
    static Node* const s_published = s_nullNode = s_nullNodeMemMgr.GetRoot();
    return s_published;
}

void NodeMemMgr::EnsureDepth(uint16_t depth)
{
    while (m_levels.size() <= depth)
        m_levels.push_back(IntrusivePtr<NodeTransformMemMgr>(new NodeTransformMemMgr(LEVEL_BLOCKS)));
}

void NodeMemMgr::AllocateNodes(Node** out, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        void* memory = m_nodePool.Allocate();
        if (memory == nullptr)
            throw std::bad_alloc();
        out[i] = new (memory) Node(this);
    }
}

void NodeMemMgr::FreeNode(Node* node)
{
    node->~Node();
    m_nodePool.Free(node);
}

void NodeMemMgr::Attach(Entity entity, Node* node)
{
    Slot& slot = m_slots[entity.GetIndex()];
    if (slot.node != nullptr && slot.generation != entity.GetGeneration())
    {
        if (enable_logs)
        {
            const std::string message =
                "Attach to node entity generation collision. Ent idx:" + std::to_string(entity.GetIndex()) +
                ", new gen: " + std::to_string(entity.GetGeneration()) +
                ", existing gen:" + std::to_string(slot.generation);
            Log(message.c_str(), VARN_SOURCE, 156);
            Log("Silently detaching old entity", VARN_SOURCE, 157);
        }
        // The old id leaves its node's list as well: left there, releasing
        // that node later would clear the slot that the new id now holds.
        SwapRemove(slot.node->m_entities, Entity::Make(entity.GetIndex(), slot.generation));
    }
    slot.node = node;
    slot.generation = static_cast<uint8_t>(entity.GetGeneration());
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->OnAttach(entity, node);
}

void NodeMemMgr::Detach(Entity entity, Node* node)
{
    Slot& slot = m_slots[entity.GetIndex()];
    if (slot.generation != entity.GetGeneration() && enable_logs)
    {
        const std::string message =
            "Entity generation mismatch during node detach. Ent idx : " + std::to_string(entity.GetIndex()) +
            ", passed gen : " + std::to_string(entity.GetGeneration()) +
            ", existing gen : " + std::to_string(slot.generation);
        Log(message.c_str(), VARN_SOURCE, 181);
    }
    slot = Slot();
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->OnDetach(entity, node);
}

void NodeMemMgr::RemoveListener(Listener* listener)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

uint32_t NodeMemMgr::UpdateLevels()
{
    uint32_t count = 0;
    for (size_t depth = 1; depth < m_levels.size(); ++depth)
    {
        const NodeTransformMemMgr* level = m_levels[depth].get();
        const uint32_t used = level->GetUsedCount();
        level->UpdateRange(0, (used + NodeTransformMemMgr::LANES - 1) / NodeTransformMemMgr::LANES);
        count += used;
    }
    return count;
}

uint32_t NodeMemMgr::UpdateLevelsParallel(uint32_t processors)
{
    uint32_t count = 0;
    for (size_t depth = 1; depth < m_levels.size(); ++depth)
    {
        const NodeTransformMemMgr* level = m_levels[depth].get();
        const uint32_t used = level->GetUsedCount();
        const uint32_t blocks = (used + NodeTransformMemMgr::LANES - 1) / NodeTransformMemMgr::LANES;
        count += used;
        const uint32_t tasks =
            std::min(std::max(1u, processors), (blocks + MIN_BLOCKS_PER_TASK - 1) / MIN_BLOCKS_PER_TASK);
        if (tasks <= 1)
        {
            level->UpdateRange(0, blocks);
            continue;
        }
        // A level reads only the level above, finished before: its blocks
        // are independent, and the level below waits for all of them. The
        // calling thread takes the last range itself instead of idling.
        const uint32_t quotient = blocks / tasks;
        const uint32_t remainder = blocks % tasks;
        auto range = [level, quotient, remainder](uint32_t task)
        {
            const uint32_t first = task * quotient + std::min(task, remainder);
            level->UpdateRange(first, quotient + (task < remainder ? 1 : 0));
        };
        RunRanges(tasks, range);
    }
    return count;
}
} // namespace Varn
