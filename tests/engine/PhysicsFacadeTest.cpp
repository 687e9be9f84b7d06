// labels: unit
// The physics facade: entity chains, collision groups and bodies made from
// physics descriptions.
#include "PhysicsTestSupport.h"
#include "support/TestEnv.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/PhysicsDescComp.h"

#include <algorithm>
#include <string>

using namespace PhysicsTest;

namespace
{
class PhysicsFacadeTest : public PhysicsFixture
{
protected:
    bool IsNodeDriven(PhysicsObject* object) const
    {
        const Vector<PhysicsObject*>& list = physics->GetNodeDriven();
        return std::find(list.begin(), list.end(), object) != list.end();
    }
};

PhysicsObjectDesc Describe(uint8_t flags, std::initializer_list<SharedPtr<PhysicsShape>> shapes)
{
    PhysicsObjectDesc desc;
    desc.m_createFlags = flags;
    desc.m_groupId = 4;
    for (const SharedPtr<PhysicsShape>& shape : shapes)
        desc.m_shapes.push_back(shape);
    return desc;
}

PhysicsDescComp One(const PhysicsObjectDesc& desc)
{
    PhysicsDescComp comp;
    comp.m_objects.push_back(desc);
    return comp;
}
} // namespace

TEST_F(PhysicsFacadeTest, ChainsOfAnEntity)
{
    PhysicsObject* a = Create(1, MakeSphere(1), PhysicsObject::CREATE_STATIC);
    PhysicsObject* b = Create(1, MakeSphere(1), PhysicsObject::CREATE_STATIC);
    PhysicsObject* c = Create(1, MakeSphere(1), PhysicsObject::CREATE_STATIC);
    EXPECT_EQ(a, physics->GetObject(1));
    EXPECT_EQ(a, physics->GetObjectAt(1, 0));
    EXPECT_EQ(c, physics->GetObjectAt(1, 2));
    EXPECT_EQ(nullptr, physics->GetObjectAt(1, 3));
    EXPECT_EQ(nullptr, physics->GetObject(2));

    physics->DestroyObject(b);
    EXPECT_EQ(c, physics->GetObjectAt(1, 1));
    EXPECT_EQ(2u, physics->DestroyObjectAt(1, 5));
    EXPECT_EQ(c, physics->GetObjectAt(1, 1));
    physics->DestroyObject(a);
    EXPECT_EQ(c, physics->GetObject(1));
    EXPECT_EQ(1u, physics->DestroyObjectAt(1, 0));
    EXPECT_EQ(nullptr, physics->GetObject(1));
    EXPECT_EQ(0u, physics->DestroyObjectAt(1, 0));
    physics->DestroyObjects(1);
}

TEST_F(PhysicsFacadeTest, KinematicBodiesFollowTheirNodesUntilDestroyed)
{
    PhysicsObject* dynamic = Create(3, MakeSphere(1), PhysicsObject::CREATE_DYNAMIC);
    PhysicsObject* first = Create(3, MakeSphere(1), PhysicsObject::CREATE_KINEMATIC);
    PhysicsObject* second = Create(4, MakeSphere(1), PhysicsObject::CREATE_KINEMATIC);
    EXPECT_FALSE(IsNodeDriven(dynamic));
    EXPECT_TRUE(IsNodeDriven(first));
    EXPECT_TRUE(IsNodeDriven(second));
    physics->DestroyObject(first);
    EXPECT_FALSE(IsNodeDriven(first));
    EXPECT_TRUE(IsNodeDriven(second));
    physics->DestroyObjects(4);
    EXPECT_TRUE(physics->GetNodeDriven().empty());
}

TEST(PhysicsGroupsTest, IdsInFirstUseOrderAndAtMostThirtyTwo)
{
    const uint8_t a = Physics::GroupIdFromName(UtfString("groups_test_a"));
    const uint8_t b = Physics::GroupIdFromName(UtfString("groups_test_b"));
    EXPECT_EQ(a + 1, b);
    EXPECT_EQ(a, Physics::GroupIdFromName(UtfString("groups_test_a")));
    EXPECT_EQ(UtfString("groups_test_b"), Physics::GroupNameFromId(b));
    EXPECT_EQ(UtfString(), Physics::GroupNameFromId(31));

    // Looking a name up does not tie it to group 0.
    EXPECT_EQ(0u, Physics::GetGroupId(UtfString("groups_test_late")));
    const uint8_t late = Physics::GroupIdFromName(UtfString("groups_test_late"));
    EXPECT_EQ(b + 1, late);
    EXPECT_EQ(late, Physics::GetGroupId(UtfString("groups_test_late")));

    for (int i = late + 1; i < 32; ++i)
        Physics::GroupIdFromName(UtfString(("groups_test_fill_" + std::to_string(i)).c_str()));
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(0u, Physics::GroupIdFromName(UtfString("groups_test_one_too_many")));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Too many collision groups"));
    Vector<UtfString> names;
    Physics::GetGroupNames(names);
    ASSERT_EQ(32u, names.size());
    EXPECT_EQ(UtfString("groups_test_b"), names[b]);
}

// ---- Creation from descriptions ----

TEST_F(PhysicsFacadeTest, ADynamicBoxAndSphereTakeTheirMassAndImpulse)
{
    PhysicsObjectDesc desc = Describe(PhysicsObject::CREATE_DYNAMIC, {MakeBox(2, 2, 2), MakeSphere(1)});
    desc.m_initialForce = Vec3(0, 0, 50);
    desc.m_dominance = 3;
    desc.m_contactOffset = 0.05f;
    physics->CreateObjects(10, One(desc), nullptr, nullptr);
    PhysicsObject* body = physics->GetObject(10);
    ASSERT_NE(nullptr, body);
    EXPECT_FLOAT_EQ(100.0f, body->GetMass());
    EXPECT_EQ(2u, body->GetShapeCount());
    EXPECT_NEAR(0.5f, body->GetLinearVelocity().z, 1e-5f); // 50 N s on 100 kg
    EXPECT_EQ(3u, body->GetDominanceGroup());
    EXPECT_FLOAT_EQ(0.05f, body->GetContactOffset());
    EXPECT_EQ(4u, body->GetGroupId());
    EXPECT_EQ(10u, body->GetEntity());

    // By density: 5 kg/m³ over a 2 m cube and a unit sphere (one overlapping the other).
    desc.m_density = 5;
    desc.m_initialForce = Vec3();
    physics->CreateObjects(11, One(desc), nullptr, nullptr);
    const float volume = 8.0f + 4.0f / 3.0f * 3.14159265f;
    EXPECT_NEAR(5.0f * volume, physics->GetObject(11)->GetMass(), 1e-3f);
}

TEST_F(PhysicsFacadeTest, ScaledShapesReadBackScaled)
{
    SharedPtr<PhysicsCompoundShape> both = MakeShared<PhysicsCompoundShape>();
    both->m_shapes.push_back(MakeSphere(1));
    both->m_shapes.push_back(MakeBox(2, 2, 2));
    PhysicsObject* body = Create(12, both, PhysicsObject::CREATE_DYNAMIC, Vec3(), Vec3(1, 3, 2));
    ASSERT_NE(nullptr, body);
    SharedPtr<PhysicsShape> sphere = body->GetShape(0);
    SharedPtr<PhysicsShape> box = body->GetShape(1);
    ASSERT_TRUE(sphere != nullptr && box != nullptr);
    EXPECT_FLOAT_EQ(3.0f, static_cast<const PhysicsSphereShape&>(*sphere).m_r);
    EXPECT_FLOAT_EQ(2.0f, static_cast<const PhysicsBoxShape&>(*box).m_x);
    EXPECT_FLOAT_EQ(6.0f, static_cast<const PhysicsBoxShape&>(*box).m_y);
    EXPECT_FLOAT_EQ(4.0f, static_cast<const PhysicsBoxShape&>(*box).m_z);
}

TEST_F(PhysicsFacadeTest, ACapsuleKeepsItsSizeGroupAndTriggerFlag)
{
    SharedPtr<PhysicsCapsuleShape> capsule = MakeShared<PhysicsCapsuleShape>();
    capsule->m_r = 0.5f;
    capsule->m_halfHeight = 1.0f;
    capsule->m_flags |= PhysicsShape::FLAG_TRIGGER;
    SharedPtr<PhysicsCompoundShape> both = MakeShared<PhysicsCompoundShape>();
    both->m_shapes.push_back(MakeBox(1, 1, 1));
    both->m_shapes.push_back(capsule);
    // The capsule lies along X: X scales its length, the larger of Y and Z its radius.
    PhysicsObject* body = Create(13, both, PhysicsObject::CREATE_DYNAMIC, Vec3(), Vec3(2, 3, 1));
    ASSERT_NE(nullptr, body);
    SharedPtr<PhysicsShape> back = body->GetShape(1);
    ASSERT_TRUE(back != nullptr);
    ASSERT_EQ(PhysicsShape::SHAPE_CAPSULE, back->m_type);
    const auto& read = static_cast<const PhysicsCapsuleShape&>(*back);
    EXPECT_FLOAT_EQ(1.5f, read.m_r);
    EXPECT_FLOAT_EQ(2.0f, read.m_halfHeight);
    EXPECT_EQ(body->GetGroupId(), read.m_groupId); // the body's group filters its shapes
    EXPECT_NE(0u, read.m_flags & PhysicsShape::FLAG_TRIGGER);
    EXPECT_GT(body->GetMass(), 0.0f);
}

TEST_F(PhysicsFacadeTest, AKinematicDescriptionGetsOnlyItsDominance)
{
    PhysicsObjectDesc desc = Describe(PhysicsObject::CREATE_KINEMATIC, {MakeBox(1, 1, 1)});
    desc.m_mass = 40;
    desc.m_dominance = 2;
    desc.m_initialForce = Vec3(10, 0, 0);
    physics->CreateObjects(13, One(desc), nullptr, nullptr);
    PhysicsObject* body = physics->GetObject(13);
    ASSERT_NE(nullptr, body);
    EXPECT_TRUE(IsNodeDriven(body));
    EXPECT_EQ(1.0f, body->GetMass());
    EXPECT_EQ(2u, body->GetDominanceGroup());
    EXPECT_EQ(0.0f, body->GetLinearVelocity().x);
    EXPECT_EQ(0.0f, body->GetLinearDamping());
}

TEST_F(PhysicsFacadeTest, DescriptionsThatGiveNoBodyAreLogged)
{
    SharedPtr<PhysicsMeshShape> noMesh = MakeShared<PhysicsMeshShape>();
    PhysicsObjectDesc badMaterial = Describe(PhysicsObject::CREATE_STATIC, {MakeBox(1, 1, 1)});
    // Registered after the backend made its materials: the backend lacks it.
    PhysicsPhysx::RegisterMaterial(UtfString("facade_late"));
    badMaterial.m_physicsMaterial = IdString("facade_late");
    struct Case
    {
        const char* name;
        PhysicsObjectDesc desc;
        const char* messages[2];
    };
    const Case cases[] = {
        {"no shapes",
         Describe(PhysicsObject::CREATE_STATIC, {}),
         {"Error : PhysicsObjectDesc::Shapes for entity20 is empty.", nullptr}},
        {"only a mesh without mesh",
         Describe(PhysicsObject::CREATE_STATIC, {noMesh}),
         {"Error : PhysicsObjectDesc::Shapes for entity20 is empty.", nullptr}},
        {"zero edge",
         Describe(PhysicsObject::CREATE_STATIC, {MakeBox(1, 0, 1)}),
         {"Error : Physics shape not created", "Error : Physics shape creation failed"}},
        {"material the backend lacks",
         badMaterial,
         {"Error : Physics material doesn't exists", "Error : CreateObject failed. entId == 20"}},
        {"no kind of body",
         Describe(0, {MakeBox(1, 1, 1)}),
         {"Error : CreateObject failed. entId == 20", nullptr}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string before = VarnTest::LogText();
        physics->CreateObjects(20, One(c.desc), nullptr, nullptr);
        EXPECT_EQ(nullptr, physics->GetObject(20));
        const std::string log = VarnTest::LogSince(before);
        for (const char* message : c.messages)
        {
            if (message != nullptr)
            {
                EXPECT_NE(std::string::npos, log.find(message)) << log;
            }
        }
    }
}

TEST_F(PhysicsFacadeTest, UnusableShapesBesideAGoodOneAreLeftOut)
{
    SharedPtr<PhysicsMeshShape> noMesh = MakeShared<PhysicsMeshShape>();
    PhysicsObjectDesc desc =
        Describe(PhysicsObject::CREATE_STATIC, {noMesh, MakeBox(1, 1, 1), MakeSphere(0)});
    desc.m_physicsMaterial = IdString("facade_never_registered");
    const std::string before = VarnTest::LogText();
    physics->CreateObjects(21, One(desc), nullptr, nullptr);
    PhysicsObject* body = physics->GetObject(21);
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(1u, body->GetShapeCount());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Error : Physics shape not created"));
    // An unregistered material falls back to the default one.
    EXPECT_EQ(physics->GetDefaultMaterial(), body->GetMaterial());
}

TEST_F(PhysicsFacadeTest, FiltersCarryTheObjectGroupAndTriggersOnlyReport)
{
    SharedPtr<PhysicsShape> own = MakeBox(1, 1, 1);
    own->m_groupId = 9;
    SharedPtr<PhysicsShape> trigger = MakeBox(2, 2, 2, PhysicsShape::FLAG_TRIGGER);
    PhysicsObjectDesc desc = Describe(PhysicsObject::CREATE_STATIC, {own, trigger});
    desc.m_entGroupId = 77;
    physics->CreateObjects(22, One(desc), nullptr, nullptr);
    PhysicsObject* body = physics->GetObject(22);
    ASSERT_NE(nullptr, body);
    Bullet::Actor& actor = ActorOf(body);
    for (size_t i = 0; i < actor.GetShapeCount(); ++i)
    {
        EXPECT_EQ(4u, actor.GetShape(i)->simulationFilter.word0);
        EXPECT_EQ(16u, actor.GetShape(i)->queryFilter.word0);
        EXPECT_EQ(22u, actor.GetShape(i)->queryFilter.word1);
        EXPECT_EQ(77u, actor.GetShape(i)->queryFilter.word2);
    }
    EXPECT_EQ(Bullet::SHAPE_SCENE_QUERY | Bullet::SHAPE_TRIGGER,
              actor.GetShape(1)->flags &
                  (Bullet::SHAPE_SCENE_QUERY | Bullet::SHAPE_TRIGGER | Bullet::SHAPE_SIMULATION));
    EXPECT_NE(nullptr, actor.GetGhost()->getBroadphaseHandle());

    // Straight through the backend the shape keeps its own group.
    PhysicsFilterData simulation;
    simulation.word0 = 4;
    PhysicsObject* direct =
        Backend().CreateObject(own, PhysicsObject::CREATE_STATIC, physics->GetDefaultMaterial(), Vec3(),
                               Quat(), Vec3(1, 1, 1), simulation, PhysicsFilterData());
    ASSERT_NE(nullptr, direct);
    EXPECT_EQ(9u, direct->GetSimulationFilterData().word0);
    EXPECT_EQ(512u, direct->GetQueryFilterData().word0);

    // A body without a group keeps the "none" value and a query bit in range.
    PhysicsObject* loose =
        Create(23, MakeBox(1, 1, 1), PhysicsObject::CREATE_STATIC, Vec3(), Vec3(1, 1, 1), 255);
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(255u, loose->GetSimulationFilterData().word0);
    EXPECT_EQ(0x80000000u, loose->GetQueryFilterData().word0);
    EXPECT_EQ(PhysicsShape::BODY_GROUP, loose->GetShape(0)->m_groupId);
}

// A dynamic box dropped on a static plane comes to rest on it.
TEST_F(PhysicsFacadeTest, ABoxFallsOntoAPlaneAndRests)
{
    // Without a bounce: a material with only a name gives full restitution.
    const uint32_t dull = IdString("facade_dull").GetValue();
    Backend().CreateMaterial(dull, 0.5f, 0.5f, 0.0f, 4, 4);
    // Groups collide only where the collision matrix says so.
    physics->SetCollisionPair(0, 0, 4);
    SharedPtr<PhysicsShape> plane = MakeShared<PhysicsPlaneShape>();
    // The plane's normal is its x axis: turned to face up.
    const Quat up(0.70710678f, 0, -0.70710678f, 0);
    ASSERT_NE(nullptr, physics->CreateObject(30, plane, 0, PhysicsObject::CREATE_STATIC, dull, Vec3(), up,
                                             Vec3(1, 1, 1), 0xFFFFFFFFu));
    PhysicsObject* box = physics->CreateObject(31, MakeBox(1, 1, 1), 0, PhysicsObject::CREATE_DYNAMIC, dull,
                                               Vec3(0, 0, 3), Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
    ASSERT_NE(nullptr, box);
    for (int i = 0; i < 240; ++i)
        Backend().GetScene()->Step(1.0f / 60);
    EXPECT_NEAR(0.5f, box->GetPosition().z, 0.02f);
}

// An entity's own description is used up by its bodies.
TEST_F(PhysicsFacadeTest, AnEntityLosesItsDescriptionToItsBodies)
{
    RegisterEntityTypes();
    IntrusivePtr<EntitiesState> state(new EntitiesState());
    const Entity entity(40);
    PhysicsDescComp* comp = state->Add<PhysicsDescComp>(entity);
    ASSERT_NE(nullptr, comp);
    comp->m_objects.push_back(Describe(PhysicsObject::CREATE_STATIC, {MakeBox(1, 1, 1)}));
    comp->m_objects.push_back(Describe(PhysicsObject::CREATE_STATIC, {}));
    physics->CreateObjects(entity.id, *state, nullptr, nullptr);
    ASSERT_NE(nullptr, physics->GetObject(entity.id));
    EXPECT_EQ(nullptr, physics->GetObjectAt(entity.id, 1));
    EXPECT_EQ(nullptr, state->Get<PhysicsDescComp>(entity));
    physics->CreateObjects(entity.id, *state, nullptr, nullptr);
    EXPECT_EQ(nullptr, physics->GetObjectAt(entity.id, 1));
}
