#pragma once
// The camera of normal play, one per player camera. It keeps the camera at a
// fixed offset behind the player ship's aim point along the camera's fixed
// view direction, keeps the ground the camera sees inside the scene's camera
// limits, pushes the ship back into the picture at its edges, and smooths the
// limit corrections with a three-axis PID controller whose gains come from
// the configuration ("camera_distance_controller_p", "_i", "_d"; the extra
// room at the edges is "camera_margin"). It also gives the mouse its
// player's part of the window as the viewport, and the whole window back
// when it goes.
#include "tarvik/gameplay/behaviour/CameraController.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class PlayerControllerCompound;
class SpaceshipCompound;

class PlayerCameraController : public CameraController
{
public:
    // Three independent axes: out = P*e + I*integral + D*derivative.
    struct Pid
    {
        Vec3 p;
        Vec3 i;
        Vec3 d;
        Vec3 integral;
        Vec3 previousInput;
        Vec3 output;

        // Nothing changes when dt is not above 0.
        void Update(const Vec3& input, float dt);
    };

    PlayerCameraController(CameraInstance* camera, World* world, PlayerControllerCompound* controller);
    // The mouse's viewport goes back to the whole window.
    ~PlayerCameraController() override;

    void Update(float dt) override;
    // The player's ship; the invalid id without one.
    uint32_t GetLookAtTarget() const override;

    const Vec3& GetLag() const noexcept { return m_lag; }
    const Pid& GetDistanceController() const noexcept { return m_distanceController; }
    float GetMargin() const noexcept { return m_margin; }

    // One smoothing step with the correction delta of this frame: the lag
    // moves towards delta through the PID controller.
    void Smooth(const Vec3& delta, float dt);

private:
    void UpdateMouseViewport() const;
    // Moves the camera so the ground it sees at the height of the aim point
    // stays inside the scene's current camera limits.
    void ClampToLimits(const Vec3& aim) const;
    // Pushes the ship back inside the picture's four side planes.
    void KeepSpaceshipInView(SpaceshipCompound& ship) const;
    // Sets the camera node's position, updates it and its children, and
    // refreshes the proxy's view.
    void PlaceCamera(const Vec3& position) const;
    Vec3 GetCameraPosition() const;

    PlayerControllerCompound* m_controller;
    World* m_world;
    bool m_placed = false;
    float m_margin = 0.0f;
    Pid m_distanceController;
    Vec3 m_lag = Vec3::ZERO;
    Vec3 m_previousFilteredInput = Vec3::ZERO;
    Vec3 m_offset = Vec3::ZERO;
};
} // namespace Tarvik
