#include "varn/graphics/CameraCullInfo.h"

#include "varn/base/Errors.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntityOctree.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/LightProxy.h"

#include <boost/thread/future.hpp>

#include <unordered_set>

namespace Varn
{
void CameraCullInfo::Reset()
{
    view.renderables.clear();
    view.casterBox = Math::Aabb<float>();
    lights.clear();
    shadowCastingLights.clear();
    for (ShadowLight& light : shadowLights)
    {
        light.casters.clear();
        light.active = false;
        light.prepared = false;
    }
}

Math::Frustum<float> GetShadowCameraFrustum(const ShadowCamera& camera)
{
    const Ogre::Vector3 right = camera.orientation.xAxis();
    const Ogre::Vector3 up = camera.orientation.yAxis();
    const Ogre::Vector3 forward = -camera.orientation.zAxis();
    const Ogre::Vector3& eye = camera.position;
    const auto plane = [](const Ogre::Vector3& normal, const Ogre::Vector3& point)
    {
        Math::Plane<float> made;
        made.normal = Math::Vector3<float>(normal.x, normal.y, normal.z);
        made.d = -normal.dotProduct(point);
        return made;
    };
    Math::Frustum<float> frustum;
    frustum.planes[0] = plane(forward, eye + forward * camera.nearClip);
    frustum.planes[1] = plane(-forward, eye + forward * camera.farClip);
    frustum.planes[2] = plane(right, eye - right * (camera.windowWidth * 0.5f));
    frustum.planes[3] = plane(-right, eye + right * (camera.windowWidth * 0.5f));
    frustum.planes[4] = plane(-up, eye + up * (camera.windowHeight * 0.5f));
    frustum.planes[5] = plane(up, eye - up * (camera.windowHeight * 0.5f));
    return frustum;
}

void GraphicsProxyManager::QueryFrustum(const Math::Frustum<float>& frustum, std::vector<Entity>& out) const
{
    if (m_octree == nullptr)
        return;
    Vector<Entity> found;
    m_octree->QueryFrustum(found, frustum);
    out.insert(out.end(), found.begin(), found.end());
}

void GraphicsProxyManager::GetProxies(Entity entity, std::vector<CullingProxy>& out) const
{
    for (RenderableProxy* proxy = m_memMgr.GetProxies(entity); proxy != nullptr; proxy = proxy->GetNext())
    {
        CullingProxy culled;
        culled.proxy = proxy;
        culled.visibilityMask = proxy->GetVisibilityMask();
        culled.visible = proxy->IsVisible();
        culled.castsShadows = proxy->GetCastShadows();
        culled.isParticle = proxy->GetRenderableType() == RenderableProxy::TYPE_PARTICLE;
        out.push_back(culled);
    }
}

bool GraphicsProxyManager::GetWorldBounds(Entity entity, Math::Aabb<float>& box) const
{
    if (m_bounds == nullptr)
        return false;
    const BoundsHandle bounds = m_bounds->GetBoundsMemMgr(0)->GetBounds(entity);
    if (bounds.IsNull())
        return false;
    bounds.GetWorldAabb(box);
    return true;
}

void GraphicsProxyManager::UpdateCameraSceneInfo(CameraProxy& camera, CameraCullInfo& info,
                                                 UsedRenderables& used)
{
    info.Reset();
    info.name = camera.GetName();
    info.position = camera.GetDerivedPosition();
    info.orientation = camera.GetDerivedOrientation();
    info.layerBit = camera.GetVisibilityLayer() < CameraProxy::NO_VISIBILITY_LAYER
                        ? 1u << camera.GetVisibilityLayer()
                        : 0u;
    info.frustum = camera.GetFrustum();
    const Math::Vector3<float>* corners = camera.GetFrustumCorners();
    for (int i = 0; i < 8; ++i)
        info.corners[i] = corners[i];

    // The chunks run on the task pool while the lights are collected here.
    boost::future<void> culled = CullCameraRenderables(*this, info.frustum, info.layerBit, info.view, used);
    std::vector<const LightProxy*> lights;
    lights.reserve(m_lights.size());
    for (const auto& entry : m_lights)
        lights.push_back(entry.second.get());
    CollectVisibleLights(lights, m_nodes, info.frustum, info.lights, info.shadowCastingLights);
    culled.get();

    // Particle systems are listed through their own list, whether or not
    // the octree found their entity (those it found are not listed twice);
    // lingering ones still show their last particles to every camera.
    std::unordered_set<const void*> found;
    if (!m_particleProxies.empty())
        for (const void* proxy : info.view.renderables)
            if (static_cast<const RenderableProxy*>(proxy)->GetRenderableType() ==
                RenderableProxy::TYPE_PARTICLE)
                found.insert(proxy);
    for (const ParticleRenderableProxy* particle : m_particleProxies)
        if (particle->IsVisible() && (particle->GetVisibilityMask() & info.layerBit) != 0 &&
            found.count(particle) == 0)
            info.view.renderables.push_back(particle);
    for (const ParticleRenderableProxy* particle : m_lingeringParticles)
        info.view.renderables.push_back(particle);

    PrepareShadowLightsForCameraSceneInfo(info, used);
}

void GraphicsProxyManager::PrepareShadowLightsForCameraSceneInfo(CameraCullInfo& info, UsedRenderables& used)
{
    const uint32_t count = static_cast<uint32_t>(info.shadowCastingLights.size());
    if (info.shadowLights.size() < count)
        info.shadowLights.resize(count);
    ShadowViewInput view;
    view.frustum = info.frustum;
    for (int i = 0; i < 8; ++i)
        view.corners[i] = info.corners[i];
    view.casterBox = info.view.casterBox;
    boost::future<void> stage = RunShadowLightStage(
        count,
        [&](uint32_t d)
        {
            const LightProxy& light = *info.shadowCastingLights[d];
            CameraCullInfo::ShadowLight& entry = info.shadowLights[d];
            entry.entity = light.GetEntity();
            entry.light = light.GetLight();
            entry.castsShadows = true;
            entry.active = true;
            Math::Vector3<float> position;
            Math::Quaternion<float> orientation;
            light.GetDerivedTransform(m_nodes, position, orientation);
            entry.direction = orientation * light.GetLight().m_direction;
            entry.prepared = m_shadowPreparer != nullptr &&
                             m_shadowPreparer->PrepareShadowCamera(view, entry.direction, entry.camera);
            if (entry.prepared)
                entry.frustum = GetShadowCameraFrustum(entry.camera);
            return entry.prepared;
        },
        [&](uint32_t d)
        {
            return CullShadowCasters(*this, info.shadowLights[d].frustum, info.layerBit,
                                     info.shadowLights[d].casters, used);
        });
    stage.get();
}

void GraphicsProxyManager::UpdateCameraSceneInfos(Vector<UniquePtr<CameraCullInfo>>& infos,
                                                  UsedRenderables& used)
{
    Vector<CameraProxy*> active;
    for (const auto& entry : m_cameras)
    {
        entry.second->Update();
        if (entry.second->IsActive())
            active.push_back(entry.second.get());
    }
    infos.resize(active.size());
    for (size_t i = 0; i < active.size(); ++i)
    {
        if (infos[i] == nullptr)
            infos[i] = MakeUnique<CameraCullInfo>();
        if (infos[i] == nullptr)
        {
            Log("Out of memory for a camera's scene information", VARN_SOURCE, __LINE__);
            continue;
        }
        UpdateCameraSceneInfo(*active[i], *infos[i], used);
    }
}
} // namespace Varn
