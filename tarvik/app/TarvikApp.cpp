#include "tarvik/app/TarvikApp.h"

#include "varn/application/FrameCountFile.h"
#include "varn/compat/pad/VirtualPad.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/CompositorPostprocess.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/GraphicsOptions.h"
#include "tarvik/app/InitState.h"
#include "tarvik/app/MicrocodeCacheLoader.h"
#include "tarvik/app/Overlays.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/menu/screen/SettingsListeners.h"
#include "tarvik/app/Revision.h"
#include "tarvik/app/TextureMipSkip.h"
#include "tarvik/app/VersionedMapMaterialConverter.h"
#include "tarvik/client/DeveloperConfigProxy.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/GlobalConsoleCommands.h"
#include "tarvik/core/campaign/CampaignLoader.h"
#include "tarvik/gameplay/LoadingManager.h"
#include "tarvik/gameplay/definition/BuildingDb.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/graphics/MaterialLoader.h"
#include "tarvik/graphics/PostProcessParams.h"
#include "tarvik/graphics/compositor/CompositorBuildingBlocksFactory.h"
#include "varn/app/config/AppArgsConfigProxy.h"
#include "varn/app/config/VideoSettings.h"
#include "varn/app/console/Console.h"
#include "varn/application/ApplicationMain.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityBlueprintsLoader.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorScriptLoader.h"
#include "varn/graphics/compositor/EngineBuildingBlocksFactory.h"
#include "varn/graphics/compositor/OgreCompositorRenderSystem.h"
#include "varn/graphics/dx11/Display.h"
#include "varn/graphics/dx11/GraphicsDeviceDx11.h"
#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/node/NodeAnimationLoader.h"
#include "varn/graphics/node/NodeAnimationMap.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiLoader.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"
#include "varn/input/Controller.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/input/win32/MouseWin32.h"
#include "varn/net/win32/NetworkWin32.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/save/SaveInterface.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/PlatformMusicPlayerBase.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/sound/SoundScriptLoader.h"
#include "varn/sound/SoundSettings.h"
#include "varn/user/SignIn.h"

#include <OgreCamera.h>
#include <OgreHardwareBufferManager.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareUniformBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreScriptCompiler.h>
#include <OgreSkeletonManager.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>
#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlaySystem.h>

#include <boost/thread/future.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace Tarvik
{
extern std::atomic<Varn::SoundLibrary*> g_soundLibrary;
namespace
{
// The save package of the user's configuration and its streams.
const char* const CONFIG_PACKAGE = "config";
const char* const USER_CONFIG_STREAM = "config.cfg";
const char* const DEVELOPER_CONFIG_STREAM = "developer.cfg";
// The game data's directory in the application directory.
const char* const GAME_DATA_FOLDER = "data";
// Its folder of materials, programs and textures.
const char* const MATERIALS_FOLDER = "materials";
// The G-buffer programs' folder in it, and their resource group.
const char* const DEFERRED_PROGRAMS_FOLDER = "deferred";
const char* const DEFERRED_PROGRAMS_GROUP = "DfShResources";
// The textures and fonts that materials name without their folder.
const char* const UNQUALIFIED_NAMES_GROUP = "UnqualifiedNames";
// The files that the data names by their path below their top folder.
const char* const FOLDER_NAMES_GROUP = "FolderNames";
const char* const FOLDER_NAMED_FOLDERS[] = {"models", "video"};
// The physics bodies' surface materials.
const char* const PHYSICS_MATERIALS_FILE = "scripts/physics/physics_materials.kvp";
// Where Debian's fonts-dejavu-core puts the TrueType files the data's fonts
// are made from, and where fonts-droid-fallback puts the fallback font for
// the scripts DejaVu lacks (CJK).
const char* const SYSTEM_FONT_FOLDER = "/usr/share/fonts/truetype/dejavu";
const char* const SYSTEM_FALLBACK_FONT_FOLDER = "/usr/share/fonts/truetype/droid";
// How the save back end is asked to handle the package.
constexpr int32_t APP_SAVE_MODE = 2;
// The game's application id in the store; it turns the user services on.
constexpr uint32_t TARVIK_STORE_APP_ID = 731200;

// The swap does not always wait for the display (Xvfb refuses a swap
// interval), so the main loop is held to at most this frame rate rather than
// spinning a core.
constexpr int64_t UNPACED_FRAMES_PER_SECOND = 60;

// The running game, for the states' look-ups.
std::atomic<TarvikApp*> g_application{nullptr};

// The bytes of every hardware buffer, summed by the render thread after each
// frame: Ogre's buffer lists are not guarded, so only the thread that makes
// and destroys buffers may walk them.
std::atomic<uint64_t> g_gpuBufferBytes{0};

// Reaches the buffer lists Ogre keeps for itself (a pointer to a protected
// member, taken through a class derived for that).
struct TarvikHardwareBufferLists : Ogre::HardwareBufferManagerBase
{
    static uint64_t Sum(Ogre::HardwareBufferManagerBase& manager)
    {
        uint64_t bytes = 0;
        for (const Ogre::HardwareVertexBuffer* buffer : manager.*(&TarvikHardwareBufferLists::mVertexBuffers))
            bytes += buffer->getSizeInBytes();
        for (const Ogre::HardwareIndexBuffer* buffer : manager.*(&TarvikHardwareBufferLists::mIndexBuffers))
            bytes += buffer->getSizeInBytes();
        for (const Ogre::HardwareUniformBuffer* buffer :
             manager.*(&TarvikHardwareBufferLists::mUniformBuffers))
            bytes += buffer->getSizeInBytes();
        return bytes;
    }
};

// Ogre's managers that log each resource they handle when "resource_log" is on.
void SetOgreResourceLogging(bool verbose)
{
    Ogre::ResourceManager* const managers[] = {
        Ogre::FontManager::getSingletonPtr(), Ogre::MaterialManager::getSingletonPtr(),
        Ogre::MeshManager::getSingletonPtr(), Ogre::SkeletonManager::getSingletonPtr(),
        Ogre::TextureManager::getSingletonPtr()};
    for (Ogre::ResourceManager* manager : managers)
    {
        if (manager != nullptr)
            manager->setVerbose(verbose);
    }
}
} // namespace

float g_frameTime = 0.0f;
float g_totalTime = 0.0f;

void ReportGpuMemory()
{
    const Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
    const uint64_t textureBytes = textures != nullptr ? textures->getMemoryUsage() : 0;
    const uint64_t bufferBytes = g_gpuBufferBytes.load(std::memory_order_relaxed);
    if (Varn::Profiler* profiler = Varn::Profiler::Get())
    {
        profiler->ReportValue("gpu_texture_memory_usage", static_cast<float>(textureBytes),
                              GPU_MEMORY_VALUE_KIND);
        profiler->ReportValue("gpu_buffer_memory_usage", static_cast<float>(bufferBytes),
                              GPU_MEMORY_VALUE_KIND);
        profiler->ReportValue("gpu_total_memory_usage", static_cast<float>(textureBytes + bufferBytes),
                              GPU_MEMORY_VALUE_KIND);
    }
    // The values go to the profiler every frame; the log shows the first
    // figures once the render thread has drawn, so a run's log tells how
    // much the start-up took.
    static std::atomic<bool> s_logged{false};
    if (bufferBytes != 0 && Varn::enable_logs && !s_logged.exchange(true))
        Varn::Log(
            Varn::UtfString::Format("GPU memory: textures %llu bytes, buffers %llu bytes, total %llu bytes",
                                    static_cast<unsigned long long>(textureBytes),
                                    static_cast<unsigned long long>(bufferBytes),
                                    static_cast<unsigned long long>(textureBytes + bufferBytes))
                .c_str(),
            VARN_SOURCE, __LINE__);
}

void AddConfigProxies(Varn::Config& config, const Varn::StreamRegistry::StreamList& package,
                      const Varn::Vector<Varn::UtfString>& words)
{
    if (Varn::NamedMemoryStream* developer = Varn::StreamRegistry::Find(package, DEVELOPER_CONFIG_STREAM))
    {
        developer->Seek(0, 0);
        config.AddProxy(Varn::IntrusivePtr<Varn::ConfigProxyInterface>(new DeveloperConfigProxy(*developer)));
    }
    config.AddProxy(Varn::IntrusivePtr<Varn::ConfigProxyInterface>(
        new Varn::AppArgsConfigProxy(ParseCommandLine(words))));
}

Varn::AppArgsConfigProxy::ValueMap ParseCommandLine(const Varn::Vector<Varn::UtfString>& words)
{
    Varn::AppArgsConfigProxy::ValueMap values;
    for (const Varn::UtfString& word : words)
    {
        const size_t equals = word.find('=');
        if (equals == Varn::UtfString::npos || equals == 0)
            values.emplace(word, Varn::UtfString());
        else
            values.emplace(word.substr(0, equals), word.substr(equals + 1));
    }
    return values;
}

bool SaveUserConfiguration()
{
    if (TarvikApp::GetPlatform() != 0)
        return true;
    if (Varn::Config::Instance() == nullptr)
        return true;
    // A store leaves the package holding exactly its streams: the package's
    // other files (the developer file) go back as they are on the disk now.
    // When they cannot be read, nothing is stored, so nothing is lost.
    Varn::SaveResult current =
        Varn::SaveInterface::LoadPackage(CONFIG_PACKAGE, APP_SAVE_MODE, MakeDefaultSaveUser()).get();
    Varn::StreamRegistry::StreamList streams;
    for (Varn::IntrusivePtr<Varn::NamedMemoryStream>& kept : current.streams)
    {
        if (kept && kept->GetName() != USER_CONFIG_STREAM)
            streams.push_back(kept);
    }
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(streams, USER_CONFIG_STREAM);
    bool written = current.status == Varn::SaveResult::STATUS_SUCCESS && stream != nullptr &&
                   WriteUserConfiguration(*stream);
    if (written)
    {
        const Varn::SaveResult result =
            Varn::SaveInterface::StorePackage(CONFIG_PACKAGE, streams, APP_SAVE_MODE, MakeDefaultSaveUser())
                .get();
        written = result.status == Varn::SaveResult::STATUS_SUCCESS;
    }
    if (!written && Varn::enable_logs)
        Varn::Log("Error: Unable to save user config file!", VARN_SOURCE, __LINE__);
    return written;
}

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
    // And a file that shows how many frames have taken their input, for the
    // script that presses the keys to pace its presses by.
    Varn::UtfString frameCountFile;
    config->GetString("dev_frame_file", frameCountFile, Varn::UtfString());
    if (!frameCountFile.empty())
        Varn::FrameCountFile::Open(frameCountFile);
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

// Draws with Ogre on the render thread: the root's frame over the window's
// camera, with the GUI pass drawing the game's GUI frame at the end of the
// overlay queue and a second pass, listening after it, the render side's own
// GUI over that; presenting swaps the SDL window.
class OgreFrameRenderer : public FrameRenderer
{
public:
    // Main thread, while it has the context: the render-side pass is made here.
    OgreFrameRenderer(Ogre::Root& root, Ogre::RenderWindow* window, Ogre::SceneManager* scene,
                      Varn::GuiRenderPass* guiPass,
                      const Varn::IntrusivePtr<Varn::ResourceLoadWorker>& worker)
        : m_root(root), m_window(window), m_guiPass(guiPass),
          m_renderGuiPass(guiPass != nullptr && scene != nullptr ? new Varn::GuiRenderPass(scene) : nullptr),
          m_worker(worker),
          m_compositor(root.getRenderSystem() != nullptr
                           ? new Varn::OgreCompositorRenderSystem(root, *root.getRenderSystem())
                           : nullptr)
    {
    }

    Varn::CompositorRenderSystem* GetCompositorRenderSystem() override
    {
        return m_window != nullptr ? m_compositor.get() : nullptr;
    }
    Ogre::RenderTarget* GetRenderWindow() override { return m_window; }
    void SetSceneDrawn(bool drawn) override
    {
        // The window's own viewport (the scene manager's camera, below every
        // compositor viewport) clears the window unless a graph drew it.
        if (m_window == nullptr)
            return;
        if (Ogre::Viewport* viewport = m_window->getViewportByZOrder(0))
            viewport->setClearEveryFrame(!drawn);
    }

    bool BindContext() override
    {
        auto* device = dynamic_cast<Varn::GraphicsDeviceWin32*>(Varn::GraphicsDeviceDx11::GetGlobal());
        if (device == nullptr || !device->MakeCurrent())
            return false;
        // Render halves of resource loads need Ogre: they run here now.
        if (m_worker)
            m_worker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
        return true;
    }

    void ServeLoads() override
    {
        if (m_worker)
            m_worker->ProcessGpuTasks();
    }

    void ReleaseContext() override
    {
        // Loads still queued for this thread would wait for it forever.
        if (m_worker)
            m_worker->ProcessGpuTasks();
        if (auto* device = dynamic_cast<Varn::GraphicsDeviceWin32*>(Varn::GraphicsDeviceDx11::GetGlobal()))
            device->ReleaseCurrent();
    }

    void Render(Varn::IdString /*compositor*/, const GuiLayer& gui, const GuiLayer& renderGui,
                float seconds) override
    {
        if (m_guiPass != nullptr)
            m_guiPass->SetFrame(gui.current, gui.previous, gui.interpolation);
        if (m_renderGuiPass)
            m_renderGuiPass->SetFrame(renderGui.current, renderGui.previous, renderGui.interpolation);
        // Material loads queued for this thread run at the frame's end.
        m_root.renderOneFrame(seconds);
        if (Ogre::HardwareBufferManager* buffers = Ogre::HardwareBufferManager::getSingletonPtr())
            g_gpuBufferBytes.store(TarvikHardwareBufferLists::Sum(*buffers), std::memory_order_relaxed);
        if (m_guiPass != nullptr)
            m_guiPass->SetFrame(nullptr, nullptr, 1.0f);
        if (m_renderGuiPass)
            m_renderGuiPass->SetFrame(nullptr, nullptr, 1.0f);
    }

private:
    Ogre::Root& m_root;
    Ogre::RenderWindow* m_window;
    Varn::GuiRenderPass* m_guiPass;
    std::unique_ptr<Varn::GuiRenderPass> m_renderGuiPass;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    std::unique_ptr<Varn::OgreCompositorRenderSystem> m_compositor;
};

void TarvikApp::HandOverRendering()
{
    RenderingState* rendering = m_topState ? m_topState->GetRenderingState() : nullptr;
    if (rendering == nullptr || m_root == nullptr || m_renderWindow == nullptr || m_renderSystem == nullptr)
        return;
    m_frameRenderer.reset(
        new OgreFrameRenderer(*m_root, m_renderWindow, m_sceneManager, m_guiPass.get(), m_resourceWorker));
    // Ogre lets the context go on this thread; the render thread binds it.
    m_renderSystem->preExtraThreadsStarted();
    rendering->HandOverContext(m_frameRenderer.get());
}

void TarvikApp::TakeBackRendering()
{
    if (!m_frameRenderer)
        return;
    // The render thread has ended and let the context go: what remains of
    // Ogre (the render-side GUI pass first) is torn down here, with it.
    m_renderSystem->postExtraThreadsStarted();
    m_frameRenderer.reset();
    if (m_resourceWorker)
        m_resourceWorker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
}

void TarvikApp::CreateScene()
{
    if (m_root == nullptr || m_renderWindow == nullptr)
        return;
    m_sceneManager = m_root->createSceneManager();
    Ogre::Camera* camera = m_sceneManager->createCamera("TarvikCamera");
    camera->setNearClipDistance(0.1f);
    m_sceneManager->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
    Ogre::Viewport* viewport = m_renderWindow->addViewport(camera);
    viewport->setBackgroundColour(Ogre::ColourValue(Varn::GraphicsDeviceDx11::CLEAR_RED / 255.0f,
                                                    Varn::GraphicsDeviceDx11::CLEAR_GREEN / 255.0f,
                                                    Varn::GraphicsDeviceDx11::CLEAR_BLUE / 255.0f));
}

void TarvikApp::DestroyScene()
{
    if (m_sceneManager == nullptr)
        return;
    if (m_renderWindow != nullptr)
        m_renderWindow->removeAllViewports();
    m_root->destroySceneManager(m_sceneManager);
    m_sceneManager = nullptr;
}

void TarvikApp::InitResources()
{
    const Varn::Config* config = Varn::Config::Instance();
    int32_t workers = 3;
    bool resourceLog = false;
    if (config != nullptr)
    {
        config->GetValue("resource_workers_count", workers, 3);
        config->GetValue("resource_log", resourceLog, false);
    }
    if (Varn::enable_logs)
    {
        Varn::Log(
            Varn::UtfString::Format("#config resource_workers_count=%d", static_cast<int>(workers)).c_str(),
            VARN_SOURCE, __LINE__);
        Varn::Log(Varn::UtfString::Format("#config resource_log=%d", resourceLog ? 1 : 0).c_str(),
                  VARN_SOURCE, __LINE__);
    }
    // Every manager shares the one worker; the render thread joins it as the
    // GPU thread once it runs.
    m_resourceWorker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(workers));
    // Until the render thread exists, Ogre's calls (and so the render half of
    // material loads) are made on this thread.
    m_resourceWorker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());

    // Ogre's font manager, which reads the data's ".fontdef" scripts, belongs
    // to the overlay system: it must exist before the groups are parsed.
    if (m_root != nullptr && m_overlaySystem == nullptr)
        m_overlaySystem = new Ogre::OverlaySystem();
    SetOgreResourceLogging(resourceLog);

    // The game's loader: its materials also get the dissolve techniques.
    Varn::MaterialManager::CreateInstance(m_resourceWorker, new Tarvik::MaterialLoader());
    Varn::MeshManager::CreateInstance(m_resourceWorker);
    Varn::FontManager::CreateInstance(m_resourceWorker, new Varn::FontLoader());
    Varn::SkeletonResourceManager::CreateInstance(m_resourceWorker);
    Varn::PhysxMeshManager::CreateInstance(m_resourceWorker);
    Varn::LuaScriptManager::CreateInstance(m_resourceWorker);
    // With Ogre, the particle kit's emitters must be known before the
    // groups' ".particle" scripts are parsed.
    if (m_root != nullptr)
        Varn::ParticleManager::CreateInstance(m_resourceWorker, *m_root);
    else
        Varn::ParticleManager::CreateInstance(m_resourceWorker);
    LoadingManager::CreateInstance(m_resourceWorker);

    Varn::CompositorDescDb::CreateInstance();
    m_engineCompositorFactory = new Varn::EngineBuildingBlocksFactory();
    m_compositorFactory = new CompositorBuildingBlocksFactory();
    Varn::CompositorDescDb::SetEngineFactory(m_engineCompositorFactory.get());
    Varn::CompositorDescDb::GetInstance()->SetFactory(m_compositorFactory.get());
    // Before any compositor is built: its quad passes link the sets their
    // programs read when they set up.
    CreatePostProcessParams();
    Varn::NodeAnimationLibrary::CreateInstance();
    TowerDb::CreateInstance();
    FormationDb::CreateInstance();
    BuildingDb::CreateInstance();
    CampaignPatchDb::CreateInstance();
    CampaignsDb::CreateInstance()->SetLeaderboards(&Varn::UserServices::GetLeaderboards);
    DifficultyDb::CreateInstance();

    m_soundScriptLoader =
        Varn::IntrusivePtr<Varn::SoundScriptLoader>(new Varn::SoundScriptLoader(90.0f, m_soundLibrary.get()));
    m_blueprintsLoader = Varn::IntrusivePtr<Varn::EntityBlueprintsLoader>(
        new Varn::EntityBlueprintsLoader(200.0f, m_blueprints.get()));
    m_guiLoader = Varn::IntrusivePtr<Varn::GuiLoader>(new Varn::GuiLoader(90.0f));
    m_guiInstanceLoader = Varn::IntrusivePtr<Varn::GuiInstanceLoader>(new Varn::GuiInstanceLoader(200.0f));
    m_towerLoader = Varn::IntrusivePtr<TowerLoader>(new TowerLoader(90.0f));
    m_campaignLoader = Varn::IntrusivePtr<CampaignLoader>(new CampaignLoader(90.0f));
    m_campaignPatchLoader = Varn::IntrusivePtr<CampaignPatchLoader>(new CampaignPatchLoader(80.0f));
    m_formationLoader = Varn::IntrusivePtr<FormationLoader>(new FormationLoader(90.0f));
    m_buildingLoader = Varn::IntrusivePtr<BuildingLoader>(new BuildingLoader(90.0f));
    m_nodeAnimationLoader =
        Varn::IntrusivePtr<Varn::NodeAnimationLoader>(new Varn::NodeAnimationLoader(90.0f));
    m_difficultyLoader = Varn::IntrusivePtr<DifficultyLoader>(new DifficultyLoader(90.0f));
    // Compositor scripts come last of a group's scripts, once every texture
    // they name can be known.
    m_compositorLoader = Varn::IntrusivePtr<Varn::CompositorScriptLoader>(
        new Varn::CompositorScriptLoader(Varn::CompositorDescDb::GetInstance(), 1338.0f));
    m_compositorLoader->GetParser().AddListener(&ShadowPostprocess());

    if (m_root != nullptr)
    {
        // Loaders of one loading order parse a group's files in the order
        // they were registered.
        Ogre::ScriptLoader* const loaders[] = {
            m_guiLoader.get(),           m_guiInstanceLoader.get(), m_formationLoader.get(),
            m_buildingLoader.get(),      m_towerLoader.get(),       m_campaignLoader.get(),
            m_campaignPatchLoader.get(), m_blueprintsLoader.get(),  m_nodeAnimationLoader.get(),
            m_compositorLoader.get(),    m_difficultyLoader.get()};
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        for (Ogre::ScriptLoader* loader : loaders)
            groups._registerScriptLoader(loader);
        // Compositor scripts are the engine's own: Ogre's script compiler
        // would read the same files as scripts of its kind and refuse them.
        // Its pattern list has no remover; it is read when a group parses.
        if (Ogre::ScriptCompilerManager* compilers = Ogre::ScriptCompilerManager::getSingletonPtr())
        {
            auto& patterns = const_cast<Ogre::StringVector&>(compilers->getScriptPatterns());
            patterns.erase(std::remove(patterns.begin(), patterns.end(), Ogre::String("*.compositor")),
                           patterns.end());
        }
        // The sound loader also precaches once a group's scripts are read.
        m_soundScriptLoader->Register(groups);
    }
    if (Varn::enable_logs)
        Varn::Log("[#loading] TarvikApp::InitResources end.", VARN_SOURCE, __LINE__);
}

void TarvikApp::ShutdownResources()
{
    // Loads still queued for this thread would keep the managers waiting for
    // them forever.
    if (m_resourceWorker)
        m_resourceWorker->ProcessGpuTasks();
    if (m_root != nullptr)
    {
        Ogre::ScriptLoader* const loaders[] = {
            m_compositorLoader.get(),  m_nodeAnimationLoader.get(), m_blueprintsLoader.get(),
            m_formationLoader.get(),   m_buildingLoader.get(),      m_towerLoader.get(),
            m_campaignLoader.get(),    m_campaignPatchLoader.get(), m_guiLoader.get(),
            m_guiInstanceLoader.get(), m_difficultyLoader.get()};
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        for (Ogre::ScriptLoader* loader : loaders)
        {
            if (loader != nullptr)
                groups._unregisterScriptLoader(loader);
        }
        if (m_soundScriptLoader)
            m_soundScriptLoader->Unregister(groups);
    }

    TowerDb::DestroyInstance();
    FormationDb::DestroyInstance();
    BuildingDb::DestroyInstance();
    CampaignsDb::DestroyInstance();
    CampaignPatchDb::DestroyInstance();
    Varn::NodeAnimationLibrary::DestroyInstance();
    Varn::CompositorDescDb::DestroyInstance();
    Varn::CompositorDescDb::SetEngineFactory(nullptr);
    m_compositorFactory = nullptr;
    m_engineCompositorFactory = nullptr;
    Varn::ParticleManager::DestroyInstance();
    LoadingManager::DestroyInstance();
    Varn::PhysxMeshManager::DestroyInstance();
    Varn::LuaScriptManager::DestroyInstance();
    Varn::SkeletonResourceManager::DestroyInstance();
    Varn::MeshManager::DestroyInstance();
    Varn::FontManager::DestroyInstance();
    Varn::MaterialManager::DestroyInstance();
    DifficultyDb::DestroyInstance();
    // Ogre's fonts go with the overlay system, after the engine's fonts.
    delete m_overlaySystem;
    m_overlaySystem = nullptr;
}

void TarvikApp::LoadGui()
{
    m_guiLoader->SetLocalizationTarget(&m_guiTables);
    if (m_root == nullptr)
        return;
    // The screens are parsed with the game data, in "General".
    LoadGuiMaterials();
    // The tables are read: the language can be chosen ("gui/locale.kvp" is
    // found in "General").
    Varn::Dictionary::Instance()->Load();
    if (m_sceneManager != nullptr)
        m_guiPass.reset(new Varn::GuiRenderPass(m_sceneManager));
}

void TarvikApp::LoadGuiMaterials()
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    try
    {
        Varn::UtfString path = GetAppDirectory();
        Varn::NativeFileUtils::AppendPath(path, GAME_DATA_FOLDER);
        Varn::NativeFileUtils::AppendPath(path, MATERIALS_FOLDER);
        // The G-buffer programs have a group of their own, ready before any
        // material that the G-buffer techniques are made for.
        Varn::UtfString deferred = path;
        Varn::NativeFileUtils::AppendPath(deferred, DEFERRED_PROGRAMS_FOLDER);
        if (Varn::NativeFileUtils::IsDirectory(deferred))
        {
            if (!groups.resourceGroupExists(DEFERRED_PROGRAMS_GROUP))
                groups.createResourceGroup(DEFERRED_PROGRAMS_GROUP, false);
            groups.addResourceLocation(deferred.c_str(), "FileSystem", DEFERRED_PROGRAMS_GROUP);
            groups.initialiseResourceGroup(DEFERRED_PROGRAMS_GROUP);
        }
        // Textures and fonts that materials name without their folder, the
        // particle effects' among them: indexed only, never parsed (their
        // scripts are parsed once, in "General").
        if (!groups.resourceGroupExists(UNQUALIFIED_NAMES_GROUP))
        {
            groups.createResourceGroup(UNQUALIFIED_NAMES_GROUP);
            Varn::UtfString particles = path;
            Varn::NativeFileUtils::AppendPath(particles, "particles");
            for (const Varn::UtfString& folder : {path, particles, Varn::UtfString(SYSTEM_FONT_FOLDER),
                                                  Varn::UtfString(SYSTEM_FALLBACK_FONT_FOLDER)})
            {
                if (Varn::NativeFileUtils::IsDirectory(folder))
                    groups.addResourceLocation(folder.c_str(), "FileSystem", UNQUALIFIED_NAMES_GROUP);
            }
        }
        // The sample data names its meshes, skeletons, physics meshes and
        // videos by their path below their top folder ("sample_cube.mesh"
        // for models/sample_cube.mesh): those folders are indexed, and their
        // engine resources filed, under such names too. Never initialised:
        // their scripts are parsed once, in "General".
        if (!groups.resourceGroupExists(FOLDER_NAMES_GROUP))
        {
            groups.createResourceGroup(FOLDER_NAMES_GROUP);
            for (const char* folder : FOLDER_NAMED_FOLDERS)
            {
                Varn::UtfString root = GetAppDirectory();
                Varn::NativeFileUtils::AppendPath(root, GAME_DATA_FOLDER);
                Varn::NativeFileUtils::AppendPath(root, folder);
                if (Varn::NativeFileUtils::IsDirectory(root))
                    groups.addResourceLocation(root.c_str(), "FileSystem", FOLDER_NAMES_GROUP, true);
            }
            if (VersionedMapMaterialConverter* listener = m_vfs ? m_vfs->GetResourceListener() : nullptr)
                listener->CreateGroupResources(FOLDER_NAMES_GROUP);
        }
    }
    catch (const std::exception& error)
    {
        Varn::Log((Varn::UtfString("Error: materials not loaded: ") + error.what()).c_str(), VARN_SOURCE,
                  __LINE__);
    }
    // The game data, "General": materials, screens, blueprints, scripts.
    // Before any sound script is parsed (and its sounds precached), the
    // recorded WAV headers spare reading them.
    if (m_vfs)
        m_vfs->MountData(
            GetAppDirectory(),
            [this]()
            {
                if (m_soundLibrary)
                    m_soundLibrary->LoadMetadataPrecache("sound/scripts/sound_metadata.kvp");
            },
            // The fonts load here, on the thread that holds the
            // GL context, as soon as their definitions are
            // parsed and before any screen lays text out; their
            // materials get the GUI's programs. (The group's
            // resource loading that follows would load them
            // through the worker, whose waited loads from this
            // thread make their textures on a pool thread, where
            // GL has no context: text would draw as blocks.)
            []()
            {
                if (Varn::FontManager* fonts = Varn::FontManager::GetInstance())
                {
                    for (const Varn::IntrusivePtr<Varn::Font>& font : fonts->CreateFromOgre())
                        Varn::GuiManager::Instance()->LoadShaders(font);
                }
            });
    // Then the workshop items and downloadable content installed already;
    // later ones are mounted from the menu.
    if (m_vfs)
    {
        m_vfs->WatchWorkshopItems();
        m_vfs->WatchDlc();
    }

    // Items find their materials among the engine's: every GUI material of
    // the scripts becomes one, loaded on this thread at a frame's end.
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (materials == nullptr)
        return;
    Varn::Vector<Varn::UtfString> names;
    for (const auto& entry : Ogre::MaterialManager::getSingleton().getResourceIterator())
    {
        const Ogre::String& name = entry.second->getName();
        if (name.rfind("gui/", 0) == 0)
            names.push_back(Varn::UtfString(name.c_str()));
    }
    for (const Varn::UtfString& name : names)
    {
        if (Varn::IntrusivePtr<Varn::Material> material = materials->Create(name))
            materials->LoadAsync(Varn::IntrusivePtr<Varn::Resource>(material.get()));
    }
}

void TarvikApp::LoadGameData()
{
    if (m_root == nullptr || !m_vfs)
        return;
    // The surface materials every world's physics is made with.
    Varn::PhysicsPhysx::LoadMaterials(Varn::UtfString(PHYSICS_MATERIALS_FILE));
    if (Varn::enable_logs && m_blueprints)
        Varn::Log(Varn::UtfString::Format("Entity blueprints loaded: %u",
                                          static_cast<unsigned>(m_blueprints->GetBlueprints().size()))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
}

void TarvikApp::UnloadGui()
{
    Varn::GuiManager::DestroyInstance();
}

bool TarvikApp::LoadConfiguration()
{
    Varn::IntrusivePtr<Varn::Config> live = Varn::Config::Acquire();

    // The installation's configuration. Without it the game cannot know its
    // settings: start-up fails rather than running on guesses.
    Varn::UtfString path = GetAppDirectory();
    Varn::NativeFileUtils::AppendPath(path, "conf");
    Varn::NativeFileUtils::AppendPath(path, Varn::UtfString("initial_config_") + PLATFORM_NAME + ".cfg");
    Varn::NativeFilePosix file;
    if (file.Open(path, Varn::NativeFilePosix::MODE_READ) != 1)
    {
        const Varn::UtfString message = "Cannot open the initial configuration file " + path;
        Varn::Log(message.c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    Varn::Config& initial = GetInitialConfig();
    initial.Clear();
    Varn::Config::Load(initial, file);
    file.Close();
    live->CopyValues(initial);

    live->RegisterCallback("mouse_sensitivity",
                           [](const Varn::UtfString& value)
                           {
                               Varn::InputContextWin32* input = Varn::InputContextWin32::Instance();
                               if (Varn::Mouse* mouse = input ? input->GetMouse() : nullptr)
                                   mouse->SetSensitivity(Varn::Config::ParseFloat(value));
                           });

    // The user's own settings and, on a developer's machine, the developer
    // file. A missing package simply has no streams.
    Varn::SaveResult package =
        Varn::SaveInterface::LoadPackage(CONFIG_PACKAGE, APP_SAVE_MODE, MakeDefaultSaveUser()).get();
    Varn::NamedMemoryStream* user = Varn::StreamRegistry::GetOrCreate(package.streams, USER_CONFIG_STREAM);
    if (user != nullptr)
        Varn::Config::Load(*live, *user);
    AddConfigProxies(*live, package.streams, GetArgs());
    return true;
}

} // namespace Tarvik

Varn::ApplicationAbstract* CreateApplication()
{
    Tarvik::TarvikApp* application = new Tarvik::TarvikApp();
    if (application != nullptr)
        application->SetDescription(
            Varn::ApplicationDesc("Zentaph", TARVIK_REVISION, Tarvik::TARVIK_STORE_APP_ID, 1, 0));
    return application;
}
