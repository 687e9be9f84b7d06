// labels: unit
// The mission flow's graph: which start it takes, when blocks enter and
// leave by their parents, the registers of wave groups and spawn points, and
// the messages the flow and its blocks exchange.
#include <gtest/gtest.h>

#include "support/TestEnv.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using namespace Tarvik;
using Ids = std::initializer_list<const char*>;

// A block that runs until the test finishes it, counting its calls.
class HeldBlock : public MissionChunk
{
public:
    void Enter() override { ++m_enters; }
    void Execute(float /*dt*/) override { ++m_executes; }
    int m_enters = 0;
    int m_executes = 0;
};

// A wave as the flow sees it: its kind, its end share and whether that
// share of its units is gone.
class FakeWave : public BaseWave
{
public:
    explicit FakeWave(ChunkType type = WAVE_GROUND) { m_type = type; }
    bool IsDone() override { return m_done; }
    void Enter() override { ++m_enters; }
    void SetAlive(int32_t alive) { m_aliveUnits = alive; }
    bool m_done = false;
    int m_enters = 0;
};

class MissionFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Varn::enable_logs = true;
        m_config = Varn::Config::Acquire();
        m_config->Set("start_point", "");
        m_router = new Varn::Cms::Router();
        m_flow = new MissionFlow();
        m_router->RegisterNode(m_flow.get());
        m_router->RegisterNode(&m_mission);
        m_mission.RegisterHandler(Varn::GetTypeId<MissionSuccessMsg>(),
                                  [this](Varn::Cms::Message&) { m_received.push_back("MissionSuccessMsg"); });
        m_mission.RegisterHandler(Varn::GetTypeId<InitialDataMsg>(),
                                  [this](Varn::Cms::Message& message)
                                  {
                                      m_received.push_back("InitialDataMsg");
                                      const auto& data = static_cast<InitialDataMsg&>(message);
                                      m_initialData = {data.m_playerPosition, data.m_corePosition,
                                                       data.m_coreSpawnFromScript,
                                                       data.m_playerSpawnFromScript};
                                  });
        m_logBefore = VarnTest::LogText();
    }

    void TearDown() override
    {
        m_config->Set("start_point", "");
        m_config->Set("disable_save", "0");
        m_mission.UnregisterHandlers(Varn::GetTypeId<MissionSuccessMsg>());
        m_mission.UnregisterHandlers(Varn::GetTypeId<InitialDataMsg>());
        m_flow = nullptr;
        m_router = nullptr;
    }

    template <class T, class... Args>
    T* Add(const char* id, Ids parents, Ids children, Args&&... args)
    {
        T* block = new T(std::forward<Args>(args)...);
        block->m_selfId = id;
        for (const char* parent : parents)
            block->m_parentIds.push_back(parent);
        for (const char* child : children)
            block->m_childIds.push_back(child);
        m_flow->AddChunk(block);
        return block;
    }

    // One server tick: the flow, then the router's queue.
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            m_flow->Update(0.1f);
            m_router->Update(0.1f);
        }
    }

    std::string NewLog() const { return VarnTest::LogSince(m_logBefore); }
    bool Logged(const std::string& text) const { return NewLog().find(text) != std::string::npos; }

    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<MissionFlow> m_flow;
    Mission m_mission{nullptr, nullptr};
    std::vector<std::string> m_received;
    struct
    {
        Varn::Math::Vector3<float> m_playerPosition;
        Varn::Math::Vector3<float> m_corePosition;
        bool m_coreSpawnFromScript;
        bool m_playerSpawnFromScript;
    } m_initialData{};
    std::string m_logBefore;
};

struct StartCase
{
    const char* name;
    const char* configured;
    std::vector<const char*> starts;
    // The start that enters; empty when none does.
    const char* expected;
    std::vector<const char*> logged;
    std::vector<const char*> notLogged;
};

TEST_F(MissionFlowTest, ChoosesItsStartByConfigurationThenDefaultThenFileOrder)
{
    const StartCase cases[] = {
        {"only default", "", {"default"}, "default", {}, {"Error no startpoint default!"}},
        {"configured", "alt", {"default", "alt"}, "alt", {}, {"No startpoint"}},
        {"missing configured",
         "nowhere",
         {"first", "default"},
         "default",
         {"No startpoint: nowhere, starting default"},
         {"No default startpoint"}},
        {"no default",
         "",
         {"first", "second"},
         "first",
         {"Error no startpoint default!"},
         {"No startpoint:"}},
        {"neither",
         "nowhere",
         {"first", "second"},
         "first",
         {"Error no startpoint default!", "No startpoint: nowhere, starting default",
          "No default startpoint, find first in file"},
         {}},
        {"none at all", "", {}, "", {"No start point!!!"}, {}},
    };
    for (const StartCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        m_received.clear();
        SetUp();
        m_config->Set("start_point", c.configured);
        for (const char* start : c.starts)
            Add<MissionStart>(start, {}, {});
        Add<OrBlock>("unreachable", {"x"}, {});
        m_flow->Start(nullptr);
        Tick();
        const std::string log = NewLog();
        for (const char* start : c.starts)
            EXPECT_EQ(std::string(start) == c.expected,
                      log.find(std::string("[ENTER] MissionStart ") + start + "\n") != std::string::npos)
                << start;
        if (*c.expected != 0)
            EXPECT_EQ(c.expected, m_flow->GetBaseName());
        else
            EXPECT_TRUE(m_flow->GetActiveChunks().empty());
        for (const char* text : c.logged)
            EXPECT_NE(std::string::npos, log.find(text)) << text;
        for (const char* text : c.notLogged)
            EXPECT_EQ(std::string::npos, log.find(text)) << text;
    }
}

// The lookup by id answers as a walk of the main list and then of the run
// time blocks would, however the lists and ids changed since the last one.
TEST_F(MissionFlowTest, FindChunkFollowsTheListsAsTheyChange)
{
    HeldBlock* first = Add<HeldBlock>("dup", {}, {});
    HeldBlock* second = Add<HeldBlock>("dup", {}, {});
    Add<MissionStart>("default", {}, {"dup"});
    EXPECT_EQ(first, m_flow->FindChunk("dup")) << "the first of an id in file order";
    EXPECT_EQ(nullptr, m_flow->FindChunk("later"));

    HeldBlock* later = Add<HeldBlock>("later", {}, {});
    EXPECT_EQ(later, m_flow->FindChunk("later")) << "a block added after a lookup";
    Add<HeldBlock>("later", {}, {});
    EXPECT_EQ(later, m_flow->FindChunk("later")) << "a later block of the id";

    // The file reader fills the list itself.
    auto* read = new HeldBlock();
    read->m_selfId = "read";
    m_flow->m_chunks.push_back(read);
    EXPECT_EQ(read, m_flow->FindChunk("read"));

    // A renamed block takes its new id; its old one goes to the next block
    // that has it.
    first->m_selfId = "renamed";
    m_flow->ChunkRenamed("dup", *first);
    EXPECT_EQ(first, m_flow->FindChunk("renamed"));
    EXPECT_EQ(second, m_flow->FindChunk("dup"));
    second->m_selfId = "renamed";
    m_flow->ChunkRenamed("dup", *second);
    EXPECT_EQ(first, m_flow->FindChunk("renamed")) << "the earlier block keeps the id";
    EXPECT_EQ(nullptr, m_flow->FindChunk("dup"));

    // The snapshot for a save takes its old start out.
    m_flow->Start(nullptr);
    Tick();
    MissionFlow copy(*m_flow);
    EXPECT_NE(nullptr, copy.FindChunk("default"));
    copy.PrepareForSave();
    EXPECT_EQ(nullptr, copy.FindChunk("default"));
}

TEST_F(MissionFlowTest, AChildSharedByTwoStartsKeepsOnlyTheChosenOne)
{
    m_config->Set("start_point", "alt");
    Add<MissionStart>("default", {}, {"shared", "own"});
    Add<MissionStart>("alt", {}, {"shared"});
    HeldBlock* shared = Add<HeldBlock>("shared", {"default", "alt"}, {});
    HeldBlock* own = Add<HeldBlock>("own", {"default"}, {});
    m_flow->Start(nullptr);
    EXPECT_EQ(std::vector<Varn::UtfString>{"alt"},
              std::vector<Varn::UtfString>(shared->m_parentIds.begin(), shared->m_parentIds.end()));
    EXPECT_TRUE(own->m_parentIds.empty());
    // The chosen start enters in the first tick; without a script it is over at once.
    Tick();
    EXPECT_EQ(FINISHED, m_flow->FindChunk("alt")->GetState());
    Tick();
    EXPECT_EQ(1, shared->m_enters);
    // The start not chosen never runs and nothing activates its own child.
    EXPECT_EQ(WAITING, m_flow->FindChunk("default")->GetState());
    EXPECT_EQ(0, own->m_enters);
}

TEST_F(MissionFlowTest, ABlockWithTwoParentsWaitsForBoth)
{
    Add<MissionStart>("default", {}, {"a", "b"});
    HeldBlock* a = Add<HeldBlock>("a", {"default"}, {"c"});
    HeldBlock* b = Add<HeldBlock>("b", {"default"}, {"c"});
    HeldBlock* c = Add<HeldBlock>("c", {"a", "b"}, {});
    m_flow->Start(nullptr);
    Tick(2);
    ASSERT_EQ(1, a->m_enters);
    ASSERT_EQ(1, b->m_enters);
    a->SetState(FINISHED);
    Tick(3);
    EXPECT_EQ(0, c->m_enters);
    b->SetState(FINISHED);
    Tick();
    EXPECT_EQ(1, c->m_enters);
}

TEST_F(MissionFlowTest, AnOrBlockEntersAfterItsFirstFinishedParent)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> parents;
        bool enters;
    };
    const Case cases[] = {
        {"no parent", {}, false}, {"one parent", {"a"}, true}, {"two parents", {"a", "b"}, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Add<MissionStart>("default", {}, {"a", "b"});
        HeldBlock* a = Add<HeldBlock>("a", {"default"}, {"or"});
        Add<HeldBlock>("b", {"default"}, {"or"});
        OrBlock* junction = Add<OrBlock>("or", {}, {"after"});
        for (const char* parent : c.parents)
            junction->m_parentIds.push_back(parent);
        HeldBlock* after = Add<HeldBlock>("after", {"or"}, {});
        m_flow->Start(nullptr);
        Tick(2);
        a->SetState(FINISHED);
        // a leaves and the junction enters; it leaves in the next tick and
        // its child enters then, while b still runs.
        Tick(2);
        EXPECT_EQ(c.enters, after->m_enters == 1);
        EXPECT_EQ(c.enters, Logged("[ENTER] OrBlock or\n"));
        EXPECT_EQ(c.enters, Logged("[EXIT] OrBlock or\n"));
    }
}

TEST_F(MissionFlowTest, AWaveParentLetsItsChildGoAtItsShareOrWhenFinished)
{
    struct Case
    {
        const char* name;
        int32_t percentage;
        bool doneWhileRunning;
        // The child enters while the wave still runs.
        bool entersEarly;
    };
    const Case cases[] = {
        {"60 percent gone", 60, true, true},
        {"60 percent, not yet", 60, false, false},
        {"100 percent waits for the end", 100, true, false},
        // A wave without units (or a boss wave) never reports its share gone.
        {"finished without units", 60, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Add<MissionStart>("default", {}, {"wave"});
        FakeWave* wave = Add<FakeWave>("wave", {"default"}, {"next"});
        wave->m_percentageUnitsToEndWave = c.percentage;
        HeldBlock* next = Add<HeldBlock>("next", {"wave"}, {});
        m_flow->Start(nullptr);
        Tick(2);
        ASSERT_EQ(RUNNING, wave->GetState());
        wave->m_done = c.doneWhileRunning;
        Tick(2);
        EXPECT_EQ(c.entersEarly ? 1 : 0, next->m_enters);
        wave->SetState(FINISHED);
        Tick();
        EXPECT_EQ(1, next->m_enters);
    }
}

TEST_F(MissionFlowTest, ChildrenOnEitherSideOfTheFinishedIdEnterInTheSameTick)
{
    Add<MissionStart>("default", {}, {"m"});
    HeldBlock* middle = Add<HeldBlock>("m", {"default"}, {"a", "z"});
    HeldBlock* before = Add<HeldBlock>("a", {"m"}, {});
    HeldBlock* after = Add<HeldBlock>("z", {"m"}, {});
    m_flow->Start(nullptr);
    Tick(2);
    middle->SetState(FINISHED);
    Tick();
    EXPECT_EQ(1, before->m_enters);
    EXPECT_EQ(1, after->m_enters);
}

TEST_F(MissionFlowTest, ABlockFinishedInItsEnterLeavesNextTickAndItsChildEntersThen)
{
    Add<MissionStart>("default", {}, {"or"});
    Add<OrBlock>("or", {"default"}, {"next"});
    HeldBlock* next = Add<HeldBlock>("next", {"or"}, {});
    m_flow->Start(nullptr);
    Tick();
    EXPECT_EQ(FINISHED, m_flow->FindChunk("default")->GetState());
    Tick();
    EXPECT_EQ(FINISHED, m_flow->FindChunk("or")->GetState());
    EXPECT_EQ(0, next->m_enters);
    Tick();
    EXPECT_EQ(1, next->m_enters);
    EXPECT_EQ(0u, m_flow->GetActiveChunks().count("or"));
}

TEST_F(MissionFlowTest, AFinishedDynamicPathBlockIsCutOutOfTheGraph)
{
    struct Case
    {
        const char* id;
        bool cut;
    };
    for (const Case& c : {Case{"DYNAMIC_PATH#3", true}, Case{"DYNAMIC_PATHx", false}})
    {
        SCOPED_TRACE(c.id);
        TearDown();
        SetUp();
        Add<MissionStart>("default", {}, {"p"});
        HeldBlock* parent = Add<HeldBlock>("p", {"default"}, {c.id});
        HeldBlock* dynamic = Add<HeldBlock>(c.id, {"p"}, {"child"});
        HeldBlock* child = Add<HeldBlock>("child", {c.id}, {});
        m_flow->Start(nullptr);
        Tick(2);
        parent->SetState(FINISHED);
        Tick();
        ASSERT_EQ(1, dynamic->m_enters);
        dynamic->SetState(FINISHED);
        Tick(2);
        EXPECT_EQ(c.cut ? 0 : 1, child->m_enters);
        EXPECT_EQ(c.cut, child->m_parentIds.empty());
        EXPECT_EQ(c.cut, parent->m_childIds.empty());
        EXPECT_EQ(0u, m_flow->GetActiveChunks().count(c.id));
    }
}

TEST_F(MissionFlowTest, OnlyBlocksThatMayBeVisitedAgainRunAgain)
{
    for (bool again : {false, true})
    {
        SCOPED_TRACE(again ? "visited again" : "once");
        TearDown();
        SetUp();
        // gate -> or -> a -> b -> or: a loop behind the start.
        Add<MissionStart>("default", {}, {"gate"});
        HeldBlock* gate = Add<HeldBlock>("gate", {"default"}, {"or"});
        OrBlock* junction = Add<OrBlock>("or", {"gate", "b"}, {"a"});
        HeldBlock* a = Add<HeldBlock>("a", {"or"}, {"b"});
        HeldBlock* b = Add<HeldBlock>("b", {"a"}, {"or"});
        for (MissionChunk* block : std::initializer_list<MissionChunk*>{junction, a, b})
            block->m_canBeVisitedAgain = again;
        m_flow->Start(nullptr);
        Tick(2);
        gate->SetState(FINISHED);
        Tick(3);
        ASSERT_EQ(1, a->m_enters);
        a->SetState(FINISHED);
        Tick(2);
        ASSERT_EQ(1, b->m_enters);
        b->SetState(FINISHED);
        Tick(4);
        EXPECT_EQ(again ? 2 : 1, a->m_enters);
    }
}

TEST_F(MissionFlowTest, AnActiveParentHoldsBackABlockThatMayBeVisitedAgain)
{
    // b's parent p waits: with b's flag a waiting parent passes, unless it
    // is itself among the active blocks.
    for (bool parentActive : {true, false})
    {
        SCOPED_TRACE(parentActive ? "parent active" : "parent idle");
        TearDown();
        SetUp();
        Add<MissionStart>("default", {}, {"gate", "hold"});
        HeldBlock* gate = Add<HeldBlock>("gate", {"default"}, {"b"});
        if (parentActive)
            gate->m_childIds.push_back("p");
        Add<HeldBlock>("hold", {"default"}, {"p"});
        Add<HeldBlock>("p", {"gate", "hold"}, {"b"});
        HeldBlock* b = Add<HeldBlock>("b", {"gate", "p"}, {});
        b->m_canBeVisitedAgain = true;
        m_flow->Start(nullptr);
        Tick(2);
        gate->SetState(FINISHED);
        Tick(2);
        EXPECT_EQ(parentActive, m_flow->GetActiveChunks().count("p") == 1);
        EXPECT_EQ(parentActive ? 0 : 1, b->m_enters);
    }
}

TEST_F(MissionFlowTest, AStoppedFlowOnlyExecutes)
{
    Add<MissionStart>("default", {}, {"a"});
    HeldBlock* a = Add<HeldBlock>("a", {"default"}, {"b"});
    HeldBlock* b = Add<HeldBlock>("b", {"a"}, {});
    m_flow->Start(nullptr);
    Tick(2);
    m_mission.Send(Varn::GetTypeId<MissionFlow>(),
                   Varn::IntrusivePtr<Varn::Cms::Message>(new StopMissionFlowMsg()));
    EXPECT_TRUE(m_flow->IsStopped());
    a->SetState(FINISHED);
    const int executed = a->m_executes;
    Tick(3);
    EXPECT_EQ(0, b->m_enters);
    EXPECT_EQ(1u, m_flow->GetActiveChunks().count("a"));
    // Finished blocks no longer execute; a running one still does.
    EXPECT_EQ(executed, a->m_executes);
    a->SetState(RUNNING);
    Tick(2);
    EXPECT_EQ(executed + 2, a->m_executes);
}

TEST_F(MissionFlowTest, NumbersIntermissionsAlongTheFlowOnce)
{
    Add<MissionStart>("default", {}, {"i1"});
    auto* first = Add<Intermission>("i1", {"default"}, {"i2"});
    auto* fake = Add<Intermission>("i2", {"i1"}, {"i3"});
    fake->m_fakeIntermission = true;
    auto* numbered = Add<Intermission>("i3", {"i2"}, {"end"});
    numbered->m_currentIntermissionNumber = 7;
    numbered->m_maxIntermissionsCount = 9;
    auto* unreachable = Add<Intermission>("i4", {}, {});
    Add<MissionEnd>("end", {"i3"}, {});
    for (int run = 0; run < 2; ++run)
    {
        m_flow->NumberIntermissions();
        EXPECT_EQ(1, first->m_currentIntermissionNumber);
        EXPECT_EQ(1, fake->m_currentIntermissionNumber);
        EXPECT_EQ(7, numbered->m_currentIntermissionNumber);
        // The real intermissions on the way: i1 and i3.
        EXPECT_EQ(2, first->m_maxIntermissionsCount);
        EXPECT_EQ(2, fake->m_maxIntermissionsCount);
        EXPECT_EQ(9, numbered->m_maxIntermissionsCount);
        EXPECT_EQ(-1, unreachable->m_currentIntermissionNumber);
    }
}

struct NextWaveCase
{
    const char* name;
    bool shouldSave;
    // Finished from outside before the message: it has not left yet.
    bool finishedBefore;
    // After NextWaveMsg, and after the gather of a save.
    ChunkState afterNextWave;
    ChunkState afterGather;
    bool saveAsked;
    const char* saveCheck;
};

// With "delay" 0 the intermission waits for the player.
TEST_F(MissionFlowTest, AnIntermissionWithoutDelayEndsByTheNextWave)
{
    const std::vector<NextWaveCase> cases = {
        {"no save", false, false, FINISHED, FINISHED, false, "NO_SAVE_ON_INTERMISSION"},
        {"save first", true, false, RUNNING, FINISHED, true, "WAS_SAVE_ON_INTERMISSION"},
        {"not running", true, true, FINISHED, FINISHED, false, "NO_SAVE_ON_INTERMISSION"},
    };
    for (const NextWaveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_router->UnregisterNode(m_flow.get());
        m_flow = new MissionFlow();
        m_router->RegisterNode(m_flow.get());
        int saves = 0;
        m_mission.RegisterHandler(Varn::GetTypeId<SaveGameMsg>(), [&saves](Varn::Cms::Message&) { ++saves; });
        Add<MissionStart>("default", {}, {"pause"});
        auto* pause = Add<Intermission>("pause", {"default"}, {});
        pause->m_delay = 0.0f;
        pause->m_shouldSave = c.shouldSave;
        m_flow->Start(nullptr);
        Tick(20);
        ASSERT_EQ(RUNNING, pause->GetState());
        if (c.finishedBefore)
            pause->SetState(FINISHED);
        auto send = [&](Varn::Cms::Message* message)
        { m_flow->Send(pause->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(message)); };
        send(new NextWaveMsg());
        EXPECT_EQ(c.afterNextWave, pause->GetState());
        EXPECT_EQ(c.saveAsked ? 1 : 0, saves);
        EXPECT_EQ(c.saveCheck, std::string(pause->GetData().GetString("SAVE_CHECK_INTERMISSION").c_str()));
        const auto* check = static_cast<const DataBlockString*>(pause->m_dataBlocks.back());
        EXPECT_EQ(c.saveCheck, std::string(check->m_value.c_str()));
        send(new SaveGatherFinishedMsg());
        EXPECT_EQ(c.afterGather, pause->GetState());
        m_mission.UnregisterHandlers(Varn::GetTypeId<SaveGameMsg>());
    }
}

TEST_F(MissionFlowTest, AnIntermissionWithADelayFinishesWhenTheFrameTimesReachIt)
{
    Add<MissionStart>("default", {}, {"pause"});
    auto* pause = Add<Intermission>("pause", {"default"}, {"after"});
    pause->m_delay = 2.0f;
    Add<HeldBlock>("after", {"pause"}, {});
    m_flow->Start(nullptr);
    m_flow->Update(0.5f); // the start enters and is over
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NE(FINISHED, pause->GetState()) << i;
        m_flow->Update(0.5f);
    }
    EXPECT_EQ(FINISHED, pause->GetState());
    // A message for the next wave finds no handler once it has left.
    m_flow->Update(0.5f);
    m_flow->Send(pause->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new NextWaveMsg()));
    EXPECT_TRUE(m_flow->IsChunkRunning("after"));
}

TEST_F(MissionFlowTest, AnIntermissionListsTheWavesUpToTheNextIntermissionOnce)
{
    Add<MissionStart>("default", {}, {"i1"});
    auto* first = Add<Intermission>("i1", {"default"}, {"w1", "or"});
    Add<OrBlock>("or", {"i1"}, {"w1"});
    Add<FakeWave>("w1", {"i1", "or"}, {"w2"}, WAVE_GROUND);
    Add<FakeWave>("w2", {"w1"}, {"i2"}, WAVE_AIR);
    Add<FakeWave>("survival", {"w1"}, {}, WAVE_GROUND_SURVIVAL);
    Add<Intermission>("i2", {"w2"}, {"w3"});
    Add<FakeWave>("w3", {"i2"}, {}, WAVE_BOSS);
    m_flow->Start(nullptr);
    Tick(2);
    ASSERT_EQ(RUNNING, first->GetState());
    auto upcoming = [first]
    {
        std::vector<std::string> ids;
        for (const Varn::UtfString& id : first->GetUpcomingWaves())
            ids.emplace_back(id.c_str());
        return ids;
    };
    EXPECT_EQ((std::vector<std::string>{"w1", "w2"}), upcoming());
    // A changed display of paths makes the running intermission look again.
    m_flow->FindChunk("w1")->m_childIds.clear();
    m_mission.Send(Varn::GetTypeId<MissionFlow>(),
                   Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeDisplayWavePathMsg("w1", false)));
    EXPECT_EQ(std::vector<std::string>{"w1"}, upcoming());
}

TEST_F(MissionFlowTest, TheWaveGroupRegisterRefusesDoubleEntriesWithALogLine)
{
    EXPECT_TRUE(m_flow->AllActiveWaveGroupsSkippable());
    m_flow->AddSkippableWaveGroup("g1", true);
    m_flow->AddSkippableWaveGroup("g2", false);
    EXPECT_FALSE(m_flow->AllActiveWaveGroupsSkippable());
    m_flow->AddSkippableWaveGroup("g1", false);
    EXPECT_TRUE(Logged("Critical error in AddSkippableWaveGroup : double insert g1\n"));
    m_flow->RemoveSkippableWaveGroup("g2");
    EXPECT_TRUE(m_flow->AllActiveWaveGroupsSkippable());
    m_flow->RemoveSkippableWaveGroup("NO_PARENT_WAVE_GROUP_NAME");
    EXPECT_TRUE(Logged("Critical error in RemoveSkippableWaveGroup : no NO_PARENT_WAVE_GROUP_NAME\n"));
    EXPECT_TRUE(m_flow->AllActiveWaveGroupsSkippable());
}

TEST_F(MissionFlowTest, TheSpawnPointRegisterKeepsReservationOrder)
{
    using Names = std::vector<Varn::UtfString>;
    auto reserved = [this]
    { return Names(m_flow->GetReservedSpawnPoints().begin(), m_flow->GetReservedSpawnPoints().end()); };
    for (const char* name : {"A", "B", "C"})
        m_flow->ReserveSpawnPointName(name);
    m_flow->ReleaseSpawnPointName("B");
    EXPECT_EQ((Names{"A", "C"}), reserved());
    m_flow->ReserveSpawnPointName("B");
    EXPECT_EQ((Names{"A", "C", "B"}), reserved());
    m_flow->ReserveSpawnPointName("A");
    EXPECT_TRUE(Logged("Critical error : double spawnpoint reservation\n"));
    m_flow->ReleaseSpawnPointName("C");
    EXPECT_FALSE(Logged("now spawn point"));
    m_flow->ReleaseSpawnPointName("C");
    EXPECT_TRUE(Logged("Critical error : now spawn point in the reserved pool\n"));
    EXPECT_EQ((Names{"A", "B"}), reserved());
}

TEST_F(MissionFlowTest, ChangeDisplayWavePathReachesGroundAirAndTransportWavesOfThatName)
{
    FakeWave* ground = Add<FakeWave>("w", {}, {}, WAVE_GROUND);
    FakeWave* air = Add<FakeWave>("w", {}, {}, WAVE_AIR);
    FakeWave* transport = Add<FakeWave>("w", {}, {}, WAVE_AIR_TRANSPORT);
    FakeWave* boss = Add<FakeWave>("w", {}, {}, WAVE_BOSS);
    FakeWave* other = Add<FakeWave>("other", {}, {}, WAVE_GROUND);
    m_flow->Start(nullptr);
    m_mission.Send(Varn::GetTypeId<MissionFlow>(),
                   Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeDisplayWavePathMsg("w", false)));
    EXPECT_FALSE(ground->m_displayPath);
    EXPECT_FALSE(air->m_displayPath);
    EXPECT_FALSE(transport->m_displayPath);
    EXPECT_TRUE(boss->m_displayPath);
    EXPECT_TRUE(other->m_displayPath);
}

TEST_F(MissionFlowTest, CountsTheUnitsOfRunningGroundAndAirWaves)
{
    Add<MissionStart>("default", {}, {"ground", "air", "boss", "survival"});
    FakeWave* ground = Add<FakeWave>("ground", {"default"}, {}, WAVE_GROUND);
    FakeWave* air = Add<FakeWave>("air", {"default"}, {}, WAVE_AIR);
    FakeWave* boss = Add<FakeWave>("boss", {"default"}, {}, WAVE_BOSS);
    FakeWave* survival = Add<FakeWave>("survival", {"default"}, {}, WAVE_GROUND_SURVIVAL);
    FakeWave* waiting = Add<FakeWave>("waiting", {}, {}, WAVE_GROUND);
    m_flow->Start(nullptr);
    EXPECT_EQ(0u, m_flow->CountLiveEnemyUnits());
    Tick(2);
    ground->SetAlive(3);
    air->SetAlive(4);
    boss->SetAlive(100);
    survival->SetAlive(5);
    waiting->SetAlive(1000);
    EXPECT_EQ(12u, m_flow->CountLiveEnemyUnits());
}

TEST_F(MissionFlowTest, TheStartPlacesPlayerAndCoreOnlyWhenBothAreSet)
{
    struct Case
    {
        const char* name;
        bool playerSet;
        bool coreSet;
    };
    for (const Case& c :
         {Case{"both", true, true}, Case{"core only", false, true}, Case{"player only", true, false}})
    {
        SCOPED_TRACE(c.name);
        TearDown();
        m_received.clear();
        SetUp();
        MissionStart* start = Add<MissionStart>("default", {}, {});
        if (c.playerSet)
            start->m_playerSpawnPosition = Varn::Math::Vector3<float>(1.0f, 2.0f, 3.0f);
        if (c.coreSet)
            start->m_coreSpawnPosition = Varn::Math::Vector3<float>(9999.0f, 9999.0f, 9998.0f);
        start->m_coreSpawnFromScript = true;
        start->m_damageHandicapStep = 0.25f;
        m_flow->Start(nullptr);
        Tick();
        const bool sent = c.playerSet && c.coreSet;
        EXPECT_EQ(sent ? 1u : 0u, m_received.size());
        if (sent)
        {
            EXPECT_EQ(2.0f, m_initialData.m_playerPosition.y);
            EXPECT_EQ(9998.0f, m_initialData.m_corePosition.z);
            EXPECT_TRUE(m_initialData.m_coreSpawnFromScript);
            EXPECT_FALSE(m_initialData.m_playerSpawnFromScript);
        }
        EXPECT_EQ(0.25f, m_flow->m_damageHandicapStep);
    }
}

TEST_F(MissionFlowTest, TheEndsExitIsTheMissionsSuccess)
{
    Varn::IntrusivePtr<Varn::Cms::Node> scripts(new Varn::Cms::Node());
    m_router->RegisterNode(scripts.get());
    std::vector<std::string> globals;
    scripts->RegisterHandler(Varn::GetTypeId<LuaGlobalMsg>(),
                             [&globals](Varn::Cms::Message& message) {
                                 globals.push_back(static_cast<LuaGlobalMsg&>(message).GetMsgName().c_str());
                             });
    Add<MissionStart>("default", {}, {"end"});
    MissionEnd* end = Add<MissionEnd>("end", {"default"}, {});
    m_flow->Start(nullptr);
    Tick(4);
    EXPECT_TRUE(Logged("[ENTER] MissionEnd end\n"));
    // Without a script the end waits for whoever finishes it.
    EXPECT_EQ(RUNNING, end->GetState());
    EXPECT_TRUE(m_received.empty());
    end->SetState(FINISHED);
    m_flow->Update(0.1f);
    EXPECT_EQ(std::vector<std::string>{"MissionSuccessMsg"}, m_received);
    EXPECT_TRUE(globals.empty());
    m_router->Update(0.1f);
    EXPECT_EQ(std::vector<std::string>{"OnMissionSuccess"}, globals);
    EXPECT_TRUE(Logged("[EXIT] MissionEnd end\n"));
    m_router->UnregisterNode(scripts.get());
}

TEST_F(MissionFlowTest, ASaveBlockWithSavesDisabledFinishesWhenTheGatherArrives)
{
    m_config->Set("disable_save", "1");
    GameLogicStage stage{MissionUrl("level")};
    m_router->RegisterNode(&stage);
    Add<MissionStart>("default", {}, {"save"});
    SaveBlock* save = Add<SaveBlock>("save", {"default"}, {"after"});
    HeldBlock* after = Add<HeldBlock>("after", {"save"}, {});
    m_flow->Start(nullptr);
    m_flow->Update(0.1f);
    m_flow->Update(0.1f);
    EXPECT_EQ(RUNNING, save->GetState());
    EXPECT_FALSE(save->m_shouldSave);
    // The gather answer is posted: the next router update delivers it.
    m_router->Update(0.1f);
    EXPECT_EQ(FINISHED, save->GetState());
    m_flow->Update(0.1f);
    EXPECT_EQ(1, after->m_enters);
    EXPECT_TRUE(Logged("[EXIT] SaveBlock save\n"));

    // Entered again, it has saved already and finishes at once.
    save->SetState(WAITING);
    save->Enter();
    EXPECT_EQ(FINISHED, save->GetState());
    save->Exit();
    m_router->UnregisterNode(&stage);
}

TEST_F(MissionFlowTest, SetChunkAsFinishedFinishesTheNamedBlockOfTheMissionsFlow)
{
    HeldBlock* a = new HeldBlock();
    a->m_selfId = "a";
    m_mission.GetMissionFlow().AddChunk(a);
    MissionService service(nullptr);
    service.SetMission(&m_mission);
    service.SetChunkAsFinished("a");
    EXPECT_EQ(FINISHED, a->GetState());
    service.SetChunkAsFinished("nothing");
    EXPECT_TRUE(Logged("Error: SetChunkAsFinished: the mission flow has no block `nothing`"));
}
} // namespace
