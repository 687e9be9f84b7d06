// The run-time side of a shot: what a launch does per ammunition kind (the
// projectile's spread, the missile's swarm path or homing, the artillery
// shell's arc) and the bookkeeping of hits and damage the manager's hit
// processing asks for.
#include "tarvik/gameplay/weapon/AmmoInstance.h"

#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/weapon/Ballistics.h"
#include "tarvik/gameplay/weapon/BurstWeaponInstance.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Aabb.h"
#include "varn/math/Bezier.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Random.h"
#include "varn/physics/Physics.h"

#include <cmath>
#include <utility>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

constexpr float DEG_TO_RAD = 0.017453292f;
// A swarm path ends once its running distance reaches this far ahead.
constexpr float SWARM_PATH_LENGTH = 350.0f;
// Whatever the pattern, a path never has more segments than this.
constexpr uint32_t SWARM_MAX_SEGMENTS = 256;
// Where successive swarm segments fan out to (side, up), in turn.
constexpr float SWARM_OFFSETS[5][2] = {
    {0.4f, 0.7f}, {-0.8f, -0.5f}, {0.8f, -0.5f}, {-0.4f, 0.7f}, {0.0f, -1.0f}};
constexpr float SWARM_SAMPLE_STEP = 0.05f;

uint32_t g_ammoSwarmCounter = 0;

// A draw in [0, 1): the conversion to float may round the largest engine
// values up to 1, which would let a spread reach its bound.
float AmmoUnitDraw()
{
    const float u = Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
    return u < 1.0f ? u : 0.99999994f;
}

Varn::Node* AmmoNodeOf(World* world, uint32_t entity)
{
    return world != nullptr && entity != Varn::Entity::INVALID_ID ? world->GetNode(Varn::Entity(entity))
                                                                  : nullptr;
}

template <class T>
T* AmmoComponentOf(World* world, uint32_t entity)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID)
        return nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    return state ? state->Get<T>(Varn::Entity(entity)) : nullptr;
}

// The ship's speed along the shot's heading, when the parent is a player's
// ship; 0 otherwise.
float AmmoInheritedShipSpeed(World* world, uint32_t parent, const Quat& shotOrientation)
{
    const MovementComp* ship = AmmoComponentOf<MovementComp>(world, parent);
    if (ship == nullptr || AmmoComponentOf<SpaceshipDescComp>(world, parent) == nullptr)
        return 0.0f;
    // The ship's own velocity stays as it is; only its direction is used.
    Vec3 direction = ship->m_velocity;
    direction.Normalise();
    float along = direction.Dot(shotOrientation * Vec3(1.0f, 0.0f, 0.0f));
    along = along < 0.0f ? 0.0f : (along > 1.0f ? 1.0f : along);
    return along * ship->m_currentSpeed;
}
} // namespace

// ---- AmmoAbstract ----

AmmoAbstract::AmmoAbstract(World* world, AmmoManager* manager, AmmoDef* definition, DamageOwner* owner,
                           uint32_t entity)
    : m_manager(manager), m_world(world), m_definition(definition), m_owner(owner), m_entity(entity)
{
}

AmmoAbstract::~AmmoAbstract() = default;

void AmmoAbstract::Launch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner)
{
    BaseLaunch(parent, target, std::move(owner));
}

void AmmoAbstract::Stop() {}

void AmmoAbstract::AttachTo(uint32_t parent, Varn::IdString bone)
{
    if (m_world == nullptr)
        return;
    if (bone.GetValue() == 0)
        m_world->SetParentEntity(Varn::Entity(parent), Varn::Entity(m_entity));
    else
        m_world->AttachToBone(Varn::Entity(parent), Varn::Entity(m_entity), bone);
    // Hung on its weapon, the ammunition lives as long as the weapon keeps it.
    if (LifeTimeManager* lifeTimes = m_world->GetLifeTimeManager())
    {
        if (LifeTimeComp* record = lifeTimes->Find(m_entity))
        {
            record->m_enabled = false;
            record->m_type = LifeTimeComp::TYPE_NORMAL;
        }
    }
    if (HealthManager* health = m_world->GetHealthManager())
    {
        if (HealthInstance* record = health->GetHealth(m_entity))
            record->SetFlag(HealthInstance::FLAG_IMMORTAL);
    }
}

void AmmoAbstract::IgnoreFiringEntityInPhysics(uint32_t entity)
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    Varn::PhysicsObject* body = physics != nullptr ? physics->GetObject(m_entity) : nullptr;
    if (body == nullptr)
        return;
    Varn::PhysicsFilterData simulation = body->GetSimulationFilterData();
    Varn::PhysicsFilterData query = body->GetQueryFilterData();
    simulation.word2 = entity;
    query.word2 = entity;
    body->SetSimulationFilterData(simulation);
    body->SetQueryFilterData(query);
}

void AmmoAbstract::SetPosition(const Varn::Math::Vector3<float>& position)
{
    if (Varn::Node* node = AmmoNodeOf(m_world, m_entity))
        node->SetPosition(position);
}

void AmmoAbstract::BaseLaunch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner)
{
    m_parent = parent;
    m_target = target;
    m_owner = std::move(owner);
    CopyParentTeam(parent);
}

void AmmoAbstract::CopyParentTeam(uint32_t parent)
{
    const TeamComp* team = AmmoComponentOf<TeamComp>(m_world, parent);
    if (team == nullptr)
        return;
    const uint32_t value = team->m_team;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    TeamComp* own = state->Get<TeamComp>(Varn::Entity(m_entity));
    if (own == nullptr)
        own = state->Add<TeamComp>(Varn::Entity(m_entity));
    if (own != nullptr)
        own->m_team = value;
}

// ---- AmmoInstance ----

AmmoInstance::AmmoInstance(World* world, AmmoManager* manager, const AmmoComp& comp, uint32_t entity)
    : AmmoAbstract(world, manager, comp.m_definition.get(), comp.m_damageOwner.get(), entity)
{
    m_damage = comp.m_damage;
    m_dissipationCount = comp.m_dissipationCount;
    m_lastPosition = comp.m_lastPosition;
    m_parent = comp.m_parent;
    m_target = comp.m_target;
    m_hits.max_load_factor(1.0f);
}

AmmoInstance::~AmmoInstance() = default;

void AmmoInstance::Launch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner)
{
    const int32_t kind = m_definition != nullptr ? m_definition->m_ammoKind : AMMO_NONE;
    switch (kind)
    {
    case AMMO_INSTANT:
    case AMMO_FLAK:
    case AMMO_BOMB:
        BaseLaunch(parent, target, std::move(owner));
        break;
    case AMMO_PROJECTILE:
        LaunchProjectile(parent, std::move(owner));
        break;
    case AMMO_MISSILE:
        LaunchMissile(parent, std::move(owner));
        break;
    default:
        // Artillery starts with LaunchArtillery; it keeps what it was built with.
        break;
    }
}

void AmmoInstance::LaunchProjectile(uint32_t parent, Varn::IntrusivePtr<DamageOwner> owner)
{
    Varn::Node* node = AmmoNodeOf(m_world, m_entity);
    if (node != nullptr)
        m_lastPosition = node->UpdateAndGetDerivedPosition();
    m_parent = parent;
    m_owner = std::move(owner);
    CopyParentTeam(parent);

    if (m_world != nullptr)
    {
        if (Varn::BoundsMemMgr* bounds = m_world->GetBoundsMemMgr())
        {
            if (node != nullptr && m_world->GetBounds(Varn::Entity(m_entity)).IsNull())
            {
                const Varn::BoundsHandle handle = bounds->GetOrCreateBounds(Varn::Entity(m_entity));
                if (!handle.IsNull())
                    handle.SetLocalAabb(Varn::Math::Aabb<float>(Vec3::ZERO, Vec3(0.5f, 0.5f, 0.5f)));
            }
        }
    }

    if (MovementComp* movement = AmmoComponentOf<MovementComp>(m_world, m_entity))
    {
        movement->m_types |= MovementComp::MOVE_FORWARD;
        movement->m_updateOrientation = false;
        movement->m_angleTurnRateToleration = 1.0f;
        if (node != nullptr)
            movement->m_currentSpeed +=
                AmmoInheritedShipSpeed(m_world, parent, node->GetDerivedOrientation());
    }

    const float spread = static_cast<const ProjectileAmmoDef*>(m_definition)->m_angleDispersion;
    if (spread > 0.0f && node != nullptr)
    {
        const float pitch = (2.0f * spread * AmmoUnitDraw() - spread) * DEG_TO_RAD;
        const float yaw = (2.0f * spread * AmmoUnitDraw() - spread) * DEG_TO_RAD;
        const Quat aboutY(std::cos(pitch * 0.5f), 0.0f, std::sin(pitch * 0.5f), 0.0f);
        const Quat aboutZ(std::cos(yaw * 0.5f), 0.0f, 0.0f, std::sin(yaw * 0.5f));
        node->SetOrientation(node->GetOrientation() * (Quat() * aboutY * aboutZ));
    }
}

void AmmoInstance::LaunchArtillery(uint32_t parent, const ArtilleryWeaponInstance& weapon,
                                   Varn::IntrusivePtr<DamageOwner> owner)
{
    Varn::Node* node = AmmoNodeOf(m_world, m_entity);
    const Vec3 start = node != nullptr ? node->GetPosition() : m_lastPosition;
    m_lastPosition = start;
    m_parent = parent;
    m_owner = std::move(owner);
    CopyParentTeam(parent);

    MovementComp* movement = AmmoComponentOf<MovementComp>(m_world, m_entity);
    if (movement == nullptr)
        return;
    const Vec3 target = weapon.GetTargetPosition();
    const float angle = weapon.GetLaunchAngle() * DEG_TO_RAD;
    const float gravity = weapon.GetGravity();
    const float speed = Ballistics::SpeedForElevation(start, target, angle, gravity);
    if (Ballistics::IsDebugDrawingOn())
        ArtilleryWeaponInstance::DrawDebugArc(speed, angle, gravity, start, target);
    movement->m_types = MovementComp::MOVE_ARTILLERY;
    movement->m_angleTurnRate = angle;
    movement->m_targetPosition = target;
    movement->m_speed = speed;
    movement->m_currentSpeed = speed;
    movement->m_wanderVector = start;
    movement->m_gravity = gravity;
}

void AmmoInstance::LaunchMissile(uint32_t parent, Varn::IntrusivePtr<DamageOwner> owner)
{
    m_parent = parent;
    Varn::Node* node = AmmoNodeOf(m_world, m_entity);
    if (node != nullptr)
        m_lastPosition = node->UpdateAndGetDerivedPosition();
    m_owner = std::move(owner);
    CopyParentTeam(parent);

    MovementComp* movement = AmmoComponentOf<MovementComp>(m_world, m_entity);
    if (movement == nullptr)
        return;
    const SwarmPattern* swarm = static_cast<const MissileAmmoDef*>(m_definition)->m_swarmPattern;
    if (swarm == nullptr)
    {
        movement->m_types = MovementComp::MOVE_HOMING;
        movement->m_targetEntity = -1;
        return;
    }
    movement->m_types = MovementComp::MOVE_PATH_FOLLOW;
    movement->m_pathLoop = false;
    movement->m_currentPathPoint = 0;
    movement->m_targetEntity = -1;
    if (node == nullptr)
        return;
    const Quat ammoOrientation = node->UpdateAndGetDerivedOrientation();
    movement->m_currentSpeed += AmmoInheritedShipSpeed(m_world, parent, ammoOrientation);

    const Vec3 start0 = node->GetDerivedPosition();
    Vec3 origin = start0;
    Quat orientation = ammoOrientation;
    if (Varn::Node* parentNode = AmmoNodeOf(m_world, parent))
    {
        origin = parentNode->UpdateAndGetDerivedPosition();
        orientation = parentNode->GetDerivedOrientation();
        if (AmmoComponentOf<SpaceshipDescComp>(m_world, parent) != nullptr)
        {
            // Only the ship's heading counts, not its banking.
            const float length = std::sqrt(orientation.w * orientation.w + orientation.z * orientation.z);
            orientation =
                length > 0.0f ? Quat(orientation.w / length, 0.0f, 0.0f, orientation.z / length) : Quat();
        }
    }
    const Vec3 forward = orientation * Vec3(1.0f, 0.0f, 0.0f);
    const Vec3 side = orientation * Vec3(0.0f, 1.0f, 0.0f);
    const Vec3 up = orientation * Vec3(0.0f, 0.0f, 1.0f);

    ++g_ammoSwarmCounter;
    const float interval = swarm->m_interval;
    const float initial = swarm->m_initial;
    const float handle = swarm->m_handlePower;
    Varn::Math::Bezier curves;
    float distance = initial + AmmoUnitDraw() * (interval - initial);
    Vec3 segmentStart = start0;
    float amplitude = 1.0f;
    // A pattern that does not advance (loading refuses it) builds no path;
    // the segment cap bounds a step too small to move the running distance.
    uint32_t segments = 0;
    while (interval > 0.0f && distance < SWARM_PATH_LENGTH && segments < SWARM_MAX_SEGMENTS)
    {
        const float* offset = SWARM_OFFSETS[g_ammoSwarmCounter % 5];
        ++g_ammoSwarmCounter;
        const float r = 1.0f + 0.2f * (2.0f * AmmoUnitDraw() - 1.0f);
        const float sideAmplitude = swarm->m_dispersion.x * r * amplitude;
        const float upAmplitude = swarm->m_dispersion.y * r * amplitude;
        amplitude = amplitude / 0.66f;
        const Vec3 end =
            origin + forward * distance + side * (offset[0] * sideAmplitude) + up * (offset[1] * upAmplitude);
        curves.AddCurve(segmentStart, segmentStart + forward * handle, end, end - forward * handle);
        segmentStart = end;
        distance += interval * (1.0f + 0.5f * AmmoUnitDraw());
        ++segments;
    }

    for (size_t i = 0; i < curves.GetCurveCount(); ++i)
    {
        const Varn::Math::BezierCurve& curve = curves.GetCurve(i);
        for (float t = SWARM_SAMPLE_STEP; t <= 1.0f; t += SWARM_SAMPLE_STEP)
        {
            PathPoint point;
            point.m_position = curve.Evaluate(t);
            point.m_kind = PathPoint::KIND_SAMPLED;
            movement->m_pathPoints.push_back(point);
        }
    }
    movement->UpdateTargetOnPath();
}

float AmmoInstance::TakeDamage(float amount)
{
    m_damage -= amount;
    return m_damage;
}

void AmmoInstance::RecordHit(uint32_t entity)
{
    if (m_hits.emplace(entity, true).second)
        --m_dissipationCount;
}

uint32_t AmmoInstance::GetSwarmCounter()
{
    return g_ammoSwarmCounter;
}
} // namespace Tarvik
