#include "tarvik/app/TarvikApp.h"

#include "varn/application/FrameCountFile.h"
#include "varn/compat/pad/VirtualPad.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/GraphicsOptions.h"
#include "tarvik/app/InitState.h"
#include "tarvik/app/Overlays.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/Revision.h"
#include "tarvik/app/TextureMipSkip.h"
#include "tarvik/app/UserConfiguration.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/GlobalConsoleCommands.h"
#include "tarvik/core/campaign/CampaignLoader.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/definition/BuildingDb.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/menu/screen/SettingsListeners.h"
#include "varn/app/config/VideoSettings.h"
#include "varn/app/console/Console.h"
#include "varn/application/ApplicationMain.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityBlueprintsLoader.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/compositor/CompositorScriptLoader.h"
#include "varn/graphics/dx11/Display.h"
#include "varn/graphics/dx11/GraphicsDeviceDx11.h"
#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"
#include "varn/graphics/node/NodeAnimationLoader.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiLoader.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"
#include "varn/input/Controller.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/input/win32/MouseWin32.h"
#include "varn/net/win32/NetworkWin32.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/PlatformMusicPlayerBase.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/sound/SoundScriptLoader.h"
#include "varn/sound/SoundSettings.h"
#include "varn/user/SignIn.h"

#include <OgreMeshManager.h>
#include <OgreRenderWindow.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace Tarvik
{
extern std::atomic<Varn::SoundLibrary*> g_soundLibrary;
namespace
{
// The game's application id in the store; it turns the user services on.
constexpr uint32_t TARVIK_STORE_APP_ID = 731200;

// The swap does not always wait for the display (Xvfb refuses a swap
// interval), so the main loop is held to at most this frame rate rather than
// spinning a core.
constexpr int64_t UNPACED_FRAMES_PER_SECOND = 60;

// The running game, for the states' look-ups.
std::atomic<TarvikApp*> g_application{nullptr};
} // namespace

float g_frameTime = 0.0f;
float g_totalTime = 0.0f;

TarvikApp::TarvikApp()
    : Varn::OgredApplication(), Varn::InputListener(Varn::INPUT_EVENT_QUEUE_CAPACITY), m_deviceActivity(),
      m_previousFrameTime(0.0f), m_lastFrameEnd(0)
{
}

TarvikApp::~TarvikApp()
{
    TarvikApp* self = this;
    g_application.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

Varn::IntrusivePtr<Vfs> TarvikApp::GetVfs()
{
    TarvikApp* application = g_application.load(std::memory_order_acquire);
    return application != nullptr ? application->m_vfs : Varn::IntrusivePtr<Vfs>();
}

Varn::EntityBlueprints* TarvikApp::GetEntityBlueprints()
{
    TarvikApp* application = g_application.load(std::memory_order_acquire);
    return application != nullptr ? application->m_blueprints.get() : nullptr;
}

Varn::ProfilerCollectPlugin* TarvikApp::GetProfilerPlugin()
{
    TarvikApp* application = g_application.load(std::memory_order_acquire);
    return application != nullptr ? &application->m_profilerPlugin : nullptr;
}

float TarvikApp::GetSecondsSinceStart()
{
    TarvikApp* application = g_application.load(std::memory_order_acquire);
    if (application == nullptr)
        return 0.0f;
    return static_cast<float>(static_cast<double>(ReadCounter() - application->m_startTime) /
                              static_cast<double>(COUNTER_FREQUENCY));
}

void TarvikApp::ReadVersionFile(const Vfs& vfs)
{
    Varn::UtfString text;
    Varn::UtfString found;
    if (vfs.ReadLooseFile(Vfs::STARTUP_GROUP, "version.txt", found))
        text = found;
    // Only the number counts: the file may end in a line break.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.erase(text.size() - 1);
    SetDataVersion(text.empty() ? Varn::UtfString("0") : text);
}

float TarvikApp::SmoothFrameTime(float dt, float& previous)
{
    const float smoothed = std::min(dt, kFrameTimeLimit) * 0.5f + previous * 0.5f;
    previous = smoothed;
    return smoothed;
}

void TarvikApp::OnMouseMove(float /*x*/, float /*y*/, float /*dx*/, float /*dy*/)
{
    m_deviceActivity.MarkUsed(Varn::ControllerId::Mouse());
}

void TarvikApp::OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code)
{
    (void)code;
    m_deviceActivity.MarkUsed(id);
}

void TarvikApp::OnPadStick(const Varn::ControllerId& id, int32_t /*stick*/, float x, float y)
{
    m_deviceActivity.OnPadStick(id, x, y);
}

bool TarvikApp::Run()
{
    const bool ran = Varn::OgredApplication::Run();
    return ran && !IsFailureQuitRequested();
}

void TarvikApp::OnFocusLost()
{
    if (m_topState)
        m_topState->OnFocusLost();
}

void TarvikApp::OnFocusGained()
{
    if (m_topState)
        m_topState->OnFocusGained();
}

void TarvikApp::OnDisplayModeChanged(const Varn::DisplayMode& mode)
{
    // Noted here, on the window's thread, for the render thread to read.
    if (m_windowAccess)
        m_windowAccess->NoteDisplayMode(mode);
    if (RenderingState* rendering = m_topState ? m_topState->GetRenderingState() : nullptr)
        rendering->ResizeDisplay(mode);
    ApplyMouseConfinement(mode);
}

void TarvikApp::OnSuspend()
{
    if (RenderingState* rendering = m_topState ? m_topState->GetRenderingState() : nullptr)
        rendering->Suspend(Varn::IntrusivePtr<RenderCompletion>());
}

void TarvikApp::OnResume()
{
    if (RenderingState* rendering = m_topState ? m_topState->GetRenderingState() : nullptr)
        rendering->Resume();
}

void TarvikApp::ApplyMouseConfinement(const Varn::DisplayMode& mode)
{
    Varn::InputContextWin32* input = GetInputContext();
    auto* mouse = dynamic_cast<Varn::MouseWin32*>(input != nullptr ? input->GetMouse() : nullptr);
    Varn::ScreenRect window;
    if (mouse == nullptr || !m_window || !Varn::NativeWindow::GetClientRect(m_window->GetHandle(), window))
        return;
    ApplyMouseConfinement(*mouse, mode, window);
}

void TarvikApp::ApplyMouseConfinement(Varn::MouseWin32& mouse, const Varn::DisplayMode& mode,
                                      const Varn::ScreenRect& windowRect)
{
    if (!mode.m_fullScreen)
    {
        mouse.SetMode(Varn::MOUSE_MODE_CURSOR);
        mouse.RemoveClipRect();
        return;
    }
    mouse.SetMode(Varn::MOUSE_MODE_DIRECT_INPUT);
    const Varn::MouseWin32::ClipArea area{
        static_cast<float>(windowRect.left), static_cast<float>(windowRect.top),
        static_cast<float>(mode.m_borderless ? windowRect.Width() : mode.m_width),
        static_cast<float>(mode.m_borderless ? windowRect.Height() : mode.m_height)};
    mouse.SetClipRect(&area);
}

Varn::Vector<Varn::GameHighlight> TarvikApp::MakeHighlightCategories()
{
    // The clip recorder's incident category (3) for each of them.
    Varn::Vector<Varn::GameHighlight> highlights;
    for (const char* id : {"Epic catastrophe", "Overkill", "Boss destroyed", "Lucky win", "Structural fail"})
    {
        Varn::GameHighlight highlight;
        highlight.type = 3;
        highlight.id = id;
        highlights.push_back(highlight);
    }
    return highlights;
}

void TarvikApp::InitServices()
{
    Varn::OgredApplication::InitServices();
    if (Varn::ClipRecorder* recorder = Varn::UserServices::GetClipRecorder())
        recorder->Init(MakeHighlightCategories());
}

void TarvikApp::UpdateActiveInputDevice(float seconds)
{
    size_t users = 0;
    if (Varn::SignIn* signIn = Varn::SignIn::Instance())
    {
        Varn::Vector<Varn::User> signedIn;
        signIn->GetUsers(signedIn);
        users = signedIn.size();
    }
    m_deviceActivity.UpdateCursors(seconds, users);
}

bool TarvikApp::OnInit()
{
    return InitGame();
}

void TarvikApp::OnShutdown()
{
    ShutdownGame();
}

void TarvikApp::Update(float dt)
{
    UpdateGame(dt);
}

bool TarvikApp::InitGame()
{
    g_application.store(this, std::memory_order_release);
    if (Varn::enable_logs)
        Varn::Log(
            Varn::UtfString::Format("Thread pool size : %u", std::thread::hardware_concurrency() + 1).c_str(),
            VARN_SOURCE, __LINE__);
    Varn::NetworkWin32::Startup();
    if (!LoadConfiguration())
        return false;
    if (Varn::Profiler* profiler = Varn::Profiler::Get())
        profiler->AddPlugin(&m_profilerPlugin);

    Varn::Config* config = Varn::Config::Instance();
    config->GetValue("show_assert_dialog", Varn::show_assert_dialog, false);
    config->GetValue("show_crash_dialog", Varn::show_crash_dialog, true);
    config->GetValue("enable_logs", Varn::enable_logs, true);
    bool ignoreControllerChanges = false;
    config->GetValue("ignore_controller_changes", ignoreControllerChanges, false);
    if (Varn::InputContextWin32* input = Varn::InputContextWin32::Instance())
        input->SetIgnoreDeviceChanges(ignoreControllerChanges);
    // A developer's run may bring a pad of its own, played through a named pipe.
    Varn::UtfString virtualPad;
    config->GetString("dev_virtual_pad", virtualPad, Varn::UtfString());
    if (!virtualPad.empty())
        Varn::VirtualPadPipe::Open(virtualPad);
    // And a file that shows how many frames have taken their input, and the
    // game's clock then, for the script that presses the keys to pace its
    // presses and time its holds by.
    Varn::UtfString frameCountFile;
    config->GetString("dev_frame_file", frameCountFile, Varn::UtfString());
    if (!frameCountFile.empty())
    {
        Varn::FrameCountFile::SetClock(&GetLogicTime);
        Varn::FrameCountFile::Open(frameCountFile);
    }
    // The window is made from "video_mode": it must name a mode the monitor shows.
    SetupGraphicsOptions();

    InitServices();
    // The game cannot run without its window: start-up fails when there is none.
    Varn::PTree videoOptions;
    if (!CreateRenderWindow(Varn::VideoSettings::FromConfig(*config, videoOptions)))
        return false;
    ApplyTextureFiltering();
    if (m_display)
        ApplyMouseConfinement(m_display->GetMode());
    // Before any texture loads: the texture quality drops their finest levels.
    m_textureMipSkip.reset(new TextureMipSkip());
    // The render side changes the window through this, on its own thread.
    m_windowAccess = std::make_shared<OgreRenderWindowAccess>(
        m_renderWindow, m_window.get(),
        dynamic_cast<Varn::GraphicsDeviceWin32*>(Varn::GraphicsDeviceDx11::GetGlobal()));
    if (m_display)
        m_windowAccess->NoteDisplayMode(m_display->GetMode());
    SetRenderWindowAccess(m_windowAccess);
    CreateScene();
    // Until the render thread owns Ogre, the data is mounted on this thread,
    // the one that makes Ogre's calls (below, once the loaders exist).
    m_vfs = Varn::IntrusivePtr<Vfs>(new Vfs(m_root));
    // A mesh finds its skeleton in its own folder.
    if (Ogre::MeshManager* meshes = Ogre::MeshManager::getSingletonPtr())
        meshes->setListener(&MeshSkeletalPathFixer::Instance());
    Varn::Console::Instance().Init();
    // Every entity record gets its field list before anything reads blueprints.
    Varn::RegisterEntityTypes();
    // The GUI database, the dictionary and the GUI manager come before the
    // loaders that fill them.
    Varn::GuiManager::CreateInstance();
    m_blueprints = Varn::IntrusivePtr<Varn::EntityBlueprints>(new Varn::EntityBlueprints());
    // The definitions are read while the resource groups are parsed; the
    // database exists before audio starts.
    Varn::SoundDb::CreateInstance();
    InitAudio(Varn::SoundSettings());
    if (const Varn::IntrusivePtr<Varn::AudioBase> audio = GetAudio())
    {
        m_audioManager.reset(new Varn::AudioManager(audio.get()));
        // Distances of positional sounds are fractions of this.
        audio->SetDistanceScale(500.0f);
        m_soundLibrary.reset(new Varn::SoundLibrary(m_audioManager.get()));
        if (Varn::PlatformMusicPlayerBase* player = m_soundLibrary->GetMusicPlayer())
        {
            float dialogCeiling = 0.3f;
            config->GetValue<float>("dialog_max_volume_music", dialogCeiling, 0.3f);
            player->SetDialogMaxVolume(dialogCeiling);
        }
        // The volume keys follow the configuration from here on.
        BindVolumeSettings(g_soundLibrary, m_soundLibrary.get());
        // GUI scripts' "sound_play" now queues on this library.
        if (Varn::GuiDatabase* gui = Varn::GuiDatabase::Instance())
            gui->GetScriptCommandRegistry()->Register(
                "sound_play", Varn::MakeShared<Varn::GuiScriptCommandSoundPlayFactory>(m_soundLibrary.get()));
    }
    if (Varn::enable_logs)
        Varn::Log("InitResources...", VARN_SOURCE, __LINE__);
    InitResources();
    // The start-up state checks the shader microcode cache as the resource
    // groups' scripts are parsed, so it exists before any group is: first
    // the start-up data (the cache and its hashes), then the game data with
    // its screens and materials.
    const Varn::IntrusivePtr<AppState> initState(new InitState(m_vfs));
    m_vfs->MountArchives(GetAppDirectory());
    LoadGui();
    LoadGameData();
    Overlays::Create(GetAudio());
    m_consoleCommands.reset(new GlobalConsoleCommands(GetAudio()));
    m_consoleCommands->Register();

    m_topState = Varn::IntrusivePtr<ControllerState>(new ControllerState(initState));
    if (m_renderWindow != nullptr && m_topState->GetRenderingState() != nullptr)
        m_topState->GetRenderingState()->SetScreenSize(Varn::Math::Vector2<float>(
            static_cast<float>(m_renderWindow->getWidth()), static_cast<float>(m_renderWindow->getHeight())));
    m_appMsm = Varn::IntrusivePtr<Varn::AppMsm>(new Varn::AppMsm());
    HandOverRendering();
    m_appMsm->Start(m_topState);
    AddInputListener(this);
    m_lastFrameEnd = ReadCounter();
    return true;
}

void TarvikApp::ShutdownGame()
{
    RemoveInputListener(this);
    // The pointer is the desktop's again.
    Varn::InputContextWin32* input = GetInputContext();
    if (auto* mouse = dynamic_cast<Varn::MouseWin32*>(input != nullptr ? input->GetMouse() : nullptr))
        mouse->RemoveClipRect();
    // Every state leaves (and its thread ends) before what the states use goes away.
    m_appMsm = nullptr;
    m_topState = nullptr;
    m_consoleCommands.reset();
    Overlays::Destroy();
    TakeBackRendering();
    SetRenderWindowAccess(nullptr);
    m_windowAccess = nullptr;
    if (Varn::enable_logs)
        Varn::Log("ShutdownGame: states stopped", VARN_SOURCE, __LINE__);
    // The scenes that wrote GUI frames are gone with their states.
    m_guiPass.reset();
    m_blueprints = nullptr;
    UnloadGui();
    ShutdownResources();
    // Every sound stops, then the definitions, the library and the cache go,
    // in that order, while the back end is still up.
    if (m_soundLibrary)
    {
        // Nothing may queue on the library once it goes.
        if (Varn::GuiDatabase* gui = Varn::GuiDatabase::Instance())
            gui->GetScriptCommandRegistry()->Register(
                "sound_play", Varn::MakeShared<Varn::GuiScriptCommandSoundPlayFactory>());
        g_soundLibrary.store(nullptr, std::memory_order_release);
        if (Varn::PlatformMusicPlayerBase* player = m_soundLibrary->GetMusicPlayer())
            player->Detach();
        UnbindVolumeSettings();
        m_soundLibrary->StopAll();
    }
    Varn::SoundDb::DestroyInstance();
    m_soundLibrary.reset();
    m_audioManager.reset();
    m_textureMipSkip.reset();
    DestroyScene();
    SaveUserConfiguration();
    if (Varn::enable_logs)
        Varn::Log("ShutdownGame: user configuration saved", VARN_SOURCE, __LINE__);
    Varn::Config::Release();
    Varn::NetworkWin32::Shutdown();
    Varn::Console::Instance().Shutdown();
    m_vfs = nullptr;
}

void TarvikApp::UpdateGame(float dt)
{
    const float seconds = SmoothFrameTime(dt, m_previousFrameTime);
    UpdateActiveInputDevice(seconds);
    DispatchEvents();
    // The GUI takes its keys, pad and pointer input from the input system
    // itself: its bridge handles them here, once per tick.
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        gui->UpdateInput(seconds);
    g_frameTime = seconds;
    g_totalTime += seconds;
    if (m_appMsm)
        m_appMsm->Update(seconds);
    ReportGpuMemory();

    const int64_t due = m_lastFrameEnd + COUNTER_FREQUENCY / UNPACED_FRAMES_PER_SECOND;
    int64_t now = ReadCounter();
    if (now < due)
    {
        Varn::AppStateClock::Default().SleepFor((due - now) * (1000000000 / COUNTER_FREQUENCY));
        now = ReadCounter();
    }
    m_lastFrameEnd = now;
}

Varn::ApplicationDesc MakeAppDesc()
{
    return Varn::ApplicationDesc(
        "Zentaph", Varn::UtfString::Format("SVN_%s.TC_%s", TARVIK_REVISION_NUMBER, TARVIK_REVISION),
        TARVIK_STORE_APP_ID, 1, 0);
}
} // namespace Tarvik

Varn::ApplicationAbstract* CreateApplication()
{
    Tarvik::TarvikApp* application = new Tarvik::TarvikApp();
    if (application != nullptr)
        application->SetDescription(Tarvik::MakeAppDesc());
    return application;
}
