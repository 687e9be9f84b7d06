#include "tarvik/app/MenuState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/Overlays.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/SceneFiles.h"
#include "tarvik/gameplay/SceneParams.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "tarvik/menu/MenuEarth.h"
#include "tarvik/menu/MainMenuScreen.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/MenuOverlay.h"
#include "tarvik/menu/MissionSelect.h"
#include "tarvik/menu/screen/AboutScreen.h"
#include "tarvik/menu/screen/AchievementsScreen.h"
#include "tarvik/menu/screen/CampaignList.h"
#include "tarvik/menu/screen/ControlsScreen.h"
#include "tarvik/menu/screen/CreditsScreen.h"
#include "tarvik/menu/screen/CustomScenario.h"
#include "tarvik/menu/screen/CustomerSupport.h"
#include "tarvik/menu/screen/CustomizeShipMenuScreen.h"
#include "tarvik/menu/screen/DifficultiesMenuScreen.h"
#include "tarvik/menu/screen/DownloadContentScreen.h"
#include "tarvik/menu/screen/ExtraCampaignMissionSelect.h"
#include "tarvik/menu/screen/ExtraContent.h"
#include "tarvik/menu/screen/GammaSizeScreen.h"
#include "tarvik/menu/screen/HelpAndOptionsScreen.h"
#include "tarvik/menu/screen/HowToPlayScreen.h"
#include "tarvik/menu/screen/IntroScreen.h"
#include "tarvik/menu/screen/LeaderboardsScreen.h"
#include "tarvik/menu/screen/OutroScreen.h"
#include "tarvik/menu/screen/PlayerSelectScreen.h"
#include "tarvik/menu/screen/ResetCampaignScreen.h"
#include "tarvik/menu/screen/SettingsMenuScreen.h"
#include "tarvik/physics/CollisionGroups.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/LightProxy.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiScene.h"
#include "varn/menu/Menu.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/Physics.h"
#include "varn/sound/SoundLibrary.h"

#include <chrono>
#include <thread>

namespace Tarvik
{
namespace
{
const char* const COMMON_PRECACHE = "scripts/precache/precache.kvp";
const char* const MENU_OVERLAY = "gui/menu/menu_overlay";
const char* const HUD = "gui/hud/hud";
const char* const MATERIAL_SCRIPTS[] = {"materials/scripts/gui_hud_unit_icons.material",
                                        "materials/scripts/particles_atlas.material"};
// A mouse move of at least this much (normalised units, in any direction)
// is a use of the mouse.
constexpr float MOUSE_MOVE_THRESHOLD = 0.01f;

template <class T>
uint64_t MaskOf()
{
    return Varn::Component<T>::s_type.mask;
}

void LogIf(const Varn::UtfString& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// The definition's materials, each once.
void AddDefinitionMaterials(const char* name, Varn::Vector<Varn::UtfString>& out)
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(name))
        return;
    Varn::Vector<Varn::UtfString> names;
    database->GetDefinition(name)->CollectMaterials(names);
    for (const Varn::UtfString& material : names)
        if (std::find(out.begin(), out.end(), material) == out.end())
            out.push_back(material);
}
} // namespace

const char* const MenuState::MENU_MAP = "menu_main";
const char* const MenuState::MENU_CAMERA = "camera_0";

MenuState::MenuState(PlayerInfoCollection& players, const Varn::UtfString& startScreen)
    : Varn::InputListener(512), m_menu(), m_guiScene(), m_rendering(nullptr), m_frameParity(0),
      m_startScreen(startScreen), m_players(players), m_contactNotify(),
      m_sceneParams(std::make_unique<SceneParams>()), m_world(), m_earth(), m_menuOverlay(),
      m_camera(nullptr), m_backgroundOffset(0.0f), m_lastInputDevice(Varn::ControllerId::Invalid()),
      m_missionListManager(TarvikApp::GetEntityBlueprints()), m_scenePrecache(), m_commonPrecache(),
      m_focus(true), m_entered(false)
{
    RegisterHandler(Varn::GetTypeId<PlayerInfoCollectionHasChangedMsg>(),
                    [this](Varn::Cms::Message&) { OnPlayerInfoCollectionHasChanged(); });
    TrackFocus(m_focus);
}

MenuState::~MenuState()
{
    LeaveAndJoin();
}

int32_t MenuState::GetPlatform() const
{
    return TarvikApp::GetPlatform();
}

// ---- entry ----------------------------------------------------------------------------------------

void MenuState::OnEnter()
{
    m_scenePrecache.reset(new ScenePrecache("ScenePrecache"));
    m_commonPrecache.reset(new ScenePrecache("CommonPrecache"));
    LoadSceneData();
    CreateWorld();
    m_world->CreateRootNodeEntity(Varn::Math::Transform{m_sceneParams->GetCameraInitialOrientation(),
                                                        m_sceneParams->GetCameraInitialPosition(),
                                                        Varn::Math::Vector3<float>(1.0f, 1.0f, 1.0f)});
    float width = 1280.0f;
    float height = 720.0f;
    if (std::shared_ptr<RenderWindowAccess> window = GetRenderWindowAccess())
    {
        width = static_cast<float>(window->GetWidth());
        height = static_cast<float>(window->GetHeight());
    }
    // The menu cannot be shown without its scene: the game ends with the
    // failed-run code instead of reading on without a camera.
    if (!LoadSceneEntities())
        return;
    ReadCameraAnchors();
    if (!FindCamera())
        return;
    if (height > 0.0f)
        m_camera->SetAspectRatio(width / height);
    m_camera->SetNearClip(m_sceneParams->m_cameraNearClip);
    m_camera->SetFarClip(m_sceneParams->m_cameraFarClip);
    m_earth.reset(new MenuEarth(*m_world));
    if (Varn::Node* node = m_world->GetNode(m_camera->GetEntity()))
    {
        node->SetTransform(
            Varn::Math::Transform{m_mainAnchor.orientation, m_mainAnchor.position, m_mainAnchor.scale});
        node->Update();
    }

    m_guiScene = std::make_shared<Varn::GuiScene>(true);
    m_guiScene->SetScreenSize(Varn::Math::Vector2<float>(width, height));
    CreateMenu();
    if (Overlays* overlays = Overlays::Get())
        overlays->SetScene(m_guiScene.get());
    m_scenePrecache->Precache(m_world->GetEntityBlueprints());

    Varn::Vector<Varn::IdString> precache;
    static_cast<Menu&>(*m_menu).CollectPrecacheResources(precache);
    Varn::Vector<Varn::UtfString> guiMaterials;
    for (const Varn::IdString id : precache)
        guiMaterials.push_back(id.GetString());
    AddDefinitionMaterials(MENU_OVERLAY, guiMaterials);
    Varn::Vector<Varn::IntrusivePtr<Varn::Resource>> guiWaiting;
    RequestMaterials(guiMaterials, guiWaiting, true);
    m_menu->ShowScreen(m_startScreen);
    for (const char* script : MATERIAL_SCRIPTS)
        PreloadMaterialScript(script);

    if (!WaitForResources(m_scriptMaterials, 52) ||
        !WaitUntil(30, [this] { return m_scenePrecache->IsReady(); }) || !WaitForResources(guiWaiting, 33))
        return;
    Varn::Vector<Varn::UtfString> hudMaterials;
    AddDefinitionMaterials(HUD, hudMaterials);
    Varn::Vector<Varn::IntrusivePtr<Varn::Resource>> hudWaiting;
    RequestMaterials(hudMaterials, hudWaiting, false);
    if (!WaitForResources(hudWaiting, 50))
        return;

    m_menuOverlay.reset(new MenuOverlay(*m_menu, *m_guiScene));
    LogIf("MenuState entered; precache ended.", __LINE__);
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->AddInputListener(this);
    m_entered = true;
}

void MenuState::LoadSceneData()
{
    const Varn::UtfString path =
        Mission::GetGameDataPath(Mission::FindMapDirectory(MENU_MAP, Varn::UtfString()), MENU_MAP);
    if (Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(path + ".game"))
        if (!SceneFiles::ReadSceneParams(*stream, *m_sceneParams))
            LogIf("Loading scene params " + path + " failed.", __LINE__);
    if (Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(path + ".precache"))
    {
        if (!SceneFiles::ReadPrecache(*stream, *m_scenePrecache))
            LogIf("Loading scene precache " + path + " failed.", __LINE__);
        m_scenePrecache->ResolveMapPaths(MENU_MAP, TarvikApp::GetDataVersion());
    }
    // Read as the level's is; the menu does not precache it.
    if (Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(COMMON_PRECACHE))
        if (!SceneFiles::ReadPrecache(*stream, *m_commonPrecache))
            LogIf(Varn::UtfString("Loading common precache ") + COMMON_PRECACHE + " failed.", __LINE__);
}

void MenuState::CreateWorld()
{
    m_contactNotify.reset(new TarvikContactNotify());
    Varn::WorldSetup setup;
    setup.contactCallback = m_contactNotify.get();
    setup.blueprints = TarvikApp::GetEntityBlueprints();
    setup.worldBox = m_sceneParams->m_boundingBox;
    m_world = Varn::IntrusivePtr<World>(new World(setup, *m_sceneParams));
    RegisterNode(m_world.get());
    RegisterNode(m_contactNotify.get());
    if (Varn::Physics* physics = m_world->GetPhysics())
        LoadCollisionMatrix(*physics, COLLISION_MATRIX_FILE);
    m_world->Init();
    Varn::Physics::CreateMaterials(Varn::IntrusivePtr<Varn::Physics>(m_world->GetPhysics()));
    m_contactNotify->Attach(m_world.get());
}

bool MenuState::LoadSceneEntities()
{
    const Varn::UtfString path =
        Mission::GetGameDataPath(Mission::FindMapDirectory(MENU_MAP, Varn::UtfString()), MENU_MAP) +
        ".entities";
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(path);
    if (!stream)
    {
        GiveUpAndQuit("the menu scene has no entities file " + path, VARN_SOURCE, __LINE__);
        return false;
    }
    Mission::ReadLevelEntities(*m_world, *stream, path);
    return true;
}

Varn::Entity MenuState::FindNamedEntity(const char* name) const
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Varn::Vector<Varn::Entity> named;
    state->GetEntities(named, MaskOf<Varn::IdComp>());
    for (const Varn::Entity entity : named)
    {
        const Varn::IdComp* id = state->Get<Varn::IdComp>(entity);
        if (id != nullptr && id->m_name == name)
            return entity;
    }
    return Varn::Entity();
}

void MenuState::ReadCameraAnchors()
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Varn::Vector<Varn::Entity> named;
    state->GetEntities(named, MaskOf<Varn::IdComp>());
    for (const Varn::Entity entity : named)
    {
        const Varn::IdComp* id = state->Get<Varn::IdComp>(entity);
        MenuCameraTransform* anchor = nullptr;
        if (id->m_name == MenuCamera::MISSION_SELECT_MARKER)
            anchor = &m_missionSelectAnchor;
        else if (id->m_name == MenuCamera::MAIN_MARKER)
            anchor = &m_mainAnchor;
        Varn::Node* node = anchor != nullptr ? m_world->GetNode(entity) : nullptr;
        if (node == nullptr)
            continue;
        const Varn::Math::Transform derived = node->UpdateAndGetDerivedTransform();
        anchor->orientation = derived.orientation;
        anchor->position = derived.position;
        anchor->scale = derived.scale;
        MenuCamera::ToCameraOrientation(*anchor);
    }
}

bool MenuState::FindCamera()
{
    m_camera = nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Varn::Vector<Varn::Entity> cameras;
    state->GetEntities(cameras, MaskOf<Varn::CameraComp>());
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    for (const Varn::Entity entity : cameras)
    {
        Varn::CameraProxy* proxy = proxies != nullptr ? proxies->GetCameraProxy(entity) : nullptr;
        if (proxy != nullptr && proxy->GetName() == MENU_CAMERA)
        {
            m_camera = proxy;
            return true;
        }
    }
    GiveUpAndQuit(Varn::UtfString("the menu scene has no camera ") + MENU_CAMERA, VARN_SOURCE, __LINE__);
    return false;
}

void MenuState::CreateMenu()
{
    Menu* menu = new Menu(*m_guiScene, true, m_world->GetEntityManager());
    menu->SetLogName("MenuState");
    m_menu = menu;
    // The front end's screens in their order.
    const Varn::SharedPtr<MainMenuScreen> mainMenu =
        Varn::MakeShared<MainMenuScreen>(*this, m_players, m_earth.get(), m_missionListManager);
    // The main menu sends from a node of its own on the state's router.
    RegisterNode(mainMenu.get());
    m_menu->AddScreen(mainMenu);
    for (const char* name : {GammaSizeScreen::BOTH, GammaSizeScreen::GAMMA, GammaSizeScreen::SCREEN_SIZE})
        m_menu->AddScreen(Varn::MakeShared<GammaSizeScreen>(name));
    m_menu->AddScreen(Varn::MakeShared<IntroScreen>(m_players, *this));
    m_menu->AddScreen(Varn::MakeShared<OutroScreen>(m_players, *this));
    m_menu->AddScreen(Varn::MakeShared<MissionSelect>(*this, m_earth.get(), m_missionListManager, m_players));
    m_menu->AddScreen(Varn::MakeShared<CustomizeShipMenuScreen>(m_players, *this, m_lastInputDevice));
    m_menu->AddScreen(Varn::MakeShared<SettingsMenuScreen>(*m_guiScene, *this, m_players, false));
    m_menu->AddScreen(Varn::MakeShared<HelpAndOptionsScreen>(MainMenuScreen::NAME, m_players, false));
    m_menu->AddScreen(Varn::MakeShared<ResetCampaignScreen>(*this, m_players));
    const Varn::SharedPtr<ControlsScreen> controls = Varn::MakeShared<ControlsScreen>(*this, m_players);
    // The editor hears of changed bindings on the state's router.
    RegisterNode(controls.get());
    m_menu->AddScreen(controls);
    m_menu->AddScreen(Varn::MakeShared<PlayerSelectScreen>(*this, m_players));
    m_menu->AddScreen(Varn::MakeShared<LeaderboardsScreen>(m_players));
    m_menu->AddScreen(Varn::MakeShared<HowToPlayScreen>());
    m_menu->AddScreen(Varn::MakeShared<AboutScreen>());
    m_menu->AddScreen(Varn::MakeShared<CustomerSupport>());
    m_menu->AddScreen(Varn::MakeShared<CreditsScreen>());
    m_menu->AddScreen(Varn::MakeShared<DownloadContentScreen>());
    m_menu->AddScreen(Varn::MakeShared<AchievementsScreen>());
    m_menu->AddScreen(Varn::MakeShared<ExtraContent>(*this, m_players));
    m_menu->AddScreen(Varn::MakeShared<CampaignList>(*this, m_players));
    const Varn::SharedPtr<CustomScenario> workshop = Varn::MakeShared<CustomScenario>(*this, m_players);
    // Workshop callbacks and popup answers reach the screen on the state's router.
    RegisterNode(workshop.get());
    m_menu->AddScreen(workshop);
    m_menu->AddScreen(Varn::MakeShared<ExtraCampaignMissionSelect>(*this, m_players));
    m_menu->AddScreen(Varn::MakeShared<ControlsKeyboardScreen>());
    m_menu->AddScreen(Varn::MakeShared<ControlsPadScreen>());
    m_menu->AddScreen(Varn::MakeShared<ControlsPadScreenAsian>());
    m_menu->AddScreen(Varn::MakeShared<DifficultyMenuScreen>(m_players, *this));
    OnPlayerInfoCollectionHasChanged();
}

void MenuState::RequestMaterials(const Varn::Vector<Varn::UtfString>& names,
                                 Varn::Vector<Varn::IntrusivePtr<Varn::Resource>>& waiting, bool logMissing)
{
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (materials == nullptr)
        return;
    for (const Varn::UtfString& name : names)
    {
        const uint32_t handle = Varn::ResourceManager::MakeHandle(name);
        Varn::IntrusivePtr<Varn::Resource> material = materials->Find(handle);
        if (!material)
        {
            if (logMissing)
                LogIf("Error : (MenuPrecache) There is no such GuiMaterial " + name, __LINE__);
            continue;
        }
        materials->LoadAsync(material);
        if (!material->IsLoaded())
            waiting.push_back(material);
    }
}

void MenuState::PreloadMaterialScript(const Varn::UtfString& path)
{
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(path);
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (!stream || materials == nullptr)
        return;
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree);
    reader.Read(*stream);
    for (const auto& node : tree)
    {
        if (node.first != "material")
            continue;
        const Varn::UtfString& value = node.second.Value();
        const size_t end = value.find_first_of(" :");
        if (end == Varn::UtfString::npos)
            continue;
        Varn::IntrusivePtr<Varn::Resource> material =
            materials->LoadAsync(Varn::ResourceManager::MakeHandle(value.substr(0, end)));
        if (material && !material->IsLoaded())
            m_scriptMaterials.push_back(material);
    }
}

bool MenuState::WaitUntil(int32_t periodMs, const std::function<bool()>& done)
{
    auto wake = std::chrono::steady_clock::now();
    while (!done())
    {
        // A stop (the game quits, or the controller watch moves on) ends the wait.
        if (IsLeaveRequested())
            return false;
        wake += std::chrono::milliseconds(periodMs);
        std::this_thread::sleep_until(wake);
    }
    return !IsLeaveRequested();
}

bool MenuState::WaitForResources(const Varn::Vector<Varn::IntrusivePtr<Varn::Resource>>& resources,
                                 int32_t periodMs)
{
    for (const Varn::IntrusivePtr<Varn::Resource>& resource : resources)
        if (!WaitUntil(periodMs, [&resource] { return resource->IsLoaded(); }))
            return false;
    return true;
}

// ---- tick -----------------------------------------------------------------------------------------

void MenuState::OnUpdate(float seconds)
{
    DispatchEvents();
    // Bound console lines run on the menu's thread, as in the game; presses
    // made in the menu never wait for the game to start.
    Varn::Console::Instance().DispatchBindings();
    if (!m_entered)
        return;
    if (m_rendering == nullptr)
    {
        m_rendering = RenderingState::Acquire(this);
        if (m_rendering != nullptr)
            m_rendering->SetScene(m_world->GetSceneParams(), "one_player",
                                  Varn::IntrusivePtr<Varn::GraphicsScene>(m_world->GetGraphicsScene()));
        return;
    }
    if (!m_rendering->IsInitialized())
        return;
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->UpdatePlatform(seconds, true);
    // Workshop items and downloadable content reported meanwhile are mounted
    // on the render thread, which makes Ogre's calls.
    if (const Varn::IntrusivePtr<Vfs> vfs = TarvikApp::GetVfs())
    {
        if (vfs->HasPendingContent())
            m_rendering->QueueGeneric(
                [vfs](RenderingState&)
                {
                    vfs->MountPendingWorkshopItems();
                    vfs->MountPendingDlc();
                });
    }
    UpdateCamera(seconds);
    m_world->RunEnginePass(World::EnginePass::NODE, seconds);
    m_world->Update(seconds);
    if (m_menuOverlay)
        m_menuOverlay->Update();
    UpdateGui(seconds);
    m_world->SubmitGraphicsPacket(seconds, seconds);
    m_frameParity ^= 1;

    Varn::UtfString benchmark;
    bool autoplay = false;
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetString("benchmark_name", benchmark, Varn::UtfString());
        config->GetValue("benchmark_autoplay", autoplay, false);
    }
    if (!benchmark.empty() && !autoplay)
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
            application->RequestQuit();
}

void MenuState::UpdateGui(float seconds)
{
    m_guiScene->SetScreenSize(m_rendering->GetScreenSize());
    m_menu->Update(seconds, m_guiScene->GetLastTransforms());
    static_cast<Menu&>(*m_menu).WriteRequestedTree();
    // The sounds the screens' scripts queued play from this thread.
    if (Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary())
        sounds->ProcessQueue();
    // The menu has no world camera: the sound panel's markers see the
    // view through the identity.
    if (Overlays* overlays = Overlays::Get())
        overlays->Update(m_guiScene.get(), seconds, Varn::GuiMatrix4(), Varn::GuiMatrix4());
    if (Varn::GuiSceneState* frame = m_rendering->LockGuiFrameForWrite())
    {
        m_guiScene->Update(seconds, *frame);
        DebugOverlayInjector::GetInstance().WriteFrame(seconds, *frame, *m_guiScene, nullptr);
        m_rendering->UnlockGuiFrameWrite(frame);
    }
}

void MenuState::UpdateCamera(float dt)
{
    if (m_camera == nullptr || !m_world)
        return;
    // The first directional light.
    Varn::LightProxy* light = nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Varn::Vector<Varn::Entity> lit;
    state->GetEntities(lit, MaskOf<Varn::LightComp>());
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    for (const Varn::Entity entity : lit)
    {
        Varn::LightProxy* proxy = proxies != nullptr ? proxies->GetLightProxy(entity) : nullptr;
        if (proxy != nullptr && proxy->GetLight().m_type == Varn::LightProxy::KIND_DIRECTIONAL)
        {
            light = proxy;
            break;
        }
    }
    Varn::Node* node = m_world->GetNode(m_camera->GetEntity());
    if (light == nullptr || node == nullptr)
        return;

    MenuCamera::Pose pose;
    pose.position = node->GetDerivedPosition();
    pose.orientation = node->GetDerivedOrientation();
    pose.lightDirection = light->GetLight().m_direction;
    pose.offset = m_backgroundOffset;
    const Varn::MenuScreen* screen = m_menu ? m_menu->GetCurrentScreen() : nullptr;
    const bool missionSelect = screen != nullptr && screen->GetName() == MenuCamera::MISSION_SELECT_SCREEN;
    const MenuCamera::Pose next = MenuCamera::Ease(
        pose, MenuCamera::ChooseTarget(missionSelect, m_missionSelectAnchor, m_mainAnchor), dt);
    node->SetPosition(next.position);
    light->SetDirection(next.lightDirection);
    if (!(next.orientation == pose.orientation))
        node->SetOrientation(next.orientation);
    m_backgroundOffset = next.offset;

    const Varn::Entity background = FindNamedEntity(MenuCamera::BACKGROUND_MARKER);
    if (Varn::Node* plane = background.IsValid() ? m_world->GetNode(background) : nullptr)
    {
        node->Update();
        Varn::Math::Vector3<float> position;
        Varn::Math::Quaternion<float> orientation;
        MenuCamera::PlaceBackground(node->GetDerivedPosition(), node->GetDerivedOrientation(),
                                    m_backgroundOffset, position, orientation);
        plane->SetPosition(position);
        plane->SetOrientation(orientation);
    }
    if (m_earth)
    {
        m_earth->Initialise();
        m_earth->Update(dt);
    }
}

// ---- input ----------------------------------------------------------------------------------------

void MenuState::OnMouseMove(float /*x*/, float /*y*/, float dx, float dy)
{
    if (GetPlatform() > 2)
        return;
    // A real move counts, whichever way it goes; a jitter below the
    // threshold does not take the controls from a pad.
    if (std::fabs(dx) >= MOUSE_MOVE_THRESHOLD || std::fabs(dy) >= MOUSE_MOVE_THRESHOLD)
        OnInputDeviceUsed(Varn::ControllerId(Varn::CONTROLLER_KEYBOARD, 0));
}

void MenuState::OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode /*code*/)
{
    if (GetPlatform() > 2)
        return;
    OnInputDeviceUsed(id);
}

void MenuState::OnInputDeviceUsed(const Varn::ControllerId& device)
{
    if (GetPlatform() > 2)
        return;
    const uint8_t kind = device.type;
    const uint8_t last = m_lastInputDevice.type;
    const bool keyboardOrMouse = (kind == Varn::CONTROLLER_KEYBOARD && last == Varn::CONTROLLER_MOUSE) ||
                                 (kind == Varn::CONTROLLER_MOUSE && last == Varn::CONTROLLER_KEYBOARD);
    if (kind == last || keyboardOrMouse)
        return;
    m_lastInputDevice = device;
    const int32_t preset = kind == Varn::CONTROLLER_PAD ? 0 : 2;
    if (m_world)
        m_world->Post(0xFFFFFFFFFFull, Varn::IntrusivePtr<Varn::Cms::Message>(
                                           new ChangeControlerMsg(ChangeControlerMsg::ALL_PLAYERS, preset)));
}

void MenuState::OnPlayerInfoCollectionHasChanged()
{
    if (!m_menu)
        return;
    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    const PlayerInfo leading = found != nullptr ? *found : PlayerInfo();
    m_players.Unlock();
    if (found == nullptr)
        return;
    const int32_t platform = GetPlatform();
    if (platform == 2 || platform == 5)
    {
        m_menu->ClearInputDevices();
        for (const Varn::ControllerId& device : leading.GetDevices())
        {
            Varn::GuiInputDevice gui;
            gui.m_type = device.type;
            gui.m_id = device.value;
            m_menu->AddInputDevice(gui);
        }
    }
    else if (!leading.GetDevices().empty())
    {
        m_lastInputDevice = leading.GetDevices().front();
    }
}

// ---- leave ----------------------------------------------------------------------------------------

void MenuState::OnLeave()
{
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RemoveInputListener(this);
    if (Overlays* overlays = Overlays::Get())
        overlays->LeaveScene(m_guiScene.get());
    m_menuOverlay.reset();
    if (m_menu)
        m_menu->CloseAll();
    m_menu = nullptr;
    if (m_rendering != nullptr)
    {
        // The render thread stops drawing the menu's GUI and scene before they go.
        m_rendering->WithdrawGuiFrames();
        RenderingState::Release(this);
        m_rendering = nullptr;
    }
    m_guiScene.reset();
    m_earth.reset();
    m_camera = nullptr;
    if (m_world)
    {
        UnregisterNode(m_world.get());
        if (m_contactNotify)
            UnregisterNode(m_contactNotify.get());
        m_world = nullptr;
    }
    m_contactNotify.reset();
    if (m_scenePrecache)
        m_scenePrecache->Unload(this);
    m_scriptMaterials.clear();
}
} // namespace Tarvik
