#pragma once
// The closing movie of a campaign; at its end, or at any key or button, the
// credits follow.
#include "tarvik/menu/screen/StoryMovieScreen.h"

namespace Tarvik
{
class OutroScreen : public StoryMovieScreen
{
public:
    static constexpr const char* NAME = "gui/menu/outro";
    static constexpr const char* MOVIE_ITEM = "movie";
    static constexpr const char* SUBTITLE_FILE = "gui/menu/outro.srt";
    static constexpr const char* SOUND = "video/outro";
    static constexpr const char* CREDITS = "gui/menu/credits";

    // state: the owning menu state's node. sounds: the library of the sound
    // track (the game's when null).
    OutroScreen(PlayerInfoCollection& players, Varn::Cms::Node& state, Varn::SoundLibrary* sounds = nullptr);

    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;
    void OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code) override;
    // Any key or button: the outro ends at the next update.
    void OnKeyPressed(const Varn::ControllerId& id, Varn::KeyCode code);
    // Stops the sound track, resumes the music and opens the credits.
    void Finish();

private:
    bool m_skip = false;
    // Finish ran for this showing.
    bool m_finished = false;
    Varn::Cms::Node& m_state;
};
} // namespace Tarvik
