#include "tarvik/app/TarvikApp.h"

#include "tarvik/app/InitState.h"
#include "tarvik/app/Revision.h"
#include "tarvik/client/DeveloperConfigProxy.h"
#include "varn/app/config/AppArgsConfigProxy.h"
#include "varn/app/config/VideoSettings.h"
#include "varn/app/console/Console.h"
#include "varn/application/ApplicationMain.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/dx11/GraphicsDeviceDx11.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/input/Controller.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/net/win32/NetworkWin32.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/save/SaveInterface.h"
#include "varn/sound/SoundSettings.h"

#include <OgreCamera.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreViewport.h>

#include <exception>

namespace Tarvik
{
namespace
{
// The save package of the user's configuration and its streams.
const char* const CONFIG_PACKAGE = "config";
const char* const USER_CONFIG_STREAM = "config.cfg";
const char* const DEVELOPER_CONFIG_STREAM = "developer.cfg";
// The resource group of the screens in the data's "gui" folder.
const char* const GUI_RESOURCE_GROUP = "GUI";
// How the save back end is asked to handle the package.
constexpr int32_t SAVE_MODE = 2;
// The game's application id in the store; it turns the user services on.
constexpr uint32_t TARVIK_STORE_APP_ID = 731200;

// Keys that describe one run and are never kept in the user's configuration.
const char* const PER_RUN_KEYS[] = {"map", "start_point", "benchmark_name", "campaign_name",
                                    "benchmark_autoplay"};

// The swap does not always wait for the display (Xvfb refuses a swap
// interval), so the main loop is held to at most this frame rate rather than
// spinning a core.
constexpr int64_t UNPACED_FRAMES_PER_SECOND = 60;

// The save user of the configuration package: nobody in particular.
Varn::UserWithAttributes MakeDefaultSaveUser()
{
    return Varn::UserWithAttributes();
}

// The reference the user's configuration is saved against: what the
// installation ships, with the per-run keys as they are now, so that neither
// shipped values nor per-run values are written.
Varn::Config MakeUserConfigReference(const Varn::Config& initial, const Varn::Config& live)
{
    Varn::Config reference(initial);
    for (const char* key : PER_RUN_KEYS)
    {
        Varn::UtfString value;
        if (live.GetString(key, value, Varn::UtfString()))
            reference.Set(key, value);
    }
    return reference;
}
} // namespace

TarvikApp::TarvikApp() : m_lastFrameEnd(0) {}

TarvikApp::~TarvikApp() = default;

Varn::Config& TarvikApp::GetInitialConfig()
{
    static Varn::Config initial;
    return initial;
}

bool TarvikApp::OnInit()
{
    Varn::NetworkWin32::Startup();
    if (!LoadConfiguration())
        return false;

    Varn::Config* config = Varn::Config::Instance();
    config->GetValue("show_assert_dialog", Varn::show_assert_dialog, false);
    config->GetValue("show_crash_dialog", Varn::show_crash_dialog, true);
    config->GetValue("enable_logs", Varn::enable_logs, true);
    bool ignoreControllerChanges = false;
    config->GetValue("ignore_controller_changes", ignoreControllerChanges, false);
    if (Varn::InputContextWin32* input = Varn::InputContextWin32::Instance())
        input->SetIgnoreDeviceChanges(ignoreControllerChanges);

    InitServices();
    // The game cannot run without its window: start-up fails when there is none.
    Varn::PTree videoOptions;
    if (!CreateRenderWindow(Varn::VideoSettings::FromConfig(*config, videoOptions)))
        return false;
    CreateScene();
    InitAudio(Varn::SoundSettings());
    Varn::Console::Instance().Init();
    // Every entity record gets its field list before anything reads blueprints.
    Varn::RegisterEntityTypes();
    CreateResourceManagers(*config);
    LoadGui();

    m_stateMachine = Varn::IntrusivePtr<Varn::AppMsm>(new Varn::AppMsm());
    m_stateMachine->Start(Varn::IntrusivePtr<Varn::AppState>(new InitState()));
    m_lastFrameEnd = ReadCounter();
    return true;
}

void TarvikApp::OnShutdown()
{
    // Every state leaves (and its thread ends) before the configuration that
    // the states read goes away.
    m_stateMachine = nullptr;
    UnloadGui();
    DestroyResourceManagers();
    DestroyScene();
    SaveUserConfiguration();
    Varn::Config::Release();
    Varn::Console::Instance().Shutdown();
    Varn::NetworkWin32::Shutdown();
}

void TarvikApp::Update(float dt)
{
    if (m_stateMachine)
        m_stateMachine->Update(dt);
    if (m_root != nullptr && m_renderWindow != nullptr)
    {
        try
        {
            m_root->renderOneFrame(dt);
        }
        catch (const std::exception& error)
        {
            Varn::Log((Varn::UtfString("Frame not rendered: ") + error.what()).c_str(), VARN_SOURCE,
                      __LINE__);
        }
    }

    const int64_t due = m_lastFrameEnd + COUNTER_FREQUENCY / UNPACED_FRAMES_PER_SECOND;
    int64_t now = ReadCounter();
    if (now < due)
    {
        Varn::AppStateClock::Default().SleepFor((due - now) * (1000000000 / COUNTER_FREQUENCY));
        now = ReadCounter();
    }
    m_lastFrameEnd = now;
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

void TarvikApp::CreateResourceManagers(const Varn::Config& config)
{
    int32_t workers = 3;
    bool resourceLog = false;
    config.GetValue("resource_workers_count", workers, 3);
    config.GetValue("resource_log", resourceLog, false);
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
    Varn::SkeletonResourceManager::CreateInstance(m_resourceWorker);
    Varn::PhysxMeshManager::CreateInstance(m_resourceWorker);
}

void TarvikApp::DestroyResourceManagers()
{
    Varn::PhysxMeshManager::DestroyInstance();
    Varn::SkeletonResourceManager::DestroyInstance();
    // The worker's threads run what is still queued before they end.
    m_resourceWorker = nullptr;
}

void TarvikApp::LoadGui()
{
    Varn::GuiDatabase::CreateInstance();
    m_guiLoader = Varn::IntrusivePtr<Varn::GuiLoader>(new Varn::GuiLoader(90.0f));
    m_guiInstanceLoader = Varn::IntrusivePtr<Varn::GuiInstanceLoader>(new Varn::GuiInstanceLoader(200.0f));
    m_guiLoader->SetLocalizationTarget(&m_guiTables);
    if (m_root == nullptr)
        return;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups._registerScriptLoader(m_guiLoader.get());
    groups._registerScriptLoader(m_guiInstanceLoader.get());

    Varn::UtfString path = GetAppDirectory();
    Varn::NativeFileUtils::AppendPath(path, "gui");
    try
    {
        groups.createResourceGroup(GUI_RESOURCE_GROUP);
        groups.addResourceLocation(path.c_str(), "FileSystem", GUI_RESOURCE_GROUP, true);
        // Text definitions look their styles up while they load.
        if (Ogre::DataStreamPtr styles =
                groups.openResource("styles.kvp", GUI_RESOURCE_GROUP, nullptr, false))
        {
            Varn::OgreDataStream stream(styles);
            Varn::GuiDatabase::Instance()->LoadStylesFromStream(stream);
        }
        groups.initialiseResourceGroup(GUI_RESOURCE_GROUP);
    }
    catch (const std::exception& error)
    {
        Varn::Log((Varn::UtfString("Error: GUI data not loaded: ") + error.what()).c_str(), VARN_SOURCE,
                  __LINE__);
    }
}

void TarvikApp::UnloadGui()
{
    if (m_root != nullptr && m_guiLoader)
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups._unregisterScriptLoader(m_guiInstanceLoader.get());
        groups._unregisterScriptLoader(m_guiLoader.get());
    }
    m_guiInstanceLoader = nullptr;
    m_guiLoader = nullptr;
    Varn::GuiDatabase::DestroyInstance();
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
        Varn::SaveInterface::LoadPackage(CONFIG_PACKAGE, SAVE_MODE, MakeDefaultSaveUser()).get();
    Varn::NamedMemoryStream* user = Varn::StreamRegistry::GetOrCreate(package.streams, USER_CONFIG_STREAM);
    if (user != nullptr)
        Varn::Config::Load(*live, *user);
    if (Varn::NamedMemoryStream* developer =
            Varn::StreamRegistry::Find(package.streams, DEVELOPER_CONFIG_STREAM))
    {
        developer->Seek(0, 0);
        live->AddProxy(Varn::IntrusivePtr<Varn::ConfigProxyInterface>(new DeveloperConfigProxy(*developer)));
    }
    live->AddProxy(Varn::IntrusivePtr<Varn::ConfigProxyInterface>(new Varn::AppArgsConfigProxy(GetArgs())));
    return true;
}

void TarvikApp::SaveUserConfiguration()
{
    Varn::Config* live = Varn::Config::Instance();
    if (live == nullptr)
        return;
    Varn::StreamRegistry::StreamList streams;
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(streams, USER_CONFIG_STREAM);
    const Varn::Config reference = MakeUserConfigReference(GetInitialConfig(), *live);
    bool written = stream != nullptr && Varn::Config::Save(*live, *stream, &reference);
    if (written)
    {
        const Varn::SaveResult result =
            Varn::SaveInterface::StorePackage(CONFIG_PACKAGE, streams, SAVE_MODE, MakeDefaultSaveUser())
                .get();
        written = result.status == Varn::SaveResult::STATUS_SUCCESS;
    }
    if (!written && Varn::enable_logs)
        Varn::Log("Error: Unable to save user config file!", VARN_SOURCE, __LINE__);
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
