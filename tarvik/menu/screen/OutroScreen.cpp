#include "tarvik/menu/screen/OutroScreen.h"

namespace Tarvik
{
OutroScreen::OutroScreen(PlayerInfoCollection& players, Varn::Cms::Node& state, Varn::SoundLibrary* sounds)
    : StoryMovieScreen(NAME, MOVIE_ITEM, SUBTITLE_FILE, SOUND, players, sounds), m_state(state)
{
}

void OutroScreen::OnEnter()
{
    m_skip = false;
    m_finished = false;
    StartMovie(&FindOutroVariant);
}

void OutroScreen::OnUpdate(float dt, const Varn::GuiTransformList& /*view*/)
{
    DispatchEvents();
    m_subtitles.Update(dt);
    if (!m_finished && (m_skip || IsMovieDone()))
        Finish();
}

void OutroScreen::Finish()
{
    m_finished = true;
    StopSoundTrack();
    if (Varn::Menu* menu = GetMenu())
        menu->ShowScreen(CREDITS);
}

void OutroScreen::OnLeave()
{
    m_skip = false;
    m_movie = nullptr;
    StopListening();
}

void OutroScreen::OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code)
{
    OnKeyPressed(id, code);
}

void OutroScreen::OnKeyPressed(const Varn::ControllerId& /*id*/, Varn::KeyCode /*code*/)
{
    m_skip = true;
}
} // namespace Tarvik
