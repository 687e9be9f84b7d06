// The weapon manager's store of weapon instances (per owner entity, by
// weapon name), their creation from the entity's weapon records and their
// per-step update.
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/BurstWeaponInstance.h"
#include "tarvik/gameplay/weapon/ContinuousWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerBombWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerLaserWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerMissileWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerSpecialWeapons.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/game/DamageOwner.h"

#include <algorithm>
#include <cfloat>
#include <string>

namespace Tarvik
{
namespace
{
// Weapon kinds of the definitions (WeaponDef::m_weaponKind).
constexpr uint32_t WEAPON_KIND_PLAYER_PLASMA = 7;
constexpr uint32_t WEAPON_KIND_PLAYER_MISSILE = 8;
constexpr uint32_t WEAPON_KIND_PLAYER_BOMB = 9;
constexpr uint32_t WEAPON_KIND_PLAYER_LASER = 10;

// The kinds that fire shots of an ammunition blueprint (bursts, missiles,
// instant hits, artillery and the player's plasma, missiles and bombs):
// they count against the clutter limit of their ammunition's tag.
bool WeaponKindSpawnsAmmo(uint32_t kind)
{
    return kind == 1 || kind == 2 || kind == 5 || kind == 6 || kind == WEAPON_KIND_PLAYER_PLASMA ||
           kind == WEAPON_KIND_PLAYER_MISSILE || kind == WEAPON_KIND_PLAYER_BOMB;
}

// The name the player's weapons credit their damage to.
const char* PlayerWeaponDamageName(uint32_t kind)
{
    switch (kind)
    {
    case WEAPON_KIND_PLAYER_PLASMA:
        return "plasma";
    case WEAPON_KIND_PLAYER_MISSILE:
        return "missiles";
    case WEAPON_KIND_PLAYER_BOMB:
        return "bombs";
    case WEAPON_KIND_PLAYER_LASER:
        return "laser";
    default:
        return nullptr;
    }
}

Varn::IdString WeaponNameId(const WeaponInstance& instance)
{
    const Varn::IntrusivePtr<Weapon> weapon = instance.GetWeapon();
    return weapon ? Varn::IdString(weapon->m_name.c_str()) : Varn::IdString();
}

void WeaponStoreErase(WeaponMemMgr::Weapons& list, const WeaponInstance* instance)
{
    const auto at = std::find_if(list.begin(), list.end(),
                                 [instance](const Varn::IntrusivePtr<WeaponInstance>& held)
                                 { return held.get() == instance; });
    if (at != list.end())
        list.erase(at);
}

void CreateWeaponsOfComp(WeaponMemMgr& store, uint32_t owner, const WeaponComp* comp)
{
    if (comp == nullptr)
        return;
    const WeaponMemMgr::Weapons* held = store.Find(owner);
    for (const Varn::IntrusivePtr<Weapon>& weapon : comp->m_weapons)
    {
        if (!weapon)
            continue;
        // An entity made from a blueprint is registered from the blueprint
        // and again with its parts: an instance of the same record stays.
        const bool made = held != nullptr &&
                          std::any_of(held->begin(), held->end(),
                                      [&weapon](const Varn::IntrusivePtr<WeaponInstance>& instance)
                                      { return instance && instance->GetWeapon().get() == weapon.get(); });
        if (!made)
            store.AddWeapon(owner, weapon.get());
        held = store.Find(owner);
    }
}
} // namespace

// ---- The store ----

WeaponMemMgr::~WeaponMemMgr()
{
    for (auto& entry : m_index)
    {
        entry.second.byName.clear();
        entry.second.all.clear();
    }
    for (Weapons& list : m_lists)
        list.clear();
    m_index.clear();
}

WeaponMemMgr::List WeaponMemMgr::ListOfKind(uint32_t kind) noexcept
{
    switch (kind)
    {
    case 1:
    case 2:
    case WEAPON_KIND_PLAYER_PLASMA:
    case WEAPON_KIND_PLAYER_MISSILE:
    case WEAPON_KIND_PLAYER_BOMB:
        return LIST_BURST;
    case 3:
    case 4:
    case WEAPON_KIND_PLAYER_LASER:
        return LIST_CONTINUOUS;
    case 5:
        return LIST_INSTANT;
    case 6:
        return LIST_ARTILLERY;
    default:
        return LIST_COUNT;
    }
}

const WeaponMemMgr::Weapons* WeaponMemMgr::Find(uint32_t entity) const
{
    const auto found = m_index.find(entity);
    return found == m_index.end() ? nullptr : &found->second.all;
}

bool WeaponMemMgr::RemoveEntity(uint32_t entity)
{
    const auto found = m_index.find(entity);
    if (found == m_index.end())
        return false;
    // Taken out of the entry first: destroying a weapon may reach a script
    // that asks this store about the entity.
    Weapons gone;
    gone.swap(found->second.all);
    m_index.erase(found);
    for (const Varn::IntrusivePtr<WeaponInstance>& instance : gone)
    {
        for (Weapons& list : m_lists)
            WeaponStoreErase(list, instance.get());
    }
    gone.clear();
    return true;
}

void WeaponMemMgr::RemoveInstance(WeaponInstance* instance)
{
    if (instance == nullptr)
        return;
    // Held until it is out of every list and entry.
    const Varn::IntrusivePtr<WeaponInstance> keep(instance);
    for (Weapons& list : m_lists)
        WeaponStoreErase(list, instance);
    const auto found = m_index.find(instance->GetOwner());
    if (found == m_index.end())
        return;
    EntityWeapons& entry = found->second;
    WeaponStoreErase(entry.all, instance);
    const uint32_t name = WeaponNameId(*instance).GetValue();
    const auto named = entry.byName.find(name);
    if (named != entry.byName.end() && named->second == instance)
    {
        entry.byName.erase(named);
        // The latest other instance of the name takes its place.
        for (auto it = entry.all.rbegin(); it != entry.all.rend(); ++it)
        {
            if (*it && WeaponNameId(**it).GetValue() == name)
            {
                entry.byName[name] = it->get();
                break;
            }
        }
    }
    if (entry.all.empty())
        m_index.erase(found);
}

WeaponInstance* WeaponMemMgr::AddInstance(uint32_t entity, const Varn::IntrusivePtr<WeaponInstance>& instance,
                                          List list)
{
    if (!instance || list >= LIST_COUNT)
        return nullptr;
    m_lists[list].push_back(instance);
    EntityWeapons& entry = m_index[entity];
    entry.all.push_back(instance);
    entry.byName[WeaponNameId(*instance).GetValue()] = instance.get();
    return instance.get();
}

WeaponInstance* WeaponMemMgr::AddWeapon(uint32_t entity, Weapon* weapon)
{
    const WeaponDef* definition = weapon != nullptr ? weapon->m_definition.get() : nullptr;
    const uint32_t kind = definition != nullptr ? definition->m_weaponKind : 0;
    const List list = ListOfKind(kind);
    if (list == LIST_COUNT)
        return nullptr;
    // Muzzle groups that cannot fit the muzzles would fire past the list.
    if (!weapon->CheckMuzzlesPerFire())
        return nullptr;
    WeaponManager* manager = m_owner;
    const Varn::IdString clutterTag = WeaponKindSpawnsAmmo(kind) && manager != nullptr
                                          ? manager->GetAmmoClutterTag(definition->m_ammoBlueprint)
                                          : Varn::IdString();
    const Player* player = m_world != nullptr ? m_world->FindPlayerByEntity(entity) : nullptr;
    Varn::IntrusivePtr<WeaponInstance> instance;
    switch (kind)
    {
    case 1:
    case 2:
    case WEAPON_KIND_PLAYER_PLASMA:
        instance = new BurstWeaponInstance(manager, entity, weapon, clutterTag);
        break;
    case 3:
    case 4:
        instance = new ContinuousWeaponInstance(manager, entity, weapon);
        break;
    case 5:
        instance = new InstantWeaponInstance(manager, entity, weapon, clutterTag);
        break;
    case 6:
        instance = new ArtilleryWeaponInstance(manager, entity, weapon, clutterTag);
        break;
    case WEAPON_KIND_PLAYER_MISSILE:
        instance = new PlayerMissileWeaponInstance(manager, entity, weapon, clutterTag,
                                                   FindOwningPlayer(m_world, entity));
        break;
    case WEAPON_KIND_PLAYER_BOMB:
        instance = new PlayerBombWeaponInstance(manager, entity, weapon, clutterTag,
                                                FindOwningPlayer(m_world, entity));
        break;
    case WEAPON_KIND_PLAYER_LASER:
        instance = new PlayerLaserWeaponInstance(manager, entity, weapon,
                                                 player != nullptr ? player->GetGameController() : nullptr);
        break;
    default:
        return nullptr;
    }
    if (const char* damageName = PlayerWeaponDamageName(kind))
    {
        const uint64_t playerId = player != nullptr ? player->GetInfo().id : 0;
        // Kills are counted under the firing entity's blueprint.
        Varn::IdString source;
        if (m_world != nullptr)
            if (const Varn::BlueprintComp* named =
                    m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(Varn::Entity(entity)))
                source = Varn::IdString(named->m_blueprint);
        instance->SetDamageOwner(new DamageOwner(playerId, Varn::IdString(damageName), kind, entity, source));
    }
    return AddInstance(entity, instance, list);
}

WeaponInstance* WeaponMemMgr::FindWeapon(uint32_t entity, Varn::IdString name) const
{
    const auto found = m_index.find(entity);
    if (found == m_index.end())
        return nullptr;
    const auto named = found->second.byName.find(name.GetValue());
    return named == found->second.byName.end() ? nullptr : named->second;
}

void WeaponMemMgr::CollectWeapons(uint32_t entity,
                                  Varn::UnorderedMap<Varn::IdString, WeaponInstance*>& out) const
{
    const auto found = m_index.find(entity);
    if (found == m_index.end())
        return;
    for (const auto& named : found->second.byName)
        out.insert(std::make_pair(Varn::IdString(named.first), named.second));
}

void WeaponMemMgr::CollectWeapons(uint32_t entity, Varn::Vector<WeaponInstance*>& out) const
{
    const auto found = m_index.find(entity);
    if (found == m_index.end())
        return;
    for (const Varn::IntrusivePtr<WeaponInstance>& instance : found->second.all)
    {
        const auto named = found->second.byName.find(WeaponNameId(*instance).GetValue());
        if (named != found->second.byName.end() && named->second == instance.get())
            out.push_back(instance.get());
    }
}

// ---- The manager ----

void WeaponManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    // Before the base lets the component leave the store.
    CreateWeaponsOfComp(m_weapons, entity.id, state.Get<WeaponComp>(entity));
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void WeaponManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                          int32_t typeIndex)
{
    CreateWeaponsOfComp(m_weapons, entity.id, blueprint.FindComponent<WeaponComp>());
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
}

WeaponInstance* WeaponManager::FindWeaponInstance(uint32_t owner, Varn::IdString name) const
{
    return m_weapons.FindWeapon(owner, name);
}

void WeaponManager::GetEntityWeapons(uint32_t entity, Varn::Vector<EntityWeapon>& out) const
{
    Varn::Vector<WeaponInstance*> instances;
    m_weapons.CollectWeapons(entity, instances);
    TurretManager* turrets = m_world != nullptr ? m_world->GetTurretManager() : nullptr;
    for (WeaponInstance* instance : instances)
    {
        EntityWeapon weapon;
        weapon.instance = instance;
        const WeaponController* controller = instance->GetController();
        const TurretState* state =
            controller != nullptr && controller->m_kind == WeaponController::KIND_TURRET && turrets != nullptr
                ? turrets->GetTurretMemMgr().FindTurret(
                      entity, static_cast<const TurretWeaponController*>(controller)->m_turret)
                : nullptr;
        if (state != nullptr && state->m_turret)
        {
            weapon.pitch = state->m_turret->m_pitch;
            weapon.yaw = state->m_turret->m_yaw;
        }
        out.push_back(weapon);
    }
}

void WeaponManager::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    m_clutterLimiter.Update(dt);
    // The switched-on instances are taken first: a step may call a script,
    // and a script may make or release weapons meanwhile.
    static constexpr WeaponMemMgr::List ORDER[] = {WeaponMemMgr::LIST_ARTILLERY, WeaponMemMgr::LIST_BURST,
                                                   WeaponMemMgr::LIST_INSTANT, WeaponMemMgr::LIST_CONTINUOUS};
    Varn::Vector<Varn::IntrusivePtr<WeaponInstance>> firing;
    for (const WeaponMemMgr::List list : ORDER)
    {
        for (const Varn::IntrusivePtr<WeaponInstance>& instance : m_weapons.GetList(list))
        {
            if (instance && instance->IsFiring())
                firing.push_back(instance);
        }
    }
    // Each instance's controller chooses its target before the instance's
    // own step; a burst checks its player's clutter limit as it fires.
    for (const Varn::IntrusivePtr<WeaponInstance>& instance : firing)
    {
        if (!instance->IsFiring())
            continue;
        UpdateTargeting(*instance);
        instance->Update(dt);
    }
}

Varn::IdString WeaponManager::GetAmmoClutterTag(Varn::IdString ammoBlueprint) const
{
    static const Varn::IdString defaultTag("default_clutter_tag");
    const Varn::EntityBlueprints* blueprints = m_world != nullptr ? m_world->GetEntityBlueprints() : nullptr;
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->FindByHash(ammoBlueprint.GetValue()) : nullptr;
    if (blueprint == nullptr)
    {
        // A weapon that names no ammunition has no clutter of its own.
        if (ammoBlueprint.IsEmpty())
            return defaultTag;
        // Data that names a missing blueprint: its shots count under no tag.
        const char* name = ammoBlueprint.GetString();
        Varn::Log((std::string("WeaponManager: weapon is using non-existing ammo blueprint: ") +
                   (name != nullptr ? name : std::to_string(ammoBlueprint.GetValue())))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        return Varn::IdString();
    }
    const AmmoComp* ammo = blueprint->FindComponent<AmmoComp>();
    return ammo != nullptr && ammo->m_definition ? ammo->m_definition->m_clutterTag : defaultTag;
}
} // namespace Tarvik
