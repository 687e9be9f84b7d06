#include "tarvik/gameplay/behaviour/BossGunshipMover.h"
#include "tarvik/gameplay/behaviour/BossMoverCommon.h"

#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/PathPoints.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Bezier.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/serialization/TypeRegistry.h"

#include <cmath>

namespace Tarvik
{
namespace
{
using GunshipVec3 = Varn::Math::Vector3<float>;
using GunshipQuat = Varn::Math::Quaternion<float>;

// q scaled to unit length when its length is above the epsilon.
GunshipQuat GunshipNormalise(const GunshipQuat& q)
{
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length <= BossMovers::EPSILON)
        return q;
    return GunshipQuat(q.w / length, q.x / length, q.y / length, q.z / length);
}

// The level heading of the forward axis.
GunshipQuat GunshipLevelled(const GunshipQuat& q)
{
    const GunshipVec3 forward = q * GunshipVec3(1.0f, 0.0f, 0.0f);
    return Varn::Math::LookRotation(Varn::Math::Normalised(GunshipVec3(forward.x, forward.y, 0.0f)));
}
} // namespace

BossGunshipMover::BossGunshipMover(const BossGunshipMover& other)
    : BossMover(other), m_drawnFallYaw(other.m_drawnFallYaw), m_state(other.m_state), m_roll(other.m_roll),
      m_childTimer(other.m_childTimer), m_childInterval(other.m_childInterval),
      m_slideTimer(other.m_slideTimer), m_slideLimit(other.m_slideLimit),
      m_lastPathIndex(other.m_lastPathIndex), m_levelled(other.m_levelled), m_def(other.m_def)
{
}

void BossGunshipMover::OnBound(LuaInstance& /*record*/)
{
    m_def = static_cast<const BossGunshipMoverDef*>(GetDefinition());
}

void BossGunshipMover::Update(float dt)
{
    if (!Bind() || m_def == nullptr)
        return;
    if (GetMovement() == nullptr || m_node == nullptr)
        return;
    switch (m_state)
    {
    case FLYING:
        Fly(dt);
        return;
    case FALLING:
        Fall(dt);
        break;
    case SLIDING:
        Slide(dt);
        break;
    default:
        break;
    }
    m_childTimer += dt;
    if (m_childTimer >= m_childInterval)
    {
        m_childTimer = 0.0f;
        BossMovers::CallScriptFunction(*m_script, "DestroyRandomChild");
    }
}

void BossGunshipMover::Fly(float dt)
{
    MovementComp& c = *GetMovement();
    const uint64_t i = c.m_currentPathPoint;
    if ((c.m_types & MovementComp::MOVE_PATH_FOLLOW) == 0 || c.m_updateOrientation || i == 0 ||
        i + 1 >= c.m_pathPoints.size())
        return;
    const GunshipQuat q = m_node->UpdateAndGetDerivedOrientation();
    uint64_t previous = i - 1;
    if (m_lastPathIndex != i)
    {
        previous = m_lastPathIndex;
        m_lastPathIndex = i;
    }
    if (previous >= c.m_pathPoints.size())
        previous = i - 1;
    const GunshipVec3 a = c.m_pathPoints[previous].m_position;
    const GunshipVec3 b = c.m_pathPoints[i].m_position;
    const GunshipVec3 next = c.m_pathPoints[i + 1].m_position;
    const GunshipVec3 d1 = Varn::Math::Normalised(next - a);
    const GunshipVec3 d2 = Varn::Math::Normalised(next - b);
    const float turn = BossMovers::SignedAngle(d2, d1, GunshipVec3(0.0f, 0.0f, 1.0f));
    c.m_angleTurnRateToleration += dt * m_def->m_splineRollRate;
    const float bank = std::sin(c.m_angleTurnRateToleration) * m_def->m_splineRollAngle +
                       turn * BossMovers::DEGREES_PER_RADIAN * m_def->m_splineTurnRollMod;
    m_roll = Varn::Math::Slerp(m_roll, Varn::Math::AxisAngleDegrees(GunshipVec3(1.0f, 0.0f, 0.0f), bank),
                               0.5f * dt, true);
    const GunshipVec3 chord = next - a;
    const GunshipQuat target = Varn::Math::LookRotation(GunshipVec3(chord.x, chord.y, 0.0f)) * m_roll;
    m_node->SetOrientation(GunshipNormalise(Varn::Math::Slerp(q, target, 0.5f * dt, true)));
}

void BossGunshipMover::Fall(float dt)
{
    MovementComp& c = *GetMovement();
    const GunshipQuat q = m_node->UpdateAndGetDerivedOrientation();
    const GunshipVec3 forward = q * GunshipVec3(1.0f, 0.0f, 0.0f);
    // Without a core to measure against, the gunship keeps its first tumble.
    float angle = 0.0f;
    MissionService* mission = m_world->GetMissionService();
    const Varn::Node* core =
        mission != nullptr ? m_world->GetNode(Varn::Entity(mission->GetCoreId())) : nullptr;
    if (core != nullptr)
    {
        const GunshipVec3 toCore =
            Varn::Math::Normalised(core->GetDerivedPosition() - m_node->GetDerivedPosition());
        angle = BossMovers::SignedAngle(forward, toCore, GunshipVec3(0.0f, 0.0f, 1.0f));
    }
    const float yaw = m_def->m_deathFallYaw;
    // The roll scales with the drawn share of the yaw; a yaw bound of 0
    // leaves nothing to share.
    float rollShare = 0.0f;
    if (yaw != 0.0f)
        rollShare = m_drawnFallYaw / yaw;
    else if (!m_fallReported)
    {
        m_fallReported = true;
        Varn::Log("BossGunshipMover: \"death_fall_yaw\" 0 gives the fall no roll", VARN_SOURCE, __LINE__);
    }
    const GunshipVec3 zAxis(0.0f, 0.0f, 1.0f);
    const GunshipVec3 xAxis(1.0f, 0.0f, 0.0f);
    float& clock = c.m_angleTurnRateToleration;
    GunshipQuat base = q;
    GunshipQuat q1;
    GunshipQuat q2;
    if (clock <= 1.0f || std::fabs(angle) <= 30.0f / BossMovers::DEGREES_PER_RADIAN)
    {
        clock += 0.25f * dt;
        q1 = Varn::Math::AxisAngleDegrees(zAxis, 0.25f * m_drawnFallYaw);
        q2 = Varn::Math::AxisAngleDegrees(xAxis, -(rollShare * m_def->m_deathFallRoll));
    }
    else
    {
        if (!m_levelled)
        {
            m_levelled = true;
            base = GunshipLevelled(q);
        }
        clock += 1.5f * dt;
        q1 = Varn::Math::AxisAngleDegrees(zAxis, 0.1f * m_drawnFallYaw);
        q2 = Varn::Math::AxisAngleDegrees(xAxis, 1.5f * std::sin(clock));
    }
    const GunshipQuat q3 =
        Varn::Math::AxisAngleDegrees(GunshipVec3(0.0f, 1.0f, 0.0f), m_def->m_deathFallPitch);
    const GunshipQuat target = base * q2 * q3 * q1;
    m_node->SetOrientation(GunshipNormalise(BossMovers::Blend(q, target, dt)));
}

void BossGunshipMover::Slide(float dt)
{
    MovementComp& c = *GetMovement();
    m_slideTimer += dt;
    if ((c.m_types & MovementComp::MOVE_SLOW_DOWN) == 0 || m_slideTimer >= m_slideLimit)
    {
        c.m_types = MovementComp::MOVE_NONE;
        c.m_currentSpeed = 0.0f;
        c.m_velocity = GunshipVec3(0.0f, 0.0f, 0.0f);
        m_state = STOPPED;
        if (Varn::enable_logs)
            Varn::Log(("BossGunshipMover: the gunship " + std::to_string(m_entity) +
                       " has slid to a stop after " + std::to_string(m_slideTimer) + " s")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        const Varn::UtfString death("death");
        for (const Varn::IntrusivePtr<Varn::LuaStateMachine>& machine : m_script->GetStateMachines())
        {
            if (!machine || machine->GetCurrentState() != death)
                continue;
            if (Varn::LuaState* state = machine->GetState(death))
                state->Exit();
        }
        return;
    }
    const GunshipQuat q = m_node->UpdateAndGetDerivedOrientation();
    m_node->SetOrientation(GunshipNormalise(BossMovers::Blend(q, GunshipLevelled(q), 0.5f * dt)));
}

void BossGunshipMover::OnContact(uint8_t ownGroup, uint32_t /*otherEntity*/, uint8_t otherGroup,
                                 const Varn::Math::Vector3<float>& /*impulse*/,
                                 const Varn::Math::Vector3<float>& point,
                                 const Varn::Math::Vector3<float>& /*normal*/)
{
    if (m_state != FALLING || m_world == nullptr || m_def == nullptr)
        return;
    MovementComp* c = GetMovement();
    if (c == nullptr)
        return;
    if (!IsCollisionGroup(ownGroup, "wreck") ||
        !(IsCollisionGroup(otherGroup, "world_blocker") || IsCollisionGroup(otherGroup, "water") ||
          IsCollisionGroup(otherGroup, "world")))
        return;
    c->m_types = MovementComp::MOVE_SLOW_DOWN | MovementComp::MOVE_KEEP_HEIGHT | MovementComp::MOVE_FORWARD;
    c->m_keepHeight = point.z - 0.1f;
    c->m_acceleration = m_def->m_deathSlideSlowdown;
    m_slideLimit = SLIDE_LIMIT;
    m_slideTimer = 0.0f;
    m_state = SLIDING;
    if (Varn::enable_logs)
        Varn::Log(("BossGunshipMover: the falling gunship " + std::to_string(m_entity) + " crashes at (" +
                   std::to_string(point.x) + ", " + std::to_string(point.y) + ", " + std::to_string(point.z) +
                   ") and slides")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    if (!m_def->m_deathCollisionEffect.IsEmpty())
    {
        // Where the gunship touched down, in the world.
        Varn::Math::Transform at;
        at.position = point;
        m_world->CreateRootEntityFromBlueprint(m_def->m_deathCollisionEffect.GetValue(), at, 0);
    }
}

void BossGunshipMover::FollowSpline(const Varn::UtfString& name)
{
    const SplineRecord* spline = SplineLibrary::Instance().Find(name);
    MovementComp* c = GetMovement();
    if (spline == nullptr || c == nullptr)
        return;
    Varn::Math::Bezier curves;
    BossMovers::BuildCurves(*spline, curves);
    Varn::Vector<GunshipVec3> samples;
    PathPoints::SampleSpline(samples, curves, 2.0f, 10.0f, 10.0f);
    if (samples.size() < 2)
    {
        // Nowhere to fly: the gunship keeps the path it had.
        Varn::Log(("BossGunshipMover: the spline " + std::string(name.c_str()) +
                   " gives fewer than two path points")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        return;
    }
    c->m_pathPoints.clear();
    c->m_types = MovementComp::MOVE_PATH_FOLLOW;
    c->m_currentPathPoint = 1;
    c->m_targetEntity = -1;
    c->m_updateOrientation = false;
    for (const GunshipVec3& sample : samples)
    {
        PathPoint point;
        point.m_position = sample;
        point.m_kind = PathPoint::KIND_SAMPLED;
        c->m_pathPoints.push_back(point);
    }
    c->UpdateTargetOnPath();
    if (m_node != nullptr)
    {
        m_node->SetPosition(samples[0]);
        m_node->SetOrientation(Varn::Math::LookRotation(samples[1] - samples[0]));
        m_node->Update();
    }
}

void BossGunshipMover::StartDeathFall()
{
    if (m_def == nullptr)
        return;
    m_state = FALLING;
    const float bound = std::fabs(m_def->m_deathFallYaw);
    m_drawnFallYaw = Varn::Math::RandomUnitFloat(Varn::Random::GetEngine()) * 2.0f * bound - bound;
    if (MovementComp* c = GetMovement())
    {
        c->m_angleTurnRateToleration = 0.0f;
        c->m_types = MovementComp::MOVE_FORWARD;
    }
    m_childInterval = m_def->m_deathChildDestructionTimer;
    m_childTimer = 0.0f;
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::BossGunshipMoverDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::BossGunshipMoverDef, Tarvik::BehaviourDef>();
    type->AddField("death_fall_yaw", &Tarvik::BossGunshipMoverDef::m_deathFallYaw);
    type->AddField("death_fall_pitch", &Tarvik::BossGunshipMoverDef::m_deathFallPitch);
    type->AddField("death_fall_roll", &Tarvik::BossGunshipMoverDef::m_deathFallRoll);
    type->AddField("death_slide_slowdown", &Tarvik::BossGunshipMoverDef::m_deathSlideSlowdown);
    type->AddField("death_collision_effect", &Tarvik::BossGunshipMoverDef::m_deathCollisionEffect);
    type->AddField("death_child_destruction_timer",
                   &Tarvik::BossGunshipMoverDef::m_deathChildDestructionTimer);
    type->AddField("spline_turn_roll_mod", &Tarvik::BossGunshipMoverDef::m_splineTurnRollMod);
    type->AddField("spline_roll_angle", &Tarvik::BossGunshipMoverDef::m_splineRollAngle);
    type->AddField("spline_roll_rate", &Tarvik::BossGunshipMoverDef::m_splineRollRate);
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(
    (Tarvik::BossMovers::RegisterTypes<Tarvik::BossGunshipMover, Tarvik::BossGunshipMoverDef>))
