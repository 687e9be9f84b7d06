#include "varn/physics/PhysicsObject.h"

namespace Varn
{
namespace
{
Math::Vector3<float> Cross(const Math::Vector3<float>& a, const Math::Vector3<float>& b)
{
    return Math::Vector3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
} // namespace

PhysicsObject::Vec3 PhysicsObject::GetWorldMassCentre()
{
    return GetPosition() + GetOrientation() * GetLocalMassTransform().position;
}

void PhysicsObject::AddForceAtPosition(const Vec3& position, const Vec3& force, ForceMode mode)
{
    const Vec3 torque = Cross(position - GetWorldMassCentre(), force);
    AddForce(force, mode);
    AddTorque(torque, mode);
}

void PhysicsObject::AddForceAtLocalPosition(const Vec3& localPoint, const Vec3& force, ForceMode mode)
{
    AddForceAtPosition(GetPosition() + GetOrientation() * localPoint, force, mode);
}

PhysicsObject::Vec3 PhysicsObject::GetVelocityAtPosition(const Vec3& point)
{
    if ((GetTypeFlags() & CREATE_STATIC) != 0)
        return Vec3();
    return GetLinearVelocity() + Cross(GetAngularVelocity(), point - GetWorldMassCentre());
}
} // namespace Varn
