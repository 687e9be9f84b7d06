#include "tarvik/menu/screen/CampaignStartScreen.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/BenchmarkState.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/MenuState.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/menu/screen/BackButtonScreen.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
const char* const CampaignStartScreen::DEFAULT_CAMPAIGN = "main_story";

CampaignStartScreen::CampaignStartScreen(const Varn::UtfString& name, MenuState& state,
                                         PlayerInfoCollection& players)
    : FrontEndScreen(name, state), m_players(players), m_started(false)
{
}

void CampaignStartScreen::OnEnter()
{
    FrontEndScreen::OnEnter();
    m_started = false;
}

void CampaignStartScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    FrontEndScreen::OnNavEvent(item, event);
    if (BackButtonScreen::IsBackPress(item, event) && GetMenu() != nullptr)
        GetMenu()->Back();
    else if (item != nullptr && event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE &&
             item->GetName() == "button_play")
        StartCampaign();
}

bool CampaignStartScreen::StartCampaign()
{
    if (m_started)
        return true;
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    Varn::UtfString campaign = leading != nullptr ? leading->GetCurrentCampaignName() : Varn::UtfString();
    m_players.Unlock();
    if (campaign.empty())
        campaign = DEFAULT_CAMPAIGN;
    const Varn::UtfString mission = GetNextCampaignMission(Varn::UtfString(), campaign);
    if (mission.empty())
    {
        Varn::Log(("Error: the campaign " + campaign + " has no mission to play").c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    if (Varn::enable_logs)
        Varn::Log(("MenuState: playing " + mission + " of " + campaign).c_str(), VARN_SOURCE, __LINE__);
    Varn::IntrusivePtr<EnterGameplayStateMsg> gameplay(new EnterGameplayStateMsg(MissionUrl(mission, campaign)));
    gameplay->m_recordStart = true;
    m_state.Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(), gameplay);
    m_started = true;
    return true;
}
} // namespace Tarvik
