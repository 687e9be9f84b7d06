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

// ---- h88-ship ----
NodeCompound::NodeCompound(World* world, uint32_t entity) : m_world(world), m_entity(entity) {}
Varn::Math::Vector3<float> NodeCompound::GetWorldPosition() const { return Varn::Math::Vector3<float>::ZERO; }
Varn::Math::Vector3<float> NodeCompound::GetLocalPosition() const { return Varn::Math::Vector3<float>::ZERO; }
Varn::Math::Quaternion<float> NodeCompound::GetWorldOrientation() const { return Varn::Math::Quaternion<float>(); }
Varn::Math::Quaternion<float> NodeCompound::GetOrientation() const { return Varn::Math::Quaternion<float>(); }
void NodeCompound::SetPosition(const Varn::Math::Vector3<float>&) {}
void NodeCompound::UpdateTransform() {}
void NodeCompound::GetOwnedEntities(Varn::Vector<uint32_t>&, bool) const {}
uint32_t NodeCompound::GetTeam() const { return 1; }
void NodeCompound::SetTeam(uint32_t) {}
uint64_t NodeCompound::GetTypeMask() const { return 0; }
void NodeCompound::SetTypes(const Varn::UtfString&) {}
void NodeCompound::SetVisible(bool) {}
Varn::UtfString NodeCompound::GetBlueprintName() const { return Varn::UtfString(); }
Varn::Math::Aabb<float> NodeCompound::GetBounds() const { return Varn::Math::Aabb<float>(); }

SpaceshipCompound::SpaceshipCompound(World* world, uint32_t entity, bool) : UnitCompound(world, entity) {}
SpaceshipCompound::~SpaceshipCompound() = default;
void SpaceshipCompound::Assemble(bool) {}
void SpaceshipCompound::SpawnDrone(const OffensiveDrone&) {}
void SpaceshipCompound::MakeSolid(uint32_t, World*, Varn::EntitiesState&) {}
void SpaceshipCompound::MakeGhost(uint32_t, World*, Varn::EntitiesState&) {}
uint64_t SpaceshipCompound::TypeMaskFromString(const Varn::UtfString&) { return 0; }
void SpaceshipCompound::Update(float, const SpaceshipParams&) {}
bool SpaceshipCompound::SetState(uint32_t, float) { return false; }
uint32_t SpaceshipCompound::GetCurrentStateId() const { return 0; }
uint32_t SpaceshipCompound::GetPendingStateId() const { return 0; }
bool SpaceshipCompound::IsGhost() const { return false; }
bool SpaceshipCompound::IsDead() const { return true; }
uint32_t SpaceshipCompound::FightStateForWeapon(Varn::IdString) { return SHIP_STATE_FIGHT1; }
uint32_t SpaceshipCompound::GhostStateForWeapon(Varn::IdString) { return SHIP_STATE_GHOST1; }
bool SpaceshipCompound::CanEnter(uint32_t) { return true; }
void SpaceshipCompound::OnEntered(uint32_t) {}
bool SpaceshipCompound::CanExit(uint32_t) { return true; }
void SpaceshipCompound::OnExited(uint32_t) {}
void SpaceshipCompound::OnDeath() {}
void SpaceshipCompound::OnSpawnFinished() {}
void SpaceshipCompound::EquipWeapon(Varn::IdString) {}
void SpaceshipCompound::UnequipWeapon(Varn::IdString) {}
WeaponInstance* SpaceshipCompound::GetWeaponInstance(Varn::IdString) const { return nullptr; }
void SpaceshipCompound::AlignWeaponsToGround(const Varn::Math::Quaternion<float>&) {}
void SpaceshipCompound::SetPosition(const Varn::Math::Vector3<float>&) {}
void SpaceshipCompound::ResetMotion() {}
Varn::Math::Vector3<float> SpaceshipCompound::GetAimPosition() const { return m_position; }
SpaceshipDescComp* SpaceshipCompound::GetDescComp() const { return nullptr; }
bool SpaceshipCompound::IsPlacementBlocked() const { return false; }
void SpaceshipCompound::TeleportToSpawn() {}
void SpaceshipCompound::SetSpaceshipSpawnPoint(const Varn::Math::Vector3<float>&, const Varn::Math::Quaternion<float>&) {}
void SpaceshipCompound::BeginTimeWarp(float) {}
void SpaceshipCompound::EndTimeWarp() {}

SpaceshipStateMachine::MachineState::MachineState(uint32_t id) : m_id(id) {}
const char* SpaceshipStateMachine::GetStateName(uint32_t) { return ""; }
bool SpaceshipStateMachine::SetState(uint32_t, float) { return false; }
void SpaceshipStateMachine::Update(float, LuaInstance*) {}

} // namespace Tarvik
