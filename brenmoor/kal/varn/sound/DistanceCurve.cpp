#include "varn/sound/DistanceCurve.h"

#include "varn/base/Errors.h"

namespace Varn
{
float DistanceCurve::ReferenceGain(float referenceDistance, float rolloffFactor, float maxDistance,
                                   float distance)
{
    VARN_CHECK(maxDistance > 0.f);
    VARN_CHECK(distance >= 0.f);
    VARN_CHECK(referenceDistance >= 0.f);
    if (distance <= referenceDistance)
        return 1.0f;
    if (distance >= maxDistance)
        return 0.0f;
    const float gain =
        referenceDistance / ((distance - referenceDistance) * rolloffFactor + referenceDistance);
    if (gain > 1.0f)
        return 1.0f;
    return gain < 0.0f ? 0.0f : gain;
}
} // namespace Varn
