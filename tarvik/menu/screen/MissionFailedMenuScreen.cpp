#include "tarvik/menu/screen/MissionFailedMenuScreen.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/sound/SoundClient.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/sound/SoundLibrary.h"

namespace Tarvik
{
const char* const MissionFailedMenuScreen::NAME = "gui/menu/mission_failed";
const char* const MissionFailedMenuScreen::LONG_VOICE = "voice_over/generic/dialog_alien_mission_failed_info_long";
const char* const MissionFailedMenuScreen::SHORT_VOICE = "voice_over/generic/dialog_alien_mission_failed_info_short";

MissionFailedMenuScreen::MissionFailedMenuScreen(PlayerInfoCollection& players, const Varn::UtfString& mission,
                                                 SoundClient* soundClient)
    : Varn::MenuScreen(NAME), m_soundClient(soundClient), m_players(players), m_missionName(mission),
      m_difficultyMessageCount(3), m_hintShown(false), m_hintMovie(nullptr)
{
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<int32_t>("difficulty_msg_count", m_difficultyMessageCount, 3);
}

void MissionFailedMenuScreen::OnEnter()
{
    Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary();
    if (sounds != nullptr)
        sounds->SelectMusicPlaylist("music/main_menu", 2.0f);
    if (m_soundClient != nullptr)
        BackgroundSoundOverrider::Enable();

    m_hintShown = false;
    m_hintMovie = nullptr;
    Varn::UtfString hint;
    m_players.Lock();
    if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
    {
        const CampaignsDb* campaigns = CampaignsDb::Instance();
        const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(leading->GetCurrentCampaignName())
                                                        : nullptr;
        if (const MissionRule* rule = flow != nullptr ? flow->FindMissionRule(m_missionName) : nullptr)
            hint = rule->hint_movie_name;
    }
    m_players.Unlock();

    Varn::GuiGroup* root = GetRoot();
    auto* movies = root != nullptr ? dynamic_cast<Varn::GuiGroup*>(root->GetItem("movie_group")) : nullptr;
    if (!hint.empty() && movies != nullptr)
        if (auto* movie = dynamic_cast<Varn::GuiMovie*>(movies->GetItem("override_group.alien_head")))
        {
            movie->SetMaterial(Varn::IdString(hint));
            movie->Play();
            m_hintMovie = movie;
            m_hintShown = true;
        }
    if (m_hintShown)
    {
        if (auto* tip = root != nullptr ? dynamic_cast<Varn::GuiTextLine*>(root->GetItem("tip")) : nullptr)
            tip->SetText("DIALOG/generic/dialog_alien_mission_failed_info_long");
    }
    if (sounds != nullptr)
        sounds->QueuePlay(Varn::IdString(m_hintShown ? LONG_VOICE : SHORT_VOICE), Varn::AudioBus::DIALOG);
    if (auto* button = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString("button_main_menu"))))
        button->SetPopup("gui/popup/popup_template_2buttons", "button_yes", "gui/popup/exit_to_menu");
}

void MissionFailedMenuScreen::OnLeave()
{
    if (m_soundClient != nullptr)
        BackgroundSoundOverrider::Disable();
    m_hintMovie = nullptr;
}

void MissionFailedMenuScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
        return;
    const Varn::UtfString& name = item->GetName();
    if (name == "button_main_menu")
        Post(Varn::GetTypeId<ListenServerState>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new ServerCloseMsg(false, "gui/menu/main_menu")));
    else if (name == "button_restart")
        Post(Varn::GetTypeId<ListenServerState>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new ServerCloseMsg(false, "gui/menu/shop")));
    else if (name == "button_change_difficulty")
    {
        if (GetMenu() != nullptr)
            GetMenu()->ShowScreen("gui/menu/difficulty");
    }
    else if (name == "button_load_checkpoint")
    {
        m_players.Lock();
        const PlayerInfo* leading = m_players.GetLeadingPlayer();
        const Varn::UtfString campaign = leading != nullptr ? leading->GetCurrentCampaignName() : Varn::UtfString();
        const SingleCampaignProgress* progress = leading != nullptr ? leading->GetCampaignProgress(campaign) : nullptr;
        const Varn::UtfString mission = progress != nullptr ? progress->missionInProgress : Varn::UtfString();
        m_players.Unlock();
        // Nothing in progress leaves no checkpoint to go back to.
        if (mission.empty() || mission == NO_MISSION_IN_PROGRESS)
            return;
        MissionUrl url(mission, campaign);
        url.SetFromSave(true);
        Post(ALL_STATES_ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new EnterGameplayStateMsg(url)));
    }
}
} // namespace Tarvik
