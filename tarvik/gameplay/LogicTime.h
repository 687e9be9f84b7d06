#pragma once
// The game-logic clock: the simulated seconds since the local server began,
// advanced by each logic step. Gameplay scripts read it through
// GetLogicTime; the local server resets and advances it on its thread.
namespace Tarvik
{
float GetLogicTime();
void SetLogicTime(float seconds);
void AdvanceLogicTime(float seconds);
} // namespace Tarvik
