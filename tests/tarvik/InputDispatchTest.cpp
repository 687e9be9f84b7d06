// labels: unit
// Scripted device events through the game input dispatcher of a two-player
// world: keys bound together, held movement keys, the pause key with and
// without an open action menu, blocked input, devices that nobody owns,
// sticks, triggers, and the mouse aiming through a camera looking down on
// the ship's plane.
#include "tarvik/InputDispatchSupport.h"
#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/hud/HudElements.h"

#include "engine/OverlaySupport.h"
#include "support/LogCapture.h"

#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudCrosshair.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "varn/entity/Camera.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/gui/overlay/ConsoleGui.h"
#include "varn/input/win32/InputContextWin32.h"

#include <cmath>

namespace
{
using namespace VarnTest;
using Varn::ControllerId;

constexpr int32_t LEFT_STICK = 0;
constexpr int32_t RIGHT_STICK = 1;
constexpr int32_t LEFT_TRIGGER = 0;
constexpr int32_t RIGHT_TRIGGER = 1;

// A crosshair that also keeps the points as they arrive, before clamping.
class RecordingCrosshair : public Tarvik::HudCrosshair
{
public:
    RecordingCrosshair() : HudCrosshair(nullptr, nullptr, nullptr, 1)
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::CrosshairMoveMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& move = static_cast<Tarvik::CrosshairMoveMsg&>(message);
                            m_points.emplace_back(move.m_x, move.m_y);
                        });
    }
    std::vector<std::pair<float, float>> m_points;
};

class InputDispatchTest : public InputWorldTest
{
protected:
    void SetUp() override
    {
        InputWorldTest::SetUp();
        MakeDispatcher();
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_dispatcher.get());
        m_dispatcher = nullptr;
        InputWorldTest::TearDown();
    }
    void MakeDispatcher()
    {
        m_dispatcher = new Tarvik::GameInputDispatcher(m_world.get(), &m_players);
        m_router->RegisterNode(m_dispatcher.get());
    }

    float MoveX(size_t index = 0) { return Controller(index).GetMoveAxis().x; }
    void Down(const ControllerId& device, Varn::KeyCode key) { m_dispatcher->OnButtonDown(device, key); }
    void Up(const ControllerId& device, Varn::KeyCode key) { m_dispatcher->OnButtonUp(device, key); }

    Varn::IntrusivePtr<Tarvik::GameInputDispatcher> m_dispatcher;
};

TEST_F(InputDispatchTest, TwoKeysOnOneCodeHoldItUntilBothAreUp)
{
    Down(KEYBOARD_ID, KEY_A);
    Down(KEYBOARD_ID, KEY_LEFT);
    EXPECT_EQ(-1.0f, MoveX());
    Up(KEYBOARD_ID, KEY_A);
    EXPECT_EQ(-1.0f, MoveX());
    Up(KEYBOARD_ID, KEY_LEFT);
    EXPECT_EQ(0.0f, MoveX());

    // A key pressed twice keeps one state; its release lets the code go.
    Down(KEYBOARD_ID, KEY_A);
    Down(KEYBOARD_ID, KEY_A);
    const Tarvik::GameInputStateSet* set =
        m_dispatcher->FindStateSet(Tarvik::GameInputDispatcher::LEADING_SET, Tarvik::INPUT_MOVE_LEFT);
    ASSERT_NE(nullptr, set);
    size_t statesOfA = 0;
    for (const Tarvik::GameInputState& state : *set)
        statesOfA += state.key == KEY_A ? 1 : 0;
    EXPECT_EQ(1u, statesOfA);
    Up(KEYBOARD_ID, KEY_A);
    EXPECT_EQ(0.0f, MoveX());
}

TEST_F(InputDispatchTest, ReleasingOneOfTwoHeldDirectionsMovesTheOtherWayAgain)
{
    Down(KEYBOARD_ID, KEY_RIGHT);
    EXPECT_EQ(1.0f, MoveX());
    Down(KEYBOARD_ID, KEY_LEFT);
    EXPECT_EQ(-1.0f, MoveX());
    Up(KEYBOARD_ID, KEY_LEFT);
    EXPECT_EQ(1.0f, MoveX());
    Up(KEYBOARD_ID, KEY_RIGHT);
    EXPECT_EQ(0.0f, MoveX());
}

TEST_F(InputDispatchTest, ButtonsSetTheirBitsOnlyAtFullPressAndTellTheCrosshair)
{
    const Varn::IntrusivePtr<RecordingCrosshair> crosshair(new RecordingCrosshair());
    m_router->RegisterNode(crosshair.get());
    Down(KEYBOARD_ID, KEY_SPACE);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_SHOOT | Tarvik::INPUT_CHARGE), Controller(0).GetInputFlags());
    EXPECT_EQ(Varn::CONTROLLER_KEYBOARD, crosshair->GetLastDeviceKind());
    // Anything but exactly 1 is a release for a button.
    m_dispatcher->HandleGameInput(KEYBOARD_ID, Tarvik::INPUT_SHOOT, 0.99f, KEY_SPACE);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_CHARGE), Controller(0).GetInputFlags());
    Down(PAD_SECOND, PAD_BUTTON_A);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_SHOOT), Controller(1).GetInputFlags());
    EXPECT_EQ(Varn::CONTROLLER_PAD, crosshair->GetLastDeviceKind());
    m_router->UnregisterNode(crosshair.get());
}

TEST_F(InputDispatchTest, ACodeWithoutAStateSetIsLoggedAndAppliedUnmerged)
{
    // A saved configuration may carry a code this game does not know.
    const auto unknown = static_cast<Tarvik::GameInputCode>(0x800000);
    Tarvik::PlayerKeyConfig config = TestBindings();
    config.presets[Tarvik::KEYBOARD][KEY_W].push_back(unknown);
    PlayerAt(0).GetInfo().SetControllerPresets(config);
    LogCapture capture;
    Down(KEYBOARD_ID, KEY_W);
    const std::string log = capture.Take();
    EXPECT_NE(std::string::npos, log.find("There is no bucket for key8388608")) << log;
    EXPECT_EQ(0x800000u, Controller(0).GetInputFlags());
    EXPECT_EQ(1.0f, Controller(0).GetMoveAxis().y);
}

TEST_F(InputDispatchTest, MouseButtonsUseTheFirstKeyboardPresetWhateverThePlayersPreset)
{
    // The other player on keyboard and mouse, with preset 3 binding the left
    // button to build and preset 2 to shoot.
    Tarvik::PlayerInfo& second = PlayerAt(1).GetInfo();
    Tarvik::PlayerKeyConfig config = TestBindings();
    config.presets[Tarvik::KEYBOARD2][MOUSE_LEFT] = {Tarvik::INPUT_BUILD};
    second.SetControllerPresets(config);
    Varn::User user = second.GetUser();
    user.controllers.clear();
    user.controllers.push_back(MOUSE_ID);
    second.SetUser(user);
    second.SelectControllerPreset();
    ASSERT_EQ(Tarvik::KEYBOARD2, second.GetControllerPreset());
    Tarvik::PlayerInfo& lead = PlayerAt(0).GetInfo();
    user = lead.GetUser();
    user.controllers.clear();
    user.controllers.push_back(KEYBOARD_ID);
    lead.SetUser(user);

    Down(MOUSE_ID, MOUSE_LEFT);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_SHOOT), Controller(1).GetInputFlags());
    EXPECT_EQ(0u, Controller(0).GetInputFlags());
}

// The console window open over the mission, on the sample data's screen.
class OpenConsole : public VarnTest::OverlayTestBase
{
public:
    OpenConsole()
    {
        SetUp();
        LoadScreen("console.gui");
        m_console.reset(new Varn::ConsoleGui());
        m_console->SetScene(m_scene.get());
        m_console->Open();
    }
    ~OpenConsole() override
    {
        m_console.reset();
        Varn::Console::Instance().EnableBindings();
        TearDown();
    }
    void TestBody() override {}

    std::unique_ptr<Varn::ConsoleGui> m_console;
};

TEST_F(InputDispatchTest, KeysPressedIntoTheOpenConsoleAreNotTheGames)
{
    Down(KEYBOARD_ID, KEY_D);
    {
        OpenConsole console;
        ASSERT_TRUE(console.m_console->IsOpen());
        Down(KEYBOARD_ID, KEY_SPACE);
        EXPECT_EQ(0u, Controller(0).GetInputFlags());
        // Releases still count: a key held before the console opened lets go.
        Up(KEYBOARD_ID, KEY_D);
        EXPECT_EQ(0.0f, MoveX());
    }
    Down(KEYBOARD_ID, KEY_SPACE);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_SHOOT | Tarvik::INPUT_CHARGE), Controller(0).GetInputFlags());
}

TEST_F(InputDispatchTest, PauseReleaseClosesAnOpenActionMenuElsePausesAndClearsBothPlayersFlags)
{
    const Varn::IntrusivePtr<Tarvik::Hud> menu =
        Controller(0).GetHudElement(Tarvik::HudActionMenu::ELEMENT_ID);
    ASSERT_TRUE(menu);
    EXPECT_NE(menu.get(), Controller(1).GetHudElement(Tarvik::HudActionMenu::ELEMENT_ID).get());
    menu->ShowIfHidden();
    Down(PAD_SECOND, PAD_BUTTON_A);
    Down(KEYBOARD_ID, KEY_ESCAPE);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_PAUSE), Controller(0).GetInputFlags());
    Up(KEYBOARD_ID, KEY_ESCAPE);
    EXPECT_EQ(0u, Controller(0).GetInputFlags());
    EXPECT_EQ(0u, Controller(1).GetInputFlags());
    Flush();
    EXPECT_FALSE(menu->IsShown());
    EXPECT_TRUE(m_recorder->m_pauses.empty());

    // With the menu closed the same release pauses the game.
    Down(KEYBOARD_ID, KEY_ESCAPE);
    Up(KEYBOARD_ID, KEY_ESCAPE);
    Flush();
    EXPECT_EQ(std::vector<std::string>{"gui/menu/pause"}, m_recorder->m_pauses);

    // The other player's open menu is not the pressing player's to close.
    Controller(1).GetHudElement(Tarvik::HudActionMenu::ELEMENT_ID)->ShowIfHidden();
    Down(KEYBOARD_ID, KEY_ESCAPE);
    Up(KEYBOARD_ID, KEY_ESCAPE);
    Flush();
    EXPECT_EQ(2u, m_recorder->m_pauses.size());
    EXPECT_TRUE(Controller(1).GetHudElement(Tarvik::HudActionMenu::ELEMENT_ID)->IsShown());
}

TEST_F(InputDispatchTest, BlockedInputPausesOnlyInTheSurvivalIntermission)
{
    Down(KEYBOARD_ID, KEY_RIGHT);
    Controller(0).SetAimAxis(Varn::Math::Vector2<float>(0.5f, 0.25f));
    m_dispatcher->SetInputBlocked(true);
    // Blocking stops all movement at once; the aim stays.
    EXPECT_EQ(0.0f, MoveX());
    EXPECT_EQ(0.5f, Controller(0).GetAimAxis().x);

    Down(KEYBOARD_ID, KEY_D);
    EXPECT_EQ(0.0f, MoveX());
    Up(KEYBOARD_ID, KEY_ESCAPE);
    Flush();
    EXPECT_TRUE(m_recorder->m_pauses.empty());

    Tarvik::Mission mission(m_world.get(), nullptr);
    m_world->GetMissionService()->SetMission(&mission);
    mission.GetMissionFlow().m_survivalIntermissionRunning = true;
    Up(KEYBOARD_ID, KEY_ESCAPE);
    Flush();
    EXPECT_EQ(std::vector<std::string>{"gui/menu/pause"}, m_recorder->m_pauses);
    EXPECT_EQ(0u, Controller(0).GetInputFlags());
    m_world->GetMissionService()->SetMission(nullptr);

    m_dispatcher->SetInputBlocked(false);
    Down(KEYBOARD_ID, KEY_D);
    EXPECT_EQ(1.0f, MoveX());
}

TEST_F(InputDispatchTest, ResetForgetsHeldKeysOfBothPlayers)
{
    Down(KEYBOARD_ID, KEY_A);
    Down(KEYBOARD_ID, KEY_RIGHT);
    m_dispatcher->OnPadStick(PAD_SECOND, LEFT_STICK, 0.0f, 1.0f);
    EXPECT_EQ(1.0f, Controller(1).GetMoveAxis().y);
    m_dispatcher->ResetInputs();
    EXPECT_EQ(0.0f, MoveX());
    EXPECT_EQ(0.0f, Controller(1).GetMoveAxis().y);
    // Nothing held survives the reset: releasing the arrow brings no old key back.
    Up(KEYBOARD_ID, KEY_RIGHT);
    EXPECT_EQ(0.0f, MoveX());
}

class UnownedDeviceTest : public InputDispatchTest
{
protected:
    void SetUp() override
    {
        // The leading player on a pad, the other player on another one.
        SetUpWorld(MakeInfo("lead", true, {PAD_LEAD}), MakeInfo("second", false, {PAD_SECOND}));
        MakeDispatcher();
    }
};

TEST_F(UnownedDeviceTest, FirstKeyGivesKeyboardAndMouseToTheLeadingPlayer)
{
    ASSERT_EQ(Tarvik::PAD1, LeadingRecord().GetControllerPreset());
    Down(KEYBOARD_ID, KEY_D);
    Flush();
    const Tarvik::PlayerInfo lead = LeadingRecord();
    EXPECT_EQ((Varn::Vector<ControllerId>{KEYBOARD_ID, MOUSE_ID}), lead.GetDevices());
    EXPECT_EQ(Tarvik::KEYBOARD, lead.GetControllerPreset());
    ASSERT_EQ(1u, m_recorder->m_changes.size());
    EXPECT_EQ(lead.id, m_recorder->m_changes[0].first);
    EXPECT_EQ(Tarvik::KEYBOARD, m_recorder->m_changes[0].second);

    // Once the world has the change, the keyboard drives the leading player.
    RefreshWorld();
    Up(KEYBOARD_ID, KEY_D);
    Down(KEYBOARD_ID, KEY_D);
    Flush();
    EXPECT_EQ(1.0f, MoveX());
    EXPECT_EQ(1u, m_recorder->m_changes.size());
}

TEST_F(UnownedDeviceTest, AKeyPressFromTheInputContextLogsTheControllerChange)
{
    // The window layer hands its keys to the context, which queues them for
    // every listener; the server drains the queue on its own thread.
    Varn::InputContextWin32 input;
    input.AddListener(m_dispatcher.get());
    LogCapture capture;
    input.PostButtonDown(KEYBOARD_ID, KEY_D);
    EXPECT_EQ(1u, m_dispatcher->GetQueuedCount());
    m_dispatcher->DispatchEvents();
    const std::string log = capture.Take();
    input.RemoveListener(m_dispatcher.get());
    EXPECT_NE(std::string::npos, log.find("ChangeControlerMsg: player " + std::to_string(LeadingRecord().id) +
                                          " takes controller preset 2"))
        << log;
}

TEST_F(UnownedDeviceTest, MouseButtonTakesTheKeyboardAlong)
{
    Down(MOUSE_ID, MOUSE_LEFT);
    Flush();
    const Tarvik::PlayerInfo lead = LeadingRecord();
    EXPECT_EQ((Varn::Vector<ControllerId>{MOUSE_ID, KEYBOARD_ID}), lead.GetDevices());
    EXPECT_EQ(Tarvik::KEYBOARD, lead.GetControllerPreset());
    ASSERT_FALSE(m_recorder->m_changes.empty());
    EXPECT_EQ(Tarvik::KEYBOARD, m_recorder->m_changes.back().second);
}

TEST_F(UnownedDeviceTest, ASecondPadReplacesTheLeadingPlayersPadInsteadOfJoining)
{
    Down(PAD_NEW, PAD_BUTTON_A);
    Flush();
    Tarvik::PlayerInfo lead = LeadingRecord();
    EXPECT_EQ((Varn::Vector<ControllerId>{PAD_NEW}), lead.GetDevices());
    EXPECT_EQ(Tarvik::PAD1, lead.GetControllerPreset());
    RefreshWorld();
    EXPECT_EQ(nullptr, m_world->FindPlayerByDevice(PAD_LEAD));
    EXPECT_EQ(&PlayerAt(1), m_world->FindPlayerByDevice(PAD_SECOND));

    // Sticks and triggers of a pad nobody owns change nothing.
    m_dispatcher->OnPadStick(PAD_LEAD, LEFT_STICK, 1.0f, 0.0f);
    m_dispatcher->OnPadTrigger(PAD_LEAD, RIGHT_TRIGGER, 1.0f);
    EXPECT_EQ(0.0f, MoveX());
    EXPECT_EQ(0u, Controller(0).GetInputFlags());
    EXPECT_EQ(1u, m_recorder->m_changes.size());
}

TEST_F(UnownedDeviceTest, WithoutALeadingRecordNothingIsStoredOrAnnounced)
{
    m_players.Lock();
    m_players.Clear();
    m_players.Unlock();
    Down(KEYBOARD_ID, KEY_D);
    Flush();
    // The world's leader is still answered, but nothing is stored or announced.
    EXPECT_TRUE(m_recorder->m_changes.empty());
    EXPECT_EQ(0u, m_players.GetCount());
}

// The left stick of the second player, deflected along x.
struct StickCase
{
    float deflection;
    float movementX;
};

class StickTest : public InputDispatchTest, public ::testing::WithParamInterface<StickCase>
{
};

TEST_P(StickTest, MovementStickScalesPastTheDeadZone)
{
    const StickCase& sample = GetParam();
    m_dispatcher->OnPadStick(PAD_SECOND, LEFT_STICK, sample.deflection, 0.0f);
    EXPECT_NEAR(sample.movementX, MoveX(1), 1e-4f);
    m_dispatcher->OnPadStick(PAD_SECOND, LEFT_STICK, -sample.deflection, 0.0f);
    EXPECT_NEAR(-sample.movementX, MoveX(1), 1e-4f);
    // Back in the dead zone both directions are released.
    m_dispatcher->OnPadStick(PAD_SECOND, LEFT_STICK, 0.1f, 0.0f);
    EXPECT_EQ(0.0f, MoveX(1));
}

INSTANTIATE_TEST_SUITE_P(DeadZone, StickTest,
                         ::testing::Values(StickCase{0.40f, 0.0f}, StickCase{0.50f, 0.1667f},
                                           StickCase{1.00f, 1.0f}));

TEST_F(InputDispatchTest, AimStickAimsRawAndShootsWhilePushed)
{
    m_dispatcher->OnPadStick(PAD_SECOND, RIGHT_STICK, 0.3f, 0.35f);
    EXPECT_EQ(0.3f, Controller(1).GetAimAxis().x);
    EXPECT_EQ(0.35f, Controller(1).GetAimAxis().y);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_SHOOT), Controller(1).GetInputFlags());
    EXPECT_EQ(0.0f, MoveX(1));
    m_dispatcher->OnPadStick(PAD_SECOND, RIGHT_STICK, 0.2f, 0.2f);
    EXPECT_EQ(0.0f, Controller(1).GetAimAxis().x);
    EXPECT_EQ(0.0f, Controller(1).GetAimAxis().y);
    EXPECT_EQ(0u, Controller(1).GetInputFlags());
}

TEST_F(InputDispatchTest, TriggerIsDownAsSoonAsItLeavesRest)
{
    m_dispatcher->OnPadTrigger(PAD_SECOND, LEFT_TRIGGER, 0.01f);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_BUILD), Controller(1).GetInputFlags());
    m_dispatcher->OnPadTrigger(PAD_SECOND, RIGHT_TRIGGER, 0.5f);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_BUILD | Tarvik::INPUT_SHOOT), Controller(1).GetInputFlags());
    m_dispatcher->OnPadTrigger(PAD_SECOND, LEFT_TRIGGER, 0.0f);
    EXPECT_EQ(uint32_t(Tarvik::INPUT_SHOOT), Controller(1).GetInputFlags());
}

// The mouse: a camera 50 above the ship's plane looking straight down,
// screen right along +x and screen up along +y.
class MouseAimTest : public InputDispatchTest
{
protected:
    void SetUp() override
    {
        InputDispatchTest::SetUp();
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(10.0f, 20.0f, 0.0f);
        m_ship = m_world->CreateRootNodeEntity(at);
        at.position = Varn::Math::Vector3<float>(10.0f, 20.0f, 50.0f);
        m_camera = m_world->CreateRootNodeEntity(at);
        Varn::CameraProxy* proxy =
            m_world->GetGraphicsProxyManager()->CreateCameraProxy(m_camera, "camera_0");
        proxy->SetAspectRatio(1.0f);
        Tarvik::PlayerControllerCompound& controller = Controller(0);
        const Varn::Entity bound = controller.BindEntity(Varn::Entity(Varn::Entity::INVALID_ID));
        ASSERT_NE(Varn::Entity::INVALID_ID, bound.id);
        controller.GetPlayerControllerComp()->m_controlledEnt = m_ship;
        controller.SetCameraEntity(m_camera);
        m_crosshair = new RecordingCrosshair();
        m_router->RegisterNode(m_crosshair.get());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_crosshair.get());
        InputDispatchTest::TearDown();
    }
    // The first player's crosshair element.
    const Tarvik::HudCrosshair& OwnCrosshair()
    {
        const Varn::IntrusivePtr<Tarvik::Hud> element = m_world->GetHudManager()->GetPlayerElement(
            Tarvik::HudCrosshair::ELEMENT_ID, PlayerAt(0).GetInfo().id);
        return *dynamic_cast<const Tarvik::HudCrosshair*>(element.get());
    }
    // The world ray under the point of the player's camera.
    void Ray(const Varn::Math::Vector2<float>& point, Varn::Math::Vector3<float>& origin,
             Varn::Math::Vector3<float>& direction)
    {
        const Varn::_Camera camera(m_world->GetEntitiesState(), m_world->GetNodeManager(),
                                   m_world->GetGraphicsProxyManager(), m_camera);
        camera.ScreenToWorld(origin, direction, point);
    }
    void PlaceCamera(const Varn::Math::Vector3<float>& position,
                     const Varn::Math::Quaternion<float>& orientation)
    {
        m_world->GetNode(m_camera)->SetPosition(position);
        m_world->GetNode(m_camera)->SetOrientation(orientation);
        m_world->GetNode(m_camera)->UpdateFromParent(1);
    }

    Varn::Entity m_ship;
    Varn::Entity m_camera;
    Varn::IntrusivePtr<RecordingCrosshair> m_crosshair;
};

TEST_F(MouseAimTest, ThePointerInThePlayersPartAimsFromTheShipTowardsIt)
{
    // Split screen: the mouse's viewport (its player's camera sets it) is
    // the left half, and the pointer is expressed in it.
    ASSERT_NE(nullptr, Varn::InputContextWin32::Create());
    Varn::Mouse::Viewport left;
    left.width = 0.5f;
    Varn::InputContextWin32::Instance()->GetMouse()->SetViewport(left);
    const Tarvik::HudCrosshair& own = OwnCrosshair();
    struct Case
    {
        float x, y;
        float aimX, aimY;
    };
    // x 0.75 of the left half: right of the ship; then above it, then below
    // and left. The ship has no weapon at work: the move alone turns it.
    for (const Case& c : {Case{0.375f, 0.5f, 1.0f, 0.0f}, Case{0.25f, 0.25f, 0.0f, 1.0f},
                          Case{0.0f, 1.0f, -0.70710677f, -0.70710677f}})
    {
        m_dispatcher->OnMouseMove(c.x, c.y, 0.0f, 0.0f);
        EXPECT_NEAR(c.aimX, Controller(0).GetAimAxis().x, 1e-4f) << c.x << " " << c.y;
        EXPECT_NEAR(c.aimY, Controller(0).GetAimAxis().y, 1e-4f) << c.x << " " << c.y;
    }
    // The crosshair keeps the point in the player's own part of the window.
    EXPECT_FLOAT_EQ(0.0f, own.GetPoint().x);
    EXPECT_FLOAT_EQ(1.0f, own.GetPoint().y);
    // Without a ship the aim stays, and the crosshair still moves.
    Controller(0).GetPlayerControllerComp()->m_controlledEnt = Varn::Entity(Varn::Entity::INVALID_ID);
    m_dispatcher->OnMouseMove(0.375f, 0.5f, 0.0f, 0.0f);
    EXPECT_NEAR(-0.70710677f, Controller(0).GetAimAxis().x, 1e-4f);
    EXPECT_FLOAT_EQ(0.75f, own.GetPoint().x);
    Varn::InputContextWin32::Destroy();
}

TEST_F(MouseAimTest, APlayersCrosshairFollowsTheMouseOnlyWhilePermitted)
{
    const Tarvik::HudCrosshair& own = OwnCrosshair();
    ASSERT_EQ(&Controller(0), own.GetOwner());
    m_dispatcher->OnMouseMove(0.2f, 0.4f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.2f, own.GetPoint().x);
    Controller(0).SetPermission(Tarvik::HudCrosshair::MOUSE_PERMISSION, false);
    m_dispatcher->OnMouseMove(0.1f, 0.1f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.2f, own.GetPoint().x);
    EXPECT_EQ(2u, m_crosshair->m_points.size());
}

TEST_F(MouseAimTest, ARayAlongThePlaneGivesNoAim)
{
    // Level with the ship, turned a third about (1, 1, 1): the camera looks
    // along -x and its centre ray runs in the ship's plane. (Exact numbers
    // keep the ray level to the last bit; the screen-to-world ray of a
    // camera high above the plane is only good to about 1e-5.)
    PlaceCamera(Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f),
                Varn::Math::Quaternion<float>(0.5f, 0.5f, 0.5f, 0.5f));
    Varn::Math::Vector3<float> origin;
    Varn::Math::Vector3<float> direction;
    Ray(Varn::Math::Vector2<float>(0.5f, 0.5f), origin, direction);
    Varn::Math::Vector2<float> aim(0.25f, 0.75f);
    EXPECT_FALSE(Tarvik::HudCrosshair::ComputeAim(origin, direction, Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f),
                                                  m_world->GetSceneParams().GetCameraInitialOrientation(), aim));
    EXPECT_EQ(0.25f, aim.x);
    EXPECT_EQ(0.75f, aim.y);
    // The crosshair follows all the same.
    m_dispatcher->OnMouseMove(0.5f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(1u, m_crosshair->m_points.size());
}

TEST_F(MouseAimTest, BlockedOrUnownedMouseChangesNothing)
{
    m_dispatcher->SetInputBlocked(true);
    m_dispatcher->OnMouseMove(0.75f, 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(m_crosshair->m_points.empty());
    m_dispatcher->SetInputBlocked(false);
    Tarvik::PlayerInfo& lead = PlayerAt(0).GetInfo();
    Varn::User user = lead.GetUser();
    user.controllers.clear();
    lead.SetUser(user);
    m_dispatcher->OnMouseMove(0.75f, 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(m_crosshair->m_points.empty());
    EXPECT_EQ(0.0f, Controller(0).GetAimAxis().x);
}
} // namespace
