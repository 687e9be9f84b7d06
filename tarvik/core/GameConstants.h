#pragma once
// Names that saves, scripts, data files and GUI definitions carry as text:
// each value is fixed byte for byte.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/math/Vector.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Tarvik
{
// Campaigns; a "_multiplayer" name is the two-player variant.
extern const Varn::UtfString MAIN_STORY_CAMPAIGN;
extern const Varn::UtfString MAIN_STORY_MULTIPLAYER_CAMPAIGN;
extern const Varn::UtfString MAIN_SURVIVAL_CAMPAIGN;
extern const Varn::UtfString MAIN_SURVIVAL_MULTIPLAYER_CAMPAIGN;
extern const Varn::UtfString STORY_SOUTH_AFRICA_CAMPAIGN;
extern const Varn::UtfString EXTRA_CAMPAIGN_1;
extern const Varn::UtfString EXTRA_CAMPAIGN_1_MULTIPLAYER;
extern const Varn::UtfString EXTRA_CAMPAIGN_2;
extern const Varn::UtfString EXTRA_CAMPAIGN_2_MULTIPLAYER;
extern const Varn::UtfString EXTRA_CAMPAIGN_3;
extern const Varn::UtfString EXTRA_CAMPAIGN_3_MULTIPLAYER;

// Markers of an absent or untouched state in saved records and the mission flow.
extern const Varn::UtfString NO_MISSION_IN_PROGRESS;
extern const Varn::UtfString PATCH_VER_DEFAULT;
extern const Varn::UtfString PATCH_VER_1_1;
extern const Varn::UtfString NO_INTERMISSION_SCRIPT;
extern const Varn::UtfString SAVE_CHECK_INTERMISSION;
extern const Varn::UtfString NO_SAVE_ON_INTERMISSION;
extern const Varn::UtfString WAS_SAVE_ON_INTERMISSION;
// Prefixes of the ids of the save blocks and waiting observers a survival
// flow makes at run time; the flow's dynamic wave counter follows them.
extern const Varn::UtfString DYNAMIC_OBSERVER_SAVE_NAME;
extern const Varn::UtfString DYNAMIC_OBSERVER_WAIT_FOR_WAVES_NAME;
// An enemy group without a formation; scripts see it as NO_FORMATION.
extern const Varn::UtfString NO_FORMATION;
// The name under which scripts and data test for a group without formation.
extern const Varn::UtfString& formation_error;
// The spline name that stands for no spline.
extern const Varn::UtfString INVALID_SPLINE_NAME;
// The boss graph name that stands for no graph.
extern const Varn::UtfString INVALID_BOSS_GRAPH_NAME;
// The parent group of a wave-group end block that names none.
extern const Varn::UtfString NO_PARENT_WAVE_GROUP_NAME;
// A start block's spawn position that neither its file nor a level entity set.
extern const Varn::Math::Vector3<float> UNSET_SPAWN_POSITION;
extern const Varn::UtfString NO_WAVE_FOR_ENTITY;
extern const Varn::UtfString DEFAULT_BEHAVIOR_NAME;
extern const Varn::UtfString DUMMY_ICON_MATCH_NAME;
extern const Varn::UtfString DUMMY_REWARD_MATCH_NAME;

// The achievements' own names, in the order of the achievement table.
constexpr size_t ACHIEVEMENT_COUNT = 40;
extern const std::array<Varn::UtfString, ACHIEVEMENT_COUNT> ACHIEVEMENT_NAMES;

// World up, and the first three path indices a fresh path record takes.
extern const Varn::Math::Vector3<float> UP_VECTOR;
extern const std::array<int32_t, 3> FIRST_PATH_INDICES;

// The text style the campaign list and the settings screen give labels.
extern const Varn::UtfString ALIEN_WHITE_30_STYLE;

// Interned names.
extern const Varn::IdString DEFAULT_ID;
extern const Varn::IdString DEBRIS_ID;
extern const Varn::IdString DEBRIS_FLOATING_ID;
} // namespace Tarvik
