#include "tarvik/physics/TarvikContactNotify.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/system/NodeCullerMsgs.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "varn/IdString.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
constexpr uint8_t ABSENT_GROUP = 0xFF;
constexpr uint32_t NO_OWNER = Varn::Entity::INVALID_ID;
// A falling wreck faster than this along z reports hitting the world even
// while it keeps its orientation.
constexpr float WRECK_IMPACT_SPEED = 8.0f;

uint8_t FindRuleGroup(const char* name)
{
    uint8_t id = ABSENT_GROUP;
    return Varn::Physics::FindGroupId(Varn::UtfString(name), id) ? id : ABSENT_GROUP;
}
} // namespace

TarvikContactNotify::TarvikContactNotify()
{
    std::fill_n(reinterpret_cast<uint8_t*>(&m_groups), sizeof(m_groups), ABSENT_GROUP);
}

TarvikContactNotify::~TarvikContactNotify() = default;

void TarvikContactNotify::Attach(World* world)
{
    m_world = world;
    m_entityManager = world != nullptr ? world->GetEntityManager() : nullptr;
    m_entitiesState =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    m_damageService = Varn::IntrusivePtr<DamageService>(new DamageService(world));
    m_ownership = world != nullptr ? world->GetOwnershipManager() : nullptr;
    // Names that are not registered match no body (bodies carry ids below 32).
    m_groups.destructor = FindRuleGroup("destructor");
    m_groups.destructible = FindRuleGroup("destructible");
    m_groups.groundUnit = FindRuleGroup("ground_unit");
    m_groups.airUnit = FindRuleGroup("air_unit");
    m_groups.chunk = FindRuleGroup("chunk");
    m_groups.chunkBuilder = FindRuleGroup("chunk_builder");
    m_groups.core = FindRuleGroup("core");
    m_groups.laserFence = FindRuleGroup("laser_fence");
    m_groups.shieldAll = FindRuleGroup("shield_all");
    m_groups.world = FindRuleGroup("world");
    m_groups.worldBlocker = FindRuleGroup("world_blocker");
    m_groups.water = FindRuleGroup("water");
    m_groups.wreck = FindRuleGroup("wreck");
    m_groups.wreckUnitGround = FindRuleGroup("wreck_unit_ground");
}

uint32_t TarvikContactNotify::GetTopOwner(uint32_t entity) const
{
    if (m_ownership == nullptr)
        return NO_OWNER;
    const Varn::OwnershipMemMgr& owners = m_ownership->GetOwnershipMemMgr();
    uint32_t top = NO_OWNER;
    Varn::Entity current(entity);
    // Ownership read from data may loop: the chain is cut where the owner
    // lists cut theirs.
    for (uint32_t depth = 0; depth < Varn::OwnershipMemMgr::MAX_OWNERSHIP_DEPTH; ++depth)
    {
        const Varn::Entity owner = owners.GetOwner(current);
        if (!owner.IsValid())
            break;
        top = owner.id;
        current = owner;
    }
    return top;
}

void TarvikContactNotify::PostToScripts(Varn::IntrusivePtr<Varn::Cms::Message> message)
{
    Post(Varn::GetTypeId<LuaManager>(), std::move(message));
}

void TarvikContactNotify::OnContact(const Varn::PhysicsContactReport* reports, uint32_t count)
{
    if (m_world == nullptr || m_entitiesState == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (reports[i].objectA != nullptr && reports[i].objectB != nullptr)
            HandleContact(reports[i].objectA, reports[i].objectB);
    }
}

void TarvikContactNotify::HandleContact(Varn::PhysicsObject* a, Varn::PhysicsObject* b)
{
    const uint8_t groupA = a->GetGroupId();
    const uint8_t groupB = b->GetGroupId();
    const Groups& g = m_groups;

    if (groupA == g.destructor)
        DestructorTouch(a, b);
    else if (groupB == g.destructor)
        DestructorTouch(b, a);

    if (groupA == g.destructible && groupB == g.groundUnit)
        DestructibleTouch(a, b);
    else if (groupA == g.groundUnit && groupB == g.destructible)
        DestructibleTouch(b, a);
    else if (groupA == g.destructible && IsWreck(groupB))
        DestructibleTouch(a, b);
    else if (IsWreck(groupA) && groupB == g.destructible)
        DestructibleTouch(b, a);
    else if (groupA == g.airUnit && groupB == g.chunk)
        AirUnitChunkTouch(a);
    else if (groupA == g.chunk && groupB == g.airUnit)
        AirUnitChunkTouch(b);

    const auto touchesWreck = [&g](uint8_t group)
    { return group == g.groundUnit || group == g.core || group == g.laserFence || group == g.shieldAll; };
    if (IsWreck(groupA) && touchesWreck(groupB))
        PostToScripts(Varn::IntrusivePtr<Varn::Cms::Message>(new WreckGroundUnitTouchMsg(a->GetEntity())));
    else if (IsWreck(groupB) && touchesWreck(groupA))
        PostToScripts(Varn::IntrusivePtr<Varn::Cms::Message>(new WreckGroundUnitTouchMsg(b->GetEntity())));

    if (IsWreck(groupA))
        WreckImpact(a, b);
    else if (IsWreck(groupB))
        WreckImpact(b, a);
}

void TarvikContactNotify::DestructorTouch(Varn::PhysicsObject* destructor, Varn::PhysicsObject* other)
{
    const uint32_t entityA = destructor->GetEntity();
    const uint32_t entityB = other->GetEntity();
    const uint32_t topA = GetTopOwner(entityA);
    const uint32_t topB = GetTopOwner(entityB);
    // A destructor spares what it belongs to, what belongs to it and what
    // shares its top owner.
    const bool unrelated = topA != topB && topA != entityB && topB != entityA;
    if (!unrelated && !(topA == NO_OWNER && topB == NO_OWNER))
        return;
    if (m_world->FindHealth(Varn::Entity(entityB)) != nullptr)
        m_damageService->AddDamage(entityB, KILL_DAMAGE);
    if (topA != NO_OWNER && m_entitiesState->Get<Varn::NodeCullerComp>(Varn::Entity(topA)) != nullptr)
        Post(Varn::GetTypeId<NodeCullerSystem>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new ResolveTouchMsg(topA)));
}

void TarvikContactNotify::DestructibleTouch(Varn::PhysicsObject* destructible, Varn::PhysicsObject* unit)
{
    const uint32_t entityD = destructible->GetEntity();
    const uint32_t entityU = unit->GetEntity();
    const MovementComp* movement = m_entitiesState->Get<MovementComp>(Varn::Entity(entityU));
    const Varn::NodeCullerComp* culler = m_entitiesState->Get<Varn::NodeCullerComp>(Varn::Entity(entityD));
    // The unit crushes the destructible when it may destroy the destructible's cost types on its way.
    const bool crush =
        culler != nullptr && movement != nullptr && (culler->m_costTypes & movement->FindIgnoreValue()) != 0;

    const BehaviourManager* behaviours = m_world->GetBehaviourManager();
    if (behaviours != nullptr && behaviours->GetBehaviours(entityD) != nullptr)
    {
        if (culler != nullptr && movement != nullptr && (movement->m_types & MovementComp::MOVE_WRECK) != 0 &&
            !culler->m_isBigChunk)
        {
            if (crush)
                m_damageService->AddDamageWithOwner(entityD, KILL_DAMAGE, Varn::IdString("default"),
                                                    Varn::IntrusivePtr<DamageOwner>());
            else
                m_world->Post(Varn::GetTypeId<LuaManager>(),
                              Varn::IntrusivePtr<Varn::Cms::Message>(new ImpactMsg(entityU)));
        }
        return;
    }
    if (crush)
    {
        m_damageService->AddDamage(entityD, KILL_DAMAGE);
        return;
    }
    if (destructible->GetGroupId() == m_groups.destructible &&
        (IsWreck(unit->GetGroupId()) ||
         (movement != nullptr && (movement->m_types & MovementComp::MOVE_WANDER_2D) != 0)))
        PostToScripts(Varn::IntrusivePtr<Varn::Cms::Message>(new ImpactMsg(entityU)));
}

void TarvikContactNotify::AirUnitChunkTouch(Varn::PhysicsObject* airUnit)
{
    const uint32_t entity = airUnit->GetEntity();
    if (m_entitiesState->Get<AIComp>(Varn::Entity(entity)) != nullptr)
        m_damageService->AddDamage(entity, KILL_DAMAGE);
}

void TarvikContactNotify::WreckImpact(Varn::PhysicsObject* wreck, Varn::PhysicsObject* other)
{
    const uint8_t group = other->GetGroupId();
    const Groups& g = m_groups;
    if (group != g.world && group != g.worldBlocker && group != g.chunk && group != g.chunkBuilder &&
        group != g.water)
        return;
    const uint32_t entity = wreck->GetEntity();
    const MovementComp* movement = m_entitiesState->Get<MovementComp>(Varn::Entity(entity));
    constexpr uint32_t FALLING =
        MovementComp::MOVE_HELICOPTER_DOWN | MovementComp::MOVE_WRECK | MovementComp::MOVE_FIGHTER_DOWN;
    if (movement == nullptr || (movement->m_types & FALLING) == 0)
        return;
    const uint32_t types = movement->m_types;
    const bool keepsOrientation = movement->m_updateOrientation;
    DestructibleTouch(other, wreck);
    if ((types & MovementComp::MOVE_WRECK) != 0)
    {
        const bool hardLanding =
            std::fabs(wreck->GetLinearVelocity().z) > WRECK_IMPACT_SPEED && group == g.world;
        if (!hardLanding && keepsOrientation)
            return;
    }
    if (group == g.water)
        PostToScripts(Varn::IntrusivePtr<Varn::Cms::Message>(new ImpactWaterMsg(entity)));
    else
        PostToScripts(Varn::IntrusivePtr<Varn::Cms::Message>(new ImpactMsg(entity)));
}

void TarvikContactNotify::OnTrigger(const Varn::PhysicsTriggerReport* reports, uint32_t count)
{
    if (m_world == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Varn::PhysicsTriggerReport& report = reports[i];
        if (report.trigger == nullptr || report.other == nullptr)
            continue;
        m_newTriggerEvents.push_back(
            {report.trigger->GetEntity(), report.other->GetEntity(), static_cast<uint32_t>(report.kind)});
    }
}

void TarvikContactNotify::OnObjectDestroyed(Varn::PhysicsObject* object)
{
    if (object == nullptr)
        return;
    const uint32_t entity = object->GetEntity();
    const auto involves = [entity](const TriggerPair& pair)
    { return pair.trigger == entity || pair.other == entity; };
    m_persistingPairs.erase(std::remove_if(m_persistingPairs.begin(), m_persistingPairs.end(), involves),
                            m_persistingPairs.end());
    m_newTriggerEvents.erase(std::remove_if(m_newTriggerEvents.begin(), m_newTriggerEvents.end(), involves),
                             m_newTriggerEvents.end());
}

void TarvikContactNotify::ProcessTriggers()
{
    if (m_world == nullptr || m_entitiesState == nullptr)
    {
        m_newTriggerEvents.clear();
        return;
    }
    for (const TriggerPair& event : m_newTriggerEvents)
    {
        const bool dispatched = DispatchTrigger(event.trigger, event.other, event.event);
        if (dispatched && event.event == EVENT_ENTER)
            m_persistingPairs.push_back({event.trigger, event.other, EVENT_STAY});
        // A pair that left no longer overlaps, whether or not its leave passed
        // the trigger's filter: it reports no more stays.
        else if (event.event == EVENT_LEAVE)
            RemovePersistingPair(event.trigger, event.other);
    }
    m_newTriggerEvents.clear();
    for (const TriggerPair& pair : m_persistingPairs)
        DispatchTrigger(pair.trigger, pair.other, EVENT_STAY);
}

bool TarvikContactNotify::DispatchTrigger(uint32_t trigger, uint32_t other, uint32_t event)
{
    const Varn::EntitiesState& state = *m_entitiesState;
    if (const TriggerComp* filter = state.Get<TriggerComp>(Varn::Entity(trigger)))
    {
        if (filter->m_team > 0)
        {
            const TeamComp* team = state.Get<TeamComp>(Varn::Entity(other));
            if (team == nullptr || (team->m_team & filter->m_team) == 0)
                return false;
        }
        if (filter->m_type != 0)
        {
            // An object without unit types passes.
            const TypeComp* type = state.Get<TypeComp>(Varn::Entity(other));
            if (type != nullptr && (type->m_types & filter->m_type) == 0)
                return false;
        }
        if (!filter->m_name.empty() || !filter->m_group.empty())
        {
            const Varn::IdComp* id = state.Get<Varn::IdComp>(Varn::Entity(other));
            if (id == nullptr || (!filter->m_name.empty() && filter->m_name != id->m_name) ||
                (!filter->m_group.empty() && filter->m_group != id->m_group))
                return false;
        }
    }
    PostToScripts(Varn::IntrusivePtr<Varn::Cms::Message>(new TriggerMsg(trigger, other, event)));
    return true;
}

void TarvikContactNotify::RemovePersistingPair(uint32_t trigger, uint32_t other)
{
    m_persistingPairs.erase(std::remove_if(m_persistingPairs.begin(), m_persistingPairs.end(),
                                           [trigger, other](const TriggerPair& pair)
                                           { return pair.trigger == trigger && pair.other == other; }),
                            m_persistingPairs.end());
}
} // namespace Tarvik
