#pragma once
// The device back end's distance curve: seven points of the reference gain
// law, joined by straight lines, over distances normalised by the maximum
// distance.
#include <cstdint>

#include "varn/sound/DistanceCurve.h"
#include "varn/sound/DistanceCurveFactory.h"

namespace Varn
{
class DistanceCurveXAudio2 : public DistanceCurve
{
public:
    struct Point
    {
        float distance;
        float gain;
    };
    static constexpr uint32_t POINT_COUNT = 7;

    // The parameters must lie in the curve's domain (IsValid); the maximum
    // distance is used for the points and not kept.
    DistanceCurveXAudio2(float referenceDist, float rolloffFactor, float maxDistance);

    // The gain at distance / distanceScale on the lines between the points;
    // 0 outside them.
    float GetGain(float distance, float distanceScale) const override;

    const Point* GetPoints() const { return m_curve.points; }
    uint32_t GetPointCount() const { return m_curve.pointCount; }

    // Where the reference law has fallen to its smallest gain.
    static float MinGainDistance(float referenceDist, float rolloffFactor);
    // A rolloff above 0, a reference distance not above the maximum and
    // below the minimum-gain distance.
    static bool IsValid(float referenceDist, float rolloffFactor, float maxDistance);

private:
    // The mixer's curve record: where its points are and how many, the
    // points following it.
    struct Curve
    {
        const Point* points;
        uint32_t pointCount;
    };
    Curve m_curve;
    Point m_points[POINT_COUNT];
};

class DistanceCurveFactoryXAudio2 : public DistanceCurveFactory
{
public:
    explicit DistanceCurveFactoryXAudio2(float maxDistance) : DistanceCurveFactory(maxDistance) {}
    IntrusivePtr<DistanceCurve> CreateCurve(float referenceDistance, float rolloffFactor) override;
    bool IsValidCurve(float referenceDistance, float rolloffFactor) const override;
};
} // namespace Varn
