// labels: unit
// The tower pipelines frame by frame: the build pipeline of a new tower, the
// callbacks' durations, towers without a script, pipelines queued behind one
// another, towers restored from a save mid-upgrade or mid-sale, and the
// script's answers the callbacks cannot use.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/GameProcess.h"
#include "tarvik/TowerTestSupport.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "tarvik/gameplay/tower/TowerScheduler.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"

namespace
{
using namespace TowerTest;
using Tarvik::TowerComp;

constexpr int32_t READY = Tarvik::TOWER_STATE_READY;
constexpr int32_t BUILDING = Tarvik::TOWER_STATE_BUILDING;
constexpr int32_t SELLING = Tarvik::TOWER_STATE_SELLING;
constexpr int32_t MOVING = Tarvik::TOWER_STATE_MOVING;
constexpr int32_t UPGRADING = Tarvik::TOWER_STATE_UPGRADING;

class TowerSchedulerTest : public TowerFixture
{
protected:
    void ExpectFrames(uint32_t tower, const std::vector<Frame>& frames, float dt = 0.25f)
    {
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const Frame got = Step(tower, dt);
            const Frame& want = frames[i];
            EXPECT_EQ(want.calls, got.calls) << "frame " << i + 1 << ": " << got;
            EXPECT_EQ(want.state, got.state) << "frame " << i + 1 << ": " << got;
            EXPECT_EQ(want.keeper, got.keeper) << "frame " << i + 1 << ": " << got;
            EXPECT_EQ(want.influence, got.influence) << "frame " << i + 1 << ": " << got;
            EXPECT_EQ(want.messages, got.messages) << "frame " << i + 1 << ": " << got;
        }
    }
    // A tower restored from its saved component, as a save's store brings it.
    uint32_t Restore(const TowerComp& saved, const char* blueprint = "towers/tower_a")
    {
        const Varn::Entity entity = m_world->GetEntityManager()->CreateEntity();
        Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
        *state->Add<TowerComp>(entity) = saved;
        state->Add<Varn::BlueprintComp>(entity)->m_blueprint = blueprint;
        m_towers->RegisterFromStore(entity, *state, VarnTest::IndexOf<TowerComp>());
        EXPECT_NE(nullptr, m_towers->GetTower(entity.id));
        return entity.id;
    }
};

TEST_F(TowerSchedulerTest, ANewTowerIsHiddenTakesItsNodesAtOnceAndRunsTheBuildPipelineAFrameATime)
{
    const uint32_t tower = MakeTower(Vec3(10, 20, 0));
    Tarvik::TowerInstance& record = Record(tower);
    EXPECT_EQ(BUILDING, record.GetState());
    EXPECT_EQ(40.0f, record.GetConnectRange()) << "no laser-fence reward bought";
    EXPECT_TRUE(record.IsSelectable());
    ASSERT_NE(nullptr, record.GetDef());
    EXPECT_STREQ("tower_a", record.GetDef()->m_name.c_str());
    const Varn::NodeCullerComp* culler =
        m_world->GetEntitiesState()->Get<Varn::NodeCullerComp>(Varn::Entity(tower));
    ASSERT_NE(nullptr, culler);
    EXPECT_EQ(0.0f, culler->m_elapsed);
    EXPECT_EQ(0.0f, culler->m_period);
    EXPECT_EQ("LastBuildTower " + std::to_string(tower), Delivered());
    Forget();

    // Both callbacks missing: one finishes per frame all the same.
    Script(tower, "{}", {});
    const std::string id = std::to_string(tower);
    ExpectFrames(tower, {
                            {"", BUILDING, "", "", ""},
                            {"", BUILDING, "", "", ""},
                            {"", BUILDING, "", "CreateInfluence " + id, ""},
                            {"", READY, "", "", ""},
                            {"", READY, "", "", ""},
                        });
    EXPECT_TRUE(record.GetScheduler()->IsEmpty());
}

TEST_F(TowerSchedulerTest, EachCallbackWaitsTheDurationItsFunctionReturns)
{
    struct Case
    {
        const char* durations;
        float dt;
        // The frame in which "OnTowerCreateEnter" finishes (the next one
        // calls "OnTowerCreateExit").
        int32_t frames;
    };
    const Case cases[] = {
        {"{OnTowerCreateEnter = 0.5}", 0.2f, 3},  // 0.2, 0.4, 0.6
        {"{OnTowerCreateEnter = 0.5}", 0.25f, 2}, // reaching the duration is enough
        {"{OnTowerCreateEnter = 0}", 0.25f, 1},
        {"{OnTowerCreateEnter = -3}", 0.25f, 1},
        {"{OnTowerCreateEnter = 1.0}", 0.25f, 4},
    };
    for (const Case& c : cases)
    {
        const uint32_t tower = MakeTower(Vec3(10, 20, 0));
        Script(tower, c.durations);
        Forget();
        int32_t frame = 0;
        std::string calls;
        while (frame < 20 && calls.find("OnTowerCreateExit") == std::string::npos)
        {
            ++frame;
            calls += " " + Step(tower, c.dt).calls;
        }
        EXPECT_EQ(c.frames + 1, frame) << c.durations << " dt " << c.dt << ":" << calls;
        EXPECT_EQ(" OnTowerCreateEnter", calls.substr(0, 19)) << "called once: " << calls;
        m_towers->RemoveEntity(tower);
    }
}

TEST_F(TowerSchedulerTest, ATowerWithoutAScriptWaitsWithItsWholeQueue)
{
    const uint32_t tower = MakeTower(Vec3(10, 20, 0));
    Forget();
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(BUILDING, Step(tower).state);
    EXPECT_EQ(4u, Record(tower).GetScheduler()->GetSize());
    EXPECT_EQ("", Join(m_towers->GetInfluenceCalls()));

    Script(tower);
    EXPECT_EQ("OnTowerCreateEnter", Step(tower).calls);
}

TEST_F(TowerSchedulerTest, ASaleAskedForDuringAMoveRunsAfterTheWholeMove)
{
    const uint32_t tower = MakeTower(Vec3(10, 20, 0));
    Script(tower);
    RunOut(tower);
    Forget();
    Record(tower).StartMove(Vec3(30, 20, 0), false);
    Step(tower);
    Record(tower).StartSell();
    EXPECT_TRUE(Record(tower).GetUpgradeLock()) << "set when the sale is asked for";

    // Every frame's state, influence and keeper calls in order.
    std::vector<std::string> events;
    for (int32_t i = 0; i < 40 && !Record(tower).GetScheduler()->IsEmpty(); ++i)
    {
        const Frame frame = Step(tower);
        events.push_back(std::to_string(frame.state) + (frame.calls.empty() ? "" : " " + frame.calls) +
                         (frame.influence.empty() ? "" : " [" + frame.influence + "]") +
                         (frame.keeper.empty() ? "" : " <" + frame.keeper + ">"));
    }
    const std::string id = std::to_string(tower);
    const std::string m = std::to_string(MOVING);
    const std::string r = std::to_string(READY);
    const std::string x = std::to_string(SELLING);
    const std::vector<std::string> expected = {
        m, // the move's reservation ran before the sale was asked for
        m + " OnTowerBoneReset",
        m,
        m + " [RemoveInfluence " + id + "]",
        m + " OnTowerMoveStartEnter(30,20,0)",
        m + " <StartTowerMove " + id + ", RemoveTowerFences " + id + ">",
        m + " <FinishTowerMove " + id + " 30 20 0, ClearSpot 30 20 0, RestoreAllFences>",
        m + " OnTowerMoveStartExit(30,20,0)",
        m + " OnTowerMoveEndEnter(30,20,0)",
        m + " OnTowerMoveEndMiddle(30,20,0)",
        m + " OnTowerMoveEndExit(30,20,0)",
        m + " [CreateInfluence " + id + "]",
        r,
        r, // the footprint released
        r + " <RemoveTowerFences " + id + ", RestoreAllFences>",
        x,
        x + " OnTowerBoneReset",
        x,
        x + " [RemoveInfluence " + id + "]",
        x + " OnTowerSellEnter",
        x + " OnTowerSellExit",
    };
    EXPECT_EQ(expected, events);
    EXPECT_NE(nullptr, m_towers->GetTower(tower)) << "a sale leaves the tower to its script";
    EXPECT_EQ(nullptr, m_world->FindHealth(Varn::Entity(tower))) << "a tower on sale takes no damage";
}

TEST_F(TowerSchedulerTest, AnUpgradeSwapsTheDefinitionAndRunsItsPipeline)
{
    const uint32_t tower = MakeTower(Vec3(10, 20, 0));
    Script(tower);
    RunOut(tower);
    Forget();
    ASSERT_TRUE(Record(tower).StartUpgrade(m_db->GetTowerDef(Varn::UtfString("tower_b"))));
    EXPECT_STREQ("tower_b", Record(tower).GetDef()->m_name.c_str()) << "at once";
    const std::string id = std::to_string(tower);
    ExpectFrames(tower, {
                            {"", UPGRADING, "", "", ""},
                            {"OnTowerBoneReset", UPGRADING, "", "", ""},
                            {"", UPGRADING, "", "", ""},
                            {"OnTowerUpgradeStartEnter", UPGRADING, "", "", ""},
                            {"OnTowerUpgradeStartExit", UPGRADING, "", "", ""},
                            {"", UPGRADING, "", "", ""},
                            {"OnTowerUpgradeEndEnter", UPGRADING, "", "", ""},
                            {"", UPGRADING, "", "", ""},
                            {"OnTowerUpgradeEndExit", UPGRADING, "", "", ""},
                            {"", UPGRADING, "", "UpdateInfluence " + id, ""},
                            {"", READY, "", "", ""},
                        });
    EXPECT_TRUE(Record(tower).GetScheduler()->IsEmpty());
}

TEST_F(TowerSchedulerTest, AnUpgradeToADefinitionOrBlueprintThatIsNotThereIsLoggedAndNotStarted)
{
    const uint32_t tower = MakeTower(Vec3(10, 20, 0));
    Script(tower);
    RunOut(tower);
    for (const Tarvik::TowerDef* target :
         {static_cast<const Tarvik::TowerDef*>(nullptr),
          static_cast<const Tarvik::TowerDef*>(m_db->GetTowerDef(Varn::UtfString("tower_nowhere")))})
    {
        LogCapture log;
        EXPECT_FALSE(Record(tower).StartUpgrade(target));
        EXPECT_NE(std::string::npos, log.Take().find("not started"));
        EXPECT_TRUE(Record(tower).GetScheduler()->IsEmpty());
        EXPECT_STREQ("tower_a", Record(tower).GetDef()->m_name.c_str());
        EXPECT_EQ(READY, Record(tower).GetState());
    }
}

TEST_F(TowerSchedulerTest, RestoredTowersResumeWhatTheSaveWasDoing)
{
    struct Case
    {
        const char* name;
        int32_t state;
        const char* defName;
        // Every callback the restored tower runs until its queue is empty.
        const char* calls;
        int32_t finalState;
        bool logged;
    };
    const std::string build = "OnTowerCreateEnter OnTowerCreateExit";
    const std::string upgrade = "OnTowerBoneReset OnTowerUpgradeStartEnter OnTowerUpgradeStartExit "
                                "OnTowerUpgradeEndEnter OnTowerUpgradeEndExit";
    const std::string sell = "OnTowerBoneReset OnTowerSellEnter OnTowerSellExit";
    const std::string buildThenSell = build + " " + sell;
    const Case cases[] = {
        {"upgrading to another tower", UPGRADING, "tower_b", upgrade.c_str(), READY, false},
        {"upgrading to its own tower", UPGRADING, "tower_a", build.c_str(), READY, false},
        {"upgrading, no name", UPGRADING, "", build.c_str(), READY, false},
        {"upgrading to a missing tower", UPGRADING, "tower_gone", build.c_str(), READY, true},
        {"upgrading to an unloaded blueprint", UPGRADING, "tower_nowhere", build.c_str(), READY, true},
        {"selling", SELLING, "tower_a", buildThenSell.c_str(), SELLING, false},
        {"ready", READY, "tower_a", build.c_str(), READY, false},
    };
    for (const Case& c : cases)
    {
        TowerComp saved;
        saved.m_towerState = static_cast<uint32_t>(c.state);
        saved.m_towerDefName = c.defName;
        saved.m_upgradeLock = true;
        saved.m_laserFences.push_back(Tarvik::LaserFenceData{700, 41, 1});
        saved.m_laserFences.push_back(Tarvik::LaserFenceData{701, 42, 0});
        LogCapture log;
        const uint32_t tower = Restore(saved);
        const std::string logged = log.Take();
        EXPECT_EQ(c.logged, logged.find("not started") != std::string::npos) << c.name << ": " << logged;
        EXPECT_EQ(c.state, Record(tower).GetState()) << c.name;
        EXPECT_TRUE(Record(tower).GetUpgradeLock()) << c.name;
        uint32_t fence = 0;
        EXPECT_EQ(1, Record(tower).FindFence(41, fence)) << c.name;
        EXPECT_EQ(700u, fence);
        EXPECT_EQ(0, Record(tower).FindFence(42, fence)) << c.name;
        Script(tower);
        Forget();
        EXPECT_EQ(c.calls, RunOut(tower)) << c.name;
        EXPECT_EQ(c.finalState, Record(tower).GetState()) << c.name;
        m_towers->RemoveEntity(tower);
    }
}

TEST_F(TowerSchedulerTest, CallbacksThatFailOrAnswerNoNumberAreReportedAndWaitNothing)
{
    struct Case
    {
        const char* name;
        const char* body;
        const char* logged;
    };
    const Case cases[] = {
        {"a Lua error", "function S:OnTowerCreateEnter() record('enter') error('broken tower') end",
         "broken tower"},
        {"a string", "function S:OnTowerCreateEnter() record('enter') return 'soon' end", "not a number"},
        {"nothing", "function S:OnTowerCreateEnter() record('enter') end", "not a number"},
        {"a number in a string", "function S:OnTowerCreateEnter() record('enter') return '5' end", "not a number"},
        {"no function but a value", "S.OnTowerCreateEnter = 5 record('enter')", "attempt to call"},
    };
    for (const Case& c : cases)
    {
        const uint32_t tower = MakeTower(Vec3(10, 20, 0));
        GiveScript(tower, c.body, "tests/towers/broken.lua");
        Forget();
        TakeCalls();
        LogCapture log;
        Step(tower);
        const std::string logged = log.Take();
        EXPECT_NE(std::string::npos, logged.find(c.logged)) << c.name << ": " << logged;
        EXPECT_EQ(3u, Record(tower).GetScheduler()->GetSize()) << c.name << ": finished in its first frame";
        EXPECT_EQ(BUILDING, Record(tower).GetState());
        m_towers->RemoveEntity(tower);
    }
}

TEST_F(TowerSchedulerTest, ARemovedTowerTakesItsFencesAndInfluenceAndLeavesTheDangerZones)
{
    const uint32_t tower = MakeTower(Vec3(10, 20, 0));
    const uint32_t partner = MakeTower(Vec3(30, 20, 0));
    Record(tower).AddFence(partner, 900);
    Record(partner).AddFence(tower, 900);
    Forget();
    m_towers->RemoveEntity(tower);
    EXPECT_EQ(nullptr, m_world->FindTower(tower));
    EXPECT_FALSE(Record(partner).IsConnectedTo(tower));
    EXPECT_EQ("RemoveInfluence " + std::to_string(tower), Join(m_towers->GetInfluenceCalls()));
    // The paths are planned again once a fence of the tower came down.
    EXPECT_EQ("UpdateAllPaths, RemoveFromDanger " + std::to_string(tower), Delivered());
}

TEST_F(TowerSchedulerTest, FenceConnectionsMatchTheirPartnerOrTheirFence)
{
    const uint32_t tower = MakeTower(Vec3(10, 20, 0));
    Tarvik::TowerInstance& record = Record(tower);
    uint32_t fence = 77;
    EXPECT_EQ(Tarvik::TowerInstance::NO_FENCE, record.FindFence(5, fence));
    EXPECT_EQ(77u, fence) << "untouched";
    record.AddPendingFence(5, 100);
    record.AddFence(6, 101);
    record.AddPendingFence(6, 102); // the partner's entry turns pending with the new fence
    EXPECT_EQ(Tarvik::BuildingsInfoKeeper::CONNECTION_BEING_BUILT, record.FindFence(6, fence));
    EXPECT_EQ(102u, fence);
    EXPECT_EQ(2u, record.GetFences().size());
    record.RemoveFence(100);
    EXPECT_FALSE(record.IsConnectedTo(5));
    EXPECT_TRUE(record.IsConnectedTo(6));
}

TEST_F(TowerSchedulerTest, TheScriptMakesATowerSelectableOrNot)
{
    const uint32_t tower = MakeTower(Vec3(10, 20, 0));
    Tarvik::PlayerService players(m_world.get());
    players.SetTowerSelectable(tower, false);
    EXPECT_FALSE(Record(tower).IsSelectable());
    players.SetTowerSelectable(tower, true);
    EXPECT_TRUE(Record(tower).IsSelectable());
    players.SetTowerSelectable(tower + 1000, false); // no tower: nothing
}
TEST_F(TowerSchedulerTest, TheSampleTowerScriptLogsAndPacesEveryStep)
{
    const std::string source = VarnTest::ReadFile(VarnTest::GameDataDir() + "/data/scripts/game/sample/tower.lua");
    ASSERT_FALSE(source.empty());
    // The services the script calls: the log, the visibility and the
    // removal (a sold tower leaves) record what they are given; the tower
    // has one weapon, aimed by its turret.
    Run("LogService = {Log = function(self, entity, text) record(text) end}\n"
        "EntityService = {SetVisible = function(self, entity, shown) record('shown') end,\n"
        "                 RemoveEntity = function(self, entity, delay) record('removed ' .. delay) end}\n"
        "WeaponService = {GetWeaponNames = function(self, entity) return {'laser_beam'} end,\n"
        "                 StartShootInRange = function(self, entity, name) end}\n"
        "AimService = {StartAiming = function(self, entity, turret) end}\n");
    const uint32_t tower = MakeTower(Vec3(10, 20, 0));
    luabind::object object;
    const std::string text = "local Tower = (function()\n" + source + "\nend)()\nlocal t = Tower:create()\nt.entity = " +
                             std::to_string(tower) + "\nreturn t\n";
    m_manager->GetLua()->LoadChunk(object, *Source(text), Varn::IdString("scripts/game/sample/tower.lua"));
    ASSERT_EQ(LUA_TTABLE, luabind::type(object));
    m_manager->GetInstances().GetOrCreate(tower).SetScriptObject(
        Varn::LuaObjectRef(Varn::IdString("scripts/game/sample/tower.lua"), object));
    Forget();

    // Shown as its building starts, which takes half a second, then a quarter.
    ExpectFrames(tower, {
                            {"shown OnTowerCreateEnter", BUILDING, "", "", ""},
                            {"", BUILDING, "", "", ""},
                            {"StartAiming laser_head StartShootInRange laser_beam OnTowerCreateExit", BUILDING,
                             "", "", ""},
                            {"", BUILDING, "", "CreateInfluence " + std::to_string(tower), ""},
                            {"", READY, "", "", ""},
                        });
    Record(tower).StartMove(Vec3(30, 20, 0), false);
    Record(tower).StartUpgrade(m_db->GetTowerDef(Varn::UtfString("tower_b")));
    Record(tower).StartSell();
    EXPECT_EQ("OnTowerBoneReset OnTowerMoveStartEnter 30,20,0 OnTowerMoveStartExit 30,20,0 "
              "OnTowerMoveEndEnter 30,20,0 OnTowerMoveEndMiddle 30,20,0 OnTowerMoveEndExit 30,20,0 "
              "OnTowerBoneReset OnTowerUpgradeStartEnter OnTowerUpgradeStartExit shown OnTowerUpgradeEndEnter "
              "StartAiming laser_head StartShootInRange laser_beam OnTowerUpgradeEndExit OnTowerBoneReset OnTowerSellEnter removed 0.25 OnTowerSellExit",
              RunOut(tower));
}
} // namespace
