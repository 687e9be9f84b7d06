#pragma once
// Names only the menu screens use: the layouts (screen names) of screens
// that other screens open by name, the entries of the extra content list,
// the second player's stand-in name, the play modes and the main menu's
// deselect nodes, and the keys of the texture units the globe's techniques
// look for. Built before main, read from any thread afterwards.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <array>
#include <cstdint>

namespace Tarvik
{
extern const Varn::UtfString CAMPAIGN_LIST_LAYOUT;
extern const Varn::UtfString WORKSHOP_LAYOUT;
extern const Varn::UtfString EXTRA_CAMPAIGN_MISSION_SELECT_LAYOUT;
extern const Varn::UtfString EXTRA_CONTENT_LAYOUT;
extern const Varn::UtfString BACK_ENTRY;
extern const Varn::UtfString WORKSHOP_ENTRY;
extern const Varn::UtfString COOP_GUEST_NAME;
// The button a screen's list of entries is filled with, in the screen's
// definition.
extern const Varn::UtfString LIST_BUTTON_TEMPLATE;

// One player, two players on one machine.
extern const Varn::Vector<Varn::UtfString> PLAY_MODE_LABELS;
// The main menu's nodes that are disabled and hidden together.
extern const Varn::Vector<Varn::UtfString> MAIN_MENU_DESELECT_NODES;

// The threat lines of a mission drawn as air enemies, and their text styles
// on the mission selection and on the ship customisation screen (set before
// the line's text).
extern const std::array<Varn::UtfString, 3> AIR_ENEMY_CATEGORIES;
extern const Varn::UtfString& AIR_ENEMY_TEXT_STYLE;
extern const Varn::UtfString AIR_ENEMY_SHOP_TEXT_STYLE;
bool IsAirEnemyCategory(const Varn::UtfString& threat);

// A campaign list entry of the extra content list: the one-player list.
extern const Varn::UtfString CAMPAIGN_LIST_ENTRY;

// The child items of a menu button, one per look, in the order of the
// navigation node states (neutral 1 ... disabled_selected 32).
extern const std::array<Varn::UtfString, 6> BUTTON_STATE_NAMES;

// The key a texture unit keeps of its name: the low 32 bits of the 64-bit
// FNV-1a hash of the name's bytes.
uint32_t TextureUnitKey(const char* name);
extern const uint32_t DIFFUSE_UNIT_KEY;
extern const uint32_t DISSOLVE_UNIT_KEY;
extern const uint32_t NORMAL_UNIT_KEY;
extern const uint32_t SPECULAR_UNIT_KEY;
} // namespace Tarvik
