#pragma once
// One named camera of the world: the camera entity that carries the camera's
// scene node and proxy, the controller that moves it and the camera's weather
// entity. The camera manager makes the instances and updates their
// controllers; the camera service looks them up by name and calls the follow
// operations, each of which replaces the controller.
#include "tarvik/gameplay/behaviour/CameraController.h"
#include "varn/RefCounter.h"
#include "varn/container/Map.h"
#include "varn/entity/Entity.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class CameraProxy;
class NodeAnimation;
} // namespace Varn

namespace Tarvik
{
class CameraManager;
class PlayerControllerCompound;
class World;
struct SplineRecord;

// One whole-number shake frequency of a camera: it swings from the previous
// direction towards the current one, choosing a new one every period.
struct ShakeChannel
{
    Varn::Math::Vector3<float> direction{0.0f, 0.0f, 0.0f};
    Varn::Math::Vector3<float> previousDirection{0.0f, 0.0f, 0.0f};
    float lastTotal = 0.0f;
    float timer = 0.0f;
    float total = 0.0f;
};

class CameraInstance : public Varn::RefCounter
{
public:
    static constexpr uint32_t KIND_MAIN = 1;
    static constexpr uint32_t KIND_SPLIT_SCREEN = 2;
    using ShakeChannels = Varn::Map<float, ShakeChannel>;

    CameraInstance(CameraManager* manager, World* world, Varn::Entity cameraEntity, uint32_t kind,
                   uint32_t weatherEntity);
    ~CameraInstance() override;
    CameraInstance(const CameraInstance&) = delete;
    CameraInstance& operator=(const CameraInstance&) = delete;

    uint32_t GetKind() const noexcept { return m_kind; }
    Varn::Entity GetCameraEntity() const noexcept { return m_cameraEntity; }
    uint32_t GetWeatherEntity() const noexcept { return m_weatherEntity; }
    World* GetWorld() const noexcept { return m_world; }
    CameraManager* GetManager() const noexcept { return m_manager; }
    // Null when the camera entity has no proxy (any more).
    Varn::CameraProxy* GetCameraProxy() const;
    CameraController* GetController() const noexcept { return m_controller.get(); }
    bool FollowsPlayers() const noexcept { return m_followsPlayers; }

    // Each replaces the controller with a new one of the matching kind.
    void FollowEntity(uint32_t target,
                      const Varn::Math::Vector3<float>& offset = Varn::Math::Vector3<float>::ZERO);
    void FollowEntity(uint32_t target, float speed, bool stopOnArrival,
                      const Varn::Math::Vector3<float>& offset = Varn::Math::Vector3<float>::ZERO);
    void FollowNodeAnimation(const Varn::IntrusivePtr<Varn::NodeAnimation>& animation, uint32_t startEntity);
    void FollowPlayers(PlayerControllerCompound* controller);
    void FollowSpline(const SplineRecord& spline, float speed);

    // Puts the camera on the target, looking along its +X axis with its +Z
    // axis up; the camera then moves with the target and has no controller.
    void Teleport(uint32_t target);

    // The controller's look-at entity; the invalid id without a controller.
    uint32_t GetLookAtTarget() const;
    // Whether the camera proxy is switched on.
    bool IsActive() const;

    // The channel of the frequency's whole part, made when missing.
    ShakeChannel& GetShakeChannel(float frequency);
    ShakeChannels& GetShakeChannels() noexcept { return m_shakeChannels; }
    void ResetShakeTotals();
    // A random direction in the camera's X-Y plane, at least a right angle
    // away from the previous one unless five draws missed.
    static Varn::Math::Vector3<float> PickShakeDirection(const Varn::Math::Vector3<float>& previous);
    // Runs the controller's step and drops it once it has finished.
    void UpdateController(float dt);
    void DropController() { m_controller.ResetToNull(); }

private:
    // Flags the cut, installs the controller and switches the camera on.
    void Replace(const Varn::IntrusivePtr<CameraController>& controller);

    uint32_t m_kind;
    Varn::Entity m_cameraEntity;
    Varn::IntrusivePtr<CameraController> m_controller;
    CameraManager* m_manager;
    World* m_world;
    ShakeChannels m_shakeChannels;
    uint32_t m_weatherEntity;
    bool m_followsPlayers = false;
};
} // namespace Tarvik
