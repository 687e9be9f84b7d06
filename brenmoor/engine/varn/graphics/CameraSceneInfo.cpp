#include "varn/graphics/CameraSceneInfo.h"

#include "varn/base/Errors.h"

#include <OgreQuaternion.h>

#include <algorithm>

namespace Varn
{
namespace
{
Math::Quaternion<float> Normalised(const Ogre::Quaternion& q)
{
    Ogre::Quaternion unit = q;
    unit.normalise();
    return Math::Quaternion<float>(unit.w, unit.x, unit.y, unit.z);
}

Ogre::Quaternion ToOgre(const Math::Quaternion<float>& q)
{
    return Ogre::Quaternion(q.w, q.x, q.y, q.z);
}
} // namespace

CameraSceneInfo::CameraSceneInfo() : CameraSceneInfo("custom_camera", 0xFFFFFFFFu) {}

CameraSceneInfo::CameraSceneInfo(const std::string& name, uint32_t visibilityMask)
    : m_visibilityMask(visibilityMask), m_name(name)
{
}

void CameraSceneInfo::SetOrientation(const Math::Quaternion<float>& orientation)
{
    m_orientation = Normalised(ToOgre(orientation));
}

bool CameraPassRecord::Append(const RenderItem& item)
{
    const uint64_t at = m_cursor.fetch_add(1, std::memory_order_relaxed);
    if (at >= m_buffer.size())
    {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    m_buffer[at] = item;
    return true;
}

void CameraPassRecord::Reset(uint64_t capacity)
{
    if (m_buffer.size() < capacity)
        m_buffer.resize(capacity);
    m_cursor.store(0, std::memory_order_relaxed);
    m_dropped.store(0, std::memory_order_relaxed);
    m_published = nullptr;
    m_publishedCount = 0;
}

void CameraPassRecord::Publish()
{
    const uint64_t count = std::min<uint64_t>(m_cursor.load(std::memory_order_acquire), m_buffer.size());
    m_published = count > 0 ? m_buffer.data() : nullptr;
    m_publishedCount = count;
}

CameraSceneInfo::CameraSceneInfo(const CameraSceneInfo& other)
    : m_renderRecords(other.m_renderRecords), m_lights(other.m_lights), m_runs(other.m_runs),
      m_visibilityMask(other.m_visibilityMask), m_flags(other.m_flags), m_subCameras(other.m_subCameras),
      m_shadowLights(other.m_shadowLights), m_bounds(other.m_bounds), m_value(other.m_value),
      m_name(other.m_name), m_position(other.m_position), m_orientation(other.m_orientation),
      m_nearClip(other.m_nearClip), m_farClip(other.m_farClip), m_projectionType(other.m_projectionType),
      m_aspectRatio(other.m_aspectRatio), m_fovY(other.m_fovY), m_orthoHeight(other.m_orthoHeight)
{
}

CameraSceneInfo& CameraSceneInfo::operator=(const CameraSceneInfo& other)
{
    if (this == &other)
        return *this;
    m_renderRecords = other.m_renderRecords;
    m_lights = other.m_lights;
    m_runs = other.m_runs;
    m_visibilityMask = other.m_visibilityMask;
    m_flags = other.m_flags;
    m_subCameras = other.m_subCameras;
    m_shadowLights = other.m_shadowLights;
    m_bounds = other.m_bounds;
    m_value = other.m_value;
    m_name = other.m_name;
    m_position = other.m_position;
    m_orientation = other.m_orientation;
    m_nearClip = other.m_nearClip;
    m_farClip = other.m_farClip;
    m_projectionType = other.m_projectionType;
    m_aspectRatio = other.m_aspectRatio;
    m_fovY = other.m_fovY;
    m_orthoHeight = other.m_orthoHeight;
    return *this;
}

CameraSceneInfo::~CameraSceneInfo() = default;

void CameraSceneInfo::SetNearClipDistance(float distance)
{
    if (!(distance > 0.0f))
    {
        Log("A camera's near clip distance must be above 0", VARN_SOURCE, __LINE__);
        return;
    }
    m_nearClip = distance;
}

void CameraSceneInfo::Blend(const CameraSceneInfo& a, const CameraSceneInfo& b, float f)
{
    m_position = a.m_position * (1.0f - f) + b.m_position * f;
    SetOrientation(
        Normalised(Ogre::Quaternion::Slerp(f, ToOgre(a.m_orientation), ToOgre(b.m_orientation), true)));
    m_nearClip = a.m_nearClip * (1.0f - f) + b.m_nearClip * f;
    m_farClip = a.m_farClip * (1.0f - f) + b.m_farClip * f;
}

void CameraSceneInfo::BuildTypeRanges()
{
    std::stable_sort(m_renderRecords.begin(), m_renderRecords.end(),
                     [](const RenderRecord& x, const RenderRecord& y)
                     { return x.type != y.type ? x.type < y.type : x.key < y.key; });
    m_runs.clear();
    for (uint32_t i = 0; i < m_renderRecords.size(); ++i)
    {
        if (m_runs.empty() || m_renderRecords[i].type != m_renderRecords[m_runs.back().first].type)
            m_runs.push_back(Run{i, 0});
        ++m_runs.back().count;
    }
}

void CameraSceneInfo::LinkVisibleEntries(const GraphicsFrameData& data)
{
    for (const Run& run : m_runs)
    {
        RenderRecord* records = m_renderRecords.data() + run.first;
        const RenderableSpan* span = data.FindSpan(records[0].type);
        const RenderableRecord* next = span != nullptr ? span->first : nullptr;
        const RenderableRecord* end = span != nullptr ? span->first + span->count : nullptr;
        // Both sides ascend by key: one merge walk links the whole run.
        for (uint32_t i = 0; i < run.count; ++i)
        {
            const uint64_t key = static_cast<uint64_t>(records[i].key);
            while (next != end && next->key < key)
                ++next;
            records[i].link = next != end ? next : nullptr;
        }
    }
}

CameraPassRecord* CameraSceneInfo::FindPassRecord(const CompositorPass* pass) const
{
    const auto at = std::lower_bound(m_passRecords.begin(), m_passRecords.end(), pass,
                                     [](const UniquePtr<CameraPassRecord>& record, const CompositorPass* key)
                                     { return record->GetPass() < key; });
    return at != m_passRecords.end() && (*at)->GetPass() == pass ? at->get() : nullptr;
}

void CameraSceneInfo::SortShadowLights()
{
    std::stable_sort(m_shadowLights.begin(), m_shadowLights.end(),
                     [](const ShadowLight& a, const ShadowLight& b)
                     {
                         const uint32_t last = ShadowLight::PARAMETER_COUNT - 1;
                         return static_cast<int32_t>(a.parameters[last]) >
                                static_cast<int32_t>(b.parameters[last]);
                     });
}

void CameraSceneInfo::PrepareShadowRecords()
{
    for (size_t d = 0; d < m_shadowLights.size(); ++d)
    {
        if (d >= m_subCameras.size())
            m_subCameras.emplace_back(MakeShadowCameraName(m_name), m_visibilityMask);
        ShadowCameraSceneInfo& record = m_subCameras[d];
        record.SetLight(m_shadowLights[d]);
        record.m_renderRecords.clear();
    }
}

ShadowCameraSceneInfo* CameraSceneInfo::GetShadowRecord(uint8_t index)
{
    return index < m_subCameras.size() ? &m_subCameras[index] : nullptr;
}

ShadowCameraSceneInfo* CameraSceneInfo::FindShadowRecord(const ShadowLight& light)
{
    for (ShadowCameraSceneInfo& record : m_subCameras)
        if (record.GetLightId() == light.lightId)
            return &record;
    return nullptr;
}

std::string CameraSceneInfo::MakeShadowCameraName(const std::string& cameraName)
{
    return "shadow_" + cameraName;
}
} // namespace Varn
