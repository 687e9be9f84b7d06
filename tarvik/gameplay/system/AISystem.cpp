// The AI system's step: the target table, the formations kept together and
// broken up around their leaders, and the behaviours of every AI unit.
#include "tarvik/gameplay/GameplaySystems.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Aabb.h"
#include "varn/math/Random.h"
#include "varn/physics/Physics.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

constexpr float AI_LARGEST_FLOAT = 3.4028235e38f;
// The distance of a leader without a target: never near enough to break up.
constexpr float AI_NO_TARGET_DISTANCE = 2147483648.0f;
constexpr float AI_VIEW_WIDE = 30.0f;
constexpr float AI_VIEW_NEAR = 3.0f;
// A unit stopping for its assault circles its target in steps of this angle.
constexpr float ASSAULT_ORBIT_STEP = -0.157f;
// How much nearer than its reach a unit in assault falls back to homing.
constexpr float ASSAULT_FALL_BACK = 20.0f;
constexpr float AI_BREAK_TURN_RATE = 0.001f;

constexpr uint32_t ASSAULT_HOMING =
    MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT | MovementComp::MOVE_SEPARATION;
constexpr uint32_t ASSAULT_HOLD =
    MovementComp::MOVE_ROTATE_TO_TARGET | MovementComp::MOVE_NOISE | MovementComp::MOVE_ARRIVE;

float AiDistance2D(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Vec3 AiForward(const Varn::Math::Quaternion<float>& orientation)
{
    Vec3 forward = orientation * Vec3(1.0f, 0.0f, 0.0f);
    forward.Normalise();
    return forward;
}

// The length of the full size of the entity's world box; false without bounds.
bool AiBoxSize(const World* world, uint32_t entity, float& size)
{
    const Varn::BoundsHandle bounds = world->GetBounds(Varn::Entity(entity));
    if (bounds.IsNull())
        return false;
    Varn::Math::Aabb<float> box;
    bounds.GetWorldAabb(box);
    size = (box.halfExtent * 2.0f).Length();
    return true;
}

template <class T>
T* AiFind(Varn::EntitiesState* state, uint32_t entity)
{
    if (state == nullptr || entity == Varn::Entity::INVALID_ID || Varn::EntitiesState::TypeIndexOf<T>() < 0)
        return nullptr;
    return state->Get<T>(Varn::Entity(entity));
}

uint64_t AiAirUnitMask()
{
    return uint64_t(1) << TypeIds::GetId(Varn::UtfString("air_unit"));
}
} // namespace

// ---- The target table ----

void AISystem::FileTarget(uint32_t entity)
{
    World* world = GetWorld();
    if (world == nullptr || !world->IsEntityAlive(Varn::Entity(entity)))
        return;
    const TypeComp* type = AiFind<TypeComp>(m_state, entity);
    if (type == nullptr)
        return;
    Varn::Vector<TargetEntry>& bucket = m_targets[type->m_types];
    for (const TargetEntry& entry : bucket)
        if (entry.entity == entity)
            return;
    TargetEntry entry;
    entry.entity = entity;
    bucket.push_back(entry);
}

void AISystem::RemoveTarget(uint32_t entity)
{
    for (auto& bucket : m_targets)
    {
        Varn::Vector<TargetEntry>& entries = bucket.second;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].entity != entity)
                continue;
            entries[i] = entries.back();
            entries.pop_back();
            return;
        }
    }
}

uint32_t AISystem::FindNearestEnemy(uint32_t entity, uint64_t targetMask, const Behavior& behaviour,
                                    bool needPhysics)
{
    World* world = GetWorld();
    const TeamComp* team = AiFind<TeamComp>(m_state, entity);
    Varn::Node* node = world->GetNode(Varn::Entity(entity));
    if (team == nullptr || node == nullptr)
        return Varn::Entity::INVALID_ID;
    const Vec3 position = node->GetDerivedPosition();
    const float range = behaviour.m_maxDistanceToTarget;
    const float rangeSquared = range * range;
    Varn::Physics* physics = world->GetPhysics();
    float best = AI_LARGEST_FLOAT;
    uint32_t result = Varn::Entity::INVALID_ID;
    TargetEntry* chosen = nullptr;
    for (auto& bucket : m_targets)
    {
        // A whole group of one type is passed over with one test.
        if ((bucket.first & targetMask) == 0)
            continue;
        for (TargetEntry& candidate : bucket.second)
        {
            if (needPhysics && (physics == nullptr || physics->GetObject(candidate.entity) == nullptr))
                continue;
            if (!world->IsEntityAlive(Varn::Entity(candidate.entity)))
                continue;
            const TeamComp* other = AiFind<TeamComp>(m_state, candidate.entity);
            if (other == nullptr || other->m_team == team->m_team)
                continue;
            Varn::Node* otherNode = world->GetNode(Varn::Entity(candidate.entity));
            if (otherNode == nullptr)
                continue;
            const Vec3 d = otherNode->GetDerivedPosition() - position;
            const float squared = d.Dot(d);
            if (squared < best && ((rangeSquared > squared && rangeSquared > 0.0f) || rangeSquared == 0.0f))
            {
                result = candidate.entity;
                chosen = &candidate;
                best = squared;
            }
        }
    }
    if (chosen != nullptr && chosen->attackers < 0xFFFFu)
        ++chosen->attackers;
    return result;
}

uint32_t AISystem::SelectTarget(const Behavior& behaviour, MovementComp& movement, uint32_t entity)
{
    if (GetWorld() == nullptr)
        return Varn::Entity::INVALID_ID;
    if (m_state == nullptr)
        m_state = GetWorld()->GetEntitiesState().get();
    movement.m_types &= ~MovementComp::MOVE_EVADE;
    const uint32_t physical = FindNearestEnemy(entity, behaviour.m_enemyType, behaviour, true);
    if (physical != Varn::Entity::INVALID_ID)
        return physical;
    const uint32_t any = FindNearestEnemy(entity, behaviour.m_enemyType, behaviour, false);
    if (any == Varn::Entity::INVALID_ID)
        return Varn::Entity::INVALID_ID;
    movement.m_currentSpeed = movement.m_speed;
    movement.m_types = MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT |
                       MovementComp::MOVE_EVADE | MovementComp::MOVE_SEPARATION_REGION;
    movement.m_updateOrientation = true;
    return any;
}

Vec3 AISystem::GetMoveTarget(MovementComp& movement) const
{
    if (movement.m_targetEntity == -1)
        return movement.m_targetPosition;
    if (Varn::Node* node = GetWorld()->GetNode(Varn::Entity(static_cast<uint32_t>(movement.m_targetEntity))))
        return node->GetDerivedPosition();
    movement.m_targetEntity = -1;
    return movement.m_targetPosition;
}

// ---- Behaviours ----

void AISystem::UpdateAssault(const Behavior& behaviour, MovementComp& movement, uint32_t entity, bool engaged,
                             bool hasPath)
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    if (m_state == nullptr)
        m_state = world->GetEntitiesState().get();
    Varn::Node* node = world->GetNode(Varn::Entity(entity));
    if (node == nullptr)
        return;
    const Vec3 position = node->GetDerivedPosition();
    Varn::Node* target = movement.m_targetEntity == -1
                             ? nullptr
                             : world->GetNode(Varn::Entity(static_cast<uint32_t>(movement.m_targetEntity)));

    if (hasPath)
    {
        if (target == nullptr)
            return;
        const float d = AiDistance2D(position, target->GetDerivedPosition());
        // Too far to leave the path for: the target is let go.
        if (!(behaviour.m_minDistanceToBreakFormation > d))
        {
            movement.m_targetEntity = -1;
            return;
        }
        Formation* formation = nullptr;
        if (m_formations != nullptr)
        {
            Formation& found = m_formations->FindFormationOfUnit(entity);
            if (found.HoldsUnit(entity))
                formation = &found;
        }
        const bool following = (movement.m_types & MovementComp::MOVE_PATH_FOLLOW) != 0;
        if (formation != nullptr)
        {
            const Varn::Vector<FormationSlot>& slots = formation->GetSlots();
            for (size_t i = 1; i < slots.size(); ++i)
            {
                const uint32_t member = slots[i].entity;
                AIComp* ai = world->IsEntityAlive(Varn::Entity(member)) ? AiFind<AIComp>(m_state, member) : nullptr;
                MovementComp* memberMove = ai != nullptr ? AiFind<MovementComp>(m_state, member) : nullptr;
                if (ai == nullptr)
                    continue;
                ai->m_registered = true;
                if (memberMove == nullptr)
                    continue;
                memberMove->m_types |= ASSAULT_HOMING;
                memberMove->m_types &= ~MovementComp::MOVE_PATH_FOLLOW;
                if (following)
                    Post(Varn::GetTypeId<LuaManager>(), Varn::IntrusivePtr<Varn::Cms::Message>(new ArrivedMsg(member)));
                memberMove->m_pathPoints.clear();
            }
            // The formation has arrived: it no longer holds its members.
            m_formations->MarkForRemoval(formation->GetName());
        }
        else
        {
            if (AIComp* ai = AiFind<AIComp>(m_state, entity))
                ai->m_registered = true;
            movement.m_types |= ASSAULT_HOMING;
            if (following)
            {
                movement.m_types &= ~MovementComp::MOVE_PATH_FOLLOW;
                Post(Varn::GetTypeId<LuaManager>(), Varn::IntrusivePtr<Varn::Cms::Message>(new ArrivedMsg(entity)));
            }
            movement.m_pathPoints.clear();
        }
        return;
    }

    if (engaged)
    {
        const uint32_t types = movement.m_types;
        if ((types & MovementComp::MOVE_EVADE) != 0)
            return;
        if (movement.m_targetEntity == -1)
        {
            movement.m_types &= ~ASSAULT_HOLD;
            movement.m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
            movement.m_updateOrientation = true;
            movement.m_currentSpeed = movement.m_speed;
            return;
        }
        if (target == nullptr)
            return;
        const float g = AiDistance2D(position, target->GetDerivedPosition());
        float reach = behaviour.m_minDistanceToStop;
        float size = 0.0f;
        float keepOff = 0.0f;
        if (AiBoxSize(world, static_cast<uint32_t>(movement.m_targetEntity), size))
        {
            keepOff = std::min(std::max(1.2f * size, 0.0f), 25.0f);
            if (size > 25.0f)
                keepOff *= 0.5f;
        }
        if (AiBoxSize(world, entity, size))
            keepOff += 0.4f * size;
        reach = std::max(reach, keepOff);
        if (reach > g)
        {
            if ((types & MovementComp::MOVE_HOMING_ENEMY) == 0)
                return;
            movement.m_types &= ~(MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT);
            movement.m_types |= ASSAULT_HOLD;
            movement.m_wanderVector = position;
            movement.m_currentSpeed = 0.0f;
            movement.m_updateOrientation = false;
            movement.m_elapsedTime = 0.0f;
            movement.m_noisePeriod =
                2.5f + 3.0f * Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
            const float c = std::cos(ASSAULT_ORBIT_STEP);
            const float s = std::sin(ASSAULT_ORBIT_STEP);
            const float orbit[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
            std::copy(orbit, orbit + 9, movement.m_noiseRotation);
            Post(Varn::GetTypeId<LuaManager>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(new AssaultMoveEnabledMsg(entity)));
            return;
        }
        if ((types & MovementComp::MOVE_HOMING_ENEMY) != 0 || g <= reach + ASSAULT_FALL_BACK)
            return;
        movement.m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
        movement.m_types &= ~ASSAULT_HOLD;
        movement.m_updateOrientation = true;
        movement.m_currentSpeed = movement.m_speed;
        Post(Varn::GetTypeId<LuaManager>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new AssaultMoveDisabledMsg(entity)));
        return;
    }

    // On the ground without a path: a unit that all but stands still turns
    // towards its target.
    const float m = movement.m_velocity.Length();
    const bool rotating = (movement.m_types & MovementComp::MOVE_ROTATE_TO_TARGET) != 0;
    if (m > 2.0f && rotating)
        movement.m_types &= ~MovementComp::MOVE_ROTATE_TO_TARGET;
    else if (m < 2.0f && !rotating)
        movement.m_types |= MovementComp::MOVE_ROTATE_TO_TARGET;
}

void AISystem::UpdateKamikaze(Behavior& behaviour, MovementComp& movement, uint32_t entity, bool hasPath)
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    if (m_state == nullptr)
        m_state = world->GetEntitiesState().get();
    const uint32_t target = SelectTarget(behaviour, movement, entity);
    movement.m_targetEntity = static_cast<int32_t>(target);
    Varn::Node* targetNode = target != Varn::Entity::INVALID_ID ? world->GetNode(Varn::Entity(target)) : nullptr;
    Varn::Node* node = world->GetNode(Varn::Entity(entity));
    if (targetNode == nullptr || node == nullptr)
        return;
    const Vec3 targetPosition = targetNode->GetDerivedPosition();
    const float dist = AiDistance2D(node->GetDerivedPosition(), targetPosition);
    const bool near = behaviour.m_distanceToStart > dist;
    if (near && !behaviour.m_kamikazeOn)
    {
        behaviour.m_kamikazeOn = true;
        Post(Varn::GetTypeId<LuaManager>(), Varn::IntrusivePtr<Varn::Cms::Message>(new KamikazeMsg(entity)));
        if (m_formations != nullptr)
        {
            const Formation& formation = m_formations->FindFormationOfUnit(entity);
            if (formation.HoldsUnit(entity))
            {
                const Varn::Vector<FormationSlot>& slots = formation.GetSlots();
                for (size_t i = 1; i < slots.size(); ++i)
                    if (slots[i].entity != Varn::Entity::INVALID_ID)
                        Post(Varn::GetTypeId<LuaManager>(),
                             Varn::IntrusivePtr<Varn::Cms::Message>(new KamikazeMsg(slots[i].entity)));
            }
        }
        const Varn::BoundsHandle bounds = world->GetBounds(Varn::Entity(target));
        if (!bounds.IsNull())
        {
            Varn::Math::Aabb<float> box;
            bounds.GetWorldAabb(box);
            movement.m_keepHeight = 0.5f * box.center.z;
        }
        else
            movement.m_keepHeight = targetPosition.z;
    }
    if (hasPath)
    {
        if (near)
        {
            movement.m_types &= ~MovementComp::MOVE_PATH_FOLLOW;
            movement.m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
        }
        else
            movement.m_targetEntity = -1;
        return;
    }
    // The dive tightens its turn each step, up to a bound.
    if (std::isfinite(movement.m_angleSpeed) && movement.m_angleSpeed < KAMIKAZE_MAX_ANGLE_SPEED)
        movement.m_angleSpeed = std::min(movement.m_angleSpeed * 1.25f, KAMIKAZE_MAX_ANGLE_SPEED);
    else if (!std::isfinite(movement.m_angleSpeed))
        movement.m_angleSpeed = KAMIKAZE_MAX_ANGLE_SPEED;
    movement.m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
}

// ---- Formations ----

bool AISystem::IsFormationInView(const Formation& formation, float radius) const
{
    World* world = GetWorld();
    const Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return false;
    for (const FormationSlot& slot : formation.GetSlots())
    {
        if (slot.entity == Varn::Entity::INVALID_ID)
            continue;
        Varn::Node* node = world->GetNode(Varn::Entity(slot.entity));
        if (node != nullptr && proxies->IsSphereInAnyCamera(node->GetDerivedPosition(), radius))
            return true;
    }
    return false;
}

void AISystem::SetRandomTargetPoint(uint32_t entity, const Vec3& point, int side)
{
    // The move service's own aim-point rule, through a service of the moment.
    Varn::IntrusivePtr<MoveService> moves(new MoveService(GetWorld()));
    moves->SetRandomTargetPoint(entity, point, side);
}

bool AISystem::BreakStep(const Formation& formation, Behavior& behaviour, MovementComp& movement, AIComp& ai,
                         const Varn::Math::Transform& leader, float dt, bool& released)
{
    behaviour.m_breakFormationElapsed += dt;
    const float dist = (GetMoveTarget(movement) - leader.position).Length();
    const bool ready = behaviour.m_breakFormationElapsed >= behaviour.m_breakFormationDelay;
    const bool fires =
        ready && (dist < behaviour.m_minDistanceToBreakFormation || behaviour.m_formationBroken);
    if (!fires)
        return true;
    behaviour.m_breakFormationDelay = behaviour.m_breakFormationTimer;
    behaviour.m_breakFormationElapsed = 0.0f;
    behaviour.m_formationBroken = true;

    const Vec3 heading = AiForward(leader.orientation);
    const Vec3 point = leader.position + heading * movement.m_speed;
    movement.m_targetPosition = point;
    movement.m_targetEntity = -1;
    ai.m_enabled = false;
    released = true;

    const uint32_t leaderId = formation.GetLeader();
    const Varn::UtfString name = formation.GetName();
    Formation* entry = m_formations->FindFormation(name);
    if (entry != nullptr && entry->CountOccupied() == 1)
    {
        movement.m_angleTurnRate = AI_BREAK_TURN_RATE;
        movement.m_angleSpeed = static_cast<float>(behaviour.m_breakFormationAngle);
        m_formations->MarkForRemoval(name);
        SetRandomTargetPoint(leaderId, movement.m_targetPosition, 1);
    }
    const uint32_t unit = m_formations->TakeLastUnit(name);
    World* world = GetWorld();
    if (unit == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(unit)))
        return false;
    SetRandomTargetPoint(unit, point, 1);
    if (MovementComp* leaving = AiFind<MovementComp>(m_state, unit))
    {
        leaving->m_angleTurnRate = AI_BREAK_TURN_RATE;
        leaving->m_velocity = movement.m_velocity;
        leaving->m_angleSpeed = static_cast<float>(behaviour.m_breakFormationAngle);
    }
    return true;
}

void AISystem::PlaceFollowers(const Formation& formation, const MovementComp& movement, const AIComp& ai,
                              const Varn::Math::Transform& leader)
{
    World* world = GetWorld();
    const Vec3 forward = AiForward(leader.orientation);
    const Vec3 side(-forward.y, forward.x, 0.0f);
    const Varn::Vector<FormationSlot>& slots = formation.GetSlots();
    for (size_t i = 1; i < slots.size(); ++i)
    {
        const uint32_t member = slots[i].entity;
        if (member == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(member)))
            continue;
        AIComp* memberAi = AiFind<AIComp>(m_state, member);
        MovementComp* memberMove = AiFind<MovementComp>(m_state, member);
        Varn::Node* node = world->GetNode(Varn::Entity(member));
        if (memberAi == nullptr || memberMove == nullptr || node == nullptr)
            continue;
        memberAi->m_registered = false;
        if ((Behavior::GetOrDefault(*memberAi).m_type & Behavior::TYPE_PROTECT) == 0)
            node->SetOrientation(leader.orientation);
        memberMove->m_types &= ~MovementComp::MOVE_PATH_FOLLOW;
        memberMove->m_currentPathPoint = movement.m_currentPathPoint;
        float ox = 0.0f;
        float oy = 0.0f;
        if (ai.m_registered)
        {
            ox = slots[i].offsetX * forward.x + slots[i].offsetY * side.x;
            oy = slots[i].offsetX * forward.y + slots[i].offsetY * side.y;
            memberMove->m_wanderVector = Vec3(ox, oy, node->GetPosition().z);
        }
        else
        {
            ox = memberMove->m_wanderVector.x;
            oy = memberMove->m_wanderVector.y;
        }
        const Vec3 placed(leader.position.x + ox, leader.position.y + oy, leader.position.z);
        node->SetPosition(placed);
        node->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
        memberMove->m_targetPosition = Vec3(placed.x + memberMove->m_currentSpeed * forward.x,
                                            placed.y + memberMove->m_currentSpeed * forward.y, leader.position.z);
    }
}

bool AISystem::UpdateFormation(const Formation& formation, float dt)
{
    World* world = GetWorld();
    const Varn::UtfString& name = formation.GetName();
    if (formation.IsRemoveRequested())
        return false;
    if (!IsFormationInView(formation, AI_VIEW_WIDE))
    {
        if (Formation* entry = m_formations->FindFormation(name))
            for (FormationSlot& slot : entry->GetSlots())
                if (slot.entity != Varn::Entity::INVALID_ID && !world->IsEntityAlive(Varn::Entity(slot.entity)))
                    slot.entity = Varn::Entity::INVALID_ID;
    }
    const uint32_t leaderId = formation.GetSlots().empty() ? Varn::Entity::INVALID_ID : formation.GetLeader();
    Varn::Node* leaderNode = leaderId != Varn::Entity::INVALID_ID && world->IsEntityAlive(Varn::Entity(leaderId))
                                 ? world->GetNode(Varn::Entity(leaderId))
                                 : nullptr;
    const Varn::Vector<FormationSlot>& slots = formation.GetSlots();
    if (leaderId == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(leaderId)))
    {
        // The leader is gone: every follower acts on its own.
        for (size_t i = 1; i < slots.size(); ++i)
            if (slots[i].entity != Varn::Entity::INVALID_ID && world->IsEntityAlive(Varn::Entity(slots[i].entity)))
                if (AIComp* ai = AiFind<AIComp>(m_state, slots[i].entity))
                    ai->m_registered = true;
        m_formations->MarkForRemoval(name);
        return false;
    }
    AIComp* ai = AiFind<AIComp>(m_state, leaderId);
    MovementComp* movement = AiFind<MovementComp>(m_state, leaderId);
    if (ai == nullptr || movement == nullptr || leaderNode == nullptr)
        return false;
    const Varn::Math::Transform leader{leaderNode->GetDerivedOrientation(), leaderNode->GetDerivedPosition(),
                                       leaderNode->GetDerivedScale()};
    Behavior* current = ai->m_currentBehavior < ai->m_behaviors.size() ? &ai->m_behaviors[ai->m_currentBehavior]
                                                                        : nullptr;
    const uint32_t currentType = Behavior::GetOrDefault(*ai).m_type;
    const bool hasPath = !movement->m_pathPoints.empty();
    if (hasPath &&
        (movement->m_types & (MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_SPOT_MOVE)) == 0 &&
        (currentType & Behavior::TYPE_KAMIKAZE) == 0)
    {
        // A leader that left its path dissolves its formation.
        m_formations->MarkForRemoval(name);
        return false;
    }
    float d = AI_NO_TARGET_DISTANCE;
    if (movement->m_targetEntity != -1)
        if (Varn::Node* target = world->GetNode(Varn::Entity(static_cast<uint32_t>(movement->m_targetEntity))))
            d = AiDistance2D(leader.position, target->GetDerivedPosition());
    if ((currentType & Behavior::TYPE_ASSAULT) != 0 &&
        Behavior::GetOrDefault(*ai).m_minDistanceToBreakFormation > d)
    {
        for (size_t i = 1; i < slots.size(); ++i)
        {
            const uint32_t member = slots[i].entity;
            if (member == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(member)))
                continue;
            if (AIComp* memberAi = AiFind<AIComp>(m_state, member))
            {
                memberAi->m_registered = true;
                if (MovementComp* memberMove = AiFind<MovementComp>(m_state, member))
                    memberMove->m_types |= MovementComp::MOVE_SEPARATION;
            }
        }
        m_formations->MarkForRemoval(name);
        return false;
    }
    if ((movement->m_types & MovementComp::MOVE_HOMING_ENEMY) == 0 && !hasPath &&
        formation.GetKind() == Formation::KIND_AIR)
        movement->m_types |= MovementComp::MOVE_HOMING_ENEMY;

    bool released = false;
    if (IsFormationInView(formation, AI_VIEW_NEAR) && ai->m_registered && !hasPath)
    {
        if ((currentType & Behavior::TYPE_ASSAULT) != 0)
            ai->m_registered = false;
        else if ((currentType & Behavior::TYPE_CHASE) != 0 && current != nullptr &&
                 current->m_formationType == Behavior::FORMATION_KEEP)
            ai->m_registered = false;
        else if ((currentType & Behavior::TYPE_CHASE) != 0 && current != nullptr &&
                 current->m_formationType == Behavior::FORMATION_BREAK)
        {
            if (!BreakStep(formation, *current, *movement, *ai, leader, dt, released))
                return false;
        }
    }
    else if (!IsFormationInView(formation, AI_VIEW_WIDE) && !hasPath)
        ai->m_registered = true;
    if (!formation.IsPlaced())
        ai->m_registered = true;
    if (released)
        return false;
    PlaceFollowers(formation, *movement, *ai, leader);
    if (hasPath && formation.IsPlaced())
        ai->m_registered = false;
    m_formations->MarkPlaced(name);
    return true;
}

void AISystem::UpdateFormations(float dt)
{
    for (Formation formation = m_formations->FirstFormation(); m_formations->HasCursor();
         formation = m_formations->NextFormation())
        UpdateFormation(formation, dt);
}

// ---- The step ----

void AISystem::UpdateUnits()
{
    World* world = GetWorld();
    const uint64_t air = AiAirUnitMask();
    Varn::Vector<uint32_t> gone;
    for (const uint32_t entity : m_registered.GetEntities())
    {
        AIComp* ai = world->IsEntityAlive(Varn::Entity(entity)) ? AiFind<AIComp>(m_state, entity) : nullptr;
        if (ai == nullptr)
        {
            gone.push_back(entity);
            continue;
        }
        if (!ai->m_enabled)
            continue;
        MovementComp* movement = AiFind<MovementComp>(m_state, entity);
        if (movement == nullptr)
            continue;
        const bool hasPath = !movement->m_pathPoints.empty();
        const uint32_t currentType = Behavior::GetOrDefault(*ai).m_type;
        const bool following = (movement->m_types & MovementComp::MOVE_PATH_FOLLOW) != 0;
        if (following && hasPath && (currentType & (Behavior::TYPE_KAMIKAZE | Behavior::TYPE_ASSAULT)) == 0)
            continue;
        if (!following && hasPath)
        {
            const TypeComp* type = AiFind<TypeComp>(m_state, entity);
            if (type != nullptr && (type->m_types & air) != 0)
            {
                ai->m_registered = true;
                if ((currentType & (Behavior::TYPE_KAMIKAZE | Behavior::TYPE_ASSAULT)) == 0)
                    movement->m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
            }
        }
        const MovementComp* leaderMove = nullptr;
        if (movement->m_formationLeader != Varn::Entity::INVALID_ID &&
            world->IsEntityAlive(Varn::Entity(movement->m_formationLeader)))
            leaderMove = AiFind<MovementComp>(m_state, movement->m_formationLeader);
        for (Behavior& b : ai->m_behaviors)
        {
            if ((b.m_type & Behavior::TYPE_NONE) != 0)
                continue;
            if ((b.m_type & Behavior::TYPE_CHASE) != 0 && ai->m_registered)
                movement->m_targetEntity = static_cast<int32_t>(SelectTarget(b, *movement, entity));
            if (leaderMove == nullptr)
            {
                if ((b.m_type & Behavior::TYPE_ASSAULT) != 0)
                {
                    movement->m_targetEntity = static_cast<int32_t>(SelectTarget(b, *movement, entity));
                    UpdateAssault(b, *movement, entity, ai->m_registered, hasPath);
                }
                if ((b.m_type & Behavior::TYPE_KAMIKAZE) != 0)
                    UpdateKamikaze(b, *movement, entity, hasPath);
            }
            if ((b.m_type & Behavior::TYPE_PROTECT) != 0)
                movement->m_targetEntity = static_cast<int32_t>(SelectTarget(b, *movement, entity));
            if (movement->m_targetEntity != -1)
                break;
        }
    }
    for (const uint32_t entity : gone)
        m_registered.Unregister(entity);
}

void AISystem::Update(float dt, float realDt, uint32_t pass)
{
    WorldSystem::Update(dt, realDt, pass);
    World* world = GetWorld();
    if (world == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    m_state = state.get();
    if (m_state == nullptr)
        return;

    for (const uint32_t entity : m_units)
        FileTarget(entity);
    m_units.clear();

    if (m_formations != nullptr)
    {
        UpdateFormations(dt);
        m_formations->RemoveDeadFormations(*world);
    }

    for (auto& bucket : m_targets)
        for (TargetEntry& entry : bucket.second)
            entry.attackers = 0;

    UpdateUnits();
    m_state = nullptr;
}
} // namespace Tarvik
