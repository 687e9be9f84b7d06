// The simple steering behaviours: seeking, arriving, flying on, wandering,
// flocking and evading.
#include "tarvik/gameplay/system/MoveSystem.h"

namespace Tarvik
{
void MoveSystem::Wander3D(UnitFrame&) {}
void MoveSystem::Wander2D(UnitFrame&) {}
void MoveSystem::Forward(UnitFrame&) {}
void MoveSystem::Cohesion(UnitFrame&) {}
void MoveSystem::Separation(UnitFrame&) {}
void MoveSystem::Arrive(UnitFrame&) {}
void MoveSystem::Seek(UnitFrame&) {}
void MoveSystem::ForcedSeek(UnitFrame&) {}
void MoveSystem::Alignment(UnitFrame&) {}
void MoveSystem::Evade(UnitFrame&) {}
} // namespace Tarvik
