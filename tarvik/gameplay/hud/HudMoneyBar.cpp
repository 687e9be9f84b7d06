#include "tarvik/gameplay/hud/HudMoneyBar.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/definition/GuiGroupDef.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tarvik
{
namespace
{
// The ship's states of build mode, in which the collector marker shows.
constexpr uint32_t BUILD_STATE_FIRST = 2;
constexpr uint32_t BUILD_STATE_LAST = 16;

size_t PlayerCount(const HudManager* manager, const PlayerControllerCompound* controller)
{
    const World* world = controller != nullptr ? controller->GetGameWorld() : nullptr;
    if (world == nullptr && manager != nullptr)
        world = manager->GetWorld();
    return world != nullptr ? world->GetPlayers().size() : 1;
}

// A whole number of money as the bar counts it; the range keeps the
// conversion defined for any float.
int64_t WholeMoney(float money)
{
    const double clamped = std::clamp(static_cast<double>(money), -9.0e15, 9.0e15);
    return static_cast<int64_t>(std::trunc(clamped));
}
} // namespace

HudMoneyBar::HudMoneyBar(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller,
                         int32_t hudIndex)
    : Hud(manager, ELEMENT_ID, group), m_controller(controller), m_hudIndex(hudIndex)
{
    m_values[SEGMENT_EMPTY] = 1.0f;
    const bool coop = PlayerCount(manager, controller) > 1;
    Varn::UtfString path = "singleplayer.money_bar";
    Varn::Math::Vector2<float> reference = GetDefinitionSize(FindHudDefinition());
    // Without a group (no HUD scene) there is nothing to look up.
    if (coop && group != nullptr)
    {
        char player[32];
        std::snprintf(player, sizeof(player), "coop.player%i", static_cast<int>(hudIndex + 1));
        path = Varn::UtfString(player) + ".money_bar";
        reference = GetDefinitionSize(FindHudTemplate(player, "HudMoneyBar"));
    }
    const Varn::GuiDef* definition = group != nullptr ? FindHudTemplate(path, "HudMoneyBar") : nullptr;
    if (group != nullptr && definition != nullptr)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "money_bar%i", static_cast<int>(hudIndex));
        m_item = CreateHudItem(*group, *definition, name, reference, GetHudCorrectionScale(manager));
    }
    if (m_item != nullptr)
    {
        m_item->SetVisible(false);
        m_bar = dynamic_cast<Varn::GuiBar*>(FindHudChild(m_item, "money_bar"));
        m_collectorMarker = FindHudChild(m_item, "collector.money_collector");
        if (Varn::GuiItem* collector = FindHudChild(m_item, "collector"))
            m_collectorWidth = collector->GetSize().x;
        m_highlight = FindHudChild(m_item, "moneybar_highlight");
        m_emptyHighlight = FindHudChild(m_item, "moneybar_empty_highlight");
        m_resource = FindHudChild(m_item, "resource");
        m_resourceHighlight = FindHudChild(m_item, "resource_highlight");
        if (m_bar == nullptr || m_collectorMarker == nullptr)
            Varn::Log("Error: HudMoneyBar: the money bar has no money_bar bar or collector.money_collector",
                      VARN_SOURCE, __LINE__);
    }

    RegisterHandler(Varn::GetTypeId<MoneyIncrementVisualMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        const auto& message = static_cast<const MoneyIncrementVisualMsg&>(received);
                        if (!IsOwnPlayer(message.m_playerId))
                            return;
                        m_increment = static_cast<float>(message.m_amount);
                        m_decrement = 0.0f;
                        Display(m_controller != nullptr ? m_controller->GetMoney() : 0.0f);
                    });
    RegisterHandler(Varn::GetTypeId<MoneyDecrementVisualMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        const auto& message = static_cast<const MoneyDecrementVisualMsg&>(received);
                        if (!IsOwnPlayer(message.m_playerId))
                            return;
                        m_decrement = static_cast<float>(message.m_amount);
                        m_increment = 0.0f;
                        Display(m_controller != nullptr ? m_controller->GetMoney() : 0.0f);
                    });
    RegisterHandler(Varn::GetTypeId<TowerBuildNoMoneyMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        if (!IsOwnPlayer(static_cast<const TowerBuildNoMoneyMsg&>(received).m_playerId))
                            return;
                        m_emptyCountdown = NO_MONEY_FLASH_UPDATES;
                        if (m_emptyHighlight != nullptr)
                            m_emptyHighlight->SetVisible(true);
                    });
    RegisterHandler(Varn::GetTypeId<HighlightMoneyBarMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        if (m_highlight != nullptr)
                            m_highlight->SetVisible(static_cast<const HighlightMoneyBarMsg&>(received).m_on);
                    });
}

HudMoneyBar::~HudMoneyBar()
{
    Varn::GuiGroup* group = GetGuiGroup();
    if (group != nullptr && m_item != nullptr && group->GetItem(m_item->GetName()) == m_item)
        group->RemoveItem(m_item->GetName());
}

bool HudMoneyBar::IsOwnPlayer(uint64_t playerKey) const
{
    return m_controller != nullptr && playerKey == m_controller->GetPlayerId();
}

void HudMoneyBar::Show()
{
    if (m_item != nullptr)
        m_item->SetVisible(true);
}

void HudMoneyBar::Hide()
{
    if (m_item != nullptr)
        m_item->SetVisible(false);
}

void HudMoneyBar::Display(float money)
{
    const float total = m_increment + money;
    int32_t bars = 16;
    if (4.0f * UNIT >= total)
        bars = 4;
    else if (8.0f * UNIT >= total)
        bars = 8;
    if (total > 16.0f * UNIT)
        money = 16.0f * UNIT - m_increment;
    float empty = static_cast<float>(bars) * UNIT - m_increment - money;
    if (m_decrement > money)
        m_decrement = 0.0f;
    float decrement = m_decrement;
    const float full = std::trunc(money / UNIT) * UNIT - decrement;
    float partial = static_cast<float>(WholeMoney(money - decrement) % static_cast<int64_t>(UNIT));
    // Not enough money: one unit flashes in the spending segment.
    if (m_emptyCountdown > 0 && decrement == 0.0f)
    {
        decrement = UNIT;
        empty = empty - UNIT + partial;
        partial = 0.0f;
        if (m_emptyCountdown == 1 && m_emptyHighlight != nullptr)
            m_emptyHighlight->SetVisible(false);
        --m_emptyCountdown;
    }
    m_values[SEGMENT_FULL] = full;
    m_values[SEGMENT_DECREMENT] = decrement;
    m_values[SEGMENT_INCREMENT] = m_increment;
    m_values[SEGMENT_PARTIAL] = partial;
    m_values[SEGMENT_EMPTY] = empty;
    if (m_bar != nullptr)
        m_bar->SetValues(Varn::Vector<float>(m_values, m_values + SEGMENT_COUNT));
    if (bars != m_shownBars)
    {
        m_shownBars = bars;
        char material[64];
        std::snprintf(material, sizeof(material), "hud/bars/money_bar_bars_%dx4", bars);
        if (m_bar != nullptr)
            m_bar->SetMaterial(Varn::IdString(material));
    }
    RebuildIfUnsized(m_bar);
    if (m_resource != nullptr)
        m_resource->SetVisible(money >= UNIT);
    if (money > m_lastMoney && m_collectorMarker != nullptr)
    {
        m_collectorMarker->SetVisible(true);
        PlaceCollectorMarker();
    }
    m_lastMoney = money;
}

void HudMoneyBar::PlaceCollectorMarker()
{
    if (m_collectorMarker == nullptr || m_shownBars <= 0)
        return;
    const float capacity = static_cast<float>(m_shownBars) * UNIT;
    const float money = m_controller != nullptr ? m_controller->GetMoney() : 0.0f;
    const float x = std::min(capacity, money) / capacity * m_collectorWidth;
    SetHudItemOffset(*m_collectorMarker, Varn::Math::Vector2<float>(x, m_collectorMarker->m_offset.y));
}

void HudMoneyBar::Update(float /*dt*/, float /*realDt*/)
{
    const float money = m_controller != nullptr ? m_controller->GetMoney() : 0.0f;
    Display(money);
    if (m_collectorMarker == nullptr)
        return;
    const SpaceshipCompound* ship = m_controller != nullptr ? m_controller->GetSpaceshipCompound() : nullptr;
    const uint32_t state = ship != nullptr ? ship->GetCurrentStateId() : 0;
    if (ship != nullptr && state >= BUILD_STATE_FIRST && state <= BUILD_STATE_LAST)
    {
        m_collectorMarker->SetVisible(ship->IsCollectorActive() || money > m_lastMoney);
        PlaceCollectorMarker();
    }
    else
        m_collectorMarker->SetVisible(false);
}
} // namespace Tarvik
