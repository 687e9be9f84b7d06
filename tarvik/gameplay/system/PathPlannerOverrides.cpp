// Movement overrides of single units, asked for by their scripts: a unit
// that goes out of control veers off to one side and then slows down to a
// stop; a unit that should have deployed, or that stopped moving while it
// was watched, is destroyed.
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/RandomInt.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"

#include <cfloat>
#include <cmath>

namespace Tarvik
{
namespace
{
using OverrideVec3 = Varn::Math::Vector3<float>;

constexpr float OVERRIDE_SMALL_LENGTH = 1.1920929e-7f;
// Below this speed a unit counts as standing.
constexpr float OVERRIDE_STANDING_SPEED = 2.0f;
// Move types that keep a unit where it is: nothing checks it then.
constexpr uint32_t OVERRIDE_HELD_TYPES = MovementComp::MOVE_WANDER_2D | MovementComp::MOVE_SPOT_MOVE |
                                         MovementComp::MOVE_WRECK | MovementComp::MOVE_SLOW_DOWN;
constexpr uint32_t OVERRIDE_VEER_TYPES =
    MovementComp::MOVE_FORCED_SEEK | MovementComp::MOVE_FLOOR_CHECK | MovementComp::MOVE_WALL_AVOIDANCE;
constexpr uint32_t OVERRIDE_NOISE_TYPES = MovementComp::MOVE_WANDER_2D | MovementComp::MOVE_SEPARATION |
                                          MovementComp::MOVE_WALL_AVOIDANCE | MovementComp::MOVE_FLOOR_CHECK;
constexpr uint32_t OVERRIDE_SLOW_DOWN_TYPES =
    MovementComp::MOVE_SLOW_DOWN | MovementComp::MOVE_FLOOR_CHECK | MovementComp::MOVE_WALL_AVOIDANCE;
// How far sideways a unit out of control with noise wanders.
constexpr float OVERRIDE_NOISE_OFFSET = 32.0f;
constexpr float OVERRIDE_NOISE_WEIGHT = 1.2f;

OverrideVec3 OverrideNormalised(const OverrideVec3& v)
{
    const float length = v.Length();
    return length > OVERRIDE_SMALL_LENGTH ? v * (1.0f / length) : v;
}

// -0.2 or 0.2, each with equal chance.
float OverrideRandomSide()
{
    return RandomInt(1, 2) == 1 ? -0.2f : 0.2f;
}

bool OverrideIsHeld(const MovementComp& movement)
{
    return (movement.m_types & OVERRIDE_HELD_TYPES) != 0;
}

// Where an out-of-control unit stands and which way it heads, relative to
// the next point of its route.
struct OverrideHeading
{
    OverrideVec3 position;
    OverrideVec3 next;
    OverrideVec3 forward;
    OverrideVec3 right;
    // Which side of the heading the next point lies on (+-1 when square to it).
    float side;
};

OverrideHeading OverrideReadHeading(const MovementComp& movement, const Varn::Node& node)
{
    const Varn::Math::Transform transform = node.GetTransform();
    OverrideHeading heading;
    heading.position = transform.position;
    heading.next = movement.m_currentPathPoint < movement.m_pathPoints.size()
                       ? movement.m_pathPoints[movement.m_currentPathPoint].m_position
                       : transform.position;
    heading.forward = OverrideNormalised(transform.orientation * OverrideVec3(1.0f, 0.0f, 0.0f));
    heading.right = OverrideVec3(-heading.forward.y, heading.forward.x, 0.0f);
    const OverrideVec3 toNext = OverrideNormalised(heading.next - heading.position);
    heading.side = toNext.x * heading.forward.y - toNext.y * heading.forward.x;
    return heading;
}
} // namespace

void PathPlannerSystem::RegisterOverrideHandlers()
{
    RegisterHandler(Varn::GetTypeId<OutOfControlMsg>(), [this](Varn::Cms::Message& message)
                    { OnOutOfControlMsg(static_cast<const OutOfControlMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<OutOfControlWithNoiseMsg>(), [this](Varn::Cms::Message& message)
                    { OnOutOfControlWithNoiseMsg(static_cast<const OutOfControlWithNoiseMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<StartToSlowDownMsg>(), [this](Varn::Cms::Message& message)
                    { OnStartToSlowDownMsg(static_cast<const StartToSlowDownMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<DeployCheckMsg>(), [this](Varn::Cms::Message& message)
                    { OnDeployCheckMsg(static_cast<const DeployCheckMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<WatchUnitMovementMsg>(), [this](Varn::Cms::Message& message)
                    { OnWatchUnitMovementMsg(static_cast<const WatchUnitMovementMsg&>(message)); });
}

void PathPlannerSystem::OnOutOfControlMsg(const OutOfControlMsg& message)
{
    const uint32_t unit = message.m_unitId;
    World* world = GetWorld();
    MovementComp* movement = world != nullptr ? world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(unit))
                                              : nullptr;
    Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(unit)) : nullptr;
    const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
    // A unit on its spot (or one that cannot steer) only stops.
    if (movement == nullptr || node == nullptr || (movement->m_types & MovementComp::MOVE_SPOT_MOVE) != 0)
    {
        Post(systems, Varn::IntrusivePtr<Varn::Cms::Message>(new StartToSlowDownMsg(unit)));
        return;
    }
    const OverrideHeading heading = OverrideReadHeading(*movement, *node);
    movement->m_targetEntity = -1;
    const int32_t length = RandomInt(200, 800);
    const int32_t divisor = RandomInt(10, 40);
    const float ahead = static_cast<float>(length / divisor);
    float side = heading.side;
    if (std::fabs(side) < 1.0f)
        side = OverrideRandomSide();
    const float sideways = static_cast<float>(length) * side;
    movement->m_targetPosition.x = heading.next.x + heading.right.x * sideways + heading.forward.x * ahead;
    movement->m_targetPosition.y = heading.next.y + heading.right.y * sideways + heading.forward.y * ahead;
    movement->m_types = OVERRIDE_VEER_TYPES;
    movement->m_angleTurnRate = 0.1f;
    movement->m_angleTurnRateToleration = 0.03f;
    Post(systems, Varn::IntrusivePtr<Varn::Cms::Message>(new StartToSlowDownMsg(unit)), message.m_delay);
}

void PathPlannerSystem::OnOutOfControlWithNoiseMsg(const OutOfControlWithNoiseMsg& message)
{
    const uint32_t unit = message.m_unitId;
    World* world = GetWorld();
    MovementComp* movement = world != nullptr ? world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(unit))
                                              : nullptr;
    Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(unit)) : nullptr;
    const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
    if (movement == nullptr || node == nullptr || (movement->m_types & MovementComp::MOVE_SPOT_MOVE) != 0)
    {
        Post(systems, Varn::IntrusivePtr<Varn::Cms::Message>(new StartToSlowDownMsg(unit)));
        return;
    }
    const OverrideHeading heading = OverrideReadHeading(*movement, *node);
    float side = heading.side;
    if (std::fabs(side) < 0.1f)
        side = OverrideRandomSide();
    // An offset to wander by, not a point.
    movement->m_targetPosition.x = heading.right.x * OVERRIDE_NOISE_OFFSET * side;
    movement->m_targetPosition.y = heading.right.y * OVERRIDE_NOISE_OFFSET * side;
    movement->m_wanderVector =
        OverrideVec3(movement->m_targetPosition.x, movement->m_targetPosition.y, heading.position.z);
    movement->m_separationWeight = OVERRIDE_NOISE_WEIGHT;
    movement->m_types = OVERRIDE_NOISE_TYPES;
    Post(systems, Varn::IntrusivePtr<Varn::Cms::Message>(new StartToSlowDownMsg(unit)), message.m_delay);
}

void PathPlannerSystem::OnStartToSlowDownMsg(const StartToSlowDownMsg& message)
{
    World* world = GetWorld();
    MovementComp* movement =
        world != nullptr ? world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(message.m_unitId)) : nullptr;
    if (movement == nullptr)
        return;
    movement->m_types = OVERRIDE_SLOW_DOWN_TYPES;
    movement->m_acceleration = movement->m_speed * 0.5f;
    Post(Varn::GetTypeId<LuaManager>(), Varn::IntrusivePtr<Varn::Cms::Message>(new SafeZoneMsg(message.m_unitId)));
}

void PathPlannerSystem::OnDeployCheckMsg(const DeployCheckMsg& message)
{
    World* world = GetWorld();
    const MovementComp* movement =
        world != nullptr ? world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(message.m_unitId)) : nullptr;
    if (movement == nullptr)
        return;
    if (movement->m_goingToDeploy)
    {
        DestroyUnit(message.m_unitId);
        return;
    }
    if (OverrideIsHeld(*movement))
        return;
    if (movement->m_velocity.Length() < OVERRIDE_STANDING_SPEED)
        DestroyUnit(message.m_unitId);
}

void PathPlannerSystem::OnWatchUnitMovementMsg(const WatchUnitMovementMsg& message)
{
    World* world = GetWorld();
    const uint32_t unit = message.m_unitId;
    Varn::EntitiesState* state = world != nullptr ? world->GetEntitiesState().get() : nullptr;
    const MovementComp* movement = state != nullptr ? state->Get<MovementComp>(Varn::Entity(unit)) : nullptr;
    if (movement == nullptr || OverrideIsHeld(*movement))
        return;
    if (movement->m_velocity.Length() >= OVERRIDE_STANDING_SPEED)
        return;
    if (m_formations == nullptr || m_formations->CountOtherMembers(unit) == 0)
    {
        DestroyUnit(unit);
        return;
    }
    // A stalled formation loses its followers; the leader's slot stays.
    const Varn::Vector<FormationSlot> slots = m_formations->FindFormationOfUnit(unit).GetSlots();
    for (size_t i = 1; i < slots.size(); ++i)
    {
        const uint32_t member = slots[i].entity;
        if (member != Varn::Entity::INVALID_ID && state->Get<MovementComp>(Varn::Entity(member)) != nullptr)
            DestroyUnit(member);
    }
}

void PathPlannerSystem::DestroyUnit(uint32_t unit)
{
    DamageService damage(GetWorld());
    damage.AddDamage(unit, FLT_MAX, Varn::UtfString("melee"));
}
} // namespace Tarvik
