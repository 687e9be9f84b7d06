// Separation regions (the places steered units keep away from) and queueing
// behind slower friends.
#include "tarvik/gameplay/system/MoveSystem.h"

#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/system/MoveSystemMsgs.h"
#include "varn/HashString.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/Primitive.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/math/Aabb.h"
#include "varn/math/Orientation.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace Tarvik
{
namespace
{
using RegionVec3 = Varn::Math::Vector3<float>;

constexpr float REGION_SMALL = 1.1920929e-7f;
constexpr float REGION_PI = 3.14159265358979f;
// A building whose top is below this has collapsed: its region goes.
constexpr float REGION_COLLAPSED_HEIGHT = 30.0f;
constexpr float REGION_TEAM_RADIUS = 60.0f;
// Full opening angles (radians) of the cone in front of a unit that keeps
// only the regions ahead.
constexpr float REGION_TEAM_CONE = 3.3f;
constexpr float REGION_CONE = 2.3f;
constexpr float QUEUE_RAY_LENGTH = 6.0f;
constexpr float QUEUE_TURN_DEGREES = 45.0f;

// The region entity's world position: its scene node's.
bool RegionPosition(const MoveSystem& system, uint32_t entity, RegionVec3& position)
{
    const Varn::Node* node = system.FindNode(entity);
    if (node == nullptr)
        return false;
    position = node->GetPosition();
    return true;
}

RegionVec3 RegionTurnedAboutZ(const RegionVec3& v, float degrees)
{
    const float radians = degrees * REGION_PI / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return RegionVec3(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
}

bool RegionIsZero(const RegionVec3& v)
{
    return std::fabs(v.x) <= REGION_SMALL && std::fabs(v.y) <= REGION_SMALL && std::fabs(v.z) <= REGION_SMALL;
}

// The highest top of the world boxes of the entity and of what it owns;
// false when none of them has bounds.
bool RegionBuildingTop(World& world, uint32_t entity, float& top)
{
    Varn::BoundsMemMgr* bounds = world.GetBoundsMemMgr();
    if (bounds == nullptr)
        return false;
    Varn::Vector<Varn::Entity> parts;
    parts.push_back(Varn::Entity(entity));
    if (Varn::OwnershipManager* ownership = world.GetOwnershipManager())
        ownership->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(entity), parts, true);
    bool found = false;
    top = -std::numeric_limits<float>::max();
    for (const Varn::Entity part : parts)
    {
        for (uint32_t index = 0;; ++index)
        {
            const Varn::BoundsHandle handle = bounds->GetNthBounds(part, index);
            if (handle.IsNull())
                break;
            Varn::Math::Aabb<float> box;
            handle.GetWorldAabb(box);
            top = std::max(top, box.center.z + box.halfExtent.z);
            found = true;
        }
    }
    return found;
}

// The collision group of ground units.
bool QueueGroundUnitGroup(uint8_t& group)
{
    static const CollisionGroupName groundUnit("ground_unit");
    return groundUnit.Find(group);
}

// The physics read lock for a scope.
class QueueReadLock
{
public:
    explicit QueueReadLock(Varn::Physics& physics) : m_physics(physics) { m_physics.LockRead(); }
    ~QueueReadLock() { m_physics.UnlockRead(); }
    QueueReadLock(const QueueReadLock&) = delete;
    QueueReadLock& operator=(const QueueReadLock&) = delete;

private:
    Varn::Physics& m_physics;
};
} // namespace

// ---- Regions ----

void MoveSystem::OnAddSeparationRegionMsg(const AddSeparationRegionMsg& message)
{
    if (m_regions.find(message.m_entity) != m_regions.end())
        return;
    m_regionOctree->Insert(message.m_entity, message.m_position);
    SeparationRegion region;
    region.entity = message.m_entity;
    region.position = message.m_position;
    region.dynamic = message.m_dynamic;
    region.radius = message.m_radius;
    m_regions.emplace(message.m_entity, region);
    if (m_regionCursor == m_regions.end())
        m_regionCursor = m_regions.begin();
}

void MoveSystem::UpdateSeparationRegions()
{
    if (m_regionCursor == m_regions.end())
        m_regionCursor = m_regions.begin();

    const bool anyDynamic =
        std::any_of(m_regions.begin(), m_regions.end(),
                    [](const RegionMap::value_type& entry) { return entry.second.dynamic; });
    if (anyDynamic)
    {
        // Every item of the octree is a region's: removing them all empties it.
        for (const RegionMap::value_type& entry : m_regions)
            m_regionOctree->Remove(entry.first);
        for (const RegionMap::value_type& entry : m_regions)
        {
            const Varn::Node* node = FindNode(entry.first);
            if (node != nullptr)
                m_regionOctree->Insert(entry.first, node->GetDerivedPosition());
        }
    }

    if (m_regions.empty())
        return;
    World* world = GetWorld();
    BehaviourManager* behaviours = world != nullptr ? world->GetBehaviourManager() : nullptr;
    const uint32_t entity = m_regionCursor->first;
    float top = 0.0f;
    if (behaviours != nullptr &&
        behaviours->FindBehaviour(entity, Varn::HashString("BuildingDef")) != nullptr &&
        RegionBuildingTop(*world, entity, top) && top < REGION_COLLAPSED_HEIGHT)
    {
        m_regionOctree->Remove(entity);
        m_regionCursor = m_regions.erase(m_regionCursor);
    }
    else
        ++m_regionCursor;
}

void MoveSystem::SeparationRegionAvoidance(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    const RegionVec3& pos = frame.transform.position;
    m_neighbours.clear();
    Octree<uint32_t>::Sphere sphere{120.0f, pos};
    m_regionOctree->QuerySphere(sphere, [this](uint32_t entity) { m_neighbours.push_back(entity); });

    const RegionVec3 forward = frame.transform.orientation * RegionVec3(1.0f, 0.0f, 0.0f);
    Varn::EntitiesState* state = State();
    const bool teams = state != nullptr && Varn::EntitiesState::TypeIndexOf<TeamComp>() >= 0;
    float radius = (movement.m_types & MovementComp::MOVE_NOISE) != 0 ? 40.0f
                   : movement.m_angleSpeed >= 100.0f                  ? 45.0f
                                                                      : 80.0f;
    for (const uint32_t region : m_neighbours)
    {
        RegionVec3 p;
        if (!RegionPosition(*this, region, p))
            continue;
        p.z = pos.z;
        const RegionVec3 d = pos - p;
        const float n = d.Length();
        const bool hasTeam = teams && state->Get<TeamComp>(Varn::Entity(region)) != nullptr;
        if (hasTeam)
            radius = REGION_TEAM_RADIUS;
        const SeparationRegion& record = m_regions.emplace(region, SeparationRegion{region}).first->second;
        if (record.radius > 0.0f)
            radius = record.radius;
        if (movement.m_frontRegionsOnly)
        {
            const float cone = hasTeam ? REGION_TEAM_CONE : REGION_CONE;
            if (Varn::Math::Normalised(p - pos).Dot(forward) < std::cos(cone * 0.5f))
                continue;
        }
        if (n > radius)
            continue;
        if (n > 0.0f)
            movement.m_regionAvoidance += Varn::Math::Normalised(d) * ((radius - n) / n);
        else
        {
            // On the very centre there is no direction away: back off along
            // the unit's own heading, as hard as from a hair in front of it.
            movement.m_regionAvoidance += RegionVec3(-forward.x, -forward.y, 0.0f) * radius;
        }
        if (m_showSeparationRegions.load())
        {
            Varn::CylinderParams params;
            params.axis = RegionVec3(0.0f, 0.0f, -1.0f);
            params.base = p;
            params.radius = radius;
            params.length = 10.0f;
            const Varn::Math::Vector4<float> cyan(0.0f, 1.0f, 1.0f, 1.0f);
            Varn::DebugPrimitiveRenderer::GetInstance().AddCylinder(params, cyan, cyan, 0);
        }
    }

    // Never turn away by more than twice the unit's turn speed.
    const float angle = (std::atan2(movement.m_regionAvoidance.y, movement.m_regionAvoidance.x) -
                         std::atan2(forward.y, forward.x)) *
                        180.0f / REGION_PI;
    const float signedAngle = std::remainder(angle, 360.0f);
    if (!RegionIsZero(movement.m_regionAvoidance) && std::fabs(signedAngle) > 2.0f * movement.m_angleSpeed)
    {
        const RegionVec3 turned = RegionTurnedAboutZ(forward, 2.0f * movement.m_angleSpeed);
        movement.m_regionAvoidance = signedAngle < 0.0f ? -turned : turned;
    }
    const float weight = movement.m_separationWeight * movement.m_speed;
    movement.m_steeringForce.x += weight * movement.m_regionAvoidance.x;
    movement.m_steeringForce.y += weight * movement.m_regionAvoidance.y;
    movement.m_steeringForce.z = 0.0f;
}

// ---- Queueing ----

void MoveSystem::UnitSlowDown(UnitFrame& frame, const Varn::BoundsHandle* bounds)
{
    MovementComp& movement = frame.movement;
    const RegionVec3& pos = frame.transform.position;
    const RegionVec3 v = Varn::Math::Normalised(movement.m_velocity);
    const RegionVec3 s = Varn::Math::Normalised(movement.m_steeringForce);
    RegionVec3 look = v * 4.0f + s;
    if (look.Length() <= 0.001f)
        return;
    look = Varn::Math::Normalised(look);

    float reach = 10.0f;
    if (bounds != nullptr)
    {
        Varn::Math::Aabb<float> box;
        bounds->GetWorldAabb(box);
        const RegionVec3 e = box.halfExtent * 1.5f;
        reach = std::min(20.0f, std::max(4.0f, std::max(e.x, e.y)));
    }
    const RegionVec3 origin = pos + v * (reach * 0.5f) + RegionVec3(0.0f, 0.0f, 1.0f);

    World* world = GetWorld();
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    Varn::EntitiesState* state = State();
    uint8_t groundUnits = 0;
    if (physics == nullptr || state == nullptr || !QueueGroundUnitGroup(groundUnits) ||
        Varn::EntitiesState::TypeIndexOf<TeamComp>() < 0)
        return;
    const TeamComp* ownTeam = state->Get<TeamComp>(Varn::Entity(frame.entity));
    if (ownTeam == nullptr)
        return;

    // The unit's owner's objects (the unit's own without an owner) are not
    // in the way.
    uint32_t skipped = frame.entity;
    if (Varn::OwnershipManager* ownership = world->GetOwnershipManager())
    {
        const Varn::Entity owner = ownership->GetOwnershipMemMgr().GetOwner(Varn::Entity(frame.entity));
        if (owner.IsValid())
            skipped = owner.id;
    }
    Varn::PhysicsFilterData filter;
    filter.word0 = 1u << groundUnits;
    filter.word1 = skipped;
    filter.word2 = 0xFFFFFFFFu;
    if (Varn::OwnershipManager* ownership = world->GetOwnershipManager())
        filter.word2 = ownership->GetOwnershipMemMgr().GetEntityGroup(Varn::Entity(skipped));

    const RegionVec3 directions[3] = {look, RegionTurnedAboutZ(look, QUEUE_TURN_DEGREES),
                                      RegionTurnedAboutZ(look, -QUEUE_TURN_DEGREES)};
    QueueReadLock lock(*physics);
    for (const RegionVec3& direction : directions)
    {
        Varn::PhysicsRayHit hits[16];
        Varn::PhysicsQueryResult result{hits, 0, 16, nullptr};
        physics->Raycast(origin, direction, QUEUE_RAY_LENGTH, filter, result, nullptr);
        for (int32_t i = 0; i < result.m_hitsNum; ++i)
        {
            const Varn::PhysicsRayHit& hit = hits[i];
            if (hit.m_object == nullptr || hit.m_object->GetGroupId() != groundUnits)
                continue;
            const uint32_t other = hit.m_object->GetEntity();
            if (other == frame.entity)
                continue;
            const Varn::Node* node = FindNode(other);
            const MovementComp* otherMovement = FindMovement(other);
            const TeamComp* team = state->Get<TeamComp>(Varn::Entity(other));
            if (node == nullptr || otherMovement == nullptr || team == nullptr ||
                team->m_team != ownTeam->m_team)
                continue;
            if (Varn::Math::Normalised(movement.m_velocity).Dot(pos - node->GetPosition()) >= 0.0f)
                continue;
            const float distance = (hit.m_position - origin).Length();
            movement.m_currentSpeed = std::max(1.0f, distance / QUEUE_RAY_LENGTH * otherMovement->m_speed);
            if (movement.m_acceleration == 0.0f)
                movement.m_acceleration = movement.m_speed / 6.0f;
        }
    }
}
} // namespace Tarvik
