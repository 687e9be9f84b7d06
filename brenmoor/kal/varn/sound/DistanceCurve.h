#pragma once
// Distance curves: the gain of a positional sound by its distance from the
// listener. A curve is made from a reference distance (full gain up to it), a
// rolloff factor and the back end's maximum distance; every back end owns a
// factory that shares one curve among the sounds with equal parameters.
#include <cstdint>

#include "varn/RefCounter.h"

namespace Varn
{
class DistanceCurve : public RefCounter
{
public:
    DistanceCurve(float referenceDistance, float rolloffFactor)
        : m_referenceDistance(referenceDistance), m_rolloffFactor(rolloffFactor)
    {
    }
    ~DistanceCurve() override = default;

    // The gain at the distance; scale is the distance the curve's normalised
    // distances are fractions of.
    virtual float GetGain(float distance, float distanceScale) const = 0;

    float GetReferenceDistance() const { return m_referenceDistance; }
    float GetRolloffFactor() const { return m_rolloffFactor; }

    // The inverse rolloff law the curves sample: 1 up to the reference
    // distance, 0 from the maximum distance on, r / ((d - r) f + r) between.
    static float ReferenceGain(float referenceDistance, float rolloffFactor, float maxDistance,
                               float distance);

protected:
    float m_referenceDistance;
    float m_rolloffFactor;
};

// The curve of the silent back end: nothing is ever attenuated.
class DistanceCurveNull : public DistanceCurve
{
public:
    DistanceCurveNull() : DistanceCurve(0.0f, 0.0f) {}
    float GetGain(float /*distance*/, float /*distanceScale*/) const override { return 1.0f; }
};
} // namespace Varn
