#pragma once
// What the ammunition manager's query sources share: the physics batches
// carry a query's index in the manager's list as their user value, screen
// rays run a fixed length from the camera, and the level's own groups are
// the ones a shot counts as the world.
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
namespace AmmoQueryParts
{
constexpr float SCREEN_RAY_LENGTH = 400.0f;
constexpr uint32_t MAX_MULTI_HITS = 16;
constexpr const char* WORLD_GROUPS[4] = {"world", "world_blocker", "chunk", "chunk_builder"};

inline Varn::Math::Vector3<float> Cross(const Varn::Math::Vector3<float>& a,
                                        const Varn::Math::Vector3<float>& b)
{
    return Varn::Math::Vector3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline Varn::Math::Vector3<float> Unit(Varn::Math::Vector3<float> v)
{
    v.Normalise();
    return v;
}

inline void* UserValue(uint32_t index)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(index));
}

inline uint32_t QueryIndex(const void* user)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user));
}
} // namespace AmmoQueryParts
} // namespace Tarvik
