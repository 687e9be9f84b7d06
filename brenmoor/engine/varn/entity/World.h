#pragma once
// The engine's world: owner of everything entity-side of one simulated scene.
// It builds the entity manager with its component store, the scene nodes,
// bounds and the entity octree, skeletons and node animations, ownership,
// affectors, entity sounds, the event channels, the graphics proxies and
// scene, the physics facade and a Lua state; creates entities (with nodes,
// from blueprints) and their runtime parts; and runs the managers' per-tick
// work in a fixed order. The game's world derives from it.
//
// No lock: the thread that drives the world uses it.
#include "varn/GlobalAllocator.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/Entity.h"
#include "varn/math/Aabb.h"
#include "varn/math/Transform.h"

#include "varn/cms/Node.h"

#include <cstdint>

namespace Varn
{
class AffectorManager;
class BoundsManager;
class EntitiesState;
class EntityBlueprint;
class EntityBlueprints;
class EntityManager;
class EntityOctree;
class EventManager;
class GraphicsProxyManager;
class Grid;
class GraphicsScene;
class Lua;
class NodeAnimationManager;
class NodeAnimationMemMgr;
class NodeManager;
class OwnershipManager;
class OwnershipMemMgr;
class Physics;
class PhysicsContactNotifyCallback;
class SkeletonInstance;
class SkeletonManager;
class SkeletonMemMgr;
class SoundLibrary;
class SoundManager;
struct Node;

// What the creator of a world gives it; the world keeps a copy.
struct WorldSetup
{
    // Handed to physics by InitPhysics; not owned.
    PhysicsContactNotifyCallback* contactCallback = nullptr;
    // The blueprint registry the blueprint operations use; not owned.
    EntityBlueprints* blueprints = nullptr;
    // Handed to the sound manager; not owned.
    SoundLibrary* soundLibrary = nullptr;
    // Centre and half-extents: the octree's root, the graphics scene's region
    // and the physics world. Empty by default.
    Math::Aabb<float> worldBox;
};

class World : public Cms::Node
{
public:
    explicit World(const WorldSetup& setup);
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Physics with the global configuration, the setup's contact callback
    // and the world box. The creator calls it once, before using the world.
    virtual void InitPhysics();
    // The managers' per-tick work, in order. The owner publishes the
    // destroyed ids between two updates.
    virtual void Update(double dt);
    virtual Entity CreateEntity();
    // A node entity under parent with the blueprint's components (no runtime
    // parts: InitEntityComponents does that once the components are final).
    // An unknown hash is logged and gives the bare node entity.
    virtual Entity CreateEntityFromBlueprint(uint32_t blueprintHash, Entity parent,
                                             const Math::Transform& transform, uint64_t excludeMask);
    virtual Entity CreateRootEntityFromBlueprint(uint32_t blueprintHash, const Math::Transform& transform,
                                                 uint64_t excludeMask);
    // A new entity on a new child node of parent's node (the root, with a log
    // line, when parent has no node), placed at transform.
    virtual Entity CreateNodeEntity(Entity parent, const Math::Transform& transform);
    virtual Entity CreateRootNodeEntity(const Math::Transform& transform);
    // The entity's runtime parts from the blueprint's component types,
    // except those in excludeMask, in a fixed order.
    virtual void InitEntityComponents(const EntityBlueprint& blueprint, Entity entity, uint64_t excludeMask);
    // Hangs the entity's node on the owner's bone or attachment of that name;
    // logged and nothing done without a skeleton, bone or node.
    virtual void AttachToBone(Entity owner, Entity entity, IdString name);
    // Logged and nothing done when either has no node.
    virtual void SetParentEntity(Entity parent, Entity entity);
    virtual void CreateNodeAtRoot(Entity entity, const Math::Transform& transform);
    // Moves the entity under the root, keeping its world transform; logged
    // and nothing done when it has no node.
    virtual void ResetNodeToRoot(Entity entity);
    virtual void DestroyEntity(Entity entity);

    AffectorManager* GetAffectorManager() const noexcept { return m_affectorManager.get(); }
    NodeManager* GetNodeManager() const noexcept { return m_nodeManager.get(); }
    EventManager* GetEventManager() const noexcept { return m_eventManager.get(); }
    BoundsManager* GetBoundsManager() const noexcept { return m_boundsManager.get(); }
    SkeletonManager* GetSkeletonManager() const noexcept { return m_skeletonManager.get(); }
    SoundManager* GetSoundManager() const noexcept { return m_soundManager.get(); }
    NodeAnimationManager* GetNodeAnimationManager() const noexcept { return m_nodeAnimationManager.get(); }
    OwnershipManager* GetOwnershipManager() const noexcept { return m_ownershipManager.get(); }
    BoundsMemMgr* GetBoundsMemMgr() const noexcept { return m_boundsMemMgr; }
    GraphicsProxyManager* GetGraphicsProxyManager() const noexcept { return m_graphicsProxyManager.get(); }
    GraphicsScene* GetGraphicsScene() const noexcept { return m_graphicsScene.get(); }
    EntityManager* GetEntityManager() const noexcept { return m_entityManager.get(); }
    EntityOctree* GetEntityOctree() const noexcept { return m_entityOctree.get(); }
    EntityBlueprints* GetEntityBlueprints() const noexcept { return m_setup.blueprints; }
    Physics* GetPhysics() const noexcept { return m_physics.get(); }
    // The level's navigation grid (its graph comes with the level's load).
    Grid* GetGrid() const noexcept { return m_grid.get(); }
    Lua* GetLua() const noexcept { return m_lua.get(); }
    const WorldSetup& GetSetup() const noexcept { return m_setup; }

    // A new reference to the entity manager's component store.
    IntrusivePtr<EntitiesState> GetEntitiesState() const;
    // Null when the entity has no node (or the id is stale).
    Varn::Node* GetNode(Entity entity) const;
    // The empty handle (both words 0) when the entity has no bounds.
    BoundsHandle GetBounds(Entity entity) const;
    // Null when the entity has no skeleton.
    SkeletonInstance* GetSkeleton(Entity entity) const;
    bool IsEntityAlive(Entity entity) const;

private:
    // Step 2 onwards of the blueprint creations, after the node entity exists.
    Entity ApplyBlueprint(Entity entity, uint32_t blueprintHash, uint64_t excludeMask);
    // A new child of parentNode bound to entity at transform, updated.
    void PlaceOnNewNode(Entity entity, Varn::Node* parentNode, const Math::Transform& transform);

    IntrusivePtr<Physics> m_physics;
    UniquePtr<ManagerAllocator> m_allocator;
    IntrusivePtr<Lua> m_lua;
    UniquePtr<AffectorManager> m_affectorManager;
    UniquePtr<NodeManager> m_nodeManager;
    UniquePtr<EventManager> m_eventManager;
    UniquePtr<BoundsManager> m_boundsManager;
    UniquePtr<SkeletonManager> m_skeletonManager;
    UniquePtr<SoundManager> m_soundManager;
    UniquePtr<NodeAnimationManager> m_nodeAnimationManager;
    UniquePtr<OwnershipManager> m_ownershipManager;
    UniquePtr<Grid> m_grid;
    // Shortcuts into the managers that own them.
    BoundsMemMgr* m_boundsMemMgr = nullptr;
    SkeletonMemMgr* m_skeletonMemMgr = nullptr;
    NodeAnimationMemMgr* m_nodeAnimationMemMgr = nullptr;
    OwnershipMemMgr* m_ownershipMemMgr = nullptr;
    IntrusivePtr<GraphicsProxyManager> m_graphicsProxyManager;
    IntrusivePtr<GraphicsScene> m_graphicsScene;
    IntrusivePtr<EntityManager> m_entityManager;
    IntrusivePtr<EntityOctree> m_entityOctree;
    WorldSetup m_setup;
};
} // namespace Varn
