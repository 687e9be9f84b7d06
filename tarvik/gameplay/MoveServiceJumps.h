#pragma once
// What the move service's Lua methods do to a unit's movement: the unit
// scripts take a unit over at a jump start and give it back after the
// landing, and start a unit's movement from its blueprint. An entity without
// a movement component (or a world without a move system) is logged and left
// alone.
namespace Tarvik
{
class World;

// Resumes path following towards the point after the landing; while the unit
// is jumping it flies at its jump speed without turning.
void StartUnitJump(World* world, unsigned entity);
// Back on the path at the blueprint's speeds, facing its way; the jump is over.
void FinishUnitJump(World* world, unsigned entity);
// Hands the blueprint's movement description to the move system.
void StartUnitMove(World* world, unsigned entity);
} // namespace Tarvik
