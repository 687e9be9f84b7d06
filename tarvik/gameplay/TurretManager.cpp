// The turret manager: the target octrees and their rebuild, and each frame's
// search, aim and reports of every turret.
#include "tarvik/gameplay/TurretManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/TurretTargetRebuild.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/weapon/Ballistics.h"
#include "tarvik/gameplay/weapon/BoneAim.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/concurrent/TaskPool.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/game/AimVolume.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/SkeletonConstraintDesc.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <boost/thread/executors/generic_executor_ref.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarvik
{
namespace
{
constexpr float RADIANS_TO_DEGREES = 180.0f / 3.14159265358979f;
} // namespace

void TurretManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    if (const TurretComp* turrets = state.Get<TurretComp>(entity))
        AddTurrets(entity, *turrets);
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void TurretManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                          int32_t typeIndex)
{
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
    if (const TurretComp* turrets = blueprint.FindComponent<TurretComp>())
        AddTurrets(entity, *turrets);
}

TurretManager::CandidateOctree& TurretManager::GetCandidateOctree(size_t index)
{
    Varn::UniquePtr<CandidateOctree>& octree = m_candidates[index < 1 ? 0 : 1];
    if (!octree)
        octree = Varn::MakeUnique<CandidateOctree>(m_world->GetSceneParams().m_boundingBox, 2);
    return *octree;
}

void TurretManager::AddTurrets(Varn::Entity entity, const TurretComp& turrets)
{
    for (const Varn::SharedPtr<Turret>& turret : turrets.m_turrets)
        m_turrets.AddTurret(entity.id, turret);
}

bool TurretManager::GetTargetPosition(uint32_t entity, Vec3& position) const
{
    const Varn::Entity target(entity);
    const Varn::EntityManager* entities = m_world->GetEntityManager();
    if (entities == nullptr || !entities->IsEntityAlive(target))
        return false;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (!state || state->Get<TeamComp>(target) == nullptr)
        return false;
    Varn::Node* node = m_world->GetNode(target);
    if (node == nullptr)
        return false;
    // The rebuild reads bodies on a worker while the step's simulation may
    // run: under the scene's read lock.
    Varn::Physics* physics = m_world->GetPhysics();
    if (physics != nullptr)
    {
        physics->LockRead();
        Varn::PhysicsObject* body = physics->GetObject(entity);
        if (body != nullptr)
            position = body->GetWorldBounds().center;
        physics->UnlockRead();
        if (body != nullptr)
            return true;
    }
    position = node->GetDerivedPosition();
    return true;
}

bool TurretManager::FindTeamUnitsInSphere(uint32_t team, const Vec3& centre, float radius,
                                          Varn::Vector<uint32_t>& out) const
{
    // The side's octree: index 0 holds the enemy's units, 1 the player's.
    const Varn::UniquePtr<CandidateOctree>* octree = team == 4   ? &m_candidates[0]
                                                     : team == 2 ? &m_candidates[1]
                                                                 : nullptr;
    if (octree == nullptr)
        return false;
    if (*octree)
        (*octree)->QuerySphere(CandidateOctree::Sphere{radius, centre},
                               [&out](uint32_t unit) { out.push_back(unit); });
    return true;
}

Varn::Bone* TurretManager::FindTurretBone(uint32_t entity, const Turret& turret) const
{
    const Varn::IdString name = turret.m_pitch.GetValue() != 0 ? turret.m_pitch : turret.m_yaw;
    if (name.GetValue() == 0)
        return nullptr;
    Varn::SkeletonManager* skeletons = m_world->GetSkeletonManager();
    Varn::SkeletonInstance* skeleton =
        skeletons != nullptr ? skeletons->GetSkeleton(Varn::Entity(entity)) : nullptr;
    return skeleton != nullptr ? skeleton->FindNode(name) : nullptr;
}

TurretManager::Vec3 TurretManager::GetMuzzlePosition(uint32_t entity, const Turret& turret) const
{
    // From the bone's pose as it stands: a turret made this frame searches
    // before the skeleton's world pass has placed its bones.
    if (Varn::Bone* bone = FindTurretBone(entity, turret))
        return bone->ComputeWorldTransform().position;
    if (const Varn::Node* node = m_world->GetNode(Varn::Entity(entity)))
        return node->GetDerivedPosition();
    return Vec3::ZERO;
}

TurretManager::Vec3 TurretManager::PushAlongPlayerCamera(const Player& player, const Vec3& target,
                                                         const Vec3& muzzle) const
{
    const PlayerControllerCompound* controller = player.GetGameController();
    const Varn::Entity cameraEntity =
        controller != nullptr ? controller->GetCameraEntity() : Varn::Entity(Varn::Entity::INVALID_ID);
    const Varn::IntrusivePtr<Varn::_Camera> camera = Varn::_Camera::MakeForWorld(*m_world, cameraEntity);
    const Vec3 eye = camera->GetPosition();
    // A target too close to the eye to give a direction keeps its offset.
    Vec3 ray = target - eye;
    const float length = ray.Normalise();
    const float height = std::min(std::max(target.z - muzzle.z, 0.0f), PLAYER_AIM_HEIGHT);
    const float push = (1.0f - (PLAYER_AIM_HEIGHT - height) / PLAYER_AIM_HEIGHT) * PLAYER_AIM_PUSH;
    return eye + ray * (length + push);
}

bool TurretManager::ComputeAimPoint(Vec3& point, uint32_t entity, const Turret& turret, uint32_t target,
                                    uint32_t mode, float speedValue)
{
    // A target without an aim position (gone, or not aimable) gives no
    // point: aiming at the world's origin would swing every turret there.
    Vec3 aim;
    if (!GetTargetPosition(target, aim))
        return false;

    if (mode == AIM_LEAD)
    {
        const Vec3 muzzle = GetMuzzlePosition(entity, turret);
        if (const Player* player = m_world->FindPlayerByEntity(target))
            aim = PushAlongPlayerCamera(*player, aim, muzzle);
        const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
        const MovementComp* movement = state ? state->Get<MovementComp>(Varn::Entity(target)) : nullptr;
        if (movement != nullptr && movement->m_moving != 0)
        {
            const float speed = speedValue + movement->m_speed;
            if (speed > 0.0f)
            {
                const float distance = (aim - muzzle).Length();
                point = aim + movement->m_velocity * (distance / speed);
                return true;
            }
        }
    }
    else if (mode == AIM_BALLISTIC)
    {
        const Vec3 muzzle = GetMuzzlePosition(entity, turret);
        const float gravity = turret.m_gravityFactor * Ballistics::GRAVITY;
        const Ballistics::Solution launch = Ballistics::Solve45(muzzle, aim, gravity);
        Varn::Vector<TurretState*> states;
        m_turrets.GetTurretStates(entity, states);
        for (TurretState* slot : states)
        {
            if (slot->m_turret.get() != &turret)
                continue;
            slot->m_targetPosition = aim;
            slot->m_launchAngle = launch.angle * RADIANS_TO_DEGREES;
            slot->m_launchSpeed = launch.speed;
            slot->m_gravity = gravity;
        }
        point = muzzle + launch.direction * BALLISTIC_AIM_DISTANCE;
        return true;
    }

    const Vec3& offset = turret.m_aimingOffset;
    if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f)
    {
        // Turned with the turret's bone; a turret without one turns it with
        // its node, and one without a node adds it as it stands.
        if (Varn::Bone* bone = FindTurretBone(entity, turret))
            aim = aim + bone->ComputeWorldTransform().orientation * offset;
        else if (const Varn::Node* node = m_world->GetNode(Varn::Entity(entity)))
            aim = aim + node->GetDerivedOrientation() * offset;
        else
            aim = aim + offset;
    }
    point = aim;
    return true;
}

// ---- aim bones ----------------------------------------------------------------------------------

struct TurretManager::AimBones
{
    Varn::Bone* pitch = nullptr;
    Varn::Bone* yaw = nullptr;
    Varn::Math::Transform owner;
    Varn::SkeletonConstraintDesc constraints;
    bool constrained = false;
};

bool TurretManager::FindAimBones(uint32_t entity, const Turret& turret, bool withConstraints,
                                 AimBones& bones) const
{
    return FindAimBones(entity, turret.m_pitch, turret.m_yaw, withConstraints, bones);
}

bool TurretManager::FindAimBones(uint32_t entity, Varn::IdString pitch, Varn::IdString yaw, bool withConstraints,
                                 AimBones& bones) const
{
    Varn::SkeletonManager* skeletons = m_world->GetSkeletonManager();
    Varn::SkeletonInstance* skeleton =
        skeletons != nullptr ? skeletons->GetSkeleton(Varn::Entity(entity)) : nullptr;
    const Varn::Node* node = m_world->GetNode(Varn::Entity(entity));
    if (skeleton == nullptr || node == nullptr)
        return false;
    bones.pitch = pitch.GetValue() != 0 ? skeleton->FindNode(pitch) : nullptr;
    bones.yaw = yaw.GetValue() != 0 ? skeleton->FindNode(yaw) : nullptr;
    bones.owner = node->GetDerivedTransform();
    if (!withConstraints)
        return true;
    // The limits come from the skeleton's own set: the unnamed set of its
    // attachment file, filed under the skeleton's name.
    const Varn::IntrusivePtr<Varn::Skeleton>& shared = skeleton->GetSkeleton();
    if (Varn::SkeletonResourceManager* manager = Varn::SkeletonResourceManager::Instance();
        manager != nullptr && shared.get() != nullptr)
        bones.constrained =
            manager->FindConstraintSet(Varn::HashString(shared->GetName().c_str()), bones.constraints);
    return true;
}

bool TurretManager::RotateTowards(float maxStepDegrees, uint32_t entity, const Turret& turret,
                                  const Vec3& point)
{
    AimBones bones;
    if (!FindAimBones(entity, turret, true, bones) || (bones.pitch == nullptr && bones.yaw == nullptr))
        return false;
    return AimBonesTowards(bones.pitch, bones.yaw, maxStepDegrees, bones.constrained ? &bones.constraints : nullptr,
                           bones.owner, point);
}

// ---- frame ----------------------------------------------------------------------------------------

namespace
{
constexpr uint32_t LIST_SPHERICAL = 0;
constexpr uint32_t LIST_CYLINDRICAL = 1;
constexpr uint32_t LIST_FLAME = 2;
constexpr uint32_t FLAG_FARTHEST = 2;
constexpr uint32_t FLAG_AIMING_BAND = 4;
constexpr float CYLINDER_HALF_HEIGHT = 100.0f;
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;
constexpr float IDLE_CAMERA_RADIUS = 12.0f;
constexpr float REST_DISTANCE = 10000.0f;
// Candidates a search picks one by one before it sorts them all.
constexpr size_t CHOOSE_PICKS = 4;
const TurretManager::Vec3 UP(0.0f, 0.0f, 1.0f);

struct Band
{
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    float aimingRange = 0.0f;
};

// The spherical or cylindrical volume's ranges; false for any other.
bool ReadBand(const Turret& turret, Band& band, bool& cylindrical)
{
    if (const auto* sphere = dynamic_cast<const SphericalAimVolume*>(turret.m_aimVolume.get()))
    {
        band = {sphere->m_rangeMin, sphere->m_rangeMax, sphere->m_aimingRange};
        cylindrical = false;
        return true;
    }
    if (const auto* cylinder = dynamic_cast<const CylindricalAimVolume*>(turret.m_aimVolume.get()))
    {
        band = {cylinder->m_rangeMin, cylinder->m_rangeMax, cylinder->m_aimingRange};
        cylindrical = true;
        return true;
    }
    return false;
}

// The radii a search looks between: the firing band, or with
// FLAG_AIMING_BAND the ring from the firing range out to the aiming range.
// False when the turret has no such band.
bool ReadSearchRadii(const TurretState& state, uint32_t flags, float& inner, float& outer)
{
    Band band;
    bool cylindrical = false;
    if (!state.m_turret || !ReadBand(*state.m_turret, band, cylindrical))
        return false;
    const bool aiming = (flags & FLAG_AIMING_BAND) != 0;
    if (aiming && band.rangeMax >= band.aimingRange)
        return false;
    inner = aiming ? band.rangeMax : band.rangeMin;
    outer = aiming ? band.aimingRange : band.rangeMax;
    return true;
}

bool HasType(uint64_t mask, uint32_t id)
{
    return ((mask >> (id & 63u)) & 1u) != 0;
}

// Inside the vertical cylinder of that radius from 100 below to 100 above
// the base point's height.
bool InsideCylinder(const TurretManager::Vec3& centre, const TurretManager::Vec3& point, float radius)
{
    const float t = point.z - (centre.z - CYLINDER_HALF_HEIGHT);
    if (!(t >= 0.0f && t <= 2.0f * CYLINDER_HALF_HEIGHT))
        return false;
    const float dx = point.x - centre.x;
    const float dy = point.y - centre.y;
    return dx * dx + dy * dy < radius * radius;
}

Varn::Math::Quaternion<float> AboutZ(float degrees)
{
    const float half = degrees * DEGREES_TO_RADIANS * 0.5f;
    return Varn::Math::Quaternion<float>(std::cos(half), 0.0f, 0.0f, std::sin(half));
}

// Degrees about +Z from a to b, negative when their cross product points down.
float SignedAngleAboutUp(const TurretManager::Vec3& a, const TurretManager::Vec3& b)
{
    const TurretManager::Vec3 cross(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    const float angle = std::atan2(cross.Length(), a.Dot(b)) * RADIANS_TO_DEGREES;
    return cross.z < 0.0f ? -angle : angle;
}
} // namespace

// A request's reports of one frame: at most a status change and the report
// of the old target, and one reset.
struct TurretManager::Reports
{
    TurretMsg messages[2];
    uint32_t messageCount = 0;
    TurretResetMsg reset;
    bool hasReset = false;
};

struct TurretManager::Work
{
    struct Job
    {
        uint32_t group;
        uint32_t list;
        TurretFindRequest request;
    };
    Varn::Vector<Job> jobs;
    Varn::Vector<Reports> reports;
    // [first, end) ranges of jobs, one per entity.
    Varn::Vector<std::pair<size_t, size_t>> groups;
    Varn::UnorderedMap<uint32_t, uint32_t> groupOf;
    Varn::Vector<TurretMsg> messages;
    uint32_t messageCount = 0;
    Varn::Vector<TurretResetMsg> resets;
    uint32_t resetCount = 0;
    // Reports a crowded frame had no room for.
    uint64_t dropped = 0;
    TurretTargetRebuild rebuild;
    // What the searches read of each target of both sides, read once as the
    // turret update begins: where the aim service finds it and its types.
    // The update turns bones, never moves a body or a node and never
    // changes a component, so every search of the update would read the
    // same. Only while `targetsValid`.
    struct Target
    {
        uint32_t id = Varn::Entity::INVALID_ID;
        bool hasPosition = false;
        Varn::Math::Vector3<float> position;
        // 0 without a TypeComp.
        uint64_t types = 0;
    };
    Varn::Vector<Target> targets;
    // A target's place in `targets` by its entity's index; a place left from
    // an earlier update is told apart by the id stored there.
    std::vector<uint32_t> slotOfIndex;
    bool targetsValid = false;

    // The target's record of this update; null when it has none.
    const Target* FindTarget(uint32_t id) const
    {
        if (!targetsValid)
            return nullptr;
        const uint32_t index = Varn::Entity(id).GetIndex();
        if (index >= slotOfIndex.size())
            return nullptr;
        const uint32_t slot = slotOfIndex[index];
        return slot < targets.size() && targets[slot].id == id ? &targets[slot] : nullptr;
    }
};

namespace
{
// The entity groups of one turret update, handed out one at a time to
// whichever thread asks next. A helper keeps this record alive: one that
// starts after the update has ended finds nothing left and touches nothing
// else.
class TurretClaims
{
public:
    // Fewer groups than this for each helper are not worth a hand-off.
    static constexpr size_t GROUPS_PER_HELPER = 8;

    explicit TurretClaims(size_t count) : m_count(count) {}

    // Runs groups until none is left; a group that throws is noted (its
    // text, or nothing) and the next one is claimed.
    template <class Run>
    void Drain(const Run& run)
    {
        for (;;)
        {
            const size_t group = m_next.fetch_add(1, std::memory_order_relaxed);
            if (group >= m_count)
                return;
            try
            {
                run(group);
            }
            catch (const std::exception& error)
            {
                Fail(std::string(": ") + error.what());
            }
            catch (...)
            {
                Fail(std::string());
            }
            // Release: the group's writes are seen by the one who waits.
            m_done.fetch_add(1, std::memory_order_release);
        }
    }
    // Until every claimed group has run: at most one per helper is still
    // running once this thread has found none left.
    void WaitAllDone() const
    {
        while (m_done.load(std::memory_order_acquire) < m_count)
            std::this_thread::yield();
    }
    std::vector<std::string> TakeFailures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_failures);
    }

private:
    void Fail(std::string text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failures.push_back(std::move(text));
    }

    const size_t m_count;
    std::atomic<size_t> m_next{0};
    std::atomic<size_t> m_done{0};
    std::mutex m_mutex;
    std::vector<std::string> m_failures;
};
} // namespace

TurretManager::TurretManager(World* world)
    : GameplayManager(world, "TurretManager"), m_turrets(world), m_work(new Work())
{
    m_work->messages.resize(REPORT_CAPACITY);
    m_work->resets.resize(REPORT_CAPACITY);
}

TurretManager::~TurretManager()
{
    // The rebuild reads this manager: it must be over first.
    m_work->rebuild.Wait();
}

void TurretManager::Update(float dt, float /*realDt*/, uint32_t pass)
{
    if (pass == 0)
        UpdateTurrets(dt);
    else if (pass == 1)
        StartTargetRebuild();
    else if (pass == 2)
        WaitTargetRebuild();
}

void TurretManager::UpdateTurrets(float dt)
{
    // The searches read the octrees: never while a rebuild still writes them.
    WaitTargetRebuild();
    Work& work = *m_work;
    // An entity's requests run together, so that only one task turns the
    // bones of its skeleton; entities in the order they first appear.
    work.jobs.clear();
    work.groupOf.clear();
    const TurretMemMgr::Requests* lists[3] = {&m_turrets.GetSphericalRequests(), &m_turrets.GetCylindricalRequests(),
                                              &m_turrets.GetFlameRequests()};
    for (uint32_t list = 0; list < 3; ++list)
    {
        for (const TurretFindRequest& request : *lists[list])
        {
            const auto group = work.groupOf.emplace(request.m_state->m_entity,
                                                    static_cast<uint32_t>(work.groupOf.size()));
            work.jobs.push_back(Work::Job{group.first->second, list, request});
        }
    }
    std::stable_sort(work.jobs.begin(), work.jobs.end(),
                     [](const Work::Job& a, const Work::Job& b) { return a.group < b.group; });
    work.targets.clear();
    if (const AimService* aim = !work.jobs.empty() ? m_world->GetAimService() : nullptr)
    {
        const Varn::IntrusivePtr<Varn::EntitiesState> components = m_world->GetEntitiesState();
        if (work.slotOfIndex.empty())
            work.slotOfIndex.assign(Varn::ENTITY_INDEX_COUNT, 0);
        for (const Varn::Vector<uint32_t>* side : {&m_enemyTargets, &m_playerTargets})
        {
            for (const uint32_t target : *side)
            {
                Work::Target record;
                record.id = target;
                record.hasPosition = aim->GetTargetPosition(target, record.position);
                const TypeComp* type = components ? components->Get<TypeComp>(Varn::Entity(target)) : nullptr;
                record.types = type != nullptr ? type->m_types : 0;
                work.slotOfIndex[Varn::Entity(target).GetIndex()] = static_cast<uint32_t>(work.targets.size());
                work.targets.push_back(record);
            }
        }
    }
    work.targetsValid = true;
    work.groups.clear();
    for (size_t at = 0; at < work.jobs.size();)
    {
        size_t end = at + 1;
        while (end < work.jobs.size() && work.jobs[end].group == work.jobs[at].group)
            ++end;
        work.groups.emplace_back(at, end);
        at = end;
    }
    work.reports.assign(work.jobs.size(), Reports());

    const auto runGroup = [this, dt, &work](size_t group)
    {
        for (size_t at = work.groups[group].first; at < work.groups[group].second; ++at)
        {
            const Work::Job& job = work.jobs[at];
            SearchResult result;
            if (PreStep(job.request, job.list, result))
                UpdateTurret(dt, result, *job.request.m_state, work.reports[at]);
        }
    };
    // The groups are claimed one by one, by this thread and by helpers on
    // the pool: however late the helpers start, this thread takes what is
    // left itself, and a helper that finds nothing left ends at once.
    const size_t groupCount = work.groups.size();
    const uint32_t processors =
        std::max(1u, m_taskCount != 0 ? m_taskCount : std::thread::hardware_concurrency());
    const size_t helpers =
        std::min<size_t>(processors - 1, groupCount / TurretClaims::GROUPS_PER_HELPER);
    const std::shared_ptr<TurretClaims> claims = std::make_shared<TurretClaims>(groupCount);
    boost::executors::generic_executor_ref& pool = Varn::GetDefaultTaskExecutor();
    for (size_t i = 0; i < helpers; ++i)
        pool.submit([claims, runGroup]() { claims->Drain(runGroup); });
    claims->Drain(runGroup);
    claims->WaitAllDone();
    for (const std::string& failure : claims->TakeFailures())
        Varn::Log(("Error: turret update failed" + failure).c_str(), VARN_SOURCE, __LINE__);

    work.targetsValid = false;
    // The reports in request order, as many as the buffers hold.
    work.messageCount = 0;
    work.resetCount = 0;
    for (const Reports& reports : work.reports)
    {
        for (uint32_t i = 0; i < reports.messageCount; ++i)
        {
            if (work.messageCount < REPORT_CAPACITY)
                work.messages[work.messageCount++] = reports.messages[i];
            else
                ++work.dropped;
        }
        if (reports.hasReset)
        {
            if (work.resetCount < REPORT_CAPACITY)
                work.resets[work.resetCount++] = reports.reset;
            else
                ++work.dropped;
        }
    }
    if (Varn::EventManager* events = m_world->GetEventManager())
    {
        if (work.resetCount > 0)
        {
            const uint64_t bytes = uint64_t(work.resetCount) * sizeof(TurretResetMsg);
            std::memcpy(events->BeginWrite(TurretResetMsg::CHANNEL, bytes), work.resets.data(), bytes);
            events->EndWrite(TurretResetMsg::CHANNEL);
        }
        if (work.messageCount > 0)
        {
            const uint64_t bytes = uint64_t(work.messageCount) * sizeof(TurretMsg);
            std::memcpy(events->BeginWrite(TurretMsg::CHANNEL, bytes), work.messages.data(), bytes);
            events->EndWrite(TurretMsg::CHANNEL);
        }
    }
    work.messageCount = 0;
    work.resetCount = 0;
}

bool TurretManager::PreStep(const TurretFindRequest& request, uint32_t list, SearchResult& result)
{
    const TurretState& state = *request.m_state;
    if (state.m_mode == TurretState::MODE_STOPPED || !state.m_turret)
        return false;
    const Varn::IntrusivePtr<Varn::EntitiesState> components = m_world->GetEntitiesState();
    const TeamComp* team = components ? components->Get<TeamComp>(Varn::Entity(state.m_entity)) : nullptr;
    if (team == nullptr)
        return false;
    const Vec3 position = GetMuzzlePosition(state.m_entity, *state.m_turret);
    SearchResult found;
    if (list == LIST_SPHERICAL)
        found = SearchSpherical(state, request.m_flags, team->m_team, position);
    else if (list == LIST_CYLINDRICAL)
        found = SearchCylindrical(state, request.m_flags, team->m_team, position);
    else if (list == LIST_FLAME)
        found = SearchFlame(state, team->m_team, position);
    if (found.target >= 0)
    {
        result = {found.target, TurretState::STATUS_IN_RANGE};
        return true;
    }
    const uint32_t flags = request.m_flags | FLAG_AIMING_BAND;
    found = list == LIST_CYLINDRICAL ? SearchCylindrical(state, flags, team->m_team, position)
                                     : SearchSpherical(state, flags, team->m_team, position);
    result = found.target >= 0 ? SearchResult{found.target, TurretState::STATUS_AIMING}
                               : SearchResult{-1, TurretState::STATUS_UNKNOWN};
    return true;
}

const TurretManager::CandidateOctree* TurretManager::OctreeForTeam(uint32_t team)
{
    if ((team & 2u) != 0)
        return m_candidates[0].get();
    if ((team & 4u) != 0)
        return m_candidates[1].get();
    return nullptr;
}

TurretManager::SearchResult TurretManager::SearchSpherical(const TurretState& state, uint32_t flags, uint32_t team,
                                                           const Vec3& position)
{
    float inner = 0.0f;
    float outer = 0.0f;
    const CandidateOctree* octree = OctreeForTeam(team);
    if (octree == nullptr || !ReadSearchRadii(state, flags, inner, outer))
        return {};
    Varn::Vector<uint32_t> candidates;
    // At most the side's targets: one allocation instead of the growth steps.
    candidates.reserve((team & 2u) != 0 ? m_enemyTargets.size() : m_playerTargets.size());
    const auto collect = [&candidates](uint32_t id) { candidates.push_back(id); };
    if (inner == 0.0f)
        octree->QuerySphere(CandidateOctree::Sphere{outer, position}, collect);
    else
        octree->QueryShell(position, inner, outer, collect);
    FilterByPriority(candidates, state.m_turret->m_target);
    return Choose(state, candidates, position, (flags & FLAG_FARTHEST) != 0);
}

TurretManager::SearchResult TurretManager::SearchCylindrical(const TurretState& state, uint32_t flags,
                                                             uint32_t team, const Vec3& position)
{
    float inner = 0.0f;
    float outer = 0.0f;
    const CandidateOctree* octree = OctreeForTeam(team);
    if (octree == nullptr || !ReadSearchRadii(state, flags, inner, outer))
        return {};
    Varn::Vector<uint32_t> candidates;
    // At most the side's targets: one allocation instead of the growth steps.
    candidates.reserve((team & 2u) != 0 ? m_enemyTargets.size() : m_playerTargets.size());
    octree->QueryCylinder(UP, position - UP * CYLINDER_HALF_HEIGHT, inner, outer, 2.0f * CYLINDER_HALF_HEIGHT,
                          [&candidates](uint32_t id) { candidates.push_back(id); });
    FilterByPriority(candidates, state.m_turret->m_target);
    return Choose(state, candidates, position, (flags & FLAG_FARTHEST) != 0);
}

TurretManager::SearchResult TurretManager::SearchFlame(const TurretState& state, uint32_t team, const Vec3& position)
{
    Band band;
    bool cylindrical = false;
    const CandidateOctree* octree = OctreeForTeam(team);
    if (!state.m_turret || !ReadBand(*state.m_turret, band, cylindrical) || octree == nullptr)
        return {};
    Varn::Vector<uint32_t> candidates;
    // At most the side's targets: one allocation instead of the growth steps.
    candidates.reserve((team & 2u) != 0 ? m_enemyTargets.size() : m_playerTargets.size());
    const auto collect = [&candidates](uint32_t id) { candidates.push_back(id); };
    if (band.rangeMin == 0.0f)
        octree->QuerySphere(CandidateOctree::Sphere{band.rangeMax, position}, collect);
    else
        octree->QueryShell(position, band.rangeMin, band.rangeMax, collect);
    FilterByPriority(candidates, state.m_turret->m_target);
    return ChooseFlameSweep(candidates, state.m_entity, position);
}

void TurretManager::FilterByPriority(Varn::Vector<uint32_t>& candidates, const TypeList& types) const
{
    // Each candidate's types, read once: masks[i] belongs to candidates[i].
    // The update's records hold them; other callers read the components.
    const Work& work = *m_work;
    Varn::IntrusivePtr<Varn::EntitiesState> state;
    thread_local std::vector<uint64_t> masks;
    masks.resize(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        if (const Work::Target* known = work.FindTarget(candidates[i]))
        {
            masks[i] = known->types;
            continue;
        }
        if (!state)
            state = m_world->GetEntitiesState();
        const TypeComp* type = state ? state->Get<TypeComp>(Varn::Entity(candidates[i])) : nullptr;
        masks[i] = type != nullptr ? type->m_types : 0;
    }
    // The bits of every listed type: a mask meets the list when it has one.
    uint64_t listed = 0;
    for (const uint32_t id : types.m_ids)
        listed |= uint64_t(1) << (id & 63u);
    // Without any listed type a candidate goes (its place taken by the last).
    for (size_t i = 0; i < candidates.size();)
    {
        if ((masks[i] & listed) != 0)
            ++i;
        else
        {
            candidates[i] = candidates.back();
            masks[i] = masks[candidates.size() - 1];
            candidates.pop_back();
        }
    }
    if (candidates.size() < 2)
        return;
    // The earliest listed type any candidate has; only its holders stay.
    size_t best = types.m_ids.size();
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        for (size_t rank = 0; rank < best; ++rank)
            if (HasType(masks[i], types.m_ids[rank]))
                best = rank;
    }
    const uint32_t bestType = types.m_ids[best];
    size_t kept = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        if (HasType(masks[i], bestType))
            candidates[kept++] = candidates[i];
    }
    candidates.resize(kept);
}

TurretManager::SearchResult TurretManager::Choose(const TurretState& state, Varn::Vector<uint32_t>& candidates,
                                                  const Vec3& position, bool farthest) const
{
    const AimService* aim = m_world->GetAimService();
    if (aim == nullptr || candidates.empty())
        return {};
    const Turret& turret = *state.m_turret;
    const bool test = turret.m_checkTargetVisibility;
    const auto usable = [&](uint32_t candidate)
    {
        if (test && state.m_weaponKind == TurretState::WEAPON_ARTILLERY)
            return aim->HasBallisticPath(candidate, turret.m_gravityFactor, position);
        if (!test)
            return true;
        float distance = 0.0f;
        Vec3 at;
        return aim->HasLineOfSight(candidate, position, distance, at);
    };
    // The candidates are tried in the order of a stable sort by distance
    // (nearest first, or that order reversed). Most searches end with the
    // first: the first few are picked one by one from the distances, and
    // the whole sort is made only when they all fail.
    const size_t count = candidates.size();
    thread_local std::vector<float> distances;
    thread_local std::vector<uint8_t> tried;
    distances.resize(count);
    tried.assign(count, 0);
    const Work& work = *m_work;
    for (size_t i = 0; i < count; ++i)
    {
        Vec3 at;
        const Work::Target* known = work.FindTarget(candidates[i]);
        const bool found = known != nullptr ? (at = known->position, known->hasPosition)
                                            : aim->GetTargetPosition(candidates[i], at);
        distances[i] = found ? (at - position).Dot(at - position) : std::numeric_limits<float>::max();
    }
    const size_t picks = std::min(count, CHOOSE_PICKS);
    for (size_t pick = 0; pick < picks; ++pick)
    {
        size_t best = count;
        for (size_t i = 0; i < count; ++i)
        {
            if (tried[i] != 0)
                continue;
            // Equal distances: the earlier first, or the later when reversed.
            if (best == count ||
                (farthest ? distances[i] >= distances[best] : distances[i] < distances[best]))
                best = i;
        }
        tried[best] = 1;
        if (usable(candidates[best]))
            return {static_cast<int32_t>(candidates[best]), TurretState::STATUS_IN_RANGE};
    }
    if (picks == count)
        return {};
    aim->SortByDistance(candidates, position);
    for (size_t i = picks; i < count; ++i)
    {
        const uint32_t candidate = candidates[farthest ? count - 1 - i : i];
        if (usable(candidate))
            return {static_cast<int32_t>(candidate), TurretState::STATUS_IN_RANGE};
    }
    return {};
}

TurretManager::SearchResult TurretManager::ChooseFlameSweep(Varn::Vector<uint32_t>& candidates, uint32_t entity,
                                                            const Vec3& position)
{
    FlameSweep* sweep = m_turrets.GetFlameSweep(entity);
    const AimService* aim = m_world->GetAimService();
    if (sweep == nullptr || aim == nullptr)
        return {};
    aim->SortByDistance(candidates, position);
    const auto inSight = [aim, &position](uint32_t candidate, Vec3& at)
    {
        float distance = 0.0f;
        return aim->HasLineOfSight(candidate, position, distance, at);
    };
    size_t chosen = candidates.size();
    Vec3 base;
    for (size_t i = 0; i < candidates.size() && chosen == candidates.size(); ++i)
    {
        Vec3 at;
        if (inSight(candidates[i], at))
        {
            chosen = i;
            base = at - position;
        }
    }
    if (chosen == candidates.size())
    {
        for (Vec3& waypoint : sweep->m_waypoints)
            waypoint = Vec3::ZERO;
        sweep->m_count = 0;
        return {};
    }
    // The sweep covers every other candidate in sight, 15 degrees beyond
    // the outermost on each side, at most 90 degrees either way.
    float smallest = 0.0f;
    float largest = 0.0f;
    for (size_t i = chosen + 1; i < candidates.size(); ++i)
    {
        Vec3 at;
        if (!inSight(candidates[i], at))
            continue;
        const float angle = SignedAngleAboutUp(base, at - position);
        smallest = std::min(smallest, angle);
        largest = std::max(largest, angle);
    }
    const float low = std::max(std::min(smallest - 15.0f, -15.0f), -90.0f);
    const float high = std::max(std::min(largest + 15.0f, 90.0f), 15.0f);
    const float step = (high - low) * 0.25f;
    for (int32_t i = 0; i < 5; ++i)
        sweep->m_waypoints[i] = AboutZ(low + static_cast<float>(i) * step) * base;
    sweep->m_count = static_cast<uint32_t>(candidates.size());
    return {static_cast<int32_t>(candidates[chosen]), TurretState::STATUS_IN_RANGE};
}

int32_t TurretManager::ValidateTarget(const TurretState& state, int32_t target, bool checkSight)
{
    Vec3 aimPoint;
    if (target < 0 || !state.m_turret || !GetTargetPosition(static_cast<uint32_t>(target), aimPoint))
        return TARGET_LOST;
    const Turret& turret = *state.m_turret;
    const Varn::IntrusivePtr<Varn::EntitiesState> components = m_world->GetEntitiesState();
    const TypeComp* type = components ? components->Get<TypeComp>(Varn::Entity(static_cast<uint32_t>(target))) : nullptr;
    if (type != nullptr && !turret.m_target.Intersects(type->m_types))
        return TARGET_LOST;
    Band band;
    bool cylindrical = false;
    if (!ReadBand(turret, band, cylindrical))
        return TARGET_LOST;
    const Vec3 position = GetMuzzlePosition(state.m_entity, turret);
    if (!cylindrical)
    {
        const float distance = (aimPoint - position).Length();
        if (!(band.rangeMin <= distance && distance <= band.rangeMax))
            return distance <= band.aimingRange ? TARGET_AIMING : TARGET_LOST;
    }
    else
    {
        const bool outer = InsideCylinder(position, aimPoint, band.rangeMax);
        const bool inner = InsideCylinder(position, aimPoint, band.rangeMin);
        if (outer && inner)
            return TARGET_LOST;
        if (!outer)
            return InsideCylinder(position, aimPoint, std::max(band.rangeMax, band.aimingRange)) ? TARGET_AIMING
                                                                                                  : TARGET_LOST;
    }
    if (!checkSight)
        return TARGET_IN_RANGE;
    const AimService* aim = m_world->GetAimService();
    if (aim == nullptr)
        return TARGET_IN_RANGE;
    if (state.m_weaponKind == TurretState::WEAPON_ARTILLERY)
        return aim->HasBallisticPath(static_cast<uint32_t>(target), turret.m_gravityFactor, position)
                   ? TARGET_IN_RANGE
                   : TARGET_BLOCKED;
    float distance = 0.0f;
    Vec3 at;
    return aim->HasLineOfSight(static_cast<uint32_t>(target), position, distance, at) ? TARGET_IN_RANGE
                                                                                       : TARGET_BLOCKED;
}

void TurretManager::UpdateTurret(float dt, SearchResult result, TurretState& state, Reports& reports)
{
    const Turret& turret = *state.m_turret;
    state.m_cooldownTimer -= dt;
    state.m_recheckTimer -= dt;

    if (state.m_requestedTarget >= 0)
        result = {state.m_requestedTarget, TurretState::STATUS_IN_RANGE};
    else if (state.m_target >= 0)
    {
        if (state.m_recheckTimer > 0.0f || state.m_cooldownRunning || state.m_weaponKind == TurretState::WEAPON_BEAM)
        {
            const int32_t validity = ValidateTarget(state, state.m_target, turret.m_checkTargetVisibility);
            if (validity == TARGET_IN_RANGE)
            {
                result = {state.m_target, TurretState::STATUS_IN_RANGE};
                // Back in sight: the next loss of sight gets a cooldown of its
                // own. A cooldown left running would drop a target whose line
                // of fire flickers (a second unit almost in line behind it) at
                // its first blocked frame once the first cooldown is over.
                state.m_cooldownRunning = false;
                state.m_cooldownTimer = 0.0f;
            }
            else if (validity == TARGET_BLOCKED)
            {
                // Out of sight but in range: kept for the cooldown's time.
                if (!state.m_cooldownRunning)
                {
                    state.m_cooldownRunning = true;
                    state.m_cooldownTimer = turret.m_aimingCooldown;
                }
                if (state.m_cooldownTimer > 0.0f)
                    result = {state.m_target, TurretState::STATUS_IN_RANGE};
                else
                {
                    state.m_cooldownRunning = false;
                    state.m_cooldownTimer = 0.0f;
                }
            }
        }
        else
            state.m_recheckTimer = turret.m_aimingTargetTime;
    }

    if (state.m_mode == TurretState::MODE_AIMING)
    {
        // A projectile weapon firing a burst that holds its aim keeps the
        // turret where it points.
        const bool holdsAim = state.m_weaponKind == TurretState::WEAPON_PROJECTILE && state.m_weapon != nullptr &&
                              state.m_weapon->IsBusy();
        if (holdsAim)
        {
            // Nothing turns.
        }
        else if (result.status == TurretState::STATUS_UNKNOWN)
            IdleSwing(dt, state);
        else if (state.m_weaponKind == TurretState::WEAPON_FLAME && result.status != TurretState::STATUS_AIMING)
        {
            if (FlameSweep* sweep = m_turrets.GetFlameSweep(state.m_entity))
                SweepFlame(dt, state, *sweep);
        }
        else
        {
            Vec3 point;
            if (ComputeAimPoint(point, state.m_entity, turret, static_cast<uint32_t>(result.target),
                                state.m_weaponKind, std::max(state.m_projectileSpeed, 0.0f)) &&
                RotateTowards(dt * turret.m_speed, state.m_entity, turret, point) &&
                result.status != TurretState::STATUS_AIMING)
                result.status = TurretState::STATUS_ON_AIM;
        }
    }
    else if (state.m_mode == TurretState::MODE_RESETTING)
    {
        if (ResetAim(dt, state))
        {
            state.m_mode = TurretState::MODE_STOPPED;
            reports.reset = TurretResetMsg{state.m_entity, state.m_name};
            reports.hasReset = true;
        }
    }
    ReportStatus(result, state, reports);
}

void TurretManager::ReportStatus(SearchResult result, TurretState& state, Reports& reports)
{
    if (result.status == state.m_lastStatus && result.target == state.m_target)
        return;
    // A switch first tells that the old target is unknown now.
    if (result.target != state.m_target && state.m_target != -1 && result.status != TurretState::STATUS_UNKNOWN)
        reports.messages[reports.messageCount++] =
            TurretMsg{state.m_entity, TurretMsg::UNKNOWN, static_cast<uint32_t>(state.m_target), state.m_name};
    reports.messages[reports.messageCount++] = TurretMsg{state.m_entity, static_cast<uint32_t>(result.status),
                                                         static_cast<uint32_t>(result.target), state.m_name};
    state.m_lastStatus = result.status;
    state.m_target = result.target;
    state.m_idlePhase = 0.0f;
}

void TurretManager::SweepFlame(float dt, const TurretState& state, FlameSweep& sweep)
{
    const Turret& turret = *state.m_turret;
    AimBones bones;
    if (!FindAimBones(state.m_entity, turret, true, bones) || (bones.pitch == nullptr && bones.yaw == nullptr))
        return;
    const int32_t index = std::min(std::max(sweep.m_index, 0), 4);
    const Vec3 target = sweep.m_waypoints[index] + GetMuzzlePosition(state.m_entity, turret);
    const float factor = std::max(std::min(static_cast<float>(sweep.m_count) * 0.25f, 1.0f), 0.5f);
    BoneAimResult aim;
    AimBonesTowards(bones.pitch, bones.yaw, dt * turret.m_speed * factor,
                    bones.constrained ? &bones.constraints : nullptr, bones.owner, target, &aim);
    sweep.m_dwellTimer -= dt;
    const bool reached = aim.aimed;
    const bool blocked = aim.limited;
    if (!reached && !(blocked && sweep.m_dwellTimer < 0.0f))
        return;
    if (blocked)
    {
        // Held by a limit: on to the end waypoint of the sweep's direction.
        sweep.m_dwellTimer = 0.1f;
        sweep.m_index = std::min(std::max(sweep.m_index + 4 * sweep.m_direction, 0), 4);
    }
    else
        sweep.m_index += sweep.m_direction;
    if (sweep.m_index > 4)
    {
        sweep.m_direction = -1;
        sweep.m_index = 3;
    }
    else if (sweep.m_index < 0)
    {
        sweep.m_direction = 1;
        sweep.m_index = 1;
    }
}

void TurretManager::IdleSwing(float dt, TurretState& state)
{
    const Turret& turret = *state.m_turret;
    if (turret.m_aimingIdleAngle == 0.0f)
        return;
    const Varn::Node* node = m_world->GetNode(Varn::Entity(state.m_entity));
    const Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (node == nullptr || proxies == nullptr ||
        !proxies->IsSphereInAnyCamera(node->GetDerivedPosition(), IDLE_CAMERA_RADIUS))
        return;
    AimBones bones;
    if (!FindAimBones(state.m_entity, turret, false, bones) || bones.pitch == nullptr || bones.yaw == nullptr)
        return;
    const float phase = state.m_idlePhase + dt;
    const float swing = (std::sin(phase) - std::sin(state.m_idlePhase)) * turret.m_aimingIdleAngle;
    state.m_idlePhase = phase;
    const Varn::Math::Transform pitch = bones.pitch->ComputeWorldTransform();
    const Vec3 target = pitch.position + (pitch.orientation * AboutZ(swing)) * Vec3(1.0f, 0.0f, 0.0f);
    AimBonesTowards(bones.pitch, bones.yaw, dt * turret.m_speed, nullptr, bones.owner, target);
}

bool TurretManager::ResetAim(float dt, const TurretState& state)
{
    const Turret& turret = *state.m_turret;
    bool reached = true;
    TurnBonesToRest(state.m_entity, turret.m_pitch, turret.m_yaw, dt * turret.m_speed, reached);
    return reached;
}

bool TurretManager::TurnBonesToRest(uint32_t entity, Varn::IdString pitch, Varn::IdString yaw,
                                    float maxStepDegrees, bool& reached)
{
    AimBones bones;
    if (!FindAimBones(entity, pitch, yaw, false, bones) || bones.pitch == nullptr || bones.yaw == nullptr)
        return false;
    // The rest point: 10000 along the pitch bone's X axis in the initial
    // pose, far enough that the offset between the two pivots does not skew
    // the direction.
    const Varn::Math::Quaternion<float> pitchNow = bones.pitch->GetOrientation();
    const Varn::Math::Quaternion<float> yawNow = bones.yaw->GetOrientation();
    bones.yaw->SetOrientation(bones.yaw->GetInitialOrientation());
    bones.pitch->SetOrientation(bones.pitch->GetInitialOrientation());
    bones.pitch->UpdateDerived();
    const Varn::Math::Transform& rest = bones.pitch->GetDerivedTransform();
    const Vec3 local = rest.position + rest.orientation * Vec3(REST_DISTANCE, 0.0f, 0.0f);
    const Vec3 point = bones.owner.position + bones.owner.orientation *
                                                  Vec3(local.x * bones.owner.scale.x, local.y * bones.owner.scale.y,
                                                       local.z * bones.owner.scale.z);
    bones.yaw->SetOrientation(yawNow);
    bones.pitch->SetOrientation(pitchNow);
    bones.pitch->UpdateDerived();
    reached = AimBonesTowards(bones.pitch, bones.yaw, maxStepDegrees, nullptr, bones.owner, point);
    return true;
}

// ---- target octrees -------------------------------------------------------------------------------

void TurretManager::SortSide(Varn::Vector<uint32_t>& targets, CandidateOctree& octree)
{
    octree.Clear();
    size_t kept = 0;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        Vec3 point;
        if (!GetTargetPosition(targets[i], point))
            continue;
        octree.Insert(targets[i], point);
        targets[kept++] = targets[i];
    }
    targets.resize(kept);
}

void TurretManager::RebuildTargetOctrees()
{
    // A target's side is its team as it is at this rebuild: one whose team
    // changed since the last moves to the other side, and one without a side
    // (no team or type yet, or a team of neither side) waits among the
    // pending until it has one; a gone entity waits no longer.
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const Varn::EntityManager* entities = m_world->GetEntityManager();
    constexpr int NO_SIDE = -1;
    constexpr int ENEMY_SIDE = 0;
    constexpr int PLAYER_SIDE = 1;
    const auto sideOf = [&state](uint32_t id)
    {
        const Varn::Entity entity(id);
        const TeamComp* team = state ? state->Get<TeamComp>(entity) : nullptr;
        if (team == nullptr || state->Get<TypeComp>(entity) == nullptr)
            return NO_SIDE;
        if ((team->m_team & 2u) != 0)
            return PLAYER_SIDE;
        return (team->m_team & 4u) != 0 ? ENEMY_SIDE : NO_SIDE;
    };
    Varn::Vector<uint32_t>* sides[2] = {&m_enemyTargets, &m_playerTargets};
    Varn::Vector<uint32_t> waiting;
    Varn::Vector<uint32_t> moving[2];
    for (int side = ENEMY_SIDE; side <= PLAYER_SIDE; ++side)
    {
        Varn::Vector<uint32_t>& targets = *sides[side];
        size_t kept = 0;
        for (const uint32_t id : targets)
        {
            const int now = sideOf(id);
            if (now == side)
                targets[kept++] = id;
            else if (now != NO_SIDE)
                moving[now].push_back(id);
            else
                waiting.push_back(id);
        }
        targets.resize(kept);
    }
    for (const uint32_t id : m_pendingTargets)
    {
        const int now = sideOf(id);
        if (now != NO_SIDE)
            sides[now]->push_back(id);
        else
            waiting.push_back(id);
    }
    for (int side = ENEMY_SIDE; side <= PLAYER_SIDE; ++side)
        sides[side]->insert(sides[side]->end(), moving[side].begin(), moving[side].end());
    m_pendingTargets.clear();
    for (const uint32_t id : waiting)
    {
        if (entities != nullptr && entities->IsEntityAlive(Varn::Entity(id)))
            m_pendingTargets.push_back(id);
    }
    SortSide(m_enemyTargets, GetCandidateOctree(0));
    SortSide(m_playerTargets, GetCandidateOctree(1));
}

void TurretManager::StartTargetRebuild()
{
    // Made here, on the world's thread, before the task reads them.
    GetCandidateOctree(0);
    GetCandidateOctree(1);
    m_work->rebuild.Start([this]() { RebuildTargetOctrees(); });
}

bool TurretManager::WaitTargetRebuild()
{
    return m_work->rebuild.Finish();
}
} // namespace Tarvik
