// labels: unit
// The behaviour manager's bookkeeping: removal out of the chain and the type
// lists, the physics channels (contacts only between living entities, joints
// and sleep always), and the timed steps of chunks and trees, including a
// chunk whose entity goes another way while its lifetime runs.
#include <gtest/gtest.h>

#include "tarvik/BehaviourProbes.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Chunk.h"
#include "tarvik/gameplay/behaviour/Tree.h"
#include "varn/entity/EventManager.h"
#include "varn/math/Transform.h"
#include "varn/physics/PhysicsEventRecords.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using VarnTest::ProbeLog;

std::string At(uint32_t entity)
{
    return " " + std::to_string(entity);
}

// A chunk whose lifetime ends after `steps` steps.
class ChunkProbe : public Tarvik::Chunk
{
public:
    VARN_SELF_AWARE_TYPE("Chunk")
    explicit ChunkProbe(int steps) : m_steps(steps) {}
    void Update(float) override { Log("update"); }
    bool UpdateLifetime(float) override
    {
        Log("lifetime");
        return --m_steps <= 0;
    }

private:
    void Log(const std::string& what) const { ProbeLog().push_back("chunk " + what + At(GetEntity())); }
    int m_steps;
};

class TreeProbe : public Tarvik::Tree
{
public:
    VARN_SELF_AWARE_TYPE("Tree")
    void Update(float) override { Log("update"); }
    void UpdateSpring(float) override { Log("sway"); }
    void UpdateFire(float) override { Log("fire"); }
    void PushFallen(float) override { Log("fall"); }
    void UpdateMeshChange(float) override { Log("mesh"); }

private:
    void Log(const std::string& what) const { ProbeLog().push_back("tree " + what + At(GetEntity())); }
};

class BehaviourManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VarnTest::RegisterBehaviourProbes();
        m_world = m_maker.Make();
        m_behaviours = m_world->GetBehaviourManager();
        m_events = m_world->GetEventManager();
    }

    Varn::Entity Make() { return m_world->CreateRootNodeEntity(Varn::Math::Transform()); }

    template <class B, class... Args>
    B* Add(Varn::Entity entity, Args... args)
    {
        B* behaviour = new B(args...);
        m_behaviours->AddBehaviour(entity.id, behaviour);
        return behaviour;
    }

    template <class Record>
    void Write(uint32_t channel, const Record& record)
    {
        std::memcpy(m_events->BeginWrite(channel, sizeof(record)), &record, sizeof(record));
        m_events->EndWrite(channel);
    }

    void Events()
    {
        ProbeLog().clear();
        m_behaviours->ProcessEvents(*m_events);
        for (uint32_t channel = 0; channel <= Varn::CHANNEL_BODIES_ASLEEP; ++channel)
            m_events->Clear(channel);
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::BehaviourManager* m_behaviours = nullptr;
    Varn::EventManager* m_events = nullptr;
};

TEST_F(BehaviourManagerTest, RemovingMovesTheTypesLastBehaviourIntoTheGap)
{
    const Varn::Entity a = Make();
    const Varn::Entity b = Make();
    const Varn::Entity c = Make();
    VarnTest::BehaviourTestProbe* first = Add<VarnTest::BehaviourTestProbe>(a);
    Add<VarnTest::BehaviourTestProbe>(b);
    VarnTest::BehaviourTestProbe* last = Add<VarnTest::BehaviourTestProbe>(c);
    VarnTest::BehaviourTestOther* other = Add<VarnTest::BehaviourTestOther>(a);
    const Varn::Vector<Varn::IntrusivePtr<Tarvik::Behaviour>>* probes =
        m_behaviours->GetBehavioursOfType(VarnTest::Hash("BehaviourTestProbe"));
    ASSERT_NE(nullptr, probes);
    EXPECT_EQ(nullptr, m_behaviours->GetBehavioursOfType(VarnTest::Hash("Building")));

    const Varn::IntrusivePtr<Tarvik::Behaviour> held(first);
    EXPECT_TRUE(m_behaviours->RemoveBehaviour(first));
    ASSERT_EQ(2u, probes->size());
    EXPECT_EQ(last, (*probes)[0].get());
    EXPECT_EQ(other, m_behaviours->GetBehaviours(a.id)) << "its successor heads the chain";
    EXPECT_FALSE(m_behaviours->RemoveBehaviour(first)) << "no longer in the chain";
    EXPECT_EQ(2u, probes->size());

    EXPECT_TRUE(m_behaviours->RemoveBehaviours(a.id));
    EXPECT_EQ(nullptr, m_behaviours->GetBehaviours(a.id)) << "the emptied chain is gone";
    const auto* others = m_behaviours->GetBehavioursOfType(VarnTest::Hash("BehaviourTestOther"));
    ASSERT_NE(nullptr, others) << "an emptied type keeps its list";
    EXPECT_TRUE(others->empty());
}

TEST_F(BehaviourManagerTest, ContactsNeedTwoLivingEntitiesJointsAndSleepDoNot)
{
    const Varn::Entity a = Make();
    const Varn::Entity b = Make();
    const Varn::Entity dead = Make();
    Add<VarnTest::BehaviourTestProbe>(a);
    Add<VarnTest::BehaviourTestProbe>(b);
    Add<VarnTest::BehaviourTestProbe>(dead);
    m_world->DestroyEntity(dead);
    ASSERT_FALSE(m_world->IsEntityAlive(dead));
    m_events->Clear(0);

    Varn::ContactPointEvent contact{};
    contact.entityA = static_cast<int32_t>(a.id);
    contact.entityB = static_cast<int32_t>(dead.id);
    Write(Varn::CHANNEL_CONTACT_POINTS, contact);
    Write(Varn::CHANNEL_BROKEN_JOINTS, Varn::BrokenJointEvent{static_cast<int32_t>(a.id), static_cast<int32_t>(dead.id)});
    Write(Varn::CHANNEL_BODIES_WOKEN, Varn::SleepEvent{static_cast<int32_t>(b.id), nullptr});
    Write(Varn::CHANNEL_BODIES_ASLEEP, Varn::SleepEvent{static_cast<int32_t>(b.id), nullptr});
    Events();
    EXPECT_EQ((std::vector<std::string>{"BehaviourTestProbe joint" + At(dead.id) + At(a.id),
                                        "BehaviourTestProbe joint" + At(a.id) + At(dead.id),
                                        "BehaviourTestProbe wake" + At(b.id), "BehaviourTestProbe sleep" + At(b.id)}),
              ProbeLog());

    // Channel 0: every behaviour hears of it, then all leave.
    const uint32_t gone = dead.id;
    Write(0, gone);
    Events();
    EXPECT_EQ((std::vector<std::string>{"BehaviourTestProbe destroyed" + At(dead.id)}), ProbeLog());
    EXPECT_EQ(nullptr, m_behaviours->GetBehaviours(dead.id));
    EXPECT_EQ(2u, m_behaviours->GetBehavioursOfType(VarnTest::Hash("BehaviourTestProbe"))->size());
}

TEST_F(BehaviourManagerTest, ChunksAndTreesRunOnlyThroughTheirSchedules)
{
    const Varn::Entity chunkEntity = Make();
    const Varn::Entity gone = Make();
    const Varn::Entity treeEntity = Make();
    ChunkProbe* chunk = Add<ChunkProbe>(chunkEntity, 2);
    ChunkProbe* doomed = Add<ChunkProbe>(gone, 100);
    TreeProbe* tree = Add<TreeProbe>(treeEntity);
    m_behaviours->AddTimedChunk(chunk);
    m_behaviours->AddTimedChunk(chunk);
    m_behaviours->AddTimedChunk(doomed);
    EXPECT_EQ(2u, m_behaviours->GetChunkLifetimes().size()) << "once per entity";
    m_behaviours->AddActiveTree(tree);
    m_behaviours->AddBurningTree(tree);
    m_behaviours->AddChangingMeshTree(tree);

    // The doomed chunk's entity goes another way (channel 0): its record
    // goes with its behaviour, before any lifetime step could use it.
    const uint32_t goneId = gone.id;
    Write(0, goneId);
    Events();
    EXPECT_EQ(1u, m_behaviours->GetChunkLifetimes().size());

    ProbeLog().clear();
    m_behaviours->Update(1.0f);
    EXPECT_EQ((std::vector<std::string>{"chunk lifetime" + At(chunkEntity.id), "tree sway" + At(treeEntity.id),
                                        "tree fire" + At(treeEntity.id), "tree mesh" + At(treeEntity.id)}),
              ProbeLog())
        << "no per-type update for chunks and trees";

    // Fire spreading again changes nothing; the sway starts its 3 s again.
    m_behaviours->Update(1.5f); // sway 0.5 s left, fire 12.5 s, mesh 7.5 s; the chunk ends
    m_behaviours->AddActiveTree(tree);
    m_behaviours->AddBurningTree(tree);
    EXPECT_TRUE(m_behaviours->GetChunkLifetimes().empty());
    EXPECT_FLOAT_EQ(3.0f, m_behaviours->GetTreeRecords(Tarvik::BehaviourManager::TREE_ACTIVE)[0].secondsLeft);
    EXPECT_FLOAT_EQ(12.5f, m_behaviours->GetTreeRecords(Tarvik::BehaviourManager::TREE_BURNING)[0].secondsLeft);
    m_behaviours->RemoveTimedChunk(chunk); // not listed: nothing happens

    // A tree whose entity died is dropped unread.
    m_world->DestroyEntity(treeEntity);
    ProbeLog().clear();
    m_behaviours->Update(0.1f);
    EXPECT_TRUE(ProbeLog().empty());
    for (size_t step = 0; step < Tarvik::BehaviourManager::TREE_STEP_COUNT; ++step)
        EXPECT_TRUE(m_behaviours->GetTreeRecords(static_cast<Tarvik::BehaviourManager::TreeStep>(step)).empty());
}
} // namespace
