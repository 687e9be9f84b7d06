#pragma once
// The game-side owner of a world's graphics proxies: per entity at most one
// mesh, camera, light and particle proxy, made from the entity's blueprint
// components and dropped once the entity's destruction is published.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/LightProxy.h"
#include "varn/graphics/ParticleProxy.h"
#include "varn/graphics/RenderableProxy.h"

namespace Varn
{
class BoundsManager;
class EntityBlueprint;
class EntityOctree;
class EventManager;
class GraphicsScene;
class NodeManager;
class SkeletonManager;
struct CameraComp;
struct LightComp;
struct ParticleDescComp;
struct RenderableDescComp;

class GraphicsProxyManager : public RefCounter
{
public:
    // Nothing is owned but the proxies; the scene is shared.
    GraphicsProxyManager(NodeManager* nodes, SkeletonManager* skeletons, BoundsManager* bounds,
                         EntityOctree* octree, GraphicsScene* scene);
    ~GraphicsProxyManager() override;
    GraphicsProxyManager(const GraphicsProxyManager&) = delete;
    GraphicsProxyManager& operator=(const GraphicsProxyManager&) = delete;

    NodeManager* GetNodeManager() const noexcept { return m_nodes; }
    SkeletonManager* GetSkeletonManager() const noexcept { return m_skeletons; }
    BoundsManager* GetBoundsManager() const noexcept { return m_bounds; }
    EntityOctree* GetEntityOctree() const noexcept { return m_octree; }
    GraphicsScene* GetGraphicsScene() const noexcept { return m_scene.get(); }

    // Drops every proxy of the ids destroyed since the last publication
    // (event channel 0). Run once per world update.
    void ProcessDestroyedEntities(EventManager& events);

    // The mesh, camera, light and particle proxies of the blueprint's
    // components (through its parents), each where the blueprint has one.
    void CreateProxiesFromBlueprint(const EntityBlueprint& blueprint, Entity entity);

    // Each replaces a proxy of the same kind that the entity already has.
    RenderableProxy* CreateMeshProxy(Entity entity, const RenderableDescComp& desc);
    CameraProxy* CreateCameraProxy(Entity entity, const UtfString& name);
    CameraProxy* CreateCameraProxy(Entity entity, const CameraComp& camera);
    LightProxy* CreateLightProxy(Entity entity, const LightComp& light);
    ParticleProxy* CreateParticleProxy(Entity entity, const ParticleDescComp& desc);

    // The entity's proxy of that kind, or null.
    RenderableProxy* GetRenderableProxy(Entity entity) const;
    CameraProxy* GetCameraProxy(Entity entity) const;
    LightProxy* GetLightProxy(Entity entity) const;
    ParticleProxy* GetParticleProxy(Entity entity) const;

    // Drops every proxy of the entity.
    void DestroyProxies(Entity entity);

private:
    template <class T>
    using ProxyMap = Map<Entity, UniquePtr<T>>;

    NodeManager* m_nodes;
    SkeletonManager* m_skeletons;
    BoundsManager* m_bounds;
    EntityOctree* m_octree;
    IntrusivePtr<GraphicsScene> m_scene;
    ProxyMap<RenderableProxy> m_renderables;
    ProxyMap<CameraProxy> m_cameras;
    ProxyMap<LightProxy> m_lights;
    ProxyMap<ParticleProxy> m_particles;
};
} // namespace Varn
