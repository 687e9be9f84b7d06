#include "tarvik/menu/screen/IntroScreen.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ListenServerState.h"
#include "varn/cms/Node.h"
#include "varn/gui/GuiGroup.h"
#include "varn/serialization/TypeId.h"

namespace Tarvik
{
IntroScreen::IntroScreen(PlayerInfoCollection& players, Varn::Cms::Node& state, Varn::SoundLibrary* sounds)
    : StoryMovieScreen(NAME, MOVIE_ITEM, SUBTITLE_FILE, SOUND, players, sounds), m_state(state)
{
}

void IntroScreen::OnEnter()
{
    m_skip = false;
    m_shown = true;
    if (StartMovie(&FindIntroVariant))
        m_campaignIntro = true;
}

void IntroScreen::OnUpdate(float dt, const Varn::GuiTransformList& /*view*/)
{
    DispatchEvents();
    m_subtitles.Update(dt);
    // The end of the movie hides the screen; its root's end finishes it.
    if (!m_finished && IsMovieDone() && GetRoot() != nullptr && GetRoot()->IsVisible())
        GetRoot()->Hide();
    if (m_finished)
    {
        const Varn::Menu* menu = GetMenu();
        if (m_campaignIntro)
            Follow();
        else
            Resume(menu != nullptr && menu->GetHistorySize() > 0 ? Varn::Cms::LINK_ALL | Varn::Cms::ALL_NODES
                                                                 : Varn::GetTypeId<ListenServerState>());
        return;
    }
    if (!m_skip)
        return;
    if (m_campaignIntro)
    {
        Follow();
        return;
    }
    Resume(Varn::Cms::LINK_ALL | Varn::Cms::ALL_NODES);
    m_skip = false;
}

void IntroScreen::Resume(uint64_t receiver)
{
    m_state.Send(receiver, Varn::IntrusivePtr<Varn::Cms::Message>(new ResumeGameMsg()));
}

void IntroScreen::Follow()
{
    if (Varn::Menu* menu = GetMenu())
        if (menu->GetPendingScreen() == nullptr)
            menu->ShowScreen(CAMPAIGN_NEXT);
}

void IntroScreen::OnLeave()
{
    m_finished = false;
    m_skip = false;
    m_shown = false;
    m_movie = nullptr;
    StopListening();
    StopSoundTrack();
}

void IntroScreen::OnItemHidden(Varn::GuiItem* item)
{
    if (m_shown && item != nullptr && item == GetRoot())
        m_finished = true;
}

void IntroScreen::OnButtonDown(const Varn::ControllerId& /*id*/, Varn::KeyCode /*code*/)
{
    m_skip = true;
}
} // namespace Tarvik
