// labels: unit
// The operations of physics bodies for each kind of body.
#include "PhysicsTestSupport.h"
#include "support/TestEnv.h"
#include "varn/entity/component/PhysicsDescComp.h"

#include <cmath>
#include <string>

using namespace PhysicsTest;

namespace
{
constexpr float LARGEST = 3.4028235e38f;

void ExpectNear(const Vec3& expected, const Vec3& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

class PhysicsObjectTest : public PhysicsFixture
{
protected:
    // One body of each kind: a 2 m cube.
    PhysicsObject* Body(uint8_t kind, const Vec3& at = Vec3(0, 0, 10))
    {
        PhysicsObject* object = Create(++m_entity, MakeBox(2, 2, 2), kind, at);
        EXPECT_NE(nullptr, object);
        return object;
    }
    uint32_t m_entity = 100;
};

struct Kind
{
    const char* name;
    uint8_t flags;
    bool dynamic;   // passes the dynamic test (kinematic bodies do)
    bool simulated; // takes forces
};
const Kind KINDS[] = {
    {"static", PhysicsObject::CREATE_STATIC, false, false},
    {"dynamic", PhysicsObject::CREATE_DYNAMIC, true, true},
    {"kinematic", PhysicsObject::CREATE_KINEMATIC, true, false},
};
} // namespace

TEST_F(PhysicsObjectTest, OperationsFollowTheKindOfBody)
{
    for (const Kind& kind : KINDS)
    {
        SCOPED_TRACE(kind.name);
        PhysicsObject* body = Body(kind.flags);
        ASSERT_NE(nullptr, body);
        EXPECT_EQ(kind.flags, body->GetCreateFlags());
        EXPECT_EQ(kind.flags, body->GetTypeFlags());

        // Forces: dynamic bodies only, silently.
        std::string before = VarnTest::LogText();
        body->AddForce(Vec3(0, 10, 0), FORCE_MODE_VELOCITY_CHANGE);
        body->AddTorque(Vec3(0, 0, 1), FORCE_MODE_VELOCITY_CHANGE);
        EXPECT_EQ(kind.simulated ? 10.0f : 0.0f, body->GetLinearVelocity().y);
        EXPECT_EQ(kind.simulated ? 1.0f : 0.0f, body->GetAngularVelocity().z);
        EXPECT_EQ("", VarnTest::LogSince(before));

        // Velocity setters reach kinematic bodies too; static bodies log.
        before = VarnTest::LogText();
        body->SetLinearVelocity(Vec3(1, 2, 3));
        const bool logged = VarnTest::LogSince(before).find(
                                "Cannot call SetLinearVelocity on non dynamic object") != std::string::npos;
        EXPECT_EQ(!kind.dynamic, logged);
        ExpectNear(kind.dynamic ? Vec3(1, 2, 3) : Vec3(), body->GetLinearVelocity());

        // Neutral answers of bodies that are not dynamic.
        before = VarnTest::LogText();
        const Vec3 inertia = body->GetInertia();
        EXPECT_EQ(kind.dynamic ? 1.0f : LARGEST, inertia.x);
        EXPECT_EQ(!kind.dynamic,
                  VarnTest::LogSince(before).find("GetInertia called on non dynamic object. "
                                                  "Returning inf vector") != std::string::npos);
        EXPECT_EQ(kind.dynamic ? 1.0f : LARGEST, body->GetMass());
        if (!kind.dynamic)
        {
            EXPECT_TRUE(body->IsSleeping());
            EXPECT_EQ(0u, body->GetSleepThreshold());
            EXPECT_EQ(0.0f, body->GetLinearDamping());
            const Math::Transform identity = body->GetLocalMassTransform();
            EXPECT_EQ(1.0f, identity.orientation.w);
            ExpectNear(Vec3(), identity.position);
        }
        body->SetSleepThreshold(3);
        EXPECT_EQ(kind.dynamic ? 3u : 0u, body->GetSleepThreshold());
    }
}

TEST_F(PhysicsObjectTest, MoveTravelsForKinematicBodiesAndTeleportsTheOthers)
{
    struct Case
    {
        uint8_t flags;
        const char* message;
    };
    const Case cases[] = {
        {PhysicsObject::CREATE_KINEMATIC, nullptr},
        {PhysicsObject::CREATE_DYNAMIC, "Called Move on non kinematic actor. Teleporting object instead"},
        {PhysicsObject::CREATE_STATIC, "Called Move on static actor, teleporting object."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        PhysicsObject* body = Body(c.flags, Vec3(0, 0, 50));
        const std::string before = VarnTest::LogText();
        const Quat turned(0.70710678f, 0, 0, 0.70710678f);
        body->Move(Vec3(3, 0, 50), turned);
        const std::string log = VarnTest::LogSince(before);
        if (c.message == nullptr)
        {
            EXPECT_EQ("", log);
            // The target is reached in the next step, not before.
            ExpectNear(Vec3(0, 0, 50), body->GetPosition());
            Backend().GetScene()->Step(0.1f);
            // Moving 3 m in 0.1 s: the body carries that speed into contacts.
            ExpectNear(Vec3(30, 0, 0), FromBullet(ActorOf(body).GetLinearVelocity()), 1e-2f);
        }
        else
            EXPECT_NE(std::string::npos, log.find(c.message));
        ExpectNear(Vec3(3, 0, 50), body->GetPosition());
        EXPECT_NEAR(turned.w, std::fabs(body->GetOrientation().w), 1e-5f);
    }
}

TEST_F(PhysicsObjectTest, MassInertiaAndDensity)
{
    // A fresh body takes the inertia of its shapes: a 2 m cube of 10 kg.
    PhysicsObject* cube = Body(PhysicsObject::CREATE_DYNAMIC);
    cube->SetMass(10);
    EXPECT_FLOAT_EQ(10.0f, cube->GetMass());
    ExpectNear(Vec3(20.0f / 3, 20.0f / 3, 20.0f / 3), cube->GetInertia());

    // An inertia set before stays.
    PhysicsObject* set = Body(PhysicsObject::CREATE_DYNAMIC);
    set->SetInertia(Vec3(2, 2, 2));
    set->SetMass(10);
    EXPECT_FLOAT_EQ(10.0f, set->GetMass());
    ExpectNear(Vec3(2, 2, 2), set->GetInertia());
    const std::string before = VarnTest::LogText();
    set->SetDensity(5);
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Cannot call SetDensity when inertia is already set"));
    EXPECT_FLOAT_EQ(10.0f, set->GetMass());

    PhysicsObject* dense = Body(PhysicsObject::CREATE_DYNAMIC);
    dense->SetDensity(5);
    EXPECT_FLOAT_EQ(40.0f, dense->GetMass());

    // Bullet sees the same mass.
    EXPECT_FLOAT_EQ(1.0f / 40.0f, ActorOf(dense).GetBody()->getInvMass());
}

// The actor frame stays where it is when the centre of mass moves, and the
// body turns about its centre of mass.
TEST_F(PhysicsObjectTest, ActorFrameAndCentreOfMassStayApart)
{
    PhysicsObject* body = Body(PhysicsObject::CREATE_DYNAMIC, Vec3(5, 0, 10));
    body->SetMassCenter(Vec3(1, 0, 0));
    ExpectNear(Vec3(5, 0, 10), body->GetPosition());
    ExpectNear(Vec3(1, 0, 0), body->GetLocalMassTransform().position);
    ExpectNear(Vec3(6, 0, 10), Vec3(ActorOf(body).GetBody()->getWorldTransform().getOrigin().x(), 0, 10));

    body->SetAngularVelocity(Vec3(0, 0, 1));
    // One metre from the centre of mass along x moves at 1 m/s along y.
    ExpectNear(Vec3(0, 1, 0), body->GetVelocityAtPosition(Vec3(7, 0, 10)));

    body->SetFlag(PhysicsObject::FLAG_DISABLE_GRAVITY, true);
    body->SetLinearVelocity(Vec3());
    for (int i = 0; i < 10; ++i)
        Backend().GetScene()->Step(1.0f / 60);
    // A sixth of a radian about the centre of mass: the actor frame swings around it.
    const float angle = 10.0f / 60;
    ExpectNear(Vec3(6 - std::cos(angle), -std::sin(angle), 10), body->GetPosition(), 1e-3f);
    EXPECT_NEAR(10.0f, body->GetPosition().z, 1e-4f);
}

TEST_F(PhysicsObjectTest, FiltersGroupsAndMaterials)
{
    PhysicsObject* body = Create(42, MakeBox(2, 2, 2), PhysicsObject::CREATE_DYNAMIC);
    body->SetGroupId(5);
    EXPECT_EQ(5u, body->GetSimulationFilterData().word0);
    EXPECT_EQ(32u, body->GetQueryFilterData().word0);
    EXPECT_EQ(42u, body->GetQueryFilterData().word1);
    EXPECT_EQ(5u, body->GetGroupId());

    const uint32_t before = body->GetMaterial();
    const float friction = ActorOf(body).GetMaterial().dynamicFriction;
    EXPECT_EQ(0u, body->SetMaterial(IdString("no_such_material").GetValue()));
    EXPECT_EQ(before, body->GetMaterial());
    EXPECT_EQ(friction, ActorOf(body).GetMaterial().dynamicFriction);

    Backend().CreateMaterial(IdString("ice").GetValue(), 0.1f, 0.05f, 0.0f, 1, 4);
    EXPECT_EQ(IdString("ice").GetValue(), body->SetMaterial(IdString("ice").GetValue()));
    EXPECT_FLOAT_EQ(0.05f, ActorOf(body).GetBody()->getFriction());
    EXPECT_EQ(Bullet::CombineMode::MIN, ActorOf(body).GetMaterial().frictionCombine);
}

TEST_F(PhysicsObjectTest, CollisionOffAndOnAgainKeepsTriggersTriggers)
{
    SharedPtr<PhysicsCompoundShape> compound = MakeShared<PhysicsCompoundShape>();
    compound->m_shapes.push_back(MakeBox(2, 2, 2));
    compound->m_shapes.push_back(MakeBox(4, 4, 4, PhysicsShape::FLAG_TRIGGER));
    PhysicsObject* body = Create(7, compound, PhysicsObject::CREATE_STATIC);
    Bullet::Actor& actor = ActorOf(body);
    btCollisionWorld* world = Backend().GetScene()->GetWorld();
    ASSERT_EQ(2u, actor.GetShapeCount());
    const int objects = world->getNumCollisionObjects();

    body->DisableCollision();
    EXPECT_EQ(0, actor.GetShape(0)->flags & (Bullet::SHAPE_SIMULATION | Bullet::SHAPE_SCENE_QUERY));
    EXPECT_EQ(objects - 1, world->getNumCollisionObjects()); // the ghost keeps its trigger

    body->EnableCollision();
    EXPECT_EQ(Bullet::SHAPE_SIMULATION | Bullet::SHAPE_SCENE_QUERY,
              actor.GetShape(0)->flags & (Bullet::SHAPE_SIMULATION | Bullet::SHAPE_SCENE_QUERY));
    EXPECT_EQ(Bullet::SHAPE_SCENE_QUERY | Bullet::SHAPE_TRIGGER,
              actor.GetShape(1)->flags &
                  (Bullet::SHAPE_SIMULATION | Bullet::SHAPE_SCENE_QUERY | Bullet::SHAPE_TRIGGER));
    EXPECT_EQ(objects, world->getNumCollisionObjects());
}

TEST_F(PhysicsObjectTest, ShapesReadBackWithTheirScaleGroupAndTriggerFlag)
{
    PhysicsObject* plain = Create(8, MakeBox(2, 4, 6), PhysicsObject::CREATE_STATIC);
    SharedPtr<PhysicsShape> shape = plain->GetShape(0);
    ASSERT_TRUE(shape != nullptr);
    ASSERT_EQ(PhysicsShape::SHAPE_BOX, shape->m_type);
    const auto& box = static_cast<const PhysicsBoxShape&>(*shape);
    EXPECT_FLOAT_EQ(2, box.m_x);
    EXPECT_FLOAT_EQ(4, box.m_y);
    EXPECT_FLOAT_EQ(6, box.m_z);
    EXPECT_EQ(3u, shape->m_groupId);
    EXPECT_TRUE(plain->GetShape(1) == nullptr);

    PhysicsObject* wide = Create(9, MakeBox(2, 4, 6, PhysicsShape::FLAG_TRIGGER),
                                 PhysicsObject::CREATE_STATIC, Vec3(), Vec3(2, 1, 1));
    shape = wide->GetShape(0);
    ASSERT_TRUE(shape != nullptr);
    EXPECT_FLOAT_EQ(4, static_cast<const PhysicsBoxShape&>(*shape).m_x);
    EXPECT_EQ(PhysicsShape::FLAG_TRIGGER, shape->m_flags);

    PhysicsObjectDesc desc;
    desc.m_density = 7;
    wide->GetDesc(desc);
    ASSERT_EQ(1u, desc.m_shapes.size());
    EXPECT_EQ(PhysicsShape::FLAG_TRIGGER, desc.m_shapes[0]->m_flags);
    EXPECT_EQ(3u, desc.m_groupId);
    EXPECT_EQ(PhysicsObject::CREATE_STATIC, desc.m_createFlags);
    EXPECT_EQ(physics->GetDefaultMaterial(), desc.m_physicsMaterial.GetValue());
    EXPECT_FLOAT_EQ(7, desc.m_density);
}

TEST_F(PhysicsObjectTest, BoundsSleepAndScene)
{
    PhysicsObject* body = Body(PhysicsObject::CREATE_DYNAMIC, Vec3(5, 0, 0));
    const Math::Aabb<float> bounds = body->GetWorldBounds();
    ExpectNear(Vec3(5, 0, 0), bounds.center);
    ExpectNear(Vec3(1.01f, 1.01f, 1.01f), bounds.halfExtent, 1e-2f);
    EXPECT_TRUE(body->GetLocalBounds().IsEmpty());
    EXPECT_TRUE(body->IsInScene());

    body->PutToSleep();
    EXPECT_TRUE(body->IsSleeping());
    body->WakeUp();
    EXPECT_FALSE(body->IsSleeping());

    ActorOf(body).SetSleepThreshold(2.9f);
    EXPECT_EQ(2u, body->GetSleepThreshold());
}

TEST_F(PhysicsObjectTest, ADestroyedBodyLosesCollisionAtOnceAndStaysValidUntilReleased)
{
    PhysicsObject* body = Body(PhysicsObject::CREATE_DYNAMIC);
    const int objects = Backend().GetScene()->GetWorld()->getNumCollisionObjects();
    Backend().DestroyObject(body);
    EXPECT_EQ(objects - 1, Backend().GetScene()->GetWorld()->getNumCollisionObjects());
    EXPECT_EQ(1.0f, body->GetMass());
    Vector<PhysicsObject*> live;
    Backend().GetObjects(live);
    EXPECT_TRUE(std::find(live.begin(), live.end(), body) == live.end());
    const size_t actors = Backend().GetScene()->GetActorCount();
    Backend().ReleasePendingDestructions();
    EXPECT_EQ(actors - 1, Backend().GetScene()->GetActorCount());
}
