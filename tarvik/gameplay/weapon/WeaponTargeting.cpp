// How a weapon that no player steers chooses its target each step: the
// weapon's controller either follows one of the owner's turrets or searches
// on its own from the weapon's first muzzle.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/weapon/TargetSearch.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Frustum.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"

#include <cmath>

namespace Tarvik
{
// Named apart: sources are compiled in batches that share one anonymous
// namespace.
namespace TargetingParts
{
using Vec3 = Varn::Math::Vector3<float>;

constexpr uint32_t NO_TARGET = Varn::Entity::INVALID_ID;
constexpr float PI = 3.1415927f;
// The in-sight search starts this far past the nearest range.
constexpr float NEAR_OFFSET = 0.001f;
constexpr int32_t MAX_RAY_HITS = 16;

uint32_t PhysicsGroupBit(const char* name)
{
    uint8_t id = 0;
    if (!Varn::Physics::FindGroupId(Varn::UtfString(name), id))
        return 0;
    return 1u << (id % 32u);
}

// What blocks a line of fire: the level and its buildings.
uint32_t SightBlockers()
{
    return PhysicsGroupBit("world") | PhysicsGroupBit("world_blocker") | PhysicsGroupBit("chunk") |
           PhysicsGroupBit("chunk_builder");
}

// The nearest hit of one ray; false when nothing was hit.
bool CastRay(Varn::Physics& physics, const Vec3& from, const Vec3& direction, float length, uint32_t groups,
             uint32_t skip, Varn::PhysicsRayHit& nearest)
{
    Varn::PhysicsFilterData filter;
    filter.word0 = groups;
    filter.word1 = skip;
    filter.word2 = 0xFFFFFFFFu;
    Varn::PhysicsRayHit hits[MAX_RAY_HITS];
    Varn::PhysicsQueryResult result{hits, 0, MAX_RAY_HITS, nullptr};
    physics.LockRead();
    physics.Raycast(from, direction, length, filter, result);
    physics.UnlockRead();
    const Varn::PhysicsRayHit* best = nullptr;
    for (int32_t i = 0; i < result.m_hitsNum; ++i)
    {
        if (best == nullptr || hits[i].m_distance < best->m_distance)
            best = &hits[i];
    }
    if (best == nullptr)
        return false;
    nearest = *best;
    return true;
}

// The position in the controller's target list of the first listed type the
// mask has; the list's size when it has none.
size_t TypePriority(const TargetMask& targets, uint64_t types)
{
    for (size_t i = 0; i < targets.m_ids.size(); ++i)
    {
        const uint32_t bit = targets.m_ids[i];
        if (bit < 64 && (types & (uint64_t(1) << bit)) != 0)
            return i;
    }
    return targets.m_ids.size();
}

// A search from one muzzle (or one missile).
class ManualSearch
{
public:
    ManualSearch(World& world, const TargetSearchSettings& settings, uint32_t owner, uint32_t ownerTeam,
                 const Varn::Math::Transform& muzzle)
        : m_world(world), m_settings(settings), m_owner(owner), m_ownerTeam(ownerTeam), m_muzzle(muzzle),
          m_state(world.GetEntitiesState())
    {
        m_axisX = muzzle.orientation * Vec3(1.0f, 0.0f, 0.0f);
    }

    // A listed type, not of the owner's side, with an aim position strictly
    // between the ranges and, when asked, in the muzzle's line of fire.
    bool IsValid(uint32_t entity, Vec3* position = nullptr) const
    {
        if (entity == NO_TARGET || entity == m_owner || !m_state ||
            !m_world.IsEntityAlive(Varn::Entity(entity)))
            return false;
        const TypeComp* type = m_state->Get<TypeComp>(Varn::Entity(entity));
        const TeamComp* team = m_state->Get<TeamComp>(Varn::Entity(entity));
        if (type == nullptr || team == nullptr || (team->m_team & m_ownerTeam) != 0)
            return false;
        if (IsUnlisted(type->m_types))
            return false;
        TurretManager* turrets = m_world.GetTurretManager();
        Vec3 aim;
        if (turrets == nullptr || !turrets->GetTargetPosition(entity, aim))
            return false;
        const float distance = (aim - m_muzzle.position).Length();
        if (!(distance > m_settings.rangeMin && distance < m_settings.rangeMax))
            return false;
        if (m_settings.checkVisibility && !IsVisible(aim, distance))
            return false;
        if (position != nullptr)
            *position = aim;
        return true;
    }

    // The first object along the muzzle's forward axis between the ranges,
    // when it is a listed type of the other side.
    uint32_t FindAlongAxis() const
    {
        Varn::Physics* physics = m_world.GetPhysics();
        const float length = m_settings.rangeMax - m_settings.rangeMin;
        if (physics == nullptr || !(length > 0.0f))
            return NO_TARGET;
        Varn::PhysicsRayHit hit;
        if (!CastRay(*physics, m_muzzle.position + m_axisX * m_settings.rangeMin, m_axisX, length,
                     0xFFFFFFFFu, m_owner, hit) ||
            hit.m_object == nullptr)
            return NO_TARGET;
        const uint32_t entity = hit.m_object->GetEntity();
        const TypeComp* type = m_state ? m_state->Get<TypeComp>(Varn::Entity(entity)) : nullptr;
        const TeamComp* team = m_state ? m_state->Get<TeamComp>(Varn::Entity(entity)) : nullptr;
        if (type == nullptr || team == nullptr || (team->m_team & m_ownerTeam) != 0 ||
            IsUnlisted(type->m_types))
            return NO_TARGET;
        return entity;
    }

private:
    bool IsUnlisted(uint64_t types) const
    {
        return m_settings.targets == nullptr ||
               TypePriority(*m_settings.targets, types) == m_settings.targets->m_ids.size();
    }

    bool IsVisible(const Vec3& aim, float distance) const
    {
        Varn::Physics* physics = m_world.GetPhysics();
        if (physics == nullptr || !(distance > 0.0f))
            return true;
        Varn::PhysicsRayHit hit;
        return !CastRay(*physics, m_muzzle.position, (aim - m_muzzle.position) * (1.0f / distance), distance,
                        SightBlockers(), m_owner, hit);
    }

    World& m_world;
    const TargetSearchSettings m_settings;
    uint32_t m_owner;
    uint32_t m_ownerTeam;
    Varn::Math::Transform m_muzzle;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
    Vec3 m_axisX;
};

// The target of a weapon that follows a turret: the turret's while its
// status is far enough for the shoot mode.
uint32_t TurretTarget(World* world, const WeaponInstance& instance, const TurretWeaponController& controller)
{
    TurretManager* turrets = world != nullptr ? world->GetTurretManager() : nullptr;
    const TurretState* state =
        turrets != nullptr ? turrets->GetTurretMemMgr().FindTurret(instance.GetOwner(), controller.m_turret)
                           : nullptr;
    if (state == nullptr)
        return NO_TARGET;
    int32_t needed = TurretState::STATUS_UNKNOWN;
    if (instance.GetShootMode() == SHOOT_IN_RANGE)
        needed = TurretState::STATUS_IN_RANGE;
    else if (instance.GetShootMode() == SHOOT_ON_AIM)
        needed = TurretState::STATUS_ON_AIM;
    if (state->m_lastStatus < needed || state->m_target < 0)
        return NO_TARGET;
    return static_cast<uint32_t>(state->m_target);
}

// The muzzle's world transform: the owner's bone or attachment named by the
// weapon's first muzzle. False when there is none.
bool FindFirstMuzzle(World& world, const WeaponInstance& instance, Varn::Math::Transform& muzzle)
{
    const Varn::Vector<Muzzle>* muzzles = instance.GetMuzzles();
    if (muzzles == nullptr || muzzles->empty() || muzzles->front().m_attachment.GetValue() == 0)
        return false;
    Varn::SkeletonManager* skeletons = world.GetSkeletonManager();
    Varn::SkeletonInstance* skeleton =
        skeletons != nullptr ? skeletons->GetSkeleton(Varn::Entity(instance.GetOwner())) : nullptr;
    const Varn::Bone* bone =
        skeleton != nullptr ? skeleton->FindNode(muzzles->front().m_attachment) : nullptr;
    if (bone == nullptr)
        return false;
    muzzle = bone->GetWorldTransform();
    return true;
}

uint32_t ManualTarget(World& world, WeaponInstance& instance, const ManualWeaponController& controller)
{
    const float now = GetLogicTime();
    uint32_t target = instance.GetTarget();
    if (now < instance.GetTargetSearchEnd())
        return target;

    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    const TeamComp* team = state ? state->Get<TeamComp>(Varn::Entity(instance.GetOwner())) : nullptr;
    Varn::Math::Transform muzzle;
    if (team != nullptr && FindFirstMuzzle(world, instance, muzzle))
    {
        TargetSearchSettings settings;
        settings.rangeMin = controller.m_rangeMin;
        settings.rangeMax = controller.m_rangeMax;
        settings.horizonFov = controller.m_horizonFov;
        settings.verticalFov = controller.m_verticalFov;
        settings.checkVisibility = controller.m_checkTargetVisibility;
        settings.targets = &controller.m_target;
        const ManualSearch search(world, settings, instance.GetOwner(), team->m_team, muzzle);
        switch (instance.GetShootMode())
        {
        case SHOOT_IN_RANGE:
            if (!search.IsValid(target))
                target = FindBestTarget(world, settings, team->m_team, muzzle, false);
            break;
        case SHOOT_ON_AIM:
            target = search.FindAlongAxis();
            break;
        case SHOOT_IN_SIGHT:
            // A weapon still cooling down or in a burst keeps its target.
            if (!instance.IsCooldownActive() && !instance.IsBusy())
                target = FindBestTarget(world, settings, team->m_team, muzzle, true);
            break;
        default:
            break;
        }
    }
    // The window keeps its length: a missing muzzle still waits for the next.
    const float length = instance.GetTargetSearchEnd() - instance.GetTargetSearchStart();
    instance.SetTargetSearchWindow(now, now + length);
    return target;
}
} // namespace TargetingParts

uint32_t FindBestTarget(World& world, const TargetSearchSettings& settings, uint32_t team,
                        const Varn::Math::Transform& from, bool inView)
{
    using namespace TargetingParts;
    const AimService* aim = world.GetAimService();
    if (aim == nullptr || settings.targets == nullptr || settings.targets->m_ids.empty())
        return NO_TARGET;
    AimSearchParams params;
    params.origin = from.position;
    params.minRange = settings.rangeMin;
    params.maxRange = settings.rangeMax;
    params.selection = 1;
    params.excludedTeams = team;
    for (const uint32_t bit : settings.targets->m_ids)
        params.typeFilter.push_back(bit);
    uint32_t entity = NO_TARGET;
    float distance = 0.0f;
    if (!inView)
    {
        const bool found = aim->FindTargetInSphere(params, entity, distance, settings.checkVisibility);
        return found ? entity : NO_TARGET;
    }
    // The view from the transform along its X axis (up Z, side Y): past the
    // near plane, before the far one, within half of each field of view.
    const float nearDistance = settings.rangeMin + NEAR_OFFSET;
    const Varn::Math::Frustum<float> view = Varn::Math::BuildFrustumPlanes(
        from.position, from.orientation * Vec3(1.0f, 0.0f, 0.0f), from.orientation * Vec3(0.0f, 0.0f, 1.0f),
        from.orientation * Vec3(0.0f, 1.0f, 0.0f), nearDistance, settings.rangeMax,
        nearDistance * std::tan(settings.verticalFov * PI / 360.0f),
        nearDistance * std::tan(settings.horizonFov * PI / 360.0f));
    for (int i = 0; i < Varn::Math::Frustum<float>::PLANE_COUNT; ++i)
    {
        const Varn::Math::Plane<float>& plane = view.planes[i];
        params.frustum[i][0] = plane.normal.x;
        params.frustum[i][1] = plane.normal.y;
        params.frustum[i][2] = plane.normal.z;
        params.frustum[i][3] = plane.d;
    }
    return aim->FindTargetInFrustum(params, entity, distance, settings.checkVisibility) ? entity : NO_TARGET;
}

void WeaponManager::UpdateTargeting(WeaponInstance& instance)
{
    using namespace TargetingParts;
    const WeaponController* controller = instance.GetController();
    if (instance.GetShootMode() == SHOOT_ALWAYS || controller == nullptr || m_world == nullptr)
        return;
    uint32_t target = NO_TARGET;
    switch (controller->m_kind)
    {
    case WeaponController::KIND_TURRET:
        target = TurretTarget(m_world, instance, static_cast<const TurretWeaponController&>(*controller));
        break;
    case WeaponController::KIND_MANUAL:
        target = ManualTarget(*m_world, instance, static_cast<const ManualWeaponController&>(*controller));
        break;
    default:
        // The plain record chooses nothing: the target stays as given.
        return;
    }
    instance.SetTarget(target);
    instance.SetRequestedMode(target != NO_TARGET ? WeaponInstance::MODE_FIRE : WeaponInstance::MODE_IDLE);
}
} // namespace Tarvik
