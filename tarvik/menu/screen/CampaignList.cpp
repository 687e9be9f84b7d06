#include "tarvik/menu/screen/CampaignList.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/screen/ExtraContent.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/cms/Node.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiScrollList.h"

namespace Tarvik
{
namespace
{
const char* const LIST_NODE = "scroll_list_0";
constexpr int32_t SMALL_ITEMS_PER_VIEW = 3;
constexpr float SMALL_SPACING = 15.0f;
constexpr float SMALL_SCROLL_BUTTON_Y = 436.0f;

void ShowChild(Varn::GuiGroup& group, const char* name, bool visible)
{
    if (Varn::GuiItem* child = group.GetItem(name))
        child->SetVisible(visible);
}

bool HasMissionInProgress(const SingleCampaignProgress* progress)
{
    // No progress at all is no mission to continue either.
    return progress != nullptr && !progress->missionInProgress.empty() &&
           progress->missionInProgress != NO_MISSION_IN_PROGRESS;
}
} // namespace

bool CampaignListButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t /*targetState*/,
                                          const Varn::GuiInputDevice& /*device*/)
{
    m_screen.ChooseCampaign(node.GetItem().GetName());
    return false;
}

CampaignList::CampaignList(Varn::Cms::Node& node, PlayerInfoCollection& players)
    : Varn::MenuScreen(CAMPAIGN_LIST_LAYOUT), m_node(node), m_players(players), m_twoPlayers(false),
      m_buttonListener(new CampaignListButtonListener(*this))
{
}

CampaignList::~CampaignList() = default;

Varn::Vector<Varn::UtfString> CampaignList::CollectLabels(const CampaignsDb& database, bool twoPlayers)
{
    Varn::Vector<Varn::UtfString> labels;
    for (const CampaignFlow* flow : database.GetFlows())
    {
        if (flow->MissionInfos.size() == 1 || database.IsListedCampaign(flow->campaign_name))
            continue;
        if (flow->IsMultiplayer() == twoPlayers)
            labels.push_back(flow->campaign_name);
    }
    return labels;
}

void CampaignList::OnEnter()
{
    Varn::GuiScrollList* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(LIST_NODE)));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(CAMPAIGN_LIST_LAYOUT, LIST_BUTTON_TEMPLATE);
    const CampaignsDb* database = CampaignsDb::Instance();
    if (list == nullptr || button == nullptr || database == nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log("The campaign list has no list, button template or campaigns", VARN_SOURCE, __LINE__);
        return;
    }

    // Opened from the extra content, its entry tells which list: its own
    // entry the one-player campaigns; from elsewhere the list stays as it was.
    Varn::SharedPtr<Varn::MenuScreen> below;
    if (GetMenu() != nullptr && GetMenu()->GetHistoryTop(below) && below != nullptr &&
        below->GetName() == EXTRA_CONTENT_LAYOUT)
        if (const auto* extra = dynamic_cast<const ExtraContent*>(below.get()))
            m_twoPlayers = extra->GetSelected() != CAMPAIGN_LIST_ENTRY;
    const Varn::Vector<Varn::UtfString> labels = CollectLabels(*database, m_twoPlayers);
    if (labels.empty())
        return;
    Varn::GuiGroup& item = list->GetItem();
    if (labels.size() > SMALL_LIST_LIMIT)
    {
        ShowChild(item, "main_menu_frame", true);
        ShowChild(item, "main_menu_frame_small", false);
    }
    else
    {
        list->SetItemsPerView(SMALL_ITEMS_PER_VIEW);
        list->SetSpacing(SMALL_SPACING);
        ShowChild(item, "main_menu_frame_small", true);
        ShowChild(item, "main_menu_frame", false);
        if (Varn::GuiItem* scroll = item.GetItem("scroll_button_2"))
            scroll->SetPosition2D(Varn::Math::Vector2<float>(scroll->GetOffset().x, SMALL_SCROLL_BUTTON_Y));
    }
    list->SetItems(labels, labels, Varn::GuiScrollList::Template{0, button});

    Varn::GuiNavMachine* machine = list->GetListMachine();
    for (const Varn::UtfString& label : labels)
    {
        Varn::GuiNavNode* node = machine != nullptr ? machine->FindNode(label) : nullptr;
        if (node == nullptr)
            continue;
        node->SetListener(m_buttonListener.get());
        Varn::GuiGroup& group = node->GetItem();
        for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
        {
            Varn::GuiGroup* look = dynamic_cast<Varn::GuiGroup*>(group.GetItem(state));
            if (look == nullptr)
                continue;
            ShowChild(*look, "image", true);
            ShowChild(*look, "image_end", false);
        }
    }
}

void CampaignList::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item != nullptr && event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE && item->GetName() == "button_back" && GetMenu() != nullptr)
        GetMenu()->ShowScreen(EXTRA_CONTENT_LAYOUT);
}

void CampaignList::ChooseCampaign(const Varn::UtfString& name)
{
    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    PlayerInfo leading = found != nullptr ? *found : PlayerInfo();
    if (found != nullptr)
    {
        leading.SetCurrentCampaignName(name);
        // A campaign installed since the player's progress was made gets
        // its fresh progress here: its mission list reads it.
        if (leading.GetCampaignProgress(name) == nullptr)
            leading.PatchCampaignsProgress();
        m_players.UpdatePlayer(leading);
    }
    m_players.Unlock();

    const SingleCampaignProgress* progress = found != nullptr ? leading.GetCampaignProgress(name) : nullptr;
    if (HasMissionInProgress(progress))
    {
        // Resumed from the campaign's save when it holds the mission's state.
        MissionUrl url(progress->missionInProgress, name);
        url.SetFromSave(true);
        Varn::IntrusivePtr<EnterGameplayStateMsg> gameplay(new EnterGameplayStateMsg(url));
        m_node.Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(), gameplay);
        return;
    }
    if (GetMenu() != nullptr)
        GetMenu()->ShowScreen(m_twoPlayers ? "gui/menu/player_select" : EXTRA_CAMPAIGN_MISSION_SELECT_LAYOUT);
}
} // namespace Tarvik
