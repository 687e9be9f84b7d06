#pragma once
// The backend's fixed joint over a fixed joint of the rigid-body layer.
#include "varn/physics/PhysicsJoint.h"
#include "varn/physics/bullet/BulletJoints.h"

#include <memory>

namespace Varn
{
class PhysicsObject;

class PhysxFixedJoint : public PhysicsFixedJoint
{
public:
    // The objects are kept in address order; the layer's joint keeps the
    // creation order (side 0 is the first object given).
    PhysxFixedJoint(PhysicsObject* a, PhysicsObject* b, std::unique_ptr<Bullet::Joint> joint);
    ~PhysxFixedJoint() override;

    Math::Transform GetLocalPose() override;
    void SetBreakForce(float force, float torque) override;
    void GetBreakForce(float& force, float& torque) override;
    void GetObjects(PhysicsObject*& first, PhysicsObject*& second) override;

    PhysicsObject* GetObjectLow() const noexcept { return m_objectLow; }
    PhysicsObject* GetObjectHigh() const noexcept { return m_objectHigh; }
    // The backend forgets an object it releases.
    void ForgetObject(PhysicsObject* object) noexcept;
    Bullet::Joint* GetJoint() const noexcept { return m_joint.get(); }

private:
    PhysicsObject* m_objectLow;
    PhysicsObject* m_objectHigh;
    std::unique_ptr<Bullet::Joint> m_joint;
};
} // namespace Varn
