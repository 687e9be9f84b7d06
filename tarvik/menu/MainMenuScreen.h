#pragma once
// The front end's first screens. The main menu plays the main story when
// Return is released (its first mission, through the campaign database),
// quits the game from its quit button once the popup confirmed, sets the
// music volume from its settings tab's slider, and logs
// the inputs it is offered and the events its nodes play. The intro shows
// its movie and gives way to the main menu when the movie ends or is
// skipped with Accept or Cancel.
#include "tarvik/app/MenuMusicVolume.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"
#include "varn/gui/menu/Menu.h"
#include "varn/input/InputListener.h"

namespace Varn
{
class GuiMovie;
}

namespace Tarvik
{
class EarthGlobe;
class MenuState;
class MissionListManager;

// What the front-end screens do alike: the log of their inputs and node
// events, and the quit button.
class FrontEndScreen : public Varn::MenuScreen
{
public:
    FrontEndScreen(const Varn::UtfString& name, MenuState& state);

    void OnEnter() override;
    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device) override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

protected:
    MenuState& m_state;
};

class MainMenuScreen : public FrontEndScreen, public Varn::InputListener
{
public:
    static const char* const NAME;
    // The campaign Return plays.
    static const char* const CAMPAIGN;

    MainMenuScreen(MenuState& state, PlayerInfoCollection& players, EarthGlobe* earth,
                   MissionListManager& missions);

    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;

    void OnButtonUp(const Varn::ControllerId& id, Varn::KeyCode code) override;

    // Puts the campaign's missions on the globe (finished, open or locked
    // for the leading player) and its extra points.
    void ShowCampaignMarkers();
    // Asks for gameplay on the campaign's first mission; once per showing.
    // False (logged) when the campaign has no mission.
    bool StartCampaign();

    PlayerInfoCollection& GetPlayers() const { return m_players; }
    EarthGlobe* GetEarth() const { return m_earth; }
    MissionListManager& GetMissionListManager() const { return m_missions; }

private:
    PlayerInfoCollection& m_players;
    EarthGlobe* m_earth;
    MissionListManager& m_missions;
    bool m_started;
    // The settings tab's music volume slider, bound while the screen is shown.
    MenuMusicVolume m_musicVolume;
};

class IntroScreen : public FrontEndScreen
{
public:
    static const char* const NAME;

    IntroScreen(PlayerInfoCollection& players, MenuState& state);

    void OnEnter() override;
    void OnLeave() override;
    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device) override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;

    PlayerInfoCollection& GetPlayers() const { return m_players; }

private:
    void FollowIntro();

    PlayerInfoCollection& m_players;
    // The intro's movie ("movie" of the screen), or null.
    Varn::GuiMovie* m_movie;
    bool m_followed;
};
} // namespace Tarvik
