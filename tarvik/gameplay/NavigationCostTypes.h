#pragma once
// The game's navigation cost types.

namespace Tarvik
{
// Registers the names of the game's navigation cost types in their fixed
// order, so that their ids (and their bits in cost tags) are the same in
// every run. The file system calls it once, before the game data's scripts
// are parsed; a name registered earlier keeps its id.
void RegisterNavigationCostTypes();
} // namespace Tarvik
