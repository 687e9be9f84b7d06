// Behaviours of the move system whose sources are not in yet: each leaves the
// unit's frame as it found it. A behaviour leaves this file when its own
// source implements it.
#include "tarvik/gameplay/system/MoveSystem.h"

namespace Tarvik
{
// MoveFlight.cpp
void MoveSystem::HomingEnemy(UnitFrame&) {}
void MoveSystem::Noise(UnitFrame&) {}
void MoveSystem::HelicopterDown(UnitFrame&) {}
void MoveSystem::FighterDown(UnitFrame&) {}
void MoveSystem::Homing(UnitFrame&) {}
void MoveSystem::RotateToTarget(UnitFrame&) {}
void MoveSystem::KeepHeight(UnitFrame&) {}
void MoveSystem::Artillery(UnitFrame&) {}

// MoveSpots.cpp
void MoveSystem::RequestSpotAtPathEnd(MovementComp&, const Vec3&, uint32_t) {}
} // namespace Tarvik
