#pragma once
// A player's mouse crosshair (element 8): a cursor shape of the GUI that it
// shows while the player aims with the mouse in fighter mode, the point the
// mouse last moved it to, and, each tick while the ship's weapon is at work,
// the ship's aim towards where that point meets the ship's level plane (the
// input dispatcher aims the same way whenever the mouse moves). It is
// updated while hidden too, so the player's controller always has the point.
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <functional>

namespace Tarvik
{
class PlayerControllerCompound;
class TowerSelectorEventMsg;

class HudCrosshair : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudCrosshair")
    static constexpr uint32_t ELEMENT_ID = 0x8;
    // The permission that lets the mouse move the crosshair.
    static constexpr uint32_t MOUSE_PERMISSION = 1;
    // The tower selector's event that ends a fence connection.
    static constexpr uint32_t CONNECTION_ENDED_EVENT = 2;
    // Above the menu pointer: the crosshair wins while both are asked for.
    static constexpr float CURSOR_PRIORITY = 10.0f;

    // The world ray (origin, unit direction) under a point of the player's
    // view (fractions from the top left); false when the player has no camera.
    using RayCaster = std::function<bool(
        const PlayerControllerCompound& controller, const Varn::Math::Vector2<float>& point,
        Varn::Math::Vector3<float>& origin, Varn::Math::Vector3<float>& direction)>;

    // Registers the cursor shape "crosshair_" + the name of the player's
    // controller preset with the GUI manager and shows itself when the
    // player has a mode and aims with the mouse. The point starts where the pointer is when the player has
    // the mouse, so that shots fired before it moves go where the cursor
    // shape is drawn. Without a controller the mouse may always move it.
    HudCrosshair(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller,
                 int32_t players);
    ~HudCrosshair() override;

    // Shown while the ship flies in fighter mode with a weapon that aims,
    // the mouse in use and permitted; then the aim follows the point. The
    // point reaches the controller in every case.
    void Update(float dt, float realDt) override;

    // The aim input towards where the ray meets the level plane through the
    // ship, in the axes of the level's first camera orientation; false, aim
    // untouched, for a ray parallel to that plane.
    static bool ComputeAim(const Varn::Math::Vector3<float>& origin,
                           const Varn::Math::Vector3<float>& direction,
                           const Varn::Math::Vector3<float>& ship,
                           const Varn::Math::Quaternion<float>& cameraOrientation,
                           Varn::Math::Vector2<float>& aim);
    // The aim input that turns the controller's ship towards the point of its
    // view (fractions from the top left), the ray cast by caster; false, aim
    // untouched, without a ship, its scene node, a camera or a hit point.
    static bool AimTowards(const PlayerControllerCompound& controller, const RayCaster& caster,
                           const Varn::Math::Vector2<float>& point, Varn::Math::Vector2<float>& aim);
    // The ray through the player's own camera.
    static bool CastThroughPlayerCamera(const PlayerControllerCompound& controller,
                                        const Varn::Math::Vector2<float>& point, Varn::Math::Vector3<float>& origin,
                                        Varn::Math::Vector3<float>& direction);
    // Whether the player aims with the mouse: with one player the last device
    // was the keyboard or the mouse; with two the player has both.
    bool IsCrosshairWanted() const;
    // Where the rays come from; the player's own camera by default.
    void SetRayCaster(RayCaster caster) { m_rayCaster = std::move(caster); }

    // The last point, each coordinate clamped to 0..1.
    const Varn::Math::Vector2<float>& GetPoint() const noexcept { return m_point; }
    uint8_t GetLastDeviceKind() const noexcept { return m_lastDeviceKind; }
    const PlayerControllerCompound* GetOwner() const noexcept { return m_controller; }
    int32_t GetCursorId() const noexcept { return m_cursorId; }
    bool IsFenceCursorShown() const noexcept { return m_fenceCursor; }

protected:
    void Show() override;
    void Hide() override;

private:
    void OnTowerSelectorEvent(const TowerSelectorEventMsg& message);
    bool AimsWithWeapon() const;

    PlayerControllerCompound* m_controller;
    int32_t m_players;
    int32_t m_cursorId = -1;
    uint8_t m_lastDeviceKind = 0;
    Varn::Math::Vector2<float> m_point{0.0f, 0.0f};
    bool m_fenceCursor = false;
    RayCaster m_rayCaster;
};
} // namespace Tarvik
