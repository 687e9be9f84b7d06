// The player selection on the desktop with the keyboard and a virtual pad:
// the lists, the players' controllers, the second player made on confirm,
// the next step by the opening screen, the back table, and the trip to the
// controls screen and back; on a console, the second player joining by the
// pad's start button.
#include "tarvik/ControlsMenusSupport.h"
#include "tarvik/menu/screen/ControlsScreen.h"
#include "support/VirtualPad.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/menu/screen/PlayerSelectScreen.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/compat/pad/PadDevices.h"
#include "varn/compat/window/EventPump.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/input/InputEvent.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/user/SignIn.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
using Tarvik::PlayerSelectScreen;
using Varn::ControllerId;

// An application that hears the input context, as the game's does: its
// input listeners receive the devices' events.
class ListeningApplication : public Varn::ApplicationAbstract
{
public:
    ListeningApplication() { m_inputContext = Varn::InputContextWin32::Instance(); }
};

class PlayerSelectTest : public VarnTest::ControlsMenusHarness
{
protected:
    // platform: the "platform" key's value, read once per process when the
    // screen is made; empty keeps the desktop's.
    explicit PlayerSelectTest(const char* platform = "")
    {
        if (*platform != '\0')
            m_config->Set("platform", platform);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        EXPECT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER))
            << SDL_GetError();
        Varn::GamepadSlots::Reset();
        EXPECT_TRUE(Varn::EventPump::Start());
        EXPECT_NE(Varn::InputContextWin32::Create(), nullptr);
        // An application with a store id: the sign-in service is the store's.
        m_application.reset(new ListeningApplication());
        m_application->SetDescription(Varn::ApplicationDesc("Game", "1", 480, 0, 0));
        Varn::SignIn* service = Varn::SignIn::Instance();
        EXPECT_NE(service, nullptr);
        // The leader signs in with every device there is, as the sign-in state does.
        Varn::SignInRequest request;
        request.controllers = {ControllerId::Keyboard(), ControllerId::Mouse()};
        service->SignInUser(request);
        Varn::Vector<Varn::User> users;
        service->GetUsers(users);
        // The service lives as long as the process: the user just made is the last.
        EXPECT_FALSE(users.empty());
        m_leader = users.back();
        for (const char* name : {"gui/menu/difficulty", "gui/menu/intro", "gui/menu/campaign_list",
                                 "gui/menu/custom_scenario", "gui/menu/workshop", "gui/menu/extra_content"})
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
        m_select = Varn::MakeShared<PlayerSelectScreen>(m_root, m_players);
        m_menu->AddScreen(m_select);
    }
    ~PlayerSelectTest() override
    {
        CloseMenu();
        m_application.reset();
        Varn::InputContextWin32::Destroy();
        VarnTest::DetachVirtualPad(m_pad);
        Varn::GamepadSlots::Reset();
        Varn::EventPump::Stop();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    void Pump(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            Varn::WindowMessage message;
            while (Varn::EventPump::PeekMessage(message, nullptr))
                Varn::EventPump::DispatchMessage(message);
            Varn::InputContextWin32::Instance()->Update(DT);
        }
    }
    // A virtual pad, listed by the input context once it has seen it.
    ControllerId PlugPad()
    {
        m_pad = VarnTest::AttachVirtualPad("player select pad");
        EXPECT_NE(m_pad, nullptr) << SDL_GetError();
        for (int i = 0; i < 30; ++i)
        {
            Pump(1);
            Varn::Vector<Varn::Controller*> controllers;
            Varn::InputContextWin32::Instance()->GetControllers(controllers);
            for (Varn::Controller* controller : controllers)
                if (controller->GetId().type == Varn::CONTROLLER_PAD)
                    return controller->GetId();
        }
        ADD_FAILURE() << "the pad was never listed";
        return ControllerId();
    }
    void LeadSignedIn(const char* campaign)
    {
        Tarvik::PlayerInfo player(m_leader, true);
        player.SetCurrentCampaignName(campaign);
        player.GetCampaignsProgress().AddCampaign(campaign);
        player.health_bars = 15;
        player.camera_shake = false;
        player.laser_autoaim = false;
        player.GetKeyConfig().BindCodeToKey(Tarvik::KEYBOARD, Tarvik::INPUT_PAUSE, 80);
        AddLeadingPlayer(player);
    }
    std::string Text(const char* path) const
    {
        const auto* text = dynamic_cast<const Varn::GuiTextLine*>(m_select->GetRoot()->GetItem(path));
        return text != nullptr ? text->GetContent().c_str() : "";
    }
    Varn::GuiButtonNode* Confirm() const
    {
        return dynamic_cast<Varn::GuiButtonNode*>(m_select->GetNavNode(Varn::IdString("button_confirm")));
    }
    void PressButton(const char* path)
    {
        m_select->OnNavEvent(m_select->GetRoot()->GetItem(path), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    }

    std::unique_ptr<Varn::ApplicationAbstract> m_application;
    Varn::User m_leader;
    SDL_Joystick* m_pad = nullptr;
    Varn::SharedPtr<PlayerSelectScreen> m_select;
};

TEST_F(PlayerSelectTest, KeyboardAndPadGiveTwoPlayersAndTheNextStepFollowsTheDifficultyScreen)
{
    AddFlow(SixMissions("main_story_multiplayer"));
    const ControllerId pad = PlugPad();
    ASSERT_EQ(pad.type, Varn::CONTROLLER_PAD);
    const std::string keyboard = PlayerSelectScreen::ControllerText(ControllerId::Keyboard()).c_str();
    const std::string padText = PlayerSelectScreen::ControllerText(pad).c_str();
    EXPECT_EQ(keyboard, "ControllerId( 0, 0 )");

    const struct
    {
        const char* from;
        const char* campaign;
        const char* shows;
        std::vector<std::string> sent;
    } cases[] = {{"gui/menu/difficulty", "dlc_1_multiplayer", "gui/menu/intro", {}},
                 {"gui/menu/difficulty", "dlc_2", "gui/menu/mission_select", {}},
                 {"gui/menu/campaign_list", "dlc_3", "gui/menu/extra_campaign_mission_select", {}},
                 {"gui/menu/main_menu", "dlc_1_multiplayer", "gui/menu/mission_select", {}},
                 {"gui/menu/difficulty", "main_story_multiplayer", "", {"gameplay 0 m1"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.from) + " " + c.campaign);
        m_sent.clear();
        LeadSignedIn(c.campaign);
        OpenFrom(c.from, PlayerSelectScreen::NAME);
        Steps(*m_menu, 3);
        EXPECT_EQ(m_select->GetLabels(), (Varn::Vector<Varn::UtfString>{"COMMON_controller_gamepad1",
                                                                         "COMMON_controller_keyboard"}));
        EXPECT_EQ(m_select->GetFirstController(), keyboard.c_str());
        EXPECT_EQ(m_select->GetSecondController(), padText.c_str());
        EXPECT_EQ(Text("player2.name"), "guest");
        // Two different controllers: a press confirms.
        EXPECT_TRUE(Confirm()->GetPopupGuiId().empty());

        PressButton("button_confirm");
        Steps(*m_menu, 2);
        m_router.Update(0.0f);
        EXPECT_EQ(Pending(), c.shows);
        EXPECT_EQ(m_sent, c.sent);
        EXPECT_TRUE(m_select->IsFinished());

        m_players.Lock();
        ASSERT_EQ(m_players.GetCount(), 2u);
        const Tarvik::PlayerInfo lead = *m_players.GetLeadingPlayer();
        const Tarvik::PlayerInfo* found = nullptr;
        for (size_t i = 0; i < m_players.GetCount(); ++i)
            if (!m_players.GetPlayer(i)->IsLeading())
                found = m_players.GetPlayer(i);
        ASSERT_NE(found, nullptr);
        const Tarvik::PlayerInfo second = *found;
        m_players.Unlock();
        // Each player has exactly its own devices.
        EXPECT_EQ(lead.GetDevices(), (Varn::Vector<ControllerId>{ControllerId::Keyboard(), ControllerId::Mouse()}));
        EXPECT_EQ(second.GetDevices(), Varn::Vector<ControllerId>{pad});
        EXPECT_NE(second.GetUserId(), lead.GetUserId());
        EXPECT_EQ(second.GetControllerPreset(), Tarvik::PAD2);
        EXPECT_EQ(lead.GetControllerPreset(), Tarvik::KEYBOARD);
        EXPECT_EQ(second.GetKeyConfig().GetPresets(), lead.GetKeyConfig().GetPresets());
        EXPECT_EQ(second.GetCurrentCampaignName(), c.campaign);
        EXPECT_TRUE(second.GetCampaignsProgress().HasCampaignProgress(c.campaign));
        EXPECT_EQ(second.health_bars, 15u);
        EXPECT_FALSE(second.camera_shake);
        EXPECT_FALSE(second.laser_autoaim);
        Steps(*m_menu, 6);
    }
    EXPECT_EQ(LeadProgress()->missionInProgress, "m1");
    EXPECT_EQ(Leading().GetCurrentMissionName(), "m1");
}

TEST_F(PlayerSelectTest, WithOnlyTheKeyboardConfirmOnlyAsksForAnotherController)
{
    LeadSignedIn("dlc_2");
    OpenFrom("gui/menu/difficulty", PlayerSelectScreen::NAME);
    Steps(*m_menu, 3);
    EXPECT_EQ(m_select->GetLabels(), Varn::Vector<Varn::UtfString>{"COMMON_controller_keyboard"});
    EXPECT_EQ(m_select->GetFirstController(), m_select->GetSecondController());
    EXPECT_EQ(Confirm()->GetPopupGuiId(), "gui/popup/popup_template_1button");
    EXPECT_EQ(Confirm()->GetPopupContentId(), "gui/popup/choose_different_controlers");
    EXPECT_TRUE(Confirm()->GetPopupConfirmationNode().empty());
    m_players.Lock();
    EXPECT_EQ(m_players.GetCount(), 1u);
    m_players.Unlock();
}

TEST_F(PlayerSelectTest, BackGoesWhereTheOpeningScreenLeads)
{
    LeadSignedIn("dlc_2");
    const struct
    {
        const char* from;
        const char* shows;
    } cases[] = {{"gui/menu/campaign_list", "gui/menu/campaign_list"},
                 {"gui/menu/custom_scenario", "gui/menu/extra_content"},
                 {"gui/menu/extra_campaign_mission_select", "gui/menu/campaign_list"},
                 {"gui/menu/workshop", "gui/menu/workshop"},
                 {"gui/menu/difficulty", "gui/menu/main_menu"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.from);
        OpenFrom(c.from, PlayerSelectScreen::NAME);
        PressButton("button_back");
        EXPECT_EQ(Pending(), c.shows);
        Steps(*m_menu, 6);
    }
}

TEST_F(PlayerSelectTest, TheControlsTripEditsTheChosenControllerAndKeepsBothChoices)
{
    const ControllerId pad = PlugPad();
    LeadSignedIn("dlc_2");
    auto controls = Varn::MakeShared<Tarvik::ControlsScreen>(m_root, m_players);
    m_menu->AddScreen(controls);
    OpenFrom("gui/menu/difficulty", PlayerSelectScreen::NAME);
    Steps(*m_menu, 3);
    PressButton("player2.button_rearrange_controls");
    Steps(*m_menu, 8);
    ASSERT_EQ(Current(*m_menu), Tarvik::ControlsScreen::NAME);
    EXPECT_TRUE(controls->IsFromPlayerSelection());
    EXPECT_EQ(controls->GetEditedPreset(), Tarvik::PAD2);
    auto* list =
        dynamic_cast<Varn::GuiScrollList*>(controls->GetNavNode(Varn::IdString("scroll_controler_list")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemNames(), Varn::Vector<Varn::UtfString>{"gui/menu/controls_pad2"});

    controls->OnNavEvent(controls->GetRoot()->GetItem("button_back"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    Steps(*m_menu, 8);
    ASSERT_EQ(Current(*m_menu), PlayerSelectScreen::NAME);
    EXPECT_EQ(m_select->GetFirstController(), PlayerSelectScreen::ControllerText(ControllerId::Keyboard()));
    EXPECT_EQ(m_select->GetSecondController(), PlayerSelectScreen::ControllerText(pad));
    auto* second = dynamic_cast<Varn::GuiScrollList*>(m_select->GetNavNode(Varn::IdString("player2.controllers")));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetListMachine()->GetSelectedNode(), nullptr);
    EXPECT_EQ(second->GetListMachine()->GetSelectedNode()->GetItem().GetName(), "COMMON_controller_gamepad1");
}

// On a console the lists only show the devices: a second player joins by
// pressing start on a free pad and signing in with it.
class PlayerSelectConsoleTest : public PlayerSelectTest
{
protected:
    PlayerSelectConsoleTest() : PlayerSelectTest("ps4") {}

    size_t UserCount() const
    {
        Varn::Vector<Varn::User> users;
        Varn::SignIn::Instance()->GetUsers(users);
        return users.size();
    }
    bool Visible(const char* path) const
    {
        const Varn::GuiItem* item = m_select->GetRoot()->GetItem(path);
        return item != nullptr && item->IsVisible();
    }
    void PadStart()
    {
        SDL_JoystickSetVirtualButton(m_pad, SDL_CONTROLLER_BUTTON_START, 1);
        Pump(1);
        SDL_JoystickSetVirtualButton(m_pad, SDL_CONTROLLER_BUTTON_START, 0);
        Pump(1);
        Steps(*m_menu, 3);
    }
};

TEST_F(PlayerSelectConsoleTest, AStartPressOnAFreePadSignsInTheSecondPlayerAndOnlyThatPressCounts)
{
    ASSERT_EQ(Tarvik::TarvikApp::GetPlatform(), 5) << "the platform was read before the test set it";
    const ControllerId pad = PlugPad();
    ASSERT_EQ(pad.type, Varn::CONTROLLER_PAD);
    LeadSignedIn("dlc_2");
    OpenFrom("gui/menu/difficulty", PlayerSelectScreen::NAME);
    Steps(*m_menu, 3);
    // Both lists show the devices and take no choice; the second panel asks
    // for start.
    for (const char* list : {"player1.controllers", "player2.controllers"})
    {
        auto* node = dynamic_cast<Varn::GuiScrollList*>(m_select->GetNavNode(Varn::IdString(list)));
        ASSERT_NE(node, nullptr) << list;
        EXPECT_FALSE(node->IsEnabled()) << list;
    }
    EXPECT_TRUE(m_select->GetSecondController().empty());
    EXPECT_FALSE(Visible("player2.controllers"));
    EXPECT_TRUE(Visible("player2.label_press_select_to_join"));
    EXPECT_EQ(Confirm()->GetPopupContentId(), "gui/popup/choose_different_controlers");

    const size_t users = UserCount();
    const struct
    {
        const char* name;
        ControllerId device;
        Varn::KeyCode code;
    } ignored[] = {{"another pad button", pad, 256},
                   {"start from the mouse", ControllerId::Mouse(), 266},
                   {"a key of the keyboard", ControllerId::Keyboard(), 13}};
    for (const auto& press : ignored)
    {
        SCOPED_TRACE(press.name);
        Varn::InputContextWin32::Instance()->Broadcast(
            Varn::InputEvent::MakeButtonDown(press.device, press.code));
        Steps(*m_menu, 3);
        EXPECT_TRUE(m_select->GetSecondController().empty());
        EXPECT_EQ(UserCount(), users);
    }

    // Start on the pad: the sign-in gives the pad a user of its own, who
    // becomes the second player.
    PadStart();
    EXPECT_EQ(m_select->GetSecondController(), PlayerSelectScreen::ControllerText(pad));
    EXPECT_EQ(m_select->GetFirstController(), PlayerSelectScreen::ControllerText(ControllerId::Keyboard()));
    ASSERT_EQ(UserCount(), users + 1);
    EXPECT_TRUE(Visible("player2.controllers"));
    EXPECT_FALSE(Visible("player2.label_press_select_to_join"));
    EXPECT_TRUE(Confirm()->GetPopupGuiId().empty());
    // A second press while the player is set asks for nobody.
    PadStart();
    EXPECT_EQ(UserCount(), users + 1);

    PressButton("button_confirm");
    Steps(*m_menu, 2);
    EXPECT_EQ(Pending(), "gui/menu/mission_select");
    m_players.Lock();
    ASSERT_EQ(m_players.GetCount(), 2u);
    const Tarvik::PlayerInfo* second = nullptr;
    for (size_t i = 0; i < m_players.GetCount(); ++i)
        if (!m_players.GetPlayer(i)->IsLeading())
            second = m_players.GetPlayer(i);
    ASSERT_NE(second, nullptr);
    const Varn::Vector<ControllerId> devices = second->GetDevices();
    const Varn::UtfString secondId = second->GetUserId();
    const Varn::UtfString leadId = m_players.GetLeadingPlayer()->GetUserId();
    m_players.Unlock();
    EXPECT_EQ(devices, Varn::Vector<ControllerId>{pad});
    EXPECT_NE(secondId, leadId);
}

TEST_F(PlayerSelectConsoleTest, TheLeadersOnlyPadCannotJoinASecondTime)
{
    ASSERT_EQ(Tarvik::TarvikApp::GetPlatform(), 5) << "the platform was read before the test set it";
    const ControllerId pad = PlugPad();
    // The leader plays with the pad alone.
    Varn::SignInRequest request;
    request.controllers = {pad};
    request.userId = m_leader.id;
    Varn::SignIn::Instance()->AssignControllers(request);
    m_leader.controllers = {pad};
    LeadSignedIn("dlc_2");
    OpenFrom("gui/menu/difficulty", PlayerSelectScreen::NAME);
    Steps(*m_menu, 3);
    const size_t users = UserCount();
    PadStart();
    Steps(*m_menu, 3);
    EXPECT_TRUE(m_select->GetSecondController().empty());
    EXPECT_EQ(UserCount(), users);
    EXPECT_TRUE(Visible("player2.label_press_select_to_join"));
}
} // namespace
