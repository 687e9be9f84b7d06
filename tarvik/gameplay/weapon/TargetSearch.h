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

// The aim service's best target of the other side around the transform (its
// sphere search) or, with inView, inside the view volume along the
// transform's X axis (Y across, Z up; its frustum search): a candidate with
// health of a listed type and not of the team, the earliest listed type
// first, then the nearest. INVALID_ID when there is none.
uint32_t FindBestTarget(World& world, const TargetSearchSettings& settings, uint32_t team,
                        const Varn::Math::Transform& from, bool inView);
} // namespace Tarvik
