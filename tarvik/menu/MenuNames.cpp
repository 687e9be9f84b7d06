#include "tarvik/menu/MenuNames.h"

#include "tarvik/core/GameConstants.h"

namespace Tarvik
{
const Varn::UtfString CAMPAIGN_LIST_LAYOUT("gui/menu/campaign_list");
const Varn::UtfString WORKSHOP_LAYOUT("gui/menu/workshop");
const Varn::UtfString EXTRA_CAMPAIGN_MISSION_SELECT_LAYOUT("gui/menu/extra_campaign_mission_select");
const Varn::UtfString EXTRA_CONTENT_LAYOUT("gui/menu/extra_content");
const Varn::UtfString BACK_ENTRY("COMMON_Back");
const Varn::UtfString WORKSHOP_ENTRY("COMMON_Workshop");
const Varn::UtfString CAMPAIGN_LIST_ENTRY("COMMON_Campaign_List");
const Varn::UtfString COOP_GUEST_NAME("__coop_guest__");
const Varn::UtfString LIST_BUTTON_TEMPLATE("scroll_list_0.mask.content_group.button_0");

const Varn::Vector<Varn::UtfString> PLAY_MODE_LABELS{"COMMON_singleplayer", "COMMON_coop"};
const Varn::Vector<Varn::UtfString> MAIN_MENU_DESELECT_NODES{
    "deselect",          "deselect_b1", "deselect_b1_right", "deselect_b2",
    "deselect_b2_right", "deselect_b3", "deselect_b5",       "deselect_b5_up"};

const std::array<Varn::UtfString, 6> BUTTON_STATE_NAMES{
    Varn::UtfString("neutral"), Varn::UtfString("neutral_selected"), Varn::UtfString("active"),
    Varn::UtfString("active_selected"), Varn::UtfString("disabled"), Varn::UtfString("disabled_selected")};

const std::array<Varn::UtfString, 3> AIR_ENEMY_CATEGORIES{Varn::UtfString("COMMON_enemies_air_assault"),
                                                         Varn::UtfString("COMMON_enemies_air_support"),
                                                         Varn::UtfString("COMMON_enemies_bombers")};
const Varn::UtfString& AIR_ENEMY_TEXT_STYLE = ALIEN_WHITE_30_STYLE;
const Varn::UtfString AIR_ENEMY_SHOP_TEXT_STYLE("alien_white_40");

bool IsAirEnemyCategory(const Varn::UtfString& threat)
{
    for (const Varn::UtfString& air : AIR_ENEMY_CATEGORIES)
        if (threat == air)
            return true;
    return false;
}

uint32_t TextureUnitKey(const char* name)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char* at = name; *at != '\0'; ++at)
    {
        hash ^= static_cast<uint8_t>(*at);
        hash *= 0x100000001B3ull;
    }
    return static_cast<uint32_t>(hash);
}

const uint32_t DIFFUSE_UNIT_KEY = TextureUnitKey("diffuse");
const uint32_t DISSOLVE_UNIT_KEY = TextureUnitKey("dissolve");
const uint32_t NORMAL_UNIT_KEY = TextureUnitKey("normal");
const uint32_t SPECULAR_UNIT_KEY = TextureUnitKey("specular");
} // namespace Tarvik
