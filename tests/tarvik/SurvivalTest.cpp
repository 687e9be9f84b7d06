// labels: unit
// The survival mode in a game world on synthetic time: the chain of survival
// intermissions with its save points, countdowns, skips and handicaps; the
// draw of wave groups by cost, intermission number, delay and cooldown; the
// ghost paths of the survival spawn points; and the wave groups themselves.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HudManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudIntermission.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/IntermissionSurvival.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "tarvik/gameplay/mission/flow/WaveGround.h"
#include "tarvik/gameplay/mission/flow/WaveGroup.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/IdComp.h"
#include "varn/math/Random.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace Tarvik;

const char* const SURVIVAL_BLUEPRINTS = R"(
EntityBlueprint
{
	name "units/alien/core"
	HealthComp
	{
		health "1000"
		max_health "1000"
	}
}
EntityBlueprint
{
	name "units/ground/small_buggy"
	MovementComp
	{
		speed "8"
		types "seek"
	}
}
EntityBlueprint
{
	name "units/ground/small_mech"
	MovementComp
	{
		speed "4"
		types "seek|jump"
	}
}
)";

// What reaches the systems of type "Node": checkpoint requests and the
// paths shown or hidden.
class SurvivalProbe : public Varn::Cms::Node
{
public:
    SurvivalProbe()
    {
        RegisterHandler(Varn::GetTypeId<SaveGameMsg>(), [this](Varn::Cms::Message&) { ++m_saves; });
        RegisterHandler(Varn::GetTypeId<DisplayPathMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& shown = static_cast<DisplayPathMsg&>(message);
                            m_paths[shown.m_pathName.c_str()] = shown.m_display;
                        });
    }
    int m_saves = 0;
    std::map<std::string, bool> m_paths;
};

std::vector<std::string> SurvivalIds(const Varn::Vector<Varn::UtfString>& ids)
{
    std::vector<std::string> out;
    for (const Varn::UtfString& id : ids)
        out.emplace_back(id.c_str());
    return out;
}

using SurvivalNames = std::vector<std::string>;

class SurvivalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Set("start_point", "");
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), SURVIVAL_BLUEPRINTS));
        m_router = new Varn::Cms::Router();
        m_router->RegisterNode(&m_probe);
        Build();
    }

    void TearDown() override { Drop(); }

    // A fresh world, mission, difficulty, lead player and flow.
    void Build()
    {
        m_world = m_maker.Make();
        m_mission.reset(new Mission(m_world.get(), nullptr));
        m_world->GetMissionService()->SetMission(m_mission.get());
        m_core = m_world->CreateRootEntityFromBlueprint(Varn::HashString("units/alien/core"),
                                                        Varn::Math::Transform(), 0);
        m_mission->SetCoreId(m_core);
        m_panel = new HudIntermission();
        if (HudManager* hud = m_world->GetHudManager())
            hud->AddElement(Varn::IntrusivePtr<Hud>(m_panel.get()));
        m_difficulty = DifficultyDb::CreateInstance();
        Varn::SharedPtr<DifficultyDef> normal = Varn::MakeShared<DifficultyDef>();
        normal->name = "normal";
        normal->survival_stop_timer = false;
        m_difficulty->AddDifficulty(normal);
        m_difficulty->SetDifficulty("normal");
        Varn::User user;
        user.id = "anna";
        user.name = "anna";
        Player* player = m_world->CreatePlayer(PlayerInfo(user, true));
        player->CreateStatistics("sample_survival");
        m_statistics = player->GetStatistics();
        m_flow = new MissionFlow();
        m_router->RegisterNode(m_flow.get());
        m_probe.m_saves = 0;
        m_probe.m_paths.clear();
    }

    void Drop()
    {
        m_router->UnregisterNode(m_flow.get());
        m_flow = nullptr;
        m_world->GetMissionService()->SetMission(nullptr);
        m_mission.reset();
        DifficultyDb::DestroyInstance();
        m_world = nullptr;
    }

    void Rebuild()
    {
        Drop();
        Build();
    }

    template <class T>
    T* Add(const char* id, std::vector<const char*> parents, std::vector<const char*> children)
    {
        T* block = new T();
        block->m_selfId = id;
        for (const char* parent : parents)
            block->m_parentIds.push_back(parent);
        for (const char* child : children)
            block->m_childIds.push_back(child);
        m_flow->AddChunk(block);
        return block;
    }

    // A template: its start and its end, with a survival ground wave between
    // them when a spawn point is given.
    WaveGroupStart* Group(const char* id, int32_t cost, const char* spawnPoint = nullptr)
    {
        const std::string end = std::string(id) + "_end";
        const std::string wave = std::string(id) + "_wave";
        if (spawnPoint == nullptr)
        {
            WaveGroupStart* start = Add<WaveGroupStart>(id, {}, {end.c_str()});
            Add<WaveGroupEnd>(end.c_str(), {id}, {});
            start->m_cost = cost;
            return start;
        }
        WaveGroupStart* start = Add<WaveGroupStart>(id, {}, {wave.c_str()});
        auto* ground = Add<WaveGroundSurvival>(wave.c_str(), {id}, {end.c_str()});
        ground->m_spawnPoints.push_back(SpawnPoint(spawnPoint));
        Add<WaveGroupEnd>(end.c_str(), {wave.c_str()}, {});
        start->m_cost = cost;
        return start;
    }

    IntermissionSurvival* Running() const
    {
        for (const auto& entry : m_flow->GetActiveChunks())
        {
            if (entry.second->GetType() == INTERMISSION_SURVIVAL && entry.second->GetState() == RUNNING)
                return static_cast<IntermissionSurvival*>(entry.second);
        }
        return nullptr;
    }

    void Tick(float dt = 0.5f)
    {
        m_flow->Update(dt);
        m_router->Update(dt);
    }

    // Plays the part of the wait observer's script and of the save: the
    // wait ends at once, the save is gathered at once.
    void FinishSavePoints()
    {
        for (const auto& entry : m_flow->GetActiveChunks())
        {
            MissionChunk* block = entry.second;
            if (block->GetState() != RUNNING)
                continue;
            if (block->GetType() == OBSERVER)
                block->SetState(FINISHED);
            else if (block->GetType() == SAVE_BLOCK)
                m_flow->Send(block->GetId(),
                             Varn::IntrusivePtr<Varn::Cms::Message>(new SaveGatherFinishedMsg()));
        }
    }

    void Skip(IntermissionSurvival& block)
    {
        m_flow->Send(block.GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new NextWaveMsg()));
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<World> m_world;
    std::unique_ptr<Mission> m_mission;
    Varn::Entity m_core;
    DifficultyDb* m_difficulty = nullptr;
    Statistics* m_statistics = nullptr;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<MissionFlow> m_flow;
    Varn::IntrusivePtr<HudIntermission> m_panel;
    SurvivalProbe m_probe;
};

// default -> S1 with no children and no groups: each cycle counts down 10 s,
// finds nothing to draw and finishes; its successor is made at its entry.
TEST_F(SurvivalTest, TenCyclesGrowTheChainWithSavePointsCountdownsAndHandicaps)
{
    // The start hands the handicap steps to the flow.
    MissionStart* start = Add<MissionStart>("default", {}, {"S1"});
    start->m_damageHandicapStep = 0.9f;
    start->m_unitSpeedHandicapStep = 0.25f;
    IntermissionSurvival* first = Add<IntermissionSurvival>("S1", {"default"}, {});
    first->m_delay = 10.0f;
    first->m_costBudget = 0;
    m_flow->m_dynamicWaveCounter = 7;
    m_flow->Start(m_world.get());
    EXPECT_EQ(0, MissionFlow::s_survivalIntermissionIndex);

    struct Cycle
    {
        std::string id;
        float countdown; // the timer's length at the entry
        bool waitsForPlayer;
        float damage;
        float speed;
    };
    std::vector<Cycle> seen;
    std::string id = "S1";
    int saves = 0;
    for (int cycle = 1; cycle <= 10; ++cycle)
    {
        SCOPED_TRACE(cycle);
        IntermissionSurvival* block = nullptr;
        for (int i = 0; i < 200 && block == nullptr; ++i)
        {
            FinishSavePoints();
            Tick();
            if (MissionFlow::s_survivalIntermissionIndex == cycle)
                block = Running();
        }
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(id, block->m_selfId.c_str());
        seen.push_back({id, block->GetTimer().duration, block->m_wasSaveBefore,
                        m_flow->m_currentDamageHandicap, m_flow->m_currentUnitMoveHandicap});
        EXPECT_EQ(cycle, static_cast<int>(m_statistics->GetBuildingsStatistic().last_intermission));
        id += "_INTERMISSION_DYNAMIC_" + std::to_string(cycle);
        if (cycle == 1)
        {
            // The first can be skipped at once: 3.5 s into its 10 s.
            for (int i = 0; i < 6; ++i)
                Tick();
            EXPECT_TRUE(m_panel->IsSurvivalTimerShown());
            EXPECT_EQ("06.", std::string(m_panel->GetSurvivalTimeText().c_str()));
            Skip(*block);
        }
        else if (block->m_wasSaveBefore)
        {
            // A skip during the start delay changes nothing.
            Skip(*block);
            EXPECT_TRUE(block->HasStartDelay());
            EXPECT_EQ(IntermissionSurvival::ENDLESS, block->GetTimer().duration);
            for (int i = 0; i < 6; ++i)
                Tick();
            EXPECT_FALSE(block->HasStartDelay());
            EXPECT_EQ(RUNNING, block->GetState());
            Skip(*block);
        }
        saves = m_probe.m_saves;
    }
    EXPECT_EQ(2, saves);
    EXPECT_FLOAT_EQ(6.5f, m_statistics->GetBuildingsStatistic().intermission_survival_time_skip);

    for (size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE(seen[i].id);
        const bool afterSave = i == 4 || i == 9;
        EXPECT_EQ(afterSave, seen[i].waitsForPlayer);
        EXPECT_EQ(afterSave ? IntermissionSurvival::ENDLESS : 10.0f, seen[i].countdown);
        const float damage = static_cast<float>(std::pow(0.9, static_cast<double>(i)));
        EXPECT_NEAR(damage, seen[i].damage, 1e-5);
        EXPECT_FLOAT_EQ(std::min(3.0f, 1.0f + 0.25f * static_cast<float>(i)), seen[i].speed);
    }

    // After the fourth and the ninth cycle: block -> wait observer -> save -> next.
    const struct
    {
        size_t cycle;
        const char* observer;
        const char* save;
    } points[] = {
        {3, "lua/observers/logic/logic_wait_on_waves.luaDYNAMIC_OBSERVER_WAIT_FOR_WAVES_NAME_7",
         "DYNAMIC_OBSERVER_SAVE_NAME_8"},
        {8, "lua/observers/logic/logic_wait_on_waves.luaDYNAMIC_OBSERVER_WAIT_FOR_WAVES_NAME_9",
         "DYNAMIC_OBSERVER_SAVE_NAME_10"},
    };
    for (const auto& point : points)
    {
        SCOPED_TRACE(point.save);
        MissionChunk* block = m_flow->FindChunk(seen[point.cycle].id.c_str());
        MissionChunk* observer = m_flow->FindChunk(point.observer);
        MissionChunk* save = m_flow->FindChunk(point.save);
        auto* next = dynamic_cast<IntermissionSurvival*>(m_flow->FindChunk(seen[point.cycle + 1].id.c_str()));
        ASSERT_NE(nullptr, block);
        ASSERT_NE(nullptr, observer);
        ASSERT_NE(nullptr, save);
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(OBSERVER, observer->GetType());
        EXPECT_EQ(SAVE_BLOCK, save->GetType());
        EXPECT_EQ(SurvivalNames{observer->m_selfId.c_str()}, SurvivalIds(block->m_childIds));
        EXPECT_EQ(SurvivalNames{save->m_selfId.c_str()}, SurvivalIds(observer->m_childIds));
        EXPECT_EQ(SurvivalNames{next->m_selfId.c_str()}, SurvivalIds(save->m_childIds));
        EXPECT_EQ(SurvivalNames{save->m_selfId.c_str()}, SurvivalIds(next->m_parentIds));
        EXPECT_FLOAT_EQ(10.0f, next->m_storeDelay);
        EXPECT_TRUE(next->m_dynamicCreation);
    }
    EXPECT_EQ(11, m_flow->m_dynamicWaveCounter);
    EXPECT_EQ(11, m_flow->m_dynamicSurvivalIntermissionWaveCounter);
}

// A step above 1 keeps the damage handicap at 1; the speed stops at 3.
TEST_F(SurvivalTest, HandicapStepsAreClamped)
{
    const struct
    {
        float damageStep;
        float speedStep;
        float damage;
        float speed;
    } cases[] = {{0.9f, 0.25f, 0.81f, 1.5f}, {1.5f, 2.5f, 1.0f, 3.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.damageStep);
        Rebuild();
        MissionStart* start = Add<MissionStart>("default", {}, {"S1"});
        start->m_damageHandicapStep = c.damageStep;
        start->m_unitSpeedHandicapStep = c.speedStep;
        IntermissionSurvival* first = Add<IntermissionSurvival>("S1", {"default"}, {});
        first->m_delay = 1.0f;
        first->m_costBudget = 0;
        m_flow->Start(m_world.get());
        for (int i = 0; i < 200 && MissionFlow::s_survivalIntermissionIndex < 3; ++i)
            Tick();
        ASSERT_EQ(3, MissionFlow::s_survivalIntermissionIndex);
        EXPECT_NEAR(c.damage, m_flow->m_currentDamageHandicap, 1e-5);
        EXPECT_FLOAT_EQ(c.speed, m_flow->m_currentUnitMoveHandicap);
    }
}

// A flow resumed at its second survival intermission counts the one before.
TEST_F(SurvivalTest, EachFlowStartSetsTheProcessWideIndex)
{
    MissionFlow::s_survivalIntermissionIndex = 42;
    Add<MissionStart>("default", {}, {"S1"});
    Add<IntermissionSurvival>("S1", {"default"}, {"S2"});
    Add<IntermissionSurvival>("S2", {"S1", "resume"}, {});
    Add<MissionStart>("resume", {}, {"S2"});
    m_config->Set("start_point", "resume");
    m_flow->Start(m_world.get());
    EXPECT_EQ(1, MissionFlow::s_survivalIntermissionIndex);
    m_config->Set("start_point", "");
}

// S1 -> W (logic_wait) -> {S, X}: entered with index 3, the save point goes
// between W and its children; without W nothing changes.
TEST_F(SurvivalTest, InjectSavePutsASavePointBelowTheWaitObserver)
{
    for (bool withWait : {true, false})
    {
        SCOPED_TRACE(withWait);
        Rebuild();
        Add<MissionStart>("default", {}, {"S1"});
        IntermissionSurvival* entered = Add<IntermissionSurvival>("S1", {"default"}, {"W"});
        Observer* wait = Add<Observer>("W", {"S1"}, {"S", "X"});
        wait->m_script = withWait ? IntermissionSurvival::WAIT_SCRIPT : "lua/observers/logic/other.lua";
        Add<IntermissionSurvival>("S", {"W"}, {});
        Add<OrBlock>("X", {"W"}, {});
        m_flow->Start(m_world.get());
        MissionFlow::s_survivalIntermissionIndex = 3;
        LogCapture log;
        Tick();
        Tick();
        ASSERT_EQ(RUNNING, entered->GetState());
        const std::string text = log.Take();
        auto* next = static_cast<IntermissionSurvival*>(m_flow->FindChunk("S"));
        if (!withWait)
        {
            EXPECT_NE(std::string::npos, text.find("IntermissionSurvival::InjectSave() failed"));
            EXPECT_EQ((SurvivalNames{"S", "X"}), SurvivalIds(wait->m_childIds));
            EXPECT_FALSE(next->m_wasSaveBefore);
            continue;
        }
        ASSERT_EQ(1u, wait->m_childIds.size());
        MissionChunk* observer = m_flow->FindChunk(wait->m_childIds[0]);
        ASSERT_NE(nullptr, observer);
        ASSERT_EQ(1u, observer->m_childIds.size());
        MissionChunk* save = m_flow->FindChunk(observer->m_childIds[0]);
        ASSERT_NE(nullptr, save);
        EXPECT_EQ(SAVE_BLOCK, save->GetType());
        EXPECT_EQ((SurvivalNames{"S", "X"}), SurvivalIds(save->m_childIds));
        EXPECT_EQ(SurvivalNames{save->m_selfId.c_str()}, SurvivalIds(next->m_parentIds));
        EXPECT_EQ(SurvivalNames{save->m_selfId.c_str()}, SurvivalIds(m_flow->FindChunk("X")->m_parentIds));
        EXPECT_TRUE(next->m_wasSaveBefore);
    }
}

// Templates of costs 10, 40 and 80 on a budget of 50: the two that fit,
// each about half the time; copies take "_GENERATION_<n>".
TEST_F(SurvivalTest, DrawsPickAmongTheTemplatesTheBudgetAffords)
{
    Group("G10", 10);
    Group("G40", 40);
    Group("G80", 80);
    m_flow->Start(m_world.get());
    m_flow->PrepareSurvival();
    ASSERT_EQ(3u, m_flow->GetSurvivalGroupPool().size());
    Varn::Random::GetEngine().seed(97);
    std::map<std::string, int> drawn;
    for (int i = 0; i < 400; ++i)
    {
        m_flow->ResetGroupCooldownClocks();
        for (WaveGroupStart* group : m_flow->GetSurvivalGroupPool())
            group->AdvanceCooldown(100.0f);
        int32_t cost = 0;
        WaveGroupStart* group = nullptr;
        bool heldBack = false;
        ASSERT_TRUE(m_flow->InjectSurvivalGroup(50, 1, 0.0f, cost, group, heldBack));
        const std::string name = group->m_selfId.c_str();
        drawn[name.substr(0, name.find('_'))] += 1;
        EXPECT_EQ(cost, group->m_cost);
    }
    EXPECT_EQ(0, drawn["G80"]);
    EXPECT_NEAR(200, drawn["G10"], 40);
    EXPECT_NEAR(200, drawn["G40"], 40);
    EXPECT_NE(nullptr, m_flow->FindChunk("G10_GENERATION_1"));
    EXPECT_NE(nullptr, m_flow->FindChunk("G10_end_GENERATION_2"));
    EXPECT_EQ(SurvivalNames{"G10_end_GENERATION_2"},
              SurvivalIds(m_flow->FindChunk("G10_GENERATION_2")->m_childIds));
    EXPECT_EQ(400, m_flow->m_activeSurvivalGroups);
}

// The filter of the draw, one template at a time.
TEST_F(SurvivalTest, TheDrawFiltersByNumberDelayAndCooldown)
{
    WaveGroupStart* group = Group("G", 10);
    m_flow->Start(m_world.get());
    m_flow->PrepareSurvival();
    struct Case
    {
        const char* name;
        int32_t min;
        float drawDelay;
        float cooldown;
        float cooled; // seconds since the cooldown restarted; < 0: never restarted
        int32_t budget;
        int32_t number;
        float clock;
        bool eligible;
        bool heldBack;
    };
    const Case cases[] = {
        {"within everything", 0, 0.0f, 1.0f, -1.0f, 50, 1, 0.0f, true, false},
        {"over the budget", 0, 0.0f, 1.0f, -1.0f, 5, 1, 0.0f, false, false},
        {"min 3, chain of 2", 3, 0.0f, 1.0f, -1.0f, 50, 2, 0.0f, false, false},
        {"min 3, chain of 3", 3, 0.0f, 1.0f, -1.0f, 50, 3, 0.0f, true, false},
        {"draw_delay 2.9 at 1.9 s", 0, 2.9f, 1.0f, -1.0f, 50, 1, 1.9f, false, false},
        {"draw_delay 2.9 at 2 s", 0, 2.9f, 1.0f, -1.0f, 50, 1, 2.0f, true, false},
        {"draw_delay 0.7 at once", 0, 0.7f, 1.0f, -1.0f, 50, 1, 0.0f, true, false},
        {"cooldown 20 after 19.9 s", 0, 0.0f, 20.0f, 19.9f, 50, 1, 0.0f, false, true},
        {"cooldown 20 after 20 s", 0, 0.0f, 20.0f, 20.0f, 50, 1, 0.0f, true, false},
        {"cooling but over the budget", 0, 0.0f, 20.0f, 1.0f, 5, 1, 0.0f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        group->m_allowedInMinIntermissionCount = c.min;
        group->m_drawDelay = c.drawDelay;
        group->m_cooldown = c.cooldown;
        m_flow->ResetGroupCooldownClocks();
        if (c.cooled >= 0.0f)
        {
            m_flow->RestartGroupCooldowns();
            m_flow->AdvanceGroupCooldowns(c.cooled);
        }
        else
            group->AdvanceCooldown(1000.0f);
        bool heldBack = false;
        EXPECT_EQ(c.eligible, m_flow->AnySurvivalGroupEligible(c.budget, c.number, c.clock, heldBack));
        EXPECT_EQ(c.heldBack, heldBack);
        int32_t cost = -1;
        WaveGroupStart* drawn = group;
        heldBack = false;
        const int32_t active = m_flow->m_activeSurvivalGroups;
        EXPECT_EQ(c.eligible,
                  m_flow->InjectSurvivalGroup(c.budget, c.number, c.clock, cost, drawn, heldBack));
        EXPECT_EQ(c.heldBack, heldBack);
        EXPECT_EQ(c.eligible ? 10 : 0, cost);
        EXPECT_EQ(c.eligible, drawn != nullptr);
        EXPECT_EQ(active + (c.eligible ? 1 : 0), m_flow->m_activeSurvivalGroups);
        if (c.eligible)
        {
            // The draw restarts the template's cooldown, not the copy's.
            EXPECT_FALSE(group->IsCooledDown());
            EXPECT_FLOAT_EQ(c.cooldown, group->GetCooldownTimer().duration);
        }
    }
}

// A group drawn at the entry waits for the countdown's end; its end lowers
// the count; the block draws again once the group is over, then finishes
// when its budget buys nothing more.
TEST_F(SurvivalTest, AnIntermissionDrawsWithinItsBudgetAndFinishesWhenNothingIsLeft)
{
    Add<MissionStart>("default", {}, {"S1"});
    IntermissionSurvival* block = Add<IntermissionSurvival>("S1", {"default"}, {"S2"});
    block->m_delay = 2.0f;
    block->m_costBudget = 30;
    block->m_costMin = 10;
    block->m_costMax = 10;
    Add<IntermissionSurvival>("S2", {"S1"}, {});
    WaveGroupStart* group = Group("G", 10);
    group->m_cooldown = 0.0f;
    group->m_isSkippable = true;
    m_flow->Start(m_world.get());
    LogCapture log;
    Tick(); // the start leaves
    Tick(); // S1 enters, draws G
    ASSERT_EQ(RUNNING, block->GetState());
    EXPECT_EQ(20, block->GetBudgetLeft());
    EXPECT_EQ(1, m_flow->m_activeSurvivalGroups);
    MissionChunk* copy = m_flow->FindChunk("G_GENERATION_1");
    ASSERT_NE(nullptr, copy);
    Tick();
    EXPECT_EQ(RUNNING, copy->GetState()); // held while the countdown runs
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_FALSE(m_flow->m_survivalIntermissionRunning);
    for (int i = 0; i < 20 && block->GetState() == RUNNING; ++i)
        Tick();
    EXPECT_EQ(FINISHED, block->GetState());
    EXPECT_EQ(0, m_flow->m_activeSurvivalGroups);
    EXPECT_EQ(0, block->GetBudgetLeft());
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos,
              text.find("New survival group : G_GENERATION_1 ready. Cost :10 .Allowed from "
                        "intermission : 0 to : 2147483647"));
    EXPECT_NE(std::string::npos, text.find("New survival group : G_GENERATION_3"));
    EXPECT_EQ(std::string::npos, text.find("G_GENERATION_4"));
    EXPECT_NE(std::string::npos,
              text.find("No more survival group budget. Budget rule : 10/10. Budget state : 0/30"));
    EXPECT_NE(std::string::npos, text.find("EscapePlayerAttackers() 1"));
    Tick();
    EXPECT_FALSE(m_flow->IsSkipMode()); // cleared by the block's exit
}

// Values of the file that would stall the draw or overflow the budget are
// logged and mended when the flow starts.
TEST_F(SurvivalTest, ValuesThatWouldStallTheDrawAreMendedAtTheStart)
{
    const struct
    {
        int32_t cost;
        float cooldown;
        int32_t maxGroups;
        int32_t wantCost;
        float wantCooldown;
        int32_t wantMaxGroups;
        size_t logged;
    } cases[] = {
        {10, 1.0f, 2, 10, 1.0f, 2, 0},
        {1, 3600.0f, 64, 1, 3600.0f, 64, 0},
        {0, 0.0f, 1, 1, 0.0f, 1, 1},
        {-5, -1.0f, 0, 1, 0.0f, 1, 3},
        {INT32_MIN, NAN, -3, 1, 0.0f, 1, 3},
        {10, INFINITY, INT32_MAX, 10, WaveGroupStart::MAX_COOLDOWN, IntermissionSurvival::MAX_ACTIVE_GROUPS,
         2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cost);
        Rebuild();
        IntermissionSurvival* block = Add<IntermissionSurvival>("S1", {}, {});
        block->m_maxActiveGroups = c.maxGroups;
        WaveGroupStart* group = Group("G", c.cost);
        group->m_cooldown = c.cooldown;
        LogCapture log;
        m_flow->Start(m_world.get());
        const std::string text = log.Take();
        EXPECT_EQ(c.wantCost, group->m_cost);
        EXPECT_FLOAT_EQ(c.wantCooldown, group->m_cooldown);
        EXPECT_EQ(c.wantMaxGroups, block->m_maxActiveGroups);
        size_t logged = 0;
        for (const char* what : {"G: cost", "G: cooldown", "S1: max_active_groups"})
            logged += text.find(what) != std::string::npos ? 1 : 0;
        EXPECT_EQ(c.logged, logged) << text;
    }
}

// However the file's values combine, the entry draws a bounded number of
// groups and the budget never grows or overflows.
TEST_F(SurvivalTest, TheEntryDrawsABoundedNumberOfGroups)
{
    const struct
    {
        const char* name;
        bool closes;
        int32_t cost;
        int32_t budget;
        int32_t maxGroups;
        int32_t draws;
        int32_t budgetLeft;
    } cases[] = {
        {"within the budget", true, 10, 30, 5, 3, 0},
        {"a group that never closes", false, 1, 1000, 2, IntermissionSurvival::MAX_ACTIVE_GROUPS, 936},
        {"cost 0 and a huge count", true, 0, 100, 1000, IntermissionSurvival::MAX_ACTIVE_GROUPS, 36},
        {"a negative cost", true, -1, 100, 1000, IntermissionSurvival::MAX_ACTIVE_GROUPS, 36},
        {"the most negative cost", true, INT32_MIN, 100, 1, 1, 99},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rebuild();
        Add<MissionStart>("default", {}, {"S1"});
        IntermissionSurvival* block = Add<IntermissionSurvival>("S1", {"default"}, {"S2"});
        block->m_costBudget = c.budget;
        block->m_maxActiveGroups = c.maxGroups;
        Add<IntermissionSurvival>("S2", {"S1"}, {});
        WaveGroupStart* group = c.closes ? Group("G", c.cost) : Add<WaveGroupStart>("G", {}, {});
        group->m_cost = c.cost;
        group->m_cooldown = 0.0f;
        m_flow->Start(m_world.get());
        Tick(); // the start leaves
        Tick(); // S1 enters and draws
        ASSERT_EQ(RUNNING, block->GetState());
        EXPECT_EQ(c.draws, group->m_generation - 1);
        EXPECT_EQ(c.budgetLeft, block->GetBudgetLeft());
    }
}

// A block that may run no group, or whose group would cool down for ever,
// still finishes once its budget is spent.
TEST_F(SurvivalTest, AnIntermissionFinishesWhateverItsGroupsValues)
{
    const struct
    {
        const char* name;
        int32_t maxGroups;
        float cooldown;
    } cases[] = {
        {"max_active_groups 0", 0, 0.0f},
        {"a cooldown that is no number", 1, NAN},
        {"an endless cooldown", 1, INFINITY},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rebuild();
        Add<MissionStart>("default", {}, {"S1"});
        IntermissionSurvival* block = Add<IntermissionSurvival>("S1", {"default"}, {"S2"});
        block->m_delay = 1.0f;
        block->m_costBudget = 20;
        block->m_maxActiveGroups = c.maxGroups;
        Add<IntermissionSurvival>("S2", {"S1"}, {});
        WaveGroupStart* group = Group("G", 10);
        group->m_cooldown = c.cooldown;
        group->m_isSkippable = true;
        m_flow->Start(m_world.get());
        // An endless cooldown is an hour's: 7200 ticks of half a second.
        for (int i = 0; i < 8000 && block->GetState() != FINISHED; ++i)
            Tick();
        EXPECT_EQ(FINISHED, block->GetState());
        EXPECT_EQ(0, block->GetBudgetLeft());
    }
}

// Spawn points A and B of survival ground waves give shown ghost paths; a
// spawn point of a jumping small mech only a hidden jump path; once per flow.
TEST_F(SurvivalTest, GhostPathsGoFromTheSurvivalSpawnPointsToTheCore)
{
    auto named = [this](const char* name)
    {
        const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        m_world->GetEntitiesState()->Add<Varn::IdComp>(entity)->m_name = name;
        return std::to_string(entity.id);
    };
    const std::string a = named("A");
    const std::string b = named("B");
    const std::string c = named("C");
    Group("GA", 10, "A");
    Group("GB", 10, "B");
    Group("GC", 10, "C");
    Enemy mech;
    mech.m_blueprint = Varn::IdString("units/ground/small_mech");
    static_cast<BaseWave*>(m_flow->FindChunk("GC_wave"))->m_enemies.push_back(mech);
    m_flow->Start(m_world.get());
    m_probe.m_paths.clear();
    m_flow->PrepareSurvival();
    const std::string core = std::to_string(m_core.id);
    const std::map<std::string, bool> expected = {{"GHOST_PATH_" + a + "_" + core + "&", true},
                                                  {"GHOST_PATH_" + b + "_" + core + "&", true},
                                                  {"GHOST_PATH_JUMP_SMALL" + c + "_" + core + "&", false}};
    EXPECT_EQ(expected, m_probe.m_paths);
    m_probe.m_paths.clear();
    m_flow->PrepareSurvival();
    EXPECT_TRUE(m_probe.m_paths.empty());
}

// ---- Wave groups ----

class WaveGroupTest : public SurvivalTest
{
};

// The end a start pairs with, breadth first, and what is logged.
TEST_F(WaveGroupTest, AStartPairsWithTheEndItReaches)
{
    struct Link
    {
        const char* from;
        const char* to;
    };
    struct Case
    {
        const char* name;
        std::vector<Link> links;
        const char* paired; // null: none
        const char* logged;
    };
    const Case cases[] = {
        {"a chain", {{"S", "A"}, {"A", "B"}, {"B", "E1"}}, "E1", nullptr},
        {"a diamond", {{"S", "A"}, {"S", "B"}, {"A", "E1"}, {"B", "E1"}}, "E1", nullptr},
        {"two ends",
         {{"S", "A"}, {"S", "B"}, {"B", "E1"}, {"A", "E2"}},
         "E2",
         "Critical error in FindWaveGroupEnd : to many WaveGroupsEnd in S"},
        {"no end", {{"S", "A"}}, nullptr, "Critical error in FindWaveGroupEnd : Missing WaveGroupsEnd in S"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rebuild();
        WaveGroupStart* start = Add<WaveGroupStart>("S", {}, {});
        start->m_isSkippable = true;
        Add<OrBlock>("A", {}, {});
        Add<OrBlock>("B", {}, {});
        Add<WaveGroupEnd>("E1", {}, {});
        Add<WaveGroupEnd>("E2", {}, {});
        for (const Link& link : c.links)
        {
            m_flow->FindChunk(link.from)->m_childIds.push_back(link.to);
            m_flow->FindChunk(link.to)->m_parentIds.push_back(link.from);
        }
        m_flow->Start(m_world.get());
        start->SetFlow(m_flow.get());
        LogCapture log;
        start->Enter();
        const std::string text = log.Take();
        for (const char* end : {"E1", "E2"})
        {
            const auto* block = static_cast<WaveGroupEnd*>(m_flow->FindChunk(end));
            const bool paired = c.paired != nullptr && std::string(c.paired) == end;
            EXPECT_EQ(paired ? "S" : WaveGroupEnd::NO_PARENT_WAVE_GROUP_NAME,
                      std::string(block->m_groupStart.c_str()));
        }
        EXPECT_EQ(c.logged != nullptr, text.find("Critical error in FindWaveGroupEnd") != std::string::npos);
        if (c.logged != nullptr)
        {
            EXPECT_NE(std::string::npos, text.find(c.logged));
        }
        // An unclosed group is not registered; a closed one is, with its flag.
        EXPECT_TRUE(m_flow->AllActiveWaveGroupsSkippable());
        LogCapture again;
        start->Enter();
        EXPECT_EQ(c.paired != nullptr, again.Take().find("double insert S") != std::string::npos);
    }
}

// Start -> wave -> end in the running flow: the start holds the wave back
// while a survival intermission's time runs; the end finishes in its entry
// and leaves the register.
TEST_F(WaveGroupTest, AStartHoldsItsGroupBackDuringTheSurvivalCountdown)
{
    Add<MissionStart>("default", {}, {"S"});
    WaveGroupStart* start = Add<WaveGroupStart>("S", {"default"}, {"X"});
    start->m_isSkippable = false;
    MissionChunk* inner = Add<OrBlock>("X", {"S"}, {"E"});
    WaveGroupEnd* end = Add<WaveGroupEnd>("E", {"X"}, {});
    m_flow->Start(m_world.get());
    m_flow->m_survivalIntermissionRunning = true;
    Tick();
    Tick();
    EXPECT_EQ(RUNNING, start->GetState());
    EXPECT_FALSE(m_flow->AllActiveWaveGroupsSkippable());
    Tick();
    Tick();
    EXPECT_EQ(RUNNING, start->GetState());
    EXPECT_EQ(WAITING, inner->GetState());
    m_flow->m_survivalIntermissionRunning = false;
    Tick(); // the start finishes
    Tick(); // it leaves; X enters and finishes
    for (int i = 0; i < 3 && end->GetState() != FINISHED; ++i)
        Tick();
    EXPECT_EQ(FINISHED, end->GetState());
    EXPECT_EQ(-1, m_flow->m_activeSurvivalGroups);
    EXPECT_TRUE(m_flow->AllActiveWaveGroupsSkippable());
}

// A snapshot's copy and a drawn copy keep the template's cooldown.
TEST_F(WaveGroupTest, CopiesKeepTheCooldown)
{
    WaveGroupStart* group = Group("G", 10);
    group->m_cooldown = 20.0f;
    m_flow->Start(m_world.get());
    m_flow->PrepareSurvival();
    std::unique_ptr<MissionChunk> saved(MissionFlow::MakeCopy(*group));
    EXPECT_FLOAT_EQ(20.0f, static_cast<WaveGroupStart*>(saved.get())->m_cooldown);
    WaveGroupStart* drawn = m_flow->CreateSurvivalChunks("G");
    ASSERT_NE(nullptr, drawn);
    EXPECT_FLOAT_EQ(20.0f, drawn->m_cooldown);
    EXPECT_EQ(2, group->m_generation);
}
} // namespace
