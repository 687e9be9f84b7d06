#pragma once
// A reflected countdown: the time that has passed and the time allowed, in
// seconds. (The high-resolution clock of the engine is Varn::PerfTimer.)
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct Timer
{
    VARN_TYPE_NAME("Timer")

    float timePassed = 0.0f;
    float timeLimit = 0.0f;
};
} // namespace Varn
