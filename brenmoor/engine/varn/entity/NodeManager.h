#pragma once
// A world's scene nodes: every positioned entity hangs on a node, whose local
// transform game code sets and whose derived (world) transform the per-frame
// update recomputes level by level. The node manager also turns the node
// components (position, orientation, scale, parent) of a blueprint or of
// stored components into nodes, and writes nodes back into those components
// before a world is saved.
#include "varn/RefCounter.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EntityManager;
class EventManager;
class SkeletonManager;
struct OrientComp;
struct ParentComp;
struct PositionComp;
struct ScaleComp;

class NodeManager : public RefCounter
{
public:
    explicit NodeManager(EntityManager* entities);
    ~NodeManager() override;
    NodeManager(const NodeManager&) = delete;
    NodeManager& operator=(const NodeManager&) = delete;

    // The entity's node; null for unbound and stale ids.
    Node* GetNode(Entity entity) const noexcept { return m_nodes.GetNode(entity); }
    Node* GetRootNode() const noexcept { return m_nodes.GetRoot(); }
    NodeMemMgr& GetNodeMemMgr() noexcept { return m_nodes; }

    void AddListener(NodeMemMgr::Listener* listener) { m_nodes.AddListener(listener); }
    void RemoveListener(NodeMemMgr::Listener* listener) { m_nodes.RemoveListener(listener); }

    // Detaches every entity destroyed since the last publication (event
    // channel 0) and destroys the nodes left without an entity.
    void ProcessDestroyedEntities(EventManager& events);
    // Recomputes the derived transforms of every node below the root, level
    // by level, on the calling thread; reports "node_count".
    void Update();
    // The same with each level's blocks spread over the task pool (at most
    // one task per processor); the calling thread waits for every level.
    void UpdateParallel(uint32_t processors);

    // Creates or places the entity's node from its node components (each may
    // be null). Without orientation, position and scale nothing happens.
    static void ApplyNodeComponents(Entity entity, const OrientComp* orientation,
                                    const PositionComp* position, const ScaleComp* scale,
                                    const ParentComp* parent, NodeManager* nodes, SkeletonManager* skeletons);
    // ApplyNodeComponents with the blueprint's components (through its parents).
    static void ApplyBlueprintNodeComponents(Entity entity, const EntityBlueprint& blueprint,
                                             NodeManager* nodes, SkeletonManager* skeletons);
    // ApplyNodeComponents with the entity's own components, which are then
    // removed: from then on the node holds the transform.
    static void ApplyEntityNodeComponents(Entity entity, EntitiesState& state, NodeManager* nodes,
                                          SkeletonManager* skeletons);
    // Writes every bound entity's node into its position, orientation and
    // scale components, and its parent entity (and bone) into its parent
    // component. The stored transform is relative to the node the entity is
    // placed under when it is loaded again (the parent entity's node, the
    // bone's node, or the root), whatever entity-less nodes lie between.
    static void StoreNodeComponents(EntitiesState& state, NodeManager* nodes, SkeletonManager* skeletons);

private:
    // The world's entity store; nothing reads it through the manager yet.
    [[maybe_unused]] EntityManager* m_entities;
    NodeMemMgr m_nodes;
};
} // namespace Varn
