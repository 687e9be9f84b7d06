// labels: unit
// The copy of a running mission flow that a checkpoint save writes: the
// blocks copied as plain data, the new start the mission resumes from, and
// the live flow left as it was.
#include <gtest/gtest.h>

#include "support/TestEnv.h"

#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/GameLogicKeeper.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using namespace Tarvik;
using Ids = std::initializer_list<const char*>;

std::vector<std::string> SnapshotIds(const Varn::Vector<Varn::UtfString>& ids)
{
    std::vector<std::string> out;
    for (const Varn::UtfString& id : ids)
        out.emplace_back(id.c_str(), id.size());
    return out;
}

// The record as the text serialiser writes it, under its own type.
std::string SnapshotText(const Varn::SelfAwareType& record)
{
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().Find(record.GetTypeId());
    EXPECT_NE(nullptr, type);
    Varn::MemoryStream stream;
    if (type != nullptr)
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_WRITE, false);
        EXPECT_TRUE(serializer.Serialize(type, const_cast<Varn::SelfAwareType*>(&record)));
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(stream.GetSize()));
}

// Written and read back, as a save's ".logic" is.
Varn::IntrusivePtr<MissionFlow> ThroughTheFile(MissionFlow& flow)
{
    const std::string text = SnapshotText(flow);
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    Varn::IntrusivePtr<MissionFlow> read(new MissionFlow());
    Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
    EXPECT_TRUE(serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), read.get()));
    return read;
}

// A block that runs until the test finishes it.
class SnapshotHeldBlock : public MissionChunk
{
public:
    MissionChunk* CopyForSave() const override { return new SnapshotHeldBlock(*this); }
};

class MissionFlowSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Varn::enable_logs = true;
        // The engine's value records (positions, the script database).
        Varn::RegisterEntityTypes();
        m_config = Varn::Config::Acquire();
        m_config->Set("start_point", "");
        m_router = new Varn::Cms::Router();
        m_flow = Fresh();
        m_logBefore = VarnTest::LogText();
    }

    void TearDown() override
    {
        m_flow = nullptr;
        m_router = nullptr;
    }

    Varn::IntrusivePtr<MissionFlow> Fresh()
    {
        Varn::IntrusivePtr<MissionFlow> flow(new MissionFlow());
        m_router->RegisterNode(flow.get());
        return flow;
    }

    template <class T>
    T* Add(const char* id, Ids parents, Ids children)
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

    void Tick(MissionFlow& flow, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            flow.Update(0.1f);
            m_router->Update(0.1f);
        }
    }

    // The written flow: a copy of the live one, prepared, through the file.
    Varn::IntrusivePtr<MissionFlow> Save(MissionFlow& live)
    {
        MissionFlow copy(live);
        copy.PrepareForSave();
        return ThroughTheFile(copy);
    }

    std::vector<std::string> Starts(const MissionFlow& flow) const
    {
        std::vector<std::string> starts;
        for (const MissionChunk* chunk : flow.GetChunks())
        {
            if (chunk != nullptr && chunk->GetType() == MISSION_START)
                starts.emplace_back(chunk->m_selfId.c_str());
        }
        return starts;
    }

    std::string NewLog() const { return VarnTest::LogSince(m_logBefore); }

    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<MissionFlow> m_flow;
    std::string m_logBefore;
};

TEST_F(MissionFlowSnapshotTest, TheFirstSaveIsSavePointZeroAndASaveOfThatSaveCountsOn)
{
    auto* start = Add<MissionStart>("default", {}, {"first"});
    start->m_coreSpawnPoint = "core_spot";
    start->m_playerSpawnFromScript = true;
    start->m_damageHandicapStep = 0.25f;
    Add<SaveBlock>("first", {"default"}, {"second"});
    Add<SaveBlock>("second", {"first"}, {"end"});
    Add<MissionEnd>("end", {"second"}, {});
    m_flow->Start(nullptr);
    Tick(*m_flow, 2); // the start is over; "first" asks for its save and waits
    ASSERT_EQ(RUNNING, m_flow->FindChunk("first")->GetState());

    Varn::IntrusivePtr<MissionFlow> saved = Save(*m_flow);
    EXPECT_EQ(std::vector<std::string>{"MissionStart_SavePoint0"}, Starts(*saved));
    EXPECT_EQ(1, saved->m_saveCounter);
    auto* point = dynamic_cast<MissionStart*>(saved->FindChunk("MissionStart_SavePoint0"));
    ASSERT_NE(nullptr, point);
    EXPECT_EQ(std::vector<std::string>{"first"}, SnapshotIds(point->m_childIds));
    EXPECT_EQ(std::vector<std::string>{"MissionStart_SavePoint0"},
              SnapshotIds(saved->FindChunk("first")->m_parentIds));
    // What the new start keeps of the one the mission began at.
    EXPECT_EQ("core_spot", std::string(point->m_coreSpawnPoint.c_str()));
    EXPECT_TRUE(point->m_playerSpawnFromScript);
    EXPECT_TRUE(point->m_coreSpawnFromScript);
    EXPECT_FLOAT_EQ(0.25f, point->m_damageHandicapStep);

    // Loaded: the save point starts, the save block it resumes at does not
    // save again, and the next save block's save counts on.
    m_router->RegisterNode(saved.get());
    saved->Start(nullptr);
    EXPECT_EQ("MissionStart_SavePoint0", std::string(saved->GetBaseName().c_str()));
    EXPECT_NE(std::string::npos, NewLog().find("Error no startpoint default!"));
    Tick(*saved, 4);
    EXPECT_EQ(FINISHED, saved->FindChunk("first")->GetState());
    ASSERT_EQ(RUNNING, saved->FindChunk("second")->GetState());
    Varn::IntrusivePtr<MissionFlow> again = Save(*saved);
    EXPECT_EQ(std::vector<std::string>{"MissionStart_SavePoint1"}, Starts(*again));
    EXPECT_EQ(2, again->m_saveCounter);
    EXPECT_EQ(std::vector<std::string>{"second"},
              SnapshotIds(again->FindChunk("MissionStart_SavePoint1")->m_childIds));
    // The core still comes back with the saved entities.
    EXPECT_TRUE(dynamic_cast<MissionStart*>(again->FindChunk("MissionStart_SavePoint1"))->m_coreSpawnFromScript);
}

struct ObserverAtSaveCase
{
    const char* name;
    bool important;
    bool finished;
    std::vector<std::string> parents;
    std::vector<std::string> startChildren;
};

TEST_F(MissionFlowSnapshotTest, OnlyImportantRunningObserversFollowTheSavePoint)
{
    const std::vector<ObserverAtSaveCase> cases = {
        {"important and running", true, false, {"MissionStart_SavePoint0"}, {"save", "watch"}},
        {"running, not important", false, false, {"gate"}, {"save"}},
        {"important, finished", true, true, {"gate"}, {"save"}},
    };
    for (const ObserverAtSaveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_flow = Fresh();
        Add<MissionStart>("default", {}, {"gate"});
        Add<OrBlock>("gate", {"default"}, {"save", "watch"});
        Add<SaveBlock>("save", {"gate"}, {});
        Add<Observer>("watch", {"gate"}, {})->m_important = c.important;
        m_flow->Start(nullptr);
        Tick(*m_flow, 3);
        ASSERT_EQ(RUNNING, m_flow->FindChunk("watch")->GetState());
        if (c.finished)
            m_flow->FindChunk("watch")->SetState(FINISHED);
        Varn::IntrusivePtr<MissionFlow> saved = Save(*m_flow);
        EXPECT_EQ(c.parents, SnapshotIds(saved->FindChunk("watch")->m_parentIds));
        EXPECT_EQ(std::vector<std::string>{"MissionStart_SavePoint0"},
                  SnapshotIds(saved->FindChunk("save")->m_parentIds));
        ASSERT_NE(nullptr, saved->FindChunk("MissionStart_SavePoint0"));
        EXPECT_EQ(c.startChildren, SnapshotIds(saved->FindChunk("MissionStart_SavePoint0")->m_childIds));
    }
}

TEST_F(MissionFlowSnapshotTest, SavingLeavesTheLiveFlowAsItWas)
{
    Add<MissionStart>("default", {}, {"save", "watch"});
    Add<SaveBlock>("save", {"default"}, {"end"});
    Add<Observer>("watch", {"default"}, {})->m_important = true;
    Add<MissionEnd>("end", {"save"}, {});
    m_flow->Start(nullptr);
    Tick(*m_flow, 2);
    const std::string before = SnapshotText(*m_flow);
    const MissionFlow::ActiveChunks active = m_flow->GetActiveChunks();
    const Varn::Vector<MissionChunk*> blocks = m_flow->GetChunks();

    MissionFlow copy(*m_flow);
    copy.PrepareForSave();

    EXPECT_EQ(before, SnapshotText(*m_flow));
    EXPECT_EQ("default", std::string(m_flow->GetBaseName().c_str()));
    EXPECT_EQ(0, m_flow->m_saveCounter);
    EXPECT_TRUE(active == m_flow->GetActiveChunks());
    EXPECT_TRUE(blocks == m_flow->GetChunks());
    // The copy's blocks are its own.
    for (const MissionChunk* chunk : copy.GetChunks())
        EXPECT_TRUE(std::find(blocks.begin(), blocks.end(), chunk) == blocks.end());
    Tick(*m_flow, 1);
    EXPECT_EQ(RUNNING, m_flow->FindChunk("save")->GetState());
}

TEST_F(MissionFlowSnapshotTest, ABlockOfNoKnownKindLeavesAnEmptyPlaceEveryWalkPasses)
{
    Add<MissionStart>("default", {}, {"save"});
    Add<MissionChunk>("bare", {}, {});
    Add<SaveBlock>("save", {"default"}, {});
    m_flow->Start(nullptr);
    Tick(*m_flow, 2);
    MissionFlow copy(*m_flow);
    EXPECT_NE(std::string::npos, NewLog().find("CRITICAL ERROR : MissionFlow::MakeCopy"));
    ASSERT_EQ(3u, copy.GetChunks().size());
    EXPECT_EQ(nullptr, copy.GetChunk(1));
    EXPECT_EQ(nullptr, copy.FindChunk("bare"));
    copy.PrepareForSave();
    Varn::IntrusivePtr<MissionFlow> saved = ThroughTheFile(copy);
    EXPECT_EQ(std::vector<std::string>{"MissionStart_SavePoint0"}, Starts(*saved));
    m_router->RegisterNode(saved.get());
    saved->Start(nullptr);
    Tick(*saved, 3);
    EXPECT_EQ(FINISHED, saved->FindChunk("save")->GetState());
}

TEST_F(MissionFlowSnapshotTest, WithoutASaveBlockOrIntermissionRunningTheSaveHasNoStart)
{
    Add<MissionStart>("default", {}, {"held"});
    Add<SnapshotHeldBlock>("held", {"default"}, {"save"});
    Add<SaveBlock>("save", {"held"}, {});
    m_flow->Start(nullptr);
    Tick(*m_flow, 2);
    ASSERT_EQ(RUNNING, m_flow->FindChunk("held")->GetState());
    Varn::IntrusivePtr<MissionFlow> saved = Save(*m_flow);
    EXPECT_TRUE(Starts(*saved).empty());
    m_router->RegisterNode(saved.get());
    saved->Start(nullptr);
    EXPECT_NE(std::string::npos, NewLog().find("No start point!!!"));
    Tick(*saved, 2);
    EXPECT_TRUE(saved->GetActiveChunks().empty());
}

TEST_F(MissionFlowSnapshotTest, ASurvivalSaveKeepsTheIntermissionIndexAndTheActiveRewards)
{
    struct
    {
        const char* name;
        bool survival;
        std::vector<std::string> rewards;
        int32_t intermission;
    } const cases[] = {{"survival", true, {"faster_ghost", "shield"}, 4}, {"campaign", false, {}, 0}};
    const MissionFlow::RewardStates states = {{"shield", true}, {"faster_ghost", true}, {"drone", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MissionFlow live;
        live.SetSurvival(c.survival);
        MissionFlow::s_survivalIntermissionIndex = 4;
        MissionFlow copy(live);
        copy.PrepareForSave(&states);
        EXPECT_EQ(c.rewards, SnapshotIds(copy.m_unlockedSurvivalRewards));
        EXPECT_EQ(c.intermission, copy.m_currentSurvivalIntermission);
    }
    MissionFlow::s_survivalIntermissionIndex = 0;
}

// Each kind's copy writes the same record as the block; the run state comes
// along, the skip mark and the script's handler names do not.
TEST_F(MissionFlowSnapshotTest, EveryKindCopiesItsKeysAndRunState)
{
    auto* start = new MissionStart("default");
    start->m_playerSpawnPoint = "ship";
    start->m_coreSpawnPosition = Varn::Math::Vector3<float>(1.0f, 2.0f, 3.0f);
    start->m_script = "start.lua";
    auto* end = new MissionEnd();
    end->m_database.SetInt("lives", 3);
    auto* observer = new Observer("watch.lua");
    observer->m_important = true;
    observer->m_initialState = "idle";
    observer->m_handlerNames.push_back("OnTowerBuild");
    auto* intermission = new Intermission();
    intermission->m_delay = 7.0f;
    intermission->m_fakeIntermission = true;
    intermission->m_shouldSave = false;
    intermission->m_regenerateHealth = false;
    intermission->m_currentIntermissionNumber = 2;
    auto* save = new SaveBlock();
    save->m_shouldSave = false;
    auto* skip = new SkipMissionFlowStart();
    skip->m_script = "skip.lua";
    auto* keeper = new GameLogicKeeper();
    keeper->m_rules.push_back(new Observer("rule.lua"));
    std::vector<MissionChunk*> blocks = {start, end, observer, intermission, save, skip, keeper,
                                         new OrBlock(), new SkipMissionFlowEnd()};
    for (MissionChunk* block : blocks)
    {
        if (block->GetType() != GAME_LOGIC_KEEPER)
        {
            block->m_parentIds = {"p"};
            block->m_childIds = {"c1", "c2"};
            block->m_canBeVisitedAgain = true;
            block->SetState(RUNNING);
            block->m_visited = true;
            block->m_skipped = true;
        }
        auto* text = new DataBlockString();
        text->m_key = "k";
        text->m_value = "v";
        block->m_dataBlocks = {text};
        m_flow->AddChunk(block);
    }
    for (MissionChunk* block : blocks)
    {
        SCOPED_TRACE(block->GetTypeName());
        Varn::IntrusivePtr<MissionChunk> copy(MissionFlow::MakeCopy(*block));
        ASSERT_NE(nullptr, copy.get());
        EXPECT_EQ(block->GetTypeId(), copy->GetTypeId());
        EXPECT_EQ(block->GetType(), copy->GetType());
        EXPECT_EQ(SnapshotText(*block), SnapshotText(*copy));
        EXPECT_EQ(block->GetState(), copy->GetState());
        EXPECT_EQ(block->m_visited, copy->m_visited);
        EXPECT_FALSE(copy->m_skipped);
        if (block->GetType() != GAME_LOGIC_KEEPER)
        {
            ASSERT_EQ(1u, copy->m_dataBlocks.size());
            EXPECT_NE(block->m_dataBlocks[0], copy->m_dataBlocks[0]);
        }
        EXPECT_EQ(Varn::Cms::INVALID_NODE_ID, copy->GetId());
        if (auto* scripted = dynamic_cast<LuaChunk*>(copy.get()))
        {
            EXPECT_TRUE(scripted->m_handlerNames.empty());
        }
    }
    // A data block of the bare base kind carries nothing and stays behind.
    save->m_dataBlocks.push_back(new DataBlock());
    Varn::IntrusivePtr<MissionChunk> saveCopy(MissionFlow::MakeCopy(*save));
    EXPECT_EQ(1u, saveCopy->m_dataBlocks.size());
    auto* intermissionCopy = dynamic_cast<Intermission*>(MissionFlow::MakeCopy(*intermission));
    EXPECT_FLOAT_EQ(0.0f, intermissionCopy->GetTimer().elapsed);
    EXPECT_FLOAT_EQ(7.0f, intermissionCopy->GetTimer().duration);
    Varn::IntrusivePtr<MissionChunk> heldIntermission(intermissionCopy);
    Varn::IntrusivePtr<MissionChunk> keeperCopy(MissionFlow::MakeCopy(*keeper));
    const auto& rules = static_cast<GameLogicKeeper&>(*keeperCopy).m_rules;
    ASSERT_EQ(1u, rules.size());
    EXPECT_NE(keeper->m_rules[0], rules[0]);
    EXPECT_EQ("rule.lua", std::string(rules[0]->m_script.c_str()));
}
} // namespace
