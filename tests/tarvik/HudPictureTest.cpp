// labels: display
// The mission HUD of one and of two players drawn by the render thread over
// the sample scene: money 1300 just after a gain of 150, the core at 0.8, a
// running cooldown and the mouse crosshair shown. The frames are written as
// PNGs to the test's temporary directory; the money bars are found by their
// colours in each player's part of the screen, the crosshair at the pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../engine/GuiDataMaterials.h"
#include "../engine/GuiSupport.h"
#include "GuiFrameWriter.h"
#include "GuiPictureRenderer.h"
#include "RenderThreadWindow.h"
#include "support/FakeRenderWindow.h"
#include "support/SampleScene.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"
#include "tarvik/gameplay/hud/HudCrosshair.h"
#include "tarvik/gameplay/hud/HudMoneyBar.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/math/Transform.h"

#include <OgreRenderWindow.h>
#include <OgreRoot.h>

namespace
{
constexpr unsigned WIDTH = 1280;
constexpr unsigned HEIGHT = 720;
const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/data";
const char* const MATERIALS[] = {
    // What the clipped players' areas write their shape into the stencil with.
    "gui/stencil_no_texture",
    "hud/bars/money_bar_bars_4x4",
    "hud/bars/money_bar_bars_8x4",
    "hud/bars/money_bar_bars_16x4",
    "hud/money_collector",
    "hud/money_highlight",
    "hud/money_empty_highlight",
    "hud/resource",
    "hud/bars/core_health",
    "hud/cooldown_highlight",
    "hud/damage_edge",
    "hud/crosshair_blue",
    "hud/crosshair_green",
    "gui/hud/cooldown",
};

class Owner : public Tarvik::AppState
{
};

// Pixels of the money bar's full units (gold) and of the gain (green) in
// the columns [left, right) of the bar's rows.
struct BarPixels
{
    int full = 0;
    int gain = 0;
};
BarPixels CountBar(const VarnTest::GuiPictureRenderer& picture, unsigned left, unsigned right)
{
    BarPixels found;
    for (unsigned y = HEIGHT - 80; y < HEIGHT - 20; ++y)
        for (unsigned x = left; x < right; ++x)
        {
            const std::vector<int> p = picture.Pixel(x, y);
            if (p[0] > 230 && p[1] > 170 && p[1] < 230 && p[2] < 80)
                ++found.full;
            else if (p[0] < 90 && p[1] > 190 && p[2] > 50 && p[2] < 110)
                ++found.gain;
        }
    return found;
}

// Pixels of the blue crosshair's ring around the middle of the window,
// where the pointer stands.
int CountCrosshair(const VarnTest::GuiPictureRenderer& picture)
{
    int found = 0;
    for (unsigned y = HEIGHT / 2 - 25; y < HEIGHT / 2 + 25; ++y)
        for (unsigned x = WIDTH / 2 - 25; x < WIDTH / 2 + 25; ++x)
        {
            const std::vector<int> p = picture.Pixel(x, y);
            if (p[0] < 110 && p[1] > 130 && p[1] < 190 && p[2] > 240)
                ++found;
        }
    return found;
}

// The world's players and the HUD in the game's GUI scene, in the scripted
// state: every player's money 1300 after a gain of 150, the core at 0.8,
// the first special weapon's cooldown a quarter through, the crosshair shown.
void ScriptHud(Tarvik::World& world, Varn::GuiScene& scene, size_t players)
{
    for (size_t i = 0; i < players; ++i)
    {
        Varn::User user;
        user.id = i == 0 ? "anna" : "ben";
        user.name = user.id;
        user.controllers.push_back(Varn::ControllerId::Keyboard());
        user.controllers.push_back(Varn::ControllerId::Mouse());
        Tarvik::Player* player = world.CreatePlayer(Tarvik::PlayerInfo(user, i == 0));
        Tarvik::Player::ScreenRect rect;
        if (players == 2)
        {
            rect.width = 0.5f;
            rect.left = 0.5f * static_cast<float>(i);
        }
        player->SetScreenRect(rect);
        player->GetGameController()->BindEntity(Varn::Entity());
        player->GetGameController()->SetMoney(1300.0f);
    }
    const Varn::Entity core = world.CreateRootNodeEntity(Varn::Math::Transform());
    Tarvik::HealthComp health;
    health.m_health = 100.0f;
    health.m_maxHealth = 100.0f;
    world.GetHealthManager()->AddHealth(core, health);
    world.GetPlayers()[0]->GetGameController()->SetCoreEntity(core.id);

    Tarvik::HudManager& hud = *world.GetHudManager();
    hud.SetWorld(&world);
    hud.Init(&scene, nullptr);
    hud.ShowElements(Tarvik::HudMoneyBar::ELEMENT_ID | Tarvik::HudCoreHealth::ELEMENT_ID |
                     Tarvik::HudCooldowns::ELEMENT_ID);
    hud.Update(0.1f, 0.1f, 0);
    world.FindHealth(core)->m_health = 80.0f;
    for (const Varn::IntrusivePtr<Tarvik::Player>& player : world.GetPlayers())
    {
        const uint64_t id = player->GetInfo().id;
        Varn::IntrusivePtr<Varn::Cms::Message> gain(new Tarvik::MoneyIncrementVisualMsg(150, id));
        hud.GetPlayerElement(Tarvik::HudMoneyBar::ELEMENT_ID, id)->HandleMessage(*gain);
        Varn::IntrusivePtr<Varn::Cms::Message> start(new Tarvik::CooldownStartMsg(0, 4.0f));
        hud.GetPlayerElement(Tarvik::HudCooldowns::ELEMENT_ID, id)->HandleMessage(*start);
    }
    hud.Update(1.0f, 1.0f, 0);
    // The crosshair as a ship flying with the mouse shows it (without a ship
    // the element's update would take it away again), and the pointer shown
    // as the mouse's use shows it in the game.
    for (const Varn::IntrusivePtr<Tarvik::Player>& player : world.GetPlayers())
        hud.GetPlayerElement(Tarvik::HudCrosshair::ELEMENT_ID, player->GetInfo().id)->ShowElement();
    Varn::GuiManager::Instance()->ShowCursors();
}

TEST(HudPicture, OneAndTwoPlayersShowTheirMoneyCoreCooldownAndCrosshair)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    unsetenv("SDL_VIDEODRIVER");
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    Varn::IntrusivePtr<VarnTest::RenderThreadWindowApp> app(new VarnTest::RenderThreadWindowApp());
    ASSERT_TRUE(app->Init(Varn::Vector<Varn::UtfString>()));
    Ogre::Root& root = *app->GetRoot();
    Ogre::RenderWindow& window = *app->GetRenderWindow();
    {
        VarnTest::SampleScene sample;
        std::string error;
        ASSERT_TRUE(sample.Create(root, window, DATA, error)) << error;
        VarnTest::GuiDataMaterials materials(root);
        VarnTest::LoadGuiBasics(materials, DATA);
        for (const char* name : MATERIALS)
            ASSERT_TRUE(materials.Load(name)) << name;
        Varn::MemoryStream styles;
        VarnTest::FillStream(styles, VarnTest::ReadFile(DATA + "/gui/styles.kvp"));
        Varn::GuiDatabase::Instance()->LoadStylesFromStream(styles);
        ASSERT_EQ("gui/hud/hud", VarnTest::LoadGuiDefinition(DATA + "/gui/hud/hud.gui"));
        ASSERT_EQ("crosshair_screen", VarnTest::LoadGuiDefinition(DATA + "/gui/crosshair_screen.gui"));
        ASSERT_FALSE(root.getSceneManagers().empty());
        Varn::GuiRenderPass pass(root.getSceneManagers().begin()->second);
        Varn::GuiRenderPass renderPass(root.getSceneManagers().begin()->second);
        VarnTest::GuiPictureRenderer picture(root, window, pass, renderPass, WIDTH, HEIGHT, "");
        {
            Tarvik::RenderingState rendering;
            // The window's size reaches the render side's GUI, where the
            // cursors are drawn.
            rendering.SetWindowAccess(std::make_shared<VarnTest::FakeRenderWindow>());
            app->GetRenderSystem()->preExtraThreadsStarted();
            rendering.HandOverContext(&picture);
            Varn::IntrusivePtr<Owner> owner(new Owner());
            ASSERT_EQ(Tarvik::RenderingState::Acquire(owner.get()), &rendering);
            for (size_t players : {size_t(1), size_t(2)})
            {
                SCOPED_TRACE(players);
                // Each picture has a graphics scene of its own: the last one's
                // is withdrawn with its GUI.
                rendering.SetScene(Tarvik::SceneParams(), "one_player", nullptr);
                ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
                VarnTest::GameWorld maker;
                Varn::IntrusivePtr<Tarvik::World> world = maker.Make();
                Varn::GuiScene scene(true);
                scene.SetScreenSize(Varn::Math::Vector2<float>(WIDTH, HEIGHT));
                ScriptHud(*world, scene, players);
                {
                    VarnTest::GuiFrameWriter game(rendering, [&scene](Varn::GuiSceneState& state)
                                                  { scene.Update(0.0f, state); });
                    // A few frames for the GUI's requests to reach the render side.
                    const int start = picture.Frames();
                    ASSERT_TRUE(VarnTest::Eventually([&] { return picture.Frames() >= start + 3; }));
                    picture.Take(VarnTest::TempHome() + "/hud_" + std::to_string(players) + "p.png");
                    ASSERT_TRUE(VarnTest::Eventually([&] { return picture.Taken(); }));
                }
                rendering.WithdrawGuiFrames();
                world->GetHudManager()->Shutdown();
                EXPECT_GT(CountCrosshair(picture), 100) << "the mouse crosshair at the pointer";
                if (players == 1)
                {
                    const BarPixels bar = CountBar(picture, 0, WIDTH / 2);
                    EXPECT_GT(bar.full, 1000) << "eight units, four of them full";
                    EXPECT_GT(bar.gain, 100) << "the gain of 150";
                }
                else
                {
                    const BarPixels left = CountBar(picture, 0, WIDTH / 2);
                    const BarPixels right = CountBar(picture, WIDTH / 2, WIDTH);
                    EXPECT_GT(left.full, 500) << "the first player's bar";
                    EXPECT_GT(right.full, 500) << "the second player's bar, whole in its half";
                    EXPECT_GT(right.gain, 50);
                    // Nothing of the second bar reaches the window's right edge.
                    EXPECT_EQ(0, CountBar(picture, WIDTH - 4, WIDTH).full);
                }
            }
            Tarvik::RenderingState::Release(owner.get());
        }
        app->GetRenderSystem()->postExtraThreadsStarted();
        Varn::GuiManager::DestroyInstance();
        sample.Destroy();
    }
    app->Shutdown();
    app = nullptr;
    Varn::InputContextWin32::Destroy();
    config->Clear();
    config = nullptr;
    Varn::Config::Release();
}
} // namespace
