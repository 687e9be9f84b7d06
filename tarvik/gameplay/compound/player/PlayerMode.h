#pragma once
// A player mode turns one player's input into the behaviour of the player's
// ship: the fighter mode while the ship flies and fights, the build mode while
// it is a ghost that places towers. The controller owns one mode at a time
// and replaces it when the ship changes between a ghost state and any other.
// Runs on the simulation thread, called from the controller's Update.
#include "varn/IdString.h"
#include "varn/cms/Node.h"

#include <cstdint>

namespace Tarvik
{
class PlayerControllerCompound;
class PlayerControllerData;
class SpaceshipCompound;
class Statistics;

class PlayerMode : public Varn::Cms::Node
{
public:
    // The owner's data and statistics are read now; "charge_delay" too.
    explicit PlayerMode(PlayerControllerCompound* owner);
    ~PlayerMode() override;

    virtual void Update(float dt) = 0;
    virtual void OnInputPressed(uint32_t pressed, uint32_t held) = 0;
    virtual void OnInputReleased(uint32_t released) = 0;

    // Steering and flight, shared by both modes.
    void UpdateSpaceship(SpaceshipCompound& ship, float dt);
    // Weapon selection in the ghost states.
    void UpdateGhostWeapon(SpaceshipCompound& ship);
    // Weapon selection, fire and charge in the fighter states.
    void UpdateFighterWeapon(SpaceshipCompound& ship);
    // The next / previous selectable weapon in cycling order.
    Varn::IdString NextWeapon(Varn::IdString weapon);
    Varn::IdString PrevWeapon(Varn::IdString weapon);
    // False for a name outside the four ship weapons.
    bool IsWeaponPermitted(Varn::IdString weapon) const;
    bool IsChargePermitted(Varn::IdString weapon) const;

    // The four ship weapons in cycling order; index 0..3.
    static Varn::IdString ShipWeapon(uint32_t index);
    // 0..3, or -1 for any other name.
    static int32_t ShipWeaponIndex(Varn::IdString weapon);

    PlayerControllerCompound* GetOwner() const { return m_owner; }
    // False while the aim follows the movement.
    bool IsAimFree() const { return m_aimFree; }

protected:
    // The aim follows the stick at once / turns back to the movement after
    // the rotation delay.
    void FreeAimNow();
    void LockAimLater();
    // The held weapon key, or the next / previous weapon while not latched:
    // a permitted new choice is equipped and stored in the data. current is
    // the data's weapon afterwards; true when it changed.
    bool SelectWeapon(SpaceshipCompound& ship, Varn::IdString& current);
    // The player's statistics as they are now (a mission may make them
    // anew while the mode lives); null without a player.
    Statistics* GetStatistics();

    PlayerControllerData* m_data;
    PlayerControllerCompound* m_owner;
    bool m_weaponCycleLatched = false;
    float m_chargeTime = 0.0f;
    float m_chargeDelay = 0.25f;
    bool m_chargeDelayActive = false;
    bool m_aimFree = true;
    bool m_aimDelayRunning = false;
    float m_aimDelayTimer = 0.0f;
    float m_rotationDelay = 0.1f;
    bool m_aimFreeTarget = true;
    Statistics* m_statistics;
    // A charged attack was refused for its cooldown; no new charge is tried
    // until the charge input is released (the fighter mode clears it).
    bool m_chargeRefused = false;
};

class PlayerFighterMode : public PlayerMode
{
public:
    // Equips the data's weapon ("plasma" when none was chosen yet).
    explicit PlayerFighterMode(PlayerControllerCompound* owner);
    // Unequips the weapon.
    ~PlayerFighterMode() override;

    void Update(float dt) override;
    void OnInputPressed(uint32_t pressed, uint32_t held) override;
    void OnInputReleased(uint32_t released) override;
};
} // namespace Tarvik
