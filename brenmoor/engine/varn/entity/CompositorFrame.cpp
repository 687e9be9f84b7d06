#include "varn/entity/CompositorFrame.h"

#include "varn/entity/GraphicsFrame.h"

#include <OgreCamera.h>

#include <algorithm>

namespace Varn
{
namespace
{
bool NameBelow(const std::pair<std::string, CompositorFrame::Value>& entry, const std::string& name)
{
    return entry.first < name;
}
} // namespace

CompositorFrame::~CompositorFrame()
{
    m_values.clear();
}

void CompositorFrame::SetValue(const std::string& name, const Value& value)
{
    const auto at = std::lower_bound(m_values.begin(), m_values.end(), name, NameBelow);
    const bool stored = at != m_values.end() && at->first == name;
    if (value == nullptr)
    {
        if (stored)
            m_values.erase(at);
    }
    else if (stored)
        at->second = value;
    else
        m_values.insert(at, std::make_pair(name, value));
}

CompositorFrame::Value CompositorFrame::GetValue(const std::string& name) const
{
    const auto at = std::lower_bound(m_values.begin(), m_values.end(), name, NameBelow);
    return at != m_values.end() && at->first == name ? at->second : Value();
}

void* CompositorFrame::Find(uint32_t node, const CompositorPass* pass) const
{
    const auto found = m_entries.find(node);
    return found != m_entries.end() ? found->second.FindPassData(pass) : nullptr;
}
} // namespace Varn

namespace Varn
{
LightRecord* CompositorCamera::FindLight(uint32_t entityId) noexcept
{
    for (LightRecord& light : m_lights)
        if (light.entityId == entityId)
            return &light;
    return nullptr;
}

void CompositorCamera::AddShadowCamera(uint32_t lightId, Ogre::Camera* camera)
{
    for (ShadowCamera& shadow : m_shadowCameras)
    {
        if (shadow.lightId == lightId)
        {
            shadow.camera = camera;
            return;
        }
    }
    m_shadowCameras.push_back(ShadowCamera{lightId, camera});
}

Ogre::Camera* CompositorCamera::FindShadowCamera(uint32_t lightId) const noexcept
{
    for (const ShadowCamera& shadow : m_shadowCameras)
        if (shadow.lightId == lightId)
            return shadow.camera;
    return nullptr;
}

CompositorCamera& CompositorFrame::AddCamera(Ogre::Camera* camera)
{
    m_cameras.push_back(MakeUnique<CompositorCamera>(camera));
    return *m_cameras.back();
}

void CompositorFrame::ClearCameras()
{
    m_namedCameras.clear();
    m_cameras.clear();
}

CompositorCamera* CompositorFrame::FindCamera(const std::string& name) const
{
    const uint32_t hash = GraphicsFrame::HashCameraName(name);
    for (const UniquePtr<CompositorCamera>& record : m_cameras)
        if (record->GetCamera() != nullptr &&
            GraphicsFrame::HashCameraName(record->GetCamera()->getName()) == hash)
            return record.get();
    const auto found = m_namedCameras.find(name);
    return found != m_namedCameras.end() ? found->second : nullptr;
}

VisitorQueue* CompositorFrame::GetRenderQueue(IdString camera, const CompositorPass* pass) const
{
    const auto found = m_queues.find(std::make_pair(camera.GetValue(), pass));
    return found != m_queues.end() ? &found->second : nullptr;
}

VisitorQueue& CompositorFrame::SetRenderQueue(IdString camera, const CompositorPass* pass)
{
    return m_queues[std::make_pair(camera.GetValue(), pass)];
}

void CompositorFrame::ClearRenderQueues()
{
    for (auto& entry : m_queues)
    {
        entry.second.items.clear();
        entry.second.groups.clear();
    }
}
} // namespace Varn
