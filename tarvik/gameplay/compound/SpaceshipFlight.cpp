// The flight step of the player's ship: stick to velocity, heading and tilt,
// the flight height with its hover, the collision sweep that lets a solid
// ship slide along obstacles, the speed trails and the camera look-ahead.
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"

#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/World.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Orientation.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tarvik
{
namespace
{
using FlightVec3 = Varn::Math::Vector3<float>;
using FlightQuat = Varn::Math::Quaternion<float>;

constexpr float FLIGHT_EPSILON = 1.1920929e-07f;
// Within this distance of its flight height the ship is pulled gently; beyond
// it, it sinks back by a fraction of the step.
constexpr float FLIGHT_HEIGHT_BAND = 3.5f;
constexpr float FLIGHT_HEIGHT_PULL = 0.02f;
constexpr int FLIGHT_SWEEP_TRIES = 4;
constexpr float FLIGHT_SWEEP_MIN_MOVE = 0.01f;
constexpr float FLIGHT_CONTACT_OFFSET = 0.75f;
// Depenetrate grows the probe by this much per try, at most this many times.
constexpr float FLIGHT_INFLATION_STEP = 0.01f;
constexpr uint32_t FLIGHT_INFLATION_TRIES = 256;
constexpr float FLIGHT_DEGREES = 3.14159265358979f / 180.0f;
// Slower than this the ship stands still: its stop leaves no more drift.
constexpr float FLIGHT_REST_SPEED = 1e-3f;

const FlightVec3 FLIGHT_X(1, 0, 0);
const FlightVec3 FLIGHT_Y(0, 1, 0);
const FlightVec3 FLIGHT_Z(0, 0, 1);

FlightVec3 FlightNormalised(const FlightVec3& v)
{
    const float length = v.Length();
    return length > FLIGHT_EPSILON ? v * (1.0f / length) : v;
}

FlightQuat FlightAxisRotation(const FlightVec3& axis, float radians)
{
    const float half = 0.5f * radians;
    const float s = std::sin(half);
    return FlightQuat(std::cos(half), axis.x * s, axis.y * s, axis.z * s);
}

// The orientation's twist about world Z (pitch and roll removed).
FlightQuat FlightTwistAboutZ(const FlightQuat& q)
{
    const float length = std::sqrt(q.w * q.w + q.z * q.z);
    if (!(length > 0.0f))
        return FlightQuat();
    return FlightQuat(q.w / length, 0.0f, 0.0f, q.z / length);
}

bool FlightIsGhostId(uint32_t id)
{
    return id >= 2 && id <= 16;
}

// The state the ship is in; 0 while it has none.
uint32_t FlightCurrentState(const SpaceshipStateMachine* machine)
{
    return machine != nullptr ? machine->GetCurrentId() : 0u;
}

// The screen's right axis and the ground direction that is up on screen,
// from the scene's camera orientation.
void FlightScreenAxes(const World& world, FlightVec3& up, FlightVec3& right)
{
    right = world.GetSceneParams().GetCameraInitialOrientation() * FLIGHT_X;
    up = FlightNormalised(FlightVec3(-right.y, right.x, 0.0f));
}

// Takes the effect of the blueprint off both wing-trail attachments (one
// removal takes one effect).
void FlightRemoveWingTrails(EffectManager& effects, Varn::Entity ship, Varn::IdString blueprint)
{
    for (int wing = 0; wing < 2; ++wing)
        effects.RemoveEffect(ship, blueprint);
}

// Effects are hung on both wing-trail attachments.
void FlightCreateWingTrails(EffectManager& effects, Varn::Entity ship, Varn::IdString blueprint)
{
    if (blueprint.IsEmpty())
        return;
    static const Varn::IdString wings[2] = {Varn::IdString("att_wing_trail_1"), Varn::IdString("att_wing_trail_2")};
    for (const Varn::IdString& wing : wings)
    {
        Varn::Entity created;
        effects.CreateEffect(created, ship, blueprint, wing, Varn::IdString(), Varn::Math::Transform(), 0);
    }
}
} // namespace

void SpaceshipCompound::Fly(float dt, const SpaceshipParams& params)
{
    World* world = m_world;
    const Varn::Entity entity(m_entity);
    Varn::Node* node = world->GetNode(entity);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    SpaceshipDescComp* desc = state ? state->Get<SpaceshipDescComp>(entity) : nullptr;
    // Only a ship with a node and a description can fly.
    if (node == nullptr || desc == nullptr)
        return;

    // A time warp that exempts the ship leaves it at full speed.
    if (m_timeWarpCount > 0)
    {
        const float worldFactor = world->GetTimeFactor();
        const float factor = worldFactor > m_timeWarpFactor ? worldFactor : m_timeWarpFactor;
        if (factor > 0.0f)
            dt *= 1.0f / factor;
    }

    // The screen's axes on the ground.
    FlightVec3 forward;
    FlightVec3 right;
    FlightScreenAxes(*world, forward, right);

    // Movement input.
    FlightVec3 move = forward * m_moveInput.y + right * m_moveInput.x;
    float stick = move.Length();
    if (stick > 1.0f)
    {
        move = move * (1.0f / stick);
        stick = 1.0f;
    }

    // Top speed, and the ghost's bonus.
    const bool ghost = FlightIsGhostId(FlightCurrentState(m_stateMachine.get()));
    float speed = params.m_maxSpeed;
    float bonus = 0.0f;
    float ratio = 1.0f;
    if (ghost)
    {
        bonus = m_ghostSpeedBonus;
        speed = params.m_maxSpeed + bonus;
        ratio = params.m_maxSpeed != 0.0f ? speed / params.m_maxSpeed : 1.0f;
    }

    // Boost after the stick was held long enough without firing.
    if (m_boostTime > params.m_accDelay)
    {
        m_boostTime = std::min(m_boostTime, params.m_accDelay + params.m_accTime);
        const float w = params.m_accTime > 0.0f ? (m_boostTime - params.m_accDelay) / params.m_accTime : 1.0f;
        speed = (1.0f - w) * speed + w * (bonus + params.m_maxAccSpeed);
    }

    // Acceleration towards the target velocity.
    const bool wasMoving = m_velocity.Length() > FLIGHT_REST_SPEED;
    const float accelerationMax = (stick < 0.1f ? params.m_deacceleration : params.m_acceleration) * ratio;
    const FlightVec3 error = move * speed - m_velocity;
    const float errorLength = error.Length();
    if (errorLength > FLIGHT_EPSILON && dt > 0.0f)
    {
        const FlightVec3 unit = error * (1.0f / errorLength);
        const FlightVec3 acceleration =
            errorLength > accelerationMax * dt ? unit * accelerationMax : unit * (errorLength / dt);
        m_velocity += acceleration * dt;
    }
    const FlightVec3 displacement = m_velocity * dt;

    // The laser snap may steer the heading.
    Varn::Math::Vector2<float> aim = m_aimInput;
    float turnLimit = params.m_angularShootSpeed;
    if (!UpdateLaserSnap(forward, right, aim, turnLimit))
    {
        aim = m_aimInput;
        turnLimit = params.m_angularShootSpeed;
    }

    // The heading the stick asks for.
    const float yaw = std::atan2(aim.x, aim.y);
    const FlightQuat base =
        Varn::Math::QuaternionFromAxes(forward, FlightNormalised(FlightVec3(-forward.y, forward.x, 0.0f)), FLIGHT_Z);
    const FlightQuat target = base * FlightAxisRotation(FLIGHT_Z, -yaw);

    // Turning at a limited rate.
    const FlightQuat current = FlightTwistAboutZ(node->GetOrientation());
    const float cosine = std::max(-1.0f, std::min(1.0f, (target * FLIGHT_X).Dot(current * FLIGHT_X)));
    const float angle = std::acos(cosine);
    const float rate = m_firing ? std::min(turnLimit, params.m_angularShootSpeed) : params.m_angularSpeed;
    const float turn = angle > rate * dt ? (rate * dt) / angle : 1.0f;
    const FlightQuat heading = Varn::Math::Slerp(current, target, turn, true);

    // Tilt by the velocity.
    const float velocityLength = m_velocity.Length();
    const float share = speed != 0.0f ? velocityLength / speed : 0.0f;
    const FlightVec3 direction = FlightNormalised(m_velocity);
    const FlightVec3 front = heading * FLIGHT_X;
    const FlightVec3 left = heading * FLIGHT_Y;
    const float pitchWeight = (share * direction.Dot(front) + 1.0f) * 0.5f;
    const float rollWeight = (share * direction.Dot(left) + 1.0f) * 0.5f;
    const FlightQuat pitch = Varn::Math::Slerp(FlightAxisRotation(FLIGHT_Y, params.m_minPitch * FLIGHT_DEGREES),
                                               FlightAxisRotation(FLIGHT_Y, params.m_maxPitch * FLIGHT_DEGREES),
                                               pitchWeight, true);
    const FlightQuat roll = Varn::Math::Slerp(FlightAxisRotation(FLIGHT_X, params.m_maxRoll * FLIGHT_DEGREES),
                                              FlightAxisRotation(FLIGHT_X, params.m_minRoll * FLIGHT_DEGREES),
                                              rollWeight, true);
    const FlightQuat orientation = heading * pitch * roll;
    node->SetOrientation(orientation);

    // Hold the flight height.
    FlightVec3 from = node->GetPosition() - m_hoverOffset;
    m_position = from;
    const float height = desc->m_initialPosition.z;
    bool near = false;
    if (std::fabs(from.z - height) > FLIGHT_HEIGHT_BAND)
        from.z = height * dt + (1.0f - dt) * from.z;
    else
    {
        from.z -= FLIGHT_HEIGHT_PULL * std::max(-FLIGHT_HEIGHT_BAND, std::min(FLIGHT_HEIGHT_BAND, from.z - height));
        near = true;
    }
    m_position.z = from.z;
    FlightVec3 to = from + displacement;

    // Hover: the descent with speed and the wobble.
    m_hoverOffset = FlightVec3(0.0f, 0.0f,
                               share * params.m_descentHeight +
                                   std::sin(GetLogicTime() * params.m_oscillationFreq) * params.m_oscillationHeight);

    // A solid ship (or one about to be) slides along what it hits.
    Varn::Physics* physics = world->GetPhysics();
    Varn::PhysicsObject* body = physics != nullptr ? physics->GetObjectAt(m_entity, 0) : nullptr;
    const uint32_t pending = m_stateMachine ? m_stateMachine->GetPendingId() : 0u;
    if (body != nullptr && (!ghost || (pending != 0 && !IsGhostState(pending))))
    {
        const Varn::SharedPtr<Varn::PhysicsShape> shape = body->GetShape(0);
        if (shape != nullptr && shape->m_type == Varn::PhysicsShape::SHAPE_SPHERE)
        {
            Varn::PhysicsFilterData filter;
            filter.word0 = desc->m_movementCollisionMask;
            filter.word1 = 0;
            filter.word2 = 0xFFFFFFFFu;
            filter.word3 = 0;
            to = SweepMove(*physics, static_cast<const Varn::PhysicsSphereShape&>(*shape), from, to, filter);
        }
        if (near && std::fabs(to.z - height) >= FLIGHT_HEIGHT_BAND)
            to = from;
    }

    // Placement.
    const FlightVec3 placed = to + m_hoverOffset;
    if (body != nullptr)
        body->Move(placed, orientation);

    // The boost runs while the stick is held without firing.
    if (!m_firing && stick != 0.0f)
        m_boostTime += dt;
    else
        m_boostTime = 0.0f;

    // Speed trails.
    UpdateWingTrails(*desc, params, velocityLength);

    // Camera look-ahead.
    float lookRate = 2.0f;
    if (ghost)
    {
        m_lookAheadTarget = Varn::Math::Vector2<float>(0.0f, 0.0f);
        lookRate = 8.0f;
    }
    else if (!m_firing)
    {
        const float scale = params.m_speedDistanceModifier != 0.0f ? velocityLength / params.m_speedDistanceModifier : 0.0f;
        m_lookAheadTarget = Varn::Math::Vector2<float>(direction.x * scale, direction.y * scale);
    }
    else
    {
        const FlightVec3 facing = orientation * FLIGHT_X;
        const float scale = params.m_speedDistanceModifier != 0.0f
                                ? desc->m_defaultParams.m_maxSpeed / params.m_speedDistanceModifier
                                : 0.0f;
        m_lookAheadTarget = Varn::Math::Vector2<float>(facing.x * scale, facing.y * scale);
    }
    const float blend = std::min(1.0f, lookRate * dt);
    m_lookAhead = m_lookAhead + (m_lookAheadTarget - m_lookAhead) * blend;

    // The node and the skeleton follow.
    node->SetPosition(placed);
    node->Update();
    // Where the ship has stopped, for whoever reads the log (a scripted
    // player steers by it).
    if (wasMoving && !(velocityLength > FLIGHT_REST_SPEED) && Varn::enable_logs)
    {
        char place[128];
        std::snprintf(place, sizeof(place), "Spaceship %u: at rest at (%.1f, %.1f, %.1f)", m_entity,
                      static_cast<double>(placed.x), static_cast<double>(placed.y), static_cast<double>(placed.z));
        Varn::Log(place, VARN_SOURCE, __LINE__);
    }
    if (Varn::SkeletonInstance* skeleton = world->GetSkeleton(entity))
        skeleton->UpdatePose();

    // What the movement component tells others.
    if (MovementComp* movement = state->Get<MovementComp>(entity))
    {
        movement->m_currentSpeed = velocityLength;
        movement->m_velocity = direction;
    }
    m_lastSpeed = velocityLength;
}

Varn::Math::Vector3<float> SpaceshipCompound::SweepMove(Varn::Physics& physics, const Varn::PhysicsSphereShape& sphere,
                                                        const Varn::Math::Vector3<float>& start,
                                                        const Varn::Math::Vector3<float>& target,
                                                        const Varn::PhysicsFilterData& filter)
{
    using Vec3 = FlightVec3;
    Vec3 position = start;
    Vec3 goal = target;
    for (int attempt = 0; attempt < FLIGHT_SWEEP_TRIES; ++attempt)
    {
        const Vec3 delta = goal - position;
        const float distance = delta.Length();
        if (distance <= FLIGHT_SWEEP_MIN_MOVE)
            break;
        const Vec3 unit = distance > FLIGHT_EPSILON ? delta * (1.0f / distance) : delta;
        Varn::PhysicsRayHit hit;
        Varn::PhysicsQueryResult result{&hit, 0, 1, nullptr};
        physics.Sweep(sphere, position, FlightQuat(), unit, distance, filter, result);
        if (result.m_hitsNum < 1)
        {
            position = goal;
            break;
        }
        const Vec3 contact = hit.m_position;
        const Vec3 normal = hit.m_normal;
        float along = hit.m_distance;
        const Vec3 beyond = goal - contact;
        for (int pass = 0; pass < 2; ++pass)
        {
            if (along == 0.0f)
                position = Depenetrate(hit, sphere, position);
            else
            {
                const float push = along - std::min(normal.Dot(beyond), 0.0f);
                goal = goal + normal * push;
                position = contact + normal * (FLIGHT_CONTACT_OFFSET * sphere.m_r);
                goal = Depenetrate(hit, sphere, goal);
                along = 0.0f;
            }
        }
    }
    return position;
}

Varn::Math::Vector3<float> SpaceshipCompound::Depenetrate(const Varn::PhysicsRayHit& touched,
                                                          const Varn::PhysicsSphereShape& sphere,
                                                          const Varn::Math::Vector3<float>& position)
{
    using Vec3 = FlightVec3;
    Varn::Physics* physics = m_world->GetPhysics();
    if (physics == nullptr)
        return position;
    Vec3 p = position;
    Varn::PhysicsSphereShape probe;
    float inflation = 0.0f;
    for (uint32_t attempt = 0; attempt < FLIGHT_INFLATION_TRIES; ++attempt)
    {
        probe.m_r = sphere.m_r + inflation;
        Vec3 direction;
        float depth = 0.0f;
        if (physics->ComputePenetration(direction, depth, probe, p, FlightQuat(), touched.m_object,
                                        touched.m_shape) && depth != 0.0f)
        {
            const Vec3 moved = p + direction * (depth - inflation + std::copysign(1.0f, depth) * 0.01f);
            if (std::fabs(moved.x - p.x) > FLIGHT_EPSILON || std::fabs(moved.y - p.y) > FLIGHT_EPSILON ||
                std::fabs(moved.z - p.z) > FLIGHT_EPSILON)
                return moved;
            p = moved;
        }
        inflation += FLIGHT_INFLATION_STEP;
    }
    if (Varn::enable_logs)
        Varn::Log("Spaceship: no way out of the touched shape found; the ship stays where it is", VARN_SOURCE,
                  __LINE__);
    return position;
}

void SpaceshipCompound::UpdateWingTrails(const SpaceshipDescComp& desc, const SpaceshipParams& params, float speed)
{
    if (FlightIsGhostId(FlightCurrentState(m_stateMachine.get())))
        return;
    World* world = m_world;
    EffectManager* effects = world->GetEffectManager();
    if (effects == nullptr)
        return;
    const Varn::Entity entity(m_entity);
    const Varn::IdString speedUp = desc.m_defaultParams.m_speedUpEffect;
    const Varn::IdString cruise = desc.m_defaultParams.m_speedEffect;
    if (speed > params.m_maxSpeed + 0.1f && !world->IsRewinding())
    {
        if (!effects->HasEffect(entity, speedUp))
            FlightCreateWingTrails(*effects, entity, speedUp);
        FlightRemoveWingTrails(*effects, entity, cruise);
        return;
    }
    FlightRemoveWingTrails(*effects, entity, speedUp);
    if (speed > 5.0f && !effects->HasEffect(entity, cruise))
        FlightCreateWingTrails(*effects, entity, cruise);
}

void SpaceshipCompound::StopSpeedEffects(const SpaceshipDescComp& desc)
{
    EffectManager* effects = m_world->GetEffectManager();
    if (effects == nullptr)
        return;
    FlightRemoveWingTrails(*effects, Varn::Entity(m_entity), desc.m_defaultParams.m_speedUpEffect);
    FlightRemoveWingTrails(*effects, Varn::Entity(m_entity), desc.m_defaultParams.m_speedEffect);
}
} // namespace Tarvik
