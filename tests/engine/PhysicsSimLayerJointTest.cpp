// labels: unit
// The rigid-body layer's joints: fixed, revolute, spherical and distance.
#include "varn/physics/bullet/BulletJoints.h"
#include "varn/physics/bullet/BulletPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Varn::Bullet;

namespace
{
class PhysicsSimLayerJointTest : public ::testing::Test
{
protected:
    std::unique_ptr<Actor> Box(const btVector3& at)
    {
        std::unique_ptr<Actor> actor(
            new Actor(ActorType::DYNAMIC, btTransform(btQuaternion::getIdentity(), at)));
        Geometry geometry;
        geometry.type = GeometryType::BOX;
        geometry.halfExtents = btVector3(0.1f, 0.1f, 0.1f);
        actor->CreateShape(std::unique_ptr<btCollisionShape>(new btBoxShape(geometry.halfExtents)), geometry,
                           btTransform::getIdentity(), SHAPE_SIMULATION);
        actor->SetMass(1.0f);
        actor->SetInertia(btVector3(0.01f, 0.01f, 0.01f));
        scene.AddActor(*actor);
        return actor;
    }

    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            scene.Step(1.0f / 60);
    }

    static btTransform At(const btVector3& origin)
    {
        return btTransform(btQuaternion::getIdentity(), origin);
    }

    Scene scene{SceneDesc()};
};

// Each kind hangs a box from a world frame 1 m above it (the distance joint
// lets it fall to 2 m), and a sideways push shows what the joint frees.
TEST_F(PhysicsSimLayerJointTest, EachKindHoldsWhatItShould)
{
    struct Case
    {
        JointKind kind;
        // The box's distance from the anchor after falling and being pushed.
        float reach;
        // Whether the push along y moves the box away from under the anchor.
        bool swings;
    };
    const Case cases[] = {
        {JointKind::FIXED, 1.0f, false},
        // About the frame's x axis: a push along y swings it, and it keeps its reach.
        {JointKind::REVOLUTE, 1.0f, true},
        {JointKind::SPHERICAL, 1.0f, true},
        {JointKind::DISTANCE, 2.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        std::unique_ptr<Actor> box = Box(btVector3(0, 0, 9));
        // The joint point sits 1 m above the box; the distance joint's anchor is its centre.
        const float above = c.kind == JointKind::DISTANCE ? 0.0f : 1.0f;
        Joint joint(c.kind, nullptr, At(btVector3(0, 0, 10)), box.get(), At(btVector3(0, 0, above)));
        if (c.kind == JointKind::DISTANCE)
            joint.SetDistanceLimits(0.5f, 2.0f);
        EXPECT_TRUE(joint.IsInWorld());
        Run(120);
        box->SetLinearVelocity(btVector3(0, 3, 0));
        Run(10);
        const btVector3 at = box->GetGlobalPose().getOrigin();
        const float reach = at.distance(btVector3(0, 0, 10));
        EXPECT_NEAR(c.reach, reach, 0.06f);
        EXPECT_EQ(c.swings, std::fabs(at.y()) > 0.3f) << at.y();
        EXPECT_NEAR(0.0f, at.x(), 0.02f);
    }
}

// A joint refers to its bodies: it leaves the world with them, and a body
// going away first leaves a joint that is safe to keep.
TEST_F(PhysicsSimLayerJointTest, JointsFollowTheirBodiesOutOfTheWorld)
{
    std::unique_ptr<Actor> a = Box(btVector3(0, 0, 5));
    std::unique_ptr<Actor> b = Box(btVector3(1, 0, 5));
    EXPECT_FALSE(Joint::CanJoin(a.get(), a.get()));
    EXPECT_FALSE(Joint::CanJoin(nullptr, nullptr));
    Joint joint(JointKind::FIXED, a.get(), At(btVector3(0.5f, 0, 0)), b.get(), At(btVector3(-0.5f, 0, 0)));
    ASSERT_TRUE(joint.IsInWorld());
    EXPECT_EQ(1, scene.GetWorld()->getNumConstraints());
    scene.RemoveActor(*b);
    EXPECT_FALSE(joint.IsInWorld());
    EXPECT_EQ(0, scene.GetWorld()->getNumConstraints());
    scene.AddActor(*b);
    EXPECT_TRUE(joint.IsInWorld());
    a.reset();
    EXPECT_EQ(nullptr, joint.GetActor(0));
    EXPECT_EQ(nullptr, joint.GetConstraint());
    EXPECT_EQ(0, scene.GetWorld()->getNumConstraints());
    Run(5);
    joint.Break();
    EXPECT_TRUE(joint.IsBroken());
}
} // namespace
