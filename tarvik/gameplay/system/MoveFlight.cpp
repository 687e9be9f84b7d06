// The move system's behaviours that turn a unit directly: missiles homing on
// their target, air units hunting with banking, orbiting a point, turning on
// the spot towards a target, holding a flight height, the crash manoeuvres of
// helicopters and fighters and the ballistic arc of artillery shells.
#include "tarvik/gameplay/system/MoveSystem.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/World.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/OgreOrientation.h"
#include "varn/math/Aabb.h"
#include "varn/math/Orientation.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using FlightVec3 = Varn::Math::Vector3<float>;
using FlightQuat = Varn::Math::Quaternion<float>;

constexpr float FLIGHT_PI = 3.14159265358979f;
constexpr float FLIGHT_DEG_TO_RAD = FLIGHT_PI / 180.0f;
// The bearing step of one orbit period, about Z.
constexpr float FLIGHT_NOISE_STEP = 0.157f;
constexpr float FLIGHT_NOISE_PERIOD = 4.5f;
// How close two bearing steps must be to count as the same.
constexpr float FLIGHT_NOISE_MATCH = 1e-6f;
// A ground unit facing its target this closely (cosine) has turned.
constexpr float FLIGHT_FACING_COSINE = 0.95f;
constexpr float FLIGHT_FACING_ANGLE = 0.02f;

const FlightVec3 FLIGHT_X(1.0f, 0.0f, 0.0f);
const FlightVec3 FLIGHT_Z(0.0f, 0.0f, 1.0f);

FlightVec3 FlightForward(const FlightQuat& q)
{
    return q * FLIGHT_X;
}

// The unit is turned about its own X axis (roll) or Z axis (yaw).
FlightQuat FlightRotatedLocal(const FlightQuat& q, const FlightVec3& axis, float degrees)
{
    return q * Varn::Math::AxisAngleDegrees(axis, degrees);
}

float FlightClamp(float value, float low, float high)
{
    return std::max(low, std::min(high, value));
}

// The fraction of the turn towards a direction at the cosine c that a turn
// rate of `degreesPerSecond` covers in dt.
float FlightTurnFraction(float degreesPerSecond, float dt, float c)
{
    return FlightClamp(degreesPerSecond * FLIGHT_DEG_TO_RAD * dt / std::acos(c), 0.0f, 1.0f);
}

// The rotation by `radians` about Z, row by row.
void FlightRotationZ(float radians, float out[9])
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float m[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(m, m + 9, out);
}

bool FlightSameMatrix(const float a[9], const float b[9])
{
    for (int i = 0; i < 9; ++i)
    {
        if (std::fabs(a[i] - b[i]) > FLIGHT_NOISE_MATCH)
            return false;
    }
    return true;
}

FlightVec3 FlightApply(const float m[9], const FlightVec3& v)
{
    return FlightVec3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                      m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

// The full size of the entity's world box (the length of its diagonal);
// false without bounds.
bool FlightBoundsSize(const World* world, uint32_t entity, float& size)
{
    if (world == nullptr)
        return false;
    const Varn::BoundsHandle bounds = world->GetBounds(Varn::Entity(entity));
    if (bounds.IsNull())
        return false;
    Varn::Math::Aabb<float> box;
    bounds.GetWorldAabb(box);
    if (box.IsEmpty())
        return false;
    size = (box.halfExtent * 2.0f).Length();
    return true;
}
} // namespace

void MoveSystem::Homing(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    FlightQuat& q = frame.transform.orientation;
    const FlightVec3& pos = frame.transform.position;
    const FlightVec3 forward = FlightForward(q);
    if (movement.m_targetEntity == -1)
    {
        movement.m_steeringForce += forward * movement.m_currentSpeed;
        return;
    }
    const uint32_t target = static_cast<uint32_t>(movement.m_targetEntity);
    Varn::Node* targetNode = FindNode(target);
    if (targetNode == nullptr)
    {
        movement.m_steeringForce += forward * (2.0f * movement.m_currentSpeed);
        return;
    }

    // Aim at the middle of the target's body rather than at its origin.
    FlightVec3 aim;
    World* world = GetWorld();
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    Varn::PhysicsObject* body = physics != nullptr ? physics->GetObject(target) : nullptr;
    if (body != nullptr)
    {
        physics->LockRead();
        aim = body->GetWorldBounds().center;
        physics->UnlockRead();
    }
    else if (HasType(target, "spaceship"))
    {
        movement.m_steeringForce += forward * (2.0f * movement.m_currentSpeed);
        return;
    }
    else
    {
        aim = targetNode->UpdateAndGetDerivedPosition();
    }

    const FlightVec3 toTarget = Varn::Math::Normalised(aim - pos);
    const float c = toTarget.Dot(Varn::Math::Normalised(forward));
    const bool turn = movement.m_homingRevert ? (c > -1.0f && c < 1.0f) : (c > 0.0f && c < 1.0f);
    if (turn)
    {
        const float t = FlightTurnFraction(movement.m_angleSpeed, frame.dt, c);
        q = Varn::Math::Slerp(Varn::Math::LookRotation(forward), Varn::Math::LookRotation(toTarget), t);
    }
    // The integration then moves the unit exactly along its new heading.
    movement.m_velocity = FlightVec3(0.0f, 0.0f, 0.0f);
    movement.m_steeringForce += FlightForward(q) * movement.m_currentSpeed;
}

void MoveSystem::HomingEnemy(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    if ((movement.m_types & MovementComp::MOVE_PATH_FOLLOW) != 0 && movement.m_targetEntity == -1)
        return;
    FlightQuat& q = frame.transform.orientation;
    const FlightVec3& pos = frame.transform.position;

    FlightVec3 aim = movement.m_targetPosition;
    float turnRate = movement.m_angleSpeed;
    if (movement.m_isInFormation)
        turnRate /= 2.25f;
    if (movement.m_targetEntity != -1 && (movement.m_types & MovementComp::MOVE_EVADE) == 0)
    {
        if (Varn::Node* node = FindNode(static_cast<uint32_t>(movement.m_targetEntity)))
            aim = node->UpdateAndGetDerivedPosition();
        else
            movement.m_targetEntity = -1;
    }
    FlightVec3 heading = aim - pos;
    if (movement.m_regionAvoidance != FlightVec3(0.0f, 0.0f, 0.0f))
    {
        // Pushed by separation regions: the unit turns slowly away along the
        // push instead of towards its target.
        turnRate = 1.0f;
        heading = movement.m_regionAvoidance * (2.0f * movement.m_separationWeight * movement.m_speed);
    }

    const FlightVec3 forward = FlightForward(q);
    const FlightVec3 n = Varn::Math::Normalised(heading);
    const float c = n.Dot(Varn::Math::Normalised(forward));
    if (!(c > -1.0f && c < 1.0f))
        return;
    const float t = FlightTurnFraction(turnRate, frame.dt, c);
    const FlightQuat turned =
        Varn::Math::Slerp(Varn::Math::LookRotation(forward), Varn::Math::HeadingRotation(n), t);
    movement.m_bank += (-(forward.x * n.y - forward.y * n.x) - movement.m_bank) * 2.0f * frame.dt;
    const bool crashing =
        (movement.m_types & (MovementComp::MOVE_HELICOPTER_DOWN | MovementComp::MOVE_FIGHTER_DOWN)) != 0;
    const float roll = crashing ? movement.m_angleTurnRateToleration : movement.m_bank * 90.0f;
    q = FlightRotatedLocal(turned, FLIGHT_X, roll);
    movement.m_steeringForce += FlightForward(turned) * (10.0f * movement.m_currentSpeed);
}

void MoveSystem::Noise(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    const FlightVec3& pos = frame.transform.position;

    // Ease in over the first second of a period and out over its last.
    const float elapsed = movement.m_elapsedTime;
    const float period = movement.m_noisePeriod;
    const float remaining = std::max(0.0f, period - elapsed);
    if (remaining <= 1.0f)
        movement.m_currentSpeed = remaining * movement.m_speed;
    if (elapsed <= 1.0f)
        movement.m_currentSpeed = elapsed * movement.m_speed;

    if (elapsed >= period)
    {
        // The orbit turns the other way round each period.
        float plus[9];
        float minus[9];
        FlightRotationZ(FLIGHT_NOISE_STEP, plus);
        FlightRotationZ(-FLIGHT_NOISE_STEP, minus);
        if (FlightSameMatrix(movement.m_noiseRotation, plus))
            std::copy(minus, minus + 9, movement.m_noiseRotation);
        else if (FlightSameMatrix(movement.m_noiseRotation, minus))
            std::copy(plus, plus + 9, movement.m_noiseRotation);
        movement.m_elapsedTime = 0.0f;
        movement.m_noisePeriod = FLIGHT_NOISE_PERIOD;
    }

    FlightVec3 centre = movement.m_targetPosition;
    Varn::Node* targetNode = nullptr;
    if (movement.m_targetEntity != -1)
    {
        targetNode = FindNode(static_cast<uint32_t>(movement.m_targetEntity));
        if (targetNode != nullptr)
            centre = targetNode->UpdateAndGetDerivedPosition();
        else
            movement.m_targetEntity = -1;
    }

    float radius = (movement.m_wanderVector - centre).Length();
    Varn::EntitiesState* state = GetEntitiesState();
    if (state == nullptr && GetWorld() != nullptr)
        state = GetWorld()->GetEntitiesState().get();
    const AIComp* ai = state != nullptr ? state->Get<AIComp>(Varn::Entity(frame.entity)) : nullptr;
    if (ai != nullptr && !ai->m_behaviors.empty())
    {
        // Units with behaviours keep clear of the target's and their own size.
        const World* world = GetWorld();
        radius = 0.0f;
        float size = 0.0f;
        if (movement.m_targetEntity != -1 &&
            FlightBoundsSize(world, static_cast<uint32_t>(movement.m_targetEntity), size))
            radius = FlightClamp(1.2f * size, 0.0f, 25.0f) * (size <= 25.0f ? 1.0f : 0.5f);
        if (FlightBoundsSize(world, frame.entity, size))
            radius += 0.4f * size;
        radius = std::max(radius, Behavior::GetOrDefault(*ai).m_minDistanceToStop);
    }

    FlightVec3 outward = pos - centre;
    outward.z = 0.0f;
    outward = Varn::Math::Normalised(outward);
    FlightVec3 next = centre + FlightApply(movement.m_noiseRotation, outward) * radius;
    next.z = movement.m_wanderVector.z;
    movement.m_targetPosition = next;
}

void MoveSystem::RotateToTarget(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    FlightQuat& q = frame.transform.orientation;
    const FlightVec3& pos = frame.transform.position;

    FlightVec3 aim = movement.m_targetPosition;
    if (movement.m_targetEntity != -1)
    {
        if (Varn::Node* node = FindNode(static_cast<uint32_t>(movement.m_targetEntity)))
            aim = node->UpdateAndGetDerivedPosition();
        else
            movement.m_targetEntity = -1;
    }
    const FlightVec3 forward = FlightForward(q);
    const FlightVec3 n = Varn::Math::Normalised(aim - pos);
    const float c = Varn::Math::Normalised(forward).Dot(n);
    const bool ground = IsGroundUnit(frame.entity);
    if (c >= -1.0f && c <= 1.0f)
    {
        if (ground)
            q = Varn::OgreSlerp(0.15f, q, Varn::Math::LookRotation(FlightVec3(n.x, n.y, 0.0f)));
        else
            q = Varn::Math::Slerp(Varn::Math::LookRotation(forward), Varn::Math::HeadingRotation(n), 0.1f);
    }

    // A ground unit that faces its target has turned; it says so once.
    bool ended = false;
    const auto endRotation = [&]()
    {
        if (ended)
            return;
        ended = true;
        movement.m_types &= ~MovementComp::MOVE_ROTATE_TO_TARGET;
        PostToScript<RotateToTargetEndMsg>(frame.entity);
    };
    if (ground && c >= FLIGHT_FACING_COSINE)
        endRotation();

    FlightVec3 toPosition = Varn::Math::Normalised(movement.m_targetPosition - pos);
    if (ground)
    {
        toPosition.z = 0.0f;
        if (Varn::Math::WithinAngle(q, Varn::Math::LookRotation(toPosition), FLIGHT_FACING_ANGLE))
            endRotation();
        return;
    }
    const float along = forward.Dot(toPosition);
    // Without a top speed there is no bank to scale.
    if (along > -1.0f && along < 1.0f && movement.m_speed > 0.0f)
    {
        const float side = forward.x * toPosition.y - forward.y * toPosition.x;
        q = FlightRotatedLocal(q, FLIGHT_X, -side * movement.m_currentSpeed * 30.0f / movement.m_speed);
    }
}

void MoveSystem::KeepHeight(UnitFrame& frame)
{
    FlightVec3& pos = frame.transform.position;
    pos.z += (frame.movement.m_keepHeight - pos.z) * frame.dt;
    frame.movement.m_velocity.z = 0.0f;
}

void MoveSystem::HelicopterDown(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    const float dt = frame.dt;
    movement.m_keepHeight -= dt * movement.m_angleSpeed;
    movement.m_angleTurnRateToleration =
        FlightClamp(movement.m_angleTurnRateToleration + 5.0f * dt * movement.m_spinFactor, 0.0f, 10.0f);
    frame.transform.orientation =
        FlightRotatedLocal(frame.transform.orientation, FLIGHT_Z, movement.m_angleTurnRateToleration * dt * 50.0f);
    movement.m_wanderVector *= 1.0f + dt;
    movement.m_velocity += movement.m_wanderVector * (0.75f * movement.m_jumpSpeed);
}

void MoveSystem::FighterDown(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    movement.m_keepHeight -= 35.0f * frame.dt;
    movement.m_angleTurnRateToleration += frame.dt * movement.m_gravity;
    // The whole accumulated angle each frame: the spin speeds up as it falls.
    frame.transform.orientation =
        FlightRotatedLocal(frame.transform.orientation, FLIGHT_X, movement.m_angleTurnRateToleration);
}

void MoveSystem::Artillery(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    const float angle = movement.m_angleTurnRate;
    const float t = movement.m_elapsedTime;
    const float t0 = t - frame.dt;
    const float g = movement.m_gravity / 2.0f;
    const float horizontal = std::cos(angle) * movement.m_currentSpeed;
    const float vertical = std::sin(angle) * movement.m_currentSpeed;
    FlightVec3 direction = Varn::Math::Normalised(movement.m_targetPosition - movement.m_wanderVector);
    direction.z = 0.0f;
    direction = Varn::Math::Normalised(direction);

    const auto arc = [&](float tau)
    {
        return FlightVec3(direction.x * horizontal * tau, direction.y * horizontal * tau,
                          vertical * tau - g * tau * tau);
    };
    FlightVec3 step = arc(t) - arc(t0);
    if (!movement.m_updateOrientation)
        step.z = 0.0f;
    frame.transform.orientation = Varn::Math::LookRotation(step);
    frame.transform.position = movement.m_wanderVector + arc(t);
}
} // namespace Tarvik
