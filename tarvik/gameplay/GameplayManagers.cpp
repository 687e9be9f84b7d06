#include "tarvik/gameplay/GameplayManagers.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/container/UnorderedMap.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentPlaceholders.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/gui/menu/Menu.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/Lua.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace Tarvik
{
WorldSystem::WorldSystem(World* world)
    : Varn::System(world != nullptr ? world->GetEntitiesState().get() : nullptr), m_world(world)
{
}

void EntityIdList::Register(uint32_t entity)
{
    if (!Contains(entity))
        m_entities.push_back(entity);
}

void EntityIdList::Unregister(uint32_t entity)
{
    const auto found = std::find(m_entities.begin(), m_entities.end(), entity);
    if (found != m_entities.end())
        m_entities.erase(found);
}

bool EntityIdList::Contains(uint32_t entity) const
{
    return std::find(m_entities.begin(), m_entities.end(), entity) != m_entities.end();
}

WorldService::WorldService(World* world)
    : Varn::Service(world != nullptr ? world->GetEntitiesState().get() : nullptr), m_world(world)
{
}

StateService::StateService(Varn::EntitiesState* state) : m_state(state) {}

StateService::~StateService() = default;

namespace
{
GameplayCallTrace::Listener& TraceListener()
{
    static GameplayCallTrace::Listener listener;
    return listener;
}

const char* TypeName(int32_t typeIndex)
{
    if (typeIndex < 0)
        return "?";
    const Varn::TypeDesc* type =
        Varn::TypeRegistry::Get().Find(Varn::ComponentRegistry::GetTypeId(static_cast<uint32_t>(typeIndex)));
    return type != nullptr ? type->m_name : "?";
}

// The component types whose owners keep them in the store as well.
bool StaysInStore(int32_t typeIndex)
{
    return typeIndex == Varn::EntitiesState::TypeIndexOf<MarkerComp>() ||
           typeIndex == Varn::EntitiesState::TypeIndexOf<TowerComp>() ||
           typeIndex == Varn::EntitiesState::TypeIndexOf<LaserFenceComp>();
}
} // namespace

void GameplayCallTrace::SetListener(Listener listener)
{
    TraceListener() = std::move(listener);
}

bool GameplayCallTrace::IsListening() noexcept
{
    return static_cast<bool>(TraceListener());
}

void GameplayCallTrace::Record(const char* who, const char* call, uint32_t entity)
{
    const Listener& listener = TraceListener();
    if (!listener)
        return;
    Varn::UtfString text(who);
    if (call != nullptr)
        text += Varn::UtfString(".") + call;
    if (entity != Varn::Entity::INVALID_ID)
        text += " " + Varn::UtfString::FromUInt(entity);
    listener(text);
}

GameplayManager::GameplayManager(World* world, const char* name) : m_world(world), m_name(name)
{
    GameplayCallTrace::Record(name);
}

GameplayManager::~GameplayManager()
{
    if (GameplayCallTrace::IsListening())
        GameplayCallTrace::Record(("~" + Varn::UtfString(m_name)).c_str());
}

void GameplayManager::Trace(const char* call, Varn::Entity entity, int32_t typeIndex) const
{
    if (!GameplayCallTrace::IsListening())
        return;
    const Varn::UtfString text = Varn::UtfString(call) + " " + TypeName(typeIndex);
    GameplayCallTrace::Record(m_name, text.c_str(), entity.id);
}

void GameplayManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    Trace("store", entity, typeIndex);
    if (!StaysInStore(typeIndex))
        state.RemoveComponent(entity, typeIndex);
}

void GameplayManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& /*blueprint*/,
                                            int32_t typeIndex)
{
    Trace("blueprint", entity, typeIndex);
}

void TurretManager::AddTarget(Varn::Entity entity)
{
    GameplayCallTrace::Record(m_name, "AddTarget", entity.id);
    m_healthTypeEntities.push_back(entity.id);
    m_pendingTargets.push_back(entity.id);
}

void NoSaveManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    Trace("store", entity, typeIndex);
    Add(entity.id);
    state.RemoveComponent(entity, typeIndex);
}

void NoSaveManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& /*blueprint*/,
                                          int32_t typeIndex)
{
    Trace("blueprint", entity, typeIndex);
    Add(entity.id);
}

std::pair<Varn::Vector<uint32_t>::const_iterator, bool> NoSaveManager::Add(uint32_t entity)
{
    const auto at = std::lower_bound(m_entities.begin(), m_entities.end(), entity);
    if (at != m_entities.end() && *at == entity)
        return {at, false};
    return {m_entities.insert(at, entity), true};
}

bool NoSaveManager::Contains(uint32_t entity) const
{
    return std::binary_search(m_entities.begin(), m_entities.end(), entity);
}

HudManager::HudManager()
{
    GameplayCallTrace::Record("HudManager");
    RegisterHandlers();
}

HudManager::~HudManager()
{
    GameplayCallTrace::Record("~HudManager");
}

void HudManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t /*typeIndex*/)
{
    // The marker stays in the store: the HUD reads it from there.
    GameplayCallTrace::Record("HudManager", "store MarkerComp", entity.id);
    if (const MarkerComp* marker = state.Get<MarkerComp>(entity))
        RegisterMarkerInfo(entity.id, *marker);
}

void HudManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                       int32_t /*typeIndex*/)
{
    GameplayCallTrace::Record("HudManager", "blueprint MarkerComp", entity.id);
    if (const MarkerComp* marker = blueprint.FindComponent<MarkerComp>())
        RegisterMarkerInfo(entity.id, *marker);
}

void HudManager::Init(Varn::GuiScene* scene, SoundClient* soundClient)
{
    m_scene = scene;
    m_soundClient = soundClient;
    if (scene != nullptr)
    {
        m_menu = new Varn::Menu(*scene, false);
        CreateControlsScreens();
    }
    AddElement(Varn::IntrusivePtr<HudElement>(new HudCutscene()));
    AddElement(Varn::IntrusivePtr<HudElement>(new HudIntermission()));
    AddElement(Varn::IntrusivePtr<HudElement>(new HudCooldowns()));
    AddElement(Varn::IntrusivePtr<HudElement>(new HudPathUnits()));
    Varn::IntrusivePtr<HudMinimap> minimap(new HudMinimap());
    AddElement(minimap);
    SetMinimap(minimap);
    if (m_world != nullptr)
    {
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        {
            AddElement(Varn::IntrusivePtr<HudElement>(new HudActionMenu(player->GetGameController())), player->GetInfo().id);
            Varn::IntrusivePtr<HudMarkers> markers(new HudMarkers());
            AddElement(markers, player->GetInfo().id);
            AddMarkerElement(markers);
            AddCrosshair(Varn::IntrusivePtr<HudCrosshair>(new HudCrosshair(player->GetGameController())));
            AddElement(Varn::IntrusivePtr<HudElement>(new HudDamage()), player->GetInfo().id);
        }
    }
    m_initialised = true;
}

void HudManager::Shutdown()
{
    for (const OwnedElement& owned : m_elements)
        UnregisterNode(owned.element.get());
    for (const Varn::IntrusivePtr<HudCrosshair>& crosshair : m_crosshairs)
        UnregisterNode(crosshair.get());
    for (const auto& screen : m_screens)
        if (screen.second->GetNode().GetRouter() != nullptr)
            screen.second->GetNode().GetRouter()->UnregisterNode(&screen.second->GetNode());
    m_elements.clear();
    m_crosshairs.clear();
    m_markerElements.clear();
    m_minimap = nullptr;
    m_screens.clear();
    m_menu = nullptr;
    m_scene = nullptr;
    m_soundClient = nullptr;
    m_initialised = false;
}

void HudManager::AddElement(const Varn::IntrusivePtr<HudElement>& element, uint64_t playerId)
{
    m_elements.push_back(OwnedElement{playerId, element});
    RegisterElement(element.get());
}

void HudManager::AddCrosshair(const Varn::IntrusivePtr<HudCrosshair>& crosshair)
{
    m_crosshairs.push_back(crosshair);
    RegisterElement(crosshair.get());
}

Varn::IntrusivePtr<HudElement> HudManager::GetElement(uint32_t id) const
{
    for (const OwnedElement& owned : m_elements)
        if (owned.element->GetElementId() == id)
            return owned.element;
    return Varn::IntrusivePtr<HudElement>();
}

Varn::IntrusivePtr<HudElement> HudManager::GetPlayerElement(uint64_t playerId, uint32_t id) const
{
    Varn::IntrusivePtr<HudElement> shared;
    for (const OwnedElement& owned : m_elements)
    {
        if (owned.element->GetElementId() != id)
            continue;
        if (owned.playerId == playerId)
            return owned.element;
        if (owned.playerId == SHARED_ELEMENT && !shared)
            shared = owned.element;
    }
    return shared;
}

void HudManager::RegisterElements()
{
    for (const OwnedElement& owned : m_elements)
        RegisterElement(owned.element.get());
    for (const Varn::IntrusivePtr<HudCrosshair>& crosshair : m_crosshairs)
        RegisterElement(crosshair.get());
}

void HudManager::RegisterElement(Varn::Cms::Node* node)
{
    // Before the manager has a router the elements wait for RegisterElements.
    if (GetRouter() != nullptr && node->GetRouter() == nullptr)
        RegisterNode(node);
}

CameraManager::~CameraManager() = default;

void CameraManager::Add(Varn::IdString name, const Varn::IntrusivePtr<CameraInstance>& camera)
{
    const uint32_t id = name.GetValue();
    auto found = std::lower_bound(m_cameras.begin(), m_cameras.end(), id,
                                  [](const std::pair<uint32_t, Varn::IntrusivePtr<CameraInstance>>& entry,
                                     uint32_t value) { return entry.first < value; });
    if (found != m_cameras.end() && found->first == id)
        found->second = camera;
    else
        m_cameras.insert(found, std::make_pair(id, camera));
}

CameraInstance* CameraManager::GetCamera(Varn::IdString name) const
{
    const uint32_t id = name.GetValue();
    auto found = std::lower_bound(m_cameras.begin(), m_cameras.end(), id,
                                  [](const std::pair<uint32_t, Varn::IntrusivePtr<CameraInstance>>& entry,
                                     uint32_t value) { return entry.first < value; });
    return found != m_cameras.end() && found->first == id ? found->second.get() : nullptr;
}

void CameraManager::AssignPlayerCameras()
{
    World* world = GetWorld();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = world->GetPlayers();
    if (players.empty() || players.size() > 2)
        return;
    Varn::Vector<const Varn::CameraProxy*> cameras;
    for (const Varn::IntrusivePtr<Player>& player : players)
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller == nullptr || controller->GetCameraIndex() != ~uint32_t(0))
            continue;
        const bool single = players.size() == 1;
        const bool left = !single && player->GetInfo().GetColorIndex() == 0;
        const char* name = single ? "camera_0" : left ? "camera_split_screen_0" : "camera_split_screen_1";
        if (cameras.empty())
            proxies->GetCameraProxies(cameras);
        for (const Varn::CameraProxy* camera : cameras)
        {
            if (camera == nullptr || camera->GetName() != name)
                continue;
            controller->SetCameraEntity(camera->GetEntity());
            controller->SetCameraIndex(camera->GetEntity().id);
            Player::ScreenRect rect;
            if (!single)
            {
                rect.left = left ? 0.0f : 0.5f;
                rect.width = 0.5f;
            }
            player->SetScreenRect(rect);
            Varn::IntrusivePtr<CameraInstance> instance(
                new CameraInstance(this, world, camera->GetEntity(),
                                   single ? CameraInstance::KIND_MAIN : CameraInstance::KIND_SPLIT_SCREEN,
                                   Varn::Entity::INVALID_ID));
            Add(Varn::IdString(name), instance);
            instance->FollowPlayers(controller);
            break;
        }
    }
}

void CameraManager::Update(float dt, float realDt, uint32_t pass)
{
    GameplayManager::Update(dt, realDt, pass);
    AssignPlayerCameras();
    // A controller may replace cameras' controllers (scripts it wakes): walk
    // a copy of the list.
    const Varn::Vector<std::pair<uint32_t, Varn::IntrusivePtr<CameraInstance>>> cameras(m_cameras);
    for (const auto& entry : cameras)
        entry.second->UpdateController(dt);
}

bool WeaponManager::LoadConfig(Varn::OgreDataStream* stream)
{
    // The file is part of the game data; without it every ammunition stays
    // unlimited, which the log says rather than reading a stream that is not there.
    if (stream == nullptr)
    {
        Varn::Log(
            (std::string("Error: missing ") + AMMO_LIMITS_FILE + ": ammunition stays unlimited").c_str(),
            VARN_SOURCE, __LINE__);
        return false;
    }
    return m_clutterLimiter.LoadConfig(*stream);
}

} // namespace Tarvik
