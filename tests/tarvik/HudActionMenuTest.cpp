// labels: unit
// The build mode's action menu: its scale per screen shape, the placement
// kept on screen, the range circles a tower's focus shows, the money
// previews sent to the money bars, and the closing a tenth of a second after
// a choice; the build screen from the game's data with towers of a small
// tower database; on a standing tower, the actions it allows, the value of
// an upgraded tower counted towards its siblings and the money they preview.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/MainMenuSupport.h"
#include "tarvik/MenuHarness.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/PlayerInfo.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudMoneyBar.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using Tarvik::HudActionMenu;
using Tarvik::TowerMenuScreen;
using Vec2 = Varn::Math::Vector2<float>;

TEST(HudActionMenuLayoutTest, TheMenuScaleUndoesTheScreensAspect)
{
    const struct
    {
        float width, height;
        Vec2 scale;
    } cases[] = {{2560, 1080, {0.75f, 1.0f}},
                 {1920, 1080, {1.0f, 1.0f}},
                 {1280, 1024, {1.4222222f, 1.0f}},
                 {1080, 1080, {1.0f, 1.0f}},
                 {1080, 1920, {1.0f, 3.1604939f}}};
    for (const auto& c : cases)
    {
        const Vec2 scale = HudActionMenu::ComputeMenuScale(c.width, c.height);
        EXPECT_NEAR(c.scale.x, scale.x, 1e-5f) << c.width << "x" << c.height;
        EXPECT_NEAR(c.scale.y, scale.y, 1e-5f) << c.width << "x" << c.height;
    }
}

TEST(HudActionMenuLayoutTest, PlaceMenuKeepsTheCentreGroupOnScreen)
{
    const Vec2 half(300, 200);
    const Vec2 view(1920, 1080);
    const struct
    {
        Vec2 p, offset, placed;
        const char* why;
    } cases[] = {
        {{960.7f, 540.9f}, {0, 0}, {960, 540}, "inside: only truncated"},
        {{1800, 540}, {0, 0}, {1620, 540}, "near the right edge: pushed left until it fits"},
        {{100, 540}, {0, 0}, {300, 540}, "near the left edge"},
        {{960, 50}, {0, 0}, {960, 200}, "near the top: pushed down by half the group's height"},
        {{960, 1000}, {0, 0}, {960, 880}, "near the bottom"},
        {{1800, 540}, {40, 0}, {1580, 540}, "the group's own offset counts"},
    };
    for (const auto& c : cases)
    {
        const Vec2 placed = HudActionMenu::ClampMenuPosition(c.p, half, c.offset, view);
        EXPECT_EQ(c.placed.x, placed.x) << c.why;
        EXPECT_EQ(c.placed.y, placed.y) << c.why;
    }
}

TEST(HudActionMenuLayoutTest, FocusOnTheAirMissileShowsOnlyTheAirCirclesOfEnabledTowers)
{
    const std::set<std::string> enabled = {"tower_air_basic", "tower_air_missile", "tower_ground_flamer"};
    const auto changes = TowerMenuScreen::GetRangeCircleChanges(
        TowerMenuScreen::GetRangeGroup(Varn::UtfString("tower_air_missile")),
        [&enabled](const Varn::UtfString& button) { return enabled.count(button.c_str()) != 0; });
    ASSERT_EQ(12u, changes.size());
    for (const auto& [circle, change] : changes)
    {
        const std::string name(circle.c_str());
        const int32_t expected = name == "tower_air_basic_circle" || name == "tower_air_missile_circle"
                                     ? TowerMenuScreen::CIRCLE_ENABLE
                                 : name == "tower_air_laser_circle" ? TowerMenuScreen::CIRCLE_UNCHANGED
                                                                    : TowerMenuScreen::CIRCLE_DISABLE;
        EXPECT_EQ(expected, change) << name;
    }
    const struct
    {
        const char* tower;
        int32_t group;
    } groups[] = {{"tower_air_laser", 1},      {"tower_ground_shockwave", 3},
                  {"tower_ground_railgun", 2}, {"tower_ground_flamer_artillery", 4},
                  {"tower_ground_basic", 0},   {"tower_air_basic", 0}};
    for (const auto& g : groups)
        EXPECT_EQ(g.group, TowerMenuScreen::GetRangeGroup(Varn::UtfString(g.tower))) << g.tower;
}

// Takes the money bars' previews as words.
class MoneyBarProbe : public Varn::Cms::Node
{
public:
    MoneyBarProbe()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::MoneyIncrementVisualMsg>(),
                        [this](Varn::Cms::Message& m) {
                            words.push_back(
                                "gain " +
                                std::to_string(static_cast<Tarvik::MoneyIncrementVisualMsg&>(m).m_amount));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::MoneyDecrementVisualMsg>(),
                        [this](Varn::Cms::Message& m) {
                            words.push_back(
                                "cost " +
                                std::to_string(static_cast<Tarvik::MoneyDecrementVisualMsg&>(m).m_amount));
                        });
    }
    // Addressed as the money bars are.
    const char* GetTypeName() const override { return "HudMoneyBar"; }
    uint32_t GetTypeId() const override { return Varn::GetTypeId<Tarvik::HudMoneyBar>(); }
    std::vector<std::string> words;
};

class HudActionMenuTest : public VarnTest::MenuHarness
{
protected:
    void SetUp() override
    {
        for (const char* file : {"gui/hud/action_menu_tower_build.gui", "gui/hud/action_menu_tower_basic.gui",
                                 "gui/hud/action_menu_tower_upgrade_basic.gui"})
        {
            Varn::MemoryStream stream;
            VarnTest::FillMenuStream(stream, VarnTest::ReadFile(VarnTest::GameDataPath(file)));
            ASSERT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        m_db = Tarvik::TowerDb::CreateInstance();
        // Build costs, values as upgrades and upgrade lists: the basic
        // tower upgrades into five towers of a few values.
        const struct
        {
            const char* name;
            int32_t cost;
            int32_t value;
        } towers[] = {{"tower_ground_basic", 100, 0},    {"tower_air_basic", 150, 701},
                      {"tower_air_laser", 300, 500},     {"tower_air_missile", 250, 700},
                      {"tower_ground_laser", 1000, 300}, {"tower_ground_flamer", 1000, 500}};
        std::string blueprints;
        for (const auto& t : towers)
        {
            Varn::IntrusivePtr<Tarvik::TowerDef> def(new Tarvik::TowerDef());
            def->m_name = t.name;
            def->m_buildCost = t.cost;
            def->m_upgradeCost = t.value;
            def->m_blueprint = Varn::IdString((std::string("towers/menu_") + t.name).c_str());
            if (def->m_name == Varn::UtfString("tower_ground_basic"))
                for (const char* upgrade : {"tower_air_basic", "tower_air_laser", "tower_air_missile",
                                            "tower_ground_laser", "tower_ground_flamer"})
                    def->m_upgradesTo.push_back(Varn::UtfString(upgrade));
            m_db->Add(def);
            blueprints += std::string("EntityBlueprint\n{\n\tname \"towers/menu_") + t.name +
                          "\"\n\tTeamComp\n\t{\n\t\tteam \"1\"\n\t}\n\tTowerComp\n\t{\n\t}\n"
                          "\tNodeCullerComp\n\t{\n\t\tsize \"3\"\n\t}\n}\n";
        }
        m_db->Finalise();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), blueprints));
        m_world = m_maker.Make();
        Varn::User user;
        user.id = "anna";
        user.name = "anna";
        user.controllers.push_back(Varn::ControllerId::Keyboard());
        m_player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true))->GetGameController();
        m_player->BindEntity(Varn::Entity());
        m_player->SetMoney(260.0f);
        m_hud = m_scene->CreateEmptyInstance("hud", Vec2(1920.0f, 1080.0f), 10.0f);
        Varn::GuiGroupDef area("p0");
        area.m_size[0] = 1920.0f;
        area.m_size[1] = 1080.0f;
        m_group = static_cast<Varn::GuiGroup*>(m_hud->CreateItem(area, "p0", nullptr));
        m_menu = new HudActionMenu(nullptr, m_group, m_player, m_scene.get());
        m_router = new Varn::Cms::Router();
        m_router->RegisterNode(m_menu.get());
        m_router->RegisterNode(&m_bars);
        m_spot = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
    }
    void TearDown() override
    {
        m_router->UnregisterNode(&m_bars);
        m_router->UnregisterNode(m_menu.get());
        m_menu = nullptr;
        m_world = nullptr;
        Tarvik::TowerDb::DestroyInstance();
    }
    Varn::MenuScreen* Shown() { return m_menu->GetMenu()->GetCurrentScreen(); }
    Varn::GuiItem* Item(const char* path) { return Shown()->GetRoot()->GetItem(Varn::UtfString(path)); }
    bool Enabled(const char* path)
    {
        const auto* node =
            dynamic_cast<const Varn::GuiNavStateNode*>(Shown()->GetNavNode(Varn::IdString(path)));
        return node != nullptr && node->IsEnabled();
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::TowerDb* m_db = nullptr;
    Tarvik::PlayerControllerCompound* m_player = nullptr;
    Varn::GuiGroup* m_hud = nullptr;
    Varn::GuiGroup* m_group = nullptr;
    Varn::IntrusivePtr<HudActionMenu> m_menu;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    MoneyBarProbe m_bars;
    uint32_t m_spot = 0;
};

TEST_F(HudActionMenuTest, TheBuildScreenOffersWhatThePlayerCanPayAndPreviewsItsCost)
{
    m_menu->ShowForBuildSpot(m_spot, true);
    EXPECT_TRUE(m_menu->IsShown());
    EXPECT_TRUE(m_menu->IsBuildMenu());
    EXPECT_TRUE(m_menu->GetConnectAfterBuild());
    EXPECT_TRUE(m_menu->HasKeyboardOrMouse());
    Steps(*m_menu->GetMenu(), 10);
    ASSERT_NE(nullptr, Shown());
    ASSERT_EQ(std::string(Tarvik::ActionMenuTowerBuild::NAME), Shown()->GetName().c_str());
    auto* screen = static_cast<TowerMenuScreen*>(Shown());
    screen->Refresh();
    EXPECT_TRUE(Enabled("center_group.tower_ground_basic"));
    EXPECT_TRUE(Enabled("center_group.tower_air_missile"));
    EXPECT_FALSE(Enabled("center_group.tower_air_laser")) << "300 is more than the 260 the player has";
    EXPECT_FALSE(Enabled("center_group.tower_air_laser_arrow")) << "its arrow goes with it";
    EXPECT_TRUE(Enabled("center_group.tower_air_missile_arrow"));
    EXPECT_FALSE(Enabled("center_group.tower_ground_railgun")) << "not a tower of the database";

    EXPECT_EQ(std::vector<std::string>{"cost 100"}, m_bars.words) << "the first tower has the focus at first";
    m_bars.words.clear();
    screen->OnNavEvent(Item("center_group.tower_air_missile"), Varn::GUI_NAV_EVENT_ON_SELECT);
    EXPECT_EQ(std::vector<std::string>{"cost 250"}, m_bars.words);
    for (const char* circle : {"tower_air_basic_circle", "tower_air_missile_circle"})
        EXPECT_TRUE(Item((std::string("center_group.") + circle).c_str())->IsVisible()) << circle;
    for (const char* circle : {"tower_air_laser_circle", "tower_ground_flamer_circle",
                               "tower_ground_laser_circle", "tower_ground_railgun_circle_2"})
        EXPECT_FALSE(Item((std::string("center_group.") + circle).c_str())->IsVisible()) << circle;
    const auto* arrow = dynamic_cast<const Varn::GuiNavStateNode*>(
        Shown()->GetNavNode(Varn::IdString("center_group.tower_air_missile_arrow")));
    ASSERT_NE(nullptr, arrow);
    EXPECT_EQ(4, arrow->GetState());
    screen->OnNavEvent(Item("center_group.tower_air_missile"), Varn::GUI_NAV_EVENT_ON_DESELECT);
    EXPECT_EQ(1, arrow->GetState());

    // Leaving the screen takes the preview back.
    m_bars.words.clear();
    m_menu->HideMenu();
    Steps(*m_menu->GetMenu(), 10);
    EXPECT_EQ(std::vector<std::string>{"gain 0"}, m_bars.words);
    EXPECT_FALSE(m_menu->IsShown());
}

// Each tower button says what stands in the way: "locked" for a tower the
// mission locks, the price otherwise, greyed when the money falls short.
TEST_F(HudActionMenuTest, TheBuildScreenTellsLockedTowersFromTheirPrices)
{
    Tarvik::Mission mission(m_world.get(), nullptr);
    m_world->GetMissionService()->SetMission(&mission);
    const std::shared_ptr<void> detach(nullptr, [this](void*) { m_world->GetMissionService()->SetMission(nullptr); });
    mission.LockTower(Varn::UtfString("tower_air_missile"));
    m_menu->ShowForBuildSpot(m_spot, false);
    Steps(*m_menu->GetMenu(), 10);
    ASSERT_NE(nullptr, Shown());
    static_cast<TowerMenuScreen*>(Shown())->Refresh();
    const struct
    {
        const char* tower;
        bool enabled;
        const char* note;
    } cases[] = {{"tower_air_missile", false, "locked"},
                 {"tower_air_basic", true, "150"},
                 {"tower_air_laser", false, "300"},
                 {"tower_ground_railgun", false, ""}};
    for (const auto& c : cases)
    {
        const std::string button = std::string("center_group.") + c.tower;
        EXPECT_EQ(c.enabled, Enabled(button.c_str())) << c.tower;
        for (const char* state : {".neutral", ".disabled", ".active_selected"})
        {
            const auto* note = dynamic_cast<const Varn::GuiTextLine*>(Item((button + state + ".note").c_str()));
            ASSERT_NE(nullptr, note) << c.tower << state;
            EXPECT_EQ(std::string(c.note), note->GetContent().c_str()) << c.tower << state;
        }
    }
    // Unlocked while the screen is open, it waits for the screen to open anew.
    mission.UnlockTower(Varn::UtfString("tower_air_missile"));
    m_player->SetMoney(400.0f);
    static_cast<TowerMenuScreen*>(Shown())->Refresh();
    EXPECT_FALSE(Enabled("center_group.tower_air_missile"));
    EXPECT_FALSE(Enabled("center_group.tower_air_laser"));
    m_menu->GetMenu()->ShowScreen(Varn::UtfString(Tarvik::TowerMenuBasicScreen::NAME));
    Steps(*m_menu->GetMenu(), 10);
    m_menu->GetMenu()->ShowScreen(Varn::UtfString(Tarvik::ActionMenuTowerBuild::NAME));
    Steps(*m_menu->GetMenu(), 10);
    ASSERT_EQ(std::string(Tarvik::ActionMenuTowerBuild::NAME), Shown()->GetName().c_str());
    static_cast<TowerMenuScreen*>(Shown())->Refresh();
    EXPECT_TRUE(Enabled("center_group.tower_air_missile"));
    EXPECT_TRUE(Enabled("center_group.tower_air_laser"));
    const auto* note =
        dynamic_cast<const Varn::GuiTextLine*>(Item("center_group.tower_air_missile.neutral.note"));
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(std::string("250"), note->GetContent().c_str());
}

TEST_F(HudActionMenuTest, AChoiceClosesTheMenuATenthOfASecondLater)
{
    m_menu->ShowForBuildSpot(m_spot, false);
    m_menu->Close();
    EXPECT_FALSE(m_menu->IsBuildMenu());
    m_router->Update(0.05f);
    EXPECT_TRUE(m_menu->IsShown());
    m_router->Update(0.06f);
    EXPECT_FALSE(m_menu->IsShown());
    EXPECT_EQ(Varn::Entity::INVALID_ID, m_menu->GetSelectedEntity());
}

TEST_F(HudActionMenuTest, TheTowerMenuOpensOnceAndGoesWithItsTower)
{
    const uint32_t tower = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
    m_menu->ShowForTower(tower);
    ASSERT_TRUE(m_menu->IsShown());
    m_menu->ShowForTower(m_spot);
    EXPECT_EQ(tower, m_menu->GetSelectedEntity()) << "an open menu stays with its tower";
    m_world->DestroyEntity(Varn::Entity(tower));
    m_menu->Update(0.0f, 0.0f);
    EXPECT_FALSE(m_menu->IsShown());
}

// ---- The tower menus of a standing tower ----

class ActionMenuTest : public HudActionMenuTest
{
protected:
    // A standing tower of the type, its menu open on the screen.
    uint32_t OpenOn(const char* type, const char* screen)
    {
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(8.0f, 8.0f, 0.0f);
        const uint32_t tower =
            m_world->CreateRootEntityFromBlueprint(VarnTest::Hash((std::string("towers/menu_") + type).c_str()), at, 0)
                .id;
        EXPECT_NE(nullptr, m_world->FindTower(tower)) << type;
        m_menu->ShowForTower(tower);
        m_menu->GetMenu()->ShowScreen(Varn::UtfString(screen));
        Steps(*m_menu->GetMenu(), 10);
        EXPECT_EQ(std::string(screen), Shown() != nullptr ? Shown()->GetName().c_str() : "<none>");
        return tower;
    }
    void Refresh() { static_cast<TowerMenuScreen*>(Shown())->Refresh(); }
};

TEST_F(ActionMenuTest, ABasicTowerOffersUpgradesFromThreeHundredAndConnectsOnlyWithATowerInReach)
{
    OpenOn("tower_ground_basic", Tarvik::TowerMenuBasicScreen::NAME);
    const struct
    {
        float money;
        bool upgrade;
    } cases[] = {{299.9f, false}, {300.0f, true}, {0.0f, false}};
    for (const auto& c : cases)
    {
        m_player->SetMoney(c.money);
        Refresh();
        EXPECT_EQ(c.upgrade, Enabled("center_group.UPGRADE")) << c.money;
        if (!c.upgrade)
        {
            EXPECT_FALSE(Enabled("center_group.UPGRADE_ARROW")) << "a refused item takes its decorations along";
        }
        EXPECT_TRUE(Enabled("center_group.SELL"));
        EXPECT_TRUE(Enabled("center_group.MOVE"));
        EXPECT_FALSE(Enabled("center_group.CONNECT")) << "no second tower to fence to";
        EXPECT_FALSE(Enabled("center_group.DOWNGRADE")) << "a basic tower has no parent";
    }
}

TEST_F(ActionMenuTest, TheUpgradedTowersValueCountsTowardsItsSiblings)
{
    // A tower worth 500 with 200 money: a budget of 700.
    m_player->SetMoney(200.0f);
    const uint32_t tower = OpenOn("tower_air_laser", Tarvik::ActionMenuTowerUpgradeBasic::NAME);
    Refresh();
    EXPECT_TRUE(Enabled("center_group.tower_air_missile")) << "worth 700";
    EXPECT_FALSE(Enabled("center_group.tower_air_basic")) << "worth 701";
    EXPECT_TRUE(Enabled("center_group.tower_air_laser")) << "the tower itself";
    EXPECT_FALSE(Enabled("center_group.tower_ground_railgun")) << "not a tower of the database";
    {
        // A type the mission locks is refused, the tower's own as well.
        Tarvik::Mission mission(m_world.get(), nullptr);
        m_world->GetMissionService()->SetMission(&mission);
        mission.LockTower(Varn::UtfString("tower_air_laser"));
        Refresh();
        m_world->GetMissionService()->SetMission(nullptr);
        EXPECT_FALSE(Enabled("center_group.tower_air_laser"));
        EXPECT_TRUE(Enabled("center_group.tower_air_missile"));
    }

    // The money bars see what a change would cost or give back.
    auto* screen = static_cast<TowerMenuScreen*>(Shown());
    const struct
    {
        const char* sibling;
        std::vector<std::string> words;
    } previews[] = {{"tower_air_missile", {"cost 200"}},
                    {"tower_air_basic", {"cost 201"}},
                    {"tower_ground_laser", {"gain 200"}},
                    {"tower_ground_flamer", {}}};
    for (const auto& p : previews)
    {
        m_bars.words.clear();
        screen->OnNavEvent(Item((std::string("center_group.") + p.sibling).c_str()), Varn::GUI_NAV_EVENT_ON_SELECT);
        EXPECT_EQ(p.words, m_bars.words) << p.sibling;
    }

    // The tower's own button keeps the menu; a button outside the siblings
    // changes nothing; a sibling is paid with the tower's value.
    screen->OnNavEvent(Item("center_group.tower_air_laser"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE);
    m_router->Update(0.2f);
    EXPECT_TRUE(m_menu->IsShown());
    screen->OnNavEvent(Item("center_group.tower_ground_railgun"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE);
    EXPECT_FLOAT_EQ(200.0f, m_player->GetMoney());
    EXPECT_EQ(std::string("tower_air_laser"), m_world->FindTower(tower)->GetDefName().c_str());
    screen->OnNavEvent(Item("center_group.tower_air_missile"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE);
    EXPECT_FLOAT_EQ(0.0f, m_player->GetMoney());
}

TEST_F(ActionMenuTest, ABasicTowersUpgradePreviewsTheWholeValue)
{
    OpenOn("tower_ground_basic", Tarvik::ActionMenuTowerUpgradeBasic::NAME);
    m_player->SetMoney(650.0f);
    Refresh();
    EXPECT_FALSE(Enabled("center_group.tower_air_missile")) << "700 against 650";
    EXPECT_TRUE(Enabled("center_group.tower_air_laser"));
    m_bars.words.clear();
    static_cast<TowerMenuScreen*>(Shown())->OnNavEvent(Item("center_group.tower_air_laser"),
                                                       Varn::GUI_NAV_EVENT_ON_SELECT);
    EXPECT_EQ(std::vector<std::string>{"cost 500"}, m_bars.words);
}
// Accept (Return or E) on a tower button of the game's build and upgrade
// screens activates it: the build screen builds the tower, the upgrade
// screen upgrades the standing one, each paying its price.
TEST_F(ActionMenuTest, AcceptOnATowerButtonBuildsOrUpgrades)
{
    m_player->SetMoney(1000.0f);
    const auto accept = [this](const char* path)
    {
        auto* button = dynamic_cast<Varn::GuiButtonNode*>(Shown()->GetNavNode(Varn::IdString(path)));
        ASSERT_NE(nullptr, button) << path;
        ASSERT_TRUE(button->IsEnabled()) << path;
        button->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, Varn::GuiInputDevice{0, 0});
    };

    m_menu->ShowForBuildSpot(m_spot, false);
    Steps(*m_menu->GetMenu(), 10);
    ASSERT_EQ(std::string(Tarvik::ActionMenuTowerBuild::NAME), Shown()->GetName().c_str());
    accept("center_group.tower_air_missile");
    EXPECT_FLOAT_EQ(750.0f, m_player->GetMoney()) << "the air missile tower is built for 250";
    m_router->Update(0.2f);
    EXPECT_FALSE(m_menu->IsShown());

    const uint32_t tower = OpenOn("tower_ground_basic", Tarvik::ActionMenuTowerUpgradeBasic::NAME);
    Refresh();
    accept("center_group.tower_air_laser");
    EXPECT_FLOAT_EQ(250.0f, m_player->GetMoney()) << "the basic tower becomes an air laser for 500";
    EXPECT_NE(nullptr, m_world->FindTower(tower));
}
} // namespace
