// Beam and flame weapons: firing periods of one beam and one fire effect per
// muzzle, the recovery after a period, the target rules that end or shorten
// them, and the glow that rises while firing and fades through the recovery.
#include "tarvik/gameplay/weapon/ContinuousWeaponInstance.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
// What a beam or flame definition says about its periods; the player's
// laser is a beam definition.
struct ContinuousTiming
{
    float duration = 0.0f;
    float delay = 0.0f;
    bool rememberTarget = false;
};

ContinuousTiming ReadTiming(const WeaponDef* definition)
{
    ContinuousTiming timing;
    if (const auto* beam = dynamic_cast<const BeamWeaponDef*>(definition))
    {
        timing.duration = beam->m_fireDuration;
        timing.delay = beam->m_fireDelay;
        timing.rememberTarget = beam->m_rememberTarget;
    }
    else if (const auto* flame = dynamic_cast<const FlameWeaponDef*>(definition))
    {
        timing.duration = flame->m_fireDuration;
        timing.delay = flame->m_fireDelay;
    }
    return timing;
}

bool IsValidId(uint32_t entity)
{
    return entity != Varn::Entity::INVALID_ID;
}
} // namespace

ContinuousWeaponInstance::ContinuousWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon)
    : WeaponInstance(manager, owner, weapon)
{
    const uint32_t kind = GetWeaponKind();
    if (kind == 3 || kind == 4)
        m_fireDelay = ReadTiming(GetWeaponDef()).delay;
    if (m_weapon && m_weapon->m_muzzlesPerFire > m_weapon->m_muzzles.size())
    {
        Refuse(("asks for " + std::to_string(m_weapon->m_muzzlesPerFire) + " muzzles per fire and has " +
                std::to_string(m_weapon->m_muzzles.size()))
                   .c_str());
    }
}

ContinuousWeaponInstance::~ContinuousWeaponInstance()
{
    DestroyPeriodEntities();
}

void ContinuousWeaponInstance::Refuse(const char* reason)
{
    m_refused = true;
    const std::string name = m_weapon ? m_weapon->m_name.c_str() : "";
    Varn::Log(("ContinuousWeaponInstance: weapon " + name + " " + reason + ": it will not fire").c_str(),
              VARN_SOURCE, __LINE__);
}

void ContinuousWeaponInstance::DestroyPeriodEntities()
{
    if (m_world != nullptr)
    {
        // Entities that went with their owner, or otherwise, are skipped.
        for (const uint32_t beam : m_beams)
            if (m_world->IsEntityAlive(Varn::Entity(beam)))
                m_world->DestroyEntity(Varn::Entity(beam));
        for (const uint32_t effect : m_effects)
            if (m_world->IsEntityAlive(Varn::Entity(effect)))
                m_world->DestroyEntity(Varn::Entity(effect));
    }
    m_beams.clear();
    m_effects.clear();
}

bool ContinuousWeaponInstance::IsCooldownActive()
{
    return GetLogicTime() < m_cooldownEnd && !m_cooldownSkipped;
}

bool ContinuousWeaponInstance::IsFireAllowed()
{
    return true;
}

bool ContinuousWeaponInstance::CanFire(const Varn::Math::Aabb<float>& /*bounds*/, Varn::IdString /*clutterTag*/)
{
    return true;
}

void ContinuousWeaponInstance::UpdateEmissive(float dt)
{
    if (!m_weapon || !m_weapon->m_emissiveAffector)
        return;
    const float factor = m_weapon->m_emissiveAffector->m_emissiveFactor;
    const float delay = m_fireDelay;
    if (m_mode == MODE_FIRE)
    {
        // Up to the factor in a quarter of the recovery; at once without one
        // (no 0/0 when the step is empty too).
        const float rise = delay > 0.0f ? m_emissiveValue + dt / (delay * 0.25f) : factor;
        m_emissiveValue = std::min(std::max(rise, 0.0f), factor);
    }
    else if (delay > 0.0f)
    {
        const float now = GetLogicTime();
        if (now >= m_cooldownEnd)
            m_emissiveValue = 0.0f;
        else
        {
            // From the factor through -factor/2 at three quarters of the
            // recovery back to 0 at its end.
            const float done = (now - m_cooldownStart) / delay;
            const float back = std::min(std::max((done - 0.75f) * 4.0f, 0.0f), 1.0f);
            m_emissiveValue = (1.0f - done) * (factor + 1.0f) - factor + back * factor;
        }
    }
    else
        m_emissiveValue = 0.0f;
    m_emissiveValue = std::min(std::max(m_emissiveValue, -1.0f), factor);
}

float ContinuousWeaponInstance::GetEmissiveValue()
{
    return m_weapon && m_weapon->m_emissiveAffector ? m_emissiveValue : 0.0f;
}

void ContinuousWeaponInstance::UpdateFire(float dt)
{
    if (m_mode == MODE_FIRE)
    {
        if (m_fireDuration != 0.0f)
        {
            m_fireTime += dt;
            if (m_fireDuration <= m_fireTime)
                StopNormalFire();
        }
        if (m_weapon && m_weapon->m_disableWhenNotVisible && !IsSeenByAPlayer())
            StopNormalFire();
    }
    UpdateEmissive(dt);
}

bool ContinuousWeaponInstance::IsSeenByAPlayer() const
{
    if (m_world == nullptr)
        return false;
    const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(m_owner));
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (bounds.IsNull() || proxies == nullptr)
        return false;
    Varn::Math::Aabb<float> box;
    bounds.GetWorldAabb(box);
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        const PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller == nullptr || !controller->GetCameraEntity().IsValid())
            continue;
        Varn::CameraProxy* camera = proxies->GetCameraProxy(controller->GetCameraEntity());
        if (camera != nullptr && camera->GetFrustum().Intersects(box))
            return true;
    }
    return false;
}

void ContinuousWeaponInstance::StartNormalFire()
{
    m_fireDuration = ReadTiming(GetWeaponDef()).duration;
    m_fireTime = 0.0f;
    const WeaponDef* definition = GetWeaponDef();
    if (m_refused || m_world == nullptr || definition == nullptr)
        return;
    AmmoManager* ammo = m_world->GetAmmoManager();
    EffectManager* effects = m_world->GetEffectManager();
    const Varn::Entity owner(m_owner);

    Varn::Math::Transform spawn;
    spawn.scale = Varn::Math::Vector3<float>(0.0f, 1.0f, 1.0f);
    for (const Muzzle& muzzle : m_weapon->m_muzzles)
    {
        const Varn::Entity shot =
            m_world->CreateRootEntityFromBlueprint(definition->m_ammoBlueprint.GetValue(), spawn, 0);
        AmmoAbstract* instance = shot.IsValid() && ammo != nullptr ? ammo->GetAmmo(shot.id) : nullptr;
        if (instance == nullptr || instance->GetDefinition() == nullptr)
        {
            // Nothing would hit or be removed: the weapon stops trying.
            if (shot.IsValid() && m_world->IsEntityAlive(shot))
            {
                if (instance != nullptr)
                    ammo->RemoveAmmo(shot.id);
                m_world->DestroyEntity(shot);
            }
            Refuse((std::string("has the ammunition blueprint ") + definition->m_ammoBlueprint.GetString() +
                    ", which makes no ammunition instance")
                       .c_str());
            return;
        }
        instance->Launch(m_owner, Varn::Entity::INVALID_ID, m_damageOwner);
        m_world->AddNoSaveEntity(shot);
        instance->AttachTo(m_owner, muzzle.m_attachment);
        const int32_t kind = instance->GetDefinition()->m_ammoKind;
        if (kind == AMMO_BEAM || kind == AMMO_FLAME)
            m_beams.push_back(shot.id);

        Varn::Entity effect;
        if (effects != nullptr && effects->CreateEffect(effect, owner, definition->m_fireEffect,
                                                        muzzle.m_attachment, Varn::IdString(),
                                                        Varn::Math::Transform(), 0))
        {
            m_world->AddNoSaveEntity(effect);
            m_effects.push_back(effect.id);
        }
    }
}

void ContinuousWeaponInstance::StopNormalFire()
{
    if (AmmoManager* ammo = m_world != nullptr ? m_world->GetAmmoManager() : nullptr)
    {
        for (const uint32_t beam : m_beams)
            ammo->RemoveAmmo(beam);
    }
    DestroyPeriodEntities();
    if (m_fireDelay > 0.0f)
    {
        StartCooldown(m_fireDelay);
        m_mode = MODE_RECOVER;
        m_requestedMode = MODE_RECOVER;
    }
}

void ContinuousWeaponInstance::OnStartFiring()
{
    if (m_mode == MODE_FIRE)
        StartNormalFire();
}

void ContinuousWeaponInstance::OnStopFiring()
{
    if (m_mode == MODE_FIRE)
        StopNormalFire();
}

void ContinuousWeaponInstance::ResetFireTimer()
{
    StartCooldown(0.0f);
}

void ContinuousWeaponInstance::OnTargetChanged(uint32_t newTarget)
{
    const uint32_t oldTarget = m_target;
    const bool changed = IsValidId(oldTarget) && oldTarget != newTarget;
    if (changed)
    {
        m_lastTarget = oldTarget;
        m_cooldownSkipped = false;
    }
    if (m_mode == MODE_RECOVER && m_requestedMode == MODE_FIRE && IsValidId(m_lastTarget) &&
        oldTarget == m_lastTarget && ReadTiming(GetWeaponDef()).rememberTarget)
        m_cooldownSkipped = true;
    if (changed && IsValidId(newTarget) && m_mode == MODE_FIRE && m_fireDelay > 0.0f)
        StopNormalFire();
}
} // namespace Tarvik
