#include "varn/graphics/GraphicsProxyManager.h"

#include "varn/base/Errors.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/RenderableDescComp.h"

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

GraphicsProxyManager::~GraphicsProxyManager() = default;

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
}
} // namespace Varn
