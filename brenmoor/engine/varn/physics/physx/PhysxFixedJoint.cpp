#include "varn/physics/physx/PhysxFixedJoint.h"

#include "varn/base/Errors.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxObject.h"
#include "varn/physics/physx/PhysxStepper.h"

#include <algorithm>
#include <functional>

namespace Varn
{
PhysxFixedJoint::PhysxFixedJoint(PhysicsObject* a, PhysicsObject* b, std::unique_ptr<Bullet::Joint> joint)
    : m_objectLow(std::less<PhysicsObject*>()(b, a) ? b : a),
      m_objectHigh(std::less<PhysicsObject*>()(b, a) ? a : b), m_joint(std::move(joint))
{
    m_joint->userData = this;
}

PhysxFixedJoint::~PhysxFixedJoint()
{
    m_joint->userData = nullptr;
}

Math::Transform PhysxFixedJoint::GetLocalPose()
{
    const btTransform& pose = m_joint->GetLocalPose(0);
    Math::Transform out;
    out.orientation = FromBullet(pose.getRotation());
    out.position = FromBullet(pose.getOrigin());
    return out;
}

void PhysxFixedJoint::SetBreakForce(float force, float torque)
{
    m_joint->SetBreakForce(force, torque);
}

void PhysxFixedJoint::GetBreakForce(float& force, float& torque)
{
    force = m_joint->GetBreakForce();
    torque = m_joint->GetBreakTorque();
}

void PhysxFixedJoint::GetObjects(PhysicsObject*& first, PhysicsObject*& second)
{
    first = m_objectLow;
    second = m_objectHigh;
}

void PhysxFixedJoint::ForgetObject(PhysicsObject* object) noexcept
{
    if (m_objectLow == object)
        m_objectLow = nullptr;
    if (m_objectHigh == object)
        m_objectHigh = nullptr;
}

namespace
{
btTransform ToBulletPose(const Math::Transform& frame)
{
    return btTransform(ToBullet(frame.orientation), ToBullet(frame.position));
}

Bullet::Actor* ActorOf(PhysicsObject* object)
{
    return object != nullptr ? static_cast<PhysxObject*>(object)->GetActor() : nullptr;
}
} // namespace

PhysicsFixedJoint* PhysicsPhysx::CreateJoint(PhysicsObject* a, const Math::Transform& frameA,
                                             PhysicsObject* b, const Math::Transform& frameB)
{
    // Only bodies of this backend can be tied (a null object is the world).
    if ((a != nullptr && m_objects.find(a) == m_objects.end()) ||
        (b != nullptr && m_objects.find(b) == m_objects.end()))
    {
        LogPhysicsError("Error : CreateJoint of an object this physics does not hold", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    LockWrite();
    PhysxFixedJoint* made = nullptr;
    if (Bullet::Joint::CanJoin(ActorOf(a), ActorOf(b)))
    {
        std::unique_ptr<Bullet::Joint> joint(new Bullet::Joint(
            Bullet::JointKind::FIXED, ActorOf(a), ToBulletPose(frameA), ActorOf(b), ToBulletPose(frameB)));
        made = new PhysxFixedJoint(a, b, std::move(joint));
        RegisterJoint(made);
    }
    else
        LogPhysicsError("Error : CreateJoint needs one or two bodies of one scene", VARN_SOURCE, __LINE__);
    UnlockWrite();
    return made;
}

void PhysicsPhysx::RegisterJoint(PhysxFixedJoint* joint)
{
    m_joints.push_back(IntrusivePtr<PhysicsJoint>(joint));
    for (PhysicsObject* object : {joint->GetObjectLow(), joint->GetObjectHigh()})
        m_jointTable[object].push_back(joint);
}

void PhysicsPhysx::DestroyJoint(PhysicsJoint* joint)
{
    LockWrite();
    const auto found = std::find(m_joints.begin(), m_joints.end(), joint);
    if (found != m_joints.end())
    {
        PhysxFixedJoint* fixed = static_cast<PhysxFixedJoint*>(joint);
        for (PhysicsObject* object : {fixed->GetObjectLow(), fixed->GetObjectHigh()})
        {
            const auto entry = m_jointTable.find(object);
            if (entry == m_jointTable.end())
                continue;
            Vector<PhysicsJoint*>& list = entry->second;
            const auto at = std::find(list.begin(), list.end(), joint);
            if (at == list.end())
                continue;
            *at = list.back();
            list.pop_back();
            if (list.empty())
                m_jointTable.erase(entry);
        }
        IntrusivePtr<PhysicsJoint> held = std::move(*found);
        *found = std::move(m_joints.back());
        m_joints.pop_back();
        // The wrapper goes now unless another holder keeps it.
        held = nullptr;
    }
    UnlockWrite();
}

const Vector<PhysicsJoint*>* PhysicsPhysx::GetJoints(PhysicsObject* object) const
{
    const auto found = m_jointTable.find(object);
    return found != m_jointTable.end() ? &found->second : nullptr;
}
} // namespace Varn
