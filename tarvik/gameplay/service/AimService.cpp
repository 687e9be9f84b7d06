// The aim service: the turret modes scripts switch, and the target search:
// where a target is, whether it is in range and in sight or within a
// ballistic shot, which candidate of an area is the best and in which order
// a candidate list is tried. Ray casts go through
// the physics facade inside its read bracket.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"

#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "tarvik/gameplay/weapon/Ballistics.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace Tarvik
{
namespace
{
constexpr uint32_t NO_TARGET = 0xFFFFFFFFu;
constexpr float NO_POSITION_DISTANCE = std::numeric_limits<float>::max();

// One ray against the filter's groups; true when something is hit. The hit's
// entity goes to hitEntity when asked.
bool CastAimRay(Varn::Physics* physics, const AimService::Vec3& from, const AimService::Vec3& direction,
                float length, uint32_t groups, uint32_t* hitEntity)
{
    if (physics == nullptr || groups == 0 || !(length > 0.0f))
        return false;
    Varn::PhysicsFilterData filter;
    filter.word0 = groups;
    // Nothing is left out by its entity.
    filter.word1 = Varn::Entity::INVALID_ID;
    filter.word2 = Varn::Entity::INVALID_ID;
    Varn::PhysicsRayHit hit;
    Varn::PhysicsQueryResult result{&hit, 0, 1, nullptr};
    physics->LockRead();
    physics->Raycast(from, direction, length, filter, result);
    physics->UnlockRead();
    if (result.m_hitsNum <= 0)
        return false;
    if (hitEntity != nullptr)
        *hitEntity = hit.m_object != nullptr ? hit.m_object->GetEntity() : NO_TARGET;
    return true;
}

uint32_t AimBlockingGroups()
{
    return CollisionGroupMask({"world", "world_blocker", "chunk", "chunk_builder"});
}
} // namespace

bool AimService::TypeMatches(const Varn::Vector<uint32_t>& filter, uint64_t types)
{
    for (const uint32_t bit : filter)
    {
        if (bit < 64 && (types & (uint64_t(1) << bit)) != 0)
            return true;
    }
    return false;
}

bool AimService::TypeOutranks(const Varn::Vector<uint32_t>& filter, uint64_t a, uint64_t b)
{
    if (!TypeMatches(filter, a))
        return false;
    if (!TypeMatches(filter, b))
        return true;
    for (const uint32_t bit : filter)
    {
        if (bit >= 64)
            continue;
        const uint64_t mask = uint64_t(1) << bit;
        if ((b & mask) != 0)
            return false;
        if ((a & mask) != 0)
            return true;
    }
    return false;
}

bool AimService::GetTargetPosition(uint32_t entity, Vec3& position) const
{
    // The service holds the world's entities state for the world's life.
    World* world = GetWorld();
    const Varn::EntitiesState* state = world != nullptr ? GetEntitiesState() : nullptr;
    const Varn::Entity target(entity);
    if (state == nullptr || state->GetComponentMask(target) == 0)
        return false;
    const Varn::Node* node = world->GetNode(target);
    if (node == nullptr || node == Varn::NodeMemMgr::GetNullNodeIfBuilt())
        return false;
    Varn::Physics* physics = world->GetPhysics();
    if (Varn::PhysicsObject* body = physics != nullptr ? physics->GetObject(entity) : nullptr)
    {
        position = body->GetWorldBounds().center;
        return true;
    }
    position = node->GetDerivedPosition();
    return true;
}

bool AimService::IsRayBlocked(const Vec3& from, const Vec3& direction, float length) const
{
    World* world = GetWorld();
    return CastAimRay(world != nullptr ? world->GetPhysics() : nullptr, from, direction, length,
                      AimBlockingGroups(), nullptr);
}

float AimService::GetTargetDistance(uint32_t entity, const Vec3& from, float minimum, float maximum,
                                    bool checkLineOfSight) const
{
    Vec3 position;
    if (!GetTargetPosition(entity, position))
        return -1.0f;
    const Vec3 offset = position - from;
    const float length = offset.Length();
    if (!(minimum < length && length < maximum))
        return -1.0f;
    if (checkLineOfSight && length > 0.0f && IsRayBlocked(from, offset * (1.0f / length), length))
        return -1.0f;
    return length;
}

bool AimService::HasLineOfSight(uint32_t entity, const Vec3& from, float& distance, Vec3& position) const
{
    if (!GetTargetPosition(entity, position))
        return false;
    const Vec3 offset = position - from;
    const float length = offset.Length();
    if (length > 0.0f && IsRayBlocked(from, offset * (1.0f / length), length))
        return false;
    distance = length;
    return true;
}

bool AimService::HasBallisticPath(uint32_t entity, float gravityScale, const Vec3& from) const
{
    Vec3 target;
    if (!GetTargetPosition(entity, target))
        return false;
    const float gravity = Ballistics::GRAVITY * gravityScale;
    const Ballistics::Solution solution = Ballistics::Solve45(from, target, gravity);
    // No 45-degree arc reaches the target (straight above or below).
    if (!(solution.speed > 0.0f) || !(gravity > 0.0f))
        return false;
    const Vec3 horizontal = Ballistics::HorizontalDirection(target - from);
    const float flight = Ballistics::FlightTime(solution.speed, solution.angle, gravity);
    Vec3 previous = from;
    for (int step = 1;; ++step)
    {
        const float t = flight * static_cast<float>(step) / 6.0f;
        if (!(t <= flight - 0.1f))
            break;
        const Vec3 sample =
            from + Ballistics::Displacement(t, horizontal, solution.speed, solution.angle, gravity);
        const Vec3 segment = sample - previous;
        const float length = segment.Length();
        if (length > (target - previous).Length())
            return true;
        if (length > 0.0f && IsRayBlocked(previous, segment * (1.0f / length), length))
            return false;
        previous = sample;
    }
    return true;
}

uint32_t AimService::RaycastTarget(const Vec3& origin, const Vec3& direction, float minimum, float maximum,
                                   const Varn::Vector<uint32_t>& typeFilter, uint32_t excludedTeams) const
{
    World* world = GetWorld();
    if (world == nullptr)
        return NO_TARGET;
    uint32_t hit = NO_TARGET;
    if (!CastAimRay(world->GetPhysics(), origin + direction * minimum, direction, maximum - minimum,
                    0xFFFFFFFFu, &hit) ||
        hit == NO_TARGET)
        return NO_TARGET;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const TypeComp* type = state ? state->Get<TypeComp>(Varn::Entity(hit)) : nullptr;
    const TeamComp* team = state ? state->Get<TeamComp>(Varn::Entity(hit)) : nullptr;
    if (type == nullptr || team == nullptr || !TypeMatches(typeFilter, type->m_types) ||
        (team->m_team & excludedTeams) != 0)
        return NO_TARGET;
    return hit;
}

bool AimService::FindTargetIn(const AimSearchParams& params, bool frustum, uint32_t& entity, float& distance,
                              bool checkLineOfSight) const
{
    entity = NO_TARGET;
    World* world = GetWorld();
    TurretManager* turrets = world != nullptr ? world->GetTurretManager() : nullptr;
    if (turrets == nullptr)
        return false;
    const TurretManager::CandidateOctree& octree =
        turrets->GetCandidateOctree(params.excludedTeams == 2 ? 0 : 1);
    Varn::Vector<uint32_t> candidates;
    auto collect = [&candidates](uint32_t value) { candidates.push_back(value); };
    if (frustum)
    {
        TurretManager::CandidateOctree::Plane planes[6];
        for (size_t i = 0; i < 6; ++i)
            planes[i] = {params.frustum[i][0], params.frustum[i][1], params.frustum[i][2],
                         params.frustum[i][3]};
        octree.QueryFrustum(planes, collect);
    }
    else
        octree.QuerySphere({params.maxRange, params.origin}, collect);
    AimSearchResult result;
    SelectBestTarget(params, candidates, result, checkLineOfSight);
    entity = result.entity;
    distance = result.distance;
    return result.type != 0;
}

bool AimService::FindTargetInFrustum(const AimSearchParams& params, uint32_t& entity, float& distance,
                                     bool checkLineOfSight) const
{
    return FindTargetIn(params, true, entity, distance, checkLineOfSight);
}

bool AimService::FindTargetInSphere(const AimSearchParams& params, uint32_t& entity, float& distance,
                                    bool checkLineOfSight) const
{
    return FindTargetIn(params, false, entity, distance, checkLineOfSight);
}

// A candidate of a lower-ranked type never replaces a better-ranked best:
// a higher priority wins within range whatever the candidates' order.
//
// The tests are made cheapest first; each one left out only where its
// answer could not change the choice. A candidate that does not outrank the
// best has no effect unless it would become the best: its distance is
// measured without the sight ray first, and its health record and sight
// are looked at only when that distance would win. One that outranks the
// best resets the limit once it has a health record, in or out of range.
void AimService::SelectBestTarget(const AimSearchParams& params, const Varn::Vector<uint32_t>& candidates,
                                  AimSearchResult& result, bool checkLineOfSight) const
{
    result = AimSearchResult();
    World* world = GetWorld();
    const Varn::EntitiesState* state = world != nullptr ? GetEntitiesState() : nullptr;
    if (state == nullptr)
        return;
    const bool nearest = params.selection == 1;
    float nearLimit = params.maxRange;
    float farLimit = params.minRange;
    for (const uint32_t id : candidates)
    {
        // Only candidates with both a type and a team take part.
        const Varn::Entity candidate(id);
        const TypeComp* typeComp = state->Get<TypeComp>(candidate);
        const TeamComp* teamComp = typeComp != nullptr ? state->Get<TeamComp>(candidate) : nullptr;
        if (teamComp == nullptr)
            continue;
        const uint64_t types = typeComp->m_types;
        const uint32_t team = teamComp->m_team;
        if (!TypeMatches(params.typeFilter, types) || (team & params.excludedTeams) != 0)
            continue;
        if (result.type != 0 && TypeOutranks(params.typeFilter, result.type, types))
            continue;
        const bool outranks = TypeOutranks(params.typeFilter, types, result.type);
        // The distance when strictly between the bounds, before the sight test.
        float d = GetTargetDistance(candidate.id, params.origin, params.minRange, params.maxRange, false);
        const bool wins = d > 0.0f && (nearest ? d < (outranks ? params.maxRange : nearLimit)
                                               : d >= (outranks ? params.minRange : farLimit));
        if (!outranks && !wins)
            continue;
        if (world->FindHealth(candidate) == nullptr)
            continue;
        if (outranks)
        {
            if (nearest)
                nearLimit = params.maxRange;
            else
                farLimit = params.minRange;
        }
        if (!wins)
            continue;
        if (checkLineOfSight)
            d = GetTargetDistance(candidate.id, params.origin, params.minRange, params.maxRange, true);
        if (d > 0.0f)
        {
            result = AimSearchResult{candidate.id, d, types};
            (nearest ? nearLimit : farLimit) = d;
        }
    }
}

void AimService::SortByDistance(Varn::Vector<uint32_t>& candidates, const Vec3& point) const
{
    thread_local std::vector<float> distances;
    thread_local std::vector<size_t> order;
    distances.clear();
    for (const uint32_t candidate : candidates)
    {
        Vec3 position;
        if (GetTargetPosition(candidate, position))
        {
            const Vec3 offset = position - point;
            distances.push_back(offset.Dot(offset));
        }
        else
            distances.push_back(NO_POSITION_DISTANCE);
    }
    order.resize(candidates.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [](size_t a, size_t b) { return distances[a] < distances[b]; });
    const Varn::Vector<uint32_t> before = candidates;
    for (size_t i = 0; i < order.size(); ++i)
        candidates[i] = before[order[i]];
}

bool AimService::Pick(Varn::Vector<uint32_t>& candidates, const Vec3& from, bool farthest,
                      const std::function<bool(uint32_t)>& test, uint32_t& entity) const
{
    if (candidates.empty())
        return false;
    SortByDistance(candidates, from);
    const size_t count = candidates.size();
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t candidate = candidates[farthest ? count - 1 - i : i];
        if (!test || test(candidate))
        {
            entity = candidate;
            return true;
        }
    }
    return false;
}

namespace
{
// The pickers' tests: none when switched off.
std::function<bool(uint32_t)> BallisticTest(const AimService& aim, const AimService::Vec3& from,
                                            float gravityScale, bool on)
{
    if (!on)
        return {};
    return [&aim, from, gravityScale](uint32_t c) { return aim.HasBallisticPath(c, gravityScale, from); };
}

std::function<bool(uint32_t)> SightTest(const AimService& aim, const AimService::Vec3& from, bool on)
{
    if (!on)
        return {};
    return [&aim, from](uint32_t c)
    {
        float distance = 0.0f;
        AimService::Vec3 position;
        return aim.HasLineOfSight(c, from, distance, position);
    };
}

// A unit with physics bounds whose weapon aims without sight shoots at
// what it cannot see.
bool FirerNeedsSight(World* world, uint32_t firer, bool aimNeedsSight)
{
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    const bool hasBounds = physics != nullptr && physics->GetObject(firer) != nullptr;
    return !(hasBounds && !aimNeedsSight);
}
} // namespace

bool AimService::PickFarthestBallistic(Varn::Vector<uint32_t>& candidates, const Vec3& from,
                                       float gravityScale, bool test, uint32_t& entity) const
{
    return Pick(candidates, from, true, BallisticTest(*this, from, gravityScale, test), entity);
}

bool AimService::PickNearestBallistic(Varn::Vector<uint32_t>& candidates, const Vec3& from,
                                      float gravityScale, bool test, uint32_t& entity) const
{
    return Pick(candidates, from, false, BallisticTest(*this, from, gravityScale, test), entity);
}

bool AimService::PickFarthestVisible(Varn::Vector<uint32_t>& candidates, const Vec3& from, bool test,
                                     uint32_t& entity) const
{
    return Pick(candidates, from, true, SightTest(*this, from, test), entity);
}

bool AimService::PickFarthestVisibleFor(Varn::Vector<uint32_t>& candidates, const Vec3& from, uint32_t firer,
                                        bool aimNeedsSight, uint32_t& entity) const
{
    return Pick(candidates, from, true,
                SightTest(*this, from, FirerNeedsSight(GetWorld(), firer, aimNeedsSight)), entity);
}

bool AimService::PickNearestVisibleFor(Varn::Vector<uint32_t>& candidates, const Vec3& from, uint32_t firer,
                                       bool aimNeedsSight, uint32_t& entity) const
{
    return Pick(candidates, from, false,
                SightTest(*this, from, FirerNeedsSight(GetWorld(), firer, aimNeedsSight)), entity);
}

// The turret modes scripts switch.
namespace
{
// The line the missing-turret report names.
constexpr int NO_TURRET_REPORT_LINE = 59;

// The named turret of a living entity (by its generation); null otherwise.
TurretState* FindScriptTurret(const World* world, unsigned entity, const Varn::UtfString& turret)
{
    TurretManager* turrets = world != nullptr ? world->GetTurretManager() : nullptr;
    if (turrets == nullptr || entity == Varn::Entity::INVALID_ID ||
        !world->IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    return turrets->GetTurretMemMgr().FindTurret(entity, Varn::IdString(turret));
}

void SetScriptTurretMode(TurretState& state, uint32_t mode, int32_t requestedTarget)
{
    state.m_mode = mode;
    state.m_requestedTarget = requestedTarget;
    state.m_target = -1;
}
} // namespace

void AimService::StartAiming(unsigned entity, const Varn::UtfString& turret)
{
    ServiceCallText::Record("AimService", "StartAiming(unsigned, const UtfString&)", entity, turret);
    if (TurretState* state = FindScriptTurret(GetWorld(), entity, turret))
        SetScriptTurretMode(*state, TurretState::MODE_AIMING, -1);
}

void AimService::StartAimingTarget(unsigned entity, const Varn::UtfString& turret, unsigned target)
{
    ServiceCallText::Record("AimService", "StartAimingTarget(unsigned, const UtfString&, unsigned)", entity,
                            turret, target);
    if (TurretState* state = FindScriptTurret(GetWorld(), entity, turret))
        SetScriptTurretMode(*state, TurretState::MODE_AIMING, static_cast<int32_t>(target));
}

void AimService::StopAiming(unsigned entity, const Varn::UtfString& turret)
{
    ServiceCallText::Record("AimService", "StopAiming(unsigned, const UtfString&)", entity, turret);
    if (TurretState* state = FindScriptTurret(GetWorld(), entity, turret))
        state->m_mode = TurretState::MODE_STOPPED;
}

// The flag changes nothing.
void AimService::StopAiming(unsigned entity, const Varn::UtfString& turret, bool flag)
{
    ServiceCallText::Record("AimService", "StopAiming(unsigned, const UtfString&, bool)", entity, turret,
                            flag);
    if (TurretState* state = FindScriptTurret(GetWorld(), entity, turret))
        state->m_mode = TurretState::MODE_STOPPED;
}

void AimService::StartSearching(unsigned entity, const Varn::UtfString& turret)
{
    ServiceCallText::Record("AimService", "StartSearching(unsigned, const UtfString&)", entity, turret);
    if (TurretState* state = FindScriptTurret(GetWorld(), entity, turret))
        SetScriptTurretMode(*state, TurretState::MODE_SEARCHING, -1);
}

void AimService::StartResetting(unsigned entity, const Varn::UtfString& turret)
{
    ServiceCallText::Record("AimService", "StartResetting(unsigned, const UtfString&)", entity, turret);
    if (TurretState* state = FindScriptTurret(GetWorld(), entity, turret))
        SetScriptTurretMode(*state, TurretState::MODE_RESETTING, -1);
    else if (Varn::enable_logs)
        Varn::Log(("Error : There is no such turret '" + turret + "'").c_str(), VARN_SOURCE,
                  NO_TURRET_REPORT_LINE);
}
} // namespace Tarvik
