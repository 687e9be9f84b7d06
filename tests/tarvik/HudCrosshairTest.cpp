// labels: unit
// The mouse crosshair of a player flying a ship in fighter mode: the point
// the mouse moves it to, when it shows, the aim through a camera that looks
// straight down on the ship, and the point handed to the controller on
// every update.
#include "tarvik/HudStatusSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"

#include "tarvik/app/client/InputMsgs.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/compound/SpaceshipStateMachine.h"
#include "tarvik/gameplay/hud/HudCrosshair.h"
#include "varn/compat/window/MouseSystem.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/gui/GuiCursorManager.h"
#include "varn/input/InputEvent.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/input/win32/MouseWin32.h"
#include "varn/math/Transform.h"

namespace
{
using Tarvik::HudCrosshair;
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

const Vec3 SHIP(10.0f, 20.0f, 0.0f);

// A window of 800 by 600 pixels for the mouse; nothing else is asked of it.
struct WindowOf800By600 : Varn::MouseSystem
{
    bool GetDisplaySize(void*, float& width, float& height) override
    {
        width = 800.0f;
        height = 600.0f;
        return true;
    }
    bool IsActiveWindow(void*) override { return false; }
    bool IsFullScreenOrBorderless(void*) override { return false; }
    bool GetScreenClientRect(void*, Varn::ScreenRect&) override { return false; }
    void ClientToScreen(void*, int32_t&, int32_t&) override {}
    void SetCursorPos(void*, int32_t, int32_t) override {}
    void ClipCursor(void*, const Varn::ScreenRect*) override {}
    void SetCursorVisible(bool) override {}
    void SetRelativeMotion(bool) override {}
    bool RegisterRawInput(void*, uint32_t&) override { return true; }
};

class HudCrosshairTest : public VarnTest::HudStatusTest
{
protected:
    void SetUp() override
    {
        HudStatusTest::SetUp();
        Tarvik::PlayerControllerCompound& controller = AddPlayer("anna");
        Varn::Math::Transform at;
        at.position = SHIP;
        const Varn::Entity ship = m_world->CreateRootNodeEntity(at);
        controller.GetPlayerControllerComp()->m_controlledEnt = ship;
        controller.SetSpaceshipCompound(Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(
            new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false)));
        controller.SetModeForState(Tarvik::SHIP_STATE_FIGHT1);
        m_record = new Tarvik::Weapon();
        m_record->m_name = "laser";
        m_record->m_definition = new Tarvik::ProjectileWeaponDef();
        m_laser = m_world->GetWeaponManager()->GetWeaponMemMgr().AddWeapon(ship.id, m_record.get());
        ASSERT_NE(nullptr, m_laser);
        m_laser->StartFiring();
        Shoot(true);
        SetWeapon("laser");
        m_crosshair = new HudCrosshair(nullptr, m_groups[0], &controller, 1);
        // A camera 50 above the ship's plane looking straight down over 100
        // units: screen right along +x, screen up along +y.
        m_crosshair->SetRayCaster(
            [this](const Tarvik::PlayerControllerCompound&, const Vec2& point, Vec3& origin, Vec3& direction)
            {
                ++m_rays;
                origin = Vec3(SHIP.x + (point.x - 0.5f) * 100.0f, SHIP.y - (point.y - 0.5f) * 100.0f, 50.0f);
                direction = m_direction;
                return true;
            });
    }
    void TearDown() override
    {
        m_crosshair = nullptr;
        HudStatusTest::TearDown();
    }
    void SetWeapon(const char* weapon)
    {
        Controller(0).GetPlayerControllerData()->spaceship_weapon = Varn::IdString(weapon);
    }
    // The trigger held or let go, as the weapon's next step takes it.
    void Shoot(bool held)
    {
        if (held)
            m_laser->RequestShoot();
        else
            m_laser->CancelRequest();
        m_world->GetWeaponManager()->Update(0.1f, 0.1f, 0);
        ASSERT_EQ(held ? Tarvik::WeaponInstance::MODE_FIRE : Tarvik::WeaponInstance::MODE_IDLE,
                  m_laser->GetMode());
    }
    void Move(float x, float y) { Deliver(*m_crosshair, new Tarvik::CrosshairMoveMsg(x, y)); }
    const Vec2& Aim() { return Controller(0).GetAimAxis(); }

    Varn::IntrusivePtr<Tarvik::Weapon> m_record;
    Tarvik::WeaponInstance* m_laser = nullptr;
    Varn::IntrusivePtr<HudCrosshair> m_crosshair;
    Vec3 m_direction{0.0f, 0.0f, -1.0f};
    int m_rays = 0;
};

TEST_F(HudCrosshairTest, TheMouseMovesTheClampedPointWhilePermittedAndTheShipAimsAtIt)
{
    Move(1.7f, -0.2f);
    EXPECT_EQ(Vec2(1.0f, 0.0f), m_crosshair->GetPoint());
    EXPECT_EQ(Varn::CONTROLLER_MOUSE, m_crosshair->GetLastDeviceKind());
    Controller(0).SetPermission(HudCrosshair::MOUSE_PERMISSION, false);
    Move(0.3f, 0.3f);
    EXPECT_EQ(Vec2(1.0f, 0.0f), m_crosshair->GetPoint()) << "without the permission";
    Controller(0).SetPermission(HudCrosshair::MOUSE_PERMISSION, true);

    struct Case
    {
        Vec2 point;
        Vec2 aim;
    };
    // Right of the ship, then above it.
    for (const Case& c :
         {Case{Vec2(0.75f, 0.5f), Vec2(1.0f, 0.0f)}, Case{Vec2(0.5f, 0.25f), Vec2(0.0f, 1.0f)}})
    {
        Move(c.point.x, c.point.y);
        m_crosshair->Update(0.1f, 0.1f);
        EXPECT_TRUE(m_crosshair->IsShown());
        EXPECT_NEAR(c.aim.x, Aim().x, 1e-5f) << c.point.x;
        EXPECT_NEAR(c.aim.y, Aim().y, 1e-5f) << c.point.x;
        EXPECT_EQ(c.point, Controller(0).GetCursor());
    }
    // A ray along the ship's plane keeps the aim it had.
    m_direction = Vec3(1.0f, 0.0f, 0.0f);
    Move(0.9f, 0.9f);
    m_crosshair->Update(0.1f, 0.1f);
    EXPECT_NEAR(0.0f, Aim().x, 1e-5f);
    EXPECT_NEAR(1.0f, Aim().y, 1e-5f);
    EXPECT_EQ(Vec2(0.9f, 0.9f), Controller(0).GetCursor());
}

TEST_F(HudCrosshairTest, PadInputBombsBuildModeNoPermissionAndAPauseHideItButTheCursorIsStillHandedOver)
{
    const Vec2 untouched(0.125f, 0.25f);
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
        bool shown;
        bool aims;
    };
    const Case cases[] = {
        {"pad input", [&] { Deliver(*m_crosshair, new Tarvik::LastControllerUsedMsg(Varn::CONTROLLER_PAD)); },
         [&] { Move(0.75f, 0.5f); }, false, false},
        {"bombs", [&] { SetWeapon("bombs"); }, [&] { SetWeapon("laser"); }, false, false},
        {"charged bombs", [&] { SetWeapon("charged_bombs"); }, [&] { SetWeapon("laser"); }, false, false},
        {"no weapon", [&] { SetWeapon(""); }, [&] { SetWeapon("laser"); }, true, false},
        {"a weapon the ship lacks", [&] { SetWeapon("plasma"); }, [&] { SetWeapon("laser"); }, true, false},
        {"the weapon at rest", [&] { Shoot(false); }, [&] { Shoot(true); }, true, false},
        {"build mode", [&] { Controller(0).SetModeForState(Tarvik::SHIP_STATE_GHOST1); },
         [&] { Controller(0).SetModeForState(Tarvik::SHIP_STATE_FIGHT1); }, false, false},
        {"no permission", [&] { Controller(0).SetPermission(HudCrosshair::MOUSE_PERMISSION, false); },
         [&] { Controller(0).SetPermission(HudCrosshair::MOUSE_PERMISSION, true); }, false, false},
        // The pause menu's turn: the crosshair stays off it.
        {"the mission paused", [&] { m_world->SetPaused(true); }, [&] { m_world->SetPaused(false); }, false,
         false},
    };
    Varn::GuiCursorManager& cursors = Varn::GuiManager::Instance()->GetCursorManager();
    for (const Case& c : cases)
    {
        Move(0.75f, 0.5f);
        m_crosshair->Update(0.1f, 0.1f);
        ASSERT_TRUE(m_crosshair->IsShown()) << c.what;
        Controller(0).SetAimAxis(untouched);
        c.change();
        m_crosshair->Update(0.1f, 0.1f);
        EXPECT_EQ(c.shown, m_crosshair->IsShown()) << c.what;
        EXPECT_EQ(untouched, Aim()) << c.what;
        EXPECT_EQ(Vec2(0.75f, 0.5f), Controller(0).GetCursor()) << c.what;
        cursors.ProcessCommands();
        ASSERT_EQ(1u, cursors.GetEntries().size());
        EXPECT_EQ("crosshair_keyboard", std::string(cursors.GetEntries()[0].m_name.c_str()));
        EXPECT_EQ(c.shown ? 1u : 0u, cursors.GetEntries()[0].m_showCount) << c.what;
        c.undo();
        m_crosshair->Update(0.1f, 0.1f);
        EXPECT_TRUE(m_crosshair->IsShown()) << c.what << " undone";
    }
}

// The shape follows the player's controller preset, whatever the player's
// colour, and the game's cursor screen has a shape of each preset.
TEST_F(HudCrosshairTest, EachControllerPresetHasItsShapeInTheCursorScreen)
{
    Varn::MemoryStream file;
    VarnTest::FillStream(file, VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) +
                                                  "/../../data/data/gui/crosshair_screen.gui"));
    ASSERT_EQ("crosshair_screen", std::string(Varn::GuiDatabase::Instance()->LoadFromStream(file).c_str()));
    const auto* screen =
        dynamic_cast<const Varn::GuiGroupDef*>(Varn::GuiDatabase::Instance()->GetDefinition("crosshair_screen"));
    ASSERT_NE(nullptr, screen);
    const struct
    {
        Tarvik::ControllerPreset preset;
        const char* shape;
    } cases[] = {{Tarvik::PAD1, "crosshair_pad1"},
                 {Tarvik::PAD2, "crosshair_pad2"},
                 {Tarvik::KEYBOARD, "crosshair_keyboard"},
                 {Tarvik::KEYBOARD2, "crosshair_keyboard2"}};
    Tarvik::PlayerInfo& info = m_world->GetPlayers()[0]->GetInfo();
    info.SetColorIndex(1);
    Varn::GuiCursorManager& cursors = Varn::GuiManager::Instance()->GetCursorManager();
    for (const auto& c : cases)
    {
        info.current_controller_preset = c.preset;
        Varn::IntrusivePtr<HudCrosshair> crosshair(new HudCrosshair(nullptr, m_groups[0], &Controller(0), 1));
        bool registered = false;
        for (const Varn::GuiCursorManager::Entry& entry : cursors.GetEntries())
            registered |= entry.m_id == crosshair->GetCursorId() && entry.m_name == c.shape;
        EXPECT_TRUE(registered) << c.shape;
        EXPECT_NE(nullptr, screen->GetChildDef(c.shape)) << c.shape;
    }
}

// The pointer may have moved before the mission's HUD was made (while the
// level loaded): the crosshair of the mouse's player starts where the
// pointer is, so the first shots go where its shape is drawn.
TEST_F(HudCrosshairTest, TheMousePlayersCrosshairStartsWhereThePointerIs)
{
    Varn::InputContextWin32* input = Varn::InputContextWin32::Create();
    ASSERT_NE(nullptr, input);
    input->SetMouse(Varn::MakeUnique<Varn::MouseWin32>(input, Varn::MakeUnique<WindowOf800By600>()));
    // (400, 150) of the window: the middle, a quarter down.
    input->HandleWindowMessage(nullptr, Varn::WM_MOUSEMOVE, 0, int64_t(150) << 16 | 400);
    Tarvik::PlayerControllerCompound& other = AddPlayer("ben");
    Varn::IntrusivePtr<HudCrosshair> mine(new HudCrosshair(nullptr, m_groups[0], &Controller(0), 1));
    Varn::IntrusivePtr<HudCrosshair> theirs(new HudCrosshair(nullptr, m_groups[1], &other, 1));
    Varn::InputContextWin32::Destroy();
    EXPECT_FLOAT_EQ(0.5f, mine->GetPoint().x);
    EXPECT_FLOAT_EQ(0.25f, mine->GetPoint().y);
    EXPECT_EQ(Vec2(0.0f, 0.0f), theirs->GetPoint()) << "the mouse is the first player's";
    mine->SetRayCaster(
        [](const Tarvik::PlayerControllerCompound&, const Vec2& point, Vec3& origin, Vec3& direction)
        {
            origin = Vec3(SHIP.x + (point.x - 0.5f) * 100.0f, SHIP.y - (point.y - 0.5f) * 100.0f, 50.0f);
            direction = Vec3(0.0f, 0.0f, -1.0f);
            return true;
        });
    mine->Update(0.1f, 0.1f);
    EXPECT_NEAR(0.0f, Aim().x, 1e-5f);
    EXPECT_NEAR(1.0f, Aim().y, 1e-5f) << "ahead of the ship, where the pointer is";
    EXPECT_EQ(Vec2(0.5f, 0.25f), Controller(0).GetCursor());
}

TEST_F(HudCrosshairTest, TwoPlayersAimWithTheMouseWhenTheyHaveAKeyboardAndAMouse)
{
    Varn::IntrusivePtr<HudCrosshair> both(new HudCrosshair(nullptr, nullptr, &Controller(0), 2));
    EXPECT_TRUE(both->IsCrosshairWanted());
    Deliver(*both, new Tarvik::LastControllerUsedMsg(Varn::CONTROLLER_PAD));
    EXPECT_TRUE(both->IsCrosshairWanted()) << "the devices decide, not the last input";
    Tarvik::PlayerInfo& info = m_world->GetPlayers()[0]->GetInfo();
    Varn::User user = info.GetUser();
    user.controllers.pop_back();
    info.SetUser(user);
    EXPECT_FALSE(both->IsCrosshairWanted()) << "a keyboard alone";
}

TEST_F(HudCrosshairTest, TheFenceCursorShowsUntilTheConnectionEnds)
{
    Deliver(*m_crosshair, new Tarvik::ShowLaserFenceMouseCursorMsg());
    EXPECT_TRUE(m_crosshair->IsFenceCursorShown());
    Deliver(*m_crosshair,
            new Tarvik::TowerSelectorEventMsg(Tarvik::TowerSelectorEventMsg::CONNECTION_STARTED, 7));
    EXPECT_TRUE(m_crosshair->IsFenceCursorShown());
    Deliver(*m_crosshair,
            new Tarvik::TowerSelectorEventMsg(Tarvik::TowerSelectorEventMsg::CONNECTION_ENDED, 7));
    EXPECT_FALSE(m_crosshair->IsFenceCursorShown());
}
} // namespace
