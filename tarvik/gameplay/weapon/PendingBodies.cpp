// Temporary neutral bodies of the ammunition and weapon-kind classes whose
// behaviour is being written. Each body leaves this file when its real one
// lands; the file goes when it is empty.
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/BeamInstance.h"
#include "tarvik/gameplay/weapon/BurstWeaponInstance.h"
#include "varn/entity/component/ArmamentComponents.h"

#include <utility>

namespace Tarvik
{
// ---- AmmoAbstract ----
AmmoAbstract::AmmoAbstract(World* world, AmmoManager* manager, AmmoDef* definition, DamageOwner* owner,
                           uint32_t entity)
    : m_manager(manager), m_world(world), m_definition(definition), m_owner(owner), m_entity(entity)
{
}
AmmoAbstract::~AmmoAbstract() = default;
void AmmoAbstract::Launch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner)
{
    BaseLaunch(parent, target, std::move(owner));
}
void AmmoAbstract::Stop() {}
void AmmoAbstract::AttachTo(uint32_t /*parent*/, Varn::IdString /*bone*/) {}
void AmmoAbstract::IgnoreFiringEntityInPhysics(uint32_t /*entity*/) {}
void AmmoAbstract::SetPosition(const Varn::Math::Vector3<float>& /*position*/) {}
void AmmoAbstract::BaseLaunch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner)
{
    m_parent = parent;
    m_target = target;
    m_owner = std::move(owner);
}
void AmmoAbstract::CopyParentTeam(uint32_t /*parent*/) {}

// ---- AmmoInstance ----
AmmoInstance::AmmoInstance(World* world, AmmoManager* manager, const AmmoComp& comp, uint32_t entity)
    : AmmoAbstract(world, manager, comp.m_definition.get(), comp.m_damageOwner.get(), entity)
{
    m_damage = comp.m_damage;
    m_dissipationCount = comp.m_dissipationCount;
    m_lastPosition = comp.m_lastPosition;
    m_parent = comp.m_parent;
    m_target = comp.m_target;
}
AmmoInstance::~AmmoInstance() = default;
void AmmoInstance::Launch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner)
{
    BaseLaunch(parent, target, std::move(owner));
}
void AmmoInstance::LaunchArtillery(uint32_t parent, const ArtilleryWeaponInstance& /*weapon*/,
                                   Varn::IntrusivePtr<DamageOwner> owner)
{
    BaseLaunch(parent, m_target, std::move(owner));
}
float AmmoInstance::TakeDamage(float amount)
{
    m_damage -= amount;
    return m_damage;
}
void AmmoInstance::RecordHit(uint32_t entity)
{
    if (m_hits.emplace(entity, true).second)
        --m_dissipationCount;
}
uint32_t AmmoInstance::GetSwarmCounter()
{
    return 0;
}
void AmmoInstance::LaunchProjectile(uint32_t /*parent*/, Varn::IntrusivePtr<DamageOwner> /*owner*/) {}
void AmmoInstance::LaunchMissile(uint32_t /*parent*/, Varn::IntrusivePtr<DamageOwner> /*owner*/) {}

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
AmmoManager::AmmoManager(World* world, DamageService* damageService)
    : GameplayManager(world, "AmmoManager"), m_damageService(damageService)
{
}
AmmoManager::~AmmoManager() = default;
void AmmoManager::Update(float /*dt*/, float /*realDt*/, uint32_t /*pass*/) {}
AmmoManager::HitRelation AmmoManager::GetHitRelation(uint32_t /*ammo*/, uint32_t /*hit*/, World& /*world*/)
{
    return HIT_INVALID;
}
void AmmoManager::QueueProjectileQueries(uint32_t, uint32_t, const Vec3&, const Vec3&, float, const AmmoDef&,
                                         AmmoInstance&)
{
}
void AmmoManager::QueueMissileQueries(uint32_t, uint32_t, const Vec3&, const Vec3&, float, const AmmoDef&,
                                      AmmoInstance&)
{
}
void AmmoManager::QueueInstantQueries(uint32_t, uint32_t, const Vec3&, const Quat&, const Vec3&, const AmmoDef&,
                                      AmmoInstance&)
{
}
void AmmoManager::QueueBeamQueries(uint32_t, uint32_t, const Vec3&, const Quat&, const Vec3&, const BeamAmmoDef&,
                                   BeamInstance&)
{
}
void AmmoManager::QueueFlameQueries(uint32_t, uint32_t, const Vec3&, const Quat&, const Vec3&, const FlameAmmoDef&,
                                    FlameInstance&)
{
}
void AmmoManager::ProcessFirstHits() {}
void AmmoManager::ProcessMultiHits(float) {}
void AmmoManager::ProcessFlameHits(float) {}
bool AmmoManager::ProcessHit(uint32_t, uint32_t, uint32_t, const Varn::PhysicsRayHit&, AmmoInstance&)
{
    return false;
}
void AmmoManager::ApplyHitDamage(uint32_t, const Varn::PhysicsRayHit&, AmmoInstance&, uint32_t) {}
void AmmoManager::ProcessInstantHits(uint32_t, Varn::Vector<AmmoHit>&) {}
void AmmoManager::ProcessBeamHits(float, uint32_t, Varn::Vector<AmmoHit>&) {}
void AmmoManager::ApplyBeamDamage(uint32_t, const Varn::PhysicsRayHit&, BeamInstance&, uint32_t, float,
                                  const BeamAmmoDef&, bool)
{
}
void AmmoManager::UpdateDamageFactor(float, BeamInstance&) {}
bool AmmoManager::UpdateBomb(float, uint32_t, const BombAmmoDef&, AmmoInstance&)
{
    return true;
}
void AmmoManager::BurstFlak(uint32_t, uint32_t, const FlakAmmoDef&, AmmoInstance&) {}
void AmmoManager::RetargetMissile(float, uint32_t, const MissileAmmoDef&, AmmoInstance&) {}
void AmmoManager::EmitShockWave(const Vec3&, const ShockWavePattern&) {}
void AmmoManager::SpawnHitEffect(Varn::IdString, const Vec3&, const Vec3&) {}
uint32_t AmmoManager::AddQuery(uint32_t, uint32_t, uint32_t, AmmoAbstract*, Varn::CameraProxy*)
{
    return 0;
}
void AmmoManager::AccumulateClutter(const AmmoDef&, const Vec3&) {}

// ---- BurstWeaponInstance ----
BurstWeaponInstance::BurstWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                                         Varn::IdString clutterTag)
    : WeaponInstance(manager, owner, weapon)
{
    m_clutterTag = clutterTag;
}
BurstWeaponInstance::~BurstWeaponInstance() = default;
bool BurstWeaponInstance::IsBusy()
{
    return m_burstInProgress;
}
bool BurstWeaponInstance::IsFireAllowed()
{
    return m_canFire;
}
bool BurstWeaponInstance::CanFire(const Varn::Math::Aabb<float>&, Varn::IdString)
{
    return false;
}
void BurstWeaponInstance::RestartFireRate() {}
void BurstWeaponInstance::UpdateEmissive(float) {}
float BurstWeaponInstance::GetEmissiveValue()
{
    return 0.0f;
}
void BurstWeaponInstance::UpdateFire(float) {}
void BurstWeaponInstance::StartNormalFire() {}
void BurstWeaponInstance::StopNormalFire() {}
void BurstWeaponInstance::OnStopFiring() {}
void BurstWeaponInstance::ResetFireTimer() {}
void BurstWeaponInstance::SpawnAmmo(Varn::Entity& out, Varn::IdString, Varn::IdString, const Vec3&, const Quat&)
{
    out = Varn::Entity();
}
bool BurstWeaponInstance::GetMuzzleTransform(Varn::SkeletonInstance*, Varn::IdString, Vec3&, Quat&)
{
    return false;
}
void BurstWeaponInstance::FireRow() {}
void BurstWeaponInstance::StartRecoil(uint32_t) {}
void BurstWeaponInstance::UpdateRecoils(float) {}

ArtilleryWeaponInstance::ArtilleryWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                                                 Varn::IdString clutterTag)
    : BurstWeaponInstance(manager, owner, weapon, clutterTag)
{
}
void ArtilleryWeaponInstance::UpdateEmissive(float) {}
bool ArtilleryWeaponInstance::SolveLaunchSpeed(const Vec3&, const Vec3&, float, float, float&)
{
    return false;
}
void ArtilleryWeaponInstance::DrawDebugArc(float, float, float, const Vec3&, const Vec3&) {}

InstantWeaponInstance::InstantWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                                             Varn::IdString clutterTag)
    : BurstWeaponInstance(manager, owner, weapon, clutterTag)
{
}
void InstantWeaponInstance::SpawnAmmo(Varn::Entity& out, Varn::IdString, Varn::IdString, const Vec3&,
                                      const Quat&)
{
    out = Varn::Entity();
}
void InstantWeaponInstance::CreateTracer(Varn::IdString, Varn::IdString, uint32_t) {}

// ---- WeaponManager ----
void WeaponManager::UpdateTargeting(WeaponInstance& /*instance*/) {}
void WeaponManager::ResetClutterTotals()
{
    m_clutterTotals.clear();
}
void WeaponManager::SetClutterTotal(const void* /*playerKey*/, Varn::IdString /*tag*/, float /*total*/) {}
bool WeaponManager::CheckClutterLimit(const void* /*playerKey*/, Varn::IdString /*tag*/) const
{
    return true;
}
} // namespace Tarvik
