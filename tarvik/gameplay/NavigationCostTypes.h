#pragma once
// The game's navigation cost types.
#include <cstdint>

namespace Tarvik
{
// Registers the names of the game's navigation cost types in their fixed
// order, so that their ids (and their bits in cost tags) are the same in
// every run. The file system calls it once, before the game data's scripts
// are parsed; a name registered earlier keeps its id.
void RegisterNavigationCostTypes();

// The bit that laser fences write into cost tags (and that blocked-path
// handling reads); never a registered type's bit.
constexpr uint32_t LASER_FENCE_MASK_BIT = 0x20000000u;

// The cost-tag bit of a registered type name; 0 for a name without an id.
uint32_t NavigationCostTypeBit(const char* name);
} // namespace Tarvik
