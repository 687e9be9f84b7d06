// labels: unit
// What the game's application sets up before main, and its constant tables:
// component order, console commands, the rendering owner slot, the quality
// level tables, the shared name constants and the type names of the states
// and their messages.
#include <gtest/gtest.h>

#include "tarvik/app/AllocatorCmds.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/OptionLevelTables.h"
#include "tarvik/app/OptionTables.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/GameConstants.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/serialization/TypeId.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Taken before any test runs: whatever main or a test does later cannot change it.
const bool g_ownerSlotNullBeforeMain = Tarvik::RenderingStateOwnerSlot().load() == nullptr;

class Lines : public Varn::ConsoleOutput
{
public:
    void OnLine(const Varn::UtfString& line) override { text += std::string(line.c_str()) + "\n"; }
    std::string text;
};

// Counts how often the type's name is asked for, i.e. hashed.
struct CountedType
{
};
std::atomic<int> g_nameRequests{0};
} // namespace

template <>
struct Varn::TypeNaming<CountedType>
{
    static const char* Get()
    {
        g_nameRequests.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return "CountedType";
    }
};

TEST(AppStatics, TheGameUnitsComponentTypesComeFirst)
{
    // Registered before any other unit's: the first and the fifteenth.
    EXPECT_EQ(0u, Varn::ComponentRegistry::FindIndex(Varn::HashString("LightComp")));
    EXPECT_EQ(14u, Varn::ComponentRegistry::FindIndex(Varn::HashString("BlueprintComp")));
}

TEST(AppStatics, AllocatorCommandsExistBeforeMainAndCheckTheirArguments)
{
    EXPECT_TRUE(g_ownerSlotNullBeforeMain);
    Varn::Console& console = Varn::Console::Instance();
    ASSERT_TRUE(console.FindCmd("show_allocator_stats"));
    ASSERT_TRUE(console.FindCmd("show_allocator_details"));

    Lines lines;
    console.RegisterOutput(&lines);
    console.Execute("show_allocator_stats +01");
    EXPECT_TRUE(Tarvik::g_showAllocatorStats.load());
    for (const char* rejected : {"show_allocator_stats 2", "show_allocator_stats", "show_allocator_stats 1 0",
                                 "show_allocator_stats -1"})
    {
        lines.text.clear();
        console.Execute(rejected);
        EXPECT_TRUE(Tarvik::g_showAllocatorStats.load()) << rejected;
        EXPECT_NE(std::string::npos, lines.text.find("show_allocator_stats [ 0|1 ]")) << rejected;
    }
    console.Execute("show_allocator_stats 0");
    EXPECT_FALSE(Tarvik::g_showAllocatorStats.load());

    console.Execute("show_allocator_details pool");
    EXPECT_STREQ("pool", Tarvik::GetAllocatorDetailsName().c_str());
    lines.text.clear();
    console.Execute("show_allocator_details");
    EXPECT_STREQ("pool", Tarvik::GetAllocatorDetailsName().c_str());
    EXPECT_NE(std::string::npos, lines.text.find("show_allocator_details [ allocator_name ]"));
    console.UnregisterOutput(&lines);
}

TEST(AppStatics, LevelTablesAnswerCustomAndFallBackOnUnknownNames)
{
    Varn::Config config;
    const struct
    {
        const char* level;
        uint32_t size;
        float slope;
        float constant;
    } shadows[] = {
        {"custom", 1536, 2.5f, 2.5f},
        {"ultra", 4096, 4.0f, 0.0f},
        {"low", 1024, 1.0f, 0.0f},
        // Not the custom marker: a level name the table lacks, so the default row.
        {"Custom", 2048, 3.0f, 0.0f},
        {"epic", 2048, 3.0f, 0.0f},
    };
    for (const auto& c : shadows)
    {
        config.Set("r_shadow_quality", c.level);
        const Tarvik::TextureSizeSetting shadow = Tarvik::ReadShadowQuality(config);
        EXPECT_EQ(c.size, shadow.width) << c.level;
        EXPECT_EQ(c.size, shadow.height) << c.level;
        EXPECT_EQ(c.slope, shadow.slopeBias) << c.level;
        EXPECT_EQ(c.constant, shadow.constBias) << c.level;
    }

    config.Set("r_textures_quality", "low");
    EXPECT_EQ(2u, Tarvik::ReadTextureMipSkip(config));
    config.Set("r_textures_quality", "custom");
    config.Set("r_mipmap_level", "3");
    EXPECT_EQ(3u, Tarvik::ReadTextureMipSkip(config));
    config.Set("r_textures_filtering", "custom");
    EXPECT_EQ(16u, Tarvik::ReadTextureAnisotropy(config));
    config.Set("g_parts_density", "high");
    EXPECT_EQ(600, Tarvik::ReadPartsDensity(config).maxNumber);
    EXPECT_EQ(600.0f, Tarvik::ReadPartsDensity(config).lifetime);
    config.Set("g_parts_density", "low");
    EXPECT_EQ(10, Tarvik::ReadPartsDensity(config).maxNumber);
    config.Set("g_effects_density", "custom");
    EXPECT_EQ(100, Tarvik::ReadEffectsLimit(config));
    config.Set("g_effects_density", "LOW");
    EXPECT_EQ(300, Tarvik::ReadEffectsLimit(config));

    // Values and labels pair up by position.
    ASSERT_EQ(Tarvik::WINDOW_MODE_VALUES.size(), Tarvik::WINDOW_MODE_LABELS.size());
    EXPECT_STREQ("COMMON_settings_fullscreen", Tarvik::WINDOW_MODE_LABELS[1].c_str());
    EXPECT_STREQ("1", Tarvik::WINDOW_MODE_VALUES[1].c_str());
}

TEST(AppStatics, NameConstantsHoldTheirTextsByteForByte)
{
    const struct
    {
        const Varn::UtfString& constant;
        const char* text;
    } cases[] = {
        {Tarvik::MAIN_STORY_CAMPAIGN, "main_story"},
        {Tarvik::MAIN_STORY_MULTIPLAYER_CAMPAIGN, "main_story_multiplayer"},
        {Tarvik::MAIN_SURVIVAL_CAMPAIGN, "main_survival"},
        {Tarvik::MAIN_SURVIVAL_MULTIPLAYER_CAMPAIGN, "main_survival_multiplayer"},
        {Tarvik::STORY_SOUTH_AFRICA_CAMPAIGN, "story_south_africa"},
        {Tarvik::EXTRA_CAMPAIGN_1, "dlc_1"},
        {Tarvik::EXTRA_CAMPAIGN_1_MULTIPLAYER, "dlc_1_multiplayer"},
        {Tarvik::EXTRA_CAMPAIGN_2, "dlc_2"},
        {Tarvik::EXTRA_CAMPAIGN_2_MULTIPLAYER, "dlc_2_multiplayer"},
        {Tarvik::EXTRA_CAMPAIGN_3, "dlc_3"},
        {Tarvik::EXTRA_CAMPAIGN_3_MULTIPLAYER, "dlc_3_multiplayer"},
        {Tarvik::NO_MISSION_IN_PROGRESS, "NO_MISSION_IN_PROGRESS"},
        {Tarvik::PATCH_VER_DEFAULT, "PATCH_VER_DEFAULT"},
        {Tarvik::PATCH_VER_1_1, "PATCH_VER_1.1"},
        {Tarvik::NO_INTERMISSION_SCRIPT, "NO_INTERMISSION_SCRIPT"},
        {Tarvik::SAVE_CHECK_INTERMISSION, "SAVE_CHECK_INTERMISSION"},
        {Tarvik::NO_SAVE_ON_INTERMISSION, "NO_SAVE_ON_INTERMISSION"},
        {Tarvik::WAS_SAVE_ON_INTERMISSION, "WAS_SAVE_ON_INTERMISSION"},
        {Tarvik::NO_WAVE_FOR_ENTITY, "NO_WAVE_FOR_ENTITY"},
        {Tarvik::DEFAULT_BEHAVIOR_NAME, "DEFAULT_BEHAVIOR_NAME"},
        {Tarvik::DUMMY_ICON_MATCH_NAME, "DUMMY_ICON_MATCH_NAME"},
        {Tarvik::DUMMY_REWARD_MATCH_NAME, "DUMMY_REWARD_MATCH_NAME"},
        {Tarvik::ALIEN_WHITE_30_STYLE, "alien_white_30"},
        {Tarvik::INVALID_BOSS_GRAPH_NAME, "INVALID_BOSS_GRAPH_NAME"},
        {Tarvik::INVALID_SPLINE_NAME, "INVALID_SPLINE_NAME"},
        {Tarvik::formation_error, "formation_error"},
        {Tarvik::NO_PARENT_WAVE_GROUP_NAME, "NO_PARENT_WAVE_GROUP_NAME"},
        {Tarvik::ACHIEVEMENT_NAMES.front(), "all_towers_types_in_mission"},
        {Tarvik::ACHIEVEMENT_NAMES[14], "finish_mission_with_100_health_core"},
        {Tarvik::ACHIEVEMENT_NAMES[15], "finish_mission_with_10_health_core"},
        {Tarvik::ACHIEVEMENT_NAMES[29], "kill_tank"},
        {Tarvik::ACHIEVEMENT_NAMES.back(), "survival_wave_lvl3"},
        {Tarvik::WATER_MATERIALS.at("1"), "base/unlit_water_ssr"},
        {Tarvik::WATER_MATERIALS.at("0"), "base/unlit_water"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.text), std::string(c.constant.c_str(), c.constant.size()));
    EXPECT_EQ(Varn::IdString("default"), Tarvik::DEFAULT_ID);
    // The achievement table reads the names by position: sorted, unique, 40.
    for (size_t i = 1; i < Tarvik::ACHIEVEMENT_NAMES.size(); ++i)
        EXPECT_LT(std::string(Tarvik::ACHIEVEMENT_NAMES[i - 1].c_str()), std::string(Tarvik::ACHIEVEMENT_NAMES[i].c_str()));
    EXPECT_EQ(2u, Tarvik::WATER_MATERIALS.size());
    EXPECT_EQ(Varn::Math::Vector3<float>(0.0f, 0.0f, 1.0f), Tarvik::UP_VECTOR);
    EXPECT_EQ((std::array<int32_t, 3>{{0, 1, 2}}), Tarvik::FIRST_PATH_INDICES);
    EXPECT_EQ(Varn::HashString("debris_floating"), Tarvik::DEBRIS_FLOATING_ID.GetValue());
}

TEST(AppStatics, StatesAndMessagesAreRoutedUnderTheirNamesHashes)
{
    const Tarvik::ChangeControlerMsg change(Tarvik::ChangeControlerMsg::ALL_PLAYERS, 2);
    EXPECT_STREQ("ChangeControlerMsg", change.GetTypeName());
    EXPECT_EQ(Varn::HashString("ChangeControlerMsg"), change.GetTypeId());
    const Tarvik::PauseGameMsg pause("gui/menu/pause");
    EXPECT_EQ(Varn::HashString("PauseGameMsg"), pause.GetTypeId());
    EXPECT_EQ(Varn::HashString("ControllerState"), Varn::GetTypeId<Tarvik::ControllerState>());
}

TEST(AppStatics, ConcurrentFirstTypeIdRequestsHashTheNameOnce)
{
    std::vector<std::thread> threads;
    std::vector<uint32_t> ids(8, 0);
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&ids, i] { ids[i] = Varn::GetTypeId<CountedType>(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, g_nameRequests.load());
    for (uint32_t id : ids)
        EXPECT_EQ(Varn::HashString("CountedType"), id);
}
