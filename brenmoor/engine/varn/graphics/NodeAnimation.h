#pragma once
// A node animation: a named, timed path of key frames (translation, rotation,
// scale) that an entity's scene node can follow (camera flights, boss moves,
// scripted object paths). Read from "*.node" files by the node animation
// loader into the process-wide node animation library.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class NodeAnimation : public RefCounter
{
public:
    struct KeyFrame
    {
        float time = 0.0f;
        Math::Vector3<float> translation = Math::Vector3<float>::ZERO;
        Math::Quaternion<float> rotation;
        Math::Vector3<float> scale = Math::Vector3<float>::ONE;
    };

    NodeAnimation(IdString id, float length) : m_id(id), m_length(length) {}
    ~NodeAnimation() override;
    NodeAnimation(const NodeAnimation&) = delete;
    NodeAnimation& operator=(const NodeAnimation&) = delete;

    IdString GetId() const noexcept { return m_id; }
    float GetLength() const noexcept { return m_length; }
    uint32_t GetKeyFrameCount() const noexcept { return static_cast<uint32_t>(m_keyFrames.size()); }
    const KeyFrame& GetKeyFrame(uint32_t index) const { return *m_keyFrames[index].second; }

    // Inserts a copy at its time; false (nothing added) when a key frame of
    // exactly that time is there already or the time is not finite.
    bool AddKeyFrame(const KeyFrame& frame);

    // The pose at time t (out.time is not written): at or beyond the length
    // the last key frame; between two key frames their interpolation. Before
    // the first key frame, or after the last one while t is below the
    // length, the nearest key frame holds; without key frames the identity.
    void Sample(float t, KeyFrame& out) const;
    KeyFrame SampleAt(float t) const
    {
        KeyFrame out;
        Sample(t, out);
        return out;
    }

private:
    IdString m_id;
    float m_length;
    // Sorted by time; the records come from the engine allocator.
    Vector<std::pair<float, KeyFrame*>> m_keyFrames;
};
} // namespace Varn
