// The reset screen's futures: the save of the reset record and the check
// that it has ended.
#include "tarvik/menu/screen/ResetCampaignScreen.h"

#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/save/SaveInterface.h"

#include <boost/thread/future.hpp>

#include <exception>
#include <memory>
#include <utility>

namespace Tarvik
{
// The answer of the player-info save: first the processor's future of the
// result, then the result itself.
struct ResetCampaignScreen::SaveCompletion
{
    boost::future<boost::shared_future<Varn::SaveResult>> answer;
    boost::shared_future<Varn::SaveResult> result;

    bool IsReady()
    {
        if (!result.valid())
        {
            if (!answer.valid() || !answer.is_ready())
                return false;
            try
            {
                result = answer.get();
            }
            catch (const std::exception&)
            {
                // A save that could not even be asked for has ended too.
                return true;
            }
            if (!result.valid())
                return true;
        }
        return result.is_ready();
    }
};

void ResetCampaignScreen::StoreResetRecord(const PlayerInfo& record)
{
    SaveReply reply;
    auto completion = std::make_shared<SaveCompletion>();
    completion->answer = reply.get_future();
    SaveUtils::StorePlayerInfo(m_stateNode, record, std::move(reply));
    m_saveCompletion = std::move(completion);
}

bool ResetCampaignScreen::SaveFinished()
{
    return m_saveCompletion && m_saveCompletion->IsReady();
}
} // namespace Tarvik
