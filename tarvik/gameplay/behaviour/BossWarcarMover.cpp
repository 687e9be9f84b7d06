#include "tarvik/gameplay/behaviour/BossWarcarMover.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/behaviour/BossMoverCommon.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/service/EffectService.h"

#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/PathPoints.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Tarvik
{
namespace
{
using WarcarVec3 = Varn::Math::Vector3<float>;
using WarcarQuat = Varn::Math::Quaternion<float>;

constexpr float WARCAR_PI = 3.14159265358979f;
// Lines of the reports, as the warcar's log has always named them.
constexpr int32_t WARCAR_FRONT_SPIN_SKELETON_LINE = 361;
constexpr int32_t WARCAR_FRONT_SPIN_BONE_LINE = 364;
constexpr int32_t WARCAR_STEER_SKELETON_LINE = 379;
constexpr int32_t WARCAR_STEER_BONE_LINE = 382;
constexpr int32_t WARCAR_REAR_SPIN_SKELETON_LINE = 415;
constexpr int32_t WARCAR_REAR_SPIN_BONE_LINE = 418;
constexpr int32_t WARCAR_WHEEL_ENTITY_LINE = 482;
constexpr int32_t WARCAR_TARGET_SPLINE_LINE = 535;
constexpr int32_t WARCAR_TARGET_CURVES_LINE = 551;
constexpr int32_t WARCAR_END_ANIMATION_LINE = 670;
constexpr int32_t WARCAR_CHANGE_SPLINE_LINE = 824;
constexpr int32_t WARCAR_CHANGE_CURVES_LINE = 844;

void WarcarReport(const char* text, int32_t line)
{
    Varn::Log(text, VARN_SOURCE, line);
}

const char* const* WarcarWheelBlueprints()
{
    static const char* const names[BossWarcarMover::WHEEL_COUNT] = {
        "units/bosses/warcar/front_wheels_left", "units/bosses/warcar/front_wheels_right",
        "units/bosses/warcar/rear_wheels_left", "units/bosses/warcar/rear_wheels_right"};
    return names;
}

// The bones each wheel entity turns: spin (front), steering axis (front),
// spin (rear, two per wheel).
struct WarcarWheelBone
{
    uint32_t wheel;
    const char* bone;
    int32_t skeletonLine;
    int32_t boneLine;
};

const WarcarWheelBone WARCAR_FRONT_SPIN[] = {
    {0, "be_front_wheels_left", WARCAR_FRONT_SPIN_SKELETON_LINE, WARCAR_FRONT_SPIN_BONE_LINE},
    {1, "be_front_wheels_right", WARCAR_FRONT_SPIN_SKELETON_LINE, WARCAR_FRONT_SPIN_BONE_LINE}};
const WarcarWheelBone WARCAR_STEERING[] = {
    {0, "be_front_wheels_left_axis", WARCAR_STEER_SKELETON_LINE, WARCAR_STEER_BONE_LINE},
    {1, "be_front_wheels_right_axis", WARCAR_STEER_SKELETON_LINE, WARCAR_STEER_BONE_LINE}};
const WarcarWheelBone WARCAR_REAR_SPIN[] = {
    {2, "be_rear_wheels1_left", WARCAR_REAR_SPIN_SKELETON_LINE, WARCAR_REAR_SPIN_BONE_LINE},
    {2, "be_rear_wheels2_left", WARCAR_REAR_SPIN_SKELETON_LINE, WARCAR_REAR_SPIN_BONE_LINE},
    {3, "be_rear_wheels1_right", WARCAR_REAR_SPIN_SKELETON_LINE, WARCAR_REAR_SPIN_BONE_LINE},
    {3, "be_rear_wheels2_right", WARCAR_REAR_SPIN_SKELETON_LINE, WARCAR_REAR_SPIN_BONE_LINE}};

// A laser fence between two towers, with the tops of both towers' boxes.
struct WarcarFence
{
    uint32_t fence;
    uint32_t tower;
    uint32_t other;
    WarcarVec3 a;
    WarcarVec3 b;
};

// The top centre of the entity's world box; false without a box.
bool WarcarBoxTop(World& world, uint32_t entity, WarcarVec3& top)
{
    const Varn::BoundsHandle bounds = world.GetBounds(Varn::Entity(entity));
    if (bounds.IsNull())
        return false;
    Varn::Math::Aabb<float> box;
    bounds.GetWorldAabb(box);
    if (box.IsEmpty())
        return false;
    top = WarcarVec3(box.center.x, box.center.y, box.center.z + box.halfExtent.z);
    return true;
}

// The standing fences of the towers, each once (both of its towers list it),
// in the order they are first met.
void CollectWarcarFences(World& world, const Varn::Vector<unsigned>& towers,
                         Varn::Vector<WarcarFence>& fences)
{
    std::unordered_set<uint32_t> seen;
    for (const unsigned tower : towers)
    {
        const TowerInstance* record = world.FindTower(tower);
        if (record == nullptr)
            continue;
        for (const LaserFenceData& link : record->GetFences())
        {
            // A link still pending has no fence standing yet.
            if (link.m_fenceStatus != BuildingsInfoKeeper::CONNECTION_ESTABLISHED ||
                !seen.insert(link.m_fenceEnt).second)
                continue;
            WarcarFence fence{link.m_fenceEnt, tower, link.m_towerEnt, WarcarVec3(), WarcarVec3()};
            if (!WarcarBoxTop(world, tower, fence.a) || !WarcarBoxTop(world, link.m_towerEnt, fence.b))
                continue;
            fences.push_back(fence);
        }
    }
}

bool WarcarContainsAntiAir(const Varn::UtfString& type)
{
    return std::string(type.c_str()).find("tower_aa") != std::string::npos;
}
} // namespace

bool SegmentsIntersect2D(const Varn::Math::Vector3<float>& p1, const Varn::Math::Vector3<float>& p2,
                         const Varn::Math::Vector3<float>& q1, const Varn::Math::Vector3<float>& q2)
{
    const float dx = p2.x - p1.x;
    const float dy = p2.y - p1.y;
    const float ex = q2.x - q1.x;
    const float ey = q2.y - q1.y;
    const float wx = p1.x - q1.x;
    const float wy = p1.y - q1.y;
    const float den = ey * dx - ex * dy;
    const float r = wy * dx - wx * dy;
    const float s = wy * ex - wx * ey;
    if (std::fabs(den) <= BossMovers::EPSILON)
        return false;
    if (den > 0.0f)
        return r >= 0.0f && r <= den && s >= 0.0f && s <= den;
    return den < r && r < 0.0f && den < s && s < 0.0f;
}

// ---- EscortNoiseAnimator ----
namespace Animations
{
Varn::IdString EscortNoiseAnimator::GetName() const
{
    return Varn::IdString("escort_noise");
}

void EscortNoiseAnimator::ReportMissing(const char* what)
{
    // The escorts that are there still sway; the report comes once.
    if (m_missingReported)
        return;
    m_missingReported = true;
    Varn::Log((std::string("escort_noise: ") + what).c_str(), VARN_SOURCE, __LINE__);
}

void EscortNoiseAnimator::Start()
{
    Varn::Random::Engine& engine = Varn::Random::GetEngine();
    for (float& factor : m_factors)
        factor = 0.1f * Varn::Math::RandomUnitFloat(engine) + 0.1f;
}

void EscortNoiseAnimator::Update(float dt)
{
    m_time += dt;
    Varn::SkeletonInstance* skeleton =
        m_world != nullptr ? m_world->GetSkeleton(Varn::Entity(m_entity)) : nullptr;
    if (skeleton == nullptr)
    {
        ReportMissing("the warcar has no skeleton");
        return;
    }
    for (uint32_t i = 1; i <= ESCORT_COUNT; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "att_escort_%u", i);
        Varn::Bone* node = skeleton->FindNode(Varn::IdString(name));
        if (node == nullptr)
        {
            ReportMissing((std::string("the warcar's skeleton has no ") + name).c_str());
            continue;
        }
        const WarcarVec3 bind = node->GetInitialPosition();
        node->SetPosition(WarcarVec3(bind.x, bind.y + m_amplitude * std::sin(m_time * m_factors[i - 1]),
                                     bind.z + std::sin(m_time)));
    }
}
} // namespace Animations

// ---- BezierPathFollower ----
void BezierPathFollower::SetCurve(const Varn::Math::Bezier& curves)
{
    m_curves = curves;
    m_lengths.resize(m_curves.GetCurveCount());
    for (size_t c = 0; c < m_curves.GetCurveCount(); ++c)
    {
        const Varn::Math::BezierCurve& curve = m_curves.GetCurve(c);
        float length = 0.0f;
        for (uint32_t i = 0; i < LENGTH_CHORDS; ++i)
            length += (curve.Evaluate(static_cast<float>(i + 1) * PARAMETER_STEP) -
                       curve.Evaluate(static_cast<float>(i) * PARAMETER_STEP))
                          .Length();
        m_lengths[c] = length;
    }
    m_index = 0;
    m_parameter = 0.0f;
    m_distance = 0.0f;
}

void BezierPathFollower::NextCurve()
{
    ++m_index;
    m_parameter = 0.0f;
    m_distance = 0.0f;
}

bool BezierPathFollower::Advance(float step, Varn::Math::Vector3<float>& point)
{
    if (!(step > BossMovers::EPSILON))
        return false;
    while (m_index < m_curves.GetCurveCount())
    {
        if (m_distance + step > m_lengths[m_index])
        {
            // The rest of the step goes on along the next curve.
            step = m_distance + step - m_lengths[m_index];
            NextCurve();
            continue;
        }
        const Varn::Math::BezierCurve& curve = m_curves.GetCurve(m_index);
        float t = m_parameter;
        while (t < 1.0f)
        {
            const WarcarVec3 p0 = curve.Evaluate(t);
            const float chord = (curve.Evaluate(t + PARAMETER_STEP) - p0).Length();
            if (step <= chord)
            {
                t += PARAMETER_STEP * step / chord;
                point = curve.Evaluate(t);
                m_distance += (point - p0).Length();
                m_parameter = t;
                return true;
            }
            m_distance += chord;
            t += PARAMETER_STEP;
            step -= chord;
        }
        NextCurve();
    }
    return false;
}

bool BezierPathFollower::PeekAhead(float step, Varn::Math::Vector3<float>& point)
{
    const uint64_t index = m_index;
    const float parameter = m_parameter;
    const float distance = m_distance;
    const bool found = Advance(step, point);
    m_index = index;
    m_parameter = parameter;
    m_distance = distance;
    return found;
}

float BezierPathFollower::GetCompletedFraction() const
{
    float total = 0.0f;
    float driven = m_distance;
    for (size_t i = 0; i < m_lengths.size(); ++i)
    {
        total += m_lengths[i];
        if (i < m_index)
            driven += m_lengths[i];
    }
    if (!(total > 0.0f))
        return IsFinished() && !m_lengths.empty() ? 1.0f : 0.0f;
    return std::min(driven / total, 1.0f);
}

// ---- BossWarcarMover ----
BossWarcarMover::BossWarcarMover() : m_fenceHitTime(GetLogicTime()), m_slowdownEnd(m_fenceHitTime) {}

void BossWarcarMover::OnBound(LuaInstance& /*record*/)
{
    const Varn::Entity self(m_entity);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (state)
    {
        if (MovementComp* movement = state->GetOrAdd<MovementComp>(self))
            movement->ResetRuntime();
    }
    if (HealthManager* health = m_world->GetHealthManager())
    {
        HealthComp immortal;
        immortal.m_isImmortal = true;
        health->CreateRecord(self, immortal);
    }

    // The warcar's box is the union of its parts' boxes.
    EntityService entities(m_world);
    Varn::Math::Aabb<float> box;
    for (const unsigned child : entities.GetChildren(m_entity, true))
    {
        const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(child));
        if (bounds.IsNull())
            continue;
        Varn::Math::Aabb<float> local;
        bounds.GetLocalAabb(local);
        box.Merge(local);
    }
    if (Varn::BoundsMemMgr* memory = m_world->GetBoundsMemMgr())
        memory->GetOrCreateBounds(self).SetLocalAabb(box);

    m_def = static_cast<const BossWarcarMoverDef*>(GetDefinition());

    FindService finder(m_world);
    for (uint32_t j = 0; j < WHEEL_COUNT; ++j)
    {
        const Varn::Vector<unsigned> found = finder.FindEntitiesByBlueprint(WarcarWheelBlueprints()[j]);
        if (found.empty())
        {
            WarcarReport("!entities.empty()", WARCAR_WHEEL_ENTITY_LINE);
            m_drivable = false;
            continue;
        }
        m_wheels[j] = found.front();
    }
    if (m_drivable)
        m_drivable = CheckWheelParts();

    // A warcar restored from a copy had its animations made for the world
    // and entity of the original: they are made again for this one, and
    // those that ran start again.
    Varn::Vector<Varn::IdString> wasRunning;
    for (const ManualAnimator* running : m_running)
        wasRunning.push_back(running->GetName());
    m_running.clear();
    m_animations.clear();
    const Varn::SharedPtr<Animations::EscortNoiseAnimator> escort =
        Varn::MakeShared<Animations::EscortNoiseAnimator>(m_entity, m_world);
    if (escort)
        m_animations.push_back(escort);
    for (const Varn::IdString name : wasRunning)
        for (const Varn::SharedPtr<ManualAnimator>& animator : m_animations)
            if (animator->GetName() == name && m_running.insert(animator.get()).second)
                animator->Start();
}

bool BossWarcarMover::CheckWheelParts()
{
    bool complete = true;
    const auto check = [this, &complete](const WarcarWheelBone& part)
    {
        Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(Varn::Entity(m_wheels[part.wheel]));
        if (skeleton == nullptr)
        {
            WarcarReport("skeleton != nullptr", part.skeletonLine);
            complete = false;
        }
        else if (skeleton->FindBone(Varn::IdString(part.bone)) == nullptr)
        {
            WarcarReport("bone != nullptr", part.boneLine);
            complete = false;
        }
    };
    for (const WarcarWheelBone& part : WARCAR_FRONT_SPIN)
        check(part);
    for (const WarcarWheelBone& part : WARCAR_STEERING)
        check(part);
    for (const WarcarWheelBone& part : WARCAR_REAR_SPIN)
        check(part);
    if (!complete && Varn::enable_logs)
        Varn::Log("The warcar misses parts of its wheels and stands still", VARN_SOURCE, __LINE__);
    return complete;
}

void BossWarcarMover::Update(float dt)
{
    if (!Bind())
        return;
    BreakCrossedFences();
    UpdateManualAnimations(dt);

    const float target = SpeedTarget();
    m_speed = (1.0f - 5.0f * dt) * m_speed + 5.0f * dt * target;
    const float step = m_speed * dt;
    if (!m_drivable)
        return;
    WarcarVec3 p;
    if (!m_path.Advance(step, p))
        return;
    Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    if (node == nullptr)
        return;
    const WarcarVec3 c = node->GetDerivedPosition();
    const WarcarVec3 d = p - c;
    const float moved = d.Length();
    const WarcarVec3 dir = Varn::Math::Normalised(d);
    node->SetPosition(p);

    const bool moving = moved > 0.1f;
    if (moving != m_moveEffectOn)
    {
        if (EffectService* effects = m_world->GetEffectService())
        {
            if (moving)
                effects->AttachEffects(m_entity, "move_effect");
            else
                effects->DestroyEffectsByType(m_entity, "move_effect");
        }
        m_moveEffectOn = moving;
    }
    if (!moving)
        return;
    node->SetOrientation(Varn::Math::LookRotation(dir));

    WarcarVec3 steering = dir;
    WarcarVec3 ahead;
    if (m_path.PeekAhead(20.0f * step, ahead))
        steering = Varn::Math::Normalised(ahead - c);
    TurnWheels(step, dt, steering, 0.5f * node->GetDerivedScale().x);
}

void BossWarcarMover::TurnWheels(float step, float dt, const Varn::Math::Vector3<float>& steering,
                                 float halfScale)
{
    // A wheel of no size cannot roll.
    const bool rolls = halfScale > BossMovers::EPSILON;
    const auto bone = [this](const WarcarWheelBone& part) -> Varn::Bone*
    {
        Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(Varn::Entity(m_wheels[part.wheel]));
        return skeleton != nullptr ? skeleton->FindBone(Varn::IdString(part.bone)) : nullptr;
    };
    const WarcarVec3 xAxis(1.0f, 0.0f, 0.0f);
    if (rolls)
    {
        const WarcarQuat spin =
            Varn::Math::AxisAngleDegrees(xAxis, -360.0f * step / (8.0f * WARCAR_PI * halfScale));
        for (const WarcarWheelBone& part : WARCAR_FRONT_SPIN)
            if (Varn::Bone* found = bone(part))
                found->SetOrientation(found->GetOrientation() * spin);
    }
    for (const WarcarWheelBone& part : WARCAR_STEERING)
    {
        Varn::Bone* found = bone(part);
        if (found == nullptr)
            continue;
        const WarcarVec3 s =
            Varn::Math::Normalised(found->GetDerivedTransform().orientation * WarcarVec3(0.0f, -1.0f, 0.0f));
        const float alpha = BossMovers::SignedAngle(s, steering, WarcarVec3(0.0f, 0.0f, 1.0f));
        const WarcarQuat current = found->GetOrientation();
        const WarcarQuat target =
            current * Varn::Math::AxisAngleDegrees(WarcarVec3(0.0f, 0.0f, -1.0f), alpha * 180.0f / WARCAR_PI);
        found->SetOrientation(BossMovers::Blend(current, target, dt));
    }
    if (rolls)
    {
        const WarcarQuat spin =
            Varn::Math::AxisAngleDegrees(xAxis, -360.0f * step / (14.68f * WARCAR_PI * halfScale));
        for (const WarcarWheelBone& part : WARCAR_REAR_SPIN)
            if (Varn::Bone* found = bone(part))
                found->SetOrientation(found->GetOrientation() * spin);
    }
}

float BossWarcarMover::SpeedTarget() const
{
    const MovementComp* movement = GetMovement();
    if (movement == nullptr || m_def == nullptr)
        return 0.0f;
    const float factor = m_rage ? m_def->m_fenceRageSlowdownFactor : m_def->m_fenceSlowdownFactor;
    const float slowed = factor * movement->m_speed;
    const float full = std::max(movement->m_currentSpeed, slowed);
    const float now = GetLogicTime();
    // A slow-down the warcar took (a damage pattern's) holds it at the slowed speed too.
    if (now < m_slowdownEnd || movement->m_speedFactor < 1.0f)
        return slowed;
    const float time = m_rage ? m_def->m_fenceRageSlowdownTime : m_def->m_fenceSlowdownTime;
    float k = time > 0.0f ? (now - m_fenceHitTime - time) / (0.5f * time) : 1.0f;
    k = std::clamp(k, 0.0f, 1.0f);
    return (1.0f - k) * slowed + k * full;
}

void BossWarcarMover::BreakCrossedFences()
{
    const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(m_entity));
    Varn::Physics* physics = m_world->GetPhysics();
    if (bounds.IsNull() || physics == nullptr || m_def == nullptr)
        return;
    Varn::Math::Aabb<float> box;
    bounds.GetWorldAabb(box);
    if (box.IsEmpty())
        return;
    PlayerService players(m_world);
    const Varn::Vector<unsigned> towers = players.GetTowersInRadius(m_entity, box.halfExtent.Length());
    if (towers.empty())
        return;
    Varn::Vector<WarcarFence> fences;
    CollectWarcarFences(*m_world, towers, fences);

    const float time = m_rage ? m_def->m_fenceRageSlowdownTime : m_def->m_fenceSlowdownTime;
    const uint32_t bossMask = CollisionGroupMask({"boss"});
    bool broke = false;
    for (const WarcarFence& fence : fences)
    {
        WarcarVec3 v = fence.b - fence.a;
        const float length = v.Length();
        v = Varn::Math::Normalised(v);
        Varn::PhysicsRayHit hit;
        Varn::PhysicsQueryResult result{&hit, 0, 1, nullptr};
        Varn::PhysicsFilterData filter;
        filter.word0 = bossMask;
        filter.word1 = Varn::Entity::INVALID_ID;
        filter.word2 = Varn::Entity::INVALID_ID;
        physics->LockRead();
        physics->Raycast(fence.a, v, length, filter, result);
        physics->UnlockRead();
        if (result.m_hitsNum <= 0)
            continue;
        m_world->Post(
            Varn::GetTypeId<BuildingsInfoKeeper>(),
            Varn::IntrusivePtr<Varn::Cms::Message>(new DisconnectTowersMsg(fence.tower, fence.other)));
        if (!m_def->m_fenceTowerBreakEffect.IsEmpty())
        {
            if (EffectManager* effects = m_world->GetEffectManager())
            {
                Varn::Math::Transform at;
                at.position = fence.a + v * hit.m_distance;
                effects->SpawnEffect(m_def->m_fenceTowerBreakEffect, at);
            }
        }
        broke = true;
    }
    if (!broke)
        return;
    if (!m_def->m_fenceBossBreakEffect.IsEmpty())
    {
        if (EffectManager* effects = m_world->GetEffectManager())
        {
            Varn::Entity made;
            effects->CreateEffect(made, Varn::Entity(m_entity), m_def->m_fenceBossBreakEffect,
                                  Varn::IdString(), Varn::IdString(), Varn::Math::Transform(), 0);
        }
    }
    m_fenceHitTime = GetLogicTime();
    m_slowdownEnd = m_fenceHitTime + time;
}

void BossWarcarMover::UpdateManualAnimations(float dt)
{
    for (auto it = m_running.begin(); it != m_running.end();)
    {
        ManualAnimator* animator = *it;
        animator->Update(dt);
        if (animator->IsFinished())
            it = m_running.erase(it);
        else
            ++it;
    }
}

void BossWarcarMover::ChangeSpline(const Varn::UtfString& name)
{
    const SplineRecord* spline = SplineLibrary::Instance().Find(name);
    if (spline == nullptr)
    {
        // An unknown route stops the warcar where it stands.
        WarcarReport("spline != nullptr", WARCAR_CHANGE_SPLINE_LINE);
        m_path.SetCurve(Varn::Math::Bezier());
        return;
    }
    Varn::Math::Bezier curves;
    BossMovers::BuildCurves(*spline, curves);
    if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity)))
    {
        if (!spline->m_points.empty())
            node->SetPosition(spline->m_points.front());
        node->Update();
    }
    if (curves.GetCurveCount() == 0)
    {
        WarcarReport("path.GetCurveCount() != 0", WARCAR_CHANGE_CURVES_LINE);
        m_path.SetCurve(Varn::Math::Bezier());
        return;
    }
    m_path.SetCurve(curves);
}

bool BossWarcarMover::IsMoving()
{
    return !m_path.IsFinished();
}

float BossWarcarMover::GetPathCompletedPct()
{
    return m_path.GetCompletedFraction();
}

void BossWarcarMover::StartManualAnimation(const Varn::UtfString& name)
{
    const Varn::IdString id(name);
    for (const Varn::SharedPtr<ManualAnimator>& animator : m_animations)
    {
        if (animator->GetName() != id)
            continue;
        if (m_running.insert(animator.get()).second)
            animator->Start();
        return;
    }
}

void BossWarcarMover::EndManualAnimation(const Varn::UtfString& name)
{
    if (Varn::enable_logs)
        WarcarReport((std::string("EndManualAnimation ") + name.c_str()).c_str(), WARCAR_END_ANIMATION_LINE);
    const Varn::IdString id(name);
    for (ManualAnimator* animator : m_running)
    {
        if (animator->GetName() == id)
        {
            animator->End();
            return;
        }
    }
}

void BossWarcarMover::SetInRageMode(bool rage)
{
    m_rage = rage;
}

void BossWarcarMover::DisconnectAllLaserFences(unsigned tower)
{
    const TowerInstance* record = m_world->FindTower(tower);
    if (record == nullptr)
        return;
    for (const LaserFenceData& link : record->GetFences())
    {
        if (link.m_fenceStatus != BuildingsInfoKeeper::CONNECTION_ESTABLISHED)
            continue;
        m_world->Post(
            Varn::GetTypeId<BuildingsInfoKeeper>(),
            Varn::IntrusivePtr<Varn::Cms::Message>(new DisconnectTowersMsg(tower, link.m_towerEnt)));
    }
}

Varn::Vector<unsigned> BossWarcarMover::GetBestTowerTargetsForSpline(const Varn::UtfString& name,
                                                                     float coreRadius, float pathRadius)
{
    Varn::Vector<unsigned> result;
    const SplineRecord* spline = SplineLibrary::Instance().Find(name);
    if (spline == nullptr)
    {
        WarcarReport("spline != nullptr", WARCAR_TARGET_SPLINE_LINE);
        return result;
    }
    Varn::Math::Bezier curves;
    BossMovers::BuildCurves(*spline, curves);
    if (curves.GetCurveCount() == 0)
    {
        WarcarReport("path.GetCurveCount() != 0", WARCAR_TARGET_CURVES_LINE);
        return result;
    }
    Varn::Vector<WarcarVec3> samples;
    PathPoints::SampleSpline(samples, curves, 1.1f, 1.5f, 4.0f);

    // Scores in the order the towers first scored.
    Varn::Vector<std::pair<unsigned, double>> scores;
    std::unordered_map<unsigned, size_t> slots;
    const auto add = [&scores, &slots](unsigned tower, double score)
    {
        const auto found = slots.emplace(tower, scores.size());
        if (found.second)
            scores.emplace_back(tower, 0.0);
        scores[found.first->second].second += score;
    };

    PlayerService players(m_world);
    Varn::Vector<WarcarFence> fences;
    CollectWarcarFences(*m_world, players.GetAllTowers(), fences);
    for (const WarcarFence& fence : fences)
    {
        for (size_t j = 0; j + 1 < samples.size(); ++j)
        {
            if (!SegmentsIntersect2D(fence.a, fence.b, samples[j], samples[j + 1]))
                continue;
            add(fence.tower, 10.0);
            add(fence.other, 10.0);
        }
    }

    EntityService entities(m_world);
    for (size_t j = 0; j < samples.size(); j += 15)
        for (const unsigned tower : players.GetTowersInRadius(samples[j], pathRadius))
            add(tower, WarcarContainsAntiAir(entities.GetType(tower)) ? 30.0 : 5.0);

    MissionService* mission = m_world->GetMissionService();
    const unsigned core = mission != nullptr ? mission->GetCoreId() : unsigned(NO_ENTITY);
    for (const unsigned tower : players.GetTowersInRadius(core, coreRadius))
        add(tower, WarcarContainsAntiAir(entities.GetType(tower)) ? 140.0 : 20.0);

    std::stable_sort(scores.begin(), scores.end(),
                     [](const std::pair<unsigned, double>& a, const std::pair<unsigned, double>& b)
                     { return a.second > b.second; });
    for (const auto& scored : scores)
        result.push_back(scored.first);
    return result;
}

unsigned BossWarcarMover::SpawnAtRandomPointAroundEntity(const Varn::UtfString& blueprint, unsigned entity,
                                                         float minimum, float maximum)
{
    const Varn::Node* node = m_world->GetNode(Varn::Entity(entity));
    if (node == nullptr)
        return NO_ENTITY;
    Varn::Random::Engine& engine = Varn::Random::GetEngine();
    const float distance = minimum + Varn::Math::RandomUnitFloat(engine) * (maximum - minimum);
    const float angle = 2.0f * WARCAR_PI * Varn::Math::RandomUnitFloat(engine);
    // Around the entity, at the drop height above the ground plane.
    const WarcarVec3 centre = node->GetDerivedPosition();
    Varn::Math::Transform at;
    at.position =
        WarcarVec3(centre.x + distance * std::cos(angle), centre.y + distance * std::sin(angle), 100.0f);
    return m_world->CreateRootEntityFromBlueprint(Varn::IdString(blueprint).GetValue(), at, 0).id;
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::BossWarcarMoverDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::BossWarcarMoverDef, Tarvik::BehaviourDef>();
    type->AddField("fence_tower_break_effect", &Tarvik::BossWarcarMoverDef::m_fenceTowerBreakEffect);
    type->AddField("fence_boss_break_effect", &Tarvik::BossWarcarMoverDef::m_fenceBossBreakEffect);
    type->AddField("fence_slowdown_time", &Tarvik::BossWarcarMoverDef::m_fenceSlowdownTime);
    type->AddField("fence_slowdown_factor", &Tarvik::BossWarcarMoverDef::m_fenceSlowdownFactor);
    type->AddField("fence_rage_slowdown_time", &Tarvik::BossWarcarMoverDef::m_fenceRageSlowdownTime);
    type->AddField("fence_rage_slowdown_factor", &Tarvik::BossWarcarMoverDef::m_fenceRageSlowdownFactor);
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(
    (Tarvik::BossMovers::RegisterTypes<Tarvik::BossWarcarMover, Tarvik::BossWarcarMoverDef>))
