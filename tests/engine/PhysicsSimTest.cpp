// labels: unit
// Stepping the simulation on the task pool, the events a step gives (touches,
// triggers, sleep, broken joints), contact modification, joints and the
// scene written out and read back.
#include "support/TestEnv.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/concurrent/TaskFutures.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxFixedJoint.h"
#include "varn/physics/physx/PhysxObject.h"
#include "varn/physics/physx/PhysxStepper.h"
#include "varn/physics/physx/PxContactNotify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Varn;

namespace
{
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

constexpr uint8_t PLANE = 1;
constexpr uint8_t BOX = 2;
constexpr uint8_t TRIGGER = 3;
constexpr uint8_t BALL = 4;
const float TICK = 1.0f / 60;

SharedPtr<PhysicsShape> Box(float size, uint8_t flags = 0)
{
    SharedPtr<PhysicsBoxShape> box = MakeShared<PhysicsBoxShape>();
    box->m_x = box->m_y = box->m_z = size;
    box->m_flags = flags;
    return box;
}

SharedPtr<PhysicsShape> Ball(float radius)
{
    SharedPtr<PhysicsSphereShape> sphere = MakeShared<PhysicsSphereShape>();
    sphere->m_r = radius;
    return sphere;
}

// Records what the game would be told.
struct Recorder : PhysicsContactNotifyCallback
{
    void OnContact(const PhysicsContactReport* reports, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            contacts.push_back(reports[i]);
    }
    void OnTrigger(const PhysicsTriggerReport* reports, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            triggers.push_back(reports[i]);
    }
    void OnObjectDestroyed(PhysicsObject* object) override { destroyed.push_back(object); }

    std::vector<PhysicsContactReport> contacts;
    std::vector<PhysicsTriggerReport> triggers;
    std::vector<PhysicsObject*> destroyed;
};

// Drops every contact point it is shown.
struct Dropper : PhysicsContactModifyCallback
{
    void OnContactModify(PhysicsContactModifyReport* reports, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            for (uint32_t c = 0; c < reports[i].count; ++c)
                reports[i].contacts[c].maxImpulse = 0.0f;
            ++calls;
        }
    }
    int calls = 0;
};

struct Listener : PhysicsStepListener
{
    void OnBeforeStep(float) override { ++before; }
    void OnStepDone(float) override { ++done; }
    void OnResultsFetched() override { ++fetched; }
    int before = 0;
    int done = 0;
    int fetched = 0;
};

class PhysicsSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        enable_logs = true;
        PhysicsPhysx::RegisterMaterial(UtfString("default"));
        dull = IdString("sim_dull").GetValue();
    }
    void TearDown() override
    {
        physics = nullptr;
        PhysicsPhysx::UnloadMaterials();
    }

    // A world whose groups collide as the cells say, set before Init as the game does.
    void Start(PhysicsContactModifyCallback* modify = nullptr,
               std::initializer_list<std::array<uint8_t, 3>> cells = {{PLANE, BOX, 1 | 4}})
    {
        physics = MakeWorld(events.get(), &recorder, modify, cells);
    }

    IntrusivePtr<Physics> MakeWorld(EventManager* manager, PhysicsContactNotifyCallback* notify,
                                    PhysicsContactModifyCallback* modify,
                                    std::initializer_list<std::array<uint8_t, 3>> cells)
    {
        IntrusivePtr<Physics> world(new Physics(manager));
        for (const auto& cell : cells)
            world->SetCollisionPair(cell[0], cell[1], cell[2]);
        EXPECT_TRUE(world->Init(Config(), notify, modify, Math::Aabb<float>(Vec3(), Vec3(500, 500, 500))));
        Physics::CreateMaterials(world);
        // No bounce: a material with only a name gives full restitution.
        world->GetBackend()->CreateMaterial(dull, 0.5f, 0.5f, 0.0f, 4, 4);
        return world;
    }

    PhysicsPhysx& Backend() const { return *static_cast<PhysicsPhysx*>(physics->GetBackend()); }

    PhysicsObject* Body(uint32_t entity, const SharedPtr<PhysicsShape>& shape, uint8_t flags, uint8_t group,
                        const Vec3& position, Physics* world = nullptr, const Quat& orientation = Quat())
    {
        world = world != nullptr ? world : physics.get();
        return world->CreateObject(entity, shape, group, flags, dull, position, orientation, Vec3(1, 1, 1),
                                   0xFFFFFFFFu);
    }

    PhysicsObject* Ground()
    {
        // The plane's normal is its x axis: turned to face up.
        return Body(1, MakeShared<PhysicsPlaneShape>(), PhysicsObject::CREATE_STATIC, PLANE, Vec3(), nullptr,
                    Quat(0.70710678f, 0, -0.70710678f, 0));
    }

    // One game tick: simulate, then fetch as a job on the task pool, as the game does.
    bool Tick(float dt = TICK)
    {
        physics->Simulate(dt);
        return RunAsync([this]() { return physics->FetchResults(); }).get();
    }

    template <class Record>
    std::vector<Record> Read(uint32_t channel)
    {
        uint64_t bytes = 0;
        const Record* at = static_cast<const Record*>(events->BeginRead(channel, bytes));
        std::vector<Record> records(at, at + bytes / sizeof(Record));
        events->EndRead(channel);
        return records;
    }

    IntrusivePtr<EventManager> events{new EventManager()};
    Recorder recorder;
    IntrusivePtr<Physics> physics;
    uint32_t dull = 0;
};

TEST_F(PhysicsSimTest, TheAccumulatorStartsAtMostOneStepPerTick)
{
    struct Case
    {
        std::vector<float> ticks;
        std::vector<bool> fetched;
        float left;
    };
    const Case cases[] = {
        // 0.010 s ticks against a 0.0166 s step: the second tick steps and leaves 0.0034.
        {{0.010f, 0.010f}, {false, true}, 0.0034f},
        // A long tick steps once, not three times; the rest steps in the next ticks whatever their length.
        {{0.05f}, {true}, 0.0334f},
        {{0.05f, 0.001f, 0.0f}, {true, true, true}, 0.0012f},
        {{0.0f, 0.0f}, {false, false}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ticks.size());
        Start();
        Listener listener;
        Backend().AddStepListener(&listener);
        Backend().AddStepListener(&listener);
        for (size_t i = 0; i < c.ticks.size(); ++i)
            EXPECT_EQ(c.fetched[i], Tick(c.ticks[i])) << i;
        EXPECT_NEAR(c.left, Backend().GetStepper()->GetAccumulator(), 1e-5f);
        const int steps = static_cast<int>(std::count(c.fetched.begin(), c.fetched.end(), true));
        EXPECT_EQ(static_cast<int>(c.ticks.size()), listener.before);
        EXPECT_EQ(steps, listener.done);
        EXPECT_EQ(static_cast<int>(c.ticks.size()), listener.fetched);
        Listener absent;
        Backend().RemoveStepListener(&absent);
        Backend().RemoveStepListener(&listener);
        physics = nullptr;
    }
}

// A fetch without a step still clears the channels and releases what was destroyed.
TEST_F(PhysicsSimTest, AFetchWithoutAStepClearsAndReleases)
{
    Start();
    const int32_t stale[2] = {5, 6};
    for (uint32_t channel : {3u, 4u, 5u, 6u})
    {
        std::memcpy(events->BeginWrite(channel, sizeof(stale)), stale, sizeof(stale));
        events->EndWrite(channel);
    }
    PhysicsObject* body = Body(9, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(0, 0, 5));
    physics->DestroyObject(body);
    EXPECT_FALSE(static_cast<PhysxObject*>(body)->GetActor()->IsBodyInWorld());
    EXPECT_TRUE(recorder.destroyed.empty());
    EXPECT_FALSE(physics->FetchResults());
    for (uint32_t channel : {3u, 4u, 5u, 6u})
        EXPECT_EQ(0u, events->GetSize(channel)) << channel;
    ASSERT_EQ(1u, recorder.destroyed.size());
    EXPECT_EQ(body, recorder.destroyed[0]);
    EXPECT_EQ(0u, Backend().GetScene()->GetActorCount());
}

// A box dropped on a plane: one contact report when it lands, as many points
// in channel 3, and later a sleep record.
TEST_F(PhysicsSimTest, ABoxOnAPlaneTouchesOnceThenSleeps)
{
    Start();
    Ground();
    PhysicsObject* box = Body(7, Box(1), PhysicsObject::CREATE_DYNAMIC | PhysicsObject::CREATE_SLEEP_NOTIFIES,
                              BOX, Vec3(0, 0, 2));
    int touchTick = -1;
    int sleepTick = -1;
    for (int tick = 0; tick < 900 && sleepTick < 0; ++tick)
    {
        const size_t before = recorder.contacts.size();
        ASSERT_TRUE(Tick());
        if (recorder.contacts.size() > before && touchTick < 0)
        {
            touchTick = tick;
            const PhysicsContactReport& report = recorder.contacts.back();
            const auto points = Read<ContactPointEvent>(CHANNEL_CONTACT_POINTS);
            EXPECT_EQ(report.pointCount, points.size());
            EXPECT_GE(report.pointCount, 1u);
            EXPECT_LE(report.pointCount, 16u);
            for (const ContactPointEvent& point : points)
            {
                EXPECT_EQ(7 + 1, point.entityA + point.entityB);
                EXPECT_EQ(PLANE + BOX, point.groupA + point.groupB);
            }
        }
        for (const SleepEvent& asleep : Read<SleepEvent>(CHANNEL_BODIES_ASLEEP))
        {
            EXPECT_EQ(7, asleep.entity);
            EXPECT_EQ(box, asleep.object);
            sleepTick = tick;
        }
    }
    // It falls 1.5 m first, and rests on the plane.
    EXPECT_GT(touchTick, 20);
    EXPECT_EQ(1u, recorder.contacts.size());
    EXPECT_GT(sleepTick, touchTick);
    EXPECT_TRUE(box->IsSleeping());
    EXPECT_NEAR(0.5f, box->GetPosition().z, 0.03f);

    // Woken, it says so once.
    box->AddForce(Vec3(0, 0, 50), FORCE_MODE_IMPULSE);
    ASSERT_TRUE(Tick());
    const auto woken = Read<SleepEvent>(CHANNEL_BODIES_WOKEN);
    ASSERT_EQ(1u, woken.size());
    EXPECT_EQ(box, woken[0].object);
}

// A step finished on a worker keeps its results: the touch, its points and
// the release of a destroyed body reach the callback on the thread that
// fetches, and only there.
TEST_F(PhysicsSimTest, AStepWaitedForOnAWorkerDeliversItsResultsAtTheFetch)
{
    Start();
    Ground();
    Body(7, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(0, 0, 0.45f));
    PhysicsObject* doomed = Body(8, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(20, 0, 5));
    physics->DestroyObject(doomed);
    physics->Simulate(TICK);
    ASSERT_TRUE(RunAsync([this]() { return Backend().WaitForStep(); }).get());
    EXPECT_TRUE(recorder.contacts.empty());
    EXPECT_TRUE(recorder.destroyed.empty());
    EXPECT_EQ(0u, events->GetSize(CHANNEL_CONTACT_POINTS));
    EXPECT_TRUE(Backend().CheckResults());

    ASSERT_TRUE(physics->FetchResults());
    ASSERT_EQ(1u, recorder.contacts.size());
    EXPECT_EQ(recorder.contacts[0].pointCount, Read<ContactPointEvent>(CHANNEL_CONTACT_POINTS).size());
    EXPECT_EQ((std::vector<PhysicsObject*>{doomed}), recorder.destroyed);
    // Nothing runs: the next wait has no step, and the fetch after it none to deliver.
    EXPECT_FALSE(Backend().WaitForStep());
    EXPECT_FALSE(physics->FetchResults());
}

// Groups meet only as the matrix says: without a cell they pass through.
TEST_F(PhysicsSimTest, WithoutACellBodiesPassThrough)
{
    Start(nullptr, {});
    Ground();
    PhysicsObject* box = Body(7, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(0, 0, 1));
    for (int tick = 0; tick < 60; ++tick)
        Tick();
    EXPECT_LT(box->GetPosition().z, -1.0f);
    EXPECT_TRUE(recorder.contacts.empty());
}

TEST_F(PhysicsSimTest, ATriggerReportsEnterThenLeave)
{
    Start(nullptr, {{TRIGGER, BALL, 1}});
    PhysicsObject* trigger =
        Body(20, Box(2, PhysicsShape::FLAG_TRIGGER), PhysicsObject::CREATE_STATIC, TRIGGER, Vec3(0, 0, 5));
    PhysicsObject* ball = Body(21, Ball(0.25f), PhysicsObject::CREATE_DYNAMIC, BALL, Vec3(-3, 0, 5));
    ball->SetFlag(PhysicsObject::FLAG_DISABLE_GRAVITY, true);
    ball->SetLinearVelocity(Vec3(6, 0, 0));
    for (int tick = 0; tick < 90; ++tick)
        Tick();
    ASSERT_EQ(2u, recorder.triggers.size());
    EXPECT_EQ(PhysicsTriggerReport::KIND_BEGIN, recorder.triggers[0].kind);
    EXPECT_EQ(PhysicsTriggerReport::KIND_END, recorder.triggers[1].kind);
    for (const PhysicsTriggerReport& report : recorder.triggers)
    {
        EXPECT_EQ(trigger, report.trigger);
        EXPECT_EQ(ball, report.other);
    }
    // The ball went straight through.
    EXPECT_GT(ball->GetPosition().x, 3.0f);
    EXPECT_TRUE(recorder.contacts.empty());
}

// A body destroyed in a tick is out of the simulation at once and released
// after the next fetch, which tells the game first.
TEST_F(PhysicsSimTest, ABodyDestroyedDuringAStepIsReleasedAfterTheFetch)
{
    Start();
    Ground();
    PhysicsObject* box = Body(7, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(0, 0, 5));
    ASSERT_TRUE(Tick());
    ASSERT_EQ(1u, physics->GetActiveTransforms().size());
    EXPECT_EQ(box, physics->GetActiveTransforms()[0].object);
    physics->Simulate(TICK);
    // The step may be running: the body leaves the world between steps.
    physics->DestroyObject(box);
    EXPECT_EQ(nullptr, physics->GetObject(7));
    EXPECT_TRUE(recorder.destroyed.empty());
    ASSERT_TRUE(RunAsync([this]() { return physics->FetchResults(); }).get());
    ASSERT_EQ(1u, recorder.destroyed.size());
    EXPECT_EQ(box, recorder.destroyed[0]);
    EXPECT_TRUE(physics->GetActiveTransforms().empty());
    EXPECT_EQ(1u, Backend().GetScene()->GetActorCount());
}

// The force of a touch from its points' impulses over the step.
TEST_F(PhysicsSimTest, AContactReportSplitsTheForceAlongTheNormal)
{
    Start();
    PhysicsObject* a = Body(7, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(0, 0, 5));
    PhysicsObject* b = Body(9, Box(1), PhysicsObject::CREATE_STATIC, PLANE, Vec3(0, 0, 4));
    Bullet::ContactPointRecord points[2];
    points[0].normal = btVector3(0, 0, 1);
    points[0].impulse = btVector3(0, 0, 10);
    points[1].normal = btVector3(0, 0, 1);
    points[1].impulse = btVector3(0.166f, 0, 0);
    Bullet::ContactEvent pair;
    pair.a = static_cast<PhysxObject*>(a)->GetActor();
    pair.b = static_cast<PhysxObject*>(b)->GetActor();
    pair.count = 2;
    PxContactNotify notify(&recorder, Backend().GetStepper(), events.get());
    notify.onContact(pair, points);
    ASSERT_EQ(1u, recorder.contacts.size());
    const PhysicsContactReport& report = recorder.contacts[0];
    EXPECT_EQ(a, report.objectA);
    EXPECT_EQ(b, report.objectB);
    EXPECT_NEAR(602.4f, report.normalForce.z, 0.05f);
    EXPECT_NEAR(10.0f, report.frictionForce.x, 1e-3f);
    EXPECT_FLOAT_EQ(0.0f, report.frictionForce.z);
    const auto records = Read<ContactPointEvent>(CHANNEL_CONTACT_POINTS);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(7, records[0].entityA);
    EXPECT_EQ(9, records[0].entityB);
    EXPECT_EQ(BOX, records[0].groupA);
    EXPECT_EQ(PLANE, records[0].groupB);
}

// A modify callback that drops every point lets the box fall through.
TEST_F(PhysicsSimTest, ModifiedContactsReachTheSolver)
{
    for (const bool modify : {false, true})
    {
        SCOPED_TRACE(modify);
        Dropper dropper;
        Start(&dropper, {{PLANE, BOX, static_cast<uint8_t>(4 | (modify ? 2 : 0))}});
        Ground();
        PhysicsObject* box = Body(7, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(0, 0, 1));
        for (int tick = 0; tick < 90; ++tick)
            Tick();
        if (modify)
        {
            EXPECT_GT(dropper.calls, 0);
            EXPECT_LT(box->GetPosition().z, -1.0f);
        }
        else
        {
            EXPECT_EQ(0, dropper.calls);
            EXPECT_NEAR(0.5f, box->GetPosition().z, 0.03f);
        }
        physics = nullptr;
    }
}

// A joint that the step overloads breaks: channel 4 names its two entities,
// and the fetch destroys it.
TEST_F(PhysicsSimTest, ABreakableJointBreaksAndIsDestroyedAfterTheFetch)
{
    Start();
    PhysicsObject* anchor = Body(7, Box(1), PhysicsObject::CREATE_STATIC, PLANE, Vec3(0, 0, 10));
    PhysicsObject* weak = Body(9, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(0, 0, 8));
    PhysicsObject* strong = Body(11, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(5, 0, 8));
    Math::Transform below;
    below.position = Vec3(0, 0, -2);
    Math::Transform here;
    PhysicsFixedJoint* breaking = physics->CreateJoint(anchor, below, weak, here);
    ASSERT_NE(nullptr, breaking);
    breaking->SetBreakForce(1.0f, 1.0f);
    Math::Transform world;
    world.position = Vec3(5, 0, 8);
    ASSERT_NE(nullptr, physics->CreateJoint(nullptr, world, strong, here));
    ASSERT_EQ(2u, Backend().GetJointList().size());

    ASSERT_TRUE(Tick());
    const auto broken = Read<BrokenJointEvent>(CHANNEL_BROKEN_JOINTS);
    ASSERT_EQ(1u, broken.size());
    // Low and high by the objects' addresses.
    const bool anchorLow = std::less<PhysicsObject*>()(anchor, weak);
    EXPECT_EQ(anchorLow ? 7 : 9, broken[0].entityLow);
    EXPECT_EQ(anchorLow ? 9 : 7, broken[0].entityHigh);
    EXPECT_EQ(1u, Backend().GetJointList().size());
    EXPECT_EQ(nullptr, Backend().GetJoints(weak));
    ASSERT_NE(nullptr, Backend().GetJoints(strong));

    for (int tick = 0; tick < 30; ++tick)
        Tick();
    // The weak one fell; the other hangs where its joint holds it.
    EXPECT_LT(weak->GetPosition().z, 7.0f);
    EXPECT_NEAR(8.0f, strong->GetPosition().z, 0.05f);
    EXPECT_TRUE(Read<BrokenJointEvent>(CHANNEL_BROKEN_JOINTS).empty());
}

// The backend's joint list and the table of joints per object.
TEST_F(PhysicsSimTest, JointsAreFiledUnderTheirObjects)
{
    Start();
    PhysicsObject* a = Body(7, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(0, 0, 10));
    PhysicsObject* b = Body(9, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(2, 0, 10));
    PhysicsObject* lone = Body(11, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(4, 0, 10));
    Math::Transform frameA;
    frameA.position = Vec3(1, 0, 0);
    frameA.orientation = Quat(0.70710678f, 0, 0, 0.70710678f);
    Math::Transform frameB;
    frameB.position = Vec3(-1, 0, 0);
    PhysicsFixedJoint* first = physics->CreateJoint(a, frameA, b, frameB);
    ASSERT_NE(nullptr, first);
    PhysxFixedJoint* fixed = static_cast<PhysxFixedJoint*>(first);
    EXPECT_EQ(std::min(a, b, std::less<PhysicsObject*>()), fixed->GetObjectLow());
    EXPECT_EQ(std::max(a, b, std::less<PhysicsObject*>()), fixed->GetObjectHigh());
    // The frame given for the first object, whichever address is lower.
    EXPECT_FLOAT_EQ(1.0f, first->GetLocalPose().position.x);
    EXPECT_NEAR(0.70710678f, std::fabs(first->GetLocalPose().orientation.z), 1e-5f);
    first->SetBreakForce(12.5f, 3.0f);
    float force = 0;
    float torque = 0;
    first->GetBreakForce(force, torque);
    EXPECT_FLOAT_EQ(12.5f, force);
    EXPECT_FLOAT_EQ(3.0f, torque);

    PhysicsFixedJoint* toWorld = physics->CreateJoint(a, frameA, nullptr, frameB);
    ASSERT_NE(nullptr, toWorld);
    ASSERT_NE(nullptr, Backend().GetJoints(a));
    EXPECT_EQ((Vector<PhysicsJoint*>{first, toWorld}), *Backend().GetJoints(a));
    ASSERT_NE(nullptr, Backend().GetJoints(nullptr));
    EXPECT_EQ(nullptr, Backend().GetJoints(lone));
    // Refused: an object to itself, and nothing to nothing.
    EXPECT_EQ(nullptr, physics->CreateJoint(a, frameA, a, frameB));
    EXPECT_EQ(nullptr, physics->CreateJoint(nullptr, frameA, nullptr, frameB));

    physics->DestroyJoint(toWorld);
    EXPECT_EQ(nullptr, Backend().GetJoints(nullptr));
    EXPECT_EQ((Vector<PhysicsJoint*>{first}), *Backend().GetJoints(a));
    physics->DestroyJoint(toWorld);
    EXPECT_EQ(1u, Backend().GetJointList().size());

    // Releasing a body clears its side of the joint, which stays listed.
    IntrusivePtr<PhysicsJoint> kept(first);
    physics->DestroyObject(a);
    Tick();
    EXPECT_EQ(nullptr, Backend().GetJoints(a));
    EXPECT_TRUE(fixed->GetObjectLow() == nullptr || fixed->GetObjectHigh() == nullptr);
    EXPECT_EQ(b, fixed->GetObjectLow() != nullptr ? fixed->GetObjectLow() : fixed->GetObjectHigh());
    EXPECT_EQ(1u, Backend().GetJointList().size());
    physics->DestroyJoint(first);
    EXPECT_EQ(nullptr, Backend().GetJoints(b));
    EXPECT_TRUE(Backend().GetJointList().empty());
    // Stepping on with the body gone and the joint still held elsewhere is safe.
    for (int tick = 0; tick < 5; ++tick)
        Tick();
}

// Sync: moved bodies place their nodes, node-driven bodies follow theirs.
TEST_F(PhysicsSimTest, SyncTransformsMovesNodesAndKinematicBodies)
{
    Start();
    NodeManager nodes(nullptr);
    PositionComp high;
    high.m_position = Vec3(0, 0, 10);
    NodeManager::ApplyNodeComponents(Entity(7), nullptr, &high, nullptr, nullptr, &nodes, nullptr);
    PositionComp side;
    side.m_position = Vec3(3, 0, 0);
    NodeManager::ApplyNodeComponents(Entity(8), nullptr, &side, nullptr, nullptr, &nodes, nullptr);
    nodes.GetRootNode()->Update();
    PhysicsObject* falling = Body(7, Box(1), PhysicsObject::CREATE_DYNAMIC, BOX, Vec3(0, 0, 10));
    PhysicsObject* driven =
        Body(8, Box(1), PhysicsObject::CREATE_DYNAMIC | PhysicsObject::CREATE_KINEMATIC, BOX, Vec3(0, 0, 0));
    for (int tick = 0; tick < 10; ++tick)
    {
        ASSERT_TRUE(Tick());
        physics->SyncTransforms(nodes);
    }
    const Vec3 node = nodes.GetNode(Entity(7))->GetTransform().position;
    EXPECT_LT(node.z, 10.0f);
    EXPECT_NEAR(falling->GetPosition().z, node.z, 1e-5f);
    EXPECT_NEAR(3.0f, driven->GetPosition().x, 1e-4f);
    EXPECT_NEAR(3.0f, nodes.GetNode(Entity(8))->GetTransform().position.x, 1e-5f);
}
} // namespace
