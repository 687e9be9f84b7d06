// The key configuration: default bindings read from the configuration, the
// look-ups in both directions, rebinding, and the replacement of a player's
// presets.
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Tarvik::GameInputCode;
using Tarvik::PlayerKeyConfig;
using Codes = std::vector<int32_t>;

// Every binding key with a value of its own; pad 2 is pad 1's plus 1000, so
// no two keys share a value except where a test wants it (special and rewind
// of the keyboard are both the space bar).
const char* const FIXTURE = R"(set default_pad1_move "274"
set default_pad1_aim "269"
set default_pad1_shoot "281"
set default_pad1_charge "282"
set default_pad1_special "262"
set default_pad1_build "260"
set default_pad1_cancel "261"
set default_pad1_switch "264"
set default_pad1_wave "267"
set default_pad1_pause "266"
set default_pad1_weapon1 "256"
set default_pad1_weapon2 "258"
set default_pad1_weapon3 "257"
set default_pad1_weapon4 "259"
set default_pad1_previous_weapon "280"
set default_pad1_next_weapon "279"
set default_pad1_connector "263"
set default_pad1_rewind "265"
set default_pad2_move "1274"
set default_pad2_aim "1269"
set default_pad2_shoot "1281"
set default_pad2_charge "1282"
set default_pad2_special "1262"
set default_pad2_build "1260"
set default_pad2_cancel "1261"
set default_pad2_switch "1264"
set default_pad2_wave "1267"
set default_pad2_pause "1266"
set default_pad2_weapon1 "1256"
set default_pad2_weapon2 "1258"
set default_pad2_weapon3 "1257"
set default_pad2_weapon4 "1259"
set default_pad2_previous_weapon "1280"
set default_pad2_next_weapon "1279"
set default_pad2_connector "1263"
set default_pad2_rewind "1265"
set default_keyboard_move_left "65 37"
set default_keyboard_move_right "68 39"
set default_keyboard_move_up "87"
set default_keyboard_move_down "83"
set default_keyboard_shoot "513"
set default_keyboard_charge "512"
set default_keyboard_special "32"
set default_keyboard_build "69"
set default_keyboard_cancel "81"
set default_keyboard_switch "9"
set default_keyboard_wave "78"
set default_keyboard_pause "27"
set default_keyboard_weapon1 "49"
set default_keyboard_weapon2 "50"
set default_keyboard_weapon3 "51"
set default_keyboard_weapon4 "52"
set default_keyboard_previous_weapon "90"
set default_keyboard_next_weapon "88"
set default_keyboard_connector "67"
set default_keyboard_rewind "32"
)";

void LoadText(Varn::Config& config, const std::string& text)
{
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    Varn::Config::Load(config, stream);
}

std::map<uint32_t, Codes> Plain(const PlayerKeyConfig::KeyMap& map)
{
    std::map<uint32_t, Codes> plain;
    for (const auto& entry : map)
        plain[entry.first] = Codes(entry.second.begin(), entry.second.end());
    return plain;
}

Codes Plain(const PlayerKeyConfig::CodeList& codes)
{
    return Codes(codes.begin(), codes.end());
}

std::vector<uint32_t> Plain(const Varn::Vector<Varn::KeyCode>& keys)
{
    return std::vector<uint32_t>(keys.begin(), keys.end());
}

class KeyConfigTest : public testing::Test
{
protected:
    // The process's default configuration is built from the first
    // configuration it meets: every test gives it the same fixture.
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Clear();
        LoadText(*m_config, FIXTURE);
    }
    void TearDown() override { m_config->Clear(); }

    Varn::IntrusivePtr<Varn::Config> m_config;
};

TEST_F(KeyConfigTest, DefaultsFollowTheBindingTablesOfTheFixture)
{
    const PlayerKeyConfig keys;
    ASSERT_EQ(4u, keys.GetPresetCount());

    const std::map<uint32_t, Codes> pad1 = {
        {274, {1, 2, 4, 8}}, {269, {16, 32}},   {281, {64}},       {282, {256}},     {262, {512}},
        {260, {128}},        {261, {1024}},     {264, {2048}},     {267, {4096}},    {266, {8192}},
        {256, {0x4000}},     {258, {0x8000}},   {257, {0x10000}},  {259, {0x20000}}, {280, {0x100000}},
        {279, {0x80000}},    {263, {0x200000}}, {265, {0x400000}},
    };
    EXPECT_EQ(pad1, Plain(keys.presets.at(Tarvik::PAD1)));
    std::map<uint32_t, Codes> pad2;
    for (const auto& entry : pad1)
        pad2[entry.first + 1000] = entry.second;
    EXPECT_EQ(pad2, Plain(keys.presets.at(Tarvik::PAD2)));

    // Both arrows and letters move; the two fixed aim entries; the space bar
    // carries special and rewind in table order.
    const std::map<uint32_t, Codes> keyboard = {
        {65, {1}},
        {37, {1}},
        {68, {2}},
        {39, {2}},
        {87, {4}},
        {83, {8}},
        {0, {16}},
        {1, {32}},
        {513, {64}},
        {512, {256}},
        {32, {512, 0x400000}},
        {69, {128}},
        {81, {1024}},
        {9, {2048}},
        {78, {4096}},
        {27, {8192}},
        {49, {0x4000}},
        {50, {0x8000}},
        {51, {0x10000}},
        {52, {0x20000}},
        {90, {0x100000}},
        {88, {0x80000}},
        {67, {0x200000}},
    };
    EXPECT_EQ(keyboard, Plain(keys.presets.at(Tarvik::KEYBOARD)));
    EXPECT_EQ(keyboard, Plain(keys.presets.at(Tarvik::KEYBOARD2)));

    // Without any configuration only the fixed aim entries are left.
    m_config->Clear();
    const PlayerKeyConfig bare;
    EXPECT_TRUE(bare.presets.at(Tarvik::PAD1).empty());
    EXPECT_EQ((std::map<uint32_t, Codes>{{0, {16}}, {1, {32}}}), Plain(bare.presets.at(Tarvik::KEYBOARD2)));
}

TEST_F(KeyConfigTest, ReadBindingSplitsAtEveryBlank)
{
    struct Case
    {
        const char* value;
        std::map<uint32_t, Codes> bound;
    };
    const Case cases[] = {
        {"", {}},
        {"274", {{274, {64}}}},
        {"65 37", {{65, {64}}, {37, {64}}}},
        // Two blanks in a row, or a leading one, bind key code 0 as well.
        {"65  37", {{0, {64}}, {37, {64}}, {65, {64}}}},
        {" 65", {{0, {64}}, {65, {64}}}},
        {"65 ", {{65, {64}}}},
        {"pad_a", {{0, {64}}}},
        {"12abc +7", {{7, {64}}, {12, {64}}}},
        {"-1", {{0xFFFFFFFFu, {64}}}},
        {"99999999999", {{0x7FFFFFFFu, {64}}}},
        {"32 32", {{32, {64, 64}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        m_config->Set("default_test_key", c.value);
        PlayerKeyConfig::KeyMap map;
        PlayerKeyConfig::ReadBinding("default_test_key", Tarvik::INPUT_SHOOT, map);
        EXPECT_EQ(c.bound, Plain(map));
    }

    // A missing key binds nothing; a second read appends again.
    PlayerKeyConfig::KeyMap map;
    PlayerKeyConfig::ReadBinding("default_missing_key", Tarvik::INPUT_SHOOT, map);
    EXPECT_TRUE(map.empty());
    m_config->Set("default_test_key", "274");
    PlayerKeyConfig::ReadBinding("default_test_key", Tarvik::INPUT_MOVE_LEFT, map);
    PlayerKeyConfig::ReadBinding("default_test_key", Tarvik::INPUT_MOVE_RIGHT, map);
    EXPECT_EQ((std::map<uint32_t, Codes>{{274, {1, 2}}}), Plain(map));
}

TEST_F(KeyConfigTest, LookUpsFallBackToTheDefaultsOnlyForAMissingPreset)
{
    const PlayerKeyConfig keys;
    EXPECT_EQ((Codes{1, 2, 4, 8}), Plain(keys.GetGameInputCodes(Tarvik::PAD1, 274)));
    EXPECT_TRUE(keys.GetGameInputCodes(Tarvik::PAD1, 65).empty());
    EXPECT_EQ((std::vector<uint32_t>{37, 65}),
              Plain(keys.GetKeysForCode(Tarvik::KEYBOARD, Tarvik::INPUT_MOVE_LEFT, false)));
    EXPECT_TRUE(keys.GetKeysForCode(Tarvik::KEYBOARD, Tarvik::INPUT_MINIMAP, false).empty());

    // A key carrying a code twice is listed twice.
    PlayerKeyConfig twice(PlayerKeyConfig::EmptyTag{});
    twice.presets[Tarvik::PAD1][260] = {Tarvik::INPUT_SHOOT, Tarvik::INPUT_BUILD, Tarvik::INPUT_SHOOT};
    twice.presets[Tarvik::PAD1][256] = {Tarvik::INPUT_SHOOT};
    EXPECT_EQ((std::vector<uint32_t>{256, 260, 260}),
              Plain(twice.GetKeysForCode(Tarvik::PAD1, Tarvik::INPUT_SHOOT, true)));

    // The preset it lacks comes from the defaults, unless told not to.
    EXPECT_EQ((std::vector<uint32_t>{1274}),
              Plain(twice.GetKeysForCode(Tarvik::PAD2, Tarvik::INPUT_MOVE_UP, false)));
    EXPECT_TRUE(twice.GetKeysForCode(Tarvik::PAD2, Tarvik::INPUT_MOVE_UP, true).empty());
    EXPECT_EQ((Codes{1, 2, 4, 8}), Plain(twice.GetGameInputCodes(Tarvik::PAD2, 1274)));
    EXPECT_TRUE(twice.GetGameInputCodes(Tarvik::PAD1, 274).empty());
    // The present preset is answered alone, even where it binds nothing.
    EXPECT_TRUE(twice.GetKeysForCode(Tarvik::PAD1, Tarvik::INPUT_MOVE_UP, false).empty());
}

TEST_F(KeyConfigTest, BindCodeToKeyMovesCodesBetweenButtonsOnly)
{
    const Varn::KeyCode PAD_A = 260;
    const Varn::KeyCode PAD_B = 261;
    const Varn::KeyCode LTHUMB = Tarvik::PAD_LEFT_THUMB;
    const Varn::KeyCode RTHUMB = Tarvik::PAD_RIGHT_THUMB;
    struct Case
    {
        const char* name;
        std::map<uint32_t, Codes> before;
        Varn::KeyCode key;
        std::map<uint32_t, Codes> after;
    };
    const Case cases[] = {
        {"button to button moves", {{PAD_B, {128, 64, 1024}}}, PAD_A, {{PAD_A, {64}}, {PAD_B, {128, 1024}}}},
        {"button to stick keeps", {{PAD_B, {64}}}, LTHUMB, {{PAD_B, {64}}, {LTHUMB, {64}}}},
        {"stick to button keeps", {{RTHUMB, {64}}}, PAD_A, {{PAD_A, {64}}, {RTHUMB, {64}}}},
        {"stick to stick moves", {{RTHUMB, {64, 32}}}, LTHUMB, {{LTHUMB, {64}}, {RTHUMB, {32}}}},
        {"the holder itself changes nothing", {{PAD_B, {64, 128}}}, PAD_B, {{PAD_B, {64, 128}}}},
        // Binding it again to a key that has it takes it from no other key.
        {"a second holder keeps its code", {{256, {64}}, {PAD_B, {64}}}, PAD_B, {{256, {64}}, {PAD_B, {64}}}},
        // Only the first holder of the same class loses the code.
        {"first button holder only",
         {{256, {64}}, {PAD_B, {64}}},
         PAD_A,
         {{256, {}}, {PAD_A, {64}}, {PAD_B, {64}}}},
        // A stick first in key order is passed over for the button after it.
        {"stick passed over", {{RTHUMB, {64}}, {280, {64}}}, 281, {{RTHUMB, {64}}, {280, {}}, {281, {64}}}},
        {"unbound code is added", {{PAD_B, {128}}}, PAD_A, {{PAD_A, {64}}, {PAD_B, {128}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlayerKeyConfig keys(PlayerKeyConfig::EmptyTag{});
        for (const auto& entry : c.before)
            for (int32_t code : entry.second)
                keys.presets[Tarvik::PAD1][entry.first].push_back(static_cast<GameInputCode>(code));
        for (const auto& entry : c.before)
            keys.presets[Tarvik::PAD1][entry.first];
        keys.BindCodeToKey(Tarvik::PAD1, Tarvik::INPUT_SHOOT, c.key);
        EXPECT_EQ(c.after, Plain(keys.presets.at(Tarvik::PAD1)));
    }

    // Without the preset nothing is bound.
    PlayerKeyConfig none(PlayerKeyConfig::EmptyTag{});
    none.BindCodeToKey(Tarvik::PAD2, Tarvik::INPUT_SHOOT, PAD_A);
    EXPECT_TRUE(none.presets.empty());
}

TEST_F(KeyConfigTest, SetControllerPresetsTakesExactlyFourPresets)
{
    Varn::User user;
    user.id = "local";
    Tarvik::PlayerInfo info(user, true);
    const PlayerKeyConfig before = info.controller_presets;

    for (size_t count : {3u, 5u})
    {
        SCOPED_TRACE(count);
        PlayerKeyConfig offered(PlayerKeyConfig::EmptyTag{});
        for (size_t i = 0; i < count; ++i)
            offered.presets[static_cast<Tarvik::ControllerPreset>(i)][7].push_back(Tarvik::INPUT_SHOOT);
        LogCapture logs;
        EXPECT_FALSE(info.SetControllerPresets(offered));
        EXPECT_NE(std::string::npos, logs.Take().find("Invalid presets!"));
        EXPECT_TRUE(info.controller_presets.presets == before.presets);
    }

    PlayerKeyConfig edited;
    edited.BindCodeToKey(Tarvik::KEYBOARD, Tarvik::INPUT_SHOOT, 70);
    EXPECT_TRUE(info.SetControllerPresets(edited));
    EXPECT_EQ((std::vector<uint32_t>{70}),
              Plain(info.controller_presets.GetKeysForCode(Tarvik::KEYBOARD, Tarvik::INPUT_SHOOT, true)));
}

TEST_F(KeyConfigTest, TheShippedInitialConfigurationBindsEveryKey)
{
    std::ifstream file(VARN_TEST_DATA_DIR "/../../data/conf/initial_config_win32.cfg");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    m_config->Clear();
    LoadText(*m_config, text.str());

    const char* const padKeys[] = {"move",        "aim",       "shoot",   "charge",  "special",
                                   "build",       "cancel",    "switch",  "wave",    "pause",
                                   "weapon1",     "weapon2",   "weapon3", "weapon4", "previous_weapon",
                                   "next_weapon", "connector", "rewind"};
    const char* const keyboardKeys[] = {"move_left", "move_right",      "move_up",     "move_down", "shoot",
                                        "charge",    "special",         "build",       "cancel",    "switch",
                                        "wave",      "pause",           "weapon1",     "weapon2",   "weapon3",
                                        "weapon4",   "previous_weapon", "next_weapon", "connector", "rewind"};
    std::vector<std::string> keys;
    for (const char* prefix : {"default_pad1_", "default_pad2_"})
        for (const char* key : padKeys)
            keys.push_back(std::string(prefix) + key);
    for (const char* key : keyboardKeys)
        keys.push_back(std::string("default_keyboard_") + key);
    for (const std::string& key : keys)
    {
        Varn::UtfString value;
        EXPECT_TRUE(m_config->GetString(key.c_str(), value, Varn::UtfString()) && !value.empty()) << key;
    }

    // Both pads move on the left stick and aim with the right one; A and the
    // left arrow both move left.
    const PlayerKeyConfig shipped;
    for (Tarvik::ControllerPreset pad : {Tarvik::PAD1, Tarvik::PAD2})
    {
        EXPECT_EQ((Codes{1, 2, 4, 8}), Plain(shipped.GetGameInputCodes(pad, Tarvik::PAD_LEFT_THUMB)));
        EXPECT_EQ((Codes{16, 32}), Plain(shipped.GetGameInputCodes(pad, Tarvik::PAD_RIGHT_THUMB)));
    }
    EXPECT_EQ((Codes{1}), Plain(shipped.GetGameInputCodes(Tarvik::KEYBOARD, 'A')));
    EXPECT_EQ((Codes{1}), Plain(shipped.GetGameInputCodes(Tarvik::KEYBOARD, 37)));
}
} // namespace
