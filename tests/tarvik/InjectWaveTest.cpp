// labels: unit
// Units the path planning gives up on, injected into dynamic ground waves:
// the numbered waves and their links in the graph, the neutral spawn-point
// entity where the unit stands, the unit on the new path and in the new
// wave, the block after the source wave waiting for it, the cut-out of a
// finished dynamic wave, skip mode, and the requests that make nothing.
#include "tarvik/WaveTestFixture.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"

#include <algorithm>

namespace
{
class InjectWaveTest : public WaveTest
{
protected:
    void SetUp() override
    {
        WaveTest::SetUp();
        Level();
    }
    void TearDown() override
    {
        m_world->SetPathPlannerSystem(nullptr);
        WaveTest::TearDown();
    }

    // start -> W1 (two buggies) -> after, with the planner's path registry,
    // W1's units spawned.
    void Level()
    {
        m_planner = new PathPlannerSystem(m_world.get());
        m_world->SetPathPlannerSystem(m_planner.get());
        m_planner->GetHelperLogic().SetPathPlannerData(&m_paths);
        m_router->RegisterNode(m_planner.get());
        m_endPoint = Named("end_b", Varn::Math::Vector3<float>(90, 0, 0));
        AddBlock<MissionStart>("default", {}, {"W1"});
        m_source = AddBlock("W1", {"default"}, {"after"});
        m_source->m_spawnPoint = "spawn_a";
        m_source->m_enemies.push_back(Entry(BUGGY, 2));
        AddBlock<MissionEnd>("after", {"W1"}, {});
        m_flow->Start(m_world.get());
        for (int i = 0; i < 20 && m_source->GetAliveUnits() < 2; ++i)
            Tick();
        ASSERT_EQ(2, m_source->GetAliveUnits());
        m_units = Units(*m_source);
        m_world->GetNode(m_units[0])->SetPosition(Varn::Math::Vector3<float>(30, 40, 0));
    }

    // As the planner asks: the unit first leaves its wave.
    void Inject(const char* name, Varn::Entity unit)
    {
        m_flow->Send(Varn::GetTypeId<WaveGround>(),
                     Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveUnitFromWaveMsg(unit)));
        m_flow->Send(m_flow->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(
                                          new InjectNewWaveMsg(name, unit.id, m_endPoint.id)));
    }

    std::vector<std::string> Ids(const Varn::Vector<Varn::UtfString>& ids) const
    {
        std::vector<std::string> out;
        for (const Varn::UtfString& id : ids)
            out.push_back(id.c_str());
        return out;
    }

    Varn::Entity NamedEntity(const char* name) const
    {
        Varn::Vector<Varn::Entity> all;
        m_world->GetEntitiesState()->GetAllEntities(all);
        for (const Varn::Entity entity : all)
        {
            const Varn::IdComp* id = m_world->GetEntitiesState()->Get<Varn::IdComp>(entity);
            if (id != nullptr && id->m_name == name)
                return entity;
        }
        return Varn::Entity();
    }

    PathPlannerData m_paths;
    Varn::IntrusivePtr<PathPlannerSystem> m_planner;
    WaveGround* m_source = nullptr;
    std::vector<Varn::Entity> m_units;
    Varn::Entity m_endPoint;
};

TEST_F(InjectWaveTest, AnInjectedUnitGetsANumberedWaveInTheSourcesPlaceAndANewPath)
{
    m_systems.m_seen.clear();
    Inject("W1&other_owner", m_units[0]);
    auto* wave = dynamic_cast<WaveGround*>(m_flow->FindChunk("DYNAMIC_PATH#0"));
    ASSERT_NE(nullptr, wave);
    EXPECT_EQ(1, m_flow->m_dynamicWaveCounter);
    EXPECT_EQ(RUNNING, wave->GetState());
    EXPECT_TRUE(wave->m_visited);
    EXPECT_EQ(1u, m_flow->GetActiveChunks().count("DYNAMIC_PATH#0"));
    EXPECT_EQ((std::vector<std::string>{"default"}), Ids(wave->m_parentIds));
    EXPECT_EQ((std::vector<std::string>{"after"}), Ids(wave->m_childIds));
    EXPECT_EQ((std::vector<std::string>{"W1", "DYNAMIC_PATH#0"}),
              Ids(m_flow->FindChunk("after")->m_parentIds));
    EXPECT_EQ((std::vector<std::string>{"W1", "DYNAMIC_PATH#0"}),
              Ids(m_flow->FindChunk("default")->m_childIds));
    EXPECT_EQ("DYNAMIC_PATH#0", std::string(wave->m_spawnPoint.c_str()));

    const Varn::Entity spawnPoint = NamedEntity("DYNAMIC_PATH#0");
    ASSERT_TRUE(spawnPoint.IsValid());
    EXPECT_EQ(1u, m_world->GetEntitiesState()->Get<TeamComp>(spawnPoint)->m_team) << "neutral";
    EXPECT_EQ(Varn::Math::Vector3<float>(30, 40, 0),
              m_world->GetNode(spawnPoint)->UpdateAndGetDerivedPosition());

    const PathPlannerSingleData* path = m_paths.FindPath("DYNAMIC_PATH#0");
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(spawnPoint.id, path->m_start);
    EXPECT_EQ(m_endPoint.id, path->m_target);
    EXPECT_EQ((Varn::Vector<int32_t>{3}), path->m_unitSizes) << "the buggy's unit size";
    EXPECT_FALSE(path->m_endsAtEndPoint);
    EXPECT_EQ(PathPlannerSingleData::KIND_UNITS, path->m_kind);
    EXPECT_TRUE(path->HasUnit(m_units[0].id));

    EXPECT_EQ(1u, m_systems.Count("AddUnitToPath DYNAMIC_PATH#0"));
    EXPECT_EQ(1u, m_systems.Count("RemoveUnitFromPath W1&other_owner")) << "the whole name";
    EXPECT_EQ(1u, m_systems.Count("UpdateAllPaths"));
    EXPECT_EQ(1u, m_systems.Count("DisplayPath DYNAMIC_PATH#0"));
    EXPECT_EQ(1, wave->GetAliveUnits()) << "the new wave took the unit";
    EXPECT_EQ(1, wave->GetRemainingUnits());
    EXPECT_EQ(1, m_source->GetAliveUnits());

    m_router->Update(0.0f);
    EXPECT_EQ(1u, m_systems.Count("WaveStarted DYNAMIC_PATH#0")) << "posted";

    // A second injection, from the dynamic wave, copies no dynamic id.
    Inject("DYNAMIC_PATH#0", m_units[1]);
    auto* second = dynamic_cast<WaveGround*>(m_flow->FindChunk("DYNAMIC_PATH#1"));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, m_flow->m_dynamicWaveCounter);
    EXPECT_EQ((std::vector<std::string>{"default"}), Ids(second->m_parentIds));
    EXPECT_EQ((std::vector<std::string>{"after"}), Ids(second->m_childIds));
}

TEST_F(InjectWaveTest, TheBlockAfterWaitsForTheInjectedUnitAndTheFinishedWaveIsCutOut)
{
    Inject("W1", m_units[0]);
    ASSERT_NE(nullptr, m_flow->FindChunk("DYNAMIC_PATH#0"));
    Kill({m_units[1]});
    Tick(3);
    EXPECT_EQ(FINISHED, m_source->GetState()) << "the source has none of its own left";
    EXPECT_FALSE(m_flow->FindChunk("after")->m_visited) << "the injected unit still walks";

    Kill({m_units[0]});
    Tick(3);
    EXPECT_EQ(1u, m_systems.Count("WaveEnded DYNAMIC_PATH#0"));
    EXPECT_EQ((std::vector<std::string>{"W1"}), Ids(m_flow->FindChunk("after")->m_parentIds));
    EXPECT_EQ((std::vector<std::string>{"W1"}), Ids(m_flow->FindChunk("default")->m_childIds));
    EXPECT_TRUE(m_flow->FindChunk("after")->m_visited);
    EXPECT_NE(nullptr, m_flow->FindChunk("DYNAMIC_PATH#0")) << "kept for the saves";
    EXPECT_EQ(nullptr, m_paths.FindPath("DYNAMIC_PATH#0")) << "its path went with it";
}

TEST_F(InjectWaveTest, InSkipModeTheNewWaveIsSkippedAndCutOut)
{
    m_flow->SetSkipMode(true);
    Inject("W1", m_units[0]);
    auto* wave = dynamic_cast<WaveGround*>(m_flow->FindChunk("DYNAMIC_PATH#0"));
    ASSERT_NE(nullptr, wave);
    EXPECT_EQ(FINISHED, wave->GetState());
    EXPECT_EQ(0, wave->GetAliveUnits()) << "a finished wave takes no unit";
    EXPECT_EQ(1u, Logged("Skipping [ENTER] WaveGround DYNAMIC_PATH#0"));
    Tick();
    EXPECT_EQ((std::vector<std::string>{"W1"}), Ids(m_flow->FindChunk("after")->m_parentIds));
}

TEST_F(InjectWaveTest, RequestsForAnUnknownWaveOrAGoneUnitMakeNothing)
{
    Inject("no_such_wave&W1", m_units[0]);
    EXPECT_EQ(0, m_flow->m_dynamicWaveCounter);
    Kill({m_units[1]});
    Inject("W1", m_units[1]);
    EXPECT_EQ(0, m_flow->m_dynamicWaveCounter);
    EXPECT_EQ(nullptr, m_flow->FindChunk("DYNAMIC_PATH#0"));
    EXPECT_EQ((std::vector<std::string>{"W1"}), Ids(m_flow->FindChunk("after")->m_parentIds));
}
} // namespace
