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
// ---- AmmoManager ----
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
} // namespace Tarvik
