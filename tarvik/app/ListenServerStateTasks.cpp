// The local server's work with futures: the completion of the progress
// saves, the mission's load and the store of the progress, and the tick's
// render update on the task pool.
#include "tarvik/app/ListenServerState.h"

#include "tarvik/app/GameLogicStage.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/UserConfiguration.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/base/Errors.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/save/SaveInterface.h"
#include "varn/user/UserWithAttributes.h"

#include <boost/thread/future.hpp>

#include <mutex>
#include <utility>

namespace Tarvik
{
std::shared_ptr<boost::shared_future<void>> ListenServerState::NewProgressSaves()
{
    return std::make_shared<boost::shared_future<void>>();
}

boost::shared_future<void> ListenServerState::GetProgressSaves() const
{
    std::lock_guard<std::mutex> lock(m_progressSavesMutex);
    return *m_progressSaves;
}

void ListenServerState::SetProgressSaves(const boost::shared_future<void>& completion)
{
    std::lock_guard<std::mutex> lock(m_progressSavesMutex);
    *m_progressSaves = completion;
}

bool ListenServerState::ProgressSavesPending() const
{
    const boost::shared_future<void> saves = GetProgressSaves();
    return saves.valid() && !saves.is_ready();
}

bool ListenServerState::ProgressSavesStored() const
{
    const boost::shared_future<void> saves = GetProgressSaves();
    return saves.valid() && saves.is_ready();
}

boost::shared_future<Varn::SaveResult> ListenServerState::RequestMissionLoad(const PlayerInfo& /*leading*/)
{
    if (m_missionUrl.IsFromSave())
    {
        // The file back end keeps one store for the machine's user. The load
        // waits its turn behind the saves queued before it.
        SaveReply reply;
        boost::future<boost::shared_future<Varn::SaveResult>> answer = reply.get_future();
        SaveUtils::LoadSave(*this, MakeDefaultSaveUser(), m_missionUrl.GetCampaignName(), std::move(reply));
        try
        {
            return answer.get();
        }
        catch (const boost::future_error&)
        {
            Varn::Log(("Error: ListenServerState: the load of the saved game " +
                       m_missionUrl.GetCampaignName() + " was never answered")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
            Varn::SaveResult failed;
            failed.status = Varn::SaveResult::STATUS_FAILURE;
            boost::promise<Varn::SaveResult> done;
            done.set_value(failed);
            return done.get_future().share();
        }
    }
    boost::promise<Varn::SaveResult> fresh;
    fresh.set_value(Varn::SaveResult());
    return fresh.get_future().share();
}

boost::shared_future<void> ListenServerState::StoreProgressSaves(const Varn::UtfString& spentCheckpoint)
{
    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    const PlayerInfo leading = found != nullptr ? *found : PlayerInfo();
    m_players.Unlock();
    if (m_benchmark || found == nullptr)
    {
        boost::promise<void> done;
        done.set_value();
        return done.get_future().share();
    }
    return SaveUtils::StoreConfigAndPlayerInfo(*this, leading, "ListenServerState", spentCheckpoint,
                                               MakeDefaultSaveUser());
}

Varn::SaveResult ListenServerState::WaitMissionLoad(const PlayerInfo& leading)
{
    return RequestMissionLoad(leading).get();
}

void ListenServerState::StartProgressSaves(const Varn::UtfString& spentCheckpoint)
{
    SetProgressSaves(StoreProgressSaves(spentCheckpoint));
}

Varn::SaveResult ListenServerState::RemoveCheckpoint(const Varn::UtfString& campaign)
{
    return Varn::SaveInterface::RemovePackage(campaign, MakeDefaultSaveUser()).get();
}

void ListenServerState::UpdateGuiBesideRender(float realSeconds)
{
    // The menus' choices build, move and sell towers, restart the mission or
    // run console commands: they are done before the render-side systems
    // start reading the world on the task pool.
    m_logicStage->RenderTick(
        realSeconds, m_debugLines, [this, realSeconds] { UpdateMenus(realSeconds); },
        [this, realSeconds] { UpdateGui(realSeconds); });
}
} // namespace Tarvik
