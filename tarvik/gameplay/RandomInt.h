#pragma once
// Uniform random integers of gameplay code, from the calling thread's engine.
#include "varn/math/Random.h"

#include <cstdint>

namespace Tarvik
{
// A value in [low, high], both included; low when high is not above it.
inline int32_t RandomInt(int32_t low, int32_t high)
{
    if (high <= low)
        return low;
    const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(high) - low) + 1u;
    if (span == 0u)
        return static_cast<int32_t>(Varn::Random::GetEngine()());
    return static_cast<int32_t>(static_cast<int64_t>(low) + Varn::Random::UniformInt(Varn::Random::GetEngine(), span));
}
} // namespace Tarvik
