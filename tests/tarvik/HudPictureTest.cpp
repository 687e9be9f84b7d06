// labels: display
// The mission HUD of one and of two players drawn by the render thread over
// the sample scene: money 1300 just after a gain of 150, the core at 0.8, a
// running cooldown and the mouse crosshair shown. The frames are written as
// PNGs to the test's temporary directory; the money bars are found by their
// colours in each player's part of the screen, the crosshair at the pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../engine/GuiDataMaterials.h"
#include "../engine/GuiSupport.h"
#include "GuiFrameWriter.h"
#include "GuiPictureRenderer.h"
#include "PathGraphRig.h"
#include "RenderThreadWindow.h"
#include "support/FakeRenderWindow.h"
#include "support/SampleScene.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudCrosshair.h"
#include "tarvik/gameplay/hud/HudIntermission.h"
#include "tarvik/gameplay/hud/HudMarkers.h"
#include "tarvik/gameplay/hud/HudMinimap.h"
#include "tarvik/gameplay/hud/HudMoneyBar.h"
#include "tarvik/gameplay/hud/HudPathUnits.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/hud/HudUnitHealthBar.h"
#include "tarvik/gameplay/hud/SurvivalActionMenuScreen.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/system/DamageRenderableSystem.h"
#include "tarvik/gameplay/system/path/PathGraph.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/navigation/GuiNavNode.h"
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
// the first special weapon's cooldown a quarter through and a script's
// cooldown half through, the crosshair shown.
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
    world.GetHealthManager()->CreateRecord(core, health);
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
        // A script's cooldown for this player alone, its icon the gauge.
        Varn::IntrusivePtr<Varn::Cms::Message> common(new Tarvik::CommonCooldownStartMsg(
            2.0f, player->GetGameController()->GetPlayerHud(), Varn::IdString("gui/hud/cooldown")));
        hud.GetPlayerElement(Tarvik::HudCooldowns::ELEMENT_ID, id)->HandleMessage(*common);
    }
    hud.Update(1.0f, 1.0f, 0);
    // The crosshair as a ship flying with the mouse shows it (without a ship
    // the element's update would take it away again), and the pointer shown
    // as the mouse's use shows it in the game.
    for (const Varn::IntrusivePtr<Tarvik::Player>& player : world.GetPlayers())
        hud.GetPlayerElement(Tarvik::HudCrosshair::ELEMENT_ID, player->GetInfo().id)->ShowIfHidden();
    Varn::GuiManager::Instance()->ShowCursors();
}

// The window over the sample scene with the HUD's materials and GUI
// definitions (and the extra ones) loaded, and a rendering state drawing the
// game's GUI scene; the body takes pictures with Shoot.
void WithHudRenderer(const std::vector<const char*>& materialsToLoad, const std::vector<std::string>& definitions,
                     const std::function<void(VarnTest::GuiPictureRenderer&, Tarvik::RenderingState&)>& body)
{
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
        for (const char* name : materialsToLoad)
            ASSERT_TRUE(materials.Load(name)) << name;
        Varn::MemoryStream styles;
        VarnTest::FillStream(styles, VarnTest::ReadFile(DATA + "/gui/styles.kvp"));
        Varn::GuiDatabase::Instance()->LoadStylesFromStream(styles);
        ASSERT_EQ("gui/hud/hud", VarnTest::LoadGuiDefinition(DATA + "/gui/hud/hud.gui"));
        ASSERT_EQ("crosshair_screen", VarnTest::LoadGuiDefinition(DATA + "/gui/crosshair_screen.gui"));
        for (const std::string& definition : definitions)
            ASSERT_EQ(definition, VarnTest::LoadGuiDefinition(DATA + "/" + definition + ".gui"));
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
            body(picture, rendering);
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

// Draws the GUI scene for a few frames and writes the picture to the file
// in the test's home.
void Shoot(VarnTest::GuiPictureRenderer& picture, Tarvik::RenderingState& rendering, Varn::GuiScene& scene,
           const std::string& file)
{
    VarnTest::GuiFrameWriter game(rendering, [&scene](Varn::GuiSceneState& state) { scene.Update(0.0f, state); });
    // The render side draws the packets about 33 ms behind their writing and
    // goes on drawing the last picture's packets until newer ones are due:
    // this state's packets written over longer than that (a packet about
    // every 10 ms), then a few frames for the GUI's requests to reach the
    // render side.
    ASSERT_TRUE(VarnTest::Eventually([&] { return game.Frames() >= 6; }));
    const int start = picture.Frames();
    ASSERT_TRUE(VarnTest::Eventually([&] { return picture.Frames() >= start + 3; }));
    picture.Take(VarnTest::TempHome() + "/" + file);
    ASSERT_TRUE(VarnTest::Eventually([&] { return picture.Taken(); }));
}

// Pixels of the colour (each channel within 40) in the rectangle.
int CountColour(const VarnTest::GuiPictureRenderer& picture, const std::vector<int>& colour, unsigned left,
                unsigned top, unsigned right, unsigned bottom)
{
    int count = 0;
    for (unsigned y = top; y < bottom; ++y)
        for (unsigned x = left; x < right; ++x)
        {
            const std::vector<int> p = picture.Pixel(x, y);
            if (std::abs(p[0] - colour[0]) < 40 && std::abs(p[1] - colour[1]) < 40 && std::abs(p[2] - colour[2]) < 40)
                ++count;
        }
    return count;
}

// Where the item's local point is drawn, in window pixels (the items'
// transforms end in the root's, which maps the design onto -1..1).
Varn::Math::Vector2<float> OnWindow(const Varn::GuiItem& item, const Varn::Math::Vector2<float>& local)
{
    const Varn::Math::Vector2<float> device = item.TransformToScreen(local);
    return Varn::Math::Vector2<float>((device.x + 1.0f) * 0.5f * WIDTH, (1.0f - device.y) * 0.5f * HEIGHT);
}

// The cooldown gauge's filled and empty parts.
const std::vector<int> GAUGE_FILL = {255, 160, 0};
const std::vector<int> GAUGE_EMPTY = {30, 30, 70};

// For one player and then two: each picture has a graphics scene of its own
// (the last one's is withdrawn with its GUI), a new world and a GUI scene of
// the window's size.
void ForOneAndTwoPlayers(Tarvik::RenderingState& rendering,
                         const std::function<void(size_t, Tarvik::World&, Varn::GuiScene&)>& body)
{
    for (size_t players : {size_t(1), size_t(2)})
    {
        SCOPED_TRACE(players);
        rendering.SetScene(Tarvik::SceneParams(), "one_player", nullptr);
        ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
        VarnTest::GameWorld maker;
        Varn::IntrusivePtr<Tarvik::World> world = maker.Make();
        Varn::GuiScene scene(true);
        scene.SetScreenSize(Varn::Math::Vector2<float>(WIDTH, HEIGHT));
        body(players, *world, scene);
    }
}

TEST(HudPicture, OneAndTwoPlayersShowTheirMoneyCoreCooldownAndCrosshair)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    unsetenv("SDL_VIDEODRIVER");
    WithHudRenderer({}, {},
                    [](VarnTest::GuiPictureRenderer& picture, Tarvik::RenderingState& rendering)
                    {
                        ForOneAndTwoPlayers(rendering, [&](size_t players, Tarvik::World& game, Varn::GuiScene& scene)
                        {
                            Tarvik::World* world = &game;
                            ScriptHud(*world, scene, players);
                            Shoot(picture, rendering, scene, "hud_" + std::to_string(players) + "p.png");
                            rendering.WithdrawGuiFrames();
                            world->GetHudManager()->Shutdown();
                            EXPECT_GT(CountCrosshair(picture), 100) << "the mouse crosshair at the pointer";
                            if (players == 1)
                            {
                                const BarPixels bar = CountBar(picture, 0, WIDTH / 2);
                                EXPECT_GT(bar.full, 1000) << "eight units, four of them full";
                                EXPECT_GT(bar.gain, 100) << "the gain of 150";
                                // The script's cooldown right of the weapons', half filled
                                // (orange over the gauge's dark), the weapon's a quarter.
                                EXPECT_GT(CountColour(picture, GAUGE_FILL, 1190, 645, 1255, 705), 800);
                                EXPECT_GT(CountColour(picture, GAUGE_EMPTY, 1190, 645, 1255, 705), 700);
                                EXPECT_LT(CountColour(picture, GAUGE_FILL, 980, 645, 1040, 705), 600);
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
                                // Each player's script cooldown once, below its weapons'.
                                for (const unsigned left : {560u, 642u})
                                {
                                    EXPECT_GT(CountColour(picture, GAUGE_FILL, left, 550, left + 58, 612), 800);
                                    EXPECT_GT(CountColour(picture, GAUGE_EMPTY, left, 550, left + 58, 612), 700);
                                }
                            }
                        });
                    });
}

// The build menu over a free spot in the middle of the screen, the focus on
// the air missile tower (its range and the basic air tower's drawn, the cost
// previewed on the money bar), then the survival shop with its three rewards.
TEST(HudPicture, TheBuildMenuShowsRangesAndTheCostAndTheShopItsRewards)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    unsetenv("SDL_VIDEODRIVER");
    // The rewards' pictures, one per button state.
    const char* const prefixes[] = {"menu/shop_towers_tech_air_laser_", "menu/shop_ship_tech_laser_",
                                    "menu/shop_upgrade_core_weapon_"};
    std::vector<std::string> names;
    for (const char* prefix : prefixes)
        for (const char* state : {"neutral", "selected", "active", "disabled"})
            names.push_back(std::string(prefix) + state);
    std::vector<const char*> icons = {"hud/unit_icons/missing_icon"};
    for (const std::string& name : names)
        icons.push_back(name.c_str());
    WithHudRenderer(
        icons,
        {Tarvik::ActionMenuTowerBuild::NAME, Tarvik::SurvivalActionMenuScreen::NAME},
        [](VarnTest::GuiPictureRenderer& picture, Tarvik::RenderingState& rendering)
        {
            rendering.SetScene(Tarvik::SceneParams(), "one_player", nullptr);
            ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
            Tarvik::TowerDb* db = Tarvik::TowerDb::CreateInstance();
            for (const auto& [name, cost] : std::vector<std::pair<const char*, int32_t>>{
                     {"tower_ground_basic", 100}, {"tower_air_basic", 150}, {"tower_air_laser", 300},
                     {"tower_air_missile", 250}, {"tower_ground_flamer", 200}})
            {
                Varn::IntrusivePtr<Tarvik::TowerDef> def(new Tarvik::TowerDef());
                def->m_name = name;
                def->m_buildCost = cost;
                db->Add(def);
            }
            VarnTest::GameWorld maker;
            Varn::IntrusivePtr<Tarvik::World> world = maker.Make();
            Varn::GuiScene scene(true);
            scene.SetScreenSize(Varn::Math::Vector2<float>(WIDTH, HEIGHT));
            ScriptHud(*world, scene, 1);
            Tarvik::HudManager& hud = *world->GetHudManager();
            const uint64_t id = world->GetPlayers()[0]->GetInfo().id;
            auto* menu = dynamic_cast<Tarvik::HudActionMenu*>(
                hud.GetPlayerElement(Tarvik::HudActionMenu::ELEMENT_ID, id).get());
            ASSERT_NE(nullptr, menu);
            menu->ShowForBuildSpot(world->CreateRootNodeEntity(Varn::Math::Transform()).id, false);
            // Two seconds of menu steps: the screen has faded in.
            Varn::GuiSceneState state(0, Varn::AllocatorCore::Instance());
            for (int i = 0; i < 60; ++i)
            {
                hud.UpdateMenus(1.0 / 30.0, scene.GetLastTransforms());
                state.Reset();
                scene.Update(1.0f / 30.0f, state);
            }
            auto* screen = dynamic_cast<Tarvik::TowerMenuScreen*>(menu->GetMenu()->GetCurrentScreen());
            ASSERT_NE(nullptr, screen);
            menu->PlaceMenu(*screen->GetRoot(), menu->GetGuiGroup()->GetSize(),
                            Varn::Math::Vector2<float>(menu->GetGuiGroup()->GetSize().x * 0.5f,
                                                       menu->GetGuiGroup()->GetSize().y * 0.5f));
            screen->Refresh();
            // The focus moves there as the navigation moves it: the first
            // button (where the menu opened) loses it.
            ASSERT_TRUE(screen->SelectNode(Varn::UtfString("center_group.tower_air_missile")));
            // What the menu sends the money bar (the world here has no router).
            Varn::IntrusivePtr<Varn::Cms::Message> cost(new Tarvik::MoneyDecrementVisualMsg(250, id));
            hud.GetPlayerElement(Tarvik::HudMoneyBar::ELEMENT_ID, id)->HandleMessage(*cost);
            hud.Update(0.1f, 0.1f, 0);
            Shoot(picture, rendering, scene, "build_menu.png");
            // The focused button's orange face on the air missile tower only.
            const auto faceAt = [&screen](const char* button)
            {
                const Varn::GuiItem* face =
                    screen->GetRoot()->GetItem(Varn::UtfString("center_group.") + button + ".neutral_selected.face");
                return face != nullptr ? OnWindow(*face, {50.0f, 50.0f}) : Varn::Math::Vector2<float>(-100.0f, -100.0f);
            };
            for (const auto& [button, focused] :
                 std::vector<std::pair<const char*, bool>>{{"tower_air_missile", true}, {"tower_ground_basic", false}})
            {
                const Varn::Math::Vector2<float> at = faceAt(button);
                ASSERT_TRUE(at.x >= 20.0f && at.y >= 20.0f) << button;
                const unsigned x = static_cast<unsigned>(at.x);
                const unsigned y = static_cast<unsigned>(at.y);
                const int orange = CountColour(picture, {170, 100, 20}, x - 15, y - 15, x + 15, y + 15);
                if (focused)
                    EXPECT_GT(orange, 400) << button;
                else
                    EXPECT_LT(orange, 50) << button;
            }
            // The range rings' light blue around the middle (thin rings over
            // the ground), the menu's buttons.
            EXPECT_GT(CountColour(picture, {120, 200, 255}, WIDTH / 4, 0, WIDTH * 3 / 4, HEIGHT), 60);
            EXPECT_GT(CountColour(picture, {40, 52, 78}, WIDTH / 4, 0, WIDTH * 3 / 4, HEIGHT), 2000);
            menu->HideMenu();
            for (int i = 0; i < 10; ++i)
                hud.UpdateMenus(1.0 / 30.0, scene.GetLastTransforms());

            // The shop of a survival mission whose campaign has three rewards left.
            Tarvik::Mission mission(world.get(), nullptr);
            world->GetMissionService()->SetMission(&mission);
            Tarvik::PlayerInfo& info = world->GetPlayers()[0]->GetInfo();
            info.SetCurrentCampaignName("survival");
            info.GetCampaignsProgress().AddCampaign("survival");
            // The shop offers what the campaign defines.
            Tarvik::CampaignsDb* campaigns = Tarvik::CampaignsDb::CreateInstance();
            Tarvik::CampaignFlow flow;
            flow.campaign_name = "survival";
            campaigns->SetCampaignFlow(flow);
            Tarvik::CampaignRewards& rewards = campaigns->FindFlow("survival")->rewards;
            for (const auto& [list, name] : std::vector<std::pair<Tarvik::Rewards*, const char*>>{
                     {&rewards.tower, "tower_air_laser"}, {&rewards.player, "laser"}, {&rewards.core, "core_weapon"}})
            {
                Tarvik::BaseReward* reward = Tarvik::NewReward<Tarvik::TowerUnlock>();
                reward->name = name;
                list->Add(reward);
            }
            Varn::IntrusivePtr<Varn::Menu> shopMenu(new Varn::Menu(scene, false));
            const Varn::SharedPtr<Tarvik::SurvivalActionMenuScreen> shop =
                Varn::MakeShared<Tarvik::SurvivalActionMenuScreen>(world.get());
            shopMenu->AddScreen(shop);
            shopMenu->ShowScreen(Varn::UtfString(Tarvik::SurvivalActionMenuScreen::NAME));
            for (int i = 0; i < 60; ++i)
            {
                shopMenu->Update(1.0 / 30.0, scene.GetLastTransforms());
                state.Reset();
                scene.Update(1.0f / 30.0f, state);
            }
            ASSERT_TRUE(shop->HasOpenOffer());
            Shoot(picture, rendering, scene, "survival_shop.png");
            // The three pictures: the core's gold, the weapon's blue, the tower's green.
            EXPECT_GT(CountColour(picture, {120, 255, 140}, 0, 0, WIDTH, HEIGHT), 300);
            EXPECT_GT(CountColour(picture, {120, 200, 255}, 0, 0, WIDTH, HEIGHT), 300);
            EXPECT_GT(CountColour(picture, {255, 190, 60}, 0, 0, WIDTH, HEIGHT), 300);
            // The focused middle slot shows its selected picture, the lighter square.
            const Varn::GuiItem* focused = shop->GetRoot()->GetItem(Varn::UtfString("1.neutral_selected.image"));
            ASSERT_NE(nullptr, focused);
            const Varn::Math::Vector2<float> from = OnWindow(*focused, {0.0f, 0.0f});
            const Varn::Math::Vector2<float> to = OnWindow(*focused, {focused->GetSize().x, focused->GetSize().y});
            ASSERT_TRUE(from.x >= 0.0f && from.y >= 0.0f && to.x > from.x + 8.0f && to.y > from.y + 8.0f);
            const int area = static_cast<int>((to.x - from.x) * (to.y - from.y));
            EXPECT_GT(CountColour(picture, {90, 110, 150}, static_cast<unsigned>(from.x), static_cast<unsigned>(from.y),
                                  static_cast<unsigned>(to.x), static_cast<unsigned>(to.y)),
                      area / 3)
                << "the selected picture at " << from.x << "," << from.y;
            // Each state of a slot takes the picture of its last word.
            for (const auto& [state, material] : std::vector<std::pair<const char*, const char*>>{
                     {"0.neutral.image", "menu/shop_upgrade_core_weapon_neutral"},
                     {"0.neutral_selected.image", "menu/shop_upgrade_core_weapon_selected"},
                     {"0.disabled.image", "menu/shop_upgrade_core_weapon_disabled"},
                     {"2.disabled_selected.image", "menu/shop_towers_tech_air_laser_selected"}})
            {
                const auto* image = dynamic_cast<const Varn::GuiImage*>(shop->GetRoot()->GetItem(Varn::UtfString(state)));
                ASSERT_NE(nullptr, image) << state;
                ASSERT_TRUE(image->GetMaterial()) << state;
                EXPECT_EQ(std::string(material), image->GetMaterial()->GetName().c_str()) << state;
            }
            shopMenu->CloseAll();
            for (int i = 0; i < 5; ++i)
                shopMenu->Update(1.0 / 30.0, scene.GetLastTransforms());
            world->GetMissionService()->SetMission(nullptr);
            Tarvik::CampaignsDb::DestroyInstance();
            rendering.WithdrawGuiFrames();
            hud.Shutdown();
            Tarvik::TowerDb::DestroyInstance();
        });
}

// ---- The HUD's elements in the world ----
const char* const WORLD_MATERIALS[] = {
    "hud/minimaps/story_default", "hud/minimap_player_0",  "hud/minimap_player_1",
    "hud/minimap_tower_ground",   "hud/minimap_tower_air", "hud/minimap_path_start",
    "hud/minimap_target",         "hud/bars/unit_health",  "hud/unit_health_highlight",
    "marker/blue",                "marker/red",            "hud/intermission_frame_side",
    "hud/intermission_frame_center", "hud/unit_icons/missing_icon",
};

// Over the scripted HUD: each player's camera looking down on the origin, an
// entity marked far east of every view, a hit unit and a hit tower in view,
// a unit window at a path start beside them, the intermission's panel after
// its start sequence.
void ScriptWorldHud(Tarvik::World& world, Varn::GuiScene& scene, size_t players,
                    Tarvik::CreateUnitWindowMsg::UnitsByPath& units, Varn::Entity& unit, Varn::Entity& tower)
{
    // The level the minimap shows: 200 x 200 around the origin.
    world.GetSceneParams().m_currentCameraLimits = Varn::Math::Aabb<float>(
        Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f), Varn::Math::Vector3<float>(100.0f, 100.0f, 50.0f));
    ScriptHud(world, scene, players);
    Tarvik::HudManager& hud = *world.GetHudManager();
    const auto node = [&world](const Varn::Math::Vector3<float>& at)
    {
        Varn::Math::Transform where;
        where.position = at;
        const Varn::Entity entity = world.CreateRootNodeEntity(where);
        world.GetBoundsMemMgr()->GetOrCreateBounds(entity).SetLocalAabb(Varn::Math::Aabb<float>(
            Varn::Math::Vector3<float>(0, 0, 0), Varn::Math::Vector3<float>(1.5f, 1.5f, 1.5f)));
        return entity;
    };
    for (const Varn::IntrusivePtr<Tarvik::Player>& player : world.GetPlayers())
    {
        Varn::Math::Transform above;
        above.position = Varn::Math::Vector3<float>(0.0f, 0.0f, 60.0f);
        const Varn::Entity camera = world.CreateRootNodeEntity(above);
        player->GetGameController()->SetCameraEntity(camera);
        Varn::CameraProxy* proxy = world.GetGraphicsProxyManager()->CreateCameraProxy(
            camera, Varn::UtfString(("camera_" + std::to_string(camera.id)).c_str()));
        proxy->SetAspectRatio(players == 2 ? 8.0f / 9.0f : 16.0f / 9.0f);
        proxy->SetFarClip(1000.0f);
        proxy->Update();
        player->GetInfo().health_bars = 2 | 4;
    }
    const Varn::Entity marked = node(Varn::Math::Vector3<float>(400.0f, 0.0f, 0.0f));
    Tarvik::MarkerComp marker;
    marker.m_markerMaterial = Varn::IdString("marker/red");
    marker.m_markerCount = 0;
    hud.RegisterMarkerInfo(marked.id, marker);

    unit = node(Varn::Math::Vector3<float>(-12.0f, 8.0f, 0.0f));
    tower = node(Varn::Math::Vector3<float>(10.0f, -8.0f, 0.0f));
    for (const Varn::Entity hit : {unit, tower})
    {
        Tarvik::HealthComp health;
        health.m_health = 60.0f;
        health.m_maxHealth = 100.0f;
        world.GetHealthManager()->CreateRecord(hit, health)->m_health = 60.0f;
    }
    world.GetTowerManager()->GetTowerMemMgr().GetOrCreate(tower.id, world.GetTowerManager(), &world)
        .SetSavedDefName("tower_ground_basic");
    world.GetBoundsManager()->Update();

    const Varn::Entity anchor = node(Varn::Math::Vector3<float>(-4.0f, -10.0f, 0.0f));
    const Varn::IdString path("sample_path");
    units[path][Varn::IdString("units/ground/small_buggy")] = 3;
    units[path][Varn::IdString("units/air/small_drone")] = 0;
    hud.ShowElements(Tarvik::HudMinimap::ELEMENT_ID | Tarvik::HudMarkers::ELEMENT_ID |
                     Tarvik::HudUnitHealthBar::ELEMENT_ID);
    for (const Varn::IntrusivePtr<Tarvik::Player>& player : world.GetPlayers())
    {
        const uint64_t id = player->GetInfo().id;
        Varn::IntrusivePtr<Varn::Cms::Message> window(
            new Tarvik::CreateUnitWindowMsg(anchor.id, &units, {path}, id, nullptr));
        hud.GetPlayerElement(Tarvik::HudPathUnits::ELEMENT_ID, id)->HandleMessage(*window);
    }
    Varn::IntrusivePtr<Varn::Cms::Message> start(new Tarvik::IntermissionStartMsg());
    hud.GetElement(Tarvik::HudIntermission::ELEMENT_ID)->HandleMessage(*start);
    // Half a second into the panel's header.
    for (int i = 0; i < 5; ++i)
        hud.Update(0.1f, 0.1f, 0);
}

// A tower whose one turret reaches 30 units (files give a quarter): the
// range the minimap draws.
const char* const RANGE_TOWER = R"(EntityBlueprint
{
	name "picture_tower"
	TurretComp
	{
		Turrets
		{
			Turret
			{
				aim_volume "SphericalAimVolume"
				{
					range_min "0"
					range_max "7.5"
				}
			}
		}
	}
}
)";

// On the minimap: each player's ship, the hit tower's range, a laser fence
// from it to a second tower and an enemy path. The graph and the ships stay
// with the caller until the HUD is shut down.
void ScriptMinimap(Tarvik::World& world, Varn::Entity tower, Tarvik::PathGraph& graph,
                   std::vector<Varn::IntrusivePtr<Tarvik::SpaceshipCompound>>& ships)
{
    Tarvik::HudManager& hud = *world.GetHudManager();
    auto* minimap = dynamic_cast<Tarvik::HudMinimap*>(hud.GetElement(Tarvik::HudMinimap::ELEMENT_ID).get());
    ASSERT_NE(nullptr, minimap);
    const auto at = [&world](float x, float y)
    {
        Varn::Math::Transform where;
        where.position = Varn::Math::Vector3<float>(x, y, 0.0f);
        return world.CreateRootNodeEntity(where);
    };
    for (size_t i = 0; i < world.GetPlayers().size(); ++i)
    {
        const Varn::Entity ship = at(-50.0f + 100.0f * static_cast<float>(i), 50.0f);
        ships.emplace_back(new Tarvik::SpaceshipCompound(&world, ship.id, false));
        world.GetPlayers()[i]->GetGameController()->SetSpaceshipCompound(ships.back());
    }

    Tarvik::NodeCompound(&world, tower.id).SetTypes("ground_defence");
    const Varn::Entity second = at(60.0f, -8.0f);
    Tarvik::TowerManager* towers = world.GetTowerManager();
    towers->GetTowerMemMgr().GetOrCreate(second.id, towers, &world).SetSavedDefName("tower_ground_basic");
    Tarvik::NodeCompound(&world, second.id).SetTypes("ground_defence");
    Tarvik::LaserFenceComp fence;
    fence.m_tower1 = tower.id;
    fence.m_tower2 = second.id;
    towers->SetLaserFence(at(35.0f, -8.0f).id, fence);

    Varn::MemoryStream text;
    VarnTest::FillStream(text, RANGE_TOWER);
    ASSERT_TRUE(world.GetEntityBlueprints()->LoadStream(text));
    Varn::IntrusivePtr<Tarvik::ShowTowerRangeMsg> range(new Tarvik::ShowTowerRangeMsg());
    range->m_entity = tower;
    range->m_towerDef = Varn::IntrusivePtr<Tarvik::TowerDef>(new Tarvik::TowerDef());
    range->m_towerDef->m_blueprint = Varn::IdString("picture_tower");
    minimap->HandleMessage(*range);

    graph.AddPath(*PathGraphRig::Announcement("sample_path", {Varn::Math::Vector3<float>(-90.0f, -70.0f, 0.0f),
                                                             Varn::Math::Vector3<float>(-40.0f, -70.0f, 0.0f),
                                                             Varn::Math::Vector3<float>(-40.0f, -30.0f, 0.0f),
                                                             Varn::Math::Vector3<float>(0.0f, -30.0f, 0.0f)}));
    graph.IncludePath(Varn::IdString("sample_path"));
    minimap->SetPathGraph(&graph);
    hud.Update(0.1f, 0.1f, 0);
}

// The rest of the panel's start sequence (real time; the windows glide in),
// then a hit on the unit and one on the tower.
void FinishWorldHud(Tarvik::World& world, Varn::Entity unit, Varn::Entity tower)
{
    Tarvik::HudManager& hud = *world.GetHudManager();
    for (int i = 0; i < 35; ++i)
        hud.Update(0.1f, 0.1f, 0);
    // The hits come through the damage channel, as the health manager writes
    // them; the bars take their kinds from the players' settings read in the
    // updates before.
    for (const Varn::Entity hit : {unit, tower})
    {
        const Tarvik::DamageFlashEvent record{hit.id, 0.6f, 0, 40.0f};
        Varn::EventManager* events = world.GetEventManager();
        const uint32_t channel = Tarvik::DamageRenderableSystem::DAMAGE_CHANNEL;
        std::memcpy(events->BeginWrite(channel, sizeof(record)), &record, sizeof(record));
        events->EndWrite(channel);
    }
    for (int i = 0; i < 2; ++i)
        hud.Update(0.1f, 0.1f, 0);
}

TEST(HudPicture, TheWorldElementsShowForOneAndTwoPlayers)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    unsetenv("SDL_VIDEODRIVER");
    std::vector<const char*> materials(std::begin(WORLD_MATERIALS), std::end(WORLD_MATERIALS));
    WithHudRenderer(materials, {},
                    [](VarnTest::GuiPictureRenderer& picture, Tarvik::RenderingState& rendering)
                    {
                        ForOneAndTwoPlayers(rendering, [&](size_t players, Tarvik::World& game, Varn::GuiScene& scene)
                        {
                            Tarvik::World* world = &game;
                            Tarvik::CreateUnitWindowMsg::UnitsByPath units;
                            Varn::Entity unit;
                            Varn::Entity tower;
                            ScriptWorldHud(*world, scene, players, units, unit, tower);
                            Tarvik::PathGraph graph;
                            std::vector<Varn::IntrusivePtr<Tarvik::SpaceshipCompound>> ships;
                            ScriptMinimap(*world, tower, graph, ships);
                            // The intermission's header takes the status elements away for a moment.
                            Shoot(picture, rendering, scene, "hud_world_" + std::to_string(players) + "p_header.png");
                            EXPECT_EQ(0, CountBar(picture, 0, WIDTH).full) << "no money bar under the header";
                            FinishWorldHud(*world, unit, tower);
                            Shoot(picture, rendering, scene, "hud_world_" + std::to_string(players) + "p.png");
                            EXPECT_GT(CountBar(picture, 0, WIDTH).full, 500) << "the money bar back with the panel";
                            // Where the minimap and the hit tower's marker on it were drawn.
                            const auto* minimap = static_cast<const Tarvik::HudMinimap*>(
                                world->GetHudManager()->GetElement(Tarvik::HudMinimap::ELEMENT_ID).get());
                            const Varn::GuiItem& mapGroup = *minimap->GetMinimapGroup();
                            const Varn::Math::Vector2<float> mapTopLeft = OnWindow(mapGroup, {0.0f, 0.0f});
                            const Varn::Math::Vector2<float> mapBottomRight =
                                OnWindow(mapGroup, {mapGroup.GetSize().x, mapGroup.GetSize().y});
                            ASSERT_NE(nullptr, minimap->FindTower(tower.id));
                            const Varn::GuiItem& towerMarker = *minimap->FindTower(tower.id)->items[0];
                            const Varn::Math::Vector2<float> towerAt =
                                OnWindow(towerMarker, {towerMarker.GetSize().x / 2.0f, towerMarker.GetSize().y / 2.0f});
                            // Where each player's unit window was drawn.
                            std::vector<std::pair<Varn::Math::Vector2<float>, Varn::Math::Vector2<float>>> windows;
                            for (const Varn::IntrusivePtr<Tarvik::Player>& player : world->GetPlayers())
                            {
                                const auto& element = static_cast<const Tarvik::HudPathUnits&>(
                                    *world->GetHudManager()->GetPlayerElement(Tarvik::HudPathUnits::ELEMENT_ID,
                                                                              player->GetInfo().id));
                                ASSERT_EQ(1u, element.GetWindows().size());
                                const Tarvik::HudPathUnits::Window& window = element.GetWindows().begin()->second;
                                ASSERT_NE(nullptr, window.window);
                                EXPECT_TRUE(window.window->IsVisible());
                                // The design's 1920 x 1080 drawn on the window; the player's area
                                // holds the element's group at its origin.
                                const Varn::GuiItem& item = *window.window;
                                const Varn::GuiGroup* area =
                                    item.GetParent() != nullptr ? item.GetParent()->GetParent() : nullptr;
                                ASSERT_NE(nullptr, area);
                                const Varn::Math::Vector2<float> toScreen(WIDTH / 1920.0f, HEIGHT / 1080.0f);
                                const Varn::Math::Vector2<float> at(
                                    (area->m_offset.x + item.m_offset.x) * toScreen.x,
                                    (area->m_offset.y + item.m_offset.y) * toScreen.y);
                                windows.emplace_back(
                                    at, at + Varn::Math::Vector2<float>(item.GetSize().x * item.m_scale.x * toScreen.x,
                                                                        item.GetSize().y * item.m_scale.y * toScreen.y));
                                EXPECT_EQ(1u, element.GetTowerMarkerCount()) << "the tower's marker";
                                const auto& bars = static_cast<const Tarvik::HudUnitHealthBar&>(
                                    *world->GetHudManager()->GetPlayerElement(Tarvik::HudUnitHealthBar::ELEMENT_ID,
                                                                              player->GetInfo().id));
                                EXPECT_EQ(1u, bars.GetUnitBars().size()) << "the hit unit's bar";
                                EXPECT_EQ(1u, bars.GetTowerBars().size()) << "the hit tower's bar";
                            }
                            rendering.WithdrawGuiFrames();
                            world->GetHudManager()->Shutdown();
                            for (const Varn::IntrusivePtr<Tarvik::Player>& player : world->GetPlayers())
                                player->GetGameController()->SetSpaceshipCompound(nullptr);
                            const auto count = [&picture](unsigned left, unsigned top, unsigned right, unsigned bottom,
                                                          const std::function<bool(const std::vector<int>&)>& is)
                            {
                                int found = 0;
                                for (unsigned y = top; y < std::min(bottom, HEIGHT); ++y)
                                    for (unsigned x = left; x < std::min(right, WIDTH); ++x)
                                        if (is(picture.Pixel(x, y)))
                                            ++found;
                                return found;
                            };
                            // On the minimap: the path, the fence, the ships and the tower's range
                            // ring round its marker (the lines were made without points, then
                            // given them; the rings are centred on their point).
                            const auto onMap = [&](const std::vector<int>& colour)
                            {
                                return CountColour(picture, colour, static_cast<unsigned>(mapTopLeft.x),
                                                   static_cast<unsigned>(mapTopLeft.y),
                                                   static_cast<unsigned>(mapBottomRight.x),
                                                   static_cast<unsigned>(mapBottomRight.y));
                            };
                            EXPECT_GT(onMap({255, 80, 50}), 100) << "the path's red line, not its start alone";
                            EXPECT_GT(onMap({80, 230, 255}), 30) << "the fence between the towers";
                            EXPECT_GT(onMap({80, 160, 255}), 20) << "the first player's ship";
                            if (players == 2)
                            {
                                EXPECT_GT(onMap({80, 255, 120}), 20) << "the second player's ship";
                            }
                            const std::vector<int> ring = {117, 123, 129};
                            const unsigned tx = static_cast<unsigned>(towerAt.x);
                            const unsigned ty = static_cast<unsigned>(towerAt.y);
                            for (const auto& [left, top] : std::vector<std::pair<unsigned, unsigned>>{
                                     {tx - 20, ty - 20}, {tx + 6, ty - 20}, {tx - 20, ty + 6}, {tx + 6, ty + 6}})
                                EXPECT_GT(CountColour(picture, ring, left, top, left + 14, top + 14), 60)
                                    << "the range ring on each side of the tower at " << tx << "," << ty;
                            // The missing icons' light rings in each window.
                            for (const auto& rect : windows)
                                EXPECT_GT(count(static_cast<unsigned>(std::max(0.0f, rect.first.x)),
                                                static_cast<unsigned>(std::max(0.0f, rect.first.y)),
                                                static_cast<unsigned>(rect.second.x) + 1,
                                                static_cast<unsigned>(rect.second.y) + 1,
                                                [](const std::vector<int>& p)
                                                {
                                                    return p[0] > 110 && p[1] > 110 && p[2] > 110 &&
                                                           std::abs(p[0] - p[2]) < 40;
                                                }),
                                          20)
                                    << "a unit window at " << rect.first.x << "," << rect.first.y;
                            // The panel's golden frame under the top bar, left of the minimap.
                            EXPECT_GT(count(0, 100, 1080, 240,
                                            [](const std::vector<int>& p)
                                            { return p[0] > 200 && p[1] > 150 && p[2] < 110; }),
                                      50)
                                << "the intermission panel";
                            if (players == 1)
                            {
                                // The marker's red arrow at the right border.
                                EXPECT_GT(count(WIDTH - 30, 0, WIDTH, HEIGHT,
                                                [](const std::vector<int>& p)
                                                { return p[0] > 150 && p[1] < 90 && p[2] < 90; }),
                                          10)
                                    << "the marker of the entity east of the view";
                            }
                        });
                    });
}

} // namespace
