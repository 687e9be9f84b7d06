// Temporary: neutral bodies of the declarations whose owners have not
// written them yet, so that everything links meanwhile. Each owner deletes a
// body here when it writes the real one; this file goes when it is empty.
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/SpaceshipStateMachine.h"
#include "tarvik/gameplay/compound/player/PlayerBuildMode.h"
#include "tarvik/gameplay/compound/player/PlayerMode.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/physics/PhysicsQueries.h"

namespace Tarvik
{
// ---- h88-ctrl ----
void PlayerControllerCompound::Update(float, double) {}
void PlayerControllerCompound::OnEntityBound(Varn::Entity) {}
World* PlayerControllerCompound::GetGameWorld() const { return static_cast<World*>(GetWorld()); }
uint64_t PlayerControllerCompound::GetPlayerId() const { return 0; }
void PlayerControllerCompound::RestrictToOwnCamera(uint32_t) const {}
void PlayerControllerCompound::ProcessInput() {}
void PlayerControllerCompound::PostInputMessages() {}
void PlayerControllerCompound::SetModeForState(uint32_t) {}
void PlayerControllerCompound::ChangeSpaceshipState(uint32_t) {}
void PlayerControllerCompound::SetSpaceshipCompound(const Varn::IntrusivePtr<SpaceshipCompound>& spaceship)
{
    m_spaceship = spaceship;
}
void PlayerControllerCompound::SpawnSpaceship(const Varn::Math::Vector3<float>&, const Varn::Math::Quaternion<float>&) {}
void PlayerControllerCompound::SetSelectorVisible(bool visible) { m_selectorVisible = visible; }
void PlayerControllerCompound::AddMoney(float amount) { SetMoney(GetMoney() + amount); }
void PlayerControllerCompound::UpgradeTower(uint32_t, int32_t) {}
void PlayerControllerCompound::SwitchUpgrade(uint32_t, int32_t) {}
void PlayerControllerCompound::Downgrade(uint32_t) {}
void PlayerControllerCompound::MoveTower(uint32_t, const Varn::Math::Vector3<float>&, bool) {}
bool PlayerControllerCompound::HasPermission(uint32_t) const { return true; }
void PlayerControllerCompound::SetPermission(uint32_t, bool) {}
uint32_t PlayerControllerCompound::GetCoreEntity() const { return Varn::Entity::INVALID_ID; }
void PlayerControllerCompound::SetCoreEntity(uint32_t) {}
void PlayerControllerCompound::OnUpgradeTower(const UpgradeTowerMsg&) {}
void PlayerControllerCompound::OnConnectTowers(const ConnectTowersMsg&) {}
void PlayerControllerCompound::OnDisconnectTowers(const DisconnectTowersMsg&) {}
PlayerControllerData::PlayerControllerData() = default;
PlayerControllerData::PlayerControllerData(const PlayerControllerData& other)
    : Varn::PlayerControllerUserData(), leading_player(other.leading_player), money(other.money)
{
}
bool PlayerControllerData::GetPermission(uint32_t) const { return true; }
void PlayerControllerData::SetPermission(uint32_t, bool) {}

// ---- h88-modes ----
PlayerMode::PlayerMode(PlayerControllerCompound* owner) : m_data(nullptr), m_owner(owner), m_statistics(nullptr) {}
PlayerMode::~PlayerMode() = default;
void PlayerMode::UpdateSpaceship(SpaceshipCompound&, float) {}
void PlayerMode::UpdateGhostWeapon(SpaceshipCompound&) {}
void PlayerMode::UpdateFighterWeapon(SpaceshipCompound&) {}
Varn::IdString PlayerMode::NextWeapon(Varn::IdString weapon) { return weapon; }
Varn::IdString PlayerMode::PrevWeapon(Varn::IdString weapon) { return weapon; }
bool PlayerMode::IsWeaponPermitted(Varn::IdString) const { return false; }
bool PlayerMode::IsChargePermitted(Varn::IdString) const { return false; }
Varn::IdString PlayerMode::ShipWeapon(uint32_t) { return Varn::IdString(); }
int32_t PlayerMode::ShipWeaponIndex(Varn::IdString) { return -1; }
void PlayerMode::FreeAimNow() {}
void PlayerMode::LockAimLater() {}
PlayerFighterMode::PlayerFighterMode(PlayerControllerCompound* owner) : PlayerMode(owner) {}
PlayerFighterMode::~PlayerFighterMode() = default;
void PlayerFighterMode::Update(float) {}
void PlayerFighterMode::OnInputPressed(uint32_t, uint32_t) {}
void PlayerFighterMode::OnInputReleased(uint32_t) {}
PlayerBuildMode::PlayerBuildMode(PlayerControllerCompound* owner) : PlayerMode(owner) {}
PlayerBuildMode::~PlayerBuildMode() = default;
void PlayerBuildMode::Update(float) {}
void PlayerBuildMode::OnInputPressed(uint32_t, uint32_t) {}
void PlayerBuildMode::OnInputReleased(uint32_t) {}
TowerSelectorCompound::TowerSelectorCompound(SelectorCompound* selector) : m_selector(selector) {}
TowerSelectorCompound::~TowerSelectorCompound() = default;
SelectorCompound::SelectorCompound(PlayerControllerCompound* owner) : m_owner(owner) {}
SelectorCompound::~SelectorCompound() = default;
void SelectorCompound::CreateTowerSelector() {}

} // namespace Tarvik
