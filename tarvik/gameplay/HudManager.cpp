#include "tarvik/gameplay/HudManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/EntityRecordSearch.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/StepPasses.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudControlsScreens.h"
#include "tarvik/gameplay/hud/HudCrosshair.h"
#include "tarvik/gameplay/hud/HudDialog.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudIntermission.h"
#include "tarvik/gameplay/hud/HudMarkers.h"
#include "tarvik/gameplay/hud/HudMinimap.h"
#include "tarvik/gameplay/hud/HudMoneyBar.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/hud/HudPathUnits.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/hud/HudUnitHealthBar.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/menu/Menu.h"
#include "varn/input/Controller.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Tarvik
{
namespace
{
template <class Elements>
auto LowerBoundByMask(Elements& elements, uint32_t mask)
{
    return std::lower_bound(elements.begin(), elements.end(), mask,
                            [](const auto& element, uint32_t value) { return element.first < value; });
}

// The element of exactly that mask in a sorted table; null when none.
Varn::IntrusivePtr<Hud> FindByMask(const Varn::Vector<HudManager::Element>& elements, uint32_t mask)
{
    const auto at = LowerBoundByMask(elements, mask);
    return at != elements.end() && at->first == mask ? at->second : Varn::IntrusivePtr<Hud>();
}

// "p<index><suffix>".
Varn::UtfString PlayerName(int32_t index, const char* suffix)
{
    char name[64];
    std::snprintf(name, sizeof(name), "p%d%s", index, suffix);
    return Varn::UtfString(name);
}

// The HUD's template definition; null (logged once per call) when the data
// lacks it.
const Varn::GuiRootGroupDef* FindHudDefinition()
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(HudManager::HUD_DEFINITION))
        return nullptr;
    return dynamic_cast<const Varn::GuiRootGroupDef*>(database->GetDefinition(HudManager::HUD_DEFINITION));
}

void LogMissing(const char* what)
{
    Varn::Log((std::string("HUD: no GUI definition ") + HudManager::HUD_DEFINITION + (*what ? "." : "") + what +
               ", the HUD goes on without it")
                  .c_str(),
              VARN_SOURCE, __LINE__);
}
} // namespace

HudManager::HudManager()
{
    GameplayCallTrace::Record("HudManager");
    RegisterHandlers();
}

HudManager::~HudManager()
{
    GameplayCallTrace::Record("~HudManager");
}

void HudManager::RegisterHandlers()
{
    RegisterHandler(Varn::GetTypeId<ShowHudMsg>(), [this](Varn::Cms::Message& message)
                    { ShowElements(static_cast<ShowHudMsg&>(message).m_mask); });
    RegisterHandler(Varn::GetTypeId<HideHudMsg>(), [this](Varn::Cms::Message& message)
                    { HideElements(static_cast<HideHudMsg&>(message).m_mask); });
    RegisterHandler(Varn::GetTypeId<ChangeMarkerVisibleMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& change = static_cast<ChangeMarkerVisibleMsg&>(message);
                        ChangeMarkerVisible(change.m_entityId, change.m_visible != 0);
                    });
    // The dialog and the cut-scene element take the stripes themselves.
    RegisterHandler(Varn::GetTypeId<CutsceneStripesChangedMsg>(), [](Varn::Cms::Message&) {});
    RegisterHandler(Varn::GetTypeId<ShowControlsScreenMsg>(),
                    [this](Varn::Cms::Message&) { ShowControlsScreen(); });
}

// ---- Building the HUD ----

void HudManager::Init(Varn::GuiScene* scene, SoundClient* soundClient)
{
    m_guiScene = scene;
    m_soundClient = soundClient;
    m_initialised = true;

    m_menu = nullptr;
    if (scene != nullptr)
    {
        // No background of its own: a background root in the mission's scene
        // stands over the game's view even while no page is shown.
        m_menu = new Varn::Menu(*scene, false);
        CreateControlsScreens();
    }

    // The root has the design size of the HUD's template; every group of
    // the elements is placed in its units.
    m_root = nullptr;
    if (scene != nullptr)
    {
        Varn::GuiRootGroupDef root(ROOT_NAME);
        if (const Varn::GuiRootGroupDef* hud = FindHudDefinition())
        {
            root.m_size[0] = hud->m_size[0];
            root.m_size[1] = hud->m_size[1];
        }
        else
        {
            LogMissing("");
            root.m_size[0] = scene->GetScreenSize().x;
            root.m_size[1] = scene->GetScreenSize().y;
        }
        if (scene->HasInstance(ROOT_NAME))
            scene->RemoveInstance(Varn::IdString(ROOT_NAME));
        m_root = scene->CreateInstance(root, ROOT_NAME, nullptr);
    }

    // A HUD without a world (the elements' own tests) has no players to count.
    const uint32_t playerCount = m_world != nullptr ? m_world->GetPlayerCount() : 0;
    if (m_world != nullptr)
        VARN_CHECK_TEXT(playerCount <= 2 && playerCount > 0, "playersCount <= 2 && playersCount > 0", 113);

    CreateSharedElements(playerCount);
    CreateSplitItems(playerCount);
    if (m_world != nullptr)
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
            if (player)
                CreatePlayerElements(*player, playerCount);

    m_minimap = dynamic_cast<HudMinimap*>(GetElement(HudMinimap::ELEMENT_ID).get());
    m_markerElements.clear();
    for (const PlayerElements& player : m_playerElements)
        if (HudMarkers* markers = dynamic_cast<HudMarkers*>(FindByMask(player.elements, HudMarkers::ELEMENT_ID).get()))
            m_markerElements.push_back(Varn::IntrusivePtr<HudMarkers>(markers));
}

void HudManager::CreateControlsScreens()
{
    m_menu->AddScreen(Varn::MakeShared<HudControlsScreenKeyboard>(this));
    m_menu->AddScreen(Varn::MakeShared<HudControlsScreenGamepad>(this));
    m_menu->AddScreen(Varn::MakeShared<HudControlsScreenGamepadAsian>(this));
}

void HudManager::CreateSharedElements(uint32_t playerCount)
{
    (void)playerCount;
    AddElement(Varn::IntrusivePtr<Hud>(new HudCoreHealth(this, m_root, m_world)));
    AddElement(Varn::IntrusivePtr<Hud>(new HudMinimap(this, m_root, m_world)));
    AddElement(Varn::IntrusivePtr<Hud>(new HudIntermission(this, m_root, m_world)));
    AddElement(Varn::IntrusivePtr<Hud>(new HudDialog(this, m_root, m_soundClient)));
    AddElement(Varn::IntrusivePtr<Hud>(new HudCutscene(this, m_root, m_world)));
}

void HudManager::CreateSplitItems(uint32_t playerCount)
{
    m_splitTop = nullptr;
    m_splitBottom = nullptr;
    const Varn::GuiRootGroupDef* hud = m_root != nullptr ? FindHudDefinition() : nullptr;
    if (hud == nullptr)
        return;
    const bool split = playerCount == 2;
    Varn::GuiItem* made[2] = {nullptr, nullptr};
    const char* paths[2] = {split ? "common_bottom.split" : "common_bottom.single",
                            split ? "common.split" : "common.single"};
    for (int32_t i = 0; i < 2; ++i)
    {
        if (const Varn::GuiDef* definition = hud->GetChildDef(paths[i]))
            made[i] = m_root->CreateAutoNamedItem(*definition, nullptr);
        else
            LogMissing(paths[i]);
    }
    if (split)
    {
        m_splitBottom = made[0];
        m_splitTop = made[1];
    }
}

float HudManager::GetReferenceDepth(const char* path, float fallback) const
{
    if (const Varn::GuiRootGroupDef* hud = FindHudDefinition())
    {
        if (const Varn::GuiDef* child = hud->GetChildDef(path))
            return child->m_zOrder;
        LogMissing(path);
    }
    return fallback;
}

Varn::GuiGroup* HudManager::CreateGroup(Varn::GuiGroup* parent, Varn::GuiGroupDef& definition,
                                        const Varn::UtfString& name)
{
    if (parent == nullptr)
        return nullptr;
    definition.SetName(name);
    return dynamic_cast<Varn::GuiGroup*>(parent->CreateItem(definition, name, nullptr));
}

void HudManager::CreatePlayerElements(Player& player, uint32_t playerCount)
{
    const Varn::IntrusivePtr<Player> hold(&player);
    const int32_t index = playerCount == 2 ? player.GetInfo().GetColorIndex() : 0;
    const uint64_t playerId = player.GetInfo().id;
    PlayerControllerCompound* controller = player.GetGameController();

    // The player's part of the screen in the root's units; the top edge
    // stays as the rectangle gives it.
    const Varn::Math::Vector2<float> rootSize =
        m_root != nullptr ? m_root->GetSize() : Varn::Math::Vector2<float>(0.0f, 0.0f);
    const Player::ScreenRect& rect = player.GetScreenRect();
    Varn::GuiGroupDef area("");
    area.m_size[0] = rect.width * rootSize.x;
    area.m_size[1] = rect.height * rootSize.y;
    area.m_offset[0] = rect.left * rootSize.x;
    area.m_offset[1] = rect.top;
    area.m_zOrder = GetReferenceDepth("singleplayer", 0.0f) + 0.1f * static_cast<float>(index);
    // With two players everything in the player's group is cut to its half.
    area.m_allowOverflow = playerCount != 2;
    Varn::GuiGroup* playerGroup = CreateGroup(m_root, area, PlayerName(index, ""));
    area.m_allowOverflow = true;
    Varn::GuiGroup* freeGroup = CreateGroup(m_root, area, PlayerName(index, "_non_stenciled"));

    // Each element's group covers the player's area.
    area.m_offset[0] = 0.0f;
    area.m_offset[1] = 0.0f;
    const float ownDepth = area.m_zOrder;
    const auto group = [&](Varn::GuiGroup* parent, const char* suffix, float depth)
    {
        area.m_zOrder = depth;
        return CreateGroup(parent, area, PlayerName(index, suffix));
    };

    Varn::GuiGroup* actionMenu = group(freeGroup, "_action_menu", ownDepth);
    AddPlayerElement(Varn::IntrusivePtr<Hud>(new HudActionMenu(this, actionMenu, controller, m_guiScene)), playerId);
    Varn::GuiGroup* moneyBar = group(playerGroup, "_money_bar", GetReferenceDepth("singleplayer.money_bar", ownDepth));
    AddPlayerElement(Varn::IntrusivePtr<Hud>(new HudMoneyBar(this, moneyBar, controller, index)), playerId);
    Varn::GuiGroup* damage = group(playerGroup, "_spaceship_damage", GetReferenceDepth("singleplayer.damage", ownDepth));
    AddPlayerElement(Varn::IntrusivePtr<Hud>(new HudDamage(this, damage, controller)), playerId);
    Varn::GuiGroup* cooldowns = group(playerGroup, "_cooldowns", GetReferenceDepth("singleplayer.cooldowns", ownDepth));
    AddPlayerElement(Varn::IntrusivePtr<Hud>(new HudCooldowns(this, cooldowns, controller, index)), playerId);
    Varn::GuiGroup* markers = group(playerGroup, "_markers", GetReferenceDepth("common_bottom.marker_wave_ground", ownDepth));
    AddPlayerElement(Varn::IntrusivePtr<Hud>(new HudMarkers(this, markers, m_world, controller)), playerId);
    Varn::GuiGroup* pathUnits =
        group(playerGroup, "_path_units", GetReferenceDepth("common_bottom.path_units_marker", ownDepth));
    AddPlayerElement(Varn::IntrusivePtr<Hud>(new HudPathUnits(this, pathUnits, m_world, controller, playerId)),
                     playerId);
    Varn::GuiGroup* crosshairGroup = group(playerGroup, "_crosshair", GetReferenceDepth("common.crosshair_blue", ownDepth));
    AddPlayerElement(Varn::IntrusivePtr<Hud>(
                         new HudCrosshair(this, crosshairGroup, controller, static_cast<int32_t>(playerCount))),
                     playerId);
    Varn::GuiGroup* healthBars =
        group(playerGroup, "_units_healths", GetReferenceDepth("common_bottom.health_bar", ownDepth) + 2.0f);
    AddPlayerElement(Varn::IntrusivePtr<Hud>(new HudUnitHealthBar(this, healthBars, m_world, controller)), playerId);

    if (controller != nullptr)
        controller->SetHudManager(this);
}

const Varn::Math::Vector2<float>& HudManager::GetScreenSize() const
{
    static const Varn::Math::Vector2<float> none(0.0f, 0.0f);
    return m_guiScene != nullptr ? m_guiScene->GetScreenSize() : none;
}

void HudManager::UnregisterAll()
{
    ForEachElement(
        [this](Hud& element)
        {
            if (element.GetRouter() != nullptr)
                UnregisterNode(&element);
        });
}

void HudManager::Release()
{
    if (m_world != nullptr)
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
            if (PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr)
                controller->SetHudManager(nullptr);
    m_markerInfo.clear();
    UnregisterAll();
    m_markerElements.clear();
    m_minimap = nullptr;
    m_elements.clear();
    m_playerElements.clear();
    if (m_guiScene != nullptr && m_root != nullptr)
        m_guiScene->RemoveInstance(Varn::IdString(ROOT_NAME));
    m_root = nullptr;
    m_splitTop = nullptr;
    m_splitBottom = nullptr;
    m_initialised = false;
}

void HudManager::Shutdown()
{
    Release();
    m_menu = nullptr;
    m_guiScene = nullptr;
    m_soundClient = nullptr;
}

// ---- Elements ----

template <class Visit>
void HudManager::ForEachElement(Visit&& visit) const
{
    for (const Element& element : m_elements)
        visit(*element.second);
    for (const PlayerElements& player : m_playerElements)
        for (const Element& element : player.elements)
            visit(*element.second);
}

namespace
{
// Stores the element under its mask, in sorted place; the one it replaces
// is handed back.
Varn::IntrusivePtr<Hud> StoreByMask(Varn::Vector<HudManager::Element>& elements, const Varn::IntrusivePtr<Hud>& element)
{
    const uint32_t mask = element->GetItemBit();
    const auto at = LowerBoundByMask(elements, mask);
    if (at != elements.end() && at->first == mask)
    {
        Varn::IntrusivePtr<Hud> previous = at->second;
        at->second = element;
        return previous;
    }
    elements.insert(at, HudManager::Element(mask, element));
    return Varn::IntrusivePtr<Hud>();
}
} // namespace

void HudManager::AddElement(const Varn::IntrusivePtr<Hud>& element)
{
    if (!element)
        return;
    RegisterElement(element.get());
    const Varn::IntrusivePtr<Hud> previous = StoreByMask(m_elements, element);
    if (previous && previous.get() != element.get() && previous->GetRouter() != nullptr)
        UnregisterNode(previous.get());
}

void HudManager::AddPlayerElement(const Varn::IntrusivePtr<Hud>& element, uint64_t playerId)
{
    if (!element)
        return;
    RegisterElement(element.get());
    auto player = std::find_if(m_playerElements.begin(), m_playerElements.end(),
                               [playerId](const PlayerElements& entry) { return entry.playerId == playerId; });
    if (player == m_playerElements.end())
        player = m_playerElements.insert(m_playerElements.end(), PlayerElements{playerId, {}});
    const Varn::IntrusivePtr<Hud> previous = StoreByMask(player->elements, element);
    if (previous && previous.get() != element.get() && previous->GetRouter() != nullptr)
        UnregisterNode(previous.get());
}

Varn::IntrusivePtr<Hud> HudManager::GetElement(uint32_t mask) const
{
    return FindByMask(m_elements, mask);
}

Varn::IntrusivePtr<Hud> HudManager::GetPlayerElement(uint32_t mask, uint64_t playerId) const
{
    for (const PlayerElements& player : m_playerElements)
        if (player.playerId == playerId)
            return FindByMask(player.elements, mask);
    return Varn::IntrusivePtr<Hud>();
}

void HudManager::RegisterElements()
{
    ForEachElement([this](Hud& element) { RegisterElement(&element); });
}

void HudManager::RegisterElement(Varn::Cms::Node* node)
{
    // Before the manager has a router the elements wait for RegisterElements.
    if (GetRouter() != nullptr && node->GetRouter() == nullptr)
        RegisterNode(node);
}

void HudManager::ShowElements(uint32_t mask)
{
    ForEachElement(
        [mask](Hud& element)
        {
            if ((element.GetItemBit() & mask) != 0)
                element.ShowIfHidden();
        });
}

void HudManager::HideElements(uint32_t mask)
{
    ForEachElement(
        [mask](Hud& element)
        {
            if ((element.GetItemBit() & mask) != 0)
                element.HideIfShown();
        });
}

uint32_t HudManager::GetShownMask() const
{
    uint32_t mask = 0;
    ForEachElement(
        [&mask](const Hud& element)
        {
            if (element.IsShown())
                mask |= element.GetItemBit();
        });
    return mask;
}

void HudManager::Update(float dt, float realDt, uint32_t pass)
{
    StepNode::Update(dt, realDt, pass);
    if (m_root != nullptr)
        m_root->SetVisible(m_showHud.IsOn());
    // An element's update may add or drop elements: walk a copy.
    Varn::Vector<Varn::IntrusivePtr<Hud>> elements;
    ForEachElement([&elements](Hud& element) { elements.push_back(Varn::IntrusivePtr<Hud>(&element)); });
    for (const Varn::IntrusivePtr<Hud>& element : elements)
        if (element->IsShown() || element->IsUpdatedWhileHidden())
            element->Update(dt, realDt);
    if (m_splitTop != nullptr && m_splitBottom != nullptr)
    {
        const CameraManager* cameras = m_world != nullptr ? m_world->GetCameraManager() : nullptr;
        const bool shown = cameras == nullptr || cameras->GetViewMode() != SINGLE_VIEW_MODE;
        m_splitTop->SetVisible(shown);
        m_splitBottom->SetVisible(shown);
    }
}

void HudManager::UpdateMenus(double dt, const Varn::GuiTransformList& view)
{
    // The players' action menus step first, then the controls menu.
    ForEachElement(
        [dt, &view](Hud& element)
        {
            if (auto* actionMenu = dynamic_cast<HudActionMenu*>(&element))
                actionMenu->UpdateMenu(static_cast<float>(dt), view);
        });
    if (m_menu)
        m_menu->Update(dt, view);
}

// ---- Markers ----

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

void HudManager::RegisterMarkerInfo(uint32_t entity, const MarkerComp& marker)
{
    SetByEntity(m_markerInfo, MarkerRecord{entity, marker});
}

void HudManager::SetMarker(uint32_t entity, Varn::IdString material, const Varn::UtfString& iconPath,
                           uint32_t count)
{
    auto at = LowerBoundByEntity(m_markerInfo, entity);
    if (at == m_markerInfo.end() || at->entity != entity)
        at = m_markerInfo.insert(at, MarkerRecord{entity, MarkerComp()});
    at->marker.m_markerMaterial = material;
    at->marker.m_iconPath = iconPath;
    at->marker.m_markerCount = count;
}

void HudManager::AddMarkerFromEntity(uint32_t entity, World& world)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    if (const MarkerComp* marker = state ? state->Get<MarkerComp>(Varn::Entity(entity)) : nullptr)
        RegisterMarkerInfo(entity, *marker);
}

const HudManager::MarkerRecord* HudManager::FindMarker(uint32_t entity) const
{
    const auto at = FindByEntity(m_markerInfo, entity);
    return at != m_markerInfo.end() ? &*at : nullptr;
}

void HudManager::ChangeMarkerVisible(uint32_t entity, bool visible)
{
    const auto record = FindByEntity(m_markerInfo, entity);
    if (record == m_markerInfo.end() || record->marker.m_visible == visible)
        return;
    record->marker.m_visible = visible;
    // A shown marker only waits for the elements to pick it up again.
    if (!visible)
        for (const Varn::IntrusivePtr<HudMarkers>& element : m_markerElements)
            element->RemoveMarker(entity);
}

void HudManager::Events(uint32_t /*pass*/)
{
    if (m_world != nullptr && m_initialised)
        RemoveDestroyedEntities(*m_world->GetEventManager());
}

void HudManager::RemoveDestroyedEntities(Varn::EventManager& events)
{
    Varn::ForEachDestroyedEntity(events, [this](Varn::Entity entity) { ForgetEntity(entity.id); });
}

void HudManager::ForgetEntity(uint32_t entity)
{
    const auto record = FindByEntity(m_markerInfo, entity);
    if (record == m_markerInfo.end())
        return;
    if (m_minimap)
        m_minimap->RemoveEntityMarker(entity);
    for (const Varn::IntrusivePtr<HudMarkers>& element : m_markerElements)
        element->RemoveMarker(entity);
    m_markerInfo.erase(record);
}

void HudManager::SaveMarkers(Varn::EntitiesState& snapshot) const
{
    for (const MarkerRecord& record : m_markerInfo)
        *snapshot.GetOrAdd<MarkerComp>(Varn::Entity(record.entity)) = record.marker;
}

// ---- The controls screens ----

const char* HudManager::ChooseControlsScreen(const ControlsScreenInputs& inputs)
{
    // The desktop platforms ("win32", "winRT", "xbone") show the keyboard
    // screen while the keyboard or the mouse (kind 2) was used last.
    const bool keyboardPlatform = inputs.platform >= 0 && inputs.platform <= 2;
    const bool keyboardUsed = (inputs.lastControllerKind & ~uint8_t(2)) == 0;
    if (keyboardPlatform && keyboardUsed)
        return CONTROLS_SCREEN_KEYBOARD;
    return inputs.confirmButton == PAD_CONFIRM_BUTTON ? CONTROLS_SCREEN_GAMEPAD
                                                      : CONTROLS_SCREEN_GAMEPAD_ASIAN;
}

void HudManager::ShowControlsScreen()
{
    // Without a source (no application): the desktop platform, the keyboard
    // used last, confirm on "pad_a".
    const ControlsScreenInputs inputs =
        m_controlsInputs ? m_controlsInputs()
                         : ControlsScreenInputs{0, Varn::CONTROLLER_KEYBOARD, PAD_CONFIRM_BUTTON};
    if (!m_menu)
        return;
    const char* screen = ChooseControlsScreen(inputs);
    m_menu->ShowScreen(screen);
    if (Varn::enable_logs)
        Varn::Log((std::string("HudManager: controls screen ") + screen).c_str(), VARN_SOURCE, __LINE__);
}
} // namespace Tarvik
