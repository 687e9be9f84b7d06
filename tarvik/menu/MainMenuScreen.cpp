#include "tarvik/menu/MainMenuScreen.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/BenchmarkState.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/MenuState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/menu/EarthGlobe.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/ogre/video/TheoraVideoClip.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
const char* const QUIT_BUTTON = "buttons.quit";
const char* const QUIT_QUESTION = "menu_quit_question";
// The keyboard reports Return as the select key.
constexpr Varn::KeyCode RETURN_KEY = Varn::KEY_SELECT;
} // namespace

FrontEndScreen::FrontEndScreen(const Varn::UtfString& name, MenuState& state)
    : Varn::MenuScreen(name), m_state(state)
{
}

void FrontEndScreen::OnEnter()
{
    if (Varn::enable_logs)
        Varn::Log(("MenuState: screen " + GetName()).c_str(), VARN_SOURCE, __LINE__);
    // The quit popup asks its question.
    if (auto* quit = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(QUIT_BUTTON))))
        if (!quit->GetPopupGuiId().empty())
            quit->SetPopup(quit->GetPopupGuiId(), quit->GetPopupConfirmationNode(), QUIT_QUESTION);
}

bool FrontEndScreen::OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device)
{
    if (Varn::enable_logs)
        Varn::Log(("GUI input: " + Varn::GuiNavInputName(code) + " pressed on " +
                   Varn::ControllerId(device.m_type, device.m_id).ToString())
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    return false;
}

void FrontEndScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    const Varn::UtfString path = item != nullptr ? item->GetPath(GetRoot()) : Varn::UtfString();
    if (Varn::enable_logs)
        Varn::Log(("MenuState: " + Varn::GuiEventName(event) + " on " + path).c_str(), VARN_SOURCE, __LINE__);
    const bool activated = event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE ||
                           event == Varn::GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_POSITIVE;
    if (activated && path == QUIT_BUTTON)
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
            application->RequestQuit();
}

// ---- main menu ------------------------------------------------------------------------------------

const char* const MainMenuScreen::NAME = "gui/menu/main_menu";
const char* const MainMenuScreen::CAMPAIGN = "main_story";

MainMenuScreen::MainMenuScreen(MenuState& state, PlayerInfoCollection& players, EarthGlobe* earth,
                               MissionListManager& missions)
    : FrontEndScreen(NAME, state), Varn::InputListener(), m_players(players), m_earth(earth),
      m_missions(missions), m_started(false)
{
}

void MainMenuScreen::OnEnter()
{
    FrontEndScreen::OnEnter();
    m_started = false;
    ShowCampaignMarkers();
    // The front end's music: its playlist fades in over whatever played before.
    if (Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary())
        sounds->SelectMusicPlaylist("music/main_menu", 2.0f);
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
    {
        application->AddInputListener(this);
        m_musicVolume.Attach(*this, application->GetAudio());
    }
}

void MainMenuScreen::ShowCampaignMarkers()
{
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(CAMPAIGN) : nullptr;
    if (m_earth == nullptr || flow == nullptr)
        return;
    m_missions.LoadCampaign(CAMPAIGN);
    m_missions.WaitUntilLoaded();
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const SingleCampaignProgress* found = leading != nullptr ? leading->GetCampaignProgress(CAMPAIGN) : nullptr;
    const SingleCampaignProgress progress = found != nullptr ? *found : SingleCampaignProgress();
    m_players.Unlock();

    const Varn::Vector<const MissionRule*> available = flow->GetAvailableMissions(progress);
    m_earth->RemoveAllMarkers();
    for (size_t i = 0; i < m_missions.GetCount(); ++i)
    {
        const MissionListEntry& entry = m_missions.GetEntry(i);
        const Varn::UtfString name = entry.GetMissionName();
        uint8_t flags = MissionMarkerFlags::MAIN;
        if (progress.IsMissionFinished(name))
            flags |= MissionMarkerFlags::FINISHED;
        else if (std::any_of(available.begin(), available.end(),
                             [&name](const MissionRule* rule) { return rule->name == name; }))
            flags |= MissionMarkerFlags::UNLOCKED;
        else
            flags |= MissionMarkerFlags::LOCKED;
        m_earth->AddMarker(name, entry.m_globePosition, entry.m_order, flags, true);
    }
    for (size_t i = 0; i < flow->AdditionalCoords.size(); ++i)
        m_earth->AddAttachmentMarker(Varn::UtfString::Format("attachment_%u", static_cast<uint32_t>(i)),
                                     {flow->AdditionalCoords[i].x, flow->AdditionalCoords[i].y});
}

void MainMenuScreen::OnLeave()
{
    m_musicVolume.Detach();
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RemoveInputListener(this);
}

void MainMenuScreen::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    DispatchEvents();
}

void MainMenuScreen::OnButtonUp(const Varn::ControllerId& id, Varn::KeyCode code)
{
    if (id.type == Varn::CONTROLLER_KEYBOARD && code == RETURN_KEY)
        StartCampaign();
}

bool MainMenuScreen::StartCampaign()
{
    if (m_started)
        return true;
    const Varn::UtfString mission = GetNextCampaignMission(Varn::UtfString(), CAMPAIGN);
    if (mission.empty())
    {
        Varn::Log((Varn::UtfString("Error: the campaign ") + CAMPAIGN + " has no mission to play").c_str(),
                  VARN_SOURCE, __LINE__);
        return false;
    }
    if (Varn::enable_logs)
        Varn::Log(("MenuState: playing " + mission + " of " + CAMPAIGN).c_str(), VARN_SOURCE, __LINE__);
    Varn::IntrusivePtr<EnterGameplayStateMsg> gameplay(
        new EnterGameplayStateMsg(MissionUrl(mission, CAMPAIGN)));
    gameplay->m_recordStart = true;
    m_state.Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(), gameplay);
    m_started = true;
    return true;
}

// ---- intro ----------------------------------------------------------------------------------------

const char* const IntroScreen::NAME = "gui/menu/intro";

IntroScreen::IntroScreen(PlayerInfoCollection& players, MenuState& state)
    : FrontEndScreen(NAME, state), m_players(players), m_movie(nullptr), m_followed(false)
{
}

void IntroScreen::OnEnter()
{
    FrontEndScreen::OnEnter();
    m_followed = false;
    m_movie = GetRoot() != nullptr ? dynamic_cast<Varn::GuiMovie*>(GetRoot()->GetItem("movie")) : nullptr;
}

void IntroScreen::OnLeave()
{
    m_movie = nullptr;
}

bool IntroScreen::OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device)
{
    FrontEndScreen::OnInput(code, device);
    if (code == Varn::GUI_NAV_INPUT_ACCEPT || code == Varn::GUI_NAV_INPUT_CANCEL)
    {
        FollowIntro();
        return true;
    }
    return false;
}

void IntroScreen::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    TheoraVideoClip* clip = m_movie != nullptr ? m_movie->GetClip() : nullptr;
    // An intro without a movie has nothing to wait for.
    if (clip == nullptr || clip->IsDone())
        FollowIntro();
}

void IntroScreen::FollowIntro()
{
    if (m_followed || GetMenu() == nullptr)
        return;
    m_followed = true;
    GetMenu()->ShowScreen(MainMenuScreen::NAME);
}
} // namespace Tarvik
