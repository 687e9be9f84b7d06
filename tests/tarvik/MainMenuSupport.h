#pragma once
// What the main menu, information screen and developer menu tests share:
// the menu harness with the game's own definitions of those screens and of
// the popups loaded, a menu state that is never entered (the screens' sender
// and device source), a router on which a stand-in of the controller state
// records what the screens send, and a main menu whose entry file, user
// services and input device the test chooses.
#include "tarvik/MenuHarness.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/MenuState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/menu/MainMenuScreen.h"
#include "tarvik/menu/Menu.h"
#include "varn/UniquePtr.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Node.h"
#include "varn/cms/Router.h"

#include <string>
#include <vector>

namespace VarnTest
{
inline std::string GameDataPath(const std::string& name)
{
    return std::string(VARN_TEST_DATA_DIR) + "/../../data/data/" + name;
}

// Receives what the screens send where the controller state would.
class ControllerStandIn : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("ControllerState")
    ControllerStandIn()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::LeaveSignInAndMoveToNextStateMsg>(),
                        [this](Varn::Cms::Message&) { m_received.push_back("leave sign-in"); });
    }
    std::vector<std::string> m_received;
};

class UnenteredMenuState : public Tarvik::MenuState
{
public:
    explicit UnenteredMenuState(Tarvik::PlayerInfoCollection& players)
        : Tarvik::MenuState(players, "gui/menu/main_menu")
    {
    }
    ~UnenteredMenuState() override { LeaveAndJoin(); }
};

class TestMainMenu : public Tarvik::MainMenuScreen
{
public:
    TestMainMenu(Tarvik::MenuState& state, Tarvik::PlayerInfoCollection& players,
                 Tarvik::MissionListManager& missions)
        : Tarvik::MainMenuScreen(state, players, nullptr, missions)
    {
    }

    std::string m_entries;
    EntryFilter m_filter;
    bool m_pad = false;

protected:
    Varn::IntrusivePtr<Varn::SeekableStream> OpenEntryFile() const override
    {
        auto* stream = new Varn::MemoryStream();
        FillMenuStream(*stream, m_entries);
        return Varn::IntrusivePtr<Varn::SeekableStream>(stream);
    }
    EntryFilter MakeEntryFilter() const override { return m_filter; }
    bool IsPadPlayer() const override { return m_pad; }
};

class MainMenuHarness : public MenuHarness
{
protected:
    MainMenuHarness() : m_state(m_players)
    {
        m_config = Varn::Config::Acquire();
        // The maps' folders are looked up by the data version.
        Tarvik::TarvikApp::SetDataVersion("1");
        for (const char* file :
             {"gui/menu/main_menu.gui", "gui/menu/credits.gui", "gui/menu/about.gui", "gui/menu/extra_content.gui",
              "gui/menu/campaign_list.gui",
              "gui/menu/help_and_options.gui",
              "gui/popup/popup_template_1button.gui", "gui/popup/popup_template_2buttons.gui"})
        {
            Varn::MemoryStream stream;
            FillMenuStream(stream, ReadFile(GameDataPath(file)));
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        Tarvik::CampaignsDb::CreateInstance();
        m_router.RegisterNode(&m_root);
        m_router.RegisterNode(&m_controller);
        m_menu = new Tarvik::Menu(*m_scene, true, nullptr);
    }
    ~MainMenuHarness() override
    {
        m_menu->CloseAll();
        m_menu = nullptr;
        m_router.UnregisterNode(&m_controller);
        m_router.UnregisterNode(&m_root);
        Tarvik::CampaignsDb::DestroyInstance();
        for (const char* key : {"developer_gui", "benchmark_autoplay", "campaign_name", "map"})
            m_config->Set(key, "");
    }

    // A campaign of missions played one after the other.
    static void AddCampaign(const char* name, const std::vector<const char*>& missions, bool userContent = false)
    {
        Tarvik::CampaignFlow flow;
        flow.campaign_name = name;
        flow.is_user_content = userContent;
        const char* previous = nullptr;
        for (const char* mission : missions)
        {
            Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
            rule->name = mission;
            if (previous != nullptr)
            {
                rule->mission_requirement.push_back(previous);
                flow.MissionInfos.back()->next_mission.push_back(mission);
            }
            flow.MissionInfos.push_back(rule);
            previous = mission;
        }
        EXPECT_TRUE(Tarvik::CampaignsDb::Instance()->AddCampaign(flow)) << name;
    }

    void AddLeadingPlayer(const Tarvik::PlayerInfo& info)
    {
        m_players.Lock();
        EXPECT_TRUE(m_players.UpdatePlayer(info));
        m_players.Unlock();
    }
    static Tarvik::PlayerInfo Player(const char* id, bool leading)
    {
        Varn::User user;
        user.id = id;
        return Tarvik::PlayerInfo(user, leading);
    }
    Tarvik::PlayerInfo Leading()
    {
        m_players.Lock();
        const Tarvik::PlayerInfo copy = *m_players.GetLeadingPlayer();
        m_players.Unlock();
        return copy;
    }

    // The main menu (made once, registered on the router) shown afresh with
    // these entries and settled.
    Varn::SharedPtr<TestMainMenu> ShowMainMenu(const std::string& entries)
    {
        if (!m_mainMenu)
        {
            m_mainMenu = Varn::MakeShared<TestMainMenu>(m_state, m_players, m_missions);
            m_root.RegisterNode(m_mainMenu.get());
            m_menu->AddScreen(m_mainMenu);
        }
        m_mainMenu->m_entries = entries;
        m_menu->ShowScreen(Tarvik::MainMenuScreen::NAME);
        Steps(*m_menu, 20);
        EXPECT_EQ(Current(*m_menu), Tarvik::MainMenuScreen::NAME);
        return m_mainMenu;
    }
    // The next ShowMainMenu makes a new main menu, the shown one closed.
    void ForgetMainMenu()
    {
        m_menu->CloseAll();
        Steps(*m_menu, 20);
        m_mainMenu = Varn::SharedPtr<TestMainMenu>();
    }
    std::string Pending() const
    {
        return m_menu->GetPendingScreen() != nullptr ? m_menu->GetPendingScreen()->GetName().c_str() : "";
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    Tarvik::PlayerInfoCollection m_players;
    Tarvik::MissionListManager m_missions;
    UnenteredMenuState m_state;
    Varn::Cms::Router m_router;
    Varn::Cms::Node m_root;
    ControllerStandIn m_controller;
    Varn::IntrusivePtr<Tarvik::Menu> m_menu;
    Varn::SharedPtr<TestMainMenu> m_mainMenu;
};
} // namespace VarnTest
