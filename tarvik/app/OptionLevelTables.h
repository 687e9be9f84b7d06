#pragma once
// The numbers each quality level stands for, by level name, and the look-up
// of a level's row (OptionTables.h has the readers most code calls).
#include "tarvik/app/OptionTables.h"
#include "varn/UtfString.h"
#include "varn/container/UnorderedMap.h"

#include <cstdint>

namespace Tarvik
{
template <class Value>
using LevelTable = Varn::UnorderedMap<Varn::UtfString, Value>;

extern const LevelTable<uint64_t> TEXTURE_QUALITY_MIP_SKIP;
extern const LevelTable<uint64_t> TEXTURE_FILTERING_ANISOTROPY;
extern const LevelTable<TextureSizeSetting> SHADOW_QUALITY_SETTINGS;
extern const LevelTable<int32_t> EFFECTS_DENSITY_LIMITS;
extern const LevelTable<QualitySetting> PARTS_DENSITY_SETTINGS;
// The water material by switch value: "1" with screen-space reflections, "0" without.
extern const LevelTable<Varn::UtfString> WATER_MATERIALS;

// The row of `level` in the table. A name the table has no row for (a
// hand-edited configuration file, the command line) is logged with the
// setting's name and answered with the row of `fallbackLevel`, the setting's
// default, which every table has.
template <class Value>
const Value& LookUpLevel(const LevelTable<Value>& table, const char* setting, const Varn::UtfString& level,
                         const char* fallbackLevel);
} // namespace Tarvik
