#pragma once
// What the tests of the controls, player selection and campaign reset
// screens share: the mission menus' harness with the game's definitions of
// these screens and their popups loaded, and the game's default bindings
// (the "default_*" keys of the initial configuration) in the configuration.
#include "tarvik/MissionMenusSupport.h"
#include "tarvik/app/AppStateMsgs.h"

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace VarnTest
{
// Records the changes of bindings that reach the router, as
// "<player id> <preset>".
class ControlerChangeRecorder : public RecordingNode
{
public:
    ControlerChangeRecorder()
    {
        Listen<Tarvik::ChangeControlerMsg>([](Tarvik::ChangeControlerMsg& message)
                                          { return std::to_string(message.m_playerId) + " " +
                                                   std::to_string(message.m_preset); });
    }
};

class ControlsMenusHarness : public MissionMenusHarness
{
protected:
    ControlsMenusHarness()
    {
        LoadDefaultBindings();
        for (const char* file : {"gui/menu/controls.gui", "gui/menu/controls_keyboard.gui", "gui/menu/controls_pad.gui",
                                 "gui/menu/controls_pad_asian.gui", "gui/menu/player_select.gui",
                                 "gui/menu/reset_campaign.gui", "gui/popup/declain_changes.gui",
                                 "gui/popup/choose_different_controlers.gui", "gui/popup/reset_campaign.gui"})
        {
            Varn::MemoryStream stream;
            FillMenuStream(stream, ReadFile(GameDataPath(file)));
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        // Screens opened from the ones under test.
        m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>("gui/menu/help_and_options"));
        m_changes.Record(m_changeLog);
        m_router.RegisterNode(&m_changes);
    }
    ~ControlsMenusHarness() override { m_router.UnregisterNode(&m_changes); }

    // The "default_*" lines of the game's initial configuration.
    void LoadDefaultBindings()
    {
        std::ifstream in(std::string(VARN_TEST_DATA_DIR) + "/../../data/conf/initial_config_win32.cfg");
        const std::regex line("^set (default_[a-z0-9_]+) \"([^\"]*)\"");
        std::string text;
        int count = 0;
        while (std::getline(in, text))
        {
            std::smatch match;
            if (std::regex_search(text, match, line))
            {
                m_config->Set(match[1].str().c_str(), match[2].str().c_str());
                ++count;
            }
        }
        EXPECT_GT(count, 50);
    }

    // The leading player with the devices given.
    void LeadWith(const std::vector<Varn::ControllerId>& devices, const char* campaign = "main_story")
    {
        Varn::User user;
        user.id = "lead";
        user.name = "Lead";
        user.controllers.assign(devices.begin(), devices.end());
        Tarvik::PlayerInfo player(user, true);
        player.SetCurrentCampaignName(campaign);
        AddLeadingPlayer(player);
    }
    // The menu on a plain screen first, so that the screen under test has
    // one below it in the history.
    void OpenFrom(const char* previous, const Varn::UtfString& screen)
    {
        m_menu->ShowScreen(previous);
        Steps(*m_menu, 6);
        m_menu->ShowScreen(screen);
        Steps(*m_menu, 6);
        ASSERT_EQ(Current(*m_menu), screen.c_str());
    }

    ControlerChangeRecorder m_changes;
    std::vector<std::string> m_changeLog;
};
} // namespace VarnTest
