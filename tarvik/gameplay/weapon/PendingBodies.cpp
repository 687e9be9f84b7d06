// Temporary neutral bodies of the ammunition and weapon-kind classes whose
// behaviour is being written. Each body leaves this file when its real one
// lands; the file goes when it is empty.
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/BeamInstance.h"
#include "tarvik/gameplay/weapon/BurstWeaponInstance.h"
#include "tarvik/gameplay/weapon/ContinuousWeaponInstance.h"
#include "varn/entity/component/ArmamentComponents.h"

#include <utility>

namespace Tarvik
{
// ---- BeamInstance ----
BeamInstance::BeamInstance(World* world, AmmoManager* manager, const BeamComp& comp, uint32_t entity)
    : AmmoAbstract(world, manager, comp.m_definition.get(), comp.m_damageOwner.get(), entity)
{
    m_parent = comp.m_parent;
    m_currentDamageFactor = comp.m_currentDamageFactor;
    m_desiredDamageFactor = comp.m_currentDamageFactor;
}
BeamInstance::~BeamInstance() = default;
void BeamInstance::Stop() {}
void BeamInstance::Update(float /*dt*/)
{
    m_hits.clear();
}
void BeamInstance::AddHit(float distance, Varn::IdString effect, bool stop)
{
    Hit hit;
    hit.m_distance = distance;
    hit.m_effect = effect;
    hit.m_stop = stop;
    m_hits.push_back(hit);
}
void BeamInstance::UpdateLightning(float /*dt*/) {}

// ---- FlameInstance ----
FlameInstance::FlameInstance(World* world, AmmoManager* manager, const FlameComp& comp, uint32_t entity)
    : AmmoAbstract(world, manager, comp.m_definition.get(), comp.m_damageOwner.get(), entity),
      m_flameData(comp.m_flameData)
{
    m_parent = comp.m_parent;
}
FlameInstance::~FlameInstance() = default;
void FlameInstance::Launch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner)
{
    BaseLaunch(parent, target, std::move(owner));
}
void FlameInstance::Update(float /*dt*/) {}

// ---- AmmoManager ----
void AmmoManager::QueueBeamQueries(uint32_t, uint32_t, const Vec3&, const Quat&, const Vec3&, const BeamAmmoDef&,
                                   BeamInstance&)
{
}
void AmmoManager::QueueFlameQueries(uint32_t, uint32_t, const Vec3&, const Quat&, const Vec3&, const FlameAmmoDef&,
                                    FlameInstance&)
{
}
void AmmoManager::ProcessMultiHits(float) {}
void AmmoManager::ProcessFlameHits(float) {}
void AmmoManager::ProcessBeamHits(float, uint32_t, Varn::Vector<AmmoHit>&) {}
void AmmoManager::ApplyBeamDamage(uint32_t, const Varn::PhysicsRayHit&, BeamInstance&, uint32_t, float,
                                  const BeamAmmoDef&, bool)
{
}
void AmmoManager::UpdateDamageFactor(float, BeamInstance&) {}
void AmmoManager::RetargetMissile(float, uint32_t, const MissileAmmoDef&, AmmoInstance&) {}

// ---- ContinuousWeaponInstance ----
ContinuousWeaponInstance::ContinuousWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon)
    : WeaponInstance(manager, owner, weapon)
{
}
ContinuousWeaponInstance::~ContinuousWeaponInstance() = default;
bool ContinuousWeaponInstance::IsCooldownActive()
{
    return WeaponInstance::IsCooldownActive();
}
bool ContinuousWeaponInstance::IsFireAllowed()
{
    return true;
}
bool ContinuousWeaponInstance::CanFire(const Varn::Math::Aabb<float>&, Varn::IdString)
{
    return true;
}
void ContinuousWeaponInstance::UpdateEmissive(float) {}
float ContinuousWeaponInstance::GetEmissiveValue()
{
    return 0.0f;
}
void ContinuousWeaponInstance::UpdateFire(float) {}
void ContinuousWeaponInstance::StartNormalFire() {}
void ContinuousWeaponInstance::StopNormalFire() {}
void ContinuousWeaponInstance::OnStartFiring() {}
void ContinuousWeaponInstance::OnStopFiring() {}
void ContinuousWeaponInstance::ResetFireTimer() {}
void ContinuousWeaponInstance::OnTargetChanged(uint32_t) {}

// ---- WeaponManager ----
void WeaponManager::UpdateTargeting(WeaponInstance& /*instance*/) {}
} // namespace Tarvik
