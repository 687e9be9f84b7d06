#pragma once
// The lost mission's screen: the menu music comes back, the game's sound
// steps aside, the mission's hint movie plays with the long spoken tip (or
// the short tip plays alone), and four ways lead on: the main menu (once
// confirmed), the campaign's checkpoint, a restart through the shop, or
// another difficulty. The screen is a node of the local server's router.
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/menu/Menu.h"

namespace Tarvik
{
class SoundClient;

class MissionFailedMenuScreen : public Varn::MenuScreen, public Varn::Cms::Node
{
public:
    static const char* const NAME;
    static const char* const LONG_VOICE;
    static const char* const SHORT_VOICE;

    // soundClient: may be null (no sound).
    MissionFailedMenuScreen(PlayerInfoCollection& players, const Varn::UtfString& mission, SoundClient* soundClient);

    void OnEnter() override;
    void OnLeave() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    bool IsHintShown() const { return m_hintShown; }
    int32_t GetDifficultyMessageCount() const { return m_difficultyMessageCount; }

private:
    SoundClient* m_soundClient;
    PlayerInfoCollection& m_players;
    Varn::UtfString m_missionName;
    int32_t m_difficultyMessageCount;
    bool m_hintShown;
    Varn::GuiItem* m_hintMovie;
};
} // namespace Tarvik
