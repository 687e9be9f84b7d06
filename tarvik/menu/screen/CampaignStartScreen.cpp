#include "tarvik/menu/screen/CampaignStartScreen.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/BenchmarkState.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/MenuState.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/menu/screen/BackButtonScreen.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
namespace
{
// The keyboard reports Return as the select key.
constexpr Varn::KeyCode RETURN_KEY = Varn::KEY_SELECT;
} // namespace

const char* const CampaignStartScreen::DEFAULT_CAMPAIGN = "main_story";

CampaignStartScreen::CampaignStartScreen(const Varn::UtfString& name, MenuState& state,
                                         PlayerInfoCollection& players)
    : FrontEndScreen(name, state), Varn::InputListener(), m_players(players), m_returnDown(false), m_started(false)
{
}

void CampaignStartScreen::OnEnter()
{
    FrontEndScreen::OnEnter();
    m_started = false;
    m_returnDown = false;
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->AddInputListener(this);
}

void CampaignStartScreen::OnLeave()
{
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RemoveInputListener(this);
}

void CampaignStartScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    FrontEndScreen::OnNavEvent(item, event);
    if (BackButtonScreen::IsBackPress(item, event) && GetMenu() != nullptr)
        GetMenu()->Back();
}

void CampaignStartScreen::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    DispatchEvents();
}

void CampaignStartScreen::OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code)
{
    if (id.type == Varn::CONTROLLER_KEYBOARD && code == RETURN_KEY)
        m_returnDown = true;
}

void CampaignStartScreen::OnButtonUp(const Varn::ControllerId& id, Varn::KeyCode code)
{
    if (id.type == Varn::CONTROLLER_KEYBOARD && code == RETURN_KEY && m_returnDown)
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
