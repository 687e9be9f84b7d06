#include "varn/sound/xaudio2/DistanceCurveXAudio2.h"

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
// Where between the reference and the end distance the law is sampled.
constexpr float SAMPLE_STEPS[] = {0.05f, 0.13f, 0.33f, 0.9f};
} // namespace

float DistanceCurveXAudio2::MinGainDistance(float referenceDist, float rolloffFactor)
{
    return referenceDist * (1.0f + 0.02f * rolloffFactor) / (0.02f * (1.0f + rolloffFactor));
}

bool DistanceCurveXAudio2::IsValid(float referenceDist, float rolloffFactor, float maxDistance)
{
    // Written so that a NaN fails every test.
    if (!(maxDistance > 0.0f) || !(rolloffFactor > 0.0f) || !(referenceDist >= 0.0f) ||
        !(referenceDist <= maxDistance))
        return false;
    return referenceDist < MinGainDistance(referenceDist, rolloffFactor);
}

DistanceCurveXAudio2::DistanceCurveXAudio2(float referenceDist, float rolloffFactor, float maxDistance)
    : DistanceCurve(referenceDist, rolloffFactor), m_curve{m_points, POINT_COUNT}, m_points{}
{
    VARN_CHECK(referenceDist <= maxDistance);
    VARN_CHECK(rolloffFactor > 0.f);
    const float minGainDist = MinGainDistance(referenceDist, rolloffFactor);
    const float endDistance = minGainDist < maxDistance ? minGainDist : maxDistance;
    const float span = endDistance - referenceDist;
    VARN_CHECK(referenceDist <= maxDistance);
    VARN_CHECK(referenceDist < minGainDist);
    m_points[0] = Point{0.0f, 1.0f};
    m_points[1] = Point{referenceDist / maxDistance, 1.0f};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const float x = (referenceDist + SAMPLE_STEPS[i] * span) / maxDistance;
        m_points[2 + i] = Point{x, ReferenceGain(referenceDist, rolloffFactor, maxDistance, x * maxDistance)};
    }
    m_points[6] = Point{endDistance / maxDistance, 0.0f};
}

float DistanceCurveXAudio2::GetGain(float distance, float distanceScale) const
{
    const float x = distance / distanceScale;
    for (uint32_t i = 0; i + 1 < POINT_COUNT; ++i)
    {
        const Point& a = m_points[i];
        const Point& b = m_points[i + 1];
        if (a.distance <= x && x < b.distance)
            return a.gain + (x - a.distance) / (b.distance - a.distance) * (b.gain - a.gain);
    }
    return m_points[POINT_COUNT - 1].gain;
}

IntrusivePtr<DistanceCurve> DistanceCurveFactoryXAudio2::CreateCurve(float referenceDistance,
                                                                     float rolloffFactor)
{
    return IntrusivePtr<DistanceCurve>(
        new DistanceCurveXAudio2(referenceDistance, rolloffFactor, m_maxDistance.load()));
}

bool DistanceCurveFactoryXAudio2::IsValidCurve(float referenceDistance, float rolloffFactor) const
{
    return DistanceCurveXAudio2::IsValid(referenceDistance, rolloffFactor, m_maxDistance.load());
}
} // namespace Varn
