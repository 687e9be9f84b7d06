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
