// labels: unit
// The settings: the catalogue's presets, video modes and languages; the
// settings screen's confirm, back and sub-screen round trip with the saves
// and the message that follow; the listeners' previews; help and options;
// the gamma and screen size screens. The screens run in the menu harness on
// the game's own GUI definitions.
#include <gtest/gtest.h>

#include "tarvik/MainMenuSupport.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/menu/screen/GammaSizeScreen.h"
#include "tarvik/menu/screen/HelpAndOptionsScreen.h"
#include "tarvik/menu/screen/SettingsCatalogue.h"
#include "tarvik/menu/screen/SettingsMenuScreen.h"
#include "varn/HashString.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/AudioNull.h"
#include "varn/sound/AudioSource.h"
#include "varn/sound/SoundLibrary.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using Tarvik::SettingsMenuScreen;

std::string Text(const Varn::UtfString& text)
{
    return text.c_str();
}

std::string ConfigText(const char* key)
{
    Varn::UtfString value;
    Varn::Config::Instance()->GetString(key, value, Varn::UtfString("<none>"));
    return value.c_str();
}

Varn::IntrusivePtr<Varn::SeekableStream> TextStream(const std::string& text)
{
    auto* stream = new Varn::MemoryStream();
    VarnTest::FillMenuStream(*stream, text);
    return Varn::IntrusivePtr<Varn::SeekableStream>(stream);
}

// ---- the catalogue

TEST(SettingsCatalogueTest, PresetsAreDetectedInNameOrder)
{
    const struct
    {
        const char* file;
        const char* config;
        const char* detected;
    } CASES[] = {
        // Both match: "high" comes before "medium".
        {"medium { a \"1\" b \"2\" }\nhigh { a \"1\" b \"2\" }", "a=1 b=2", "high"},
        {"low { a \"0\" }\nmedium { a \"1\" b \"2\" }", "a=1 b=2", "medium"},
        // A block without pairs matches whatever is set.
        {"medium { a \"1\" }\nlow { }", "a=5", "low"},
        // The later block of a name replaces the earlier one.
        {"high { a \"1\" }\nhigh { a \"2\" }", "a=2", "high"},
        {"high { a \"1\" }\nhigh { a \"2\" }", "a=1", "custom"},
        // A name that is no option still takes part.
        {"extreme { a \"9\" }", "a=9", "extreme"},
        // An absent key that is no setting reads as "error"; an absent
        // setting as its default.
        {"high { missing \"error\" }", "", "high"},
        {"high { missing \"1\" }", "", "custom"},
        {"high { vsync \"1\" r_anti_aliasing \"none\" }", "", "high"},
        {"high { vsync \"0\" }", "", "custom"},
        {"", "a=1", "custom"},
        {"high { a \"1\" ", "a=1", "custom"},
    };
    for (const auto& c : CASES)
    {
        Varn::Config config;
        std::string pairs = c.config;
        for (size_t at = 0; at < pairs.size();)
        {
            const size_t end = std::min(pairs.find(' ', at), pairs.size());
            const std::string pair = pairs.substr(at, end - at);
            const size_t equals = pair.find('=');
            config.Set(pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str());
            at = end + 1;
        }
        const Varn::IntrusivePtr<Varn::SeekableStream> stream = TextStream(c.file);
        EXPECT_EQ(Text(Tarvik::DetectGraphicPreset(Tarvik::ReadGraphicPresets(stream.get()), config)), c.detected)
            << c.file << " / " << c.config;
    }
    EXPECT_TRUE(Tarvik::ReadGraphicPresets(nullptr).empty());
}

TEST(SettingsCatalogueTest, PresetPairsKeepTheFileOrder)
{
    const Varn::IntrusivePtr<Varn::SeekableStream> stream = TextStream("low { b \"2\" a \"1\" b \"3\" }");
    const Tarvik::GraphicPresets presets = Tarvik::ReadGraphicPresets(stream.get());
    ASSERT_EQ(presets.count("low"), 1u);
    std::string pairs;
    for (const auto& pair : presets.at("low"))
        pairs += Text(pair.first) + "=" + Text(pair.second) + " ";
    EXPECT_EQ(pairs, "b=2 a=1 b=3 ");
}

Varn::ScreenMode Mode(int32_t width, int32_t height, int32_t bytes = 4, int32_t rate = 60)
{
    Varn::ScreenMode mode;
    mode.width = width;
    mode.height = height;
    mode.bytesPerPixel = bytes;
    mode.refreshRate = rate;
    return mode;
}

TEST(SettingsCatalogueTest, VideoModesAreFilteredOnceEachInByteOrder)
{
    const Varn::Vector<Varn::ScreenMode> modes = {Mode(2560, 1440),   Mode(1280, 720),      Mode(1920, 1080),
                                                  Mode(1920, 1080, 4, 144), Mode(1024, 600), Mode(800, 600),
                                                  Mode(1600, 900, 2), Mode(1024, 768),    Mode(1023, 768)};
    std::string values;
    for (const Varn::UtfString& value : Tarvik::CollectVideoModes(modes))
        values += Text(value) + " ";
    EXPECT_EQ(values, "1024x768:32 1280x720:32 1920x1080:32 2560x1440:32 ");
    EXPECT_TRUE(Tarvik::CollectVideoModes({Mode(800, 600), Mode(1920, 1080, 3)}).empty());

    Tarvik::CompleteVideoModeEntry({Mode(1920, 1080), Mode(1280, 720)});
    Tarvik::SettingsListEntry entry;
    ASSERT_TRUE(Tarvik::FindSettingsListEntry("video_mode", entry));
    ASSERT_EQ(entry.m_values.size(), 2u);
    EXPECT_EQ(Text(entry.m_values[0]), "1280x720:32");
    EXPECT_TRUE(entry.m_labelIds == entry.m_values);
    EXPECT_EQ(Text(entry.m_defaultValue), "1920x1080:32");
}

TEST(SettingsCatalogueTest, TheChinaVariantOffersItsTwoLanguages)
{
    const Tarvik::OptionList dictionary = {"ENGLISH", "GERMAN", "FRENCH"};
    const struct
    {
        bool china;
        const char* values;
    } CASES[] = {{false, "ENGLISH GERMAN FRENCH "}, {true, "CHINESE_SP CHINESE_TR "}};
    for (const auto& c : CASES)
    {
        Tarvik::CompleteLanguagesEntry(dictionary, "GERMAN", c.china);
        Tarvik::SettingsListEntry entry;
        ASSERT_TRUE(Tarvik::FindSettingsListEntry("languages", entry));
        std::string values;
        for (const Varn::UtfString& value : entry.m_values)
            values += Text(value) + " ";
        EXPECT_EQ(values, c.values);
        ASSERT_EQ(entry.m_labelIds.size(), entry.m_values.size());
        for (const Varn::UtfString& label : entry.m_labelIds)
            EXPECT_EQ(Text(label), "gui/menu/settings_language");
        EXPECT_EQ(Text(entry.m_defaultValue), "GERMAN");
        EXPECT_FALSE(entry.m_externalValue);
    }
}

// ---- the screens

class SilentSource : public Varn::AudioSource
{
public:
    SilentSource() : Varn::AudioSource(nullptr, Varn::AudioFormat(), 0, nullptr) {}
    int32_t Start() override { return 0; }
    int32_t Stop() override { return 0; }
    int32_t Pause() override { return 0; }
    int32_t Resume() override { return 0; }
    uint32_t GetQueuedBufferCount() override { return 0; }
    void ApplyVolume() override {}
    void SubmitBuffer(Varn::AudioBuffer*, bool) override {}
};

// Plays nothing; notes every play and stop, and hands out sources so that
// a stop has something to stop.
class RecordingSounds : public Varn::SoundLibrary
{
public:
    explicit RecordingSounds(Varn::AudioManager* manager) : Varn::SoundLibrary(manager) {}
    Varn::IntrusivePtr<Varn::AudioSource> Play(Varn::IdString sound, Varn::AudioBus bus) override
    {
        m_log.push_back("play " + std::string(sound.GetString()) + " " +
                        std::to_string(static_cast<int>(bus)));
        return Varn::IntrusivePtr<Varn::AudioSource>(new SilentSource());
    }
    int32_t Stop(Varn::IntrusivePtr<Varn::AudioSource>& source) override
    {
        m_log.push_back("stop");
        source = Varn::IntrusivePtr<Varn::AudioSource>();
        return 0;
    }
    std::vector<std::string> m_log;
};

class FixedModes : public Tarvik::DisplayModeSource
{
public:
    int32_t FindOutput(const Varn::UtfString&) override { return 0; }
    int32_t GetModeList(int32_t, Varn::Vector<Varn::ScreenMode>& modes, uint32_t) override
    {
        modes = {Mode(1920, 1080), Mode(1280, 720), Mode(800, 600)};
        return 0;
    }
    int32_t GetOutputName(int32_t, Varn::UtfString& name) override
    {
        name = "test";
        return 0;
    }
    bool GetCurrentResolution(const Varn::UtfString&, uint32_t&, uint32_t&) override { return false; }
};

class TestSettingsScreen : public SettingsMenuScreen
{
public:
    TestSettingsScreen(Varn::GuiScene& scene, Varn::Cms::Node& owner, Tarvik::PlayerInfoCollection& players,
                       bool inMission, Varn::SoundLibrary* sounds, Tarvik::DisplayModeSource* modes)
        : SettingsMenuScreen(scene, owner, players, inMission, sounds, modes)
    {
        LoadGraphicPresets();
    }

protected:
    Varn::IntrusivePtr<Varn::SeekableStream> OpenPresetFile() const override
    {
        return TextStream(VarnTest::ReadMenuFixture("../../data/data/scripts/config/graphic_presets.dat"));
    }
};

// Nodes of the types the screens address, recording what reaches them.
class RecordingNode : public Varn::Cms::Node
{
public:
    explicit RecordingNode(const char* type) : m_type(type)
    {
        const auto note = [this](const char* what) { return [this, what](Varn::Cms::Message&) { m_log.push_back(what); }; };
        RegisterHandler(Varn::GetTypeId<Tarvik::SettingsChangedMsg>(), note("settings changed"));
        RegisterHandler(Varn::GetTypeId<Tarvik::RestartMissionMsg>(), note("restart"));
        RegisterHandler(Varn::GetTypeId<Tarvik::ResumeGameMsg>(), note("resume"));
        RegisterHandler(Varn::GetTypeId<Tarvik::EnterGameplayStateMsg>(), note("enter gameplay"));
    }
    const char* GetTypeName() const override { return m_type; }
    uint32_t GetTypeId() const override { return HashString(m_type); }
    std::vector<std::string> m_log;

private:
    const char* m_type;
};

class SettingsHarness : public VarnTest::MainMenuHarness
{
protected:
    SettingsHarness()
        : m_audio(new Varn::AudioNull(nullptr)), m_audioManager(m_audio.get()), m_sounds(&m_audioManager),
          m_mission("Mission"), m_server("ListenServerState")
    {
        for (const char* file : {"gui/menu/settings.gui", "gui/menu/gamma_size.gui", "gui/menu/gamma.gui",
                                 "gui/menu/screen_size.gui", "gui/menu/help_and_options.gui",
                                 "gui/popup/changing_difficulty.gui"})
        {
            Varn::MemoryStream stream;
            VarnTest::FillMenuStream(stream, ReadFile(VarnTest::GameDataPath(file)));
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        m_router.RegisterNode(&m_mission);
        m_router.RegisterNode(&m_server);
        m_config->Set("disable_save", "1");
        AddLeadingPlayer(Player("anna", true));
        for (const char* name : {"gui/menu/main_menu", "gui/menu/credits"})
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
        for (const char* name : {Tarvik::GammaSizeScreen::BOTH, Tarvik::GammaSizeScreen::GAMMA,
                                 Tarvik::GammaSizeScreen::SCREEN_SIZE})
            m_menu->AddScreen(Varn::MakeShared<Tarvik::GammaSizeScreen>(name));
    }
    ~SettingsHarness() override
    {
        m_menu->CloseAll();
        Steps(*m_menu, 2);
        m_router.UnregisterNode(&m_server);
        m_router.UnregisterNode(&m_mission);
        for (const char* key : {"disable_save", "volume_music", "volume_sfx", "volume_dialog", "vibrations",
                                "r_gamma", "r_screen_size", "mouse_sensitivity", "gamma_size", "r_textures_quality",
                                "variant"})
            m_config->Set(key, "");
        Tarvik::DifficultyDb::DestroyInstance();
    }

    // The settings screen, shown over the main menu and settled.
    Varn::SharedPtr<TestSettingsScreen> ShowSettings(bool inMission = false)
    {
        if (!m_settings)
        {
            m_settings = Varn::MakeShared<TestSettingsScreen>(*m_scene, m_root, m_players, inMission, &m_sounds,
                                                              &m_modes);
            m_menu->AddScreen(m_settings);
        }
        m_menu->ShowScreen("gui/menu/main_menu");
        Steps(*m_menu, 30);
        m_menu->ShowScreen(SettingsMenuScreen::NAME);
        Steps(*m_menu, 30);
        EXPECT_EQ(Current(*m_menu), SettingsMenuScreen::NAME);
        return m_settings;
    }
    Varn::GuiScrollList* Rows() const
    {
        return dynamic_cast<Varn::GuiScrollList*>(m_settings->GetNavNode(Varn::IdString("scroll_list")));
    }
    Varn::GuiNavNode* Row(const char* key) const
    {
        Varn::GuiScrollList* rows = Rows();
        return rows != nullptr && rows->GetListMachine() != nullptr ? rows->GetListMachine()->FindNode(key)
                                                                    : nullptr;
    }
    // The option the row shows: its selected one while it has the focus,
    // else the one it keeps in view (and selects when it takes the focus).
    std::string Shown(const char* key) const
    {
        auto* row = dynamic_cast<Varn::GuiScrollList*>(Row(key));
        if (row == nullptr || row->GetListMachine() == nullptr)
            return "<none>";
        const Varn::GuiNavNode* selected = row->GetListMachine()->GetSelectedNode();
        return selected != nullptr ? selected->GetName().c_str() : row->GetFocusItem().c_str();
    }
    // The player moves a row onto one of its options.
    void Choose(const char* key, const char* value)
    {
        auto* row = dynamic_cast<Varn::GuiScrollList*>(Row(key));
        ASSERT_NE(row, nullptr) << key;
        Varn::GuiNavNode* option = row->GetListMachine()->FindNode(value);
        ASSERT_NE(option, nullptr) << key << " " << value;
        row->GetListMachine()->SelectNode(option);
    }
    void Slide(const char* key, float value)
    {
        auto* slider = dynamic_cast<Varn::GuiSliderNode*>(Row(key));
        ASSERT_NE(slider, nullptr) << key;
        slider->SetValue(value);
    }
    void OpenTab(const char* tab)
    {
        auto* header = dynamic_cast<Varn::GuiScrollList*>(m_settings->GetNavNode(Varn::IdString("settings_group")));
        ASSERT_NE(header, nullptr);
        Varn::GuiNavNode* button = header->GetListMachine()->FindNode(tab);
        ASSERT_NE(button, nullptr) << tab;
        ASSERT_TRUE(button->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, KEYBOARD));
        Steps(*m_menu, 1);
        ASSERT_EQ(Text(m_settings->GetCurrentTab()), tab);
    }
    // Selected, then Accept, as the player presses a button.
    void Press(Varn::MenuScreen& screen, const char* path)
    {
        Varn::GuiNavNode* node = screen.GetNavNode(Varn::IdString(path));
        ASSERT_NE(node, nullptr) << path;
        screen.SelectNode(path);
        node->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, KEYBOARD);
    }
    // Steps until the confirm's saves (answered on the task pool) have
    // ended, then a few more for what follows to be delivered.
    void Settle()
    {
        EXPECT_TRUE(VarnTest::Eventually(
            [&]
            {
                Step(*m_menu);
                m_router.Update(DT);
                return !m_settings->IsSaving();
            }));
        for (int i = 0; i < 3; ++i)
        {
            Step(*m_menu);
            m_router.Update(DT);
        }
    }
    std::vector<std::string> Received() const { return m_mission.m_log; }

    // A mission played at "normal" of three difficulties, whose campaign
    // progress records the given one (none when the mission was started
    // straight from the command line).
    void PlayAtNormal(const char* recorded)
    {
        Tarvik::DifficultyDb& difficulties = *Tarvik::DifficultyDb::CreateInstance();
        for (const char* name : {"easy", "normal", "hard"})
        {
            Varn::SharedPtr<Tarvik::DifficultyDef> def = Varn::MakeShared<Tarvik::DifficultyDef>();
            def->name = name;
            def->localization = Varn::UtfString("COMMON_difficulty_") + name;
            difficulties.AddDifficulty(def);
        }
        ASSERT_TRUE(difficulties.SetDifficulty("normal"));
        Tarvik::PlayerInfo anna = Leading();
        anna.SetCurrentCampaignName("main_story");
        AddCampaign("main_story", {"m1", "m2"});
        anna.PatchCampaignsProgress();
        ASSERT_NE(anna.GetCampaignProgress("main_story"), nullptr);
        anna.GetCampaignProgress("main_story")->difficulty = recorded;
        AddLeadingPlayer(anna);
    }

    static constexpr Varn::GuiInputDevice KEYBOARD{0, 0};
    Varn::IntrusivePtr<Varn::AudioBase> m_audio;
    Varn::AudioManager m_audioManager;
    RecordingSounds m_sounds;
    FixedModes m_modes;
    RecordingNode m_mission;
    RecordingNode m_server;
    Varn::SharedPtr<TestSettingsScreen> m_settings;
};

TEST_F(SettingsHarness, SettingsScreenConfirmWithoutChangeNeverSaves)
{
    // Gamma and border absent, present, and changed by one earlier visit.
    const struct
    {
        const char* gamma;
        const char* size;
    } CASES[] = {{nullptr, nullptr}, {"1.3", "0.02"}, {"0.9", nullptr}};
    ShowSettings();
    for (const auto& c : CASES)
    {
        // Absent at first: this test's process has not set them yet.
        if (c.gamma != nullptr)
            m_config->Set("r_gamma", c.gamma);
        if (c.size != nullptr)
            m_config->Set("r_screen_size", c.size);
        ShowSettings();
        OpenTab("graphics");
        Press(*m_settings, "button_confirm");
        const std::string name = c.gamma != nullptr ? c.gamma : "absent";
        EXPECT_FALSE(m_settings->IsSaving()) << name;
        EXPECT_EQ(Pending(), "gui/menu/main_menu") << name;
        Settle();
        EXPECT_TRUE(Received().empty()) << name;
    }
}

TEST_F(SettingsHarness, SettingsScreenConfirmedMusicVolumeIsWrittenSavedAndAnnouncedOnce)
{
    ShowSettings();
    OpenTab("sound");
    // Two steps Left from 1: the float steps end just below 0.8.
    for (int step = 0; step < 2; ++step)
        ASSERT_TRUE(Row("volume_music")->OnInput(2, KEYBOARD));
    EXPECT_EQ(ConfigText("volume_music"), "<none>") << "a preview is no confirm";
    EXPECT_NEAR(m_audio->GetMusicVolume(), 0.8f, 1e-6f);
    Press(*m_settings, "button_confirm");
    EXPECT_EQ(ConfigText("volume_music"), "0.800000012");
    EXPECT_EQ(ConfigText("volume_sfx"), "<none>") << "an untouched slider writes nothing";
    EXPECT_TRUE(m_settings->IsChanged());
    Settle();
    EXPECT_EQ(Received(), std::vector<std::string>{"settings changed"});
    EXPECT_EQ(m_server.m_log, std::vector<std::string>{"settings changed"});
    EXPECT_EQ(Current(*m_menu), "gui/menu/main_menu");
}

TEST_F(SettingsHarness, SettingsScreenConfirmedValuesPersistForTheNextStart)
{
    // A new user's home: the saves are really stored this time.
    m_config->Set("disable_save", "0");
    Tarvik::SaveRequestProcessor saves;
    m_router.RegisterNode(&saves);
    ShowSettings();
    OpenTab("advance_graphics");
    Choose("r_shadow_quality", "medium");
    OpenTab("sound");
    for (int step = 0; step < 2; ++step)
        ASSERT_TRUE(Row("volume_music")->OnInput(2, KEYBOARD));
    Press(*m_settings, "button_confirm");
    ASSERT_TRUE(VarnTest::Eventually(
        [&]
        {
            Step(*m_menu);
            m_router.Update(DT);
            saves.Update();
            return !m_settings->IsSaving();
        }));
    m_router.UnregisterNode(&saves);
    std::string stored;
    for (const auto& file : std::filesystem::recursive_directory_iterator(VarnTest::TempHome()))
        if (file.path().filename() == "config.cfg")
            stored = VarnTest::ReadFile(file.path().string());
    // The configuration writer quotes every value.
    EXPECT_NE(stored.find("set volume_music \"0.800000012\"\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("set r_shadow_quality \"medium\"\n"), std::string::npos) << stored;

    // The next start reads the file into an empty configuration.
    m_config->Clear();
    Varn::MemoryStream file;
    VarnTest::FillMenuStream(file, stored);
    Varn::Config::Load(*m_config, file);
    m_menu->CloseAll();
    Steps(*m_menu, 2);
    m_settings = Varn::SharedPtr<TestSettingsScreen>();
    ShowSettings();
    OpenTab("advance_graphics");
    EXPECT_EQ(Shown("r_shadow_quality"), "medium");
    OpenTab("sound");
    auto* music = dynamic_cast<Varn::GuiSliderNode*>(Row("volume_music"));
    ASSERT_NE(music, nullptr);
    EXPECT_FLOAT_EQ(music->GetValue(), 0.8f);
}

TEST_F(SettingsHarness, SettingsScreenBackDropsChangesAndSubScreensKeepThem)
{
    ShowSettings();
    Choose("vibrations", "0");
    EXPECT_EQ(Text(m_settings->GetPendingValue("vibrations")), "0");
    // To the gamma screen and back: the unconfirmed choice stays.
    OpenTab("graphics");
    Press(*m_settings, "scroll_list");
    ASSERT_NE(Row("r_gamma"), nullptr);
    Row("r_gamma")->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, KEYBOARD);
    Steps(*m_menu, 10);
    ASSERT_EQ(Current(*m_menu), "gui/menu/gamma");
    Press(*m_menu->GetCurrentScreen(), "button_back");
    Steps(*m_menu, 10);
    ASSERT_EQ(Current(*m_menu), SettingsMenuScreen::NAME);
    EXPECT_EQ(Text(m_settings->GetCurrentTab()), "gameplay");
    EXPECT_EQ(Shown("vibrations"), "0");
    // Back writes nothing; the next entry starts from the configuration.
    Press(*m_settings, "button_back");
    EXPECT_EQ(Pending(), "gui/menu/main_menu");
    EXPECT_EQ(ConfigText("vibrations"), "<none>");
    ShowSettings();
    EXPECT_EQ(Shown("vibrations"), "1");
    // Confirmed, it is written.
    Choose("vibrations", "0");
    Press(*m_settings, "button_confirm");
    EXPECT_EQ(ConfigText("vibrations"), "0");
}

// Every list and slider row of the game's settings carries the two arrows
// its navigation expects; an arrow of a list row steps the option in view.
TEST_F(SettingsHarness, SettingsScreenRowsCarryTheirArrows)
{
    ShowSettings();
    for (const char* tab : {"gameplay", "graphics", "advance_graphics", "sound"})
    {
        OpenTab(tab);
        Varn::GuiNavMachine* rows = Rows()->GetListMachine();
        for (const Varn::UtfString& key : m_settings->GetRowKeys())
        {
            const bool button = key == "r_gamma" || key == "r_screen_size";
            for (const char* arrow : {".scroll_button_1", ".scroll_button_2"})
                EXPECT_EQ(rows->FindNode(Varn::IdString(key + arrow)) != nullptr, !button)
                    << Text(key) << arrow;
        }
    }
    OpenTab("gameplay");
    const std::string before = Shown("vibrations");
    Varn::GuiNavNode* next = Rows()->GetListMachine()->FindNode(Varn::IdString("vibrations.scroll_button_2"));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, KEYBOARD));
    EXPECT_NE(Shown("vibrations"), before);
}

TEST_F(SettingsHarness, SettingsScreenHealthBarRowsCountOnlyRealChanges)
{
    const struct
    {
        const char* key;
        uint32_t bit;
    } ROWS[] = {{"healthbar_player", Tarvik::HEALTH_BAR_PLAYER},
                {"healthbar_units", Tarvik::HEALTH_BAR_UNITS},
                {"healthbar_towers", Tarvik::HEALTH_BAR_TOWERS},
                {"healthbar_bosses", Tarvik::HEALTH_BAR_BOSSES}};
    for (const auto& row : ROWS)
    {
        const uint32_t before = Leading().health_bars;
        ShowSettings();
        Press(*m_settings, "button_confirm");
        EXPECT_FALSE(m_settings->IsSaving()) << row.key;
        ShowSettings();
        const bool on = (before & row.bit) != 0;
        Choose(row.key, on ? "0" : "1");
        Press(*m_settings, "button_confirm");
        EXPECT_TRUE(m_settings->IsSaving()) << row.key;
        EXPECT_EQ(Leading().health_bars, before ^ row.bit) << row.key;
        Settle();
    }
}

TEST_F(SettingsHarness, SettingsScreenCancelWalksOutToTheTabsThenBack)
{
    ShowSettings();
    ASSERT_TRUE(m_settings->SelectNode("scroll_list"));
    const struct
    {
        const char* focused;
        const char* pending;
    } STEPS[] = {{"settings_group", ""}, {"button_back", ""}, {"button_back", "gui/menu/main_menu"}};
    for (const auto& step : STEPS)
    {
        EXPECT_TRUE(m_settings->GetNavMachine()->OnInput(Varn::GUI_NAV_INPUT_CANCEL, KEYBOARD, true));
        EXPECT_EQ(Text(m_settings->GetNavMachine()->GetSelectedNode()->GetName()), step.focused);
        EXPECT_EQ(Pending(), step.pending);
    }
}

TEST_F(SettingsHarness, SettingsScreenInAMissionAsksBeforeADifficultyRestart)
{
    PlayAtNormal("normal");
    ShowSettings(true);
    ASSERT_EQ(Text(m_settings->GetRowKeys().front()), "difficulty");
    EXPECT_EQ(Shown("difficulty"), "normal");
    Choose("difficulty", "hard");
    EXPECT_TRUE(m_settings->IsDifficultyPopup());
    Choose("difficulty", "normal");
    EXPECT_FALSE(m_settings->IsDifficultyPopup()) << "the current difficulty again asks nothing";
    Choose("difficulty", "hard");
    Steps(*m_menu, 1);
    auto* confirm = dynamic_cast<Varn::GuiButtonNode*>(m_settings->GetNavNode(Varn::IdString("button_confirm")));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(Text(confirm->GetPopupContentId()), "gui/popup/changing_difficulty");
    // The first press asks, "button_yes" goes on.
    Press(*m_settings, "button_confirm");
    EXPECT_TRUE(confirm->IsPopupPending());
    EXPECT_FALSE(m_settings->IsSaving());
    Steps(*m_menu, 10);
    Varn::Menu* popup = m_settings->GetPopupMenu();
    ASSERT_TRUE(popup != nullptr && popup->GetCurrentScreen() != nullptr);
    EXPECT_EQ(Text(popup->GetCurrentScreen()->GetName()), "gui/popup/popup_template_2buttons");
    Press(*popup->GetCurrentScreen(), "button_yes");
    EXPECT_TRUE(m_settings->IsSaving());
    EXPECT_EQ(Text(Leading().GetCampaignProgress("main_story")->difficulty), "hard");
    Settle();
    // No mission in progress: the mission restarts where it is.
    EXPECT_EQ(Received(), (std::vector<std::string>{"restart", "settings changed"}));
    EXPECT_EQ(m_server.m_log, (std::vector<std::string>{"resume", "settings changed"}));
    EXPECT_EQ(Current(*m_menu), SettingsMenuScreen::NAME) << "the restart replaces the menu";
}

TEST_F(SettingsHarness, SettingsScreenInAMissionKeepsItWhenTheDifficultyStaysAsPlayed)
{
    // The progress knows no difficulty; the row shows the one in play.
    PlayAtNormal("");
    ShowSettings(true);
    EXPECT_EQ(Shown("difficulty"), "normal");
    const bool shake = Leading().camera_shake;
    Choose("camera_shake", shake ? "0" : "1");
    Press(*m_settings, "button_confirm");
    EXPECT_TRUE(m_settings->IsSaving());
    Settle();
    EXPECT_EQ(Leading().camera_shake, !shake);
    EXPECT_EQ(Text(Leading().GetCampaignProgress("main_story")->difficulty), "");
    EXPECT_EQ(Received(), std::vector<std::string>{"settings changed"});
    EXPECT_EQ(Current(*m_menu), "gui/menu/main_menu") << "confirmed, the settings go back";
}

TEST_F(SettingsHarness, SettingsListenersPreviewVolumesAndBackRestoresTheBuses)
{
    m_config->Set("volume_sfx", "0.5");
    Tarvik::ApplyVolumeSettings(m_sounds);
    ShowSettings();
    OpenTab("sound");
    for (float value : {0.6f, 0.7f, 0.8f})
        Slide("volume_sfx", value);
    EXPECT_NEAR(m_audio->GetSfxVolume(), 0.8f, 1e-6f);
    EXPECT_EQ(m_sounds.m_log, (std::vector<std::string>{"play machines/tower_build 0", "stop",
                                                         "play machines/tower_build 0", "stop",
                                                         "play machines/tower_build 0"}));
    // The music slider plays nothing and stops the effects' sample.
    m_sounds.m_log.clear();
    Slide("volume_music", 0.3f);
    EXPECT_EQ(m_sounds.m_log, std::vector<std::string>{"stop"});
    Slide("volume_dialog", 0.4f);
    EXPECT_EQ(m_sounds.m_log.back(), "play voice_over/generic/dialog_pilot_air_support_ready 2");
    // Leaving the slider stops its sample.
    m_sounds.m_log.clear();
    Row("volume_dialog")->SetSelected(true);
    Row("volume_dialog")->SetSelected(false);
    EXPECT_EQ(m_sounds.m_log.front(), "stop");
    Press(*m_settings, "button_back");
    EXPECT_NEAR(m_audio->GetSfxVolume(), 0.5f, 1e-6f);
    EXPECT_NEAR(m_audio->GetMusicVolume(), 1.0f, 1e-6f);
    EXPECT_NEAR(m_audio->GetDialogVolume(), 1.0f, 1e-6f);
    EXPECT_EQ(ConfigText("volume_sfx"), "0.5");
}

TEST_F(SettingsHarness, SettingsListenersVolumeKeysReachTheBusesFromAnyWriter)
{
    std::atomic<Varn::SoundLibrary*> holder{nullptr};
    m_config->Set("volume_music", "0.25");
    Tarvik::BindVolumeSettings(holder, &m_sounds);
    EXPECT_EQ(holder.load(), &m_sounds);
    EXPECT_NEAR(m_audio->GetMusicVolume(), 0.25f, 1e-6f);
    const struct
    {
        const char* key;
        const char* text;
        float (Varn::AudioBase::*get)();
        float volume;
    } CASES[] = {{"volume_sfx", "0.75", &Varn::AudioBase::GetSfxVolume, 0.75f},
                 {"volume_dialog", "0.125", &Varn::AudioBase::GetDialogVolume, 0.125f},
                 {"volume_music", "1.5", &Varn::AudioBase::GetMusicVolume, 1.0f},
                 {"volume_sfx", "loud", &Varn::AudioBase::GetSfxVolume, 0.0f}};
    for (const auto& c : CASES)
    {
        m_config->Set(c.key, c.text);
        EXPECT_NEAR((m_audio.get()->*c.get)(), c.volume, 1e-6f) << c.key << " " << c.text;
    }
    Tarvik::UnbindVolumeSettings();
    m_config->Set("volume_sfx", "0.5");
    EXPECT_NEAR(m_audio->GetSfxVolume(), 0.0f, 1e-6f) << "unbound, the bus stays";
}

TEST_F(SettingsHarness, SettingsListenersPresetsFillAndAdvancedChoicesMakeCustom)
{
    ShowSettings();
    OpenTab("graphics");
    EXPECT_EQ(Shown("graphic_preset"), "custom") << "the defaults are no preset";
    EXPECT_EQ(Shown("video_mode"), "1920x1080:32");
    // A preset written through, the hidden water reflections with it.
    Choose("graphic_preset", "high");
    EXPECT_EQ(Text(m_settings->GetPendingValue("r_ambient_occlusion")), "hbao+");
    Press(*m_settings, "button_confirm");
    EXPECT_EQ(ConfigText("r_water_reflections"), "1");
    EXPECT_EQ(ConfigText("r_ambient_occlusion"), "hbao+");
    EXPECT_EQ(ConfigText("r_shadow_quality"), "<none>") << "a default is not written";
    Settle();
    ShowSettings();
    OpenTab("graphics");
    EXPECT_EQ(Shown("graphic_preset"), "high");
    Choose("graphic_preset", "low");
    EXPECT_EQ(Text(m_settings->GetPendingValue("r_shadow_quality")), "low");
    Choose("graphic_preset", "custom");
    EXPECT_EQ(Text(m_settings->GetPendingValue("r_shadow_quality")), "low") << "custom copies nothing";
    OpenTab("advance_graphics");
    EXPECT_EQ(Shown("r_textures_quality"), "low");
    EXPECT_EQ(Shown("r_shadow_quality"), "low");
    Choose("r_textures_quality", "medium");
    EXPECT_EQ(Text(m_settings->GetPendingValue("graphic_preset")), "custom");
    Choose("r_textures_quality", "low");
    EXPECT_EQ(Text(m_settings->GetPendingValue("graphic_preset")), "custom") << "even when it equals a preset";
    // Confirmed and entered again, the configuration is found to be "low".
    Press(*m_settings, "button_confirm");
    Settle();
    ShowSettings();
    OpenTab("graphics");
    EXPECT_EQ(Shown("graphic_preset"), "low");
}

TEST_F(SettingsHarness, SettingsListenersOptionPressesChangeNothingTabPressesOpenTheTab)
{
    ShowSettings();
    auto* row = dynamic_cast<Varn::GuiScrollList*>(Row("vibrations"));
    ASSERT_NE(row, nullptr);
    Varn::GuiNavNode* option = row->GetListMachine()->FindNode("0");
    ASSERT_NE(option, nullptr);
    option->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, KEYBOARD);
    EXPECT_EQ(Text(m_settings->GetPendingValue("vibrations")), "1");
    OpenTab("sound");
    EXPECT_EQ(Text(m_settings->GetNavMachine()->GetSelectedNode()->GetName()), "scroll_list");
    EXPECT_EQ(Text(m_settings->GetRowKeys().front()), "volume_music");
}

TEST_F(SettingsHarness, SettingsListenersMouseSensitivityIsWrittenAtOnceAndBackRestoresIt)
{
    m_config->Set("mouse_sensitivity", "1.5");
    ShowSettings();
    Slide("mouse_sensitivity", 3.0f);
    EXPECT_EQ(ConfigText("mouse_sensitivity"), "3");
    Press(*m_settings, "button_back");
    EXPECT_EQ(ConfigText("mouse_sensitivity"), "1.5");
}

// Choosing a language makes it the dictionary's at once (the menu's texts
// follow it) and writes nothing; Back brings the language of the screen's
// entry back.
TEST_F(SettingsHarness, SettingsListenersALanguagePreviewSwitchesAtOnceAndBackUndoesIt)
{
    const bool ownDictionary = Varn::Dictionary::Instance() == nullptr;
    if (ownDictionary)
        Varn::Dictionary::CreateInstance();
    Varn::Dictionary& dictionary = *Varn::Dictionary::Instance();
    Varn::MemoryStream csv;
    VarnTest::FillMenuStream(csv, "ID;ENGLISH;GERMAN\ngui/menu/settings_language;English;Deutsch\n");
    ASSERT_EQ(0, dictionary.LoadCsv(csv, ";", "menu_localizations.csv"));
    ASSERT_TRUE(dictionary.SetLanguage("ENGLISH"));
    const auto language = [&dictionary]()
    { return Text(dictionary.GetLanguages()[dictionary.GetCurrentLanguage()]); };
    ShowSettings();
    EXPECT_EQ(Shown("languages"), "ENGLISH");

    Choose("languages", "GERMAN");
    EXPECT_EQ(language(), "GERMAN");
    EXPECT_EQ(Text(m_settings->GetPendingValue("languages")), "GERMAN");
    EXPECT_EQ(ConfigText("languages"), "<none>") << "a preview is no confirm";

    Press(*m_settings, "button_back");
    EXPECT_EQ(language(), "ENGLISH");
    EXPECT_EQ(ConfigText("languages"), "<none>");
    if (ownDictionary)
        Varn::Dictionary::DestroyInstance();
}

// ---- help and options

class HelpOptionsHarness : public SettingsHarness
{
protected:
    Varn::SharedPtr<Tarvik::HelpAndOptionsScreen> ShowHelp(const std::string& entries, bool inMission,
                                                              const char* back = "gui/menu/main_menu")
    {
        const Varn::IntrusivePtr<Varn::SeekableStream> stream = TextStream(entries);
        auto screen = Varn::MakeShared<Tarvik::HelpAndOptionsScreen>(back, m_players, inMission, stream.get());
        m_menu->AddScreen(screen);
        m_menu->ShowScreen(Tarvik::HelpAndOptionsScreen::NAME);
        Steps(*m_menu, 10);
        EXPECT_EQ(Current(*m_menu), Tarvik::HelpAndOptionsScreen::NAME);
        return screen;
    }
    static std::string Entries(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "COMMON_entry_" + std::to_string(i) + " \"gui/menu/credits\"\n";
        return text;
    }
    static std::string Labels(const Tarvik::HelpAndOptionsScreen& screen)
    {
        std::string labels;
        for (const Varn::UtfString& label : screen.GetEntryLabels())
            labels += Text(label) + " ";
        return labels;
    }
};

TEST_F(HelpOptionsHarness, HelpOptionsEntriesDependOnTheMissionAndTheVariant)
{
    const std::string file = "COMMON_Settings \"gui/menu/settings\"\nCOMMON_About \"gui/menu/about\"\n"
                             "COMMON_Credits \"gui/menu/credits\"\n"
                             "COMMON_Reset_campaign_progres \"gui/menu/reset_campaign\"\nCOMMON_Back \"back\"\n";
    const struct
    {
        bool inMission;
        const char* variant;
        const char* labels;
    } CASES[] = {
        {false, "", "COMMON_Settings COMMON_About COMMON_Credits COMMON_Reset_campaign_progres COMMON_Back "},
        {true, "", "COMMON_Settings COMMON_About COMMON_Credits COMMON_Back "},
        {false, "china", "COMMON_Settings COMMON_Reset_campaign_progres COMMON_Back "},
        {false, "chinese", "COMMON_Settings COMMON_About COMMON_Credits COMMON_Reset_campaign_progres COMMON_Back "},
    };
    for (const auto& c : CASES)
    {
        m_config->Set("variant", c.variant);
        const Varn::IntrusivePtr<Varn::SeekableStream> stream = TextStream(file);
        const Tarvik::HelpAndOptionsScreen screen("gui/menu/main_menu", m_players, c.inMission, stream.get());
        EXPECT_EQ(Labels(screen), c.labels) << c.inMission << " " << c.variant;
    }
    // The game's own file in both menus.
    const Varn::IntrusivePtr<Varn::SeekableStream> game =
        TextStream(VarnTest::ReadMenuFixture("../../data/data/scripts/menu/help_and_options.dat"));
    EXPECT_EQ(Tarvik::HelpAndOptionsScreen("gui/menu/pause", m_players, true, game.get()).GetEntryLabels().size(), 6u);
}

TEST_F(HelpOptionsHarness, HelpOptionsFrameAndSpacingFollowTheEntryCount)
{
    const struct
    {
        int entries;
        const char* frame;
        float spacing;
    } CASES[] = {{4, "small_frame", 15.0f},    {5, "medium_frame", 15.0f},   {6, "medium_frame", 7.0f},
                 {7, "main_menu_frame", 10.0f}, {8, "main_menu_frame", 7.0f}, {3, "main_menu_frame", 10.0f},
                 {0, "main_menu_frame", 10.0f}};
    for (const auto& c : CASES)
    {
        ShowHelp(Entries(c.entries), false);
        Varn::MenuScreen& screen = *m_menu->GetCurrentScreen();
        auto* list = dynamic_cast<Varn::GuiScrollList*>(screen.GetNavNode(Varn::IdString("scroll_list_0")));
        ASSERT_NE(list, nullptr);
        for (const char* frame : {"small_frame", "medium_frame", "main_menu_frame"})
            EXPECT_EQ(list->GetItem().GetItem(frame)->IsVisible(), std::string(frame) == c.frame)
                << c.entries << " " << frame;
        EXPECT_FLOAT_EQ(list->GetSpacing(), c.spacing) << c.entries;
        EXPECT_EQ(list->GetItemNames().size(), static_cast<size_t>(c.entries));
        m_menu->ShowScreen("gui/menu/main_menu");
        Steps(*m_menu, 10);
    }
}

TEST_F(HelpOptionsHarness, HelpOptionsCancelAndTheControlsEntry)
{
    const std::string entries = "COMMON_Controls \"gui/menu/controls\"\nCOMMON_Back \"back\"\n";
    const struct
    {
        uint8_t device;
        const char* controls;
    } DEVICES[] = {{0, "gui/menu/controls"}, {2, "gui/menu/controls"}, {1, "gui/menu/controls_pad"}};
    for (const auto& d : DEVICES)
    {
        auto screen = ShowHelp(entries, true, "gui/menu/pause");
        screen->SetLastDevice(Varn::GuiInputDevice{d.device, 0});
        EXPECT_TRUE(screen->OnEntry("COMMON_Controls"));
        EXPECT_EQ(Pending(), d.controls) << static_cast<int>(d.device);
        EXPECT_FALSE(screen->OnEntry("COMMON_nothing"));
    }
    auto screen = ShowHelp(entries, true, "gui/menu/pause");
    EXPECT_TRUE(screen->GetNavMachine()->OnInput(Varn::GUI_NAV_INPUT_CANCEL, KEYBOARD, true));
    EXPECT_EQ(Pending(), "gui/menu/pause");
    // Without a back entry Cancel is taken and does nothing.
    screen = ShowHelp("COMMON_Controls \"gui/menu/controls\"\n", true, "gui/menu/pause");
    EXPECT_TRUE(screen->GetNavMachine()->OnInput(Varn::GUI_NAV_INPUT_CANCEL, KEYBOARD, true));
    EXPECT_EQ(Pending(), "");
}

// ---- gamma and screen size

TEST_F(SettingsHarness, GammaSizeBackRestoresConfirmKeeps)
{
    const struct
    {
        const char* press;
        const char* gamma;
    } CASES[] = {{"button_back", "1.39999998"}, {"button_confirm", "0.800000"}};
    for (const auto& c : CASES)
    {
        m_config->Set("r_gamma", "1.4");
        m_menu->ShowScreen("gui/menu/main_menu");
        Steps(*m_menu, 10);
        m_menu->ShowScreen(Tarvik::GammaSizeScreen::GAMMA);
        Steps(*m_menu, 10);
        Varn::MenuScreen& screen = *m_menu->GetCurrentScreen();
        auto* gamma = dynamic_cast<Varn::GuiSliderNode*>(screen.GetNavNode(Varn::IdString("gamma")));
        ASSERT_NE(gamma, nullptr);
        EXPECT_FLOAT_EQ(gamma->GetValue(), 1.4f);
        gamma->SetValue(0.8f);
        EXPECT_EQ(ConfigText("r_gamma"), "0.800000") << "the gamma applies at once";
        Press(screen, c.press);
        EXPECT_EQ(ConfigText("r_gamma"), c.gamma) << c.press;
        EXPECT_EQ(Pending(), "gui/menu/main_menu");
    }
}

TEST_F(SettingsHarness, GammaSizeTheSizeSliderRunsAgainstTheBorder)
{
    const struct
    {
        const char* stored;
        float shown;
    } CASES[] = {{"0.02", 0.03f}, {"", 0.05f}, {"0.2", 0.0f}, {"-1", 0.05f}};
    for (const auto& c : CASES)
    {
        m_config->Set("r_screen_size", c.stored);
        m_menu->ShowScreen(Tarvik::GammaSizeScreen::BOTH);
        Steps(*m_menu, 10);
        Varn::MenuScreen& screen = *m_menu->GetCurrentScreen();
        auto* size = dynamic_cast<Varn::GuiSliderNode*>(screen.GetNavNode(Varn::IdString("size.screen_size")));
        ASSERT_NE(size, nullptr);
        EXPECT_NEAR(size->GetValue(), c.shown, 1e-6f) << c.stored;
        m_menu->CloseAll();
        Steps(*m_menu, 2);
    }
    m_menu->ShowScreen(Tarvik::GammaSizeScreen::SCREEN_SIZE);
    Steps(*m_menu, 10);
    Varn::MenuScreen& screen = *m_menu->GetCurrentScreen();
    auto* size = dynamic_cast<Varn::GuiSliderNode*>(screen.GetNavNode(Varn::IdString("size.screen_size")));
    ASSERT_NE(size, nullptr);
    size->SetValue(0.0f);
    EXPECT_EQ(ConfigText("r_screen_size"), "0.050000");
    // Shown first of all (no history), confirm opens the main menu and notes it.
    Press(screen, "button_confirm");
    EXPECT_EQ(Pending(), "gui/menu/main_menu");
    EXPECT_EQ(ConfigText("gamma_size"), "1");
}

TEST_F(SettingsHarness, GammaSizeAKeptGammaMakesTheSettingsSave)
{
    ShowSettings();
    OpenTab("graphics");
    Row("r_gamma")->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, KEYBOARD);
    Steps(*m_menu, 10);
    ASSERT_EQ(Current(*m_menu), "gui/menu/gamma");
    auto* gamma = dynamic_cast<Varn::GuiSliderNode*>(m_menu->GetCurrentScreen()->GetNavNode(Varn::IdString("gamma")));
    ASSERT_NE(gamma, nullptr);
    gamma->SetValue(1.2f);
    Press(*m_menu->GetCurrentScreen(), "button_confirm");
    Steps(*m_menu, 10);
    ASSERT_EQ(Current(*m_menu), SettingsMenuScreen::NAME);
    EXPECT_TRUE(m_settings->IsChanged());
    Press(*m_settings, "button_confirm");
    EXPECT_TRUE(m_settings->IsSaving());
    Settle();
    EXPECT_EQ(Received(), std::vector<std::string>{"settings changed"});
}
} // namespace
