#pragma once
// A joint ties two bodies together, or one body to a fixed frame in the
// world, until a force or torque beyond its limits breaks it. The engine
// offers the fixed joint; the backend makes and owns them.
#include "varn/RefCounter.h"
#include "varn/math/Transform.h"

namespace Varn
{
class PhysicsObject;

class PhysicsJoint : public RefCounter
{
public:
    ~PhysicsJoint() override = default;
    // The joint frame on the first body given at creation.
    virtual Math::Transform GetLocalPose() = 0;
    // Limits beyond which the joint breaks (force in newtons, torque in newton metres).
    virtual void SetBreakForce(float force, float torque) = 0;
    virtual void GetBreakForce(float& force, float& torque) = 0;
    // The bodies at its two ends; null for the world, or for a body that is gone.
    virtual void GetObjects(PhysicsObject*& first, PhysicsObject*& second) = 0;
};

class PhysicsFixedJoint : public PhysicsJoint
{
};
} // namespace Varn
