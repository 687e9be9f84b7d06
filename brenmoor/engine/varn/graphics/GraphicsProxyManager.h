#pragma once
// The game-side owner of a world's graphics proxies: per entity at most one
// mesh, camera, light and particle proxy, made from the entity's blueprint
// components and dropped once the entity's destruction is published, and any
// number of dynamic renderable proxies.
//
// It fills the frame packets for the render side: between BeginIncomingState
// and FinishIncomingState producers write through their proxies, and the
// finish hands every proxy's changes, the camera records and the commands to
// the packet. Commands appended while no packet is being filled go into the
// packet the scene has the game side write.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsCmd.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/LightProxy.h"
#include "varn/graphics/ParticleProxy.h"
#include "varn/graphics/RenderableProxy.h"

#include <utility>

namespace Varn
{
class BoundsManager;
class EntityBlueprint;
class EntityOctree;
class EventManager;
class GraphicsFrame;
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

    // Drops every proxy of the entity, its dynamic renderable proxies too.
    void DestroyProxies(Entity entity);

    // A dynamic renderable proxy of the entity, initialised with the layout
    // and capacities (Initialize of the proxy); the entity gets a bounds
    // record when it has none. The indexed form needs indices.
    DynamicRenderableProxy* CreateDynamicRenderableProxy(Entity entity,
                                                         const Ogre::VertexDeclaration& declaration,
                                                         Ogre::HardwareIndexBuffer::IndexType indexType,
                                                         uint64_t vertexCount, uint64_t indexCount,
                                                         DynamicRenderableMode mode);
    DynamicRenderableProxy* CreateDynamicRenderableProxy(Entity entity,
                                                         const Ogre::VertexDeclaration& declaration,
                                                         uint64_t vertexCount, DynamicRenderableMode mode);
    // Drops one dynamic renderable proxy; its renderable's removal is queued.
    void DestroyDynamicRenderableProxy(DynamicRenderableProxy* proxy);
    const Vector<UniquePtr<DynamicRenderableProxy>>& GetDynamicRenderableProxies() const noexcept
    {
        return m_dynamicProxies;
    }

    // Constructs a command for the render side in the packet being filled,
    // or else in the packet the scene has the game side write. Null when
    // the command was dropped (logged).
    template <class Command, class... Args>
    Command* AppendCommand(Args&&... args)
    {
        GraphicsCommandBuffer* commands = GetCommandBuffer();
        return commands != nullptr ? commands->Append<Command>(std::forward<Args>(args)...) : nullptr;
    }
    // Stamps the packet being written with the clocks, then advances them
    // by the game frame's simulation and wall steps (seconds).
    void Update(float simulationStep, float wallStep);
    // Starts filling the packet: its record area is emptied.
    void BeginIncomingState(GraphicsFrame& state);
    // Hands the frame to the packet: every proxy's Sync, the camera records
    // brought in line with the active cameras, each active camera copied
    // into its record. The packet is then ready to submit.
    void FinishIncomingState();
    // The index (0..2) of the packet being filled, or -1 outside one.
    int32_t GetFillingStateIndex() const noexcept;
    GraphicsFrame* GetFillingState() const noexcept { return m_filling; }

private:
    DynamicRenderableProxy* CreateDynamicRenderableProxy(Entity entity);
    GraphicsCommandBuffer* GetCommandBuffer();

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
    Vector<UniquePtr<DynamicRenderableProxy>> m_dynamicProxies;
    GraphicsFrame* m_filling = nullptr;
    int64_t m_simulationClock = 0;
    int64_t m_wallClock = 0;
};
} // namespace Varn
