// labels: unit
// A unit turned into a wreck: its body becomes one dynamic body of the last
// mesh of its blueprint, the hull of a triangle mesh's points where the
// last mesh is one (our physics layer moves no triangle mesh), pushed by
// the request's velocity and turned by a tenth of it when asked to spin;
// its weapons and turrets go with the change.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/TestPaths.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreResourceGroupManager.h>

#include <cmath>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

const char* const WRECK_BLUEPRINTS = R"(
EntityBlueprint
{
	name "hull_glider"
}
EntityBlueprint
{
	name "cube_glider"
}
)";

// "hull_glider" carries a box, the convex cube and last the cube as a
// triangle mesh; "cube_glider" the triangle mesh first and the convex cube
// last.
class WreckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_worker = new Varn::ResourceLoadWorker(1);
        Varn::PhysxMeshManager::CreateInstance(m_worker);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("Wrecks");
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/physics", "FileSystem", "Wrecks");
        groups.initialiseResourceGroup("Wrecks");
        for (const char* name : {"unit_cube.nxs", "unit_cube_triangles.nxs"})
        {
            ASSERT_TRUE(Varn::PhysxMeshManager::CreateMesh(Varn::UtfString(name)));
            ASSERT_TRUE(Varn::PhysxMeshManager::LoadMesh(Varn::IdString(name).GetValue()));
        }
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), WRECK_BLUEPRINTS));
        Body("hull_glider", {"unit_cube.nxs", "unit_cube_triangles.nxs"});
        Body("cube_glider", {"unit_cube_triangles.nxs", "unit_cube.nxs"});
        m_world = m_maker.Make();
        m_health = m_world->GetHealthManager();
    }
    void TearDown() override
    {
        m_world = nullptr;
        Varn::PhysxMeshManager::DestroyInstance();
        m_worker = nullptr;
    }

    void Body(const char* blueprint, std::vector<const char*> meshes)
    {
        Varn::PhysicsObjectDesc object;
        object.m_groupId = Varn::Physics::GroupIdFromName(Varn::UtfString("air_unit"));
        object.m_createFlags = Varn::PHYSICS_CREATE_KINEMATIC;
        object.m_shapes.push_back(Varn::SharedPtr<Varn::PhysicsShape>(Varn::MakeShared<Varn::PhysicsBoxShape>()));
        for (const char* mesh : meshes)
            ASSERT_TRUE(object.AddMeshShape(Varn::IdString(mesh).GetValue()));
        Varn::PhysicsDescComp* desc = m_maker.GetBlueprints()->GetState()->Add<Varn::PhysicsDescComp>(
            m_maker.GetBlueprints()->Find(blueprint)->GetId());
        ASSERT_NE(nullptr, desc);
        desc->m_objects.push_back(object);
    }
    Varn::Entity Spawn(const char* blueprint)
    {
        Varn::Math::Transform transform;
        transform.position = Vec3(0, 0, 20);
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
    }
    Varn::PhysicsObject* BodyOf(Varn::Entity entity) { return m_world->GetPhysics()->GetObject(entity.id); }
    static uint32_t MeshOf(Varn::PhysicsObject& body)
    {
        const Varn::SharedPtr<Varn::PhysicsShape> shape = body.GetShape(0);
        return shape != nullptr && shape->m_type == Varn::PhysicsShape::SHAPE_MESH
                   ? static_cast<const Varn::PhysicsMeshShape&>(*shape).m_mesh
                   : 0u;
    }
    void StepPhysics(int steps)
    {
        Varn::Physics& physics = *m_world->GetPhysics();
        for (int i = 0; i < steps; ++i)
        {
            physics.Simulate(1.0f / 30.0f);
            physics.FetchResults();
        }
    }

    VarnTest::HeadlessOgre m_ogre;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::HealthManager* m_health = nullptr;
};

TEST_F(WreckTest, TheWreckIsOneDynamicBodyOfTheLastMeshAHullWhereThatMeshIsOfTriangles)
{
    struct Case
    {
        const char* blueprint;
        const char* mesh;
    };
    const Case cases[] = {{"hull_glider", "unit_cube_triangles.nxs"}, {"cube_glider", "unit_cube.nxs"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blueprint);
        const Varn::Entity glider = Spawn(c.blueprint);
        ASSERT_NE(nullptr, BodyOf(glider));
        m_health->ChangeToWreck(glider, Vec3(0, 0, 0), false, 50.0f, Varn::IdString("wreck"));
        Varn::PhysicsObject* wreck = BodyOf(glider);
        ASSERT_NE(nullptr, wreck);
        EXPECT_EQ(Varn::PhysicsObject::CREATE_DYNAMIC, wreck->GetCreateFlags());
        ASSERT_EQ(1u, wreck->GetShapeCount());
        EXPECT_EQ(Varn::IdString(c.mesh).GetValue(), MeshOf(*wreck));
        // The unit cube's half extents at the body's scale 1.
        EXPECT_EQ(Vec3(0.5f, 0.5f, 0.5f), wreck->GetLocalBounds().halfExtent);
        const float start = wreck->GetPosition().z;
        StepPhysics(15);
        EXPECT_LT(wreck->GetPosition().z, start - 0.1f) << "it falls";
    }
}

TEST_F(WreckTest, TheRequestsVelocityPushesTheWreckAndATenthOfItTurnsItOnlyWhenItSpins)
{
    const Vec3 velocity(200.0f, 0.0f, 0.0f);
    float turned[2] = {};
    for (const bool spin : {false, true})
    {
        SCOPED_TRACE(spin);
        const Varn::Entity glider = Spawn("cube_glider");
        m_health->ChangeToWreck(glider, velocity, spin, 50.0f, Varn::IdString("wreck"));
        Varn::PhysicsObject* wreck = BodyOf(glider);
        ASSERT_NE(nullptr, wreck);
        EXPECT_FLOAT_EQ(50.0f, wreck->GetMass());
        // The impulse acts on the body as built, before its mass is set.
        EXPECT_GT(wreck->GetLinearVelocity().x, 0.0f);
        EXPECT_EQ(0.0f, wreck->GetLinearVelocity().y);
        const Vec3 angular = wreck->GetAngularVelocity();
        EXPECT_EQ(0.0f, angular.y);
        EXPECT_EQ(0.0f, angular.z);
        turned[spin ? 1 : 0] = angular.x;
    }
    EXPECT_EQ(0.0f, turned[0]);
    EXPECT_GT(turned[1], 0.0f) << "about the velocity's own axis";
}

TEST_F(WreckTest, AWreckLosesItsWeaponsAndTurretsAndOtherEntitiesKeepTheirs)
{
    const Varn::Entity wrecked = Spawn("cube_glider");
    const Varn::Entity kept = Spawn("cube_glider");
    Varn::IntrusivePtr<Tarvik::Weapon> gun(new Tarvik::Weapon());
    gun->m_name = "gun";
    gun->m_definition = new Tarvik::ProjectileWeaponDef();
    Varn::SharedPtr<Tarvik::Turret> turret = Varn::MakeShared<Tarvik::Turret>();
    turret->m_name = "head";
    Tarvik::WeaponMemMgr& weapons = m_world->GetWeaponManager()->GetWeaponMemMgr();
    Tarvik::TurretMemMgr& turrets = m_world->GetTurretManager()->GetTurretMemMgr();
    for (const Varn::Entity entity : {wrecked, kept})
    {
        ASSERT_NE(nullptr, weapons.AddWeapon(entity.id, gun.get()));
        ASSERT_NE(nullptr, turrets.AddTurret(entity.id, turret));
    }
    const size_t bursts = weapons.GetList(Tarvik::WeaponMemMgr::LIST_BURST).size();

    m_health->ChangeToWreck(wrecked, Vec3(0, 0, -5), false, 50.0f, Varn::IdString("wreck"));
    EXPECT_EQ(nullptr, weapons.Find(wrecked.id));
    EXPECT_EQ(bursts - 1, weapons.GetList(Tarvik::WeaponMemMgr::LIST_BURST).size());
    EXPECT_EQ(nullptr, turrets.FindTurret(wrecked.id, Varn::IdString("head")));
    EXPECT_NE(nullptr, weapons.FindWeapon(kept.id, Varn::IdString("gun")));
    EXPECT_NE(nullptr, turrets.FindTurret(kept.id, Varn::IdString("head")));
}
} // namespace
