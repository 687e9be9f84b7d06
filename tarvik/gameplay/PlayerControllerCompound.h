#pragma once
// The game's player controller: what the input dispatchers write for the
// player each tick (movement, aim, the held input codes) and the player's
// compounds read on the same thread.
#include "tarvik/gameplay/SpaceshipCompound.h"
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/entity/PlayerControllerCompound.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class HudElement;
class World;

// The player's data kept on its controller entity, and so in a mission's save.
class PlayerControllerData : public Varn::PlayerControllerUserData
{
public:
    VARN_SELF_AWARE_TYPE("PlayerControllerData")

    // Its fields "leading_player" and "money"; callable again.
    static void RegisterType();

    // Set when the spaceships are spawned: whether the entity is the leading
    // player's (a saved game gives it back to that player).
    bool leading_player = false;
    float money = 0.0f;
};

class PlayerControllerCompound : public Varn::PlayerControllerCompound
{
public:
    VARN_SELF_AWARE_TYPE("PlayerControllerCompound")

    explicit PlayerControllerCompound(World* world);
    ~PlayerControllerCompound() override;

    // The movement vector, each axis in -1..1, y up.
    Varn::Math::Vector2<float> m_movement;
    // The aim vector: a direction from the ship, or a screen position for
    // the mouse.
    Varn::Math::Vector2<float> m_aim;
    // The held buttons: one GameInputCode bit each.
    uint32_t m_inputFlags = 0;
    // The id under which the graphics proxies keep the player's camera.
    int32_t m_cameraId = -1;

    // ---- The player's HUD and permissions ----
    // The player's own HUD element of the id (else the one all players
    // share) from the world's HUD manager; null when there is none.
    Varn::IntrusivePtr<HudElement> GetHudElement(uint32_t id) const;
    // What the player may do: keys never set count as permitted.
    bool IsPermitted(uint32_t key) const;
    void SetPermission(uint32_t key, bool permitted);
    // The entity of the player's camera, through whose view the mouse aims.
    void SetCameraEntity(Varn::Entity entity) { m_cameraEntity = entity; }

    // Fresh controller data for a controller entity made for the player.
    void OnEntityCreated() override;
    // The bound entity's controller data; null when unbound or when the
    // entity carries none of the game's kind.
    PlayerControllerData* GetPlayerControllerData() const;
    // The player's money, kept in its controller data (0 without one).
    float GetMoney() const;
    void SetMoney(float money);
    // Sells the player's tower: its value (what was spent on it along its
    // upgrade chain) comes back, its sell pipeline starts and TowerSoldMsg
    // goes to every node. False for an entity without a tower record.
    bool SellTower(uint32_t tower);
    void AddMoney(float amount) { SetMoney(GetMoney() + amount); }

    // ---- The player's ship ----
    // Puts the controlled entity (the ship) at the transform; false when the
    // player controls nothing that has a scene node.
    bool PlaceSpaceship(const Varn::Math::Vector3<float>& position,
                        const Varn::Math::Quaternion<float>& orientation);
    // The ship's world transform; false when there is none.
    bool GetSpaceshipTransform(Varn::Math::Vector3<float>& position,
                               Varn::Math::Quaternion<float>& orientation) const;
    // Null while the player has no ship; no reference is taken.
    SpaceshipCompound* GetSpaceshipCompound() const noexcept { return m_spaceship.get(); }
    // Replaces the ship's compound (null drops it).
    void SetSpaceshipCompound(const Varn::IntrusivePtr<SpaceshipCompound>& spaceship)
    {
        m_spaceship = spaceship;
    }

private:
    Varn::IntrusivePtr<SpaceshipCompound> m_spaceship;
    Varn::Map<uint32_t, bool> m_permissions;
};
} // namespace Tarvik
