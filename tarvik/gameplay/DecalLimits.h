#pragma once
// The decal limit groups of "scripts/decals/decal_limits.kvp": every
// top-level node a group whose value is its limit (an integer; empty or
// anything else gives 0), each child naming a decal blueprint of the group.
// The group "unlimited" is always there with the limit -1.
#include "varn/IdString.h"
#include "varn/container/UnorderedMap.h"

#include <cstdint>

namespace Varn
{
class SeekableStream;
}

namespace Tarvik
{
using DecalGroupMap = Varn::UnorderedMap<Varn::IdString, Varn::IdString>;
using DecalLimitMap = Varn::UnorderedMap<Varn::IdString, int32_t>;

// Replaces both maps by the text's groups; false when the text does not read
// (the maps then hold only "unlimited").
bool ReadDecalLimits(Varn::SeekableStream& stream, DecalGroupMap& groups, DecalLimitMap& limits);
} // namespace Tarvik
