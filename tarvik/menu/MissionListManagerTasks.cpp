// The mission list's futures: the campaign's list built on the task pool,
// the missions' logic files read there in groups, and the waits for both.
#include "tarvik/menu/MissionListManager.h"

#include "varn/concurrent/TaskFutures.h"
#include "varn/container/Vector.h"

#include <boost/thread/future.hpp>
#include <boost/thread/thread.hpp>

#include <cstddef>
#include <iterator>

namespace Tarvik
{
struct MissionListManager::Tasks
{
    Varn::Vector<boost::future<void>> reads;
    boost::shared_future<void> load;
};

MissionListManager::MissionListManager(const Varn::EntityBlueprints* blueprints)
    : m_entries(), m_tasks(new Tasks()), m_blueprints(blueprints), m_campaignName(), m_hardwareThreads(0)
{
}

MissionListManager::~MissionListManager()
{
    WaitUntilLoaded();
}

void MissionListManager::LoadCampaign(const Varn::UtfString& campaign)
{
    WaitUntilLoaded();
    if (campaign == m_campaignName)
        return;
    m_campaignName = campaign;
    m_tasks->load =
        boost::async(Varn::GetDefaultTaskExecutor(), [this, campaign] { BuildEntries(campaign); }).share();
}

void MissionListManager::WaitUntilLoaded()
{
    // Failures stay in the futures: waiting does not rethrow them.
    if (m_tasks->load.valid())
        m_tasks->load.wait();
    for (boost::future<void>& read : m_tasks->reads)
        read.wait();
    m_tasks->reads.clear();
}

void MissionListManager::StartReads()
{
    const uint32_t threads =
        m_hardwareThreads != 0 ? m_hardwareThreads : boost::thread::hardware_concurrency();
    m_lastGroups = ReadGroupSizes(m_entries.size(), threads);
    auto begin = m_entries.begin();
    for (const size_t size : m_lastGroups)
    {
        auto end = std::next(begin, static_cast<std::ptrdiff_t>(size));
        // Each task writes only the entries of its own group.
        m_tasks->reads.push_back(boost::async(Varn::GetDefaultTaskExecutor(),
                                              [begin, end, blueprints = m_blueprints]
                                              {
                                                  for (auto at = begin; at != end; ++at)
                                                      at->ReadLogic(blueprints);
                                              }));
        begin = end;
    }
}
} // namespace Tarvik
