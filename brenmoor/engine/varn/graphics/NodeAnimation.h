#pragma once
// A keyframed node animation ("*.node"): translation, rotation and scale
// over time, sampled to drive a scene node. Reading ".node" files comes with
// the graphics subsystem's loaders; until then animations are built in code.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

namespace Varn
{
class NodeAnimation : public RefCounter
{
public:
    struct Sample
    {
        Math::Vector3<float> translation = Math::Vector3<float>::ZERO;
        Math::Quaternion<float> rotation;
        Math::Vector3<float> scale = Math::Vector3<float>::ONE;
    };
    struct KeyFrame
    {
        float time;
        Sample value;
    };

    NodeAnimation(IdString id, float length) : m_id(id), m_length(length) {}

    IdString GetId() const noexcept { return m_id; }
    float GetLength() const noexcept { return m_length; }
    // Keys go in ascending time; a key earlier than the last one is dropped.
    void AddKeyFrame(float time, const Sample& value);

    // The last keyframe at or beyond the length, otherwise the two keyframes
    // around the time interpolated (time clamped at 0). Without keys: identity.
    Sample SampleAt(float time) const;

private:
    IdString m_id;
    float m_length;
    Vector<KeyFrame> m_keys;
};
} // namespace Varn
