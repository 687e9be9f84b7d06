#include "varn/graphics/FrameCamera.h"

#include "varn/base/Errors.h"
#include "varn/graphics/RenderableTypeRegistry.h"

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

FrameCamera::FrameCamera() : FrameCamera("custom_camera", 0xFFFFFFFFu) {}

FrameCamera::FrameCamera(const std::string& name, uint32_t visibilityMask)
    : m_visibilityMask(visibilityMask), m_name(name)
{
}

void FrameCamera::SetOrientation(const Math::Quaternion<float>& orientation)
{
    m_orientation = Normalised(ToOgre(orientation));
}

void FrameCamera::SetNearClipDistance(float distance)
{
    if (!(distance > 0.0f))
    {
        Log("A camera's near clip distance must be above 0", VARN_SOURCE, __LINE__);
        return;
    }
    m_nearClip = distance;
}

void FrameCamera::Blend(const FrameCamera& a, const FrameCamera& b, float f)
{
    m_position = a.m_position * (1.0f - f) + b.m_position * f;
    SetOrientation(
        Normalised(Ogre::Quaternion::Slerp(f, ToOgre(a.m_orientation), ToOgre(b.m_orientation), true)));
    m_nearClip = a.m_nearClip * (1.0f - f) + b.m_nearClip * f;
    m_farClip = a.m_farClip * (1.0f - f) + b.m_farClip * f;
}

void FrameCamera::SortAndRegroup()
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

void FrameCamera::Relink(const GraphicsFrameData& data)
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

boost::future<void> FrameCamera::Step()
{
    RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(0);
    for (const Run& run : m_runs)
    {
        RenderRecord* records = m_renderRecords.data() + run.first;
        if (records[0].type != 0)
            continue;
        for (RenderableTypeEntry::CameraCallback callback : entry.camera)
            if (callback != nullptr)
                callback(*this, records, run.count);
    }
    return boost::make_ready_future();
}
} // namespace Varn
