#pragma once
// The game-side owner of a world's graphics proxies: any number of
// renderable proxies per entity (meshes, particle systems, dynamic
// geometry), kept on pools in per-entity chains, and at most one camera
// and one light proxy per entity. Proxies come from the entity's blueprint
// components or from game code, and go when the entity's destruction is
// published.
//
// It fills the frame packets for the render side: between BeginIncomingState
// and FinishIncomingState producers write through their proxies, and the
// finish hands every proxy's changes, the camera records and the commands to
// the packet. Commands appended while no packet is being filled go into the
// packet the scene has the game side write. The render-side renderable of a
// destroyed proxy waits in a graveyard until the render side has let go of
// it; EndFrame returns it to the scene's pools.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/graphics/CameraCullInfo.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsCmd.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/LightProxy.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/RenderableProxyMemMgr.h"
#include "varn/graphics/SceneCulling.h"

#include <utility>

namespace Varn
{
class BlockPool;
class BoundsManager;
class EntitiesState;
class EntityBlueprint;
class EntityOctree;
class EventManager;
class GraphicsFrame;
class GraphicsIncomingState;
class GraphicsScene;
class NodeManager;
class SkeletonManager;
struct CameraComp;
struct LightComp;
struct ParticleDescComp;
struct RenderableDescComp;

class GraphicsProxyManager : public RefCounter, public CullingSource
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

    // A new renderable proxy joins the end of the entity's chain; null (and
    // logged) when no memory was left.
    MeshRenderableProxy* CreateMeshProxy(Entity entity, IdString mesh);
    // The mesh with the component's flags and materials.
    MeshRenderableProxy* CreateMeshProxy(Entity entity, const RenderableDescComp& desc);
    ParticleRenderableProxy* CreateParticleProxy(Entity entity, IdString particleTemplate);
    ParticleRenderableProxy* CreateParticleProxy(Entity entity, const ParticleDescComp& desc);
    // Null (logged while optional logs are on) when the entity already has a
    // proxy of the same kind, which stays as it is.
    CameraProxy* CreateCameraProxy(Entity entity, const UtfString& name);
    CameraProxy* CreateCameraProxy(Entity entity, const CameraComp& camera);
    LightProxy* CreateLightProxy(Entity entity, const LightComp& light);

    // The first renderable proxy of the entity's chain, or null.
    RenderableProxy* GetRenderableProxy(Entity entity) const;
    // The shader constant on every renderable proxy of the entity.
    void SetEntityShaderConstants(Entity entity, IdString name, const float* values, uint32_t size) const;
    // The entity's first renderable proxy of the type, or null.
    RenderableProxy* FindRenderableProxy(Entity entity, uint8_t type) const;
    MeshRenderableProxy* GetMeshProxy(Entity entity) const;
    ParticleRenderableProxy* GetParticleProxy(Entity entity) const;
    CameraProxy* GetCameraProxy(Entity entity) const;
    // Every camera proxy, in the order of their entities.
    void GetCameraProxies(Vector<const CameraProxy*>& out) const;
    // True when the sphere lies at least partly in the view of an active
    // camera (each camera's frustum recomputed from its node first).
    bool IsSphereInAnyCamera(const Math::Vector3<float>& center, float radius) const;
    LightProxy* GetLightProxy(Entity entity) const;
    // Sets the dirty flag of every renderable proxy of the entity.
    void MarkEntityDirty(Entity entity);

    // Takes the proxy off the lists and sends its renderable to the
    // graveyard. A lingering particle proxy has its system released and
    // waits, unlinked, until its particles are gone; any other is freed.
    void DestroyRenderableProxy(RenderableProxy* proxy);
    // Every renderable proxy of the entity, one after the other.
    void DestroyEntityProxies(Entity entity);
    // Every proxy of the entity: renderables, camera and light.
    void DestroyProxies(Entity entity);
    // The entity's camera proxy, when it has one; its visibility layer is
    // free again.
    void DestroyCameraProxy(Entity entity) { m_cameras.erase(entity); }
    // The entity's light proxy, when it has one.
    void DestroyLightProxy(Entity entity) { m_lights.erase(entity); }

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
    void DestroyDynamicRenderableProxy(DynamicRenderableProxy* proxy) { DestroyRenderableProxy(proxy); }

    // Every live renderable proxy (no order); the particle proxies among
    // them; particle proxies already destroyed whose particles still fade;
    // renderables waiting for the render side to let go.
    const Vector<RenderableProxy*>& GetRenderableProxies() const noexcept { return m_renderableProxies; }
    const Vector<ParticleRenderableProxy*>& GetParticleProxies() const noexcept { return m_particleProxies; }
    const Vector<ParticleRenderableProxy*>& GetLingeringParticleProxies() const noexcept
    {
        return m_lingeringParticles;
    }
    const Vector<SynchronizableRenderable*>& GetGraveyard() const noexcept { return m_graveyard; }
    RenderableProxyMemMgr& GetProxyMemMgr() noexcept { return m_memMgr; }

    // A save's components of the meshes, cameras and lights as their proxies
    // stand now (game code and scripts change them after creation): each
    // entity's first mesh proxy gives its RenderableDescComp (flags 2, plus 8
    // when it casts shadows and 4 when it is visible), each camera proxy its
    // CameraComp and each light proxy its LightComp, written on its entity in
    // the state, replacing the one it was made from. Entities the state does
    // not hold are left out.
    void SaveRenderables(EntitiesState& state) const;
    void SaveCameras(EntitiesState& state) const;
    void SaveLights(EntitiesState& state) const;

    // The culling's view of the scene: the octree's entities, each
    // entity's renderable proxies, its world box.
    void QueryFrustum(const Math::Frustum<float>& frustum, std::vector<Entity>& out) const override;
    void GetProxies(Entity entity, std::vector<CullingProxy>& out) const override;
    bool GetWorldBounds(Entity entity, Math::Aabb<float>& box) const override;

    // Fits the shadow cameras of the lights that cast shadows; none (the
    // default) declines every shadow light.
    void SetFocusedShadowCameraPreparer(const ShadowCameraPreparer* preparer) noexcept
    {
        m_shadowPreparer = preparer;
    }
    // One camera's frame: its place, the proxies it sees (chunked on the
    // task pool), its lights, and each shadow light's camera and casters.
    // Drawn proxies are added to used. Returns once all of it is done.
    void UpdateCameraSceneInfo(CameraProxy& camera, CameraCullInfo& info, UsedRenderables& used);
    // Every camera updates itself; each active one (in entity order) gets
    // its information in infos, which is made exactly as long.
    void UpdateCameraSceneInfos(Vector<UniquePtr<CameraCullInfo>>& infos, UsedRenderables& used);

    // Writes the proxies of the frame's renderable records (one span per
    // type, keyed by render-side renderable, each record's data its proxy)
    // into the frame: each type's writer runs on chunks of PREPARE_CHUNK
    // records on the task pool; a type without a writer is skipped. The
    // future is ready once every chunk is written.
    boost::future<void> PrepareRenderables(GraphicsFrame& frame);
    static constexpr uint64_t PREPARE_CHUNK = 200;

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
    // by the game frame's simulation and wall steps (seconds); then every
    // camera updates itself and each active one sees the scene (the camera
    // scene information of the packet). No proxy may change until the
    // packet is finished.
    void Update(float simulationStep, float wallStep);
    // Ends the game frame: hands the packet over, then returns to the pools
    // the graveyard's renderables whose countdown has run out and counts
    // the others down.
    void EndFrame();
    // Starts filling the packet: its record area is emptied.
    void BeginIncomingState(GraphicsIncomingState& state);
    // Hands the frame to the packet: the renderables the cameras saw at the
    // update are written into it (their proxies synced first) and become
    // the camera records' render records (a shadow light's casters those of
    // its shadow record); every other proxy still syncs; the camera records
    // are brought in line with the active cameras and each active camera is
    // copied into its record. The packet is then ready to submit.
    void FinishIncomingState();
    // The index (0..2) of the packet being filled, or -1 outside one.
    int32_t GetFillingStateIndex() const noexcept;
    GraphicsIncomingState* GetFillingState() const noexcept { return m_filling; }

private:
    DynamicRenderableProxy* CreateDynamicRenderableProxy(Entity entity);
    GraphicsCommandBuffer* GetCommandBuffer();
    // Fills the proxy manager's lists with a new renderable proxy.
    void AddRenderableProxy(RenderableProxy* proxy);
    // Three per-packet blocks of the size class for the renderable.
    void AllocatePacketBlocks(SynchronizableRenderable& renderable, uint64_t sizeClass);
    void ReleaseToPools(SynchronizableRenderable* renderable);
    void ProcessGraveyard();
    void PrepareShadowLightsForCameraSceneInfo(CameraCullInfo& info, UsedRenderables& used);
    // The frame's renderable records: every proxy the packet's cameras and
    // shadow lights saw, once, grouped by type.
    void CollectFrameRenderables(GraphicsFrame& frame);
    // The camera records' render records from the packet's scene information.
    void FillCameraRecords(GraphicsFrame& frame);

    template <class T>
    using ProxyMap = Map<Entity, UniquePtr<T>>;

    // Size classes of per-packet blocks: class k hands out 64 * (k + 1) bytes.
    static constexpr uint32_t BLOCK_CLASS_COUNT = 255;

    NodeManager* m_nodes;
    SkeletonManager* m_skeletons;
    BoundsManager* m_bounds;
    EntityOctree* m_octree;
    IntrusivePtr<GraphicsScene> m_scene;
    ProxyMap<CameraProxy> m_cameras;
    ProxyMap<LightProxy> m_lights;
    RenderableProxyMemMgr m_memMgr;
    Vector<RenderableProxy*> m_renderableProxies;
    Vector<ParticleRenderableProxy*> m_particleProxies;
    Vector<ParticleRenderableProxy*> m_lingeringParticles;
    Vector<SynchronizableRenderable*> m_graveyard;
    // Per packet index, made on first use.
    UniquePtr<BlockPool> m_packetBlocks[GraphicsScene::PACKET_COUNT][BLOCK_CLASS_COUNT];
    // Set while the manager goes: the render side ends with it, so its
    // proxies' last commands are not sent.
    bool m_closing = false;
    const ShadowCameraPreparer* m_shadowPreparer = nullptr;
    GraphicsIncomingState* m_filling = nullptr;
    // The packet whose camera scene information the last update made; null
    // once it was used, or when a proxy went after it was made.
    GraphicsFrame* m_culledFrame = nullptr;
    UsedRenderables m_used;
    int64_t m_simulationClock = 0;
    int64_t m_wallClock = 0;
};
} // namespace Varn
