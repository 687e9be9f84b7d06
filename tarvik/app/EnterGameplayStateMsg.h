#pragma once
// The entry into a mission: which mission, and the players who play it.
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/cms/Message.h"

#include <cstdint>

namespace Tarvik
{
class EnterGameplayStateMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("EnterGameplayStateMsg")

    // A mission has a name: an empty one is a failed check (the message is
    // built all the same).
    explicit EnterGameplayStateMsg(const MissionUrl& missionUrl);

    // Players for a start without sign-in (a benchmark): "dummyPlayer0"
    // (leading) up to count - 1, the leading one on this mission of the main
    // story. The player colour of the configuration applies to a single player.
    void AddDummyPlayers(uint32_t count);

    MissionUrl m_missionUrl;
    PlayerInfoCollection m_players;
    bool m_autoplay = false;
    bool m_benchmark = false;
    bool m_carriesPlayers = false;
    bool m_recordStart = false;
};
} // namespace Tarvik
