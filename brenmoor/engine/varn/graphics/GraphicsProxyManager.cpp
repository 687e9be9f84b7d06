#include "varn/graphics/GraphicsProxyManager.h"

#include "varn/BlockPool.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/LightProxy.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/particle/Particle.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <algorithm>
#include <string>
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

// An entity has one camera and one light at most: true (logged) when it
// already has a proxy of the map's kind.
template <class Map>
bool HasProxyAlready(const Map& proxies, Entity entity, const char* message)
{
    if (proxies.find(entity) == proxies.end())
        return false;
    if (enable_logs)
        Log((std::string(message) + std::to_string(entity.id)).c_str(), VARN_SOURCE, __LINE__);
    return true;
}

// Files the new proxy under the entity. Null (and logged) when there was no
// memory for it.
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
// The render-side object the proxy feeds: the pooled renderable, or the
// dynamic renderable of dynamic geometry; null when it has none.
const void* RenderSideOf(const RenderableProxy& proxy)
{
    if (proxy.GetRenderableType() == RenderableProxy::TYPE_DYNAMIC)
        return static_cast<const DynamicRenderableProxy&>(proxy).GetRenderable();
    return proxy.GetSynchronizableRenderable();
}

template <class T>
void RemoveSwapped(Vector<T*>& list, const void* item)
{
    const auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end())
        return;
    *found = list.back();
    list.pop_back();
}
} // namespace

GraphicsProxyManager::GraphicsProxyManager(NodeManager* nodes, SkeletonManager* skeletons,
                                           BoundsManager* bounds, EntityOctree* octree, GraphicsScene* scene)
    : m_nodes(nodes), m_skeletons(skeletons), m_bounds(bounds), m_octree(octree), m_scene(scene),
      m_memMgr(this)
{
}

GraphicsProxyManager::~GraphicsProxyManager()
{
    // No frame is being rendered while the proxies go, and none is after:
    // the scene's render side ends here, so no command is sent any more and
    // every renderable goes back to the pools at once.
    std::unique_lock<std::mutex> lock;
    if (m_scene != nullptr)
        lock = m_scene->LockScene();
    m_closing = true;
    while (!m_renderableProxies.empty())
        DestroyRenderableProxy(m_renderableProxies.back());
    m_cameras.clear();
    m_lights.clear();
    for (ParticleRenderableProxy* proxy : m_lingeringParticles)
        m_memMgr.DestroyProxy(proxy);
    m_lingeringParticles.clear();
    for (SynchronizableRenderable* renderable : m_graveyard)
    {
        // Unrun releases leave it listed: the scene must not keep it.
        if (m_scene != nullptr)
            m_scene->RemoveRenderable(renderable);
        ReleaseToPools(renderable);
    }
    m_graveyard.clear();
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

void GraphicsProxyManager::AddRenderableProxy(RenderableProxy* proxy)
{
    m_renderableProxies.push_back(proxy);
}

MeshRenderableProxy* GraphicsProxyManager::CreateMeshProxy(Entity entity, IdString mesh)
{
    MeshRenderableProxy* proxy = m_memMgr.CreateMeshProxy(entity);
    if (proxy == nullptr)
        return nullptr;
    AddRenderableProxy(proxy);
    proxy->SetMesh(mesh);
    const SkeletonInstance* skeleton = m_skeletons != nullptr ? m_skeletons->GetSkeleton(entity) : nullptr;
    const uint32_t bones = skeleton != nullptr ? std::max<uint32_t>(1, skeleton->GetBoneCount()) : 1;
    proxy->SetBoneCount(bones);
    // Past the largest class the mesh is drawn as the error mesh, which
    // needs no bones; its blocks are those of a mesh without a skeleton.
    if (SynchronizableRenderable* renderable = proxy->GetSynchronizableRenderable())
        AllocatePacketBlocks(*renderable, bones <= MeshRenderableProxy::MAX_BONES ? bones : 1);
    return proxy;
}

MeshRenderableProxy* GraphicsProxyManager::CreateMeshProxy(Entity entity, const RenderableDescComp& desc)
{
    MeshRenderableProxy* proxy = CreateMeshProxy(entity, desc.m_mesh);
    if (proxy == nullptr)
        return nullptr;
    proxy->SetCastShadows((desc.m_flags & RenderableDescComp::FLAG_ALT) != 0);
    proxy->SetVisible((desc.m_flags & RenderableDescComp::FLAG_VISIBLE) != 0);
    if (!desc.m_material.IsEmpty())
        proxy->SetMaterial(desc.m_material);
    for (const RenderableDescComp::SubMesh& subMesh : desc.m_subMeshes)
        proxy->SetSubMeshMaterial(subMesh.m_id, subMesh.m_material);
    return proxy;
}

ParticleRenderableProxy* GraphicsProxyManager::CreateParticleProxy(Entity entity, IdString particleTemplate)
{
    ParticleManager* particles = ParticleManager::GetInstance();
    IntrusivePtr<Particle> resource = particles != nullptr
                                          ? particles->FindAs<Particle>(particleTemplate.GetValue())
                                          : IntrusivePtr<Particle>();
    if (m_bounds != nullptr && m_bounds->GetBoundsMemMgr(0)->GetBounds(entity).IsNull())
        m_bounds->CreatePointBounds(entity);
    ParticleRenderableProxy* proxy = m_memMgr.CreateParticleProxy(entity, particleTemplate);
    if (proxy == nullptr)
        return nullptr;
    AddRenderableProxy(proxy);
    if (ParticleRenderable* renderable = proxy->GetRenderable())
    {
        AllocatePacketBlocks(*renderable, 1);
        AppendCommand<InitParticleRenderableGraphicsCmd>(renderable, particleTemplate);
    }
    proxy->SetLingering(resource != nullptr && resource->IsFadeOut());
    m_particleProxies.push_back(proxy);
    return proxy;
}

ParticleRenderableProxy* GraphicsProxyManager::CreateParticleProxy(Entity entity,
                                                                   const ParticleDescComp& desc)
{
    return CreateParticleProxy(entity, desc.m_name);
}

CameraProxy* GraphicsProxyManager::CreateCameraProxy(Entity entity, const UtfString& name)
{
    // Checked before the proxy is made: making one takes a visibility layer.
    if (HasProxyAlready(m_cameras, entity,
                        "Cannot create camera proxy because camera proxy already exists for an entity "))
        return nullptr;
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
    if (HasProxyAlready(m_lights, entity,
                        "Cannot create light proxy because light proxy already exists for an entity "))
        return nullptr;
    return StoreProxy(m_lights, entity, MakeUnique<LightProxy>(entity, light));
}

RenderableProxy* GraphicsProxyManager::GetRenderableProxy(Entity entity) const
{
    return m_memMgr.GetProxies(entity);
}

void GraphicsProxyManager::SetEntityShaderConstants(Entity entity, IdString name, const float* values,
                                                    uint32_t size) const
{
    for (RenderableProxy* proxy = m_memMgr.GetProxies(entity); proxy != nullptr; proxy = proxy->GetNext())
        proxy->SetShaderConstants(name, values, size);
}

RenderableProxy* GraphicsProxyManager::FindRenderableProxy(Entity entity, uint8_t type) const
{
    for (RenderableProxy* proxy = m_memMgr.GetProxies(entity); proxy != nullptr; proxy = proxy->GetNext())
        if (proxy->GetRenderableType() == type)
            return proxy;
    return nullptr;
}

MeshRenderableProxy* GraphicsProxyManager::GetMeshProxy(Entity entity) const
{
    return static_cast<MeshRenderableProxy*>(FindRenderableProxy(entity, RenderableProxy::TYPE_MESH));
}

ParticleRenderableProxy* GraphicsProxyManager::GetParticleProxy(Entity entity) const
{
    return static_cast<ParticleRenderableProxy*>(FindRenderableProxy(entity, RenderableProxy::TYPE_PARTICLE));
}

void GraphicsProxyManager::MarkEntityDirty(Entity entity)
{
    for (RenderableProxy* proxy = m_memMgr.GetProxies(entity); proxy != nullptr; proxy = proxy->GetNext())
        proxy->MarkDirty();
}

CameraProxy* GraphicsProxyManager::GetCameraProxy(Entity entity) const
{
    return FindProxy(m_cameras, entity);
}

void GraphicsProxyManager::GetCameraProxies(Vector<const CameraProxy*>& out) const
{
    out.clear();
    for (const auto& entry : m_cameras)
        out.push_back(entry.second.get());
}

bool GraphicsProxyManager::IsSphereInAnyCamera(const Math::Vector3<float>& center, float radius) const
{
    for (const auto& entry : m_cameras)
    {
        CameraProxy& camera = *entry.second;
        if (camera.IsActive() && camera.GetFrustum().IntersectsSphere(center, radius))
            return true;
    }
    return false;
}

LightProxy* GraphicsProxyManager::GetLightProxy(Entity entity) const
{
    return FindProxy(m_lights, entity);
}

void GraphicsProxyManager::DestroyRenderableProxy(RenderableProxy* proxy)
{
    if (proxy == nullptr)
        return;
    // What the cameras saw may name it: the packet gets no renderables
    // rather than a freed proxy.
    m_culledFrame = nullptr;
    RemoveSwapped(m_renderableProxies, proxy);
    if (SynchronizableRenderable* renderable = proxy->GetSynchronizableRenderable())
    {
        renderable->SetProxy(nullptr);
        m_graveyard.push_back(renderable);
    }
    if (proxy->GetRenderableType() == RenderableProxy::TYPE_PARTICLE)
    {
        auto* particle = static_cast<ParticleRenderableProxy*>(proxy);
        RemoveSwapped(m_particleProxies, particle);
        if (particle->IsLingering())
        {
            // Its particles live on: the system is released now, and the
            // proxy is freed once the render side has let go of them.
            if (particle->GetRenderable() != nullptr)
                AppendCommand<ReleaseParticleSystemGraphicsCmd>(particle->GetRenderable());
            m_memMgr.Unlink(particle, false);
            m_lingeringParticles.push_back(particle);
            return;
        }
    }
    m_memMgr.Unlink(proxy, true);
}

void GraphicsProxyManager::DestroyEntityProxies(Entity entity)
{
    while (RenderableProxy* proxy = m_memMgr.GetProxies(entity))
        DestroyRenderableProxy(proxy);
}

void GraphicsProxyManager::DestroyProxies(Entity entity)
{
    DestroyEntityProxies(entity);
    DestroyCameraProxy(entity);
    DestroyLightProxy(entity);
}

void GraphicsProxyManager::SaveCameras(EntitiesState& state) const
{
    for (const auto& entry : m_cameras)
    {
        // An entity the state does not hold would come back as a bare camera.
        if (!state.HasEntity(entry.first))
            continue;
        const CameraProxy& proxy = *entry.second;
        CameraComp* camera = state.GetOrAdd<CameraComp>(entry.first);
        if (camera == nullptr)
            continue;
        camera->m_farClip = proxy.GetFarClip();
        camera->m_nearClip = proxy.GetNearClip();
        camera->m_fov = proxy.GetFov();
        camera->m_orthographic = proxy.GetProjectionType() == CameraProxy::PROJECTION_ORTHOGRAPHIC ? 1 : 0;
        camera->m_name = proxy.GetName();
        camera->m_orthoHeight = proxy.GetOrthoHeight();
        camera->m_aspectRatio = proxy.GetAspectRatio();
    }
}

void GraphicsProxyManager::SaveLights(EntitiesState& state) const
{
    for (const auto& entry : m_lights)
        if (state.HasEntity(entry.first))
            if (LightComp* light = state.GetOrAdd<LightComp>(entry.first))
                *light = entry.second->GetLight();
}

void GraphicsProxyManager::SaveRenderables(EntitiesState& state) const
{
    for (RenderableProxy* proxy : m_renderableProxies)
    {
        if (proxy->GetRenderableType() != RenderableProxy::TYPE_MESH)
            continue;
        const auto* mesh = static_cast<const MeshRenderableProxy*>(proxy);
        // An entity holds one component: its first mesh, the one it was
        // made with; overlays added after it are made again by their owners.
        if (GetMeshProxy(mesh->GetEntity()) != mesh || !state.HasEntity(mesh->GetEntity()))
            continue;
        RenderableDescComp* desc = state.GetOrAdd<RenderableDescComp>(mesh->GetEntity());
        if (desc == nullptr)
            continue;
        *desc = RenderableDescComp();
        desc->m_mesh = mesh->GetMesh();
        desc->m_flags = RenderableDescComp::FLAG_CHANGED;
        if (mesh->GetCastShadows())
            desc->m_flags |= RenderableDescComp::FLAG_ALT;
        if (mesh->IsVisible())
            desc->m_flags |= RenderableDescComp::FLAG_VISIBLE;
        if (!mesh->GetMaterial().IsEmpty())
            desc->m_material = mesh->GetMaterial();
        for (const auto& entry : mesh->GetSubMeshMaterials())
        {
            RenderableDescComp::SubMesh subMesh;
            subMesh.m_id = static_cast<uint32_t>(entry.first);
            subMesh.m_material = entry.second;
            desc->m_subMeshes.push_back(subMesh);
        }
    }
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
    DynamicRenderableProxy* proxy = m_memMgr.CreateDynamicProxy(entity);
    if (proxy == nullptr)
        return nullptr;
    AddRenderableProxy(proxy);
    if (proxy->GetRenderable() == nullptr)
    {
        Log("Out of memory for a dynamic renderable proxy", VARN_SOURCE, __LINE__);
        DestroyRenderableProxy(proxy);
        return nullptr;
    }
    return proxy;
}

GraphicsCommandBuffer* GraphicsProxyManager::GetCommandBuffer()
{
    if (m_closing)
        return nullptr;
    if (m_filling != nullptr)
        return &m_filling->GetCommands();
    if (m_scene != nullptr)
        return &m_scene->GetWriteState().GetCommands();
    Log("Graphics command dropped: no scene to send it to", VARN_SOURCE, __LINE__);
    return nullptr;
}

void GraphicsProxyManager::Update(float simulationStep, float wallStep)
{
    m_culledFrame = nullptr;
    if (m_scene != nullptr)
        m_scene->GetWriteState().SetTimes(m_simulationClock, m_wallClock);
    m_simulationClock += static_cast<int64_t>(1000000.0 * double(simulationStep)) * 1000;
    m_wallClock += static_cast<int64_t>(1000000.0 * double(wallStep)) * 1000;
    if (m_scene == nullptr)
        return;
    GraphicsIncomingState& packet = m_scene->GetWriteState();
    m_used.Clear();
    UpdateCameraSceneInfos(packet.GetCameraCullInfos(), m_used);
    m_culledFrame = &packet;
}

void GraphicsProxyManager::CollectFrameRenderables(GraphicsFrame& frame)
{
    GraphicsFrameData& data = frame.GetData();
    data.Reset();
    const auto add = [&data](const void* seen)
    {
        auto* proxy = const_cast<RenderableProxy*>(static_cast<const RenderableProxy*>(seen));
        const void* renderable = RenderSideOf(*proxy);
        if (renderable == nullptr)
            return;
        RenderableRecord record;
        record.key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(renderable));
        record.type = proxy->GetRenderableType();
        record.data = proxy;
        data.records.push_back(record);
    };
    for (const UniquePtr<CameraCullInfo>& info : frame.GetCameraCullInfos())
    {
        if (info == nullptr)
            continue;
        for (const void* proxy : info->view.renderables)
            add(proxy);
        for (const CameraCullInfo::ShadowLight& light : info->shadowLights)
            for (const void* proxy : light.casters)
                add(proxy);
    }
    SortAndGroup(data, true);
}

namespace
{
// A light as the render side reads it: its world place from its entity's node.
LightRecord MakeLightRecord(const LightProxy& proxy, const NodeManager* nodes)
{
    Math::Vector3<float> position;
    Math::Quaternion<float> orientation;
    proxy.GetDerivedTransform(nodes, position, orientation);
    const LightComp& light = proxy.GetLight();
    const Ogre::Vector3 direction =
        Ogre::Quaternion(orientation.w, orientation.x, orientation.y, orientation.z) *
        Ogre::Vector3(light.m_direction.x, light.m_direction.y, light.m_direction.z);
    LightRecord record;
    record.entityId = proxy.GetEntity().GetId();
    record.position[0] = position.x;
    record.position[1] = position.y;
    record.position[2] = position.z;
    record.direction[0] = direction.x;
    record.direction[1] = direction.y;
    record.direction[2] = direction.z;
    const Math::Vector4<float>* colours[3] = {&light.m_ambient, &light.m_diffuse, &light.m_specular};
    float* targets[3] = {record.ambient, record.diffuse, record.specular};
    for (int i = 0; i < 3; ++i)
    {
        targets[i][0] = colours[i]->x;
        targets[i][1] = colours[i]->y;
        targets[i][2] = colours[i]->z;
        targets[i][3] = colours[i]->w;
    }
    record.spotParams[0] = light.m_spotParams.x;
    record.spotParams[1] = light.m_spotParams.y;
    record.spotParams[2] = light.m_spotParams.z;
    record.spotParams[3] = light.m_spotParams.w;
    record.attenuation[0] = light.m_lightRange;
    record.attenuation[1] = light.m_attenuationConst;
    record.attenuation[2] = light.m_attenuationLinear;
    record.attenuation[3] = light.m_attenuationQuadratic;
    record.kind = light.m_type;
    record.castsShadows = proxy.CastsShadows() ? 1 : 0;
    record.flags = proxy.IsActive() ? 1 : 0;
    return record;
}

// The shadow record looks as the light's fitted shadow camera does.
void PlaceShadowRecord(CameraSceneInfo& record, const ShadowCamera& camera)
{
    record.SetPosition(Math::Vector3<float>(camera.position.x, camera.position.y, camera.position.z));
    record.SetOrientation(Math::Quaternion<float>(camera.orientation.w, camera.orientation.x,
                                                  camera.orientation.y, camera.orientation.z));
    record.SetProjectionType(camera.orthographic ? 1 : 0);
    record.SetOrthoWindowHeight(camera.windowHeight);
    record.SetAspectRatio(camera.windowHeight > 0.0f ? camera.windowWidth / camera.windowHeight : 1.0f);
    if (camera.nearClip > 0.0f)
        record.SetNearClipDistance(camera.nearClip);
    record.SetFarClipDistance(camera.farClip);
}
} // namespace

void GraphicsProxyManager::FillCameraRecords(GraphicsFrame& frame)
{
    const auto toRecord = [](const void* seen)
    {
        const auto* proxy = static_cast<const RenderableProxy*>(seen);
        RenderRecord record;
        record.key = static_cast<int64_t>(reinterpret_cast<intptr_t>(RenderSideOf(*proxy)));
        record.type = proxy->GetRenderableType();
        return record;
    };
    const auto fill = [&toRecord](CameraSceneInfo& camera, const std::vector<const void*>& proxies)
    {
        camera.m_renderRecords.clear();
        for (const void* proxy : proxies)
        {
            const RenderRecord record = toRecord(proxy);
            if (record.key != 0)
                camera.m_renderRecords.push_back(record);
        }
    };
    for (const UniquePtr<CameraCullInfo>& info : frame.GetCameraCullInfos())
    {
        CameraSceneInfo* camera = info != nullptr ? frame.FindCamera(info->name.c_str()) : nullptr;
        if (camera == nullptr)
            continue;
        fill(*camera, info->view.renderables);
        camera->m_lights.clear();
        for (const LightProxy* light : info->lights)
            if (light != nullptr)
                camera->m_lights.push_back(MakeLightRecord(*light, m_nodes));
        // One shadow record per light whose shadow camera was fitted, in
        // light order; a declined light has no casters this frame.
        camera->ClearShadowLights();
        for (const CameraCullInfo::ShadowLight& light : info->shadowLights)
        {
            if (!light.prepared)
                continue;
            ShadowLight shadow;
            shadow.lightId = static_cast<int32_t>(light.entity.GetId());
            camera->AddShadowLight(shadow);
        }
        camera->PrepareShadowRecords();
        size_t index = 0;
        for (const CameraCullInfo::ShadowLight& light : info->shadowLights)
        {
            if (!light.prepared || index >= camera->m_subCameras.size())
                continue;
            PlaceShadowRecord(camera->m_subCameras[index], light.camera);
            fill(camera->m_subCameras[index++], light.casters);
        }
        // Records of lights gone since an earlier frame see nothing.
        for (; index < camera->m_subCameras.size(); ++index)
            camera->m_subCameras[index].m_renderRecords.clear();
    }
}

void GraphicsProxyManager::BeginIncomingState(GraphicsIncomingState& state)
{
    m_filling = &state;
    state.GetRecordArea().Reset();
}

int32_t GraphicsProxyManager::GetFillingStateIndex() const noexcept
{
    return m_filling != nullptr ? static_cast<int32_t>(m_filling->GetIndex()) : -1;
}

void GraphicsProxyManager::EndFrame()
{
    if (m_scene != nullptr)
        m_scene->SwapIncomingState();
    ProcessGraveyard();
}

void GraphicsProxyManager::ProcessGraveyard()
{
    for (size_t i = 0; i < m_graveyard.size();)
    {
        SynchronizableRenderable* renderable = m_graveyard[i];
        const uint8_t countdown = renderable->GetReleaseCountdown();
        if (countdown == 0)
        {
            ReleaseToPools(renderable);
            m_graveyard[i] = m_graveyard.back();
            m_graveyard.pop_back();
            continue;
        }
        if (countdown != SynchronizableRenderable::ALIVE)
        {
            // The render side let go of a lingering proxy's particles: the
            // proxy has nothing left to do.
            for (size_t j = 0; j < m_lingeringParticles.size(); ++j)
            {
                if (m_lingeringParticles[j]->GetSynchronizableRenderable() != renderable)
                    continue;
                ParticleRenderableProxy* proxy = m_lingeringParticles[j];
                m_lingeringParticles[j] = m_lingeringParticles.back();
                m_lingeringParticles.pop_back();
                m_memMgr.DestroyProxy(proxy);
                break;
            }
            renderable->CountDownRelease();
        }
        ++i;
    }
}

void GraphicsProxyManager::AllocatePacketBlocks(SynchronizableRenderable& renderable, uint64_t sizeClass)
{
    uint8_t* blocks[GraphicsScene::PACKET_COUNT] = {};
    if (sizeClass == 0 || sizeClass >= BLOCK_CLASS_COUNT)
    {
        renderable.SetPacketBlocks(0, blocks);
        return;
    }
    const size_t bytes = 64 * (sizeClass + 1);
    for (uint32_t packet = 0; packet < GraphicsScene::PACKET_COUNT; ++packet)
    {
        UniquePtr<BlockPool>& pool = m_packetBlocks[packet][sizeClass];
        if (pool == nullptr)
            pool = MakeUnique<BlockPool>(bytes, 2048 / (sizeClass + 1));
        blocks[packet] = pool != nullptr ? static_cast<uint8_t*>(pool->Allocate()) : nullptr;
        if (blocks[packet] == nullptr)
        {
            // All three or none: a renderable never has half its blocks.
            Log("Out of memory for per-packet blocks", VARN_SOURCE, __LINE__);
            for (uint32_t made = 0; made < packet; ++made)
                m_packetBlocks[made][sizeClass]->Free(blocks[made]);
            uint8_t* none[GraphicsScene::PACKET_COUNT] = {};
            renderable.SetPacketBlocks(0, none);
            return;
        }
    }
    renderable.SetPacketBlocks(sizeClass, blocks);
}

void GraphicsProxyManager::ReleaseToPools(SynchronizableRenderable* renderable)
{
    const uint64_t sizeClass = renderable->GetPacketBlockClass();
    if (sizeClass != 0 && sizeClass < BLOCK_CLASS_COUNT)
        for (uint32_t packet = 0; packet < GraphicsScene::PACKET_COUNT; ++packet)
            if (m_packetBlocks[packet][sizeClass] != nullptr)
                m_packetBlocks[packet][sizeClass]->Free(renderable->GetPacketBlock(packet));
    if (m_scene != nullptr)
        m_scene->GetRenderablePools().DestroyRenderable(renderable);
}
} // namespace Varn
