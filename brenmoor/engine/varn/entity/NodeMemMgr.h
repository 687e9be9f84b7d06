#pragma once
// The scene-node hierarchy of one world: a root and its descendants, the
// binding of entity ids to nodes, and the listeners told when an entity is
// attached to or detached from a node.
//
// Node records come from a block pool; their transforms live in one
// structure-of-arrays store per depth level (node/NodeTransformMemMgr.h), so
// a node's depth is the level that holds its lane. The entity table is a
// flat array over every entity index with the generation of the bound id,
// so finding an entity's node is one load and one byte comparison. No lock:
// the thread that drives the world uses it.
#include "varn/BlockPool.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/node/NodeTransformMemMgr.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class NodeMemMgr;

struct Node
{
    // Bit of m_flags: the node stays when its last entity is destroyed (the
    // nodes a skeleton instance makes for its bones).
    static constexpr uint8_t KEEP_ALIVE = 0x1;
    // UpdateFromParent's limit meaning "the whole chain up to the root".
    static constexpr uint16_t WHOLE_CHAIN = 0xFFFF;

    uint16_t m_depth = 0;
    // Block * 4 + lane of the node's lane in its level.
    uint32_t m_slot = 0;
    SmallVector<Node*, 1> m_children;
    SmallVector<Entity, 2> m_entities;
    NodeMemMgr* m_owner = nullptr;
    Node* m_parent = nullptr;
    uint8_t m_flags = 0;

    explicit Node(NodeMemMgr* owner);

    // A new child (its lane reset to identity), appended to the child list.
    Node* CreateChild(bool keepAlive);
    void CreateChildren(Node** out, uint32_t count, bool keepAlive);

    // Binds the id to this node (detaching it from any node first).
    void AttachEntity(Entity entity);
    // Whether the id was attached here; the list order is not kept.
    bool DetachEntity(Entity entity);

    // Moves the node (with its subtree) under parent. The root cannot move,
    // and a node cannot go under itself or one of its descendants: both are
    // refused with a log line and false.
    bool SetParent(Node* parent);
    bool ResetParentToRoot();
    // Whether node is this node or lies below it.
    bool IsSelfOrAncestorOf(const Node* node) const;

    // Destroys the node and its subtree through its parent; the root is
    // refused with a log line.
    void Destroy();
    void DestroyChildren(Node* const* children, uint32_t count);

    // Local transform (relative to the parent); setters store the value as
    // given and mark nothing: derived values change through the updates.
    Math::Quaternion<float> GetOrientation() const;
    void SetOrientation(const Math::Quaternion<float>& q);
    Math::Vector3<float> GetPosition() const;
    void SetPosition(const Math::Vector3<float>& position);
    Math::Vector3<float> GetScale() const;
    void SetScale(const Math::Vector3<float>& scale);
    Math::Transform GetTransform() const;
    void SetTransform(const Math::Transform& transform);

    // World transform as of the last update.
    Math::Quaternion<float> GetDerivedOrientation() const;
    Math::Vector3<float> GetDerivedPosition() const;
    Math::Vector3<float> GetDerivedScale() const;
    Math::Transform GetDerivedTransform() const;
    Math::Quaternion<float> UpdateAndGetDerivedOrientation();
    Math::Vector3<float> UpdateAndGetDerivedPosition();
    Math::Transform UpdateAndGetDerivedTransform();

    // Brings the derived transform up to date: with a limit above 0 the whole
    // chain to the root first, with limit 0 (and for the root) the derived
    // transform becomes the local one.
    void UpdateFromParent(uint16_t limit);
    // Every descendant, each after its ancestors.
    void UpdateChildren();
    void Update();

    // The view of the node's lane in its level.
    NodeTransformMemMgr::BlockView GetView() const;

    // Internal steps of the hierarchy.
    void Init(Node* parent, uint16_t depth);
    void MoveToDepth(uint16_t depth);
    void Release();
};

class NodeMemMgr
{
public:
    // Told of every attach and detach, in registration order.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnAttach(Entity /*entity*/, Node* /*node*/) {}
        virtual void OnDetach(Entity /*entity*/, Node* /*node*/) {}
    };

    // Nodes per page of the node pool.
    static constexpr size_t NODES_PER_BLOCK = 512;
    // Blocks of a new depth level.
    static constexpr uint32_t LEVEL_BLOCKS = 16;

    NodeMemMgr();
    ~NodeMemMgr();
    NodeMemMgr(const NodeMemMgr&) = delete;
    NodeMemMgr& operator=(const NodeMemMgr&) = delete;

    // The root of the process-wide store whose lanes stand for "no node":
    // lanes not in use name it as their parent. Its transforms stay identity.
    static Node* GetNullNode();
    // The null node once its store is built; null while that store itself is
    // being built (its own lanes then name no parent).
    static Node* GetNullNodeIfBuilt() noexcept { return s_nullNode; }

    Node* GetRoot() const noexcept { return m_root; }
    // The node the id is bound to, when the slot holds the id's generation.
    Node* GetNode(Entity entity) const noexcept
    {
        const Slot& slot = m_slots[entity.GetIndex()];
        return slot.generation == entity.GetGeneration() ? slot.node : nullptr;
    }

    void EnsureDepth(uint16_t depth);
    uint32_t GetDepthCount() const noexcept { return static_cast<uint32_t>(m_levels.size()); }
    NodeTransformMemMgr* GetLevel(uint16_t depth) const noexcept { return m_levels[depth].get(); }
    void AllocateNodes(Node** out, uint32_t count);
    void FreeNode(Node* node);

    void Attach(Entity entity, Node* node);
    void Detach(Entity entity, Node* node);

    void AddListener(Listener* listener) { m_listeners.push_back(listener); }
    void RemoveListener(Listener* listener);

    // Derived transforms of every level below the root, level by level; the
    // sum of the lanes in use of those levels.
    uint32_t UpdateLevels();
    // The same with each level's blocks spread over the task pool in at most
    // one task per processor; the caller waits for each level.
    uint32_t UpdateLevelsParallel(uint32_t processors);

private:
    struct Slot
    {
        Node* node = nullptr;
        uint8_t generation = 0;
    };

    struct NullStoreTag
    {
    };
    explicit NodeMemMgr(NullStoreTag);
    void Construct();

    static Node* s_nullNode;

    Node* m_root = nullptr;
    Vector<IntrusivePtr<NodeTransformMemMgr>> m_levels;
    Vector<Slot> m_slots;
    BlockPool m_nodePool;
    Vector<Listener*> m_listeners;
};
} // namespace Varn
