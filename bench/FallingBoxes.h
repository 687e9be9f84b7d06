#pragma once
// The scene of the physics benches: 1,000 boxes of 1 m in a 10 x 10 x 10
// block over a ground plane, stepped 600 times by 1/60 s, and the same
// scene in a plain Bullet world for the peer side.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace FallingBoxes
{
constexpr int SIDE = 10;
constexpr int COUNT = SIDE * SIDE * SIDE;
constexpr int STEPS = 600;
constexpr float STEP = 1.0f / 60.0f;
// Friction of every contact. The engine layer averages the two materials'
// values; plain Bullet multiplies them, so its bodies get the square root.
constexpr float FRICTION = 0.5f;
inline float PlainFriction()
{
    return std::sqrt(FRICTION);
}

// Where box i starts: a block with 0.5 m gaps, its lowest layer 2 m up.
inline btVector3 Start(int i)
{
    const int x = i % SIDE;
    const int y = (i / SIDE) % SIDE;
    const int z = i / (SIDE * SIDE);
    return btVector3(x * 1.5f - 7.0f, y * 1.5f - 7.0f, 2.0f + z * 1.5f);
}

// The boxes and the ground in a plain Bullet world, without restitution.
struct PlainWorld
{
    PlainWorld() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration)
    {
        world.setGravity(btVector3(0, 0, -9.81f));
        ground.setFriction(PlainFriction());
        ground.setRestitution(0);
        world.addRigidBody(&ground);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < COUNT; ++i)
        {
            bodies.emplace_back(
                new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &boxShape, inertia)));
            bodies.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), Start(i)));
            bodies.back()->setFriction(PlainFriction());
            bodies.back()->setRestitution(0);
            world.addRigidBody(bodies.back().get());
        }
    }
    ~PlainWorld()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeRigidBody(&ground);
    }
    PlainWorld(const PlainWorld&) = delete;
    PlainWorld& operator=(const PlainWorld&) = delete;

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btStaticPlaneShape planeShape{btVector3(0, 0, 1), 0};
    btRigidBody ground{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &planeShape)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};
} // namespace FallingBoxes
