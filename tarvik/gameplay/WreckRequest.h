#pragma once
// The request that turns a resting piece into a falling wreck, posted on the
// health manager's wreck channel (see WreckRequestRecord).
#include <cstdint>

namespace Varn
{
class PhysicsObject;
}

namespace Tarvik
{
class World;

// Asks for a falling wreck of the resting entity (mass 400, group "wreck"):
// a moving entity's velocity starts the fall, and its movement becomes a
// wreck's (its velocity 0 from then on).
void RequestWreck(World& world, uint32_t entity);
// A piece hung on a death slide's bone ("att_death_slide") slides down with
// its owner: collectors and pulls leave it alone.
bool IsOnDeathSlide(Varn::PhysicsObject& object);
} // namespace Tarvik
