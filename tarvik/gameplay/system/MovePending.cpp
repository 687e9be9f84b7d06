// Behaviours of the move system whose sources are not in yet: each leaves the
// unit's frame as it found it. A behaviour leaves this file when its own
// source implements it.
#include "tarvik/gameplay/system/MoveSystem.h"

namespace Tarvik
{
// MoveSpots.cpp
void MoveSystem::RequestSpotAtPathEnd(MovementComp&, const Vec3&, uint32_t) {}
} // namespace Tarvik
