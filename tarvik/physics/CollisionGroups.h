#pragma once
// The game's collision groups and the collision matrix file.
//
// The game knows 32 groups; RegisterCollisionGroups gives them the ids 0 to
// 31 in their fixed order (the bits of group masks) when nothing registered
// a name before. Game code compares groups by id, looking the id up by name.
//
// "scripts/physics/collision_matrix.csv" is a square of comma-separated
// cells. The first line is the header: its cell 0 is not used, cells 1 to n
// name groups. Line i after the header (from 1) is the row of the group in
// header cell i; its cell 0 is a label only, its cell j holds the flags of
// the pair (header group i, header group j) as words joined by "|":
// "notify" 1, "modify" 2, "collide" 4, "ccd" 8 (other words add nothing, an
// empty cell is 0). Every cell sets its pair in both orders, so a later row
// overrides an earlier one.
#include "varn/UtfString.h"

#include <cstdint>
#include <string>

namespace Varn
{
class Physics;
}

namespace Tarvik
{
constexpr const char* COLLISION_MATRIX_FILE = "scripts/physics/collision_matrix.csv";

// The file system calls it once at start-up, before the game data's scripts
// are parsed; a name some data registered earlier keeps its id.
void RegisterCollisionGroups();

// True for the groups "wreck" and "wreck_unit_ground".
bool IsWreckGroup(uint8_t group);

// The flags of one cell's words.
uint8_t ParseCollisionFlags(const std::string& cell);

// Reads the matrix resource into the physics' collision pairs. A file that
// cannot be opened is logged and leaves every pair as it was. Header names
// that are no registered group, rows past the header's groups and cells past
// them are logged and skipped; the rest of the file still applies. False
// when anything was logged.
bool LoadCollisionMatrix(Varn::Physics& physics, const Varn::UtfString& fileName);
// The same from the matrix's text; source names it in log lines.
bool ReadCollisionMatrix(Varn::Physics& physics, const std::string& text, const char* source);
} // namespace Tarvik
