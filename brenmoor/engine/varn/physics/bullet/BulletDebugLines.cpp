#include "varn/physics/bullet/BulletDebugLines.h"

#include "varn/physics/PhysicsTasks.h"
#include "varn/physics/bullet/BulletPhysics.h"

#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace Varn
{
namespace Bullet
{
namespace
{
// The lines are handed out as packed positions of three floats.
static_assert(sizeof(Math::Vector3<float>) == 3 * sizeof(float),
              "debug line vertices are three packed floats");

// Where the joint sits on its first body, in that body's frame; false for
// joints whose kind has no anchor to show.
bool AnchorInFirstBody(const btTypedConstraint& joint, btVector3& anchor)
{
    switch (joint.getConstraintType())
    {
    case D6_SPRING_2_CONSTRAINT_TYPE:
        anchor = static_cast<const btGeneric6DofSpring2Constraint&>(joint).getFrameOffsetA().getOrigin();
        return true;
    case D6_CONSTRAINT_TYPE:
    case D6_SPRING_CONSTRAINT_TYPE:
        anchor = static_cast<const btGeneric6DofConstraint&>(joint).getFrameOffsetA().getOrigin();
        return true;
    case HINGE_CONSTRAINT_TYPE:
        anchor = const_cast<btHingeConstraint&>(static_cast<const btHingeConstraint&>(joint))
                     .getFrameOffsetA()
                     .getOrigin();
        return true;
    case POINT2POINT_CONSTRAINT_TYPE:
        anchor = static_cast<const btPoint2PointConstraint&>(joint).getPivotInA();
        return true;
    case CONETWIST_CONSTRAINT_TYPE:
        anchor = static_cast<const btConeTwistConstraint&>(joint).getFrameOffsetA().getOrigin();
        return true;
    case SLIDER_CONSTRAINT_TYPE:
        anchor = static_cast<const btSliderConstraint&>(joint).getFrameOffsetA().getOrigin();
        return true;
    default:
        return false;
    }
}

Math::Vector3<float> ToVertex(const btVector3& point)
{
    return Math::Vector3<float>(point.x(), point.y(), point.z());
}
} // namespace

void DebugLineCollector::SetOn(bool on)
{
    m_on.store(on, std::memory_order_release);
    if (on)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_published.lines.clear();
    m_published.joints.clear();
    m_published.jointCount = 0;
}

void DebugLineCollector::Collect(btDiscreteDynamicsWorld& world)
{
    if (!IsOn())
        return;
    btIDebugDraw* previous = world.getDebugDrawer();
    world.setDebugDrawer(this);
    BeginFrame();
    world.debugDrawWorld();
    AddJoints(world);
    world.setDebugDrawer(previous);
    PublishFrame();
}

void DebugLineCollector::AddJoints(btDiscreteDynamicsWorld& world)
{
    for (int i = 0; i < world.getNumConstraints(); ++i)
    {
        const btTypedConstraint& joint = *world.getConstraint(i);
        const btRigidBody& first = joint.getRigidBodyA();
        const btRigidBody& second = joint.getRigidBodyB();
        btVector3 anchor;
        // A side bound to the world is Bullet's fixed body, which no actor owns.
        const bool valid = joint.isEnabled() && Actor::FromObject(&first) != nullptr &&
                           Actor::FromObject(&second) != nullptr && AnchorInFirstBody(joint, anchor);
        // The anchor in the first body's frame placed with that same body's
        // pose: body origins are the centres of mass in this layer.
        AddJoint(valid, first.getCenterOfMassPosition(),
                 valid ? first.getCenterOfMassTransform() * anchor : btVector3(0, 0, 0),
                 second.getCenterOfMassPosition());
    }
}

void DebugLineCollector::AddJoint(bool valid, const btVector3& first, const btVector3& anchor,
                                  const btVector3& second)
{
    ++m_drawing.jointCount;
    if (!valid)
        return;
    m_drawing.joints.push_back(first);
    m_drawing.joints.push_back(anchor);
    m_drawing.joints.push_back(anchor);
    m_drawing.joints.push_back(second);
}

void DebugLineCollector::drawLine(const btVector3& from, const btVector3& to, const btVector3&)
{
    m_drawing.lines.push_back(from);
    m_drawing.lines.push_back(to);
}

void DebugLineCollector::BeginFrame()
{
    m_drawing.lines.clear();
    m_drawing.joints.clear();
    m_drawing.jointCount = 0;
}

void DebugLineCollector::PublishFrame()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The published frame's memory is drawn into next time.
        std::swap(m_published.lines, m_drawing.lines);
        std::swap(m_published.joints, m_drawing.joints);
        m_published.jointCount = m_drawing.jointCount;
    }
    BeginFrame();
}

size_t DebugLineCollector::Copy(Math::Vector3<float>* vertices, size_t maxVertices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (vertices == nullptr)
        return 0;
    const uint64_t lines = m_published.lines.size() / 2;
    if (m_cursor >= 2 * lines)
        m_cursor = 0;
    const uint64_t first = m_cursor / 2;
    const uint64_t take = std::min<uint64_t>(lines - first, maxVertices / 2);
    const uint64_t last = first + take;
    const btVector3* source = m_published.lines.data();
    // Each pool thread copies its own ranges of lines into disjoint parts of the output.
    RunOnPoolAndHere(static_cast<uint32_t>(take), 2,
                     [vertices, source, first](uint32_t i)
                     {
                         vertices[2 * i] = ToVertex(source[2 * (first + i)]);
                         vertices[2 * i + 1] = ToVertex(source[2 * (first + i) + 1]);
                     });
    m_cursor = 2 * last;
    size_t written = static_cast<size_t>(2 * take);
    if (written + 4 * m_published.jointCount > maxVertices)
        return written;
    for (const btVector3& point : m_published.joints)
        vertices[written++] = ToVertex(point);
    return written;
}
} // namespace Bullet
} // namespace Varn
