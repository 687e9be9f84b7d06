#pragma once
// The messages that move the game from state to state, and the
// notifications the controller watch hands to every state. The entry into a
// mission (EnterGameplayStateMsg.h) and the change of compositor
// (ChangeCompositorMsg.h) carry the players' records and a level's scene
// parameters and have headers of their own.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"

#include <cstdint>
#include <utility>

namespace Tarvik
{
class PlayerInfoCollection;

// Which mission to play: a new one or one from a save, and its campaign.
class MissionUrl
{
public:
    MissionUrl() = default;
    explicit MissionUrl(const Varn::UtfString& missionName) : m_missionName(missionName) {}
    MissionUrl(const Varn::UtfString& missionName, const Varn::UtfString& campaignName)
        : m_missionName(missionName), m_campaignName(campaignName)
    {
    }

    bool IsFromSave() const { return m_fromSave; }
    void SetFromSave(bool fromSave) { m_fromSave = fromSave; }
    const Varn::UtfString& GetMissionName() const { return m_missionName; }
    const Varn::UtfString& GetCampaignName() const { return m_campaignName; }

private:
    bool m_fromSave = false;
    Varn::UtfString m_missionName;
    Varn::UtfString m_campaignName;
};

class EnterMenuStateMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("EnterMenuStateMsg")
    // Takes the screen name over; the argument is left empty.
    explicit EnterMenuStateMsg(Varn::UtfString screen) : m_screen(std::move(screen)) {}
    Varn::UtfString m_screen;
};

class LeaveSignInAndMoveToNextStateMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LeaveSignInAndMoveToNextStateMsg")
};

class LoadingStateLeftMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LoadingStateLeftMsg")
};

class PauseGameMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PauseGameMsg")
    explicit PauseGameMsg(Varn::UtfString screen) : m_screen(std::move(screen)) {}
    Varn::UtfString m_screen;
};

class FocusGainMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("FocusGainMsg")
};

class FocusLostMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("FocusLostMsg")
};

class PlayerInfoCollectionHasChangedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PlayerInfoCollectionHasChangedMsg")
    explicit PlayerInfoCollectionHasChangedMsg(PlayerInfoCollection* players) : m_players(players) {}
    // Not owned: the controller watch's collection, which outlives the states.
    PlayerInfoCollection* m_players;
};

class SaveGatherFinishedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SaveGatherFinishedMsg")
};

class ChangeControlerMsg : public Varn::Cms::Message
{
public:
    // Spelled as the handlers (and the data that names it) expect.
    VARN_SELF_AWARE_TYPE("ChangeControlerMsg")
    // All ones: the message concerns no single player.
    static constexpr uint64_t ALL_PLAYERS = ~uint64_t(0);
    ChangeControlerMsg(uint64_t playerId, int32_t preset) : m_playerId(playerId), m_preset(preset) {}
    uint64_t m_playerId;
    int32_t m_preset;
};
class ResumeGameMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ResumeGameMsg")
};

// A confirmed change of the settings has been saved: whoever caches a
// setting reads it again.
class SettingsChangedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SettingsChangedMsg")
};

// Closes the running game; the players go to the named menu screen.
class ServerCloseMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ServerCloseMsg")
    // finished: sent after a finished mission (the handler does not read it).
    ServerCloseMsg(bool finished, Varn::UtfString screen) : m_finished(finished), m_screen(std::move(screen)) {}
    bool m_finished;
    Varn::UtfString m_screen;
};

// Asks the screen that handles it to show the named screen, once the popup
// or background work that decided so has finished its own update. With the
// reset flag the first player's mission in progress of the current campaign
// is cleared first.
class SwitchScreenMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SwitchScreenMsg")
    SwitchScreenMsg(Varn::UtfString screen, bool reset) : m_screen(std::move(screen)), m_reset(reset) {}
    Varn::UtfString m_screen;
    bool m_reset;
};

// Data a background task gathered is ready: the receiving screen fills its
// lists again.
class PopulateScreenMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PopulateScreenMsg")
};

// A cut-scene may be fast-forwarded from now on; the time in seconds the
// script gave.
class RewindStartMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RewindStartMsg")
    explicit RewindStartMsg(float time = 0.0f) : m_time(time) {}
    float m_time;
};

class RewindStopMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RewindStopMsg")
};

// The speed the rewinding runs at; -1 when the rewind input was let go.
class RewindSpeedChangeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RewindSpeedChangeMsg")
    explicit RewindSpeedChangeMsg(float speed) : m_speed(speed) {}
    float m_speed;
};

class MissionSuccessMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("MissionSuccessMsg")
};

class MissionFailedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("MissionFailedMsg")
};
} // namespace Tarvik
