#pragma once
// The fixed records the path planner writes into the world's event channels
// for the path renderables.
#include <cstdint>

namespace Tarvik
{
class World;

// Path display records: {name id, what happened}, 8 bytes.
constexpr uint32_t PATH_DISPLAY_CHANNEL = 111;
constexpr uint32_t PATH_SHOWN = 1;
constexpr uint32_t PATH_HIDDEN = 2;
constexpr uint32_t PATH_REMOVED = 3;
// Path unit records: {name id, what happened, unit}, 12 bytes.
constexpr uint32_t PATH_UNIT_CHANNEL = 112;
constexpr uint32_t PATH_UNIT_JOINED = 1;
constexpr uint32_t PATH_UNIT_LEFT = 2;
// The unit left its path for a spot.
constexpr uint32_t PATH_UNIT_LEFT_FOR_SPOT = 3;

// Writes count words to the channel under its write lock; nothing without
// a world or an event manager.
void WritePathEventRecord(World* world, uint32_t channel, const uint32_t* words, uint32_t count);
} // namespace Tarvik
