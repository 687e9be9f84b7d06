#include "tarvik/gameplay/weapon/PlayerMissileWeaponInstance.h"

#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/weapon/PlayerSpecialWeapons.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/entity/component/ArmamentComponents.h"

namespace Tarvik
{
float PlayerMissileWeaponInstance::s_cooldownStart = 0.0f;
float PlayerMissileWeaponInstance::s_cooldownEnd = 0.0f;

namespace
{
const char* const EMP_KEYS[] = {"cooldown"};
} // namespace

PlayerMissileWeaponInstance::PlayerMissileWeaponInstance(WeaponManager* manager, uint32_t owner,
                                                         Weapon* weapon, Varn::IdString clutterTag,
                                                         PlayerControllerCompound* controller)
    : BurstWeaponInstance(manager, owner, weapon, clutterTag), m_controller(controller)
{
    const float now = GetLogicTime();
    s_cooldownStart = now;
    s_cooldownEnd = now;
}

PlayerControllerCompound* PlayerMissileWeaponInstance::GetPlayerController()
{
    if (m_controller == nullptr)
        m_controller = FindOwningPlayer(m_world, m_owner);
    return m_controller;
}

bool PlayerMissileWeaponInstance::CanCharge()
{
    return GetLogicTime() >= s_cooldownEnd || m_chargeReady != 0;
}

void PlayerMissileWeaponInstance::OnStartFiring()
{
    if (m_emissiveAffector == nullptr)
        m_emissiveAffector = CreateCooldownGlowAffector(*this, &s_cooldownEnd);
}

void PlayerMissileWeaponInstance::EnterCharge()
{
    m_charging = 1;
}

void PlayerMissileWeaponInstance::OnChargeRefused()
{
    PlayerControllerCompound* controller = GetPlayerController();
    if (m_world != nullptr && controller != nullptr)
        PostCooldownFailed(*m_world, COOLDOWN_MISSILE, controller->GetPlayerId());
}

void PlayerMissileWeaponInstance::ExecuteCharge(float dt)
{
    if (m_charging != 0)
    {
        if (GetLogicTime() < s_cooldownEnd)
            return;
        m_charging = 0;
        m_chargeReady = 1;
        WeaponInstance::EnterCharge();
    }
    WeaponInstance::ExecuteCharge(dt);
}

void PlayerMissileWeaponInstance::ExitCharge()
{
    if (m_charging != 0)
        return;
    m_chargeReady = 0;
    float cooldown = 0.0f;
    if (CallOwnerScriptTable(m_world, m_owner, "GetEmpParams", EMP_KEYS, 1, &cooldown))
    {
        const float now = GetLogicTime();
        s_cooldownStart = now;
        s_cooldownEnd = now + cooldown;
        PostCooldownStart(*m_world, COOLDOWN_MISSILE, cooldown);
    }
    WeaponInstance::ExitCharge();
}
} // namespace Tarvik
