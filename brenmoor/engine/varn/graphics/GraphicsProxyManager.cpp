#include "varn/graphics/GraphicsProxyManager.h"

#include "varn/base/Errors.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/GraphicsFrame.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/RenderableDescComp.h"

#include <algorithm>
#include <utility>

namespace Varn
{
namespace
{
template <class Map>
typename Map::mapped_type::element_type* FindProxy(const Map& proxies, Entity entity)
{
    const auto found = proxies.find(entity);
    return found != proxies.end() ? found->second.get() : nullptr;
}

// Files the new proxy under the entity, replacing an older one. Null (and
// logged) when there was no memory for it.
template <class Map>
typename Map::mapped_type::element_type* StoreProxy(Map& proxies, Entity entity,
                                                    typename Map::mapped_type proxy)
{
    if (proxy == nullptr)
    {
        Log("Out of memory for a graphics proxy", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    auto* stored = proxy.get();
    proxies[entity] = std::move(proxy);
    return stored;
}
} // namespace

GraphicsProxyManager::GraphicsProxyManager(NodeManager* nodes, SkeletonManager* skeletons,
                                           BoundsManager* bounds, EntityOctree* octree, GraphicsScene* scene)
    : m_nodes(nodes), m_skeletons(skeletons), m_bounds(bounds), m_octree(octree), m_scene(scene)
{
}

GraphicsProxyManager::~GraphicsProxyManager()
{
    // No frame is being rendered while the proxies go; their last commands
    // stay unrun in the packets, since the scene's render side ends here.
    std::unique_lock<std::mutex> lock;
    if (m_scene != nullptr)
        lock = m_scene->LockScene();
    m_dynamicProxies.clear();
    m_renderables.clear();
    if (m_scene != nullptr)
        m_scene->Stop();
}

void GraphicsProxyManager::ProcessDestroyedEntities(EventManager& events)
{
    ForEachDestroyedEntity(events, [this](Entity entity) { DestroyProxies(entity); });
}

void GraphicsProxyManager::CreateProxiesFromBlueprint(const EntityBlueprint& blueprint, Entity entity)
{
    if (const RenderableDescComp* mesh = blueprint.FindComponent<RenderableDescComp>())
        CreateMeshProxy(entity, *mesh);
    if (const CameraComp* camera = blueprint.FindComponent<CameraComp>())
        CreateCameraProxy(entity, *camera);
    if (const LightComp* light = blueprint.FindComponent<LightComp>())
        CreateLightProxy(entity, *light);
    if (const ParticleDescComp* particles = blueprint.FindComponent<ParticleDescComp>())
        CreateParticleProxy(entity, *particles);
}

RenderableProxy* GraphicsProxyManager::CreateMeshProxy(Entity entity, const RenderableDescComp& desc)
{
    RenderableProxy* proxy =
        StoreProxy(m_renderables, entity, MakeUnique<RenderableProxy>(entity, desc.m_mesh));
    if (proxy == nullptr)
        return nullptr;
    proxy->SetVisible((desc.m_flags & RenderableDescComp::FLAG_VISIBLE) != 0);
    proxy->SetAltFlag((desc.m_flags & RenderableDescComp::FLAG_ALT) != 0);
    if (!desc.m_material.IsEmpty())
        proxy->SetMaterial(desc.m_material);
    for (const RenderableDescComp::SubMesh& subMesh : desc.m_subMeshes)
        proxy->SetSubMeshMaterial(subMesh.m_id, subMesh.m_material);
    return proxy;
}

CameraProxy* GraphicsProxyManager::CreateCameraProxy(Entity entity, const UtfString& name)
{
    // The old camera gives its visibility layer back before the new one takes one.
    m_cameras.erase(entity);
    return StoreProxy(m_cameras, entity, MakeUnique<CameraProxy>(this, entity, name));
}

CameraProxy* GraphicsProxyManager::CreateCameraProxy(Entity entity, const CameraComp& camera)
{
    CameraProxy* proxy = CreateCameraProxy(entity, camera.m_name);
    if (proxy == nullptr)
        return nullptr;
    proxy->SetFarClip(camera.m_farClip);
    proxy->SetFov(camera.m_fov);
    proxy->SetNearClip(camera.m_nearClip);
    proxy->SetProjectionType(camera.m_orthographic == 1 ? CameraProxy::PROJECTION_ORTHOGRAPHIC
                                                        : CameraProxy::PROJECTION_PERSPECTIVE);
    proxy->SetAspectRatio(camera.m_aspectRatio);
    proxy->SetOrthoHeight(camera.m_orthoHeight);
    return proxy;
}

LightProxy* GraphicsProxyManager::CreateLightProxy(Entity entity, const LightComp& light)
{
    return StoreProxy(m_lights, entity, MakeUnique<LightProxy>(entity, light));
}

ParticleProxy* GraphicsProxyManager::CreateParticleProxy(Entity entity, const ParticleDescComp& desc)
{
    return StoreProxy(m_particles, entity, MakeUnique<ParticleProxy>(entity, desc.m_name, desc.m_flags));
}

RenderableProxy* GraphicsProxyManager::GetRenderableProxy(Entity entity) const
{
    return FindProxy(m_renderables, entity);
}

CameraProxy* GraphicsProxyManager::GetCameraProxy(Entity entity) const
{
    return FindProxy(m_cameras, entity);
}

LightProxy* GraphicsProxyManager::GetLightProxy(Entity entity) const
{
    return FindProxy(m_lights, entity);
}

ParticleProxy* GraphicsProxyManager::GetParticleProxy(Entity entity) const
{
    return FindProxy(m_particles, entity);
}

void GraphicsProxyManager::DestroyProxies(Entity entity)
{
    m_renderables.erase(entity);
    m_cameras.erase(entity);
    m_lights.erase(entity);
    m_particles.erase(entity);
    m_dynamicProxies.erase(std::remove_if(m_dynamicProxies.begin(), m_dynamicProxies.end(),
                                          [entity](const UniquePtr<DynamicRenderableProxy>& proxy)
                                          { return proxy->GetEntity() == entity; }),
                           m_dynamicProxies.end());
}

DynamicRenderableProxy* GraphicsProxyManager::CreateDynamicRenderableProxy(
    Entity entity, const Ogre::VertexDeclaration& declaration, Ogre::HardwareIndexBuffer::IndexType indexType,
    uint64_t vertexCount, uint64_t indexCount, DynamicRenderableMode mode)
{
    DynamicRenderableProxy* proxy = CreateDynamicRenderableProxy(entity);
    if (proxy != nullptr)
        proxy->Initialize(declaration, indexType, vertexCount, indexCount, mode);
    return proxy;
}

DynamicRenderableProxy*
GraphicsProxyManager::CreateDynamicRenderableProxy(Entity entity, const Ogre::VertexDeclaration& declaration,
                                                   uint64_t vertexCount, DynamicRenderableMode mode)
{
    DynamicRenderableProxy* proxy = CreateDynamicRenderableProxy(entity);
    if (proxy != nullptr)
        proxy->Initialize(declaration, vertexCount, mode);
    return proxy;
}

DynamicRenderableProxy* GraphicsProxyManager::CreateDynamicRenderableProxy(Entity entity)
{
    if (m_bounds != nullptr)
        m_bounds->GetBoundsMemMgr(0)->GetOrCreateBounds(entity);
    UniquePtr<DynamicRenderableProxy> proxy = MakeUnique<DynamicRenderableProxy>(*this, entity);
    if (proxy == nullptr || proxy->GetRenderable() == nullptr)
    {
        Log("Out of memory for a dynamic renderable proxy", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    m_dynamicProxies.push_back(std::move(proxy));
    return m_dynamicProxies.back().get();
}

void GraphicsProxyManager::DestroyDynamicRenderableProxy(DynamicRenderableProxy* proxy)
{
    m_dynamicProxies.erase(std::remove_if(m_dynamicProxies.begin(), m_dynamicProxies.end(),
                                          [proxy](const UniquePtr<DynamicRenderableProxy>& held)
                                          { return held.get() == proxy; }),
                           m_dynamicProxies.end());
}

GraphicsCommandBuffer* GraphicsProxyManager::GetCommandBuffer()
{
    if (m_filling != nullptr)
        return &m_filling->GetCommands();
    if (m_scene != nullptr)
        return &m_scene->GetWriteState().GetCommands();
    Log("Graphics command dropped: no scene to send it to", VARN_SOURCE, __LINE__);
    return nullptr;
}

void GraphicsProxyManager::Update(float simulationStep, float wallStep)
{
    if (m_scene != nullptr)
        m_scene->GetWriteState().SetTimes(m_simulationClock, m_wallClock);
    m_simulationClock += static_cast<int64_t>(1000000.0 * double(simulationStep)) * 1000;
    m_wallClock += static_cast<int64_t>(1000000.0 * double(wallStep)) * 1000;
}

void GraphicsProxyManager::BeginIncomingState(GraphicsFrame& state)
{
    m_filling = &state;
    state.GetRecordArea().Reset();
}

int32_t GraphicsProxyManager::GetFillingStateIndex() const noexcept
{
    return m_filling != nullptr ? static_cast<int32_t>(m_filling->GetIndex()) : -1;
}

void GraphicsProxyManager::FinishIncomingState()
{
    if (m_filling == nullptr)
        return;
    for (const UniquePtr<DynamicRenderableProxy>& proxy : m_dynamicProxies)
        proxy->Sync();
    for (const auto& entry : m_renderables)
        entry.second->Sync();
    Vector<const CameraProxy*> active;
    for (const auto& entry : m_cameras)
        if (entry.second->IsActive())
            active.push_back(entry.second.get());
    m_filling->SyncCameras(active);
    for (const auto& entry : m_cameras)
        if (entry.second->IsActive())
            entry.second->SyncToRenderCamera();
    m_filling = nullptr;
}
} // namespace Varn
