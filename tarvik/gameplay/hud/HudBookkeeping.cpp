// The HUD manager's bookkeeping: the elements of the whole screen and of each
// player, what is shown, the per-frame update of elements and menus, the
// entities' markers, and the release of it all when the mission ends.
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/EntityRecordSearch.h"
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudCrosshair.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/menu/Menu.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
template <class Elements>
auto LowerBoundByBit(Elements& elements, uint32_t bit)
{
    return std::lower_bound(elements.begin(), elements.end(), bit,
                            [](const auto& element, uint32_t value) { return element.first < value; });
}

template <class Players>
auto LowerBoundByPlayer(Players& players, uint64_t key)
{
    return std::lower_bound(players.begin(), players.end(), key,
                            [](const auto& entry, uint64_t value) { return entry.playerKey < value; });
}
} // namespace

template <class Visit>
void HudManager::ForEachElement(Visit&& visit) const
{
    for (const Element& element : m_screenElements)
        visit(*element.second);
    for (const PlayerElements& player : m_playerElements)
        for (const Element& element : player.elements)
            visit(*element.second);
}

void HudManager::AddElement(const Varn::IntrusivePtr<Hud>& element, uint64_t playerId)
{
    if (!element)
        return;
    if (playerId != SHARED_ELEMENT)
    {
        AddPlayerElement(element, playerId);
        return;
    }
    m_screenElements.push_back(Element(element->GetItemBit(), element));
    RegisterElement(element.get());
}

void HudManager::AddPlayerElement(const Varn::IntrusivePtr<Hud>& element, uint64_t playerKey)
{
    if (!element)
        return;
    RegisterElement(element.get());
    auto player = LowerBoundByPlayer(m_playerElements, playerKey);
    if (player == m_playerElements.end() || player->playerKey != playerKey)
        player = m_playerElements.insert(player, PlayerElements{playerKey, {}});
    const uint32_t bit = element->GetItemBit();
    const auto at = LowerBoundByBit(player->elements, bit);
    if (at != player->elements.end() && at->first == bit)
    {
        if (at->second && at->second.get() != element.get())
            UnregisterNode(at->second.get());
        at->second = element;
    }
    else
        player->elements.insert(at, Element(bit, element));
}

void HudManager::AddCrosshair(const Varn::IntrusivePtr<HudCrosshair>& crosshair)
{
    m_crosshairs.push_back(crosshair);
    RegisterElement(crosshair.get());
}

Varn::IntrusivePtr<Hud> HudManager::GetScreenElement(uint32_t itemBit) const
{
    for (const Element& element : m_screenElements)
        if (element.first == itemBit)
            return element.second;
    return Varn::IntrusivePtr<Hud>();
}

Varn::IntrusivePtr<Hud> HudManager::GetElement(uint32_t id) const
{
    if (Varn::IntrusivePtr<Hud> shared = GetScreenElement(id))
        return shared;
    for (const PlayerElements& player : m_playerElements)
    {
        const auto at = LowerBoundByBit(player.elements, id);
        if (at != player.elements.end() && at->first == id)
            return at->second;
    }
    return Varn::IntrusivePtr<Hud>();
}

Varn::IntrusivePtr<Hud> HudManager::GetPlayerElement(uint32_t itemBit, uint64_t playerKey) const
{
    const auto player = LowerBoundByPlayer(m_playerElements, playerKey);
    if (player == m_playerElements.end() || player->playerKey != playerKey)
        return Varn::IntrusivePtr<Hud>();
    const auto at = LowerBoundByBit(player->elements, itemBit);
    return at != player->elements.end() && at->first == itemBit ? at->second : Varn::IntrusivePtr<Hud>();
}

void HudManager::RegisterElements()
{
    ForEachElement([this](Hud& element) { RegisterElement(&element); });
    for (const Varn::IntrusivePtr<HudCrosshair>& crosshair : m_crosshairs)
        RegisterElement(crosshair.get());
}

void HudManager::RegisterElement(Varn::Cms::Node* node)
{
    // Before the manager has a router the elements wait for RegisterElements.
    if (GetRouter() != nullptr && node->GetRouter() == nullptr)
        RegisterNode(node);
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

const Varn::Math::Vector2<float>& HudManager::GetScreenSize() const
{
    static const Varn::Math::Vector2<float> none(0.0f, 0.0f);
    return m_scene != nullptr ? m_scene->GetScreenSize() : none;
}

void HudManager::ShowElements(uint32_t mask)
{
    ForEachElement(
        [mask](Hud& element)
        {
            if ((element.GetItemBit() & mask) != 0)
                element.ShowElement();
        });
}

void HudManager::HideElements(uint32_t mask)
{
    ForEachElement(
        [mask](Hud& element)
        {
            if ((element.GetItemBit() & mask) != 0)
                element.HideElement();
        });
}

void HudManager::Update(float dt, float realDt, uint32_t pass)
{
    StepNode::Update(dt, realDt, pass);
    if (m_rootItem != nullptr)
        m_rootItem->SetVisible(m_hudVisible);
    // An element's update may add or drop elements: walk a copy.
    Varn::Vector<Varn::IntrusivePtr<Hud>> elements;
    ForEachElement([&elements](Hud& element) { elements.push_back(Varn::IntrusivePtr<Hud>(&element)); });
    for (const Varn::IntrusivePtr<Hud>& element : elements)
        if (element->IsShown() || element->IsUpdatedWhileHidden())
            element->Update(dt, realDt);
    if (m_splitItem != nullptr && m_bottomSplitItem != nullptr)
    {
        const CameraManager* cameras = m_world != nullptr ? m_world->GetCameraManager() : nullptr;
        const bool split = cameras == nullptr || cameras->GetViewMode() != CameraManager::VIEW_SINGLE;
        m_bottomSplitItem->SetVisible(split);
        m_splitItem->SetVisible(split);
    }
}

void HudManager::UpdateMenus(double dt, const Varn::GuiTransformList& view)
{
    // The players' action menus draw into the HUD's menu: one update serves them.
    if (m_menu)
        m_menu->Update(dt, view);
    ForEachElement(
        [dt, &view](Hud& element)
        {
            if (auto* actionMenu = dynamic_cast<HudActionMenu*>(&element))
                actionMenu->UpdateMenu(static_cast<float>(dt), view);
        });
}

void HudManager::SetMarker(uint32_t entity, Varn::IdString material, const Varn::UtfString& iconPath,
                           uint32_t count)
{
    auto at = LowerBoundByEntity(m_markers, entity);
    if (at == m_markers.end() || at->entity != entity)
        at = m_markers.insert(at, MarkerRecord{entity, MarkerComp()});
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

void HudManager::Release()
{
    if (m_world != nullptr)
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
            if (PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr)
                controller->SetHudManager(nullptr);
    m_markers.clear();
    ForEachElement(
        [this](Hud& element)
        {
            if (element.GetRouter() != nullptr)
                UnregisterNode(&element);
        });
    m_screenElements.clear();
    m_playerElements.clear();
    if (m_scene != nullptr)
        m_scene->RemoveInstance(Varn::IdString("hud"));
    m_initialised = false;
}

void HudManager::Shutdown()
{
    ForEachElement(
        [this](Hud& element)
        {
            if (element.GetRouter() != nullptr)
                UnregisterNode(&element);
        });
    for (const Varn::IntrusivePtr<HudCrosshair>& crosshair : m_crosshairs)
        if (crosshair->GetRouter() != nullptr)
            UnregisterNode(crosshair.get());
    for (const auto& screen : m_screens)
        if (screen.second->GetNode().GetRouter() != nullptr)
            screen.second->GetNode().GetRouter()->UnregisterNode(&screen.second->GetNode());
    m_screenElements.clear();
    m_playerElements.clear();
    m_crosshairs.clear();
    m_markerElements.clear();
    m_minimap = nullptr;
    m_screens.clear();
    m_menu = nullptr;
    m_scene = nullptr;
    m_soundClient = nullptr;
    m_initialised = false;
}
} // namespace Tarvik
