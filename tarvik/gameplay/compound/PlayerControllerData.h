#pragma once
// The player's persistent record in a mission: money, permissions, the ship's
// last state and weapon, and the core it defends. It is the user data of the
// player's controller entity, so it is saved and restored with the mission.
#include "varn/IdString.h"
#include "varn/container/Map.h"
#include "varn/entity/Entity.h"
#include "varn/entity/component/PlayerControllerComp.h"

#include <cstdint>

namespace Tarvik
{
// Permission keys; a key that is not in a player's map counts as granted.
enum PlayerPermission : uint32_t
{
    PP_MOVEMENT = 1,
    PP_BUILD_MODE = 2,
    PP_FIGHTER_MODE = 4,
    PP_INTERMISSION = 8,
    PP_ACTION_MENU = 16,
    PP_WEAPON_1 = 32,
    PP_WEAPON_2 = 64,
    PP_WEAPON_3 = 128,
    PP_WEAPON_4 = 256,
    PP_CHARGE_WEAPON_1 = 512,
    PP_CHARGE_WEAPON_2 = 1024,
    PP_CHARGE_WEAPON_3 = 2048,
    PP_CHARGE_WEAPON_4 = 4096,
    PP_CHARGE_COLLECT = 8192,
    PP_BUILD_TOWER = 0x4000,
    PP_SHOW_GHOST_TOWER = 0x8000,
    PP_CHARGE_WEAPON_UPGRADE_1 = 0x10000,
    PP_CHARGE_WEAPON_UPGRADE_2 = 0x20000,
    PP_CHARGE_WEAPON_UPGRADE_3 = 0x40000,
    PP_CHARGE_WEAPON_UPGRADE_4 = 0x80000,
};

class PlayerControllerData : public Varn::PlayerControllerUserData
{
public:
    VARN_SELF_AWARE_TYPE("PlayerControllerData")

    PlayerControllerData();
    // Copies every field, the permission map included.
    PlayerControllerData(const PlayerControllerData& other);
    PlayerControllerData& operator=(const PlayerControllerData&) = delete;

    // The reflected fields in their file order; callable again.
    static void RegisterType();

    Varn::IdString GetSpaceshipWeapon() const { return spaceship_weapon; }
    void SetLeadingPlayer(bool leading) { leading_player = leading; }
    // True when the key was never set.
    bool GetPermission(uint32_t key) const;
    void SetPermission(uint32_t key, bool permitted);

    // Set for the leading player (player one) when the ships are placed.
    bool leading_player = false;
    float money = 0.0f;
    Varn::Map<uint32_t, bool> permission_map;
    // The ship's current state id, 0 when none.
    uint32_t spaceship_state = 0;
    // "plasma", "missiles", "laser" or "bombs"; empty until first equipped.
    Varn::IdString spaceship_weapon;
    uint32_t camera_owner = ~uint32_t(0);
    float camera_offset = 0.0f;
    uint32_t core_entity = Varn::Entity::INVALID_ID;
};
} // namespace Tarvik
