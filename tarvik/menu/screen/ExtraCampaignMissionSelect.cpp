#include "tarvik/menu/screen/ExtraCampaignMissionSelect.h"

#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"

namespace Tarvik
{
namespace
{
constexpr size_t SMALL_LIST_LIMIT_EXTRA = 5;
constexpr int32_t SMALL_ITEMS_PER_VIEW_EXTRA = 3;
constexpr float SMALL_SPACING_EXTRA = 15.0f;
constexpr float SMALL_SCROLL_BUTTON_Y_EXTRA = 436.0f;

void ShowChildExtra(Varn::GuiGroup& group, const char* name, bool visible)
{
    if (Varn::GuiItem* child = group.GetItem(name))
        child->SetVisible(visible);
}
} // namespace

bool ExtraCampaignMissionSelectButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t /*targetState*/,
                                                        const Varn::GuiInputDevice& /*device*/)
{
    m_screen.ChooseMission(node.GetItem().GetName());
    return false;
}

ExtraCampaignMissionSelect::ExtraCampaignMissionSelect(Varn::Cms::Node& node, PlayerInfoCollection& players)
    : Varn::MenuScreen(EXTRA_CAMPAIGN_MISSION_SELECT_LAYOUT), m_node(node), m_players(players),
      m_listener(new ExtraCampaignMissionSelectButtonListener(*this))
{
}

ExtraCampaignMissionSelect::~ExtraCampaignMissionSelect() = default;

void ExtraCampaignMissionSelect::OnEnter()
{
    m_labels.clear();
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const SingleCampaignProgress* found =
        leading != nullptr ? leading->GetCampaignProgress(leading->GetCurrentCampaignName()) : nullptr;
    const SingleCampaignProgress progress = found != nullptr ? *found : SingleCampaignProgress();
    const Varn::UtfString campaign = leading != nullptr ? leading->GetCurrentCampaignName() : Varn::UtfString();
    m_players.Unlock();
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
    // Without the player's progress or the campaign there is nothing to list.
    if (found == nullptr || flow == nullptr)
    {
        Varn::Log("The extra mission list has no campaign progress to show", VARN_SOURCE, __LINE__);
        return;
    }
    for (const MissionRule* rule : flow->GetAvailableMissions(progress))
        m_labels.push_back(rule->name);
    for (const MissionRule* rule : flow->GetFinishedMissions(progress))
        m_labels.push_back(rule->name);

    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString("scroll_list_0")));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(GetName(), LIST_BUTTON_TEMPLATE);
    if (list == nullptr || button == nullptr)
        return;
    Varn::GuiGroup& item = list->GetItem();
    if (m_labels.size() > SMALL_LIST_LIMIT_EXTRA)
    {
        ShowChildExtra(item, "main_menu_frame", true);
        ShowChildExtra(item, "main_menu_frame_small", false);
    }
    else
    {
        list->SetItemsPerView(SMALL_ITEMS_PER_VIEW_EXTRA);
        list->SetSpacing(SMALL_SPACING_EXTRA);
        ShowChildExtra(item, "main_menu_frame_small", true);
        ShowChildExtra(item, "main_menu_frame", false);
        if (Varn::GuiItem* scroll = item.GetItem("scroll_button_2"))
            scroll->SetPosition2D(Varn::Math::Vector2<float>(scroll->GetOffset().x, SMALL_SCROLL_BUTTON_Y_EXTRA));
    }
    list->SetItems(m_labels, m_labels, Varn::GuiScrollList::Template{0, button});
    Varn::GuiNavMachine* machine = list->GetListMachine();
    for (const Varn::UtfString& label : m_labels)
    {
        Varn::GuiNavNode* node = machine != nullptr ? machine->FindNode(label) : nullptr;
        if (node == nullptr)
            continue;
        node->SetListener(m_listener.get());
        const bool finished = progress.IsMissionFinished(label);
        for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
            if (auto* look = dynamic_cast<Varn::GuiGroup*>(node->GetItem().GetItem(state)))
            {
                ShowChildExtra(*look, "image", !finished);
                ShowChildExtra(*look, "image_end", finished);
            }
    }
}

void ExtraCampaignMissionSelect::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE ||
        item->GetName() != "button_back" || GetMenu() == nullptr)
        return;
    m_players.Lock();
    const size_t count = m_players.GetCount();
    m_players.Unlock();
    GetMenu()->ShowScreen(count < 2 ? CAMPAIGN_LIST_LAYOUT : Varn::UtfString("gui/menu/player_select"));
}

void ExtraCampaignMissionSelect::ChooseMission(const Varn::UtfString& name)
{
    m_players.Lock();
    Varn::Vector<PlayerInfo> players;
    for (uint64_t index = 0; index < m_players.GetCount(); ++index)
        players.push_back(*m_players.GetPlayer(index));
    for (PlayerInfo& player : players)
    {
        player.SetCurrentMissionName(name);
        m_players.UpdatePlayer(player);
    }
    m_players.Unlock();
    if (GetMenu() != nullptr)
        GetMenu()->ShowScreen("gui/menu/shop");
}
} // namespace Tarvik
