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
const Varn::UtfString& formation_error = NO_FORMATION;
const Varn::UtfString INVALID_SPLINE_NAME("INVALID_SPLINE_NAME");
const Varn::UtfString INVALID_BOSS_GRAPH_NAME("INVALID_BOSS_GRAPH_NAME");
const Varn::UtfString NO_PARENT_WAVE_GROUP_NAME("NO_PARENT_WAVE_GROUP_NAME");
const Varn::Math::Vector3<float> UNSET_SPAWN_POSITION(9999.0f, 9999.0f, 9999.0f);
const Varn::UtfString NO_WAVE_FOR_ENTITY("NO_WAVE_FOR_ENTITY");
const Varn::UtfString DEFAULT_BEHAVIOR_NAME("DEFAULT_BEHAVIOR_NAME");
const Varn::UtfString DUMMY_ICON_MATCH_NAME("DUMMY_ICON_MATCH_NAME");
const Varn::UtfString DUMMY_REWARD_MATCH_NAME("DUMMY_REWARD_MATCH_NAME");

const std::array<Varn::UtfString, ACHIEVEMENT_COUNT> ACHIEVEMENT_NAMES = {{
    Varn::UtfString("all_towers_types_in_mission"),
    Varn::UtfString("all_weapons_in_mission"),
    Varn::UtfString("build_long_laser_fence_canada"),
    Varn::UtfString("destroy_bunker"),
    Varn::UtfString("destroy_convoy"),
    Varn::UtfString("destroy_props_lvl1_cp"),
    Varn::UtfString("destroy_props_lvl1_sp"),
    Varn::UtfString("destroy_props_lvl2_cp"),
    Varn::UtfString("destroy_props_lvl2_sp"),
    Varn::UtfString("finish_all_missions_gold"),
    Varn::UtfString("finish_all_missions_silver"),
    Varn::UtfString("finish_all_side_missions"),
    Varn::UtfString("finish_campaign_cp"),
    Varn::UtfString("finish_campaign_sp"),
    Varn::UtfString("finish_mission_with_100_health_core"),
    Varn::UtfString("finish_mission_with_10_health_core"),
    Varn::UtfString("finish_mission_with_no_death"),
    Varn::UtfString("finish_one_side_mission"),
    Varn::UtfString("kill_air_units_lvl1_cp"),
    Varn::UtfString("kill_air_units_lvl1_sp"),
    Varn::UtfString("kill_air_units_lvl2_cp"),
    Varn::UtfString("kill_air_units_lvl2_sp"),
    Varn::UtfString("kill_four_leg_mech"),
    Varn::UtfString("kill_ground_units_lvl1_cp"),
    Varn::UtfString("kill_ground_units_lvl1_sp"),
    Varn::UtfString("kill_ground_units_lvl2_cp"),
    Varn::UtfString("kill_ground_units_lvl2_sp"),
    Varn::UtfString("kill_gunship"),
    Varn::UtfString("kill_minotaur"),
    Varn::UtfString("kill_tank"),
    Varn::UtfString("survival_bronze_medals"),
    Varn::UtfString("survival_first_medal"),
    Varn::UtfString("survival_gold_medals"),
    Varn::UtfString("survival_kill_lvl1"),
    Varn::UtfString("survival_kill_lvl2"),
    Varn::UtfString("survival_kill_lvl3"),
    Varn::UtfString("survival_silver_medals"),
    Varn::UtfString("survival_wave_lvl1"),
    Varn::UtfString("survival_wave_lvl2"),
    Varn::UtfString("survival_wave_lvl3"),
}};

const Varn::Math::Vector3<float> UP_VECTOR(0.0f, 0.0f, 1.0f);
const std::array<int32_t, 3> FIRST_PATH_INDICES = {{0, 1, 2}};

const Varn::UtfString ALIEN_WHITE_30_STYLE("alien_white_30");

const Varn::IdString DEFAULT_ID("default");
const Varn::IdString DEBRIS_ID("debris");
const Varn::IdString DEBRIS_FLOATING_ID("debris_floating");
} // namespace Tarvik
