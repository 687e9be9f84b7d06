// The simple steering behaviours: seeking, arriving, flying on, wandering,
// flocking and evading. Each reads the working transform and the unit's
// component and adds to (or replaces) its steering force.
#include "tarvik/gameplay/system/MoveSystem.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using SteerVec3 = Varn::Math::Vector3<float>;

constexpr float STEER_SMALL = 1.1920929e-7f;
// Neighbours further above or below than this are not flocked with.
constexpr float STEER_NEIGHBOUR_HEIGHT = 30.0f;

// d / |d| when |d| > 0.001, else d itself.
SteerVec3 SteerDirection(const SteerVec3& d)
{
    const float length = d.Length();
    return length > 0.001f ? d * (1.0f / length) : d;
}

bool SteerIsZero(const SteerVec3& v)
{
    return std::fabs(v.x) <= STEER_SMALL && std::fabs(v.y) <= STEER_SMALL && std::fabs(v.z) <= STEER_SMALL;
}

SteerVec3 SteerForward(const Varn::Math::Transform& transform)
{
    return transform.orientation * SteerVec3(1.0f, 0.0f, 0.0f);
}

float SteerRandom()
{
    return Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
}

// One neighbour of m_neighbours that steering looks at.
struct SteerNeighbour
{
    uint32_t entity;
    MovementComp* movement;
    SteerVec3 position;
};

// Calls f for every neighbour other than the unit with a movement component
// and a scene node, within the height band around pos.
template <class F>
void SteerForEachNeighbour(const MoveSystem& system, const MoveSystem::UnitFrame& frame, F&& f)
{
    const SteerVec3& pos = frame.transform.position;
    for (const uint32_t entity : system.GetNeighbours())
    {
        if (entity == frame.entity || entity == Varn::Entity::INVALID_ID)
            continue;
        MovementComp* movement = system.FindMovement(entity);
        if (movement == nullptr)
            continue;
        const Varn::Node* node = system.FindNode(entity);
        if (node == nullptr)
            continue;
        const SteerVec3 position = node->GetPosition();
        if (std::fabs(position.z - pos.z) > STEER_NEIGHBOUR_HEIGHT)
            continue;
        f(SteerNeighbour{entity, movement, position});
    }
}

const TeamComp* SteerTeam(Varn::EntitiesState* state, uint32_t entity)
{
    if (state == nullptr || Varn::EntitiesState::TypeIndexOf<TeamComp>() < 0)
        return nullptr;
    return state->Get<TeamComp>(Varn::Entity(entity));
}
} // namespace

void MoveSystem::Wander3D(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    SteerVec3 wander = movement.m_wanderVector * (1.0f / 2.5f);
    const float u1 = SteerRandom();
    const float u2 = SteerRandom();
    const float u3 = SteerRandom();
    wander += SteerVec3(2.0f * u1 - 1.0f, 2.0f * u2 - 1.0f, 0.2f * u3 - 0.1f);
    movement.m_wanderVector = Varn::Math::Normalised(wander) * 10.0f;
    movement.m_steeringForce += SteerForward(frame.transform) * 20.0f + movement.m_wanderVector;
}

void MoveSystem::Wander2D(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    SteerVec3 wander = movement.m_wanderVector * (1.0f / 5.0f);
    const float u1 = SteerRandom();
    const float u2 = SteerRandom();
    wander += SteerVec3(0.2f * u1 - 0.1f, 0.2f * u2 - 0.1f, 0.0f);
    movement.m_wanderVector = Varn::Math::Normalised(wander) * 10.0f;
    movement.m_steeringForce += SteerForward(frame.transform) * 10.0f + movement.m_wanderVector;
}

void MoveSystem::Forward(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    movement.m_velocity = SteerVec3(0.0f, 0.0f, 0.0f);
    movement.m_steeringForce += SteerForward(frame.transform) * movement.m_currentSpeed;
}

void MoveSystem::Cohesion(UnitFrame& frame)
{
    Varn::EntitiesState* state = State();
    const TeamComp* ownTeam = SteerTeam(state, frame.entity);
    SteerVec3 sum(0.0f, 0.0f, 0.0f);
    uint32_t count = 0;
    SteerForEachNeighbour(*this, frame,
                          [&](const SteerNeighbour& neighbour)
                          {
                              const TeamComp* team = SteerTeam(state, neighbour.entity);
                              if (team == nullptr || ownTeam == nullptr || team->m_team == ownTeam->m_team)
                              {
                                  sum += neighbour.position;
                                  ++count;
                              }
                          });
    if (count == 0)
        return;
    const SteerVec3 centre = sum * (1.0f / static_cast<float>(count));
    const SteerVec3 seek = SteerDirection(SeekForce(frame, centre));
    frame.movement.m_steeringForce.x += 100.0f * seek.x;
    frame.movement.m_steeringForce.y += 100.0f * seek.y;
}

void MoveSystem::Alignment(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    SteerVec3 sum(0.0f, 0.0f, 0.0f);
    uint32_t count = 0;
    SteerForEachNeighbour(*this, frame,
                          [&](const SteerNeighbour& neighbour)
                          {
                              sum += SteerDirection(neighbour.movement->m_velocity);
                              ++count;
                          });
    if (count == 0)
        return;
    const SteerVec3 alignment =
        sum * (1.0f / static_cast<float>(count)) - Varn::Math::Normalised(movement.m_velocity);
    movement.m_steeringForce += alignment * 30.0f;
}

void MoveSystem::Separation(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    const SteerVec3& pos = frame.transform.position;
    if (movement.m_velocity.Length() < 1.0f || (movement.m_targetPosition - pos).Length() < 3.0f)
        return;
    const float ownSize = static_cast<float>(std::min(30, std::max(1, movement.m_unitSize)));
    SteerVec3 away(0.0f, 0.0f, 0.0f);
    SteerVec3 fromStanding(0.0f, 0.0f, 0.0f);
    SteerForEachNeighbour(*this, frame,
                          [&](const SteerNeighbour& neighbour)
                          {
                              if (neighbour.movement->m_formationLeader == frame.entity)
                                  return;
                              const SteerVec3 d = pos - neighbour.position;
                              const float c = d.Length();
                              if (c < 0.5f)
                                  return;
                              const float otherSize =
                                  static_cast<float>(std::min(30, std::max(1, neighbour.movement->m_unitSize)));
                              const float gap = ownSize + otherSize - 2.0f;
                              if (c > gap)
                                  return;
                              const SteerVec3 push = Varn::Math::Normalised(d) * (1.0f / c);
                              away += push;
                              if (neighbour.movement->m_speed == 0.0f)
                                  fromStanding += push * (gap - c);
                          });
    const float scale = SteerIsZero(fromStanding) ? movement.m_separationWeight * movement.m_speed
                                                  : movement.m_speed * movement.m_separationWeight * 3.0f;
    const SteerVec3& push = SteerIsZero(fromStanding) ? away : fromStanding;
    movement.m_steeringForce.x += scale * push.x;
    movement.m_steeringForce.y += scale * push.y;
    movement.m_steeringForce.z = 0.0f;
}

void MoveSystem::Arrive(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    const SteerVec3& pos = frame.transform.position;
    if ((movement.m_targetPosition - pos).Length() > 1.0f)
    {
        float g = 1.0f;
        if (!SteerIsZero(movement.m_regionAvoidance))
        {
            // Pushed by a region: aim beside it and steer gently.
            movement.m_targetPosition.x = pos.x + movement.m_speed * movement.m_regionAvoidance.x;
            movement.m_targetPosition.y = pos.y + movement.m_speed * movement.m_regionAvoidance.y;
            g = 0.02f;
        }
        const SteerVec3 n = SteerDirection(movement.m_targetPosition - pos);
        const float speed = movement.m_currentSpeed;
        const SteerVec3 force = (n * (g * speed) - movement.m_velocity) * (speed * g);
        movement.m_steeringForce.x += force.x;
        movement.m_steeringForce.y += force.y;
        return;
    }
    movement.m_velocity = SteerVec3(0.0f, 0.0f, 0.0f);
    if ((movement.m_types & MovementComp::MOVE_SPOT_MOVE) == 0)
        return;
    movement.m_types = 0;
    if (CountFormationOthers(frame.entity) > 0)
    {
        for (const uint32_t member : FormationFollowers(frame.entity))
            PostToScript<ArrivedMsg>(member);
    }
    else
        PostToScript<ArrivedMsg>(frame.entity);
}

// The flag marks units that seek; the force itself is added by its users
// (path following, cohesion), which know the point to seek. Adding it here
// as well would pull every "seek" unit towards its target position twice,
// and units whose target position was never set towards the origin.
void MoveSystem::Seek(UnitFrame&) {}

void MoveSystem::ForcedSeek(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    const Varn::Math::Vector4<float> cyan(0.0f, 1.0f, 1.0f, 1.0f);
    Varn::DebugPrimitiveRenderer::GetInstance().AddBox(movement.m_targetPosition, Varn::Math::Quaternion<float>(),
                                                       SteerVec3(0.2f, 0.2f, 0.2f), cyan, cyan, 0);
    const SteerVec3 n = SteerDirection(movement.m_targetPosition - frame.transform.position);
    movement.m_steeringForce += n * (movement.m_currentSpeed / 5.0f) - movement.m_velocity;
}

void MoveSystem::Evade(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    SteerVec3 threat(0.0f, 0.0f, 0.0f);
    if (movement.m_targetEntity != -1)
    {
        if (const Varn::Node* node = FindNode(static_cast<uint32_t>(movement.m_targetEntity)))
            threat = node->GetPosition();
    }
    movement.m_targetPosition = threat - Varn::Math::Normalised(threat - frame.transform.position) * 100.0f;
}
} // namespace Tarvik
