#pragma once
// What moves a game camera. Each camera instance holds at most one controller
// and updates it every frame; a controller that is done sets its finished
// flag and the camera manager then drops it, leaving the camera where it is.
// Scripts choose the controller through the camera service: follow an entity
// at a fixed offset, fly to an entity at a given speed, ride a level spline or
// play a node animation. The players' camera is PlayerCameraController.
//
// Every controller keeps the camera's orientation: it frames a point T by
// putting the camera at T - offset * F, F being the camera's view direction
// (its node's orientation applied to -Z) and the offset the scene's player
// camera offset (the split-screen one for the split-screen cameras).
#include "varn/RefCounter.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeAnimationMemMgr.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
struct Node;
}

namespace Tarvik
{
class CameraInstance;
class World;
struct SplineRecord;

class CameraController : public Varn::RefCounter
{
public:
    using Vec3 = Varn::Math::Vector3<float>;

    explicit CameraController(CameraInstance* camera);
    ~CameraController() override;
    CameraController(const CameraController&) = delete;
    CameraController& operator=(const CameraController&) = delete;

    virtual void Update(float dt) = 0;
    // The entity the camera looks at (the invalid id when there is none).
    virtual uint32_t GetLookAtTarget() const = 0;

    bool IsFinished() const noexcept { return m_finished; }
    bool IsMainCamera() const noexcept { return m_mainCamera; }
    CameraInstance* GetCamera() const noexcept { return m_camera; }

protected:
    // The scene's camera offset for this kind of camera.
    float GetCameraOffset(const World& world) const;
    // The camera's view direction: its node's local orientation applied to
    // (0, 0, -1); straight down without a node.
    Vec3 GetViewDirection(const World& world) const;
    // Gives the camera entity a node at the root at the scene's initial
    // camera position and orientation.
    void PlaceAtInitialTransform(World& world) const;
    // Moves the camera's weather entity, when it has one, to the point.
    void MoveWeather(World& world, const Vec3& point) const;
    Varn::Node* GetCameraNode(const World& world) const;

    CameraInstance* m_camera;
    bool m_finished = false;
    bool m_mainCamera;
};

// Keeps the camera framing an entity (plus an offset) exactly.
class EntityCameraController : public CameraController
{
public:
    EntityCameraController(CameraInstance* camera, World* world, uint32_t target,
                           const Vec3& offset = Vec3::ZERO);

    void Update(float dt) override;
    uint32_t GetLookAtTarget() const override { return m_target; }

private:
    uint32_t m_target;
    uint32_t m_cameraEntity;
    World* m_world;
    Vec3 m_offset;
    bool m_placed = false;
};

// Flies the camera towards the framing of an entity at a fixed speed; the
// arrival is reported once to the scripts ("OnCameraAnimationEnded" with an
// empty name). With stop on arrival the camera stays there.
class EntityCameraFollowController : public CameraController
{
public:
    // Runs one update with dt 0, so a camera already at its goal reports at once.
    EntityCameraFollowController(CameraInstance* camera, World* world, uint32_t target, float speed,
                                 bool stopOnArrival, const Vec3& offset = Vec3::ZERO);

    void Update(float dt) override;
    uint32_t GetLookAtTarget() const override { return m_target; }

private:
    uint32_t m_target;
    uint32_t m_cameraEntity;
    float m_speed;
    bool m_stopOnArrival;
    bool m_stopped = false;
    bool m_arrivalReported = false;
    World* m_world;
    Vec3 m_offset;
};

// Rides a spline: a mover entity travels the spline's curve with the movement
// system, and the camera frames it. At the end of a non-looping spline the
// scripts hear "OnCameraSplineEnded", the mover is removed and the
// controller finishes.
class SplineCameraController : public CameraController
{
public:
    // Samples per curve segment: t from 0.05 in steps of 0.05 while t <= 1.
    static constexpr float SAMPLE_STEP = 0.05f;

    SplineCameraController(CameraInstance* camera, World* world, const SplineRecord& spline, float speed);

    void Update(float dt) override;
    uint32_t GetLookAtTarget() const override { return m_mover; }

private:
    // Removes the mover, tells the scripts and finishes.
    void Finish();

    uint32_t m_mover = Varn::Entity::INVALID_ID;
    uint32_t m_cameraEntity;
    World* m_world;
};

// Plays a node animation on a carrier entity that holds the camera: the
// camera looks along the carrier's +X with the carrier's Z up. When the
// animation ends the camera stays where it was brought, the scripts hear
// "OnCameraAnimationEnded" with the animation's name and the controller
// finishes; one replaced before the end leaves the camera there silently.
class NodeAnimationCameraController : public CameraController, public Varn::NodeAnimationInstance::Listener
{
public:
    // startEntity: the entity whose transform the carrier starts at; the
    // invalid id starts it at the camera's own world transform.
    NodeAnimationCameraController(CameraInstance* camera, World* world,
                                  const Varn::IntrusivePtr<Varn::NodeAnimation>& animation,
                                  uint32_t startEntity);
    ~NodeAnimationCameraController() override;

    void Update(float dt) override;
    uint32_t GetLookAtTarget() const override { return m_carrier; }
    void OnAnimationEnded(Varn::Entity entity, Varn::IdString animation) override;

private:
    uint32_t m_carrier = Varn::Entity::INVALID_ID;
    Varn::NodeAnimationInstance* m_animation = nullptr;
    World* m_world;
};
} // namespace Tarvik
