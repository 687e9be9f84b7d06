// labels: unit
// Life times: entities are destroyed once their time is up, a "camera" life
// time only runs while its entity is out of every camera's view, and an
// entity keeps one record, the last one given.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "varn/entity/component/GameComponents.h"


#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"

namespace
{
using Tarvik::LifeTimeComp;

class LifeTimeTest : public ::testing::Test
{
protected:
    void SetUp() override { m_world = m_maker.Make(); }
    void TearDown() override { m_world = nullptr; }

    Tarvik::LifeTimeManager& lifeTimes() { return *m_world->GetLifeTimeManager(); }

    Varn::Entity Spawn(const Varn::Math::Vector3<float>& position)
    {
        Varn::Math::Transform transform;
        transform.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        m_world->GetNodeManager()->Update();
        return entity;
    }

    void Step(float dt) { lifeTimes().Update(dt, dt, 0); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(LifeTimeTest, ANormalLifeTimeRunsOutAndItsEntityIsDestroyed)
{
    const Varn::Entity entity = Spawn(Varn::Math::Vector3<float>(0, 0, 0));
    const Varn::Entity paused = Spawn(Varn::Math::Vector3<float>(1, 0, 0));
    lifeTimes().Add(entity.id, LifeTimeComp(LifeTimeComp::TYPE_NORMAL, 0.25f));
    LifeTimeComp off(LifeTimeComp::TYPE_NORMAL, 0.05f);
    off.m_enabled = false;
    lifeTimes().Add(paused.id, off);

    Step(0.1f);
    Step(0.1f);
    EXPECT_TRUE(m_world->IsEntityAlive(entity));
    EXPECT_NEAR(0.05f, lifeTimes().Find(entity.id)->GetRemaining(), 1e-5f);
    Step(0.1f);
    EXPECT_FALSE(m_world->IsEntityAlive(entity));
    EXPECT_TRUE(m_world->IsEntityAlive(paused)) << "a disabled life time does not run";
    // The record goes with the destruction report, not before.
    EXPECT_NE(nullptr, lifeTimes().Find(entity.id));
    lifeTimes().Remove(entity.id);
    EXPECT_EQ(nullptr, lifeTimes().Find(entity.id));
    Step(1.0f); // nothing left to destroy twice
}

TEST_F(LifeTimeTest, ACameraLifeTimeOnlyRunsOutOfView)
{
    // The default camera at the origin looks along -Z.
    Varn::CameraProxy* camera = m_world->GetGraphicsProxyManager()->CreateCameraProxy(
        Spawn(Varn::Math::Vector3<float>(0, 0, 0)), Varn::UtfString("view"));
    const Varn::Entity seen = Spawn(Varn::Math::Vector3<float>(0, 0, -10));
    const Varn::Entity unseen = Spawn(Varn::Math::Vector3<float>(0, 0, 10));
    lifeTimes().Add(seen.id, LifeTimeComp(LifeTimeComp::TYPE_CAMERA, 0.5f));
    lifeTimes().Add(unseen.id, LifeTimeComp(LifeTimeComp::TYPE_CAMERA, 0.5f));

    for (int frame = 0; frame < 20; ++frame)
        Step(0.1f);
    EXPECT_TRUE(m_world->IsEntityAlive(seen)) << "in view it never runs out";
    EXPECT_FALSE(m_world->IsEntityAlive(unseen));

    // Out of view (no enabled camera) it starts counting.
    camera->SetActive(false);
    Step(0.3f);
    EXPECT_TRUE(m_world->IsEntityAlive(seen));
    Step(0.3f);
    EXPECT_FALSE(m_world->IsEntityAlive(seen));
}

TEST_F(LifeTimeTest, ASecondRegistrationReplacesTheFirst)
{
    const Varn::Entity a = Spawn(Varn::Math::Vector3<float>(0, 0, 0));
    const Varn::Entity b = Spawn(Varn::Math::Vector3<float>(0, 0, 0));
    lifeTimes().Add(b.id, LifeTimeComp(LifeTimeComp::TYPE_NORMAL, 0.1f));
    lifeTimes().Add(a.id, LifeTimeComp(LifeTimeComp::TYPE_NORMAL, 0.1f));
    lifeTimes().Add(b.id, LifeTimeComp(LifeTimeComp::TYPE_NORMAL, 5.0f));
    ASSERT_EQ(2u, lifeTimes().GetRecords().size());
    EXPECT_LT(lifeTimes().GetRecords()[0].entity, lifeTimes().GetRecords()[1].entity) << "sorted by id";

    // Registered from the store: the component leaves the entity.
    Varn::EntitiesState& state = *m_world->GetEntitiesState();
    state.Add<LifeTimeComp>(a)->m_time.timeLimit = 3.0f;
    lifeTimes().RegisterFromStore(a, state, VarnTest::IndexOf<LifeTimeComp>());
    EXPECT_EQ(nullptr, state.Get<LifeTimeComp>(a));

    Step(0.5f);
    EXPECT_TRUE(m_world->IsEntityAlive(a));
    EXPECT_TRUE(m_world->IsEntityAlive(b));
    EXPECT_NEAR(4.5f, lifeTimes().Find(b.id)->GetRemaining(), 1e-5f);
    EXPECT_NEAR(2.5f, lifeTimes().Find(a.id)->GetRemaining(), 1e-5f);
}
} // namespace
