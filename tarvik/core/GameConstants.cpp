#include "tarvik/core/GameConstants.h"

namespace Tarvik
{
const Varn::UtfString MAIN_STORY_CAMPAIGN("main_story");
const Varn::UtfString MAIN_STORY_MULTIPLAYER_CAMPAIGN("main_story_multiplayer");
const Varn::UtfString MAIN_SURVIVAL_CAMPAIGN("main_survival");
const Varn::UtfString MAIN_SURVIVAL_MULTIPLAYER_CAMPAIGN("main_survival_multiplayer");
const Varn::UtfString STORY_SOUTH_AFRICA_CAMPAIGN("story_south_africa");
const Varn::UtfString EXTRA_CAMPAIGN_1("dlc_1");
const Varn::UtfString EXTRA_CAMPAIGN_1_MULTIPLAYER("dlc_1_multiplayer");
const Varn::UtfString EXTRA_CAMPAIGN_2("dlc_2");
const Varn::UtfString EXTRA_CAMPAIGN_2_MULTIPLAYER("dlc_2_multiplayer");
const Varn::UtfString EXTRA_CAMPAIGN_3("dlc_3");
const Varn::UtfString EXTRA_CAMPAIGN_3_MULTIPLAYER("dlc_3_multiplayer");

const Varn::UtfString NO_MISSION_IN_PROGRESS("NO_MISSION_IN_PROGRESS");
const Varn::UtfString PATCH_VER_DEFAULT("PATCH_VER_DEFAULT");
const Varn::UtfString PATCH_VER_1_1("PATCH_VER_1.1");
const Varn::UtfString NO_INTERMISSION_SCRIPT("NO_INTERMISSION_SCRIPT");
const Varn::UtfString SAVE_CHECK_INTERMISSION("SAVE_CHECK_INTERMISSION");
const Varn::UtfString NO_SAVE_ON_INTERMISSION("NO_SAVE_ON_INTERMISSION");
const Varn::UtfString WAS_SAVE_ON_INTERMISSION("WAS_SAVE_ON_INTERMISSION");
const Varn::UtfString DYNAMIC_OBSERVER_SAVE_NAME("DYNAMIC_OBSERVER_SAVE_NAME_");
const Varn::UtfString DYNAMIC_OBSERVER_WAIT_FOR_WAVES_NAME("DYNAMIC_OBSERVER_WAIT_FOR_WAVES_NAME_");
const Varn::UtfString NO_FORMATION("formation_error");
const Varn::UtfString INVALID_SPLINE_NAME("INVALID_SPLINE_NAME");
const Varn::Math::Vector3<float> UNSET_SPAWN_POSITION(9999.0f, 9999.0f, 9999.0f);
const Varn::UtfString NO_WAVE_FOR_ENTITY("NO_WAVE_FOR_ENTITY");
const Varn::UtfString DEFAULT_BEHAVIOR_NAME("DEFAULT_BEHAVIOR_NAME");
const Varn::UtfString DUMMY_ICON_MATCH_NAME("DUMMY_ICON_MATCH_NAME");
const Varn::UtfString DUMMY_REWARD_MATCH_NAME("DUMMY_REWARD_MATCH_NAME");

const Varn::UtfString ALIEN_WHITE_30_STYLE("alien_white_30");

const Varn::IdString DEFAULT_ID("default");
const Varn::IdString DEBRIS_ID("debris");
const Varn::IdString DEBRIS_FLOATING_ID("debris_floating");
} // namespace Tarvik
