#include "tarvik/app/AppStateMsgs.h"

#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/EnterSignInStateMsg.h"
#include "tarvik/core/GameConstants.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"

#include <boost/thread/future.hpp>

namespace Tarvik
{
namespace
{
boost::shared_future<void> MakeReadyFuture()
{
    boost::promise<void> promise;
    promise.set_value();
    return promise.get_future().share();
}
} // namespace

EnterGameplayStateMsg::EnterGameplayStateMsg(const MissionUrl& missionUrl) : m_missionUrl(missionUrl)
{
    VARN_CHECK_TEXT(!missionUrl.GetMissionName().empty(), "!missionUrl.GetMissionName().empty()", __LINE__);
}

void EnterGameplayStateMsg::AddDummyPlayers(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Varn::User user;
        user.name = Varn::UtfString::Format("dummyPlayer%u", static_cast<unsigned>(i));
        user.id = user.name;
        PlayerInfo player(user, i == 0);
        if (count == 1)
        {
            int32_t colour = 0;
            if (const Varn::Config* config = Varn::Config::Instance())
                config->GetValue("player_color", colour, 0);
            player.SetColorIndex(colour);
        }
        m_players.Lock();
        m_players.AddPlayer(player);
        m_players.Unlock();
    }

    m_players.Lock();
    if (const PlayerInfo* found = m_players.GetLeadingPlayer())
    {
        PlayerInfo leading = *found;
        // The dummy plays with what the installed campaigns hold (their
        // rewards included), like a newly signed-in player.
        leading.PatchCampaignsProgress();
        leading.SetCurrentCampaignName(MAIN_STORY_CAMPAIGN);
        leading.SetCurrentMissionName(m_missionUrl.GetMissionName());
        leading.GetCampaignsProgress().AddCampaign(MAIN_STORY_CAMPAIGN).missionInProgress =
            m_missionUrl.GetMissionName();
        m_players.UpdatePlayer(leading);
    }
    m_players.Unlock();
    m_carriesPlayers = true;
}

// The sign-in message's future, made with it and gone with it.
struct EnterSignInStateMsg::Futures
{
    boost::shared_future<void> future;
};

EnterSignInStateMsg::EnterSignInStateMsg(const Varn::ControllerId& device)
    : EnterSignInStateMsg(MakeReadyFuture(), device)
{
}

EnterSignInStateMsg::EnterSignInStateMsg(const boost::shared_future<void>& future, const Varn::ControllerId& device)
    : m_futures(new Futures{future}), m_future(m_futures->future), m_device(device)
{
}

EnterSignInStateMsg::~EnterSignInStateMsg() = default;
} // namespace Tarvik
