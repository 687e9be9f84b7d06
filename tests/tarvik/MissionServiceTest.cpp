// labels: unit
// What mission scripts get from the mission service: the medal against the
// campaign's scoring parameters (strict thresholds, the time bonus rounded
// up, the death bonus never below 0, survival deaths counted against), the
// dialog cycles, the action and tower lists, rewards and the messages that
// rewinds, fences and the rules become.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/ServiceScriptSupport.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
using TowerDefPtr = Varn::IntrusivePtr<Tarvik::TowerDef>;

// A tower definition whose name differs from its blueprint's, as the
// sample's do ("tower_ground_railgun" spawns "towers/ground_railgun").
TowerDefPtr AddTowerDef(Tarvik::TowerDb& db, const char* name, const char* blueprint, int32_t build, int32_t upgrade,
                        const char* upgradesTo = nullptr)
{
    TowerDefPtr tower(new Tarvik::TowerDef());
    tower->m_name = name;
    tower->m_blueprint = Varn::IdString(blueprint);
    tower->m_buildCost = build;
    tower->m_upgradeCost = upgrade;
    if (upgradesTo != nullptr)
        tower->m_upgradesTo.push_back(Varn::UtfString(upgradesTo));
    db.Add(tower);
    return tower;
}

// The service's messages to every node: "<Name> <value>" in arrival order.
class MissionProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("BuildingsInfoKeeper")

    MissionProbe()
    {
        RegisterHandler(
            Varn::GetTypeId<Tarvik::RewindStartMsg>(), [this](Varn::Cms::Message& message)
            { Add("RewindStart " + std::to_string(static_cast<Tarvik::RewindStartMsg&>(message).m_time)); });
        RegisterHandler(Varn::GetTypeId<Tarvik::RewindStopMsg>(),
                        [this](Varn::Cms::Message&) { Add("RewindStop"); });
        RegisterHandler(
            Varn::GetTypeId<Tarvik::PauseGameMsg>(), [this](Varn::Cms::Message& message)
            { Add(std::string("Pause ") + static_cast<Tarvik::PauseGameMsg&>(message).m_screen.c_str()); });
        RegisterHandler(Varn::GetTypeId<Tarvik::ConnectTowersMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& c = static_cast<Tarvik::ConnectTowersMsg&>(message);
                            Add("Connect " + std::to_string(c.m_firstBuilding) + " " +
                                std::to_string(c.m_secondBuilding) + " " + std::to_string(c.m_previewLaser) +
                                " " + std::to_string(c.m_status));
                        });
    }
    std::string Take()
    {
        std::string all;
        all.swap(m_calls);
        return all;
    }

private:
    void Add(const std::string& call) { m_calls += (m_calls.empty() ? "" : "|") + call; }
    std::string m_calls;
};

class MissionServiceTest : public VarnTest::ServiceScriptFixture
{
protected:
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
    void SetUp() override
    {
        ServiceScriptFixture::SetUp();
        m_service = &Bind<Tarvik::MissionService>("MissionService");
        m_mission.reset(new Tarvik::Mission(m_world.get(), nullptr));
        m_service->SetMission(m_mission.get());
        m_router->RegisterNode(m_service);
        m_router->RegisterNode(&m_probe);
        m_campaigns = Tarvik::CampaignsDb::CreateInstance();
        // The scoring parameters of the campaign "story".
        Tarvik::CampaignFlow flow;
        flow.campaign_name = "story";
        Tarvik::StatisticsInfo& s = flow.statisticsInfo;
        s.core_health_score = 100.0f; // a whole core: 10000
        s.time_good_value = 100.0f;
        s.time_bad_value = 200.0f;
        s.time_score = 1000.0f;
        s.additional_time_score = 10.0f;
        s.death_score = 50.0f;
        s.death_max_count = 2;
        s.waves_survived_score = 100.0f;
        s.skipped_countdown_score = 5.0f;
        s.regenerations_survival = 30.0f;
        s.gold_medal_score = 12000.0f;
        s.silver_medal_score = 11120.0f;
        s.bronze_medal_score = 9960.0f;
        ASSERT_TRUE(m_campaigns->AddCampaign(flow));
        m_core = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Tarvik::HealthComp health;
        health.m_health = 500.0f;
        health.m_maxHealth = 500.0f;
        m_world->GetHealthMemMgr()->Create(m_core, health);
        m_mission->SetCoreId(m_core);
    }
    void TearDown() override
    {
        m_router->UnregisterNode(&m_probe);
        m_router->UnregisterNode(m_service);
        m_service->SetMission(nullptr);
        m_mission.reset();
        Tarvik::CampaignsDb::DestroyInstance();
        ServiceScriptFixture::TearDown();
    }
    // A player of the campaign with statistics of multiplier 1.
    Tarvik::BuildingsStatistic& AddPlayer(bool leading)
    {
        Varn::User user;
        user.id = leading ? "lead" : "second";
        Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, leading));
        player->GetInfo().SetCurrentCampaignName(Varn::UtfString("story"));
        player->CreateStatistics(Varn::UtfString("sample"));
        Tarvik::BuildingsStatistic& stats = player->GetStatistics()->GetBuildingsStatistic();
        stats.score_multiplier = 1.0f;
        return stats;
    }
    double Medal() { return Number("MissionService:GetMissionMedal()"); }

    Tarvik::MissionService* m_service = nullptr;
    std::unique_ptr<Tarvik::Mission> m_mission;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    MissionProbe m_probe;
    Tarvik::CampaignsDb* m_campaigns = nullptr;
    Varn::Entity m_core;
};

TEST_F(MissionServiceTest, TheMedalComesFromTheCampaignsScoringWithStrictThresholds)
{
    Tarvik::BuildingsStatistic& lead = AddPlayer(true);
    const struct
    {
        const char* what;
        float time;
        uint32_t deaths;
        float coreHealth;
        double medal;
    } cases[] = {
        // core 10000 + deaths 100 + time 1000 + ceil(100 - 10) x 10 = 12000
        {"equal to gold", 10.0f, 0, 500.0f, 2},
        {"just under gold", 10.5f, 0, 500.0f, 2},
        {"above gold", 9.5f, 0, 500.0f, 3},
        // 2.5 s early adds 3 x 10: 11130 against silver 11120
        {"2.5 s early", 97.5f, 0, 500.0f, 2},
        {"exactly on time: full time score, no bonus", 100.0f, 0, 500.0f, 1},
        // late: 10000 + 100; three deaths of two allowed give 0, never less
        {"late", 250.0f, 0, 500.0f, 1},
        {"more deaths than allowed", 250.0f, 3, 500.0f, 1},
        {"half a core", 100.0f, 0, 250.0f, 0},
    };
    for (const auto& c : cases)
    {
        lead.time_in_ghost = c.time * 0.25f;
        lead.time_in_fighter = c.time * 0.75f;
        lead.Buildings.clear();
        lead.AddPlayerDeath(c.deaths);
        m_world->FindHealth(m_core)->m_health = c.coreHealth;
        EXPECT_EQ(c.medal, Medal()) << c.what;
    }
    EXPECT_EQ(2.0, Number("M_SILVER"));

    // The medal is logged by its name while logs are on.
    lead.time_in_ghost = 9.5f;
    lead.time_in_fighter = 0.0f;
    lead.Buildings.clear();
    m_world->FindHealth(m_core)->m_health = 500.0f;
    LogCapture log;
    EXPECT_EQ(3.0, Medal());
    EXPECT_NE(std::string::npos, log.Take().find("GOLD"));
}

TEST_F(MissionServiceTest, SurvivalCountsWavesSkipsAndDebrisOfAllAndSubtractsDeaths)
{
    m_mission->GetMissionFlow().SetSurvival(true);
    Tarvik::BuildingsStatistic& lead = AddPlayer(true);
    Tarvik::BuildingsStatistic& second = AddPlayer(false);
    lead.last_intermission = 99;                  // 9900
    lead.intermission_survival_time_skip = 10.0f; // 50
    second.AddDebrisCollect(20);                  // 20
    EXPECT_EQ(1.0, Medal()) << "9970";
    second.AddPlayerDeath(1);
    EXPECT_EQ(0.0, Medal()) << "9940: the other player's death counts too";
}

TEST_F(MissionServiceTest, ACoreWithoutHealthOrLeadGivesNoMedal)
{
    Tarvik::BuildingsStatistic& lead = AddPlayer(true);
    lead.time_in_ghost = 1.0f;
    EXPECT_EQ(3.0, Medal());
    m_world->FindHealth(m_core)->m_maxHealth = 0.0f;
    EXPECT_EQ(0.0, Medal()) << "a core of maximum 0";
    m_world->FindHealth(m_core)->m_maxHealth = 500.0f;
    m_mission->SetCoreId(m_world->CreateRootNodeEntity(Varn::Math::Transform()));
    EXPECT_EQ(0.0, Medal()) << "a core without health";
    m_mission->SetCoreId(m_core);
    m_world->GetPlayers().front()->GetInfo().is_leading_player = false;
    EXPECT_EQ(0.0, Medal()) << "nobody leads";
}

TEST_F(MissionServiceTest, DialogsCycleThroughTheirVariants)
{
    const struct
    {
        const char* call;
        const char* answer;
    } steps[] = {
        {"CanPlayDialog('g', 'a', 3)", "true"}, // the group played nothing yet
        {"PlayingDialog('g', 'a')", "<nil>"},
        {"CanPlayDialog('g', 'a', 3)", "false"}, // a played last
        {"CanPlayDialog('g', 'b', 3)", "true"},
        {"PlayingDialog('g', 'b')", "<nil>"},
        {"CanPlayDialog('g', 'a', 3)", "false"}, // a is in this cycle
        {"PlayingDialog('g', 'c')", "<nil>"},
        {"CanPlayDialog('g', 'a', 3)", "true"},  // all three played: a new cycle
        {"CanPlayDialog('g', 'b', 3)", "true"},  // the list was emptied
        {"CanPlayDialog('h', 'c', 3)", "false"}, // c played last, h has no list
        {"CanPlayDialog('h', 'c', 1)", "true"},  // one variant always plays
        {"PlayingDialog('g', 'a')", "<nil>"},
        {"PlayingDialog('g', 'b')", "<nil>"},
        {"PlayingDialog('g', 'c')", "<nil>"},
        {"PlayingDialog('g', 'c')", "<nil>"},
        {"CanPlayDialog('g', 'c', 3)", "true"}, // the last one again once the list holds count + 1
    };
    for (const auto& step : steps)
        EXPECT_EQ(step.answer, Truth("MissionService:" + std::string(step.call))) << step.call;
}

TEST_F(MissionServiceTest, RewindsFencesAndRewardPoolsBecomeMessages)
{
    Run("MissionService:RewindStart(2500)\nMissionService:RewindStop()\nMissionService:RewindStart(0/0)");
    EXPECT_EQ("", m_probe.Take()) << "posted, not sent";
    m_router->Update(0.0f);
    EXPECT_EQ("RewindStart 2.500000|RewindStop", m_probe.Take());

    Run("MissionService:CreateLaserFence(7, 9)");
    m_router->Update(0.0f);
    EXPECT_EQ("Connect 7 9 4294967295 0", m_probe.Take());

    // The reward pool: the lead player's rewards take the mission's states;
    // the shop opens while one is not active.
    AddPlayer(true);
    Tarvik::PlayerInfo& info = m_world->GetPlayers().front()->GetInfo();
    Tarvik::SingleCampaignProgress& progress =
        info.GetCampaignsProgress().AddCampaign(Varn::UtfString("story"));
    Tarvik::BaseReward* reward = Tarvik::NewReward<Tarvik::CoreShieldUpgrade>();
    reward->name = "shield";
    reward->bought = true;
    progress.rewards.core.Add(reward);
    Run("MissionService:ActivateNextRewardPool()");
    EXPECT_EQ("Pause gui/hud/action_menu_survival", m_probe.Take());
    EXPECT_FALSE(reward->bought) << "the mission has not activated it";
    m_mission->SetRewardState(Varn::UtfString("shield"), true);
    Run("MissionService:ActivateNextRewardPool()");
    EXPECT_EQ("", m_probe.Take()) << "every reward is active";
    EXPECT_TRUE(reward->bought && reward->unlocked);
}

TEST_F(MissionServiceTest, ActionAndTowerListsAndTeamsAsScriptsSeeThem)
{
    const struct
    {
        const char* expression;
        const char* answer;
    } steps[] = {
        {"MissionService:DisallowActions('SELL|MOVE|SELL')", "<nil>"},
        {"MissionService:IsActionAllowed('SELL')", "false"},
        {"MissionService:AllowActions('UPGRADE')", "<nil>"},
        {"MissionService:IsActionAllowed('MOVE')", "false"},
        {"MissionService:AllowActions('SELL')", "<nil>"},
        {"MissionService:IsActionAllowed('SELL')", "true"}, // added once, removed once
        {"MissionService:RestoreAllPermissions()", "<nil>"},
        {"MissionService:IsActionAllowed('MOVE')", "true"},
        {"MissionService:LockTowers('a|b|a')", "<nil>"},
        {"MissionService:IsTowerLocked('a')", "true"},
        {"MissionService:UnlockTowers('a')", "<nil>"},
        {"MissionService:IsTowerLocked('a') or MissionService:IsTowerLocked('c')", "false"},
        {"MissionService:IsTowerLocked('b')", "true"},
        {"MissionService:UnitExists('enemy')", "false"},
        {"MissionService:UnitExists('anything')", "true"}, // any other name is the neutral team
    };
    Varn::EntitiesState& state = *m_world->GetEntitiesState();
    state.GetOrAdd<Tarvik::TeamComp>(m_world->CreateRootNodeEntity(Varn::Math::Transform()))->m_team = 1;
    state.GetOrAdd<Tarvik::TeamComp>(m_world->CreateRootNodeEntity(Varn::Math::Transform()))->m_team = 2;
    for (const auto& step : steps)
        EXPECT_EQ(step.answer, Truth(step.expression)) << step.expression;
    EXPECT_EQ("true", Truth("MissionService:UnitExists('player')"));
    m_world->GetSceneParams().m_levelName = "The sample level";
    EXPECT_EQ("The sample level", Text("MissionService:GetLevelName()")) << "the scene's level name";
}
// A refund pays the lead player what was spent along the tower's upgrade
// chain; the tower is known by the blueprint it was spawned from, which is
// not its definition's name.
TEST_F(MissionServiceTest, ARefundPaysTheLeadPlayerTheChainOfTheTowersBlueprint)
{
    struct DbGone
    {
        ~DbGone() { Tarvik::TowerDb::DestroyInstance(); }
    } dbGone;
    Tarvik::TowerDb& db = *Tarvik::TowerDb::CreateInstance();
    AddTowerDef(db, "tower_test_basic", "towers/test_basic", 100, 0, "tower_test_rail");
    AddTowerDef(db, "tower_test_rail", "towers/test_rail", 450, 350);
    db.Finalise();
    AddPlayer(true);
    AddPlayer(false);
    const Varn::Vector<Varn::IntrusivePtr<Tarvik::Player>>& players = m_world->GetPlayers();
    ASSERT_EQ(2u, players.size());
    Tarvik::PlayerControllerCompound* lead = players[0]->GetGameController();
    Tarvik::PlayerControllerCompound* second = players[1]->GetGameController();
    ASSERT_TRUE(lead != nullptr && second != nullptr);
    // Each controller keeps its money in the record of its entity.
    lead->BindEntity(Varn::Entity());
    second->BindEntity(Varn::Entity());
    Varn::EntitiesState& state = *m_world->GetEntitiesState();
    const auto tower = [&](const char* blueprint)
    {
        const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        if (blueprint != nullptr)
            state.GetOrAdd<Varn::BlueprintComp>(entity)->m_blueprint = blueprint;
        SetId("tower", entity.id);
        return entity;
    };
    const struct
    {
        const char* blueprint; // null: no blueprint name
        float paid;
    } cases[] = {
        {"towers/test_rail", 450.0f}, // its upgrade and the basic tower it came from
        {"towers/test_basic", 100.0f},
        {"tower_test_rail", 0.0f}, // a definition's name is no tower's blueprint
        {"towers/unknown", 0.0f},
        {nullptr, 0.0f},
    };
    for (const auto& c : cases)
    {
        tower(c.blueprint);
        const float leadBefore = lead->GetMoney();
        const float secondBefore = second->GetMoney();
        Run("MissionService:RefundTower(tower)");
        const char* named = c.blueprint != nullptr ? c.blueprint : "(none)";
        EXPECT_FLOAT_EQ(c.paid, lead->GetMoney() - leadBefore) << named;
        EXPECT_FLOAT_EQ(0.0f, second->GetMoney() - secondBefore) << named << ": only the lead player is paid";
    }
}
} // namespace
