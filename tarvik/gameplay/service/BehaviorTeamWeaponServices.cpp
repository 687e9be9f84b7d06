// The behaviour, team and weapon services and the GUI service's hiding of a
// dialog: each call is recorded (name, parameter types and arguments) for the
// gameplay call trace, then acts on the world's behaviours, the entities'
// teams or their weapons; an entity that is gone is left alone.
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/stats/CommonAchievements.h"
#include "tarvik/gameplay/EntityAttachments.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Building.h"
#include "tarvik/gameplay/behaviour/GhostArea.h"
#include "tarvik/gameplay/behaviour/HealthGiver.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/tower/InfluenceMap.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/node/NodeAnimationMap.h"

#include <luabind/object.hpp>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Tarvik
{
// BehaviorService
namespace
{
// Whether the name is a behaviour event class: the behaviour manager's arena
// only ever holds events. A script's wrong name is its error, not the game's:
// "<operation> : There is no such behaviour event class '<name>'" and the
// call does nothing.
bool IsScriptBehaviourEvent(const char* operation, const char* className)
{
    if (BehaviourManager::IsEventClassName(className))
        return true;
    if (Varn::enable_logs)
        Varn::Log((std::string(operation) + " : There is no such behaviour event class '" +
                   (className != nullptr ? className : "") + "'")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    return false;
}

BehaviourManager* ServiceBehaviourManager(const World* world)
{
    return world != nullptr ? world->GetBehaviourManager() : nullptr;
}

// The entities state when the id names a living entity; null otherwise.
Varn::IntrusivePtr<Varn::EntitiesState> LivingEntityState(const World* world, unsigned entity)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    return world->GetEntitiesState();
}

HealthGiver* ServiceHealthGiver(const World* world, unsigned entity)
{
    BehaviourManager* behaviours = ServiceBehaviourManager(world);
    if (behaviours == nullptr || !LivingEntityState(world, entity))
        return nullptr;
    return dynamic_cast<HealthGiver*>(behaviours->FindBehaviour(entity, Varn::GetTypeId<HealthGiverDef>()));
}
} // namespace

void BehaviorService::EnableBehaviors(unsigned entity)
{
    ServiceCallText::Record("BehaviorService", "EnableBehaviors(unsigned)", entity);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = LivingEntityState(GetWorld(), entity);
    AIComp* ai = state ? state->Get<AIComp>(Varn::Entity(entity)) : nullptr;
    MovementComp* movement = state ? state->Get<MovementComp>(Varn::Entity(entity)) : nullptr;
    if (ai == nullptr || movement == nullptr)
        return;
    // A unit on its way down stays out of the AI's hands.
    if ((movement->m_types & (MovementComp::MOVE_HELICOPTER_DOWN | MovementComp::MOVE_FIGHTER_DOWN)) != 0)
        return;
    ai->m_enabled = true;
    const Behavior& current = Behavior::GetOrDefault(*ai);
    if ((current.m_type & (Behavior::TYPE_CHASE | Behavior::TYPE_ASSAULT | Behavior::TYPE_KAMIKAZE)) != 0)
        movement->m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
}

void BehaviorService::DisableBehaviors(unsigned entity)
{
    ServiceCallText::Record("BehaviorService", "DisableBehaviors(unsigned)", entity);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = LivingEntityState(GetWorld(), entity);
    if (!state)
        return;
    if (AIComp* ai = state->Get<AIComp>(Varn::Entity(entity)))
        ai->m_enabled = false;
    if (MovementComp* movement = state->Get<MovementComp>(Varn::Entity(entity)))
    {
        movement->m_types = 0;
        movement->m_targetEntity = -1;
    }
}

void BehaviorService::SetCurrentBehavior(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("BehaviorService", "SetCurrentBehavior(unsigned, const UtfString&)", entity,
                            name);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = LivingEntityState(GetWorld(), entity);
    if (AIComp* ai = state ? state->Get<AIComp>(Varn::Entity(entity)) : nullptr)
        ai->SetCurrentBehavior(name);
}

void BehaviorService::EnableHealing(unsigned entity)
{
    ServiceCallText::Record("BehaviorService", "EnableHealing(unsigned)", entity);
    if (HealthGiver* giver = ServiceHealthGiver(GetWorld(), entity))
        giver->SetEnabled(true);
}

void BehaviorService::DisableHealing(unsigned entity)
{
    ServiceCallText::Record("BehaviorService", "DisableHealing(unsigned)", entity);
    if (HealthGiver* giver = ServiceHealthGiver(GetWorld(), entity))
        giver->SetEnabled(false);
}

void BehaviorService::FireEvent(unsigned entity, const char* className)
{
    ServiceCallText::Record("BehaviorService", "FireEvent(unsigned, const char*)", entity, className);
    if (!IsScriptBehaviourEvent("FireEvent", className))
        return;
    if (BehaviourManager* behaviours = ServiceBehaviourManager(GetWorld()))
        behaviours->SendEvent(entity, behaviours->NewEventByName(className));
}

void BehaviorService::FireBroadcastEvent(const char* className)
{
    ServiceCallText::Record("BehaviorService", "FireBroadcastEvent(const char*)", className);
    if (!IsScriptBehaviourEvent("FireBroadcastEvent", className))
        return;
    if (BehaviourManager* behaviours = ServiceBehaviourManager(GetWorld()))
        behaviours->BroadcastEvent(behaviours->NewEventByName(className));
}

// GuiService
void GuiService::HideDialog(const Varn::UtfString& name)
{
    ServiceCallText::Record("GuiService", "HideDialog(const UtfString&)", name);
    Post(Varn::HashString("HudDialog"), Varn::IntrusivePtr<Varn::Cms::Message>(new HideDialogMsg(name)));
}

// TeamService
namespace
{
// Neutral for an entity without a team, and for one that is not alive.
unsigned ScriptTeamOf(World* world, unsigned entity)
{
    if (!LivingEntityState(world, entity))
        return static_cast<unsigned>(TeamMask::NEUTRAL);
    return NodeCompound(world, entity).GetTeam();
}
} // namespace

unsigned TeamService::GetTeam(unsigned entity)
{
    ServiceCallText::Record("TeamService", "GetTeam(unsigned)", entity);
    return ScriptTeamOf(GetWorld(), entity);
}

bool TeamService::IsInTheSameTeam(unsigned entity1, unsigned entity2)
{
    ServiceCallText::Record("TeamService", "IsInTheSameTeam(unsigned, unsigned)", entity1, entity2);
    return ScriptTeamOf(GetWorld(), entity1) == ScriptTeamOf(GetWorld(), entity2);
}

void TeamService::SetTeam(unsigned entity, unsigned team)
{
    ServiceCallText::Record("TeamService", "SetTeam(unsigned, unsigned)", entity, team);
    World* world = GetWorld();
    if (LivingEntityState(world, entity))
        NodeCompound(world, entity).SetTeam(team);
}

// WeaponService
namespace
{
WeaponInstance* FindScriptWeapon(const World* world, unsigned entity, const Varn::UtfString& name)
{
    WeaponManager* weapons = world != nullptr ? world->GetWeaponManager() : nullptr;
    return weapons != nullptr ? weapons->FindWeaponInstance(entity, Varn::IdString(name)) : nullptr;
}

// "<operation> : There is no such weapon '<name>'".
void LogNoScriptWeapon(const char* operation, const Varn::UtfString& name)
{
    if (Varn::enable_logs)
        Varn::Log((Varn::UtfString(operation) + " : There is no such weapon '" + name + "'").c_str(),
                  VARN_SOURCE, __LINE__);
}

// "WeaponService::<operation>: there is no such weapon `<name>`".
void LogNoScriptWeaponQuoted(const char* operation, const Varn::UtfString& name)
{
    if (Varn::enable_logs)
        Varn::Log(
            ("WeaponService::" + Varn::UtfString(operation) + ": there is no such weapon `" + name + "`")
                .c_str(),
            VARN_SOURCE, __LINE__);
}

// Switches the weapon on and asks it to fire under the condition.
void StartScriptShooting(const World* world, unsigned entity, const Varn::UtfString& name, ShootMode mode,
                         const char* operation)
{
    WeaponInstance* weapon = FindScriptWeapon(world, entity, name);
    if (weapon == nullptr)
    {
        LogNoScriptWeapon(operation, name);
        return;
    }
    weapon->StartFiring();
    weapon->RequestFire(mode);
}

void StopScriptShooting(WeaponInstance& weapon)
{
    weapon.StopFiring();
    weapon.CancelRequest();
}
} // namespace

void WeaponService::StartShoot(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("WeaponService", "StartShoot(unsigned, const UtfString&)", entity, name);
    StartScriptShooting(GetWorld(), entity, name, SHOOT_ALWAYS, "StartShoot");
}

void WeaponService::StartShootInRange(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("WeaponService", "StartShootInRange(unsigned, const UtfString&)", entity, name);
    StartScriptShooting(GetWorld(), entity, name, SHOOT_IN_RANGE, "StartShootInRange");
}

void WeaponService::StartShootInSight(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("WeaponService", "StartShootInSight(unsigned, const UtfString&)", entity, name);
    StartScriptShooting(GetWorld(), entity, name, SHOOT_IN_SIGHT, "StartShootInSight");
}

void WeaponService::StartShootOnAim(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("WeaponService", "StartShootOnAim(unsigned, const UtfString&)", entity, name);
    StartScriptShooting(GetWorld(), entity, name, SHOOT_ON_AIM, "StartShootOnAim");
}

void WeaponService::StopShoot(unsigned entity)
{
    ServiceCallText::Record("WeaponService", "StopShoot(unsigned)", entity);
    WeaponManager* weapons = GetWorld() != nullptr ? GetWorld()->GetWeaponManager() : nullptr;
    if (weapons == nullptr)
        return;
    // Stopping may reach a script that changes the entity's list: the
    // instances are held while they stop.
    Varn::Vector<WeaponInstance*> found;
    weapons->GetWeaponMemMgr().CollectWeapons(entity, found);
    Varn::Vector<Varn::IntrusivePtr<WeaponInstance>> held(found.begin(), found.end());
    for (const Varn::IntrusivePtr<WeaponInstance>& weapon : held)
        StopScriptShooting(*weapon);
}

void WeaponService::StopShoot(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("WeaponService", "StopShoot(unsigned, const UtfString&)", entity, name);
    if (WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        StopScriptShooting(*weapon);
    else
        LogNoScriptWeapon("StopShoot", name);
}

bool WeaponService::IsShooting(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("WeaponService", "IsShooting(unsigned, const UtfString&)", entity, name);
    if (const WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        return weapon->IsFiring();
    LogNoScriptWeapon("IsShooting", name);
    return false;
}

bool WeaponService::IsBusy(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("WeaponService", "IsBusy(unsigned, const UtfString&)", entity, name);
    if (WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        return weapon->IsBusy();
    LogNoScriptWeaponQuoted("IsBusy", name);
    return false;
}

bool WeaponService::IsCooldownActive(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("WeaponService", "IsCooldownActive(unsigned, const UtfString&)", entity, name);
    if (WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        return weapon->IsCooldownActive();
    LogNoScriptWeaponQuoted("IsCooldownActive", name);
    return false;
}

void WeaponService::ResetWeapon(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("WeaponService", "ResetWeapon(unsigned, const UtfString&)", entity, name);
    if (WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        weapon->Reset();
    else
        LogNoScriptWeapon("ResetWeapon", name);
}

Varn::Vector<const char*> WeaponService::GetWeaponNames(unsigned entity)
{
    ServiceCallText::Record("WeaponService", "GetWeaponNames(unsigned)", entity);
    Varn::Vector<const char*> names;
    WeaponManager* weapons = GetWorld() != nullptr ? GetWorld()->GetWeaponManager() : nullptr;
    if (weapons == nullptr)
        return names;
    Varn::Vector<WeaponInstance*> found;
    weapons->GetWeaponMemMgr().CollectWeapons(entity, found);
    // Each name once; the texts are the name table's, which outlive the call.
    Varn::Vector<Varn::IdString> seen;
    for (const WeaponInstance* instance : found)
    {
        const Varn::IntrusivePtr<Weapon> weapon = instance != nullptr ? instance->GetWeapon() : nullptr;
        if (!weapon)
            continue;
        const Varn::IdString id(weapon->m_name);
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            continue;
        seen.push_back(id);
        names.push_back(id.GetString());
    }
    return names;
}

} // namespace Tarvik
