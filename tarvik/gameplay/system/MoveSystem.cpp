// The move system's frame: construction, the handlers, the behaviour order,
// the speed ramp and the integration step shared by all behaviours.
#include "tarvik/gameplay/system/MoveSystem.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/system/MoveSystemMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/container/Hash.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/OgreOrientation.h"
#include "varn/math/Orientation.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
constexpr const char* MOVE_SHOW_REGIONS_COMMAND = "show_separation_regions";
constexpr uint32_t MOVE_NO_LEADER = 0xFFFFFFFFu;
// Below this length a velocity neither moves nor turns the unit.
constexpr float MOVE_MIN_VELOCITY = 0.001f;
// The unit turns towards its velocity only when further off than this.
constexpr float MOVE_TURN_THRESHOLD = 0.02f;
constexpr float MOVE_NEIGHBOUR_RADIUS = 15.0f;
constexpr uint32_t MOVE_ENEMY_TEAM = 4;

uint64_t MoveTypeBit(const char* name)
{
    const Varn::UtfString text(name);
    if (!TypeIds::IsRegistered(text))
        return 0;
    return uint64_t(1) << (TypeIds::GetId(text) & 63u);
}

bool MoveConfigFlag(const char* key)
{
    const Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return false;
    Varn::UtfString value;
    config->GetString(key, value, Varn::UtfString("0"));
    return value == "1";
}

// v scaled to the length, from its current length (which is not zero).
Varn::Math::Vector3<float> MoveScaledTo(const Varn::Math::Vector3<float>& v, float length, float current)
{
    return v * (length / current);
}
} // namespace

MoveSystem::MoveSystem(Varn::EntitiesState* state, World* world)
    : StateSystem(state, world), m_allocator("tarvik_move_system"),
      m_units(0, Varn::StlHash<uint32_t>(), std::equal_to<uint32_t>(),
              SystemAllocator<uint32_t>(Varn::WrappedAllocator{m_allocator})),
      m_neighbours(SystemAllocator<uint32_t>(Varn::WrappedAllocator{m_allocator})),
      m_regions(std::less<uint32_t>(),
                SystemAllocator<std::pair<const uint32_t, SeparationRegion>>(Varn::WrappedAllocator{m_allocator}))
{
    m_regionCursor = m_regions.end();
    m_showUnitPath = MoveConfigFlag("show_unit_path");
    m_unitsSlowDown = MoveConfigFlag("units_slow_down");
    m_showSeparationRegions = MoveConfigFlag("show_separation_regions");

    RegisterHandler(Varn::GetTypeId<RegisterFormationsMsg>(), [this](Varn::Cms::Message& message)
                    { m_formations = static_cast<RegisterFormationsMsg&>(message).m_formations; });
    RegisterHandler(Varn::GetTypeId<CoreIdMsg>(), [this](Varn::Cms::Message& message)
                    { m_coreId = static_cast<CoreIdMsg&>(message).m_core.id; });
    RegisterHandler(Varn::GetTypeId<AddSeparationRegionMsg>(), [this](Varn::Cms::Message& message)
                    { OnAddSeparationRegionMsg(static_cast<AddSeparationRegionMsg&>(message)); });

    m_regionsCommand.reset(new Varn::ConsoleCommandHandle(
        MOVE_SHOW_REGIONS_COMMAND, [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
        { m_showSeparationRegions = words.size() > 1 && words[1] == "1"; }));
    if (Varn::Cmd* command = m_regionsCommand->GetCmd())
        command->AddArgument(MOVE_SHOW_REGIONS_COMMAND);

    Octree<uint32_t>::Box box;
    if (world != nullptr)
        box = world->GetSceneParams().m_boundingBox;
    m_regionOctree.reset(new Octree<uint32_t>(box, 2));
}

MoveSystem::~MoveSystem()
{
    // The console must not call into a half-destroyed system.
    m_regionsCommand.reset();
    m_regionOctree.reset();
    m_regions.clear();
    m_units.clear();
    m_neighbours.clear();
}

Varn::EntitiesState* MoveSystem::State() const
{
    if (Varn::EntitiesState* state = GetEntitiesState())
        return state;
    return GetWorld() != nullptr ? GetWorld()->GetEntitiesState().get() : nullptr;
}

// ---- Units ----

void MoveSystem::AddUnit(uint32_t entity)
{
    m_units.insert(entity);
}

void MoveSystem::ApplyMovementDesc(uint32_t entity, const MovementComp& movement)
{
    Varn::EntitiesState* state = State();
    if (state == nullptr)
        return;
    if (MovementComp* own = state->GetOrAdd<MovementComp>(Varn::Entity(entity)))
    {
        *own = movement;
        AddUnit(entity);
    }
}

bool MoveSystem::HasUnit(uint32_t entity) const
{
    return m_units.find(entity) != m_units.end();
}

// ---- Shared helpers ----

bool MoveSystem::HasType(uint32_t entity, const char* type) const
{
    Varn::EntitiesState* state = State();
    if (state == nullptr || Varn::EntitiesState::TypeIndexOf<TypeComp>() < 0)
        return false;
    const TypeComp* types = state->Get<TypeComp>(Varn::Entity(entity));
    const uint64_t bit = MoveTypeBit(type);
    return types != nullptr && bit != 0 && (types->m_types & bit) != 0;
}

void MoveSystem::PostToLuaManager(Varn::IntrusivePtr<Varn::Cms::Message> message)
{
    Post(Varn::GetTypeId<LuaManager>(), std::move(message));
}

Varn::Node* MoveSystem::FindNode(uint32_t entity) const
{
    World* world = GetWorld();
    if (entity == Varn::Entity::INVALID_ID)
        return nullptr;
    Varn::NodeManager* nodes = world != nullptr ? world->GetNodeManager() : nullptr;
    return nodes != nullptr ? nodes->GetNode(Varn::Entity(entity)) : nullptr;
}

MovementComp* MoveSystem::FindMovement(uint32_t entity) const
{
    Varn::EntitiesState* state = State();
    if (state == nullptr || entity == Varn::Entity::INVALID_ID ||
        Varn::EntitiesState::TypeIndexOf<MovementComp>() < 0)
        return nullptr;
    return state->Get<MovementComp>(Varn::Entity(entity));
}

uint32_t MoveSystem::CountFormationOthers(uint32_t entity) const
{
    return m_formations != nullptr ? m_formations->CountOtherMembers(entity) : 0;
}

Varn::Vector<uint32_t> MoveSystem::FormationFollowers(uint32_t entity) const
{
    Varn::Vector<uint32_t> followers;
    if (m_formations == nullptr)
        return followers;
    const Formation& formation = m_formations->FindFormationOfUnit(entity);
    const Varn::Vector<FormationSlot>& slots = formation.GetSlots();
    for (size_t i = 1; i < slots.size(); ++i)
    {
        const uint32_t member = slots[i].entity;
        if (member != Varn::Entity::INVALID_ID && FindMovement(member) != nullptr)
            followers.push_back(member);
    }
    return followers;
}

float MoveSystem::SeekGain(const MovementComp& movement)
{
    return movement.m_jumping ? 1.0f : 1.2f;
}

MoveSystem::Vec3 MoveSystem::SeekForce(const UnitFrame& frame, const Vec3& point) const
{
    const MovementComp& movement = frame.movement;
    Vec3 direction = point - frame.transform.position;
    if (direction.Length() > 0.001f)
        direction = Varn::Math::Normalised(direction);
    const Vec3 desired = direction * (movement.m_currentSpeed * movement.m_currentSpeed * SeekGain(movement));
    if (movement.m_speed >= SEEK_BY_DIFFERENCE_SPEED)
        return (desired - movement.m_velocity) * movement.m_currentSpeed;
    return desired;
}

void MoveSystem::CollectNeighbours(const UnitFrame& frame)
{
    m_neighbours.clear();
    // The enemy units around the unit, from the turret manager's octree of
    // them (as the last target rebuild placed them).
    World* world = GetWorld();
    if (TurretManager* turrets = world != nullptr ? world->GetTurretManager() : nullptr)
    {
        static thread_local Varn::Vector<uint32_t> found;
        found.clear();
        turrets->FindTeamUnitsInSphere(MOVE_ENEMY_TEAM, frame.transform.position, MOVE_NEIGHBOUR_RADIUS,
                                       found);
        m_neighbours.insert(m_neighbours.end(), found.begin(), found.end());
    }
    m_neighbours.push_back(m_coreId);
}

// ---- The frame ----

void MoveSystem::Update(float dt, float realDt, uint32_t pass)
{
    StateSystem::Update(dt, realDt, pass);
    UpdateSeparationRegions();
    Varn::EntitiesState* state = State();
    if (state == nullptr)
        return;
    const uint64_t groundUnit = MoveTypeBit("ground_unit");
    const bool hasTypes = Varn::EntitiesState::TypeIndexOf<TypeComp>() >= 0;
    for (auto it = m_units.begin(); it != m_units.end();)
    {
        const uint32_t entity = *it;
        MovementComp* movement = FindMovement(entity);
        if (movement == nullptr)
        {
            it = m_units.erase(it);
            continue;
        }
        ++it;
        if (movement->m_formationLeader != MOVE_NO_LEADER && groundUnit != 0 && hasTypes)
        {
            // Ground formation followers are placed by their formation.
            const TypeComp* types = state->Get<TypeComp>(Varn::Entity(entity));
            if (types != nullptr && (types->m_types & groundUnit) != 0)
                continue;
        }
        MoveUnit(entity, *movement, dt);
    }
}

void MoveSystem::MoveUnit(uint32_t entity, MovementComp& movement, float dt)
{
    movement.m_elapsedTime += dt;
    movement.m_steeringForce = Vec3(0.0f, 0.0f, 0.0f);
    movement.m_regionAvoidance = Vec3(0.0f, 0.0f, 0.0f);

    // The speed ramp (a NaN acceleration counts as one).
    if (movement.m_acceleration != 0.0f)
    {
        if ((movement.m_types & MovementComp::MOVE_SLOW_DOWN) != 0)
        {
            movement.m_currentSpeed -= movement.m_acceleration * dt;
            if (movement.m_currentSpeed <= 0.0f)
            {
                movement.m_types &= ~MovementComp::MOVE_SLOW_DOWN;
                PostToScript<ArrivedMsg>(entity);
            }
        }
        else
            movement.m_currentSpeed += movement.m_acceleration * dt;
    }
    movement.m_currentSpeed = std::max(0.0f, std::min(movement.m_speed, movement.m_currentSpeed));

    Varn::Node* node = FindNode(entity);
    if (node == nullptr)
        return;
    UnitFrame frame{entity, movement, node->GetTransform(), dt, node};

    // Later behaviours see what earlier ones left; each tests its flag when
    // it runs, so a behaviour that clears flags stops the ones after it.
    const auto on = [&movement](uint32_t flags) { return (movement.m_types & flags) != 0; };
    if (on(MovementComp::MOVE_WANDER_3D))
        Wander3D(frame);
    if (on(MovementComp::MOVE_WANDER_2D))
        Wander2D(frame);
    if (on(MovementComp::MOVE_FORWARD))
        Forward(frame);
    if (on(MovementComp::MOVE_DOWNWARD))
        movement.m_steeringForce.z -= movement.m_currentSpeed;
    if (on(MovementComp::MOVE_COHESION | MovementComp::MOVE_SEPARATION | MovementComp::MOVE_ALLIGMENT))
        CollectNeighbours(frame);
    if (on(MovementComp::MOVE_COHESION))
        Cohesion(frame);
    if (on(MovementComp::MOVE_SEPARATION))
        Separation(frame);
    if (on(MovementComp::MOVE_SEPARATION_REGION))
        SeparationRegionAvoidance(frame);
    if (on(MovementComp::MOVE_ARRIVE))
        Arrive(frame);
    if (on(MovementComp::MOVE_SEEK))
        Seek(frame);
    if (on(MovementComp::MOVE_FORCED_SEEK))
        ForcedSeek(frame);
    if (on(MovementComp::MOVE_ALLIGMENT))
        Alignment(frame);
    if (on(MovementComp::MOVE_HOMING_ENEMY))
        HomingEnemy(frame);
    if (on(MovementComp::MOVE_EVADE))
        Evade(frame);
    if (on(MovementComp::MOVE_PATH_FOLLOW))
        PathFollow(frame);
    if (on(MovementComp::MOVE_FOLLOW_BEZIER))
        FollowBezier(frame);
    if (on(MovementComp::MOVE_FLOOR_CHECK))
        FloorCheck(frame);
    if (on(MovementComp::MOVE_NOISE))
        Noise(frame);
    if (on(MovementComp::MOVE_HELICOPTER_DOWN))
        HelicopterDown(frame);
    if (on(MovementComp::MOVE_FIGHTER_DOWN))
        FighterDown(frame);
    if (on(MovementComp::MOVE_HOMING))
        Homing(frame);
    if (on(MovementComp::MOVE_ROTATE_TO_TARGET))
        RotateToTarget(frame);
    if (on(MovementComp::MOVE_WALL_AVOIDANCE | MovementComp::MOVE_UNIT_SLOW_DOWN))
    {
        World* world = GetWorld();
        Varn::BoundsMemMgr* boundsStore = world != nullptr ? world->GetBoundsMemMgr() : nullptr;
        Varn::BoundsHandle bounds;
        if (boundsStore != nullptr)
            bounds = boundsStore->GetBounds(Varn::Entity(entity));
        const Varn::BoundsHandle* handle = bounds.IsNull() ? nullptr : &bounds;
        if (on(MovementComp::MOVE_WALL_AVOIDANCE))
            WallAvoidance(frame, handle);
        if (on(MovementComp::MOVE_UNIT_SLOW_DOWN) && m_unitsSlowDown)
            UnitSlowDown(frame, handle);
    }

    if (!movement.m_manualMove)
        Integrate(frame);
}

void MoveSystem::Integrate(UnitFrame& frame)
{
    MovementComp& movement = frame.movement;
    Varn::Math::Transform& transform = frame.transform;
    const float dt = frame.dt;

    movement.m_velocity += movement.m_steeringForce * dt;
    Vec3& velocity = movement.m_velocity;
    float length = velocity.Length();
    if (length >= MOVE_MIN_VELOCITY)
    {
        if (length > movement.m_speed)
        {
            velocity = MoveScaledTo(velocity, movement.m_speed, length);
            length = velocity.Length();
        }
        if (length != movement.m_currentSpeed && length > 0.0f)
            velocity = MoveScaledTo(velocity, movement.m_currentSpeed, length);
        velocity *= movement.m_speedFactor;

        if (!movement.m_updateOrientation || movement.m_currentSpeed <= 0.0f)
            transform.position += velocity * dt;
        else if ((movement.m_types & MovementComp::MOVE_DOWNWARD) != 0)
        {
            transform.orientation = Varn::Math::LookRotation(velocity);
            transform.position += velocity * dt;
        }
        else
        {
            const Varn::Math::Quaternion<float> goal = Varn::Math::LookRotation(velocity);
            Varn::Math::Quaternion<float> turned = transform.orientation;
            if ((movement.m_types & MovementComp::MOVE_SPOT_MOVE) == 0)
            {
                if (!Varn::Math::WithinAngle(transform.orientation, goal, MOVE_TURN_THRESHOLD))
                    turned = Varn::OgreSlerp(movement.m_angleTurnRate, transform.orientation, goal, true);
            }
            else
            {
                velocity.z = 0.0f;
                turned = Varn::Math::Slerp(transform.orientation, Varn::Math::HeadingRotation(velocity),
                                           movement.m_angleTurnRate);
            }
            transform.orientation = turned;
            if (Varn::Math::WithinAngle(turned, goal, movement.m_angleTurnRateToleration) ||
                movement.m_angleTurnRateToleration == 1.0f)
            {
                transform.position += velocity * dt;
                movement.m_facingReached = true;
            }
            else
                movement.m_facingReached = false;
        }
    }

    if ((movement.m_types & MovementComp::MOVE_KEEP_HEIGHT) != 0)
        KeepHeight(frame);
    if ((movement.m_types & MovementComp::MOVE_ARTILLERY) != 0)
        Artillery(frame);

    transform.orientation = Varn::Math::NormalisedQuaternion(transform.orientation);
    if (frame.node != nullptr)
        frame.node->SetTransform(transform);
}
} // namespace Tarvik
