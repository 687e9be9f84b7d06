#pragma once
// The menu: the state of the game's front end once the player is signed
// in. It loads the menu scene, the map "menu_main", into a world of its own
// (a globe behind the screens, seen through the scene's camera "camera_0"),
// builds the menu with its screens, waits until the GUI materials and the
// scene's precache list are loaded, and then, every tick, eases the camera
// between its two anchors, updates the world and the menu and hands both
// to the render thread. The screens ask for the next state themselves.
#include "tarvik/app/AppState.h"
#include "tarvik/app/MenuCamera.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/input/InputListener.h"
#include "varn/resource/Resource.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Varn
{
struct Entity;
class CameraProxy;
class GuiScene;
class Menu;
} // namespace Varn

namespace Tarvik
{
class MenuEarth;
class MenuOverlay;
class PlayerInfoCollection;
class RenderingState;
class SceneParams;
class ScenePrecache;
class TarvikContactNotify;
class World;

class MenuState : public AppState, public Varn::InputListener
{
public:
    VARN_SELF_AWARE_TYPE("MenuState")

    // The menu scene's map.
    static const char* const MENU_MAP;
    static const char* const MENU_CAMERA;

    MenuState(PlayerInfoCollection& players, const Varn::UtfString& startScreen);
    ~MenuState() override;

    const Varn::UtfString& GetScreen() const { return m_startScreen; }
    bool HasFocus() const { return m_focus.load(std::memory_order_acquire); }

    void OnEnter() override;
    void OnUpdate(float seconds) override;
    void OnLeave() override;

    // Device tracking: which kind of device the player uses decides the
    // controls the game shows.
    void OnMouseMove(float x, float y, float dx, float dy) override;
    void OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code) override;
    void OnInputDeviceUsed(const Varn::ControllerId& device);
    // The menu listens to the leading player's devices again (consoles).
    void UpdateMenuInputDevices() { OnPlayerInfoCollectionHasChanged(); }

    // One tick of the camera, the light, the background and the earth.
    void UpdateCamera(float dt);

    // The state's parts, for the screens and tests; null before OnEnter
    // made them (and after OnLeave).
    World* GetWorld() const { return m_world.get(); }
    Varn::Menu* GetMenu() const { return m_menu.get(); }
    MenuEarth* GetEarth() const { return m_earth.get(); }
    MissionListManager& GetMissionListManager() { return m_missionListManager; }
    Varn::CameraProxy* GetCamera() const { return m_camera; }
    const MenuCameraTransform& GetMissionSelectAnchor() const { return m_missionSelectAnchor; }
    const MenuCameraTransform& GetMainAnchor() const { return m_mainAnchor; }
    float GetBackgroundOffset() const { return m_backgroundOffset; }
    const Varn::ControllerId& GetLastInputDevice() const { return m_lastInputDevice; }
    // Whether the entry ran to its end (it gives up without the scene's
    // entities or camera, and stops waiting when the state is stopped).
    bool IsEntered() const { return m_entered; }

protected:
    // The platform value device tracking follows (the application's).
    virtual int32_t GetPlatform() const;
    // Sleeps `periodMs` between polls until every resource has loaded;
    // false when the state was stopped meanwhile.
    bool WaitForResources(const Varn::Vector<Varn::IntrusivePtr<Varn::Resource>>& resources,
                          int32_t periodMs);

private:
    void LoadSceneData();
    void CreateWorld();
    bool LoadSceneEntities();
    void ReadCameraAnchors();
    bool FindCamera();
    void CreateMenu();
    // Requests the materials; those not yet loaded are appended to `waiting`.
    void RequestMaterials(const Varn::Vector<Varn::UtfString>& names,
                          Varn::Vector<Varn::IntrusivePtr<Varn::Resource>>& waiting, bool logMissing);
    void PreloadMaterialScript(const Varn::UtfString& path);
    bool WaitUntil(int32_t periodMs, const std::function<bool()>& done);
    Varn::Entity FindNamedEntity(const char* name) const;
    void OnPlayerInfoCollectionHasChanged();
    void UpdateGui(float seconds);

    Varn::IntrusivePtr<Varn::Menu> m_menu;
    std::shared_ptr<Varn::GuiScene> m_guiScene;
    RenderingState* m_rendering;
    int32_t m_frameParity;
    Varn::UtfString m_startScreen;
    PlayerInfoCollection& m_players;
    std::unique_ptr<TarvikContactNotify> m_contactNotify;
    // The menu scene's parameters, read by LoadSceneData.
    std::unique_ptr<SceneParams> m_sceneParams;
    Varn::IntrusivePtr<World> m_world;
    std::unique_ptr<MenuEarth> m_earth;
    std::unique_ptr<MenuOverlay> m_menuOverlay;
    Varn::CameraProxy* m_camera;
    MenuCameraTransform m_missionSelectAnchor;
    MenuCameraTransform m_mainAnchor;
    float m_backgroundOffset;
    Varn::ControllerId m_lastInputDevice;
    MissionListManager m_missionListManager;
    std::unique_ptr<ScenePrecache> m_scenePrecache;
    std::unique_ptr<ScenePrecache> m_commonPrecache;
    Varn::Vector<Varn::IntrusivePtr<Varn::Resource>> m_scriptMaterials;
    std::atomic<bool> m_focus;
    bool m_entered;
};
} // namespace Tarvik
