#include "varn/graphics/NodeAnimation.h"

#include <cmath>

namespace Varn
{
void NodeAnimation::AddKeyFrame(float time, const Sample& value)
{
    if (!m_keys.empty() && time < m_keys.back().time)
        return;
    m_keys.push_back(KeyFrame{time, value});
}

NodeAnimation::Sample NodeAnimation::SampleAt(float time) const
{
    if (m_keys.empty())
        return Sample();
    time = time < 0.0f ? 0.0f : time;
    if (time >= m_length || time >= m_keys.back().time)
        return m_keys.back().value;
    if (time <= m_keys.front().time)
        return m_keys.front().value;
    size_t next = 1;
    while (m_keys[next].time <= time)
        ++next;
    const KeyFrame& a = m_keys[next - 1];
    const KeyFrame& b = m_keys[next];
    const float t = (time - a.time) / (b.time - a.time);
    Sample result;
    result.translation = a.value.translation + (b.value.translation - a.value.translation) * t;
    result.scale = a.value.scale + (b.value.scale - a.value.scale) * t;
    const Math::Quaternion<float>& p = a.value.rotation;
    const Math::Quaternion<float>& q = b.value.rotation;
    const float sign = p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z < 0.0f ? -1.0f : 1.0f;
    Math::Quaternion<float> r(p.w + (sign * q.w - p.w) * t, p.x + (sign * q.x - p.x) * t,
                              p.y + (sign * q.y - p.y) * t, p.z + (sign * q.z - p.z) * t);
    const float length = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
    result.rotation = length > 0.0f
                          ? Math::Quaternion<float>(r.w / length, r.x / length, r.y / length, r.z / length)
                          : Math::Quaternion<float>();
    return result;
}
} // namespace Varn
