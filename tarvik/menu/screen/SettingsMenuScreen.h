#pragma once
// The front end's settings: for now the music volume slider of its "audio"
// sub-tab, which follows and sets the music bus while the screen is shown,
// and the way back.
#include "tarvik/app/MenuMusicVolume.h"
#include "tarvik/menu/screen/BackButtonScreen.h"

namespace Tarvik
{
class SettingsMenuScreen : public BackButtonScreen
{
public:
    static constexpr const char* NAME = "gui/menu/settings";
    SettingsMenuScreen() : BackButtonScreen(NAME) {}

    void OnEnter() override;
    void OnLeave() override;

    const MenuMusicVolume& GetMusicVolume() const { return m_musicVolume; }

private:
    MenuMusicVolume m_musicVolume;
};
} // namespace Tarvik
