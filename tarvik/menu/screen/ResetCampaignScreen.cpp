#include "tarvik/menu/screen/ResetCampaignScreen.h"

#include "tarvik/app/UserConfiguration.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/menu/Menu.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/cms/Node.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/user/UserWithAttributes.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
const char* const LIST_NODE_RESET = "scroll_list_0";
const char* const ROW_TEMPLATE_RESET = "scroll_list_0.mask.content_group.button_0";
const char* const EMPTY_LABEL = "empty";

bool Contains(const Varn::Vector<Varn::UtfString>& names, const Varn::UtfString& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool AnyMissionFinished(const SingleCampaignProgress& progress)
{
    return std::any_of(progress.missionsProgress.begin(), progress.missionsProgress.end(),
                       [](const MissionProgress* mission) { return mission != nullptr && mission->finished; });
}
} // namespace

const char* const ResetCampaignScreen::NAME = "gui/menu/reset_campaign";

bool ResetCampaignScreenButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t /*targetState*/,
                                                 const Varn::GuiInputDevice& /*device*/)
{
    return m_screen.ChooseCampaign(node.GetItem().GetName());
}

ResetCampaignScreen::ResetCampaignScreen(Varn::Cms::Node& stateNode, PlayerInfoCollection& players)
    : Varn::MenuScreen(NAME), m_campaigns(), m_chosen(),
      m_buttonListener(new ResetCampaignScreenButtonListener(*this)), m_players(players), m_saveCompletion(),
      m_stateNode(stateNode), m_rebuildRequested(false)
{
}

ResetCampaignScreen::~ResetCampaignScreen() = default;

void ResetCampaignScreen::OnEnter()
{
    m_rebuildRequested = false;
    m_campaigns.clear();
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(LIST_NODE_RESET)));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, ROW_TEMPLATE_RESET);
    if (list == nullptr || button == nullptr)
    {
        Varn::Log("The campaign reset screen has no list or row template", VARN_SOURCE, __LINE__);
        return;
    }
    Varn::Vector<Varn::UtfString> untouched;
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    if (leading == nullptr)
    {
        m_players.Unlock();
        return;
    }
    const CampaignsDb* database = CampaignsDb::Instance();
    const CampaignsProgress& progresses = leading->GetCampaignsProgress();
    for (const Varn::UtfString& name : progresses.GetCampaignNames())
    {
        const CampaignFlow* flow = database != nullptr ? database->GetCampaignFlow(name) : nullptr;
        if (flow == nullptr || flow->is_user_content || Contains(m_campaigns, name))
            continue;
        m_campaigns.push_back(name);
        // A record holds an entry for every mission of its campaign from the
        // start: the campaign is begun once one of its missions is won or a
        // mission of it is being played.
        const SingleCampaignProgress* progress = progresses.FindCampaignProgress(name);
        const bool started = progress != nullptr && (AnyMissionFinished(*progress) ||
                                                     progress->missionInProgress != NO_MISSION_IN_PROGRESS);
        if (!started)
            untouched.push_back(name);
    }
    m_players.Unlock();

    const bool empty = m_campaigns.empty();
    if (empty)
        m_campaigns.push_back(EMPTY_LABEL);
    const bool nothingLeft = empty || m_chosen.size() + untouched.size() >= m_campaigns.size();
    list->SetItems(m_campaigns, m_campaigns, Varn::GuiScrollList::Template{0, button});
    Varn::GuiNavMachine* machine = list->GetListMachine();
    for (const Varn::UtfString& name : m_campaigns)
    {
        auto* node = machine != nullptr ? dynamic_cast<Varn::GuiButtonNode*>(machine->FindNode(name)) : nullptr;
        if (node == nullptr)
            continue;
        if (empty)
        {
            node->GetItem().SetVisible(false);
            node->SetEnabled(false);
            continue;
        }
        if (Contains(m_chosen, name) || Contains(untouched, name))
            node->SetEnabled(false);
        node->SetListener(m_buttonListener.get());
        node->SetPopup("gui/popup/popup_template_2buttons", "button_yes", "gui/popup/reset_campaign");
        node->GetItem().SetVisible(true);
    }
    // Nothing is left to choose: the list takes no input.
    if (nothingLeft)
        list->SetEnabled(false);
}

bool ResetCampaignScreen::ChooseCampaign(const Varn::UtfString& campaign)
{
    if (Varn::enable_logs)
        Varn::Log("REMOVED!!", VARN_SOURCE, __LINE__);
    if (!Contains(m_chosen, campaign))
        m_chosen.push_back(campaign);
    // The list is rebuilt at the next update: the pressed row is still
    // handling its input now.
    m_rebuildRequested = true;
    return false;
}

void ResetCampaignScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE ||
        item->GetName() != "button_back" || GetMenu() == nullptr)
        return;
    // A reset already on its way: the screen goes once it is saved.
    if (m_saveCompletion)
        return;
    if (m_chosen.empty())
    {
        GetMenu()->Back();
        return;
    }
    ApplyReset();
}

void ResetCampaignScreen::ApplyReset()
{
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    if (leading == nullptr)
    {
        m_players.Unlock();
        return;
    }
    PlayerInfo copy = *leading;
    const CampaignsDb* database = CampaignsDb::Instance();
    Varn::Vector<Varn::UtfString> reset;
    for (const Varn::UtfString& name : m_chosen)
    {
        const CampaignFlow* flow = database != nullptr ? database->GetCampaignFlow(name) : nullptr;
        if (flow == nullptr)
            continue;
        SingleCampaignProgress fresh;
        fresh.InitFromCampaign(*flow);
        copy.GetCampaignsProgress().AddCampaign(name) = fresh;
        reset.push_back(name);
    }
    m_chosen.clear();
    m_players.UpdatePlayer(copy);
    // The checkpoints of exactly the reset campaigns go: the current
    // campaign's only when it is one of them.
    for (const Varn::UtfString& name : reset)
        SaveUtils::RemoveSave(m_stateNode, MakeDefaultSaveUser(), name);
    StoreResetRecord(copy);
    m_players.Unlock();
}

void ResetCampaignScreen::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    if (m_rebuildRequested)
    {
        m_rebuildRequested = false;
        OnEnter();
    }
    if (!SaveFinished())
        return;
    m_saveCompletion.reset();
    if (GetMenu() != nullptr)
        GetMenu()->Back();
}
} // namespace Tarvik
