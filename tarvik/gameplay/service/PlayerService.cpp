// The player service: scripts reach the players through it, their money,
// inputs, permissions, ships, modes, selectors, colours and cooldowns. A
// player is named by its id or by its ship; an id no player has, or an
// entity that is nobody's ship, does nothing and answers the neutral result.
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/tower/TowerInstance.h"

#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/service/PlayerServiceSupport.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/serialization/TextSplit.h"

#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

void Append(Varn::UtfString& text, unsigned long long value)
{
    text += std::to_string(value).c_str();
}

void Append(Varn::UtfString& text, PlayerModeType value)
{
    ServiceCallText::Append(text, static_cast<int>(value));
}

using ServiceCallText::Append;

template <class... Args>
void PlayerRecord(const char* signature, const Args&... args)
{
    if (!GameplayCallTrace::IsListening())
        return;
    Varn::UtfString call(signature);
    ((call += " ", Append(call, args)), ...);
    GameplayCallTrace::Record("PlayerService", call.c_str());
}

void LogPlayerService(const std::string& text, int line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// Money from a script: a number that is not finite would spoil the sum.
bool PlayerUsableAmount(float value, const char* method)
{
    if (std::isfinite(value))
        return true;
    LogPlayerService(std::string("PlayerService::") + method + ": the amount is no finite number", __LINE__);
    return false;
}

PlayerControllerCompound* PlayerOfId(const World* world, unsigned long long playerId)
{
    const Player* player = world != nullptr ? world->FindPlayerById(playerId) : nullptr;
    return player != nullptr ? player->GetGameController() : nullptr;
}

// The ship's scene node when the player has a ship that has one.
const Varn::Node* PlayerShipNode(const World& world, const PlayerControllerCompound& controller)
{
    const Varn::Entity ship = controller.GetControlledEntity();
    if (ship.id == Varn::Entity::INVALID_ID || !world.IsEntityAlive(ship))
        return nullptr;
    return world.GetNode(ship);
}

const Varn::Node* PlayerReferenceNode(const World* world, unsigned entity)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    return world->GetNode(Varn::Entity(entity));
}

float ShipDistance(const Vec3& a, const Vec3& b)
{
    const Vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// What the nearest-ship searches ask of a ship.
struct PlayerShipSearch
{
    bool anyMode = true;
    PlayerModeType mode = PlayerModeType::UNKNOWN;
    bool ranged = false;
    float range = 0.0f;
};

// The nearest ship among the players that pass the search; a nearer one
// replaces the best only when strictly nearer, so ties keep the earlier
// player. A one-player game asks only the lead player, and without a range
// it reads no position at all.
unsigned NearestPlayerShip(const World* world, unsigned reference, const PlayerShipSearch& search)
{
    if (world == nullptr)
        return Varn::Entity::INVALID_ID;
    const Varn::Node* from = PlayerReferenceNode(world, reference);
    if (world->GetPlayerCount() == 1)
    {
        const Player* lead = world->FindLeadPlayer();
        const PlayerControllerCompound* controller = lead != nullptr ? lead->GetGameController() : nullptr;
        if (controller == nullptr || (!search.anyMode && controller->GetModeType() != search.mode))
            return Varn::Entity::INVALID_ID;
        if (search.ranged)
        {
            const Varn::Node* ship = PlayerShipNode(*world, *controller);
            if (from == nullptr || ship == nullptr ||
                ShipDistance(ship->GetDerivedPosition(), from->GetDerivedPosition()) > search.range)
                return Varn::Entity::INVALID_ID;
        }
        return controller->GetControlledEntity().id;
    }
    if (from == nullptr)
        return Varn::Entity::INVALID_ID;
    const Vec3 origin = from->GetDerivedPosition();
    unsigned best = Varn::Entity::INVALID_ID;
    float bestDistance = 3.4028235e38f;
    PlayerServiceSupport::ForEachController(
        world,
        [&](const PlayerControllerCompound& controller)
        {
            if (!search.anyMode && controller.GetModeType() != search.mode)
                return;
            const Varn::Node* ship = PlayerShipNode(*world, controller);
            if (ship == nullptr)
                return;
            const float d = ShipDistance(ship->GetDerivedPosition(), origin);
            if ((search.ranged && d > search.range) || d >= bestDistance)
                return;
            best = controller.GetControlledEntity().id;
            bestDistance = d;
        });
    return best;
}
} // namespace

PlayerControllerCompound* PlayerServiceSupport::ShipController(const World* world, unsigned entity,
                                                               const char* method)
{
    const Player* player = world != nullptr ? world->FindPlayerByEntity(entity) : nullptr;
    PlayerControllerCompound* controller = player != nullptr ? player->GetGameController() : nullptr;
    if (controller == nullptr && world != nullptr)
        LogPlayerService(std::string("PlayerService::") + method +
                             ": error : there is no player for that ent " + std::to_string(entity),
                         __LINE__);
    return controller;
}

uint32_t PlayerServiceSupport::WeaponState(const PlayerControllerCompound& controller, bool ghost)
{
    // Weapons 1 to 4 in the order plasma, missiles, laser, bombs.
    static const char* const weapons[] = {"plasma", "missiles", "laser", "bombs"};
    const PlayerControllerData* data = controller.GetPlayerControllerData();
    uint32_t index = 0;
    for (uint32_t i = 0; data != nullptr && i < 4; ++i)
        if (data->spaceship_weapon == Varn::IdString(weapons[i]))
            index = i;
    return (ghost ? SHIP_STATE_GHOST1 : SHIP_STATE_FIGHT1) << index;
}

uint32_t PlayerServiceSupport::PermissionBit(const Varn::UtfString& name)
{
    static const std::pair<const char*, uint32_t> names[] = {
        {"PP_MOVEMENT", PP_MOVEMENT},
        {"PP_BUILD_MODE", PP_BUILD_MODE},
        {"PP_FIGHTER_MODE", PP_FIGHTER_MODE},
        {"PP_INTERMISSION", PP_INTERMISSION},
        {"PP_ACTION_MENU", PP_ACTION_MENU},
        {"PP_WEAPON_1", PP_WEAPON_1},
        {"PP_WEAPON_2", PP_WEAPON_2},
        {"PP_WEAPON_3", PP_WEAPON_3},
        {"PP_WEAPON_4", PP_WEAPON_4},
        {"PP_CHARGE_WEAPON_1", PP_CHARGE_WEAPON_1},
        {"PP_CHARGE_WEAPON_2", PP_CHARGE_WEAPON_2},
        {"PP_CHARGE_WEAPON_3", PP_CHARGE_WEAPON_3},
        {"PP_CHARGE_WEAPON_4", PP_CHARGE_WEAPON_4},
        {"PP_CHARGE_COLLECT", PP_CHARGE_COLLECT},
        {"PP_BUILD_TOWER", PP_BUILD_TOWER},
        {"PP_SHOW_GHOST_TOWER", PP_SHOW_GHOST_TOWER},
        {"PP_CHARGE_WEAPON_UPGRADE_1", PP_CHARGE_WEAPON_UPGRADE_1},
        {"PP_CHARGE_WEAPON_UPGRADE_2", PP_CHARGE_WEAPON_UPGRADE_2},
        {"PP_CHARGE_WEAPON_UPGRADE_3", PP_CHARGE_WEAPON_UPGRADE_3},
        {"PP_CHARGE_WEAPON_UPGRADE_4", PP_CHARGE_WEAPON_UPGRADE_4},
    };
    for (const auto& entry : names)
        if (name == entry.first)
            return entry.second;
    return 0;
}

namespace
{
// Every "|"-separated piece that names a permission, in text order, set on
// or off for every player; other pieces are skipped.
void PlayerSetPermissionNames(const World* world, const Varn::UtfString& names, bool on)
{
    for (const Varn::UtfString& piece : Varn::detail::SplitText(names, '|'))
    {
        const uint32_t bit = PlayerServiceSupport::PermissionBit(piece);
        if (bit != 0)
            PlayerServiceSupport::ForEachController(world, [bit, on](PlayerControllerCompound& c)
                                                    { c.SetPermission(bit, on); });
    }
}
} // namespace

int PlayerService::GetPlayersCount()
{
    PlayerRecord("GetPlayersCount()");
    return GetWorld() != nullptr ? static_cast<int>(GetWorld()->GetPlayerCount()) : 0;
}

unsigned PlayerService::GetSpaceshipEntByPlayerId(unsigned long long player)
{
    PlayerRecord("GetSpaceshipEntByPlayerId(unsigned long long)", player);
    const PlayerControllerCompound* controller = PlayerOfId(GetWorld(), player);
    return controller != nullptr ? controller->GetControlledEntity().id : Varn::Entity::INVALID_ID;
}

unsigned long long PlayerService::GetPlayerIdBySpaceshipEnt(unsigned entity)
{
    PlayerRecord("GetPlayerIdBySpaceshipEnt(unsigned)", entity);
    const World* world = GetWorld();
    const Player* player = world != nullptr ? world->FindPlayerByEntity(entity) : nullptr;
    return player != nullptr ? player->GetInfo().id : 0;
}

Varn::UtfString PlayerService::GetPlayerColor(unsigned entity)
{
    PlayerRecord("GetPlayerColor(unsigned)", entity);
    // Slot 0 is blue, slot 1 green; nobody's ship answers blue.
    const Player* player = GetWorld() != nullptr ? GetWorld()->FindPlayerByEntity(entity) : nullptr;
    return player != nullptr ? player->GetInfo().GetColorName() : Varn::UtfString("blue");
}

unsigned PlayerService::GetSpaceship(unsigned entity)
{
    PlayerRecord("GetSpaceship(unsigned)", entity);
    // Index 0: the lead player's ship; any other: the first player's that does not lead.
    const World* world = GetWorld();
    if (world == nullptr)
        return Varn::Entity::INVALID_ID;
    const Player* chosen = nullptr;
    if (entity == 0)
        chosen = world->GetLeadPlayer();
    else
        for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
            if (player && !player->GetInfo().is_leading_player)
            {
                chosen = player.get();
                break;
            }
    const PlayerControllerCompound* controller = chosen != nullptr ? chosen->GetGameController() : nullptr;
    return controller != nullptr ? controller->GetControlledEntity().id : Varn::Entity::INVALID_ID;
}

Varn::Vector<unsigned> PlayerService::GetSpaceships()
{
    PlayerRecord("GetSpaceships()");
    Varn::Vector<unsigned> ships;
    PlayerServiceSupport::ForEachController(GetWorld(), [&ships](PlayerControllerCompound& c)
                                            { ships.push_back(c.GetControlledEntity().id); });
    return ships;
}

Varn::Vector<unsigned> PlayerService::GetAllTowers()
{
    PlayerRecord("GetAllTowers()");
    Varn::Vector<unsigned> towers;
    const TowerManager* manager = GetWorld() != nullptr ? GetWorld()->GetTowerManager() : nullptr;
    if (manager == nullptr)
        return towers;
    const TowerMemMgr& records = manager->GetTowerMemMgr();
    for (size_t i = 0; i < records.GetSize(); ++i)
        towers.push_back(records.GetAt(i)->GetEntityId());
    return towers;
}

Varn::Vector<unsigned> PlayerService::GetTowersInRadius(unsigned entity, float value)
{
    PlayerRecord("GetTowersInRadius(unsigned, float)", entity, value);
    const Varn::Node* node = GetWorld() != nullptr ? GetWorld()->GetNode(Varn::Entity(entity)) : nullptr;
    if (node == nullptr)
        return Varn::Vector<unsigned>();
    return GetTowersInRadius(node->GetDerivedPosition(), value);
}

Varn::Vector<unsigned> PlayerService::GetTowersInRadius(const Varn::Math::Vector3<float>& position,
                                                        float radius)
{
    Varn::Vector<unsigned> towers;
    World* world = GetWorld();
    const TowerManager* manager = world != nullptr ? world->GetTowerManager() : nullptr;
    if (manager == nullptr)
        return towers;
    const TowerMemMgr& records = manager->GetTowerMemMgr();
    for (size_t i = 0; i < records.GetSize(); ++i)
    {
        const uint32_t tower = records.GetAt(i)->GetEntityId();
        const Varn::Node* node = world->GetNode(Varn::Entity(tower));
        if (node == nullptr)
            continue;
        const Varn::Math::Vector3<float> offset = node->GetDerivedPosition() - position;
        if (radius >= std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z))
            towers.push_back(tower);
    }
    return towers;
}

unsigned PlayerService::GetNearestSpaceship(unsigned entity)
{
    PlayerRecord("GetNearestSpaceship(unsigned)", entity);
    return NearestPlayerShip(GetWorld(), entity, PlayerShipSearch());
}

unsigned PlayerService::GetNearestSpaceshipInRange(unsigned entity, float value)
{
    PlayerRecord("GetNearestSpaceshipInRange(unsigned, float)", entity, value);
    PlayerShipSearch search;
    search.ranged = true;
    search.range = value;
    // No range (not a number) reaches nobody.
    if (std::isnan(value))
        return Varn::Entity::INVALID_ID;
    return NearestPlayerShip(GetWorld(), entity, search);
}

unsigned PlayerService::GetNearestSpaceshipMode(unsigned entity, PlayerModeType mode)
{
    PlayerRecord("GetNearestSpaceshipMode(unsigned, PlayerModeType)", entity, mode);
    PlayerShipSearch search;
    search.anyMode = false;
    search.mode = mode;
    return NearestPlayerShip(GetWorld(), entity, search);
}

unsigned PlayerService::GetNearestSpaceshipModeInRange(unsigned entity, PlayerModeType mode, float value)
{
    PlayerRecord("GetNearestSpaceshipModeInRange(unsigned, PlayerModeType, float)", entity, mode, value);
    if (std::isnan(value))
        return Varn::Entity::INVALID_ID;
    PlayerShipSearch search;
    search.anyMode = false;
    search.mode = mode;
    search.ranged = true;
    search.range = value;
    return NearestPlayerShip(GetWorld(), entity, search);
}

PlayerModeType PlayerService::GetSpaceshipMode(unsigned entity)
{
    PlayerRecord("GetSpaceshipMode(unsigned)", entity);
    const PlayerControllerCompound* controller =
        PlayerServiceSupport::ShipController(GetWorld(), entity, "GetSpaceshipMode");
    return controller != nullptr ? controller->GetModeType() : PlayerModeType::UNKNOWN;
}

void PlayerService::AddMoney(unsigned long long player, float value)
{
    PlayerRecord("AddMoney(unsigned long long, float)", player, value);
    if (!PlayerUsableAmount(value, "AddMoney"))
        return;
    if (PlayerControllerCompound* controller = PlayerOfId(GetWorld(), player))
        controller->AddMoney(value);
}

void PlayerService::AddMoneyForAll(float value)
{
    PlayerRecord("AddMoneyForAll(float)", value);
    if (!PlayerUsableAmount(value, "AddMoneyForAll"))
        return;
    PlayerServiceSupport::ForEachController(GetWorld(),
                                            [value](PlayerControllerCompound& c) { c.AddMoney(value); });
}

void PlayerService::SetMoney(unsigned long long player, float value)
{
    PlayerRecord("SetMoney(unsigned long long, float)", player, value);
    if (!PlayerUsableAmount(value, "SetMoney"))
        return;
    if (PlayerControllerCompound* controller = PlayerOfId(GetWorld(), player))
        controller->SetMoney(value);
}

void PlayerService::SetMoneyForAll(float value)
{
    PlayerRecord("SetMoneyForAll(float)", value);
    if (!PlayerUsableAmount(value, "SetMoneyForAll"))
        return;
    PlayerServiceSupport::ForEachController(GetWorld(),
                                            [value](PlayerControllerCompound& c) { c.SetMoney(value); });
}

float PlayerService::GetMoney(unsigned long long player)
{
    PlayerRecord("GetMoney(unsigned long long)", player);
    const PlayerControllerCompound* controller = PlayerOfId(GetWorld(), player);
    return controller != nullptr ? controller->GetMoney() : -1.0f;
}

void PlayerService::RespawnSpaceship(unsigned entity)
{
    PlayerRecord("RespawnSpaceship(unsigned)", entity);
    if (PlayerControllerCompound* controller =
            PlayerServiceSupport::ShipController(GetWorld(), entity, "RespawnSpaceship"))
        controller->ChangeSpaceshipState(SHIP_STATE_SPAWN);
}

void PlayerService::TeleportToSpawn(unsigned entity)
{
    PlayerRecord("TeleportToSpawn(unsigned)", entity);
    PlayerControllerCompound* controller =
        PlayerServiceSupport::ShipController(GetWorld(), entity, "TeleportToSpawn");
    if (SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr)
        ship->TeleportToSpawn();
}

void PlayerService::RespawnSpaceships()
{
    PlayerRecord("RespawnSpaceships()");
    PlayerServiceSupport::ForEachController(GetWorld(), [](PlayerControllerCompound& c)
                                            { c.ChangeSpaceshipState(SHIP_STATE_SPAWN); });
}

void PlayerService::SetSpaceshipSpawnPoint(unsigned entity)
{
    PlayerRecord("SetSpaceshipSpawnPoint(unsigned)", entity);
    World* world = GetWorld();
    if (world == nullptr)
        return;
    Varn::Math::Vector3<float> position(0.0f, 0.0f, 0.0f);
    Varn::Math::Quaternion<float> orientation;
    if (Varn::Node* node = world->GetNode(Varn::Entity(entity)))
    {
        position = node->GetDerivedPosition();
        orientation = node->GetDerivedOrientation();
    }
    PlayerServiceSupport::ForEachController(world,
                                            [&](PlayerControllerCompound& c)
                                            {
                                                if (SpaceshipCompound* ship = c.GetSpaceshipCompound())
                                                    ship->SetSpaceshipSpawnPoint(position, orientation);
                                            });
}

void PlayerService::SwitchToBuild(unsigned entity)
{
    PlayerRecord("SwitchToBuild(unsigned)", entity);
    PlayerControllerCompound* controller =
        PlayerServiceSupport::ShipController(GetWorld(), entity, "SwitchToBuild");
    if (controller == nullptr)
        return;
    controller->ChangeSpaceshipState(PlayerServiceSupport::WeaponState(*controller, true));
    // Through the world when the service itself is on no router.
    Varn::Cms::Node* poster = GetRouter() != nullptr ? static_cast<Varn::Cms::Node*>(this) : GetWorld();
    poster->Post(Varn::GetTypeId<SelectorCompound>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(new HideSelectorMsg()), 1.0f);
}

void PlayerService::SwitchToFight(unsigned entity)
{
    PlayerRecord("SwitchToFight(unsigned)", entity);
    if (PlayerControllerCompound* controller =
            PlayerServiceSupport::ShipController(GetWorld(), entity, "SwitchToFight"))
        controller->ChangeSpaceshipState(PlayerServiceSupport::WeaponState(*controller, false));
}

bool PlayerService::IsPlayerMoving(unsigned entity)
{
    PlayerRecord("IsPlayerMoving(unsigned)", entity);
    const PlayerControllerCompound* controller =
        PlayerServiceSupport::ShipController(GetWorld(), entity, "IsPlayerMoving");
    if (controller == nullptr)
        return false;
    const Varn::Math::Vector2<float>& move = controller->GetMoveAxis();
    return std::sqrt(move.x * move.x + move.y * move.y) > 0.001f;
}

void PlayerService::SetSelectorTarget(unsigned long long player, unsigned entity)
{
    PlayerRecord("SetSelectorTarget(unsigned long long, unsigned)", player, entity);
    World* world = GetWorld();
    PlayerControllerCompound* controller = PlayerOfId(world, player);
    if (controller == nullptr)
        return;
    if (SelectorCompound* selector = controller->GetSelector())
        selector->SetTargetEntity(entity);
    const SpaceshipCompound* ship = controller->GetSpaceshipCompound();
    const Varn::Node* target =
        entity != Varn::Entity::INVALID_ID ? PlayerReferenceNode(world, entity) : nullptr;
    if (ship == nullptr || target == nullptr)
        return;
    // The direction from the ship's aim point to the target as the initial
    // camera sees it: the camera looks down its local -Z, so its x and y are
    // the screen's right and up, which is what the aim input holds.
    Vec3 direction = target->GetDerivedPosition() - ship->GetAimPosition();
    const float length = ShipDistance(direction, Vec3(0.0f, 0.0f, 0.0f));
    if (length > 1.1920929e-7f)
        direction = direction * (1.0f / length);
    const Vec3 seen = world->GetSceneParams().GetCameraInitialOrientation().Conjugate() * direction;
    controller->SetAimAxis(Varn::Math::Vector2<float>(seen.x, seen.y));
}

void PlayerService::SetSelectorVisible(unsigned long long player, bool flag)
{
    PlayerRecord("SetSelectorVisible(unsigned long long, bool)", player, flag);
    if (PlayerControllerCompound* controller = PlayerOfId(GetWorld(), player))
        controller->SetSelectorVisible(flag);
}

void PlayerService::EnablePlayerInputs()
{
    PlayerRecord("EnablePlayerInputs()");
    PlayerServiceSupport::ForEachController(GetWorld(),
                                            [](PlayerControllerCompound& c) { c.EnableInput(~0u); });
}

void PlayerService::EnablePlayerInput(unsigned entity)
{
    PlayerRecord("EnablePlayerInput(unsigned)", entity);
    // The one-argument form takes the mask.
    PlayerServiceSupport::ForEachController(GetWorld(),
                                            [entity](PlayerControllerCompound& c) { c.EnableInput(entity); });
}

void PlayerService::EnablePlayerInput(unsigned entity1, unsigned entity2)
{
    PlayerRecord("EnablePlayerInput(unsigned, unsigned)", entity1, entity2);
    if (PlayerControllerCompound* controller =
            PlayerServiceSupport::ShipController(GetWorld(), entity1, "EnablePlayerInput"))
        controller->EnableInput(entity2);
}

void PlayerService::DisablePlayerInput(unsigned entity)
{
    PlayerRecord("DisablePlayerInput(unsigned)", entity);
    PlayerServiceSupport::ForEachController(GetWorld(), [entity](PlayerControllerCompound& c)
                                            { c.DisableInput(entity); });
}

void PlayerService::DisablePlayerInput(unsigned entity1, unsigned entity2)
{
    PlayerRecord("DisablePlayerInput(unsigned, unsigned)", entity1, entity2);
    if (PlayerControllerCompound* controller =
            PlayerServiceSupport::ShipController(GetWorld(), entity1, "DisablePlayerInput"))
        controller->DisableInput(entity2);
}

void PlayerService::DisablePlayerInputs()
{
    PlayerRecord("DisablePlayerInputs()");
    PlayerServiceSupport::ForEachController(GetWorld(),
                                            [](PlayerControllerCompound& c) { c.DisableInput(~0u); });
}

void PlayerService::SetPermission(unsigned entity1, unsigned entity2, bool flag)
{
    PlayerRecord("SetPermission(unsigned, unsigned, bool)", entity1, entity2, flag);
    if (PlayerControllerCompound* controller =
            PlayerServiceSupport::ShipController(GetWorld(), entity1, "SetPermission"))
        controller->SetPermission(entity2, flag);
}

void PlayerService::SetPermission(unsigned entity, const Varn::UtfString& name, bool flag)
{
    PlayerRecord("SetPermission(unsigned, const UtfString&, bool)", entity, name, flag);
    // The names reach every player; the entity is not used.
    PlayerSetPermissionNames(GetWorld(), name, flag);
}

void PlayerService::SetPermissions(unsigned entity, bool flag)
{
    PlayerRecord("SetPermissions(unsigned, bool)", entity, flag);
    PlayerServiceSupport::ForEachController(GetWorld(), [entity, flag](PlayerControllerCompound& c)
                                            { c.SetPermission(entity, flag); });
}

void PlayerService::SetPermissions(unsigned entity1, bool flag, unsigned entity2)
{
    PlayerRecord("SetPermissions(unsigned, bool, unsigned)", entity1, flag, entity2);
    // Player index 0: the lead player; any other: every player that does not lead.
    World* world = GetWorld();
    if (world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller != nullptr && player->GetInfo().is_leading_player == (entity2 == 0))
            controller->SetPermission(entity1, flag);
    }
}

void PlayerService::SetPermissions(const Varn::UtfString& name, bool flag)
{
    PlayerRecord("SetPermissions(const UtfString&, bool)", name, flag);
    PlayerSetPermissionNames(GetWorld(), name, flag);
}

bool PlayerService::GetPermission(unsigned entity1, unsigned entity2)
{
    PlayerRecord("GetPermission(unsigned, unsigned)", entity1, entity2);
    const PlayerControllerCompound* controller =
        PlayerServiceSupport::ShipController(GetWorld(), entity1, "GetPermission");
    return controller != nullptr && controller->HasPermission(entity2);
}

void PlayerService::SetTowerSelectable(unsigned entity, bool flag)
{
    PlayerRecord("SetTowerSelectable(unsigned, bool)", entity, flag);
    World* world = GetWorld();
    if (TowerInstance* tower = world != nullptr ? world->FindTower(entity) : nullptr)
        tower->SetSelectable(flag);
}

void PlayerService::ShowCustomCooldown(unsigned entity, const Varn::UtfString& name, float value)
{
    PlayerRecord("ShowCustomCooldown(unsigned, const UtfString&, float)", entity, name, value);
    if (!std::isfinite(value))
    {
        LogPlayerService("PlayerService::ShowCustomCooldown: the duration is no finite number", __LINE__);
        return;
    }
    const PlayerControllerCompound* controller =
        PlayerServiceSupport::ShipController(GetWorld(), entity, "ShowCustomCooldown");
    if (controller == nullptr)
        return;
    // The HUD knows its player by the controller's HUD identity.
    Varn::Cms::Node* poster = GetRouter() != nullptr ? static_cast<Varn::Cms::Node*>(this) : GetWorld();
    poster->Post(Varn::HashString("HudCooldowns"),
                 Varn::IntrusivePtr<Varn::Cms::Message>(
                     new CommonCooldownStartMsg(value, controller->GetPlayerHud(), Varn::IdString(name))));
}

} // namespace Tarvik
