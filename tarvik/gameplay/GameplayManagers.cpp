#include "tarvik/gameplay/GameplayManagers.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudCrosshair.h"
#include "tarvik/gameplay/hud/HudDialog.h"
#include "tarvik/gameplay/hud/HudIntermission.h"
#include "tarvik/gameplay/hud/HudPathUnits.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/hud/HudMoneyBar.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/hud/HudUnitHealthBar.h"
#include "tarvik/gameplay/hud/HudWorldView.h"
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
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/gui/menu/Menu.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/Lua.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
    // The HUD's items live in the root "hud", sized as the HUD design.
    Varn::GuiGroup* root = nullptr;
    const Varn::GuiGroupDef* design = FindHudDefinition();
    if (scene != nullptr && design != nullptr && !scene->HasInstance("hud"))
    {
        const auto* designRoot = dynamic_cast<const Varn::GuiRootGroupDef*>(design);
        root = scene->CreateEmptyInstance("hud", GetDefinitionSize(design),
                                          designRoot != nullptr ? designRoot->m_priority : 0.0f);
        SetGuiItems(root, nullptr, nullptr);
    }
    else if (scene != nullptr && design == nullptr)
        Varn::Log("Error: HudManager: no GUI definition gui/hud/hud: the HUD shows nothing", VARN_SOURCE, __LINE__);
    const size_t players = m_world != nullptr ? m_world->GetPlayers().size() : 0;
    AddElement(Varn::IntrusivePtr<Hud>(new HudCoreHealth(this, root, m_world)));
    AddElement(Varn::IntrusivePtr<Hud>(new HudCutscene(this, root, m_world)));
    AddElement(Varn::IntrusivePtr<Hud>(new HudDialog(this, root, soundClient)));
    AddElement(Varn::IntrusivePtr<Hud>(new HudIntermission(this, root, m_world)));
    AddElement(Varn::IntrusivePtr<Hud>(new HudPathUnits()));
    Varn::IntrusivePtr<HudMinimap> minimap(new HudMinimap(this, root, m_world));
    AddElement(minimap);
    SetMinimap(minimap);
    if (m_world != nullptr)
    {
        int32_t index = 0;
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        {
            PlayerControllerCompound* controller = player->GetGameController();
            const uint64_t id = player->GetInfo().id;
            const int32_t hudIndex = players == 2 ? index : 0;
            Varn::GuiGroup* group = root != nullptr ? CreatePlayerGroup(*root, *player, hudIndex) : nullptr;
            AddElement(Varn::IntrusivePtr<Hud>(new HudActionMenu(controller)), id);
            AddElement(Varn::IntrusivePtr<Hud>(new HudMoneyBar(this, group, controller, hudIndex)), id);
            AddElement(Varn::IntrusivePtr<Hud>(new HudDamage(this, group, controller)), id);
            AddElement(Varn::IntrusivePtr<Hud>(new HudCooldowns(this, group, controller, hudIndex)), id);
            Varn::IntrusivePtr<HudMarkers> markers(new HudMarkers(
                this, group != nullptr ? CreateHudElementGroup(*group, "p%d_markers", hudIndex) : nullptr, m_world,
                controller));
            AddElement(markers, id);
            AddMarkerElement(markers);
            AddElement(Varn::IntrusivePtr<Hud>(new HudUnitHealthBar(
                           this, group != nullptr ? CreateHudElementGroup(*group, "p%d_units_healths", hudIndex) : nullptr,
                           m_world, controller)),
                       id);
            Varn::IntrusivePtr<HudCrosshair> crosshair(
                new HudCrosshair(this, group, controller, static_cast<int32_t>(players)));
            AddElement(crosshair, id);
            AddCrosshair(crosshair);
            ++index;
        }
    }
    m_initialised = true;
}

Varn::GuiGroup* HudManager::CreatePlayerGroup(Varn::GuiGroup& root, const Player& player, int32_t hudIndex)
{
    // The player's part of the screen, in the root's units.
    const Player::ScreenRect& rect = player.GetScreenRect();
    const Varn::Math::Vector2<float>& size = root.GetSize();
    Varn::GuiGroupDef area("player");
    area.m_size[0] = rect.width * size.x;
    area.m_size[1] = rect.height * size.y;
    area.m_offset[0] = rect.left * size.x;
    area.m_offset[1] = rect.top * size.y;
    char name[16];
    std::snprintf(name, sizeof(name), "p%d", static_cast<int>(hudIndex));
    return dynamic_cast<Varn::GuiGroup*>(root.CreateItem(area, name, nullptr));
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
