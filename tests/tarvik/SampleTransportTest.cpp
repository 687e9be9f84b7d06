// labels: unit
// The sample assault's transport as the game's data makes it: it flies the
// route its wave gives it at its own speed, and carries a body in the air
// units' collision group, the one the ship's bolts hit.
#include <gtest/gtest.h>

#include "tarvik/GameProcess.h"
#include "tarvik/MoveUnitRig.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

namespace
{
using MoveRig::Vec3;

TEST(SampleTransportTest, TheTransportFliesItsRouteAndTakesTheShipsBolts)
{
    MoveRig::Rig rig;
    ASSERT_TRUE(VarnTest::LoadBlueprintText(
        *rig.maker.GetBlueprints(),
        VarnTest::ReadFile(VarnTest::GameDataDir() + "/data/entities/units.ent")));
    const char* const blueprint = "units/air/sample_transport";
    Varn::Math::Transform at;
    at.position = Vec3(0.0f, 0.0f, 3.0f);
    const Varn::Entity flyer =
        rig.world->CreateRootEntityFromBlueprint(Varn::IdString(blueprint).GetValue(), at, 0);
    ASSERT_TRUE(rig.world->IsEntityAlive(flyer));
    ASSERT_TRUE(rig.moves->HasUnit(flyer.id));

    // A route east at the height it flies at, as a wave's spline gives it.
    Tarvik::MovementComp& movement = rig.Movement(flyer.id);
    for (float x = 4.0f; x <= 40.0f; x += 4.0f)
    {
        Tarvik::PathPoint point;
        point.m_position = Vec3(x, 0.0f, 3.0f);
        point.m_kind = Tarvik::PathPoint::KIND_SAMPLED;
        movement.m_pathPoints.push_back(point);
    }
    movement.m_types |= Tarvik::MovementComp::MOVE_PATH_FOLLOW;
    movement.UpdateTargetOnPath();
    for (int step = 0; step < 20; ++step)
        rig.moves->Update(0.1f, 0.1f, 0);
    // Two seconds at its speed (3 a second) take it well along.
    EXPECT_GT(rig.NodeOf(flyer.id)->GetPosition().x, 4.0f);

    Varn::PhysicsObject* body = rig.world->GetPhysics()->GetObject(flyer.id);
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(Varn::Physics::GetGroupId("air_unit"), body->GetGroupId());
}
} // namespace
