#pragma once
// The search for what to shoot at that weapons and homing ammunition share.
#include "varn/math/Transform.h"

#include <cstdint>

namespace Tarvik
{
struct TargetMask;
class World;

struct TargetSearchSettings
{
    // World units: candidates lie strictly between the two.
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    // Degrees, the whole opening of the view volume.
    float horizonFov = 0.0f;
    float verticalFov = 0.0f;
    // Only candidates no sight blocker hides.
    bool checkVisibility = true;
    // The game types to shoot at, the earliest preferred; none: nothing.
    const TargetMask* targets = nullptr;
};

// The best living candidate with health of a listed type and not of the
// searcher's team, seen from the transform: the earliest listed type first,
// then the nearest. With inView only those inside the view volume along the
// transform's X axis (Y across, Z up). INVALID_ID when there is none.
uint32_t FindBestTarget(World& world, const TargetSearchSettings& settings, uint32_t searcher, uint32_t team,
                        const Varn::Math::Transform& from, bool inView);
} // namespace Tarvik
