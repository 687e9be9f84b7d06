#include "varn/physics/bullet/BulletJoints.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace Bullet
{
namespace
{
// Holds the distance of two anchors within [min, max] with one row along the
// line between them, pushing or pulling only at the limit it has passed.
class DistanceConstraint : public btTypedConstraint
{
public:
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& anchorA, const btVector3& anchorB)
        : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b), m_anchorA(anchorA), m_anchorB(anchorB)
    {
    }

    void SetLimits(float minDistance, float maxDistance)
    {
        m_min = minDistance;
        m_max = maxDistance;
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        const float distance = Separation().length();
        const bool active =
            distance < m_min || (m_max >= 0.0f && distance > m_max) || (m_max >= 0.0f && m_max <= m_min);
        info->m_numConstraintRows = active && distance > SIMD_EPSILON ? 1 : 0;
        info->nub = 6 - info->m_numConstraintRows;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        const btTransform& ta = m_rbA.getCenterOfMassTransform();
        const btTransform& tb = m_rbB.getCenterOfMassTransform();
        const btVector3 ra = ta.getBasis() * m_anchorA;
        const btVector3 rb = tb.getBasis() * m_anchorB;
        const btVector3 d = (tb.getOrigin() + rb) - (ta.getOrigin() + ra);
        const float distance = d.length();
        if (distance <= SIMD_EPSILON)
            return;
        const btVector3 n = d / distance;
        const btVector3 angularA = ra.cross(n);
        const btVector3 angularB = rb.cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = n[i];
            info->m_J1angularAxis[i] = angularA[i];
            info->m_J2linearAxis[i] = -n[i];
            info->m_J2angularAxis[i] = -angularB[i];
        }
        // A positive impulse pulls the anchors together, a negative one pushes them apart.
        const float k = info->fps * info->erp;
        if (m_max >= 0.0f && distance > m_max)
        {
            info->m_constraintError[0] = k * (distance - m_max);
            info->m_lowerLimit[0] = m_max <= m_min ? -SIMD_INFINITY : 0.0f;
            info->m_upperLimit[0] = SIMD_INFINITY;
        }
        else
        {
            info->m_constraintError[0] = k * (distance - m_min);
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = m_max >= 0.0f && m_max <= m_min ? SIMD_INFINITY : 0.0f;
        }
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0.0f; }

private:
    btVector3 Separation() const
    {
        return m_rbB.getCenterOfMassTransform() * m_anchorB - m_rbA.getCenterOfMassTransform() * m_anchorA;
    }

    btVector3 m_anchorA;
    btVector3 m_anchorB;
    float m_min = 0.0f;
    float m_max = -1.0f;
};

// Bullet's hinge turns about the frame's Z axis; ours about its X axis.
const btTransform X_TO_Z(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
} // namespace

bool Joint::CanJoin(const Actor* actor0, const Actor* actor1)
{
    if (actor0 == nullptr && actor1 == nullptr)
        return false;
    if (actor0 == actor1)
        return false;
    Scene* scene0 = actor0 != nullptr ? actor0->GetScene() : nullptr;
    Scene* scene1 = actor1 != nullptr ? actor1->GetScene() : nullptr;
    if ((actor0 != nullptr && scene0 == nullptr) || (actor1 != nullptr && scene1 == nullptr))
        return false;
    return scene0 == nullptr || scene1 == nullptr || scene0 == scene1;
}

Joint::Joint(JointKind kind, Actor* actor0, const btTransform& frame0, Actor* actor1,
             const btTransform& frame1)
    : m_kind(kind), m_actors{actor0, actor1}, m_frames{frame0, frame1}
{
    for (Actor* actor : m_actors)
    {
        if (actor == nullptr)
            continue;
        actor->m_joints.push_back(this);
        m_scene = actor->GetScene();
    }
    MakeConstraint();
    if (m_scene != nullptr)
        m_scene->AddJoint(*this);
    Refresh();
}

Joint::~Joint()
{
    if (m_scene != nullptr)
        m_scene->RemoveJoint(*this);
    for (Actor* actor : m_actors)
    {
        if (actor != nullptr)
            actor->m_joints.erase(std::remove(actor->m_joints.begin(), actor->m_joints.end(), this),
                                  actor->m_joints.end());
    }
    m_actors[0] = m_actors[1] = nullptr;
    Refresh();
    m_constraint.reset();
}

void Joint::MakeConstraint()
{
    if (m_actors[0] == nullptr && m_actors[1] == nullptr)
        return;
    btRigidBody* bodies[2];
    btTransform frames[2];
    for (uint32_t side = 0; side < 2; ++side)
    {
        Actor* actor = m_actors[side];
        // Bullet's frames are relative to the centre of mass; the world side's is a world frame.
        bodies[side] = actor != nullptr ? actor->GetBody() : &btTypedConstraint::getFixedBody();
        frames[side] =
            actor != nullptr ? actor->GetCMassLocalPose().inverse() * m_frames[side] : m_frames[side];
    }
    btRigidBody& a = *bodies[0];
    btRigidBody& b = *bodies[1];
    switch (m_kind)
    {
    case JointKind::FIXED:
        m_constraint.reset(new btFixedConstraint(a, b, frames[0], frames[1]));
        break;
    case JointKind::REVOLUTE:
        m_constraint.reset(new btHingeConstraint(a, b, frames[0] * X_TO_Z, frames[1] * X_TO_Z));
        break;
    case JointKind::SPHERICAL:
        m_constraint.reset(new btPoint2PointConstraint(a, b, frames[0].getOrigin(), frames[1].getOrigin()));
        break;
    case JointKind::DISTANCE:
    {
        DistanceConstraint* distance =
            new DistanceConstraint(a, b, frames[0].getOrigin(), frames[1].getOrigin());
        distance->SetLimits(m_minDistance, m_maxDistance);
        m_constraint.reset(distance);
        break;
    }
    }
    m_constraint->setJointFeedback(&m_feedback);
}

void Joint::Refresh()
{
    bool wanted = m_constraint != nullptr && m_scene != nullptr && !m_broken;
    bool any = false;
    for (Actor* actor : m_actors)
    {
        any = any || actor != nullptr;
        wanted = wanted && (actor == nullptr || actor->IsBodyInWorld());
    }
    wanted = wanted && any;
    if (wanted == m_inWorld)
        return;
    // Bodies of a joint do not collide with each other.
    if (wanted)
        m_scene->GetWorld()->addConstraint(m_constraint.get(), true);
    else
        m_scene->GetWorld()->removeConstraint(m_constraint.get());
    m_inWorld = wanted;
}

void Joint::ForgetActor(Actor* actor)
{
    for (Actor*& side : m_actors)
    {
        if (side != actor)
            continue;
        side = nullptr;
        // The constraint refers to the body that goes.
        const bool inWorld = m_inWorld;
        m_inWorld = false;
        if (inWorld)
            m_scene->GetWorld()->removeConstraint(m_constraint.get());
        m_constraint.reset();
    }
}

void Joint::SetBreakForce(float force, float torque)
{
    m_breakForce = std::isnan(force) ? UNBREAKABLE : force;
    m_breakTorque = std::isnan(torque) ? UNBREAKABLE : torque;
}

void Joint::Break()
{
    m_broken = true;
    Refresh();
}

void Joint::SetDistanceLimits(float minDistance, float maxDistance)
{
    if (!std::isfinite(minDistance) || std::isnan(maxDistance))
        return;
    m_minDistance = std::max(minDistance, 0.0f);
    m_maxDistance = maxDistance;
    if (m_kind == JointKind::DISTANCE && m_constraint != nullptr)
        static_cast<DistanceConstraint*>(m_constraint.get())->SetLimits(m_minDistance, m_maxDistance);
}
} // namespace Bullet
} // namespace Varn
