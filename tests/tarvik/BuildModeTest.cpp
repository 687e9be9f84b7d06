// labels: unit
// The build mode on a 4-unit lattice: the build keys on a stepped logic
// clock (a short Accept shows the hologram and a second builds, a held one
// opens the build menu only with the permission, Cancel hides and shows the
// selector), the trail's fading copies, the build cursor's snapping and
// placement rule, the tower selector's looks and range indicators, and the
// build requests with their money, messages and statistics.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/BuildModeSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/DebrisManager.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/player/PlayerBuildMode.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/sound/SoundLibrary.h"

#include <cmath>
#include <initializer_list>
#include <memory>

namespace BuildModeTestLocal
{
using BuildModeSupport::Vec3;
using Tarvik::SelectorCompound;
using Tarvik::TowerSelectorCompound;

constexpr uint32_t ACCEPT = Tarvik::INPUT_BUILD;
constexpr uint32_t CANCEL = Tarvik::INPUT_CANCEL;

class BuildModeTest : public BuildModeSupport::BuildWorld
{
protected:
    void SetUp() override
    {
        BuildModeSupport::BuildWorld::SetUp();
        AddPilots(1);
    }
    // Accept held from the clock's time for the seconds, then released.
    void Press(float seconds)
    {
        Selector().OnInputPressed(ACCEPT);
        Tarvik::AdvanceLogicTime(seconds);
        Selector().CheckHoldTimers();
        Selector().OnInputReleased(ACCEPT);
    }
    size_t TowerCount() { return m_towers->GetTowerMemMgr().GetSize(); }
};

TEST_F(BuildModeTest, AShortAcceptOnAFreeCellShowsTheHologramAndASecondBuilds)
{
    ASSERT_TRUE(PointAt(10, 10));
    ASSERT_TRUE(Valid());
    Press(0.3f);
    EXPECT_EQ(TowerSelectorCompound::MODE_PLACING, Towers().GetMode());
    ASSERT_NE(Varn::Entity::INVALID_ID, Towers().GetGhost());
    EXPECT_EQ(0u, TowerCount());
    EXPECT_FALSE(Menu().IsShown());

    Press(0.3f);
    ASSERT_EQ(1u, TowerCount());
    const uint32_t tower = m_towers->GetTowerMemMgr().GetAt(0)->GetEntityId();
    EXPECT_EQ(Vec3(At(10), At(10), 0.0f), Position(tower));
    EXPECT_FLOAT_EQ(900.0f, Pilot().GetMoney());
    EXPECT_EQ(TowerSelectorCompound::MODE_IDLE, Towers().GetMode()) << "the build leaves the placing mode";
    EXPECT_EQ(Varn::Entity::INVALID_ID, Towers().GetGhost());
    EXPECT_EQ("TowerBuild " + std::to_string(tower), Messages());
}

TEST_F(BuildModeTest, AHeldAcceptOpensTheBuildMenuOnlyWithThePermission)
{
    ASSERT_TRUE(PointAt(10, 10));
    Pilot().SetPermission(Tarvik::PP_ACTION_MENU, false);
    Selector().OnInputPressed(ACCEPT);
    Tarvik::AdvanceLogicTime(0.5f);
    Selector().CheckHoldTimers();
    EXPECT_FALSE(Selector().IsGhostPressPending());
    Selector().OnInputReleased(ACCEPT);
    EXPECT_FALSE(Menu().IsShown());
    EXPECT_EQ(TowerSelectorCompound::MODE_IDLE, Towers().GetMode()) << "the late release does nothing";

    Pilot().SetPermission(Tarvik::PP_ACTION_MENU, true);
    Tarvik::SetLogicTime(10.0f);
    Selector().OnInputPressed(ACCEPT);
    Tarvik::SetLogicTime(10.49f);
    Selector().CheckHoldTimers();
    EXPECT_FALSE(Menu().IsShown());
    Tarvik::SetLogicTime(10.5f);
    Selector().CheckHoldTimers();
    EXPECT_TRUE(Menu().IsShown());
    EXPECT_TRUE(Menu().IsBuildMenu());
    EXPECT_EQ(Towers().GetGhost(), Menu().GetTower());
    EXPECT_EQ(TowerSelectorCompound::MODE_PLACING, Towers().GetMode());
    EXPECT_EQ(0u, Selector().GetFlags() & SelectorCompound::FLAG_GRID_VISIBLE);

    // With the menu open Accept does nothing; Cancel closes the menu and
    // brings the grid back.
    Press(0.1f);
    EXPECT_EQ(0u, TowerCount());
    Selector().OnInputPressed(CANCEL);
    EXPECT_FALSE(Menu().IsShown());
    EXPECT_NE(0u, Selector().GetFlags() & SelectorCompound::FLAG_GRID_VISIBLE);
    EXPECT_EQ(TowerSelectorCompound::MODE_IDLE, Towers().GetMode());
}

TEST_F(BuildModeTest, CancelInIdleModeHidesTheSelectorAndAgainShowsIt)
{
    const uint32_t shown = SelectorCompound::FLAG_VISIBLE | SelectorCompound::FLAG_GRID_VISIBLE;
    ASSERT_EQ(shown, Selector().GetFlags() & shown);
    Selector().OnInputPressed(CANCEL);
    EXPECT_EQ(0u, Selector().GetFlags() & shown);
    Selector().OnInputPressed(CANCEL);
    EXPECT_EQ(shown, Selector().GetFlags() & shown);

    // Accept on a hidden selector only shows it.
    Selector().OnInputPressed(CANCEL);
    ASSERT_TRUE(PointAt(10, 10));
    Selector().OnInputPressed(ACCEPT);
    EXPECT_EQ(shown, Selector().GetFlags() & shown);
    EXPECT_FALSE(Selector().IsGhostPressPending());
}

TEST_F(BuildModeTest, AcceptNextToATowerOpensItsMenuAndOnAForbiddenCellIsRefused)
{
    // A cell beside a tower is no place to build, but the tower is chosen.
    const uint32_t tower = TowerAt(11, 10);
    PointAt(10, 10);
    EXPECT_FALSE(Valid());
    Press(0.1f);
    EXPECT_TRUE(Menu().IsShown());
    EXPECT_FALSE(Menu().IsBuildMenu());
    EXPECT_EQ(tower, Menu().GetTower());
    Selector().OnInputPressed(CANCEL);
    EXPECT_FALSE(Menu().IsShown());

    // A forbidden free cell: the marker flashes and the voice is heard.
    NodeAt(20, 20).m_flags = 0x2;
    PointAt(20, 20);
    const size_t queued = m_world->GetSetup().soundLibrary->GetQueuedCount();
    Press(0.1f);
    EXPECT_EQ("selector/marker_disabled", Material(Towers().GetCursorMarker()));
    EXPECT_EQ(queued + 1, m_world->GetSetup().soundLibrary->GetQueuedCount());
    EXPECT_EQ(TowerSelectorCompound::MODE_IDLE, Towers().GetMode());
}

// Move in the tower's menu hands the tower to the cursor: once the menu
// is gone the move mode outlasts the next cursor update, and Accept on a
// free cell sends that tower on its way there.
TEST_F(BuildModeTest, TheMenusMoveTakesTheTowerToTheCellAcceptedNext)
{
    const uint32_t tower = TowerAt(10, 10);
    PointAt(10, 10);
    Menu().ShowForTower(tower);
    ASSERT_TRUE(Menu().IsShown());
    Menu().StartMove();
    Menu().HideMenu();
    ASSERT_TRUE(PointAt(20, 20));
    ASSERT_EQ(TowerSelectorCompound::MODE_MOVING, Towers().GetMode()) << "the move outlasts the cursor's update";
    Press(0.1f);
    EXPECT_EQ(Tarvik::TOWER_STATE_MOVING, Record(tower).GetState());
    EXPECT_EQ(TowerSelectorCompound::MODE_IDLE, Towers().GetMode());
}

// The cursor may move while Accept is held: the build is for the cell it
// rests on when Accept is let go, which a tower may already hold.
TEST_F(BuildModeTest, AnAcceptLetGoOverAnotherTowersCellBuildsNothing)
{
    const uint32_t standing = TowerAt(14, 10);
    ASSERT_TRUE(PointAt(10, 10));
    Press(0.3f);
    ASSERT_EQ(TowerSelectorCompound::MODE_PLACING, Towers().GetMode());
    const size_t before = TowerCount();

    Selector().OnInputPressed(ACCEPT);
    PointAt(14, 10);
    EXPECT_FALSE(Valid());
    Tarvik::AdvanceLogicTime(0.3f);
    Selector().CheckHoldTimers();
    Selector().OnInputReleased(ACCEPT);
    EXPECT_EQ(before, TowerCount()) << "no second tower on the cell of " << standing;
    EXPECT_FLOAT_EQ(1000.0f, Pilot().GetMoney());

    // The hologram stays; back on the free cell the build goes ahead.
    EXPECT_EQ(TowerSelectorCompound::MODE_PLACING, Towers().GetMode());
    PointAt(10, 10);
    Press(0.3f);
    EXPECT_EQ(before + 1, TowerCount());
}

// A pointer beyond the ground's edge (no ray hit) leaves the cursor cell and
// its flags as they were: the cell built on must not take a second tower
// before the cursor step has weighed it again.
TEST_F(BuildModeTest, ACellTakesOneTowerWhileTheCursorKeepsIt)
{
    ASSERT_TRUE(PointAt(10, 10));
    Press(0.3f);
    Press(0.3f);
    ASSERT_EQ(1u, TowerCount());
    for (int pair = 0; pair < 3; ++pair)
    {
        Press(0.3f);
        Press(0.3f);
    }
    EXPECT_EQ(1u, TowerCount());
    EXPECT_FLOAT_EQ(900.0f, Pilot().GetMoney());

    // The build menu builds at the hologram: the kept cell is spent too.
    ASSERT_TRUE(PointAt(20, 10));
    Pilot().BuildTower(Varn::UtfString("tower_ground_basic"), Selector().GetCell());
    ASSERT_EQ(2u, TowerCount());
    Press(0.3f);
    Press(0.3f);
    EXPECT_EQ(2u, TowerCount());

    // Weighed again, a free cell takes the next tower.
    ASSERT_TRUE(PointAt(15, 10));
    Press(0.3f);
    Press(0.3f);
    EXPECT_EQ(3u, TowerCount());
}

TEST_F(BuildModeTest, WithoutABasicTowerNothingIsEverBuilt)
{
    // Without a definition lacking an upgrade cost there is no basic tower:
    // the selector logs, reports the check and refuses with the marker's
    // flash.
    m_db->GetTowerDef("tower_ground_basic")->m_upgradeCost = 10;
    const std::string before = VarnTest::LogText();
    Pilot().SetModeForState(Tarvik::SHIP_STATE_FIGHT1);
    Pilot().SetModeForState(Tarvik::SHIP_STATE_GHOST1);
    EXPECT_EQ(nullptr, Selector().GetBasicTower());
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("There is no basic tower with build_cost")) << log;
    EXPECT_NE(std::string::npos, log.find("tarvik/gameplay/compound/SelectorBeamCompound")) << log;
    EXPECT_NE(std::string::npos, log.find("m_basicTower == NULL")) << log;
    ASSERT_TRUE(PointAt(20, 20));
    Press(0.1f);
    EXPECT_EQ(Varn::Entity::INVALID_ID, Towers().GetGhost());
    EXPECT_EQ("selector/marker_disabled", Material(Towers().GetCursorMarker()));
    EXPECT_EQ(0u, TowerCount());
}

TEST_F(BuildModeTest, TheTrailCopiesFadeFromTheShipToTheOldestSample)
{
    const Varn::Entity ship = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    const Varn::IntrusivePtr<Tarvik::SpaceshipCompound> held(
        new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false));
    Tarvik::SpaceshipCompound& compound = *held;
    auto* mode = dynamic_cast<Tarvik::PlayerBuildMode*>(Pilot().GetMode());
    ASSERT_NE(nullptr, mode);
    ASSERT_EQ(12u, mode->GetTrailEntities().size());
    for (const uint32_t copy : mode->GetTrailEntities())
        ASSERT_NE(nullptr,
                  Proxies().CreateMeshProxy(Varn::Entity(copy), Varn::IdString("meshes/ghost.mesh")));
    for (const float x : {0.0f, 6.0f, 12.0f})
    {
        m_world->GetNode(ship)->SetPosition(Vec3(x, 0.0f, 5.0f));
        mode->UpdateGhostTrail(compound);
    }
    // Newest sample at x = 12, oldest at 0: copy u stands at 12 (1 - u/12).
    for (const uint32_t u : {0u, 6u, 11u})
    {
        const uint32_t copy = mode->GetTrailEntities()[u];
        const float t = static_cast<float>(u) / 12.0f;
        EXPECT_NEAR(12.0f * (1.0f - t), m_world->GetNode(Varn::Entity(copy))->GetPosition().x, 1e-4f) << u;
        uint32_t count = 0;
        const float* alpha = Proxies()
                                 .GetRenderableProxy(Varn::Entity(copy))
                                 ->GetCustomParams()
                                 .Find(0xFF, Varn::IdString("cAlpha").GetValue(), count);
        ASSERT_NE(nullptr, alpha) << u;
        EXPECT_NEAR(0.8f * (t - 1.0f) * (t - 1.0f), alpha[0], 1e-6f) << u;
    }
    uint32_t count = 0;
    EXPECT_FLOAT_EQ(0.8f, Proxies()
                              .GetRenderableProxy(Varn::Entity(mode->GetTrailEntities()[0]))
                              ->GetCustomParams()
                              .Find(0xFF, Varn::IdString("cAlpha").GetValue(), count)[0]);
    EXPECT_NEAR(0.8f / 144.0f,
                Proxies()
                    .GetRenderableProxy(Varn::Entity(mode->GetTrailEntities()[11]))
                    ->GetCustomParams()
                    .Find(0xFF, Varn::IdString("cAlpha").GetValue(), count)[0],
                1e-7f);
}

// Each player's build mode lights the collectable debris for that player's
// camera; the lights go out when the last of them flies again.
TEST_F(BuildModeTest, CollectableDebrisLightsUpForTheCamerasOfPlayersInBuildMode)
{
    AddPilots(1);
    Tarvik::DebrisManager& debris = *m_world->GetDebrisManager();
    uint32_t bits[2] = {};
    for (size_t i = 0; i < 2; ++i)
    {
        Pilot(i).SetModeForState(0);
        const Varn::Entity eye = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        ASSERT_NE(nullptr, Proxies().CreateCameraProxy(eye, Varn::UtfString("view")));
        Pilot(i).SetCameraEntity(eye);
        bits[i] = Pilot(i).GetCameraLayerMask();
        ASSERT_NE(0u, bits[i]);
    }
    ASSERT_NE(bits[0], bits[1]);
    EXPECT_FALSE(debris.GetLightsOn()) << "nobody builds";

    Pilot(0).SetModeForState(Tarvik::SHIP_STATE_GHOST1);
    EXPECT_TRUE(debris.GetLightsOn());
    EXPECT_EQ(bits[0], debris.GetLightsMask());
    Pilot(1).SetModeForState(Tarvik::SHIP_STATE_GHOST1);
    EXPECT_EQ(bits[0] | bits[1], debris.GetLightsMask());
    Pilot(0).SetModeForState(0);
    EXPECT_TRUE(debris.GetLightsOn()) << "the second player still builds";
    EXPECT_EQ(bits[1], debris.GetLightsMask());
    Pilot(1).SetModeForState(0);
    EXPECT_FALSE(debris.GetLightsOn());
    EXPECT_EQ(0u, debris.GetLightsMask());
}

// ---- The build cursor ----

class BuildCursorTest : public BuildModeTest
{
protected:
    struct CellCase
    {
        int32_t i;
        int32_t j;
        bool valid;
        const char* why;
    };
    // The cursor on each cell: valid or not, on the cell's centre.
    void ExpectCells(std::initializer_list<CellCase> cases)
    {
        for (const CellCase& c : cases)
        {
            PointAt(c.i, c.j);
            EXPECT_EQ(c.valid, Valid()) << c.why;
            EXPECT_EQ(Vec3(At(c.i), At(c.j), 0.0f), Selector().GetCell()) << c.why;
        }
    }
};

TEST_F(BuildCursorTest, AnInvalidNodeSnapsTheHitToTheCellHalvesAwayFromZero)
{
    const Varn::GraphNode none;
    struct Case
    {
        float x;
        float snapped;
    };
    for (const Case& c : {Case{6.0f, 8.0f}, Case{-6.0f, -8.0f}, Case{5.9f, 4.0f}, Case{-5.9f, -4.0f}})
    {
        EXPECT_FALSE(Selector().TrySelectNode(none, Vec3(c.x, c.x, 3.0f), Vec3(0, 0, 0), -1));
        EXPECT_EQ(Vec3(c.snapped, c.snapped, 3.0f), Selector().GetCell()) << c.x;
        EXPECT_FALSE(Valid());
    }
}

TEST_F(BuildCursorTest, TowersOnTheProbePointsAndForbiddingFlagsRefuseTheCell)
{
    TowerAt(10, 10);
    TowerAt(20, 10);
    ExpectCells({
        {11, 11, false, "a tower 4 away diagonally"},
        {11, 10, false, "a tower 4 away straight"},
        {12, 10, true, "a tower 8 away"},
        {15, 10, true, "no tower around"},
        {10, 10, false, "the tower's own cell"},
    });
    // Every bit of 0x2CB2 forbids a free cell; another bit does not.
    for (uint16_t bit = 1; bit != 0; bit = static_cast<uint16_t>(bit << 1))
    {
        NodeAt(15, 15).m_flags = static_cast<uint16_t>(1 | bit);
        PointAt(15, 15);
        EXPECT_EQ((bit & 0x2CB2) == 0, Valid()) << std::hex << bit;
    }
}

TEST_F(BuildCursorTest, ATowerBuiltByTheRequestTakesItsCellOnceTheCullerHasPassed)
{
    // The game's culler, as the logic stage gives the world one; taken away
    // again however the test ends.
    const Varn::IntrusivePtr<Tarvik::NodeCullerSystem> culler(new Tarvik::NodeCullerSystem(nullptr, m_world.get()));
    m_world->SetNodeCullerSystem(culler.get());
    m_router->RegisterNode(culler.get());
    const std::shared_ptr<void> detach(nullptr,
                                       [this, &culler](void*)
                                       {
                                           m_router->UnregisterNode(culler.get());
                                           m_world->SetNodeCullerSystem(nullptr);
                                       });
    ASSERT_TRUE(PointAt(10, 10));
    Press(0.3f);
    Press(0.3f);
    ASSERT_EQ(1u, TowerCount());
    const uint32_t tower = m_towers->GetTowerMemMgr().GetAt(0)->GetEntityId();
    culler->UpdateCulling(m_world->GetPhysics(), 0.1f);
    EXPECT_EQ(tower, NodeAt(10, 10).m_obstacleEntity);
    ExpectCells({
        {10, 10, false, "the built tower's own cell"},
        {11, 10, false, "4 away straight"},
        {9, 9, false, "4 away diagonally"},
        {12, 10, true, "8 away"},
    });
    // A second build next to it is refused and builds nothing.
    PointAt(11, 10);
    Press(0.3f);
    Press(0.3f);
    EXPECT_EQ(1u, TowerCount());
}

TEST_F(BuildCursorTest, AFenceCellIsAcceptedAndASelectedTowerIsChosen)
{
    const uint32_t fence = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
    Graph().SetNodeObstacle(NodeAt(15, 15).m_index, Tarvik::NavigationCostTypeBit("laser_fence"), fence);
    EXPECT_TRUE(PointAt(15, 15));
    EXPECT_TRUE(Valid());
    const uint32_t prop = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
    Graph().SetNodeObstacle(NodeAt(17, 15).m_index, Tarvik::NavigationCostTypeBit("tower"), prop);
    EXPECT_FALSE(PointAt(17, 15)) << "an occupant that is no fence";

    // A selectable tower under the cursor becomes the selected one; being
    // upgraded it marks the cell busy.
    const uint32_t tower = TowerAt(5, 5);
    Record(tower).SetState(Tarvik::TOWER_STATE_UPGRADING);
    EXPECT_TRUE(PointAt(5, 5));
    EXPECT_NE(0u, Selector().GetFlags() & SelectorCompound::FLAG_TOWER_BUSY);
    EXPECT_EQ(tower, Towers().GetSelectedTower());
    PointAt(15, 5);
    EXPECT_EQ(Varn::Entity::INVALID_ID, Towers().GetSelectedTower());
}

TEST_F(BuildCursorTest, WhileMovingTheMovedTowerAloneDoesNotBlock)
{
    const uint32_t moved = TowerAt(10, 10);
    ASSERT_TRUE(PointAt(10, 10));
    Selector().StartMovingTower(moved);
    EXPECT_EQ(TowerSelectorCompound::MODE_MOVING, Towers().GetMode());
    PointAt(11, 10);
    EXPECT_TRUE(Valid()) << "next to the moved tower";
    PointAt(10, 10);
    EXPECT_FALSE(Valid()) << "the moved tower's own cell";
    TowerAt(12, 10);
    PointAt(11, 10);
    EXPECT_FALSE(Valid()) << "the moved tower and another";
}

// ---- The tower selector ----

class TowerSelectorTest : public BuildModeTest
{
};

TEST_F(TowerSelectorTest, TheHologramIsDisabledWithoutTheBasicTowersCost)
{
    ASSERT_TRUE(PointAt(10, 10));
    const uint32_t flags = Selector().GetFlags();
    ASSERT_NE(0u, flags & SelectorCompound::FLAG_VALID);
    Towers().ShowGhost(Selector().GetBasicTower(), Selector().GetCell());
    const uint32_t ghost = Towers().GetGhost();
    struct Case
    {
        float money;
        uint32_t flags;
        const char* hologram;
        const char* marker;
    };
    const Case cases[] = {
        {99.0f, flags, "selector/hologram_disabled", "selector/marker_disabled"},
        {100.0f, flags, "selector/hologram", "selector/marker_active"},
        {100.0f, flags & ~SelectorCompound::FLAG_VALID, "selector/hologram_disabled",
         "selector/marker_disabled"},
    };
    for (const Case& c : cases)
    {
        Pilot().SetMoney(c.money);
        Towers().Update(Selector().GetCell(), c.flags);
        EXPECT_EQ(c.hologram, Material(ghost)) << c.money;
        EXPECT_EQ(c.marker, Material(Towers().GetCursorMarker())) << c.money;
    }
    EXPECT_EQ(Vec3(At(10), At(10), 0.6f),
              m_world->GetNode(Varn::Entity(Towers().GetCursorMarker()))->GetPosition());
}

TEST_F(TowerSelectorTest, RangeIndicatorsFollowTheTurretRanges)
{
    const uint32_t tower = TowerAt(10, 10, "towers/ranged");
    PointAt(10, 10);
    ASSERT_EQ(tower, Towers().GetSelectedTower());
    ASSERT_NE(Varn::Entity::INVALID_ID, Towers().GetMaxRangeIndicator());
    EXPECT_EQ(Vec3(132.0f, 132.0f, 100.0f),
              m_world->GetNode(Varn::Entity(Towers().GetMaxRangeIndicator()))->GetScale());
    EXPECT_EQ(Varn::Entity::INVALID_ID, Towers().GetMinRangeIndicator()) << "a minimum range of 0";

    // Moving off the tower deselects it and removes the indicators.
    PointAt(20, 20);
    EXPECT_EQ(Varn::Entity::INVALID_ID, Towers().GetMaxRangeIndicator());
    EXPECT_EQ(nullptr, Towers().GetRangeDef());
}

// ---- Build requests ----

class BuildRequestTest : public BuildModeSupport::BuildWorld
{
protected:
    void SetUp() override
    {
        BuildModeSupport::BuildWorld::SetUp();
        AddPilots(2);
        for (const Varn::IntrusivePtr<Tarvik::Player>& player : m_world->GetPlayers())
            player->CreateStatistics("test");
        Messages();
    }
};

TEST_F(BuildRequestTest, TheBuildCostIsPaidWithTheRestTruncated)
{
    struct Case
    {
        float money;
        bool built;
        float after;
    };
    const Case cases[] = {{150.7f, true, 50.0f}, {99.5f, true, 0.0f}, {98.9f, false, 98.9f}};
    const uint64_t id = Pilot().GetPlayerId();
    for (const Case& c : cases)
    {
        const size_t before = m_towers->GetTowerMemMgr().GetSize();
        Pilot().SetMoney(c.money);
        Pilot().BuildTower("tower_ground_basic", Vec3(At(5), At(5), 0.0f));
        EXPECT_FLOAT_EQ(c.after, Pilot().GetMoney()) << c.money;
        EXPECT_EQ(before + (c.built ? 1u : 0u), m_towers->GetTowerMemMgr().GetSize()) << c.money;
        const std::string messages = Messages();
        if (c.built)
            EXPECT_EQ(0u, messages.find("TowerBuild ")) << messages;
        else
            EXPECT_EQ("NoMoney " + std::to_string(id), messages);
    }
}

TEST_F(BuildRequestTest, ABuiltTowerIsCountedForBothPlayersAndTakesThePlayerTeam)
{
    Pilot(1).BuildTower("tower_ground_basic", Vec3(At(5), At(5), 0.0f));
    ASSERT_EQ(1u, m_towers->GetTowerMemMgr().GetSize());
    const uint32_t tower = m_towers->GetTowerMemMgr().GetAt(0)->GetEntityId();
    for (const Varn::IntrusivePtr<Tarvik::Player>& player : m_world->GetPlayers())
        EXPECT_EQ(1u, player->GetStatistics()->GetEventCount("towers/basic"));
    EXPECT_EQ(2u, Tarvik::NodeCompound(m_world.get(), tower).GetTeam());
}

TEST_F(BuildRequestTest, AnUnknownTowerOrOneWithoutItsBlueprintIsRefusedFreeWithTheImpossibleVoice)
{
    // A definition whose blueprint the level never loaded builds nothing:
    // it costs nothing either.
    m_db->GetTowerDef("tower_nowhere")->m_buildCost = 100;
    Varn::SoundLibrary* sounds = m_world->GetSetup().soundLibrary;
    for (const char* name : {"tower_unknown", "tower_nowhere"})
    {
        SCOPED_TRACE(name);
        const size_t queued = sounds->GetQueuedCount();
        const uint32_t entities = m_world->GetEntitiesState()->GetEntityCount();
        Pilot().BuildTower(name, Vec3(At(5), At(5), 0.0f));
        EXPECT_EQ(0u, m_towers->GetTowerMemMgr().GetSize());
        EXPECT_EQ(entities, m_world->GetEntitiesState()->GetEntityCount());
        EXPECT_FLOAT_EQ(1000.0f, Pilot().GetMoney());
        EXPECT_EQ(queued + 1, sounds->GetQueuedCount());
        EXPECT_EQ("", Messages());
    }
}
} // namespace BuildModeTestLocal
