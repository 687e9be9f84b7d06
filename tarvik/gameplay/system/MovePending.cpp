// Behaviours of the move system whose sources are not in yet: each leaves the
// unit's frame as it found it. A behaviour leaves this file when its own
// source implements it.
#include "tarvik/gameplay/system/MoveSystem.h"

namespace Tarvik
{
// MovePathFollow.cpp and MoveAvoidance.cpp
void MoveSystem::PathFollow(UnitFrame&) {}
void MoveSystem::FollowBezier(UnitFrame&) {}
void MoveSystem::FloorCheck(UnitFrame&) {}
void MoveSystem::WallAvoidance(UnitFrame&, const Varn::BoundsHandle*) {}

// MoveSpots.cpp
void MoveSystem::RequestSpotAtPathEnd(MovementComp&, const Vec3&, uint32_t) {}
} // namespace Tarvik
