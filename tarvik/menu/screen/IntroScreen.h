#pragma once
// The story intro, in both menus. In a mission (the main story's first) it
// ends the pause it was shown through; in the front end a downloadable
// campaign's intro leads on to that campaign's mission selection. Any key
// or button skips it.
#include "tarvik/menu/screen/StoryMovieScreen.h"

namespace Tarvik
{
class IntroScreen : public StoryMovieScreen
{
public:
    static constexpr const char* NAME = "gui/menu/intro";
    static constexpr const char* MOVIE_ITEM = "menu/movies/intro";
    static constexpr const char* SUBTITLE_FILE = "gui/menu/intro.srt";
    static constexpr const char* SOUND = "video/intro";
    static constexpr const char* CAMPAIGN_NEXT = "gui/menu/mission_select";

    // state: the owning state's node, which sends the resume. sounds: the
    // library of the sound track (the game's when null).
    IntroScreen(PlayerInfoCollection& players, Varn::Cms::Node& state, Varn::SoundLibrary* sounds = nullptr);

    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;
    void OnItemHidden(Varn::GuiItem* item) override;
    void OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code) override;

    bool IsCampaignIntro() const { return m_campaignIntro; }

private:
    void Follow();
    void Resume(uint64_t receiver);

    bool m_finished = false;
    bool m_skip = false;
    // Between entering and leaving: the root's end counts only then.
    bool m_shown = false;
    Varn::Cms::Node& m_state;
    bool m_campaignIntro = false;
};
} // namespace Tarvik
