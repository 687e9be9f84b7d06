#pragma once
// The world's cameras and their shake.
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/component/GameComponents.h"

#include <cstdint>
#include <utility>

namespace Varn
{
class EventManager;
} // namespace Varn

namespace Tarvik
{
class World;

// The cameras of the world's players: made, switched between one view and
// split screen, followed and shaken.
class CameraManager : public GameplayManager
{
public:
    // What the manager knows of one entity's camera shake.
    struct ShakeSource
    {
        uint32_t entity;
        CameraShakeComp shake;
    };
    // The names of the cameras the manager makes.
    static constexpr const char* MAIN_CAMERA = "camera_0";
    static constexpr const char* SPLIT_CAMERA_LEFT = "camera_split_screen_0";
    static constexpr const char* SPLIT_CAMERA_RIGHT = "camera_split_screen_1";
    // The view modes: before any camera was switched on, one view, split screen.
    static constexpr uint32_t VIEW_NONE = 0;
    static constexpr uint32_t VIEW_SINGLE = CameraInstance::KIND_MAIN;
    static constexpr uint32_t VIEW_SPLIT = CameraInstance::KIND_SPLIT_SCREEN;

    // Reads max_shake_power.
    explicit CameraManager(World* world);
    ~CameraManager() override;
    // The world's cameras, once its players are known: "camera_0" always;
    // with one player it follows that player over the whole window; with
    // two, "camera_split_screen_0" shows the player of slot 0 on the left
    // half and "camera_split_screen_1" the other player on the right half.
    // The first follow switches the view on (one compositor message).
    void CreateCameras();
    // The render window's size in pixels, for the cameras' aspect ratio; a
    // height of 0 (a minimised window) keeps the last aspect.
    void SetWindowSize(uint32_t width, uint32_t height);
    float GetWindowAspect() const noexcept { return m_lastAspect; }
    // A camera entity with its proxy (and its own weather entity when the
    // level has a weather effect), stored under the name; a camera stored
    // there before is released.
    Varn::IntrusivePtr<CameraInstance> CreateCamera(const char* name, uint32_t kind);
    // Stores the camera under the name, replacing (and releasing) one there.
    void Add(Varn::IdString name, const Varn::IntrusivePtr<CameraInstance>& camera);
    // Null when no camera has that name.
    CameraInstance* GetCamera(Varn::IdString name) const;
    // Every camera whose proxy is on, in name-id order; appended.
    void GetActiveCameras(Varn::Vector<Varn::IntrusivePtr<CameraInstance>>& cameras) const;
    // Called by every follow and teleport: a camera of the other kind than
    // the view shown switches the view (proxies, controllers, compositor).
    void ActivateCamera(CameraInstance& camera);
    uint32_t GetViewMode() const noexcept { return m_viewMode; }

    // Camera shake sources, one per entity: from a blueprint the component
    // is only read; from the store it is also removed from the entity.
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    // Stores the entity's source, replacing one there; nothing while shake is
    // suppressed, and nothing (a log line) for data no shake can be made of.
    void AddShakeSource(uint32_t entity, const CameraShakeComp& shake);
    const Varn::Vector<ShakeSource>& GetShakeSources() const noexcept { return m_shakeSources; }
    float GetMaxShakePower() const noexcept { return m_maxShakePower; }
    // Drops the sources of the entities destroyed in the last step.
    void ProcessEvents(Varn::EventManager& events);
    void Events(uint32_t pass) override;
    // Each step, after the players' controllers: every camera's controller
    // (dropped once it has finished) and its shake, then the sources' clocks.
    void Update(float dt, float realDt, uint32_t pass) override;
    // The shake step of one camera.
    void ApplyShake(CameraInstance& camera, float dt);

    // The hold counter that the build mode and the action menu raise while
    // they hold the view; it never goes below zero.
    void SuppressShake() noexcept { ++m_shakeSuppression; }
    // The count after the call.
    uint32_t ReleaseShakeSuppression() noexcept
    {
        if (m_shakeSuppression > 0)
            --m_shakeSuppression;
        return m_shakeSuppression;
    }
    uint32_t GetShakeSuppressionCount() const noexcept { return m_shakeSuppression; }

private:
    // Sorted by name id.
    Varn::Vector<std::pair<uint32_t, Varn::IntrusivePtr<CameraInstance>>> m_cameras;
    uint32_t m_viewMode = VIEW_NONE;
    float m_maxShakePower = 30.0f;
    // Sorted by entity id.
    Varn::Vector<ShakeSource> m_shakeSources;
    uint32_t m_shakeSuppression = 0;
    // The window's last aspect ratio, kept while its height is 0.
    float m_lastAspect = 16.0f / 9.0f;
};
} // namespace Tarvik
