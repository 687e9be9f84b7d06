// Spots: free places where units that reached the core or the end of their
// path stand and shoot from. The planner searches rings of candidates around
// a point, reserves the chosen spot for the unit (or its formation's leader)
// and marks it; spots keep other units at a distance until released.
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/game/AimVolume.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Tarvik
{
namespace
{
using SpotVec3 = Varn::Math::Vector3<float>;

constexpr float SPOT_RING_STEP_ANGLE = 0.314f;
constexpr int32_t SPOT_RING_COUNT = 10;
constexpr int32_t SPOT_RING_CANDIDATES = 19;
constexpr float SPOT_CORE_RING = 20.0f;
constexpr float SPOT_CORE_RING_LARGE = 38.0f;
// Units larger than this take the first free candidate of a ring.
constexpr int32_t SPOT_LARGE_UNIT = 8;
// Core candidates keep this much beyond the clearance from the core point.
constexpr float SPOT_CORE_CLEARANCE = 20.0f;
// A unit faster than this never takes a core spot straight ahead of it.
constexpr float SPOT_MOVING_SPEED = 2.0f;
constexpr float SPOT_AHEAD_DEGREES = 15.0f;
constexpr float SPOT_RANGE_MARGIN = 6.0f;
// Half the opening of the cone of map candidates beside the way.
constexpr float SPOT_SIDE_CONE = 0.3f;
constexpr float SPOT_PROBE_HEIGHT = 4.0f;
constexpr uint16_t SPOT_BAD_NODE_FLAGS = 0x32;
constexpr float SPOT_MAP_RETRY_DELAY = 0.1f;
constexpr float SPOT_CORE_SEPARATION = 10.0f;
constexpr float SPOT_MAP_SEPARATION = 11.0f;
constexpr float SPOT_CORE_TURN_RATE = 0.1f;
constexpr float SPOT_CORE_TURN_TOLERATION = 0.5f;
constexpr uint32_t SPOT_CORE_TYPES =
    MovementComp::MOVE_SPOT_MOVE | MovementComp::MOVE_SEPARATION | MovementComp::MOVE_ARRIVE;
constexpr uint32_t SPOT_MAP_TYPES = SPOT_CORE_TYPES | MovementComp::MOVE_FLOOR_CHECK;
const char* const SPOT_CIRCLE_MESH = "meshes/misc/circle.mesh";
const char* const SPOT_SHOOTING_MARKER = "effects/misc/artillery_marker_shooting_spot";

uint32_t SpotGroupBit(const char* name)
{
    return 1u << (Varn::Physics::GroupIdFromName(Varn::UtfString(name)) % 32u);
}

uint32_t SpotGroundMask()
{
    static const uint32_t mask = SpotGroupBit("world") | SpotGroupBit("world_blocker");
    return mask;
}

uint32_t SpotReachMask()
{
    static const uint32_t mask = SpotGroundMask() | SpotGroupBit("destructible");
    return mask;
}

int32_t SpotClearance(int32_t unitSize)
{
    return std::min(std::max(unitSize, 3), 10);
}

SpotVec3 SpotNormalised(const SpotVec3& v)
{
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : SpotVec3(0.0f, 0.0f, 0.0f);
}

float SpotDot(const SpotVec3& a, const SpotVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool SpotTooClose(const PathPlannerSystem::UnitSpots& spots, const SpotVec3& at, float radius)
{
    for (const PathPlannerSystem::UnitSpot& spot : spots)
        if ((at - spot.position).Length() < radius + spot.radius)
            return true;
    return false;
}

bool SpotHeldBy(const PathPlannerSystem::UnitSpots& spots, uint32_t unit)
{
    for (const PathPlannerSystem::UnitSpot& spot : spots)
        if (spot.unit == unit)
            return true;
    return false;
}

// The angle about the z axis between the two directions, in degrees.
float SpotHeadingDifference(const SpotVec3& a, const SpotVec3& b)
{
    float difference = std::atan2(a.y, a.x) - std::atan2(b.y, b.x);
    const float pi = 3.14159265358979f;
    while (difference > pi)
        difference -= 2.0f * pi;
    while (difference < -pi)
        difference += 2.0f * pi;
    return std::fabs(difference) * 180.0f / pi;
}

bool SpotPosition(World* world, uint32_t entity, SpotVec3& out)
{
    Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(entity)) : nullptr;
    if (node == nullptr)
        return false;
    out = node->UpdateAndGetDerivedPosition();
    return true;
}

// The centre of the entity's world bounds, or where its node stands when it
// has no bounds; false for an entity that is gone.
bool SpotEntityCentre(World* world, uint32_t entity, SpotVec3& out)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(entity)))
        return false;
    const Varn::BoundsHandle bounds = world->GetBounds(Varn::Entity(entity));
    if (!bounds.IsNull())
    {
        Varn::Math::Aabb<float> box;
        bounds.GetWorldAabb(box);
        if (!box.IsEmpty())
        {
            out = box.center;
            return true;
        }
    }
    return SpotPosition(world, entity, out);
}

void SpotDestroyMarker(World* world, int32_t marker)
{
    if (marker == -1 || world == nullptr)
        return;
    const Varn::Entity entity(static_cast<uint32_t>(marker));
    if (world->IsEntityAlive(entity))
        world->DestroyEntity(entity);
}
} // namespace

void PathPlannerSystem::RegisterSpotHandlers()
{
    RegisterHandler(Varn::GetTypeId<FindAndRemoveUnitFromPathMsg>(), [this](Varn::Cms::Message& message)
                    { AnnounceUnitLeftPath(static_cast<const FindAndRemoveUnitFromPathMsg&>(message).m_unitId); });
    RegisterHandler(Varn::GetTypeId<FindSpotAtCoreMsg>(), [this](Varn::Cms::Message& message)
                    { OnFindSpotAtCoreMsg(static_cast<const FindSpotAtCoreMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<FindSpotOnMapMsg>(), [this](Varn::Cms::Message& message)
                    { OnFindSpotOnMapMsg(static_cast<const FindSpotOnMapMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<FindArtillerySpotOnMapMsg>(), [this](Varn::Cms::Message& message)
                    { OnFindArtillerySpotOnMapMsg(static_cast<const FindArtillerySpotOnMapMsg&>(message)); });
}

uint32_t PathPlannerSystem::SpotHolder(uint32_t unit) const
{
    World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world != nullptr ? world->GetEntitiesState() : nullptr;
    if (!state)
        return Varn::Entity::INVALID_ID;
    const MovementComp* movement = state->Get<MovementComp>(Varn::Entity(unit));
    if (movement == nullptr)
        return Varn::Entity::INVALID_ID;
    const uint32_t holder = movement->m_formationLeader != Varn::Entity::INVALID_ID ? movement->m_formationLeader : unit;
    return state->Get<MovementComp>(Varn::Entity(holder)) != nullptr ? holder : Varn::Entity::INVALID_ID;
}

void PathPlannerSystem::OnFindSpotAtCoreMsg(const FindSpotAtCoreMsg& message)
{
    const uint32_t holder = SpotHolder(message.m_unitId);
    if (holder == Varn::Entity::INVALID_ID || SpotHeldBy(m_spotUnits, holder))
        return;
    World* world = GetWorld();
    MovementComp* movement = world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(holder));
    SpotVec3 position;
    if (movement->m_pathPoints.empty() || !SpotPosition(world, holder, position))
        return;
    const float clearance = static_cast<float>(SpotClearance(movement->m_unitSize));
    SpotVec3 spot;
    // No free spot: the unit keeps following its path and asks again.
    if (!FindSpotAtCore(movement->m_pathPoints.back().m_position, clearance, holder, position,
                        movement->m_unitSize, spot))
        return;
    movement->m_types = (movement->m_types & ~MovementComp::MOVE_PATH_FOLLOW) | SPOT_CORE_TYPES;
    movement->m_separationWeight = SPOT_CORE_SEPARATION;
    movement->m_targetPosition = spot;
    movement->m_angleTurnRate = SPOT_CORE_TURN_RATE;
    movement->m_angleTurnRateToleration = SPOT_CORE_TURN_TOLERATION;
    AnnounceUnitLeftPath(holder);
}

bool PathPlannerSystem::FindSpotAtCore(const Vec3& core, float radius, uint32_t unit, const Vec3& unitPosition,
                                       int32_t unitSize, Vec3& out)
{
    World* world = GetWorld();
    const MovementComp* movement =
        world != nullptr ? world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(unit)) : nullptr;
    if (movement == nullptr)
        return false;
    const float offset = Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
    const bool large = unitSize > SPOT_LARGE_UNIT;
    const bool moving = movement->m_velocity.Length() > SPOT_MOVING_SPEED;
    float ring = large ? SPOT_CORE_RING_LARGE : SPOT_CORE_RING;
    bool found = false;
    for (int32_t n = 0; n < SPOT_RING_COUNT && !found; ++n)
    {
        ring += static_cast<float>(n);
        float farthest = -1.0f;
        for (int32_t k = 1; k <= SPOT_RING_CANDIDATES; ++k)
        {
            const float angle = offset + SPOT_RING_STEP_ANGLE * static_cast<float>(k);
            const Vec3 candidate = core + Vec3(std::cos(angle), std::sin(angle), 0.0f) * ring;
            const Vec3 outward = candidate - core;
            if (outward.Length() < radius + SPOT_CORE_CLEARANCE)
                continue;
            if (moving && SpotHeadingDifference(movement->m_velocity, outward) < SPOT_AHEAD_DEGREES)
                continue;
            if (SpotTooClose(m_spotUnits, candidate, radius))
                continue;
            const float distance = (candidate - unitPosition).Length();
            if (distance > farthest)
            {
                farthest = distance;
                out = candidate;
                found = true;
            }
            if (large)
                break;
        }
    }
    if (!found)
    {
        if (Varn::enable_logs)
            Varn::Log("SHould not happen", VARN_SOURCE, __LINE__);
        return false;
    }
    const int32_t marker =
        m_showSpots ? static_cast<int32_t>(CreateSpotCircle(out, radius / 2.0f, "color/red")) : -1;
    m_spotUnits.push_back(UnitSpot{out, radius, unit, marker});
    return true;
}

void PathPlannerSystem::OnFindSpotOnMapMsg(const FindSpotOnMapMsg& message)
{
    World* world = GetWorld();
    if (world == nullptr || world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(message.m_unitId)) == nullptr)
        return;
    if (message.m_targetId == Varn::Entity::INVALID_ID && !message.m_fromPathEnd)
        return;
    const uint32_t holder = SpotHolder(message.m_unitId);
    if (holder == Varn::Entity::INVALID_ID || SpotHeldBy(m_artillerySpotUnits, holder))
        return;
    MovementComp* movement = world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(holder));
    SpotVec3 position;
    if (!SpotPosition(world, holder, position))
        return;
    if (message.m_fromPathEnd && movement->m_pathPoints.empty())
        return;
    const SpotVec3 start = message.m_fromPathEnd ? movement->m_pathPoints.back().m_position : position;
    const float clearance = static_cast<float>(SpotClearance(movement->m_unitSize));

    Varn::Physics* physics = world->GetPhysics();
    if (physics != nullptr)
        physics->LockRead();
    SpotVec3 spot;
    const bool found = FindSpotOnMap(start, clearance, holder, position, movement->m_unitSize, message.m_distance,
                                     spot, message.m_targetId);
    if (physics != nullptr)
        physics->UnlockRead();
    if (found)
    {
        movement->m_types = (movement->m_types & ~MovementComp::MOVE_PATH_FOLLOW) | SPOT_MAP_TYPES;
        movement->m_separationWeight = SPOT_MAP_SEPARATION;
        movement->m_targetPosition = spot;
        return;
    }
    Post(Varn::GetTypeId<Varn::Cms::Node>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new FindSpotOnMapMsg(message.m_unitId, message.m_fromPathEnd,
                                                                     message.m_distance, message.m_targetId)),
         SPOT_MAP_RETRY_DELAY);
}

bool PathPlannerSystem::FindSpotOnMap(const Vec3& start, float radius, uint32_t unit, const Vec3& unitPosition,
                                      int32_t unitSize, int32_t distance, Vec3& out, uint32_t target)
{
    World* world = GetWorld();
    const MovementComp* movement =
        world != nullptr ? world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(unit)) : nullptr;
    Varn::Grid* grid = world != nullptr ? world->GetGrid() : nullptr;
    Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    if (movement == nullptr || graph == nullptr)
        return false;
    const float offset = Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
    SpotVec3 centre;
    const bool known = target != Varn::Entity::INVALID_ID && SpotEntityCentre(world, target, centre);
    const float targetDistance = known ? (centre - unitPosition).Length() : FLT_MAX;
    float minRange = FLT_MAX;
    float maxRange = 0.0f;
    if (distance != 0)
        CollectWeaponRanges(unit, minRange, maxRange);
    const bool inRange =
        targetDistance < maxRange - SPOT_RANGE_MARGIN && targetDistance > minRange + SPOT_RANGE_MARGIN;

    const Vec3 heading = SpotNormalised(movement->m_velocity);
    Vec3 side(-heading.y, heading.x, 0.0f);
    if ((m_spotCounter & 1u) != 0)
        side = side * -1.0f;
    const Vec3 diagonal = SpotNormalised((side + heading) * 0.5f);
    const float coneCos = std::cos(SPOT_SIDE_CONE);
    const Vec3 lift(0.0f, 0.0f, SPOT_PROBE_HEIGHT);
    const bool large = unitSize > SPOT_LARGE_UNIT;

    float ring = static_cast<float>(distance) + SPOT_RANGE_MARGIN;
    bool found = false;
    for (int32_t n = 0; n < SPOT_RING_COUNT && !found; ++n)
    {
        ring += static_cast<float>(n);
        float farthest = -1.0f;
        for (int32_t k = 1; k <= SPOT_RING_CANDIDATES; ++k)
        {
            const float angle = offset + SPOT_RING_STEP_ANGLE * static_cast<float>(k);
            Vec3 candidate = start + Vec3(std::cos(angle), std::sin(angle), 0.0f) * ring;
            const Vec3 direction = SpotNormalised(candidate - unitPosition);
            if (distance != 0)
            {
                if (SpotDot(diagonal, direction) < coneCos || (known && !inRange))
                    continue;
            }
            else if (SpotDot(heading, direction) < 0.0f)
                continue;
            if (SpotTooClose(m_artillerySpotUnits, candidate, radius))
                continue;
            Vec3 ground;
            if (!SweepBlocked(candidate + lift, candidate - lift, SpotGroundMask(), ground))
                continue;
            candidate.z = ground.z;
            const Varn::GraphNode& node = graph->FindNodeAt(candidate);
            if (!node.IsValid() || (node.m_flags & SPOT_BAD_NODE_FLAGS) != 0)
                continue;
            if (node.m_obstacleEntity != Varn::Entity::INVALID_ID)
            {
                const Varn::NodeCullerComp* culler =
                    world->GetEntitiesState()->Get<Varn::NodeCullerComp>(Varn::Entity(node.m_obstacleEntity));
                if (culler != nullptr && !culler->m_canBuild)
                    continue;
            }
            Vec3 blocker;
            if (SweepBlocked(unitPosition + lift, candidate + direction * static_cast<float>(unitSize) + lift,
                             SpotReachMask(), blocker))
                continue;
            const float away = (candidate - unitPosition).Length();
            if (away > farthest)
            {
                farthest = away;
                out = candidate;
                found = true;
            }
            if (large)
                break;
        }
    }
    if (!found)
        return false;
    const int32_t marker = CreateMapSpotMarker(out, radius, target);
    m_artillerySpotUnits.insert(m_artillerySpotUnits.begin(), UnitSpot{out, radius, unit, marker});
    ++m_spotCounter;
    return true;
}

void PathPlannerSystem::CollectWeaponRanges(uint32_t unit, float& minRange, float& maxRange) const
{
    minRange = FLT_MAX;
    maxRange = 0.0f;
    World* world = GetWorld();
    const TurretComp* turrets =
        world != nullptr ? world->GetEntitiesState()->Get<TurretComp>(Varn::Entity(unit)) : nullptr;
    if (turrets == nullptr)
        return;
    for (const Varn::SharedPtr<Turret>& turret : turrets->m_turrets)
    {
        const AimVolume* volume = turret ? turret->m_aimVolume.get() : nullptr;
        if (const auto* sphere = dynamic_cast<const SphericalAimVolume*>(volume))
        {
            maxRange = std::max(maxRange, sphere->m_rangeMax);
            minRange = std::min(minRange, sphere->m_rangeMin);
        }
        else if (const auto* cylinder = dynamic_cast<const CylindricalAimVolume*>(volume))
        {
            maxRange = std::max(maxRange, cylinder->m_rangeMax);
            minRange = std::min(minRange, cylinder->m_rangeMin);
        }
    }
}

int32_t PathPlannerSystem::CreateMapSpotMarker(const Vec3& at, float radius, uint32_t target)
{
    World* world = GetWorld();
    if (target != Varn::Entity::INVALID_ID && world != nullptr)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity marker =
            world->CreateRootEntityFromBlueprint(Varn::IdString(SPOT_SHOOTING_MARKER).GetValue(), transform, 0);
        return marker.IsValid() ? static_cast<int32_t>(marker.id) : -1;
    }
    return m_showSpots ? static_cast<int32_t>(CreateSpotCircle(at, radius / 2.0f, "color/green")) : -1;
}

bool PathPlannerSystem::SweepBlocked(const Vec3& from, const Vec3& to, uint32_t mask, Vec3& hit) const
{
    World* world = GetWorld();
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    const Vec3 way = to - from;
    const float distance = way.Length();
    if (physics == nullptr || distance <= 0.0f)
        return false;
    Varn::PhysicsBoxShape box;
    // Full edge lengths: half extents of 1.
    box.m_x = 2.0f;
    box.m_y = 2.0f;
    box.m_z = 2.0f;
    Varn::PhysicsFilterData filter;
    filter.word0 = mask;
    filter.word1 = Varn::Entity::INVALID_ID;
    filter.word2 = 0xFFFFFFFFu;
    // The physics layer reports at most 16 hits.
    Varn::PhysicsRayHit hits[16];
    Varn::PhysicsQueryResult result{hits, 0, 16, nullptr};
    physics->Sweep(box, from, Varn::Math::Quaternion<float>(), way * (1.0f / distance), distance, filter, result,
                   nullptr);
    if (result.m_hitsNum <= 0)
        return false;
    const int32_t count = std::min(result.m_hitsNum, 16);
    int32_t nearest = 0;
    for (int32_t i = 1; i < count; ++i)
        if (hits[i].m_distance < hits[nearest].m_distance)
            nearest = i;
    hit = hits[nearest].m_position;
    return true;
}

uint32_t PathPlannerSystem::CreateSpotCircle(const Vec3& position, float radius, const char* colour)
{
    World* world = GetWorld();
    if (world == nullptr)
        return Varn::Entity::INVALID_ID;
    Varn::Math::Transform transform;
    transform.position = position + Vec3(0.0f, 0.0f, 1.0f);
    transform.scale = Vec3(radius, radius, 0.2f);
    const Varn::Entity circle = world->CreateRootNodeEntity(transform);
    if (!circle.IsValid())
        return Varn::Entity::INVALID_ID;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    if (Varn::RenderableDescComp* desc = state->Add<Varn::RenderableDescComp>(circle))
    {
        desc->m_mesh = Varn::IdString(SPOT_CIRCLE_MESH);
        desc->m_material = Varn::IdString(colour);
        // The renderer culls by the entity's bounds.
        if (Varn::BoundsManager* bounds = world->GetBoundsManager())
            bounds->CreateBoundsForEntity(*state, circle);
        if (Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager())
            proxies->CreateMeshProxy(circle, *desc);
    }
    return circle.id;
}

void PathPlannerSystem::AnnounceUnitLeftPath(uint32_t unit)
{
    const PathPlannerData* data = GetPathPlannerData();
    const Varn::UtfString name =
        data != nullptr ? data->FindPathOfUnit(unit) : Varn::UtfString(PathPlannerData::DEFAULT_PATH_NAME);
    const uint32_t record[3] = {::HashString(name.c_str()), PATH_UNIT_LEFT_FOR_SPOT, unit};
    WritePathEventRecord(GetWorld(), PATH_UNIT_CHANNEL, record, 3);
}

void PathPlannerSystem::OnShowSpotsCommand(bool on)
{
    m_showSpots = on;
    World* world = GetWorld();
    const auto refresh = [this, on, world](UnitSpots& spots, const char* colour)
    {
        for (UnitSpot& spot : spots)
        {
            if (!on)
            {
                SpotDestroyMarker(world, spot.marker);
                spot.marker = -1;
            }
            // A spot keeps the marker it has (a shooting-spot marker, or a
            // circle shown before).
            else if (spot.marker == -1)
                spot.marker = static_cast<int32_t>(CreateSpotCircle(spot.position, spot.radius / 2.0f, colour));
        }
    };
    refresh(m_spotUnits, "color/red");
    refresh(m_artillerySpotUnits, "color/green");
}

void PathPlannerSystem::RemoveOrphanSpots()
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    for (UnitSpots* spots : {&m_spotUnits, &m_artillerySpotUnits})
    {
        for (auto it = spots->begin(); it != spots->end();)
        {
            if (state->Get<MovementComp>(Varn::Entity(it->unit)) != nullptr)
            {
                ++it;
                continue;
            }
            SpotDestroyMarker(world, it->marker);
            it = spots->erase(it);
        }
    }
}
} // namespace Tarvik
