// The weapon manager's store of weapon instances (per owner entity, by
// weapon name), their creation from the entity's weapon records and their
// per-step update.
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/BurstWeaponInstance.h"
#include "tarvik/gameplay/weapon/ContinuousWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerBombWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerLaserWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerMissileWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerSpecialWeapons.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/game/DamageOwner.h"

#include <cfloat>
#include <string>

namespace Tarvik
{
namespace
{
// Weapon kinds of the definitions (WeaponDef::m_weaponKind).
constexpr uint32_t WEAPON_KIND_FIRST = 1;
constexpr uint32_t WEAPON_KIND_PLAYER_PLASMA = 7;
constexpr uint32_t WEAPON_KIND_PLAYER_MISSILE = 8;
constexpr uint32_t WEAPON_KIND_PLAYER_BOMB = 9;
constexpr uint32_t WEAPON_KIND_PLAYER_LASER = 10;
constexpr uint32_t WEAPON_KIND_LAST = 10;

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

void CreateWeaponsOfComp(WeaponManager& manager, WeaponMemMgr& store, uint32_t owner, const WeaponComp* comp)
{
    if (comp == nullptr)
        return;
    for (const Varn::IntrusivePtr<Weapon>& weapon : comp->m_weapons)
    {
        if (!weapon)
            continue;
        // An entity made from a blueprint is registered from the blueprint
        // and again with its parts: the instance of the same record stays.
        const WeaponInstance* held = store.Find(owner, Varn::IdString(weapon->m_name.c_str()));
        if (held == nullptr || held->GetWeapon().get() != weapon.get())
            store.CreateWeaponInstance(&manager, owner, weapon.get());
    }
}
} // namespace

// ---- The store ----

WeaponMemMgr::Weapons* WeaponMemMgr::Find(uint32_t entity)
{
    const auto found = m_weapons.find(entity);
    return found == m_weapons.end() ? nullptr : &found->second;
}

bool WeaponMemMgr::Release(uint32_t entity)
{
    const auto found = m_weapons.find(entity);
    if (found == m_weapons.end())
        return false;
    // Each weapon is let go before its entry: a weapon's release may look
    // its entity up.
    for (Varn::IntrusivePtr<WeaponInstance>& weapon : found->second)
        weapon = nullptr;
    m_weapons.erase(found);
    return true;
}

WeaponInstance* WeaponMemMgr::CreateWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon)
{
    const WeaponDef* definition = weapon != nullptr ? weapon->m_definition.get() : nullptr;
    const uint32_t kind = definition != nullptr ? definition->m_weaponKind : 0;
    if (kind < WEAPON_KIND_FIRST || kind > WEAPON_KIND_LAST)
        return nullptr;
    // Muzzle groups that cannot fit the muzzles would fire past the list.
    if (!weapon->CheckMuzzlesPerFire())
        return nullptr;
    const Varn::IdString clutterTag = WeaponKindSpawnsAmmo(kind) && manager != nullptr
                                          ? manager->GetAmmoClutterTag(definition->m_ammoBlueprint)
                                          : Varn::IdString();
    Varn::IntrusivePtr<WeaponInstance> instance;
    switch (kind)
    {
    case 1:
    case 2:
    case WEAPON_KIND_PLAYER_PLASMA:
        instance = new BurstWeaponInstance(manager, owner, weapon, clutterTag);
        break;
    case 3:
    case 4:
        instance = new ContinuousWeaponInstance(manager, owner, weapon);
        break;
    case 5:
        instance = new InstantWeaponInstance(manager, owner, weapon, clutterTag);
        break;
    case 6:
        instance = new ArtilleryWeaponInstance(manager, owner, weapon, clutterTag);
        break;
    case WEAPON_KIND_PLAYER_MISSILE:
        instance = new PlayerMissileWeaponInstance(
            manager, owner, weapon, clutterTag,
            FindOwningPlayer(manager != nullptr ? manager->GetWorld() : nullptr, owner));
        break;
    case WEAPON_KIND_PLAYER_BOMB:
        instance = new PlayerBombWeaponInstance(
            manager, owner, weapon, clutterTag,
            FindOwningPlayer(manager != nullptr ? manager->GetWorld() : nullptr, owner));
        break;
    case WEAPON_KIND_PLAYER_LASER:
    {
        const World* world = manager != nullptr ? manager->GetWorld() : nullptr;
        const Player* player = world != nullptr ? world->FindPlayerByEntity(owner) : nullptr;
        instance = new PlayerLaserWeaponInstance(manager, owner, weapon,
                                                 player != nullptr ? player->GetGameController() : nullptr);
        break;
    }
    default:
        instance = new WeaponInstance(manager, owner, weapon);
        if (WeaponKindSpawnsAmmo(kind) && manager != nullptr)
            instance->SetClutterTag(clutterTag);
        break;
    }
    if (const char* damageName = PlayerWeaponDamageName(kind))
    {
        const World* world = manager != nullptr ? manager->GetWorld() : nullptr;
        const Player* player = world != nullptr ? world->FindPlayerByEntity(owner) : nullptr;
        const uint64_t playerId = player != nullptr ? player->GetInfo().id : 0;
        // Kills are counted under the firing entity's blueprint.
        Varn::IdString source;
        if (world != nullptr)
            if (const Varn::BlueprintComp* named =
                    world->GetEntitiesState()->Get<Varn::BlueprintComp>(Varn::Entity(owner)))
                source = Varn::IdString(named->m_blueprint);
        instance->SetDamageOwner(new DamageOwner(playerId, Varn::IdString(damageName), kind, owner, source));
    }

    // One instance per (owner, name): a record of a name already there
    // takes its place.
    Weapons& weapons = m_weapons[owner];
    const Varn::IdString name(weapon->m_name.c_str());
    for (Varn::IntrusivePtr<WeaponInstance>& held : weapons)
    {
        if (held && WeaponNameId(*held) == name)
        {
            held = instance;
            return instance.get();
        }
    }
    weapons.push_back(instance);
    return instance.get();
}

WeaponInstance* WeaponMemMgr::Find(uint32_t owner, Varn::IdString name) const
{
    const auto found = m_weapons.find(owner);
    if (found == m_weapons.end())
        return nullptr;
    for (const Varn::IntrusivePtr<WeaponInstance>& instance : found->second)
    {
        if (instance && WeaponNameId(*instance) == name)
            return instance.get();
    }
    return nullptr;
}

void WeaponMemMgr::CollectWeapons(uint32_t entity, Varn::Vector<WeaponInstance*>& out) const
{
    const auto found = m_weapons.find(entity);
    if (found == m_weapons.end())
        return;
    for (const Varn::IntrusivePtr<WeaponInstance>& instance : found->second)
    {
        if (instance)
            out.push_back(instance.get());
    }
}

// ---- The manager ----

void WeaponManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    m_weapons.GetOrCreate(entity.id);
    // Before the base lets the component leave the store.
    CreateWeaponsOfComp(*this, m_weapons, entity.id, state.Get<WeaponComp>(entity));
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void WeaponManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                          int32_t typeIndex)
{
    m_weapons.GetOrCreate(entity.id);
    CreateWeaponsOfComp(*this, m_weapons, entity.id, blueprint.FindComponent<WeaponComp>());
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
}

WeaponInstance* WeaponManager::FindWeaponInstance(uint32_t owner, Varn::IdString name) const
{
    return m_weapons.Find(owner, name);
}

void WeaponManager::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    // The switched-on instances are taken first: a step may call a script,
    // and a script may make or release weapons meanwhile.
    Varn::Vector<Varn::IntrusivePtr<WeaponInstance>> firing;
    for (const auto& owner : m_weapons.GetAll())
    {
        for (const Varn::IntrusivePtr<WeaponInstance>& instance : owner.second)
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

void WeaponManager::ResetClutterTotals()
{
    // The entries stay: the same players and tags come back every frame.
    for (ClutterTotal& total : m_clutterTotals)
        total.m_total = 0.0f;
}

void WeaponManager::SetClutterTotal(const void* playerKey, Varn::IdString tag, float total)
{
    for (ClutterTotal& held : m_clutterTotals)
    {
        if (held.m_playerKey == playerKey && held.m_tag == tag)
        {
            held.m_total = total;
            return;
        }
    }
    ClutterTotal added;
    added.m_playerKey = playerKey;
    added.m_tag = tag;
    added.m_total = total;
    m_clutterTotals.push_back(added);
}

bool WeaponManager::CheckClutterLimit(const void* playerKey, Varn::IdString tag) const
{
    // A tag without a limit never holds a weapon back.
    const double configured = GetAmmoLimit(Varn::UtfString(tag.GetString()));
    const float limit = configured < 0.0 ? FLT_MAX : static_cast<float>(configured);
    float total = 0.0f;
    for (const ClutterTotal& held : m_clutterTotals)
    {
        if (held.m_playerKey == playerKey && held.m_tag == tag)
        {
            total = held.m_total;
            break;
        }
    }
    return limit * m_bulletLimitFactor > total;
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
        // A data fault, not a program one: logged, and the weapon's shots
        // count against no clutter limit.
        Varn::Log((std::string("WeaponManager: weapon is using non-existing ammo blueprint: ") +
                   ammoBlueprint.GetString())
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        return Varn::IdString();
    }
    const AmmoComp* ammo = blueprint->FindComponent<AmmoComp>();
    return ammo != nullptr && ammo->m_definition ? ammo->m_definition->m_clutterTag : defaultTag;
}
} // namespace Tarvik
