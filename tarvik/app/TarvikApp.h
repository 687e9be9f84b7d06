#pragma once
// The game's application: start-up and shutdown of the game around the
// engine's frame, the per-frame update on the main thread, and the
// configuration read at start-up and saved at shutdown.
#include "tarvik/app/InputDeviceActivity.h"
#include "tarvik/app/UserConfiguration.h"
#include "tarvik/app/Vfs.h"
#include "varn/RefCounter.h"
#include "varn/app/AppMsm.h"
#include "varn/app/config/AppArgsConfigProxy.h"
#include "varn/app/config/Config.h"
#include "varn/application/OgredApplication.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/compositor/CompositorBuildingBlocksFactory.h"
#include "varn/gui/GuiLocalization.h"
#include "varn/input/InputListener.h"
#include "varn/perf/Profiler.h"
#include "varn/user/ClipRecorder.h"
#include "varn/user/UserWithAttributes.h"

#include <mutex>

#include <memory>

namespace Ogre
{
class OverlaySystem;
class SceneManager;
} // namespace Ogre
namespace Varn
{
class ClipRecorder;
class CompositorScriptLoader;
class MouseWin32;
struct ScreenRect;
class EntityBlueprints;
class EntityBlueprintsLoader;
class GuiInstanceLoader;
class GuiLoader;
class GuiRenderPass;
class NodeAnimationLoader;
class ResourceLoadWorker;
class AudioManager;
class SoundLibrary;
class SoundScriptLoader;
} // namespace Varn

namespace Tarvik
{
class BuildingLoader;
class CampaignLoader;
class CampaignPatchLoader;
class ControllerState;
class DifficultyLoader;
class FormationLoader;
class FrameRenderer;
class GlobalConsoleCommands;
class OgreRenderWindowAccess;
class TextureMipSkip;
class TowerLoader;

// The smoothed time of the last frame and the sum of all of them, in seconds.
extern float g_frameTime;
extern float g_totalTime;

// The profiler's value kind of the GPU memory figures.
constexpr int32_t GPU_MEMORY_VALUE_KIND = 16;
// Reports the bytes in use by textures, by hardware buffers and by both, to
// the profiler as "gpu_texture_memory_usage", "gpu_buffer_memory_usage" and
// "gpu_total_memory_usage". Main thread, once per frame.
void ReportGpuMemory();

class TarvikApp : public Varn::OgredApplication, public Varn::InputListener
{
public:
    // The label of the desktop platform in file names.
    static constexpr const char* PLATFORM_NAME = "win32";
    // Longer frames are counted as this long.
    static constexpr float kFrameTimeLimit = 0.065f;
    // The platform code while the configuration has not named a known platform.
    static constexpr int32_t PLATFORM_UNKNOWN = 6;

    TarvikApp();
    ~TarvikApp() override;

    // The engine's start-up, frame and shutdown hooks run the game's.
    bool OnInit() override;
    void OnShutdown() override;
    void Update(float dt) override;
    // The main loop; false (a failed run) when a state gave up the game.
    bool Run() override;
    void OnFocusLost() override;
    void OnFocusGained() override;
    // The window took a new mode: the render thread resizes to it, and the
    // mouse is confined anew.
    void OnDisplayModeChanged(const Varn::DisplayMode& mode) override;
    // The platform's user services, then the game's highlight categories
    // registered with the clip recorder.
    void InitServices() override;
    // The window was minimised (suspend) or restored (resume): the render
    // thread draws nothing until it is back.
    void OnSuspend() override;
    void OnResume() override;

    // Full screen: the mouse reads the device's motion and stays in the
    // window (its rectangle's origin, and its size when borderless, else the
    // mode's size). In a window: the system cursor, free to leave.
    void ApplyMouseConfinement(const Varn::DisplayMode& mode);
    static void ApplyMouseConfinement(Varn::MouseWin32& mouse, const Varn::DisplayMode& mode,
                                      const Varn::ScreenRect& windowRect);
    // The game's highlight categories, in the order the clip recorder is
    // given them.
    static Varn::Vector<Varn::GameHighlight> MakeHighlightCategories();

    // False only when the game cannot start (no initial configuration, no window).
    bool InitGame();
    void UpdateGame(float dt);
    void ShutdownGame();

    // Input the application itself watches: which device the player uses.
    void OnMouseMove(float x, float y, float dx, float dy) override;
    void OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code) override;
    void OnPadStick(const Varn::ControllerId& id, int32_t stick, float x, float y) override;

    Varn::ControllerId GetActiveDevice() const { return m_deviceActivity.GetActiveDevice(); }

    // The configuration as the installation ships it; the reference against
    // which the user's configuration is saved.
    static Varn::Config& GetInitialConfig();
    // 0 win32 ... 5 ps4 from the key "platform", read once; an unknown name
    // is logged and answered with PLATFORM_UNKNOWN, and read again next time.
    static int32_t GetPlatform();
    static const char* GetPlatformName() { return PLATFORM_NAME; }
    // The running game's file system; null without a running game.
    static Varn::IntrusivePtr<Vfs> GetVfs();
    // The running game's entity blueprints; null without a running game.
    static Varn::EntityBlueprints* GetEntityBlueprints();
    // Reads "version.txt" of the game's data into the data version ("0"
    // without the file).
    static void ReadVersionFile(const Vfs& vfs);
    // The data version; empty (and a failed check) before it was read.
    // Kept apart from the application (TarvikAppDataVersion.cpp), so code
    // that only needs the version links without the application.
    static Varn::UtfString GetDataVersion();
    static void SetDataVersion(const Varn::UtfString& version);

    // How often each mission was failed, as decimal text; a mission never
    // failed reads as the empty text. Any thread.
    static Varn::UtfString GetMissionFailCount(const Varn::UtfString& mission);
    static void SetMissionFailCount(const Varn::UtfString& mission, const Varn::UtfString& count);
    // The running application's profiler collector (registered with the
    // profiler at start-up); null without a running game. Any thread.
    static Varn::ProfilerCollectPlugin* GetProfilerPlugin();
    // Seconds since the application was made; 0 without an application.
    static float GetSecondsSinceStart();
    // The running application's audio device; null without an application
    // or without sound. Any thread.
    static Varn::IntrusivePtr<Varn::AudioBase> GetAudioDevice();
    // The game's sound library, which GUI scripts, the menus and the local
    // server play through; null before audio starts and after shutdown.
    // Any thread (the library's queue is).
    static Varn::SoundLibrary* GetSoundLibrary();

    // The frame time the states see: dt capped at kFrameTimeLimit, averaged
    // with the previous result, which `previous` holds.
    static float SmoothFrameTime(float dt, float& previous);

protected:
    // The resource machinery every later loading step uses: the worker
    // threads ("resource_workers_count"), the engine's resource managers on
    // them, the definition databases, and the twelve script loaders,
    // registered with Ogre's resource groups at their loading orders. Runs
    // before any resource group is initialised.
    void InitResources();
    // Undoes InitResources once every state has stopped: no loader stays
    // registered and every manager and database is destroyed. The loaders
    // and the worker live on until the application goes.
    void ShutdownResources();

    Varn::ResourceLoadWorker* GetResourceWorker() const { return m_resourceWorker.get(); }

private:
    // Reads the four configuration sources into the live configuration.
    // False when the initial configuration file cannot be read.
    bool LoadConfiguration();
    // The screens of the data's "gui" folder, through the GUI loaders.
    void LoadGui();
    // The materials' scripts, the GUI's metadata cache, the fonts and the
    // localisation tables.
    void LoadGuiMaterials();
    void UnloadGui();
    // The rest of the mounted data folders, each initialised as a resource
    // group: the engine's resources of its files are declared first, then
    // Ogre hands its scripts to the loaders (the entity blueprints among
    // them) and the group's preloads follow.
    void LoadGameData();
    // The scene the render window shows, under the GUI: a camera whose
    // viewport is cleared to the engine window's colour.
    void CreateScene();
    void DestroyScene();
    void UpdateActiveInputDevice(float seconds);
    // Lets the OpenGL context go to the rendering state's thread, which draws
    // every frame from then on; and takes it back once that thread has ended.
    void HandOverRendering();
    void TakeBackRendering();

    InputDeviceActivity m_deviceActivity;
    Varn::ProfilerCollectPlugin m_profilerPlugin;
    Varn::IntrusivePtr<Varn::AppMsm> m_appMsm;
    Varn::IntrusivePtr<Vfs> m_vfs;
    Varn::IntrusivePtr<Varn::EntityBlueprints> m_blueprints;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_resourceWorker;
    Varn::IntrusivePtr<Varn::EntityBlueprintsLoader> m_blueprintsLoader;
    Ogre::SceneManager* m_sceneManager = nullptr;
    Ogre::OverlaySystem* m_overlaySystem = nullptr;
    std::unique_ptr<Varn::GuiRenderPass> m_guiPass;
    std::unique_ptr<FrameRenderer> m_frameRenderer;
    std::shared_ptr<OgreRenderWindowAccess> m_windowAccess;
    std::unique_ptr<TextureMipSkip> m_textureMipSkip;
    Varn::IntrusivePtr<Varn::GuiLoader> m_guiLoader;
    Varn::IntrusivePtr<Varn::GuiInstanceLoader> m_guiInstanceLoader;
    Varn::IntrusivePtr<Varn::CompositorScriptLoader> m_compositorLoader;
    // The building blocks of compositor graphs: the engine's passes and
    // visitors, and the game's custom ones.
    Varn::IntrusivePtr<Varn::CompositorBuildingBlocksFactory> m_engineCompositorFactory;
    Varn::IntrusivePtr<Varn::CompositorBuildingBlocksFactory> m_compositorFactory;
    Varn::IntrusivePtr<TowerLoader> m_towerLoader;
    Varn::IntrusivePtr<CampaignLoader> m_campaignLoader;
    Varn::IntrusivePtr<CampaignPatchLoader> m_campaignPatchLoader;
    Varn::IntrusivePtr<FormationLoader> m_formationLoader;
    Varn::IntrusivePtr<BuildingLoader> m_buildingLoader;
    Varn::IntrusivePtr<Varn::NodeAnimationLoader> m_nodeAnimationLoader;
    Varn::IntrusivePtr<Varn::SoundScriptLoader> m_soundScriptLoader;
    // The audio cache over the back end, and the library that plays sounds
    // by name through it; made when audio starts, gone before it stops.
    std::unique_ptr<Varn::AudioManager> m_audioManager;
    std::unique_ptr<Varn::SoundLibrary> m_soundLibrary;
    Varn::IntrusivePtr<DifficultyLoader> m_difficultyLoader;
    Varn::GuiDictionaryTables m_guiTables;
    Varn::IntrusivePtr<ControllerState> m_topState;
    // The application-wide console commands, while the game runs.
    std::unique_ptr<GlobalConsoleCommands> m_consoleCommands;
    // The previous smoothed frame time.
    float m_previousFrameTime;
    // When the previous frame ended, for the frame limiter (counter ticks).
    int64_t m_lastFrameEnd;
};

// The command line's "key=value" words as a map: a word without "=" (or
// starting with it) is a key with the empty value; the first value of a key wins.
Varn::AppArgsConfigProxy::ValueMap ParseCommandLine(const Varn::Vector<Varn::UtfString>& words);
// Layers the sources over the configuration's own values: the developer
// file "developer.cfg" of the user's "config" package when the package holds
// one, then the command line's words. A lookup asks them in that order and
// the last that knows the key wins, so the command line beats the developer
// file, and both beat the user's and the initial configuration.
void AddConfigProxies(Varn::Config& config, const Varn::StreamRegistry::StreamList& package,
                      const Varn::Vector<Varn::UtfString>& words);
// The game's description of itself: its name, the revision text
// "SVN_<revision number>.TC_<revision id>" (the window title, the log, the
// crash files and the main menu show it), and its store ids.
Varn::ApplicationDesc MakeAppDesc();
} // namespace Tarvik
