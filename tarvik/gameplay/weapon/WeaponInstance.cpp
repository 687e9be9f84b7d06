#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/weapon/WeaponAffectors.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <luabind/luabind.hpp>

namespace Tarvik
{
namespace
{
// How long the manager's periodic target search waits at first.
constexpr float WEAPON_TARGET_SEARCH_INTERVAL = 0.5f;

void PushWeaponChargeText(lua_State* state, void* argument)
{
    const Varn::UtfString& text = *static_cast<const Varn::UtfString*>(argument);
    lua_pushlstring(state, text.data(), text.size());
}

void PushWeaponChargeNumber(lua_State* state, void* argument)
{
    lua_pushnumber(state, static_cast<lua_Number>(*static_cast<const float*>(argument)));
}

// The owner's script object when it holds a value under the name.
const Varn::LuaObjectRef* FindWeaponChargeHandler(World* world, uint32_t owner, const Varn::UtfString& name)
{
    const LuaInstance* script = world != nullptr ? world->FindLuaInstance(owner) : nullptr;
    if (script == nullptr || !script->HasScriptObject() || !script->GetScriptRef().HasFunction(name))
        return nullptr;
    return &script->GetScriptRef();
}
} // namespace

WeaponInstance::WeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon)
    : m_weapon(weapon), m_owner(owner), m_manager(manager)
{
    const float now = GetLogicTime();
    m_cooldownStart = now;
    m_cooldownEnd = now;
    m_targetSearchStart = now;
    m_targetSearchEnd = now + WEAPON_TARGET_SEARCH_INTERVAL;
    m_world = manager != nullptr ? manager->GetWorld() : nullptr;
    m_clutterTag = Varn::IdString("no_name_clutter_tag");
}

WeaponInstance::~WeaponInstance()
{
    if (m_emissiveAffector != nullptr)
        StopEmissive();
}

// ---- What the kinds answer: the base's neutral answers ----

bool WeaponInstance::CanCharge()
{
    return true;
}

bool WeaponInstance::IsBusy()
{
    return false;
}

bool WeaponInstance::IsCooldownActive()
{
    return GetLogicTime() < m_cooldownEnd;
}

bool WeaponInstance::IsFireAllowed()
{
    return true;
}

bool WeaponInstance::CanFire(const Varn::Math::Aabb<float>& /*bounds*/, Varn::IdString /*clutterTag*/)
{
    // Only a kind that spawns shots can fire.
    return false;
}

void WeaponInstance::RestartFireRate() {}

void WeaponInstance::UpdateEmissive(float /*dt*/) {}

float WeaponInstance::GetEmissiveValue()
{
    return 0.0f;
}

void WeaponInstance::UpdateFire(float /*dt*/) {}

void WeaponInstance::StartNormalFire() {}

void WeaponInstance::StopNormalFire() {}

void WeaponInstance::OnStartFiring() {}

void WeaponInstance::OnStopFiring() {}

void WeaponInstance::ResetFireTimer() {}

void WeaponInstance::OnTargetChanged(uint32_t /*newTarget*/) {}

void WeaponInstance::OnChargeRefused() {}

// ---- The charge callbacks into the owner's script ----

void WeaponInstance::EnterCharge()
{
    static const Varn::UtfString name("OnWeaponChargeStart");
    if (const Varn::LuaObjectRef* script = FindWeaponChargeHandler(m_world, m_owner, name))
    {
        Varn::UtfString weaponName = m_weapon ? m_weapon->m_name : Varn::UtfString();
        script->CallFunction(name, &PushWeaponChargeText, &weaponName);
    }
}

void WeaponInstance::ExecuteCharge(float dt)
{
    static const Varn::UtfString name("OnWeaponChargeExecute");
    if (const Varn::LuaObjectRef* script = FindWeaponChargeHandler(m_world, m_owner, name))
        script->CallFunction(name, &PushWeaponChargeNumber, &dt);
}

void WeaponInstance::ExitCharge()
{
    static const Varn::UtfString name("OnWeaponChargeExit");
    LuaManager* lua = m_world != nullptr ? m_world->GetLuaManager() : nullptr;
    if (lua == nullptr || FindWeaponChargeHandler(m_world, m_owner, name) == nullptr)
        return;
    // A script error or a result that is no number is reported by the
    // bridge and answers 0, which leaves the cooldown as it was.
    const float cooldown = lua->CallForNumber(m_owner, name.c_str(), nullptr, 0);
    if (cooldown > 0.0f)
        StartCooldown(cooldown);
}

// ---- The switch and the requests ----

void WeaponInstance::StartFiring()
{
    // A ship's weapons are made while the ship entity is built, before its
    // player takes it over: the player they credit is found once they are
    // switched on.
    if (m_damageOwner && m_damageOwner->m_playerId == 0 && m_world != nullptr)
    {
        if (const Player* player = m_world->FindPlayerByEntity(m_owner))
            m_damageOwner->m_playerId = player->GetInfo().id;
    }
    m_isFiring = true;
    OnStartFiring();
    if (m_emissiveAffector == nullptr && m_weapon && m_weapon->m_emissiveAffector)
        m_emissiveAffector = CreateWeaponGlowAffector(*this);
}

void WeaponInstance::StopFiring()
{
    if (m_emissiveAffector != nullptr)
        StopEmissive();
    OnStopFiring();
    m_isFiring = false;
}

void WeaponInstance::StopEmissive()
{
    if (m_emissiveAffector == nullptr)
        return;
    Varn::Affector* glow = m_emissiveAffector;
    m_emissiveAffector = nullptr;
    if (m_world == nullptr)
        return;
    const uint32_t submesh =
        m_weapon && m_weapon->m_emissiveAffector ? m_weapon->m_emissiveAffector->m_submeshIdx : ~uint32_t(0);
    ResetWeaponGlow(*m_world, m_owner, submesh);
    // The manager may have dropped the glow with its entity already: only
    // an affector it still lists for the owner is removed.
    Varn::AffectorManager* affectors = m_world->GetAffectorManager();
    const Varn::AffectorManager::EntityAffectorList* listed =
        affectors != nullptr ? affectors->FindEntityAffectors(Varn::Entity(m_owner)) : nullptr;
    if (listed == nullptr)
        return;
    for (const Varn::Affector& affector : *listed)
    {
        if (&affector == glow)
        {
            affectors->RemoveAffector(glow);
            return;
        }
    }
}

void WeaponInstance::RequestFire(ShootMode shootMode)
{
    m_shootMode = shootMode;
    m_requestedMode = MODE_FIRE;
}

void WeaponInstance::RequestShoot()
{
    m_requestedMode = MODE_FIRE;
}

void WeaponInstance::RequestCharge()
{
    m_requestedMode = MODE_CHARGE;
}

void WeaponInstance::CancelRequest()
{
    m_requestedMode = MODE_IDLE;
}

void WeaponInstance::NotifyChargeRefused()
{
    OnChargeRefused();
}

void WeaponInstance::Reset()
{
    ResetFireTimer();
}

void WeaponInstance::SetTarget(uint32_t target)
{
    // The kind sees the old target still in place, also when it stays.
    OnTargetChanged(target);
    m_target = target;
}

void WeaponInstance::StartCooldown(float seconds)
{
    const float now = GetLogicTime();
    m_cooldownStart = now;
    m_cooldownEnd = now + seconds;
}

void WeaponInstance::Update(float dt)
{
    if (m_mode != m_requestedMode && !IsCooldownActive() && !IsBusy())
    {
        if (m_mode == MODE_FIRE)
            StopNormalFire();
        else if (m_mode == MODE_CHARGE)
            ExitCharge();
        if (m_requestedMode == MODE_FIRE)
            StartNormalFire();
        else if (m_requestedMode == MODE_CHARGE)
            EnterCharge();
        m_mode = m_requestedMode;
    }
    UpdateFire(dt);
    if (m_mode == MODE_CHARGE)
        ExecuteCharge(dt);
}

// ---- Readers ----

Varn::IntrusivePtr<Weapon> WeaponInstance::GetWeapon() const
{
    return m_weapon;
}

const WeaponDef* WeaponInstance::GetWeaponDef() const
{
    return m_weapon ? m_weapon->m_definition.get() : nullptr;
}

uint32_t WeaponInstance::GetWeaponKind() const
{
    const WeaponDef* definition = GetWeaponDef();
    return definition != nullptr ? definition->m_weaponKind : 0;
}

const Varn::Vector<Muzzle>* WeaponInstance::GetMuzzles() const
{
    return m_weapon ? &m_weapon->m_muzzles : nullptr;
}

const Varn::Vector<Muzzle>* WeaponInstance::GetChargedMuzzles() const
{
    return m_weapon ? &m_weapon->m_chargedMuzzles : nullptr;
}

const WeaponController* WeaponInstance::GetController() const
{
    return m_weapon ? m_weapon->m_controller.get() : nullptr;
}

DamageOwner* WeaponInstance::GetDamageOwner() const
{
    return m_damageOwner.get();
}

void WeaponInstance::SetDamageOwner(DamageOwner* owner)
{
    m_damageOwner = owner;
}
} // namespace Tarvik
