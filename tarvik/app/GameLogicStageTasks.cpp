// The logic stage's futures: the physics fetches handed to the worker
// thread and their results, the checkpoints handed to the save request
// processor, the graphics packet's preparation the step waits for, and the
// tick's render update on the task pool.
#include "tarvik/app/GameLogicStage.h"

#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/UserConfiguration.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/base/Errors.h"
#include "varn/concurrent/TaskPool.h"
#include "varn/user/UserWithAttributes.h"

#include <boost/thread/future.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace Tarvik
{
struct GameLogicStage::Futures
{
    std::deque<boost::packaged_task<bool()>> physicsTasks;
    boost::future<bool> physicsResult;
    // The checkpoint handed to the save request processor: its reply, then
    // its result, and its name for the log line.
    boost::future<boost::shared_future<Varn::SaveResult>> checkpointReply;
    boost::shared_future<Varn::SaveResult> checkpointResult;
    Varn::UtfString checkpointName;
};

std::shared_ptr<GameLogicStage::Futures> GameLogicStage::NewFutures()
{
    return std::make_shared<Futures>();
}

void GameLogicStage::StoreCheckpoint()
{
    // The package is taken now, between two steps; the processor stores it
    // (temporary file, flush, rename) once the pool has written its entries.
    // A map played on its own has no campaign: its checkpoint goes by the map's name.
    const Varn::UtfString name = m_missionUrl.GetCampaignName().empty() ? m_missionUrl.GetMissionName()
                                                                        : m_missionUrl.GetCampaignName();
    if (m_mission != nullptr && GetRouter() != nullptr)
    {
        SaveReply reply;
        m_futures->checkpointReply = reply.get_future();
        m_futures->checkpointResult = boost::shared_future<Varn::SaveResult>();
        m_futures->checkpointName = name;
        SaveUtils::StoreMissionSave(*this, MakeDefaultSaveUser(), name, *m_mission, std::move(reply));
    }
    else
    {
        Varn::Log(("Error: the checkpoint of " + name + " cannot be stored: no mission is running").c_str(),
                  VARN_SOURCE, __LINE__);
        Post(Varn::Cms::ALL_NODES | Varn::Cms::LINK_LOCAL,
             Varn::IntrusivePtr<Varn::Cms::Message>(new SaveGatherFinishedMsg()));
    }
}

void GameLogicStage::PollCheckpoint()
{
    Futures& futures = *m_futures;
    if (futures.checkpointReply.valid() && futures.checkpointReply.is_ready())
    {
        try
        {
            futures.checkpointResult = futures.checkpointReply.get();
        }
        catch (const boost::future_error&)
        {
            Varn::Log(("Error: the checkpoint " + futures.checkpointName + " was never answered").c_str(),
                      VARN_SOURCE, __LINE__);
            // Whoever waits for the checkpoint goes on without it.
            Post(Varn::Cms::ALL_NODES | Varn::Cms::LINK_LOCAL,
                 Varn::IntrusivePtr<Varn::Cms::Message>(new SaveGatherFinishedMsg()));
        }
    }
    if (!futures.checkpointResult.valid() || !futures.checkpointResult.is_ready())
        return;
    const Varn::SaveResult result = futures.checkpointResult.get();
    futures.checkpointResult = boost::shared_future<Varn::SaveResult>();
    // The mission's name, and the save it went to when that is the campaign's.
    const Varn::UtfString& mission = m_missionUrl.GetMissionName();
    const Varn::UtfString where =
        futures.checkpointName != mission ? " in the save " + futures.checkpointName : Varn::UtfString();
    if (result.status == Varn::SaveResult::STATUS_SUCCESS)
        Varn::Log(("Checkpoint " + mission + " stored" + where).c_str(), VARN_SOURCE, __LINE__);
    else
        Varn::Log(("Error: checkpoint " + futures.checkpointName + " not stored").c_str(), VARN_SOURCE,
                  __LINE__);
    // The block that asked for the checkpoint finishes once it is on disk
    // (or known lost): a player who leaves right after it keeps it.
    Post(Varn::Cms::ALL_NODES | Varn::Cms::LINK_LOCAL,
         Varn::IntrusivePtr<Varn::Cms::Message>(new SaveGatherFinishedMsg()));
}

void GameLogicStage::Step(float dt, float realDt, const std::function<void()>& dispatchInput)
{
    Step(dt, realDt, boost::shared_future<void>(), dispatchInput);
}

void GameLogicStage::WaitForPacket(const boost::shared_future<void>& packetPrepared)
{
    if (packetPrepared.valid())
        packetPrepared.wait();
}

bool GameLogicStage::CollectPhysicsResult()
{
    if (!m_futures->physicsResult.valid())
        return false;
    m_physicsResult = m_futures->physicsResult.get() ? 1 : 0;
    return true;
}

void GameLogicStage::QueuePhysicsFetch()
{
    boost::packaged_task<bool()> task([this]() { return FetchPhysics(); });
    boost::future<bool> result = task.get_future();
    if (QueuePhysicsTask(std::move(task)))
        m_futures->physicsResult = std::move(result);
}

bool GameLogicStage::QueuePhysicsTask(boost::packaged_task<bool()>&& task)
{
    {
        std::lock_guard<std::mutex> lock(m_physicsTasksMutex);
        if (m_physicsTasksClosed)
            return false;
        m_futures->physicsTasks.push_back(std::move(task));
    }
    m_physicsTasksReady.notify_one();
    return true;
}

void GameLogicStage::RenderTick(float realSeconds, Varn::DynamicGeometryTarget* canvas,
                                const std::function<void()>& actOnWorld,
                                const std::function<void()>& writeGui)
{
    // What reaches the world (a tower's move spawns its ghost and markers, a
    // sale starts, a restart clears the level) is done before the render
    // update starts reading it: the render-side systems look entities up in
    // the world's tables that a spawn or a destruction rebuilds.
    actOnWorld();
    boost::future<void> render = boost::async(Varn::GetDefaultTaskExecutor(), [this, canvas, realSeconds]
                                              { RenderUpdate(realSeconds, canvas); });
    writeGui();
    render.get();
}

void GameLogicStage::RunPhysicsTasks()
{
    for (;;)
    {
        boost::packaged_task<bool()> task;
        {
            std::unique_lock<std::mutex> lock(m_physicsTasksMutex);
            m_physicsTasksReady.wait(lock, [this]()
                                     { return m_physicsTasksClosed || !m_futures->physicsTasks.empty(); });
            if (m_futures->physicsTasks.empty())
                return;
            task = std::move(m_futures->physicsTasks.front());
            m_futures->physicsTasks.pop_front();
        }
        // Its result or exception goes to the task's future.
        task();
    }
}
} // namespace Tarvik
