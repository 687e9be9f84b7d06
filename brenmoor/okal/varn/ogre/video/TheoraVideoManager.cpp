#include "varn/ogre/video/TheoraVideoManager.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include <boost/thread/locks.hpp>

#include "varn/base/Errors.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/ogre/video/Theora/TheoraVideoClip_Theora.h"
#include "varn/ogre/video/TheoraException.h"
#include "varn/ogre/video/TheoraFrameQueue.h"
#include "varn/ogre/video/TheoraPixelTransform.h"
#include "varn/ogre/video/TheoraTimer.h"
#include "varn/ogre/video/TheoraVideoClip.h"
#include "varn/ogre/video/TheoraWorkerThread.h"

namespace
{
TheoraVideoManager* g_ManagerSingleton = nullptr;

// The queue of a clip a worker may decode into without ever catching up with
// the whole log: the log keeps this many entries per registered clip.
constexpr size_t WORK_LOG_ENTRIES_PER_CLIP = 32;
constexpr int32_t DEFAULT_PRECACHED_FRAMES = 8;
constexpr int32_t DESTROY_WAIT_MILLISECONDS = 1;

// What the scheduler needs of a clip's frame queue, read under the queue's
// mutex so that the render thread's pops and the decoder's claims are seen
// whole.
struct QueueState
{
    int32_t size = 0;
    int32_t ready = 0;
    bool frontReady = false;
    float frontTimeToDisplay = 0.0f;
};

QueueState ReadQueueState(TheoraFrameQueue& queue)
{
    QueueState state;
    Varn::ScopedMutexLock lock(queue.GetMutex());
    const std::list<TheoraVideoFrame*>& frames = queue.GetFrameList();
    state.size = static_cast<int32_t>(frames.size());
    for (const TheoraVideoFrame* frame : frames)
    {
        if (frame->m_ready)
            ++state.ready;
    }
    if (!frames.empty() && frames.front()->m_ready)
    {
        state.frontReady = true;
        state.frontTimeToDisplay = frames.front()->m_timeToDisplay;
    }
    return state;
}

void LogClipFailure(const TheoraVideoClip& clip, const char* what, const std::string& reason, int32_t line)
{
    const std::string message = "Video clip " + clip.m_name + ": " + what + ": " + reason;
    Varn::Log(message.c_str(), VARN_SOURCE, line);
}
} // namespace

TheoraVideoManager::TheoraVideoManager(int32_t numWorkerThreads)
    : m_defaultNumPrecachedFrames(DEFAULT_PRECACHED_FRAMES), m_audioInterfaceFactory(nullptr)
{
    if (numWorkerThreads < 1)
        throw THEORA_EXCEPTION("Unable to create TheoraVideoManager, at least one worker thread is reqired");
    VARN_CHECK(g_ManagerSingleton == nullptr);
    g_ManagerSingleton = this;
    CreateYuvToRgbTables();
    CreateWorkerThreads(numWorkerThreads);
}

TheoraVideoManager::~TheoraVideoManager()
{
    // The video manager's teardown stops the workers first; a manager torn
    // down on its own must not leave threads running on a dead object.
    DestroyWorkerThreads();
    if (g_ManagerSingleton == this)
        g_ManagerSingleton = nullptr;
    m_workLog.clear();
    m_clips.clear();
    m_clipsToPrepare.clear();
    m_clipsToDelete.clear();
}

TheoraVideoManager* TheoraVideoManager::GetSingleton()
{
    return g_ManagerSingleton;
}

void TheoraVideoManager::ClearSingleton()
{
    g_ManagerSingleton = nullptr;
}

TheoraVideoManager::ClipPtr TheoraVideoManager::CreateVideoClip(const std::string& fileName,
                                                                TheoraOutputMode outputMode,
                                                                int32_t numPrecachedFrames,
                                                                bool usePower2Stride, bool preload)
{
    const int32_t precached = numPrecachedFrames == 0 ? m_defaultNumPrecachedFrames : numPrecachedFrames;
    return ClipPtr(new TheoraVideoClip_Theora(fileName, outputMode, precached, usePower2Stride, preload));
}

void TheoraVideoManager::DestroyVideoClip(const ClipPtr& clip)
{
    if (!clip)
        return;
    // Entries dropped from the lists are released after the locks, so a
    // clip's destructor never runs under them.
    ClipList dropped;
    bool waitLogged = false;
    for (;;)
    {
        {
            // The assignment is tested under the same exclusive lock the
            // scheduler hands clips out under, so no worker can be given
            // the clip between the test and its removal.
            boost::unique_lock<boost::shared_mutex> clipsLock(m_clipsMutex);
            if (clip->m_assignedWorkerThread.load() == nullptr)
            {
                m_clips.erase(std::remove(m_clips.begin(), m_clips.end(), clip), m_clips.end());
                for (ClipList::iterator it = m_workLog.begin(); it != m_workLog.end();)
                {
                    if (*it == clip)
                    {
                        ClipList::iterator next = std::next(it);
                        dropped.splice(dropped.end(), m_workLog, it);
                        it = next;
                    }
                    else
                    {
                        ++it;
                    }
                }
                boost::lock_guard<boost::mutex> deleteLock(m_deleteMutex);
                m_clipsToDelete.push_back(clip);
                clip->m_destroyed = true;
                return;
            }
        }
        if (!waitLogged)
        {
            waitLogged = true;
            if (Varn::enable_logs)
                Varn::Log(" - Waiting for WorkerThread to finish decoding in order to destroy", VARN_SOURCE,
                          __LINE__);
        }
        TheoraSleep(DESTROY_WAIT_MILLISECONDS);
    }
}

void TheoraVideoManager::Update(float timeDelta)
{
    boost::shared_lock<boost::shared_mutex> clipsLock(m_clipsMutex);
    for (const ClipPtr& clip : m_clips)
        clip->Update(timeDelta);
}

TheoraVideoManager::ClipPtr TheoraVideoManager::RequestWork(TheoraWorkerThread* worker)
{
    // Released after the locks (see DestroyVideoClip).
    ClipVector released;

    // Exclusive: the work log, the access counts and the assignments change
    // below, and two workers doing that at once would corrupt the log or be
    // handed one clip.
    boost::unique_lock<boost::shared_mutex> clipsLock(m_clipsMutex);
    {
        boost::lock_guard<boost::mutex> prepareLock(m_prepareMutex);
        if (m_clips.empty() && m_clipsToPrepare.empty())
            return nullptr;
    }

    Varn::SmallVector<TheoraWorkCandidate, 4> candidates;
    float workTimeSum = 0.0f;
    float maxQueuedTime = 0.0f;
    // Paused clips are precaching: they get work only when no running clip
    // needs it.
    for (int32_t pass = 0; pass < 2 && candidates.empty(); ++pass)
    {
        for (const ClipPtr& clip : m_clips)
        {
            // Tested first: a clip another worker has in hand may be being
            // loaded, and its other fields are only read once it is free.
            if (clip->m_assignedWorkerThread.load() != nullptr)
                continue;
            if (clip->m_outputMode != clip->m_requestedOutputMode)
                continue;
            if (pass == 0 && clip->m_timer->IsPaused())
                continue;
            if (clip->m_destroyed)
                continue;
            TheoraFrameQueue* queue = clip->m_frameQueue.load();
            if (queue == nullptr)
                continue;
            const QueueState state = ReadQueueState(*queue);
            const bool ended =
                clip->m_endOfFile && !(state.frontReady && state.frontTimeToDisplay < clip->m_duration);
            if (ended || state.ready >= state.size)
                continue;

            TheoraWorkCandidate candidate;
            candidate.clip = clip;
            candidate.priority = clip->m_priority;
            candidate.queuedTime = state.ready == 0 ? 0.0f
                                                    : static_cast<float>(state.ready) /
                                                          (clip->m_timer->GetSpeed() * clip->m_fps);
            candidate.workTime = static_cast<float>(clip->m_threadAccessCount);
            workTimeSum += candidate.workTime;
            maxQueuedTime = std::max(maxQueuedTime, candidate.queuedTime);
            candidates.push_back(std::move(candidate));
        }
    }

    ClipPtr selected;
    if (!candidates.empty())
    {
        if (workTimeSum == 0.0f)
            workTimeSum = 1.0f;
        if (maxQueuedTime == 0.0f)
            maxQueuedTime = 1.0f;
        // Each clip is entitled to a share of the decoding proportional to
        // its priority, lowered by up to half for clips with much video
        // queued; the clip furthest below its share of the recent work gets
        // the worker.
        float prioritySum = 0.0f;
        for (TheoraWorkCandidate& candidate : candidates)
        {
            candidate.workTime /= workTimeSum;
            candidate.priority *= 1.0f - (candidate.queuedTime / maxQueuedTime) * 0.5f;
            prioritySum += candidate.priority;
        }
        float best = -1.0f;
        for (const TheoraWorkCandidate& candidate : candidates)
        {
            const float value = candidate.priority / prioritySum - candidate.workTime;
            if (value > best)
            {
                best = value;
                selected = candidate.clip;
            }
        }
    }
    else
    {
        {
            boost::lock_guard<boost::mutex> prepareLock(m_prepareMutex);
            while (!m_clipsToPrepare.empty())
            {
                ClipPtr clip = std::move(m_clipsToPrepare.back());
                m_clipsToPrepare.pop_back();
                // A clip another worker already has in hand is loaded (it
                // was handed out as a candidate); giving it to this worker
                // too would put two workers on one clip.
                if (clip->m_destroyed || clip->m_assignedWorkerThread.load() != nullptr)
                {
                    released.push_back(std::move(clip));
                    continue;
                }
                selected = std::move(clip);
                break;
            }
        }
        if (!selected)
        {
            // The worker finds the clip destroyed and only drops its
            // reference, so that the clip is deleted on a worker.
            boost::lock_guard<boost::mutex> deleteLock(m_deleteMutex);
            if (!m_clipsToDelete.empty())
                selected = m_clipsToDelete.back();
        }
    }

    if (selected)
    {
        selected->m_assignedWorkerThread = worker;
        const size_t clipCount = m_clips.size();
        if (clipCount > 1)
        {
            m_workLog.push_front(selected);
            ++selected->m_threadAccessCount;
        }
        while (m_workLog.size() > clipCount * WORK_LOG_ENTRIES_PER_CLIP)
        {
            --m_workLog.back()->m_threadAccessCount;
            released.push_back(std::move(m_workLog.back()));
            m_workLog.pop_back();
        }
    }
    clipsLock.unlock();
    return selected;
}

void TheoraVideoManager::ProcessPendingDeletes()
{
    // Moved out under the lock, released after it: the last reference of a
    // clip may go here, and its deletion (closing its file, freeing its
    // frames) is done without holding up the render thread.
    ClipVector released;
    {
        boost::lock_guard<boost::mutex> deleteLock(m_deleteMutex);
        if (m_clipsToDelete.empty())
            return;
        {
            boost::lock_guard<boost::mutex> prepareLock(m_prepareMutex);
            for (const ClipPtr& clip : m_clipsToDelete)
            {
                for (ClipVector::iterator it = m_clipsToPrepare.begin(); it != m_clipsToPrepare.end();)
                {
                    if (*it == clip)
                    {
                        released.push_back(std::move(*it));
                        it = m_clipsToPrepare.erase(it);
                    }
                    else
                    {
                        ++it;
                    }
                }
            }
        }
        for (ClipPtr& clip : m_clipsToDelete)
            released.push_back(std::move(clip));
        m_clipsToDelete.clear();
    }
}

void TheoraVideoManager::LoadClipNow(const ClipPtr& clip)
{
    if (!clip)
        return;
    std::lock_guard<std::mutex> access(clip->m_threadAccessMutex);
    LoadClipGuarded(*clip);
}

void TheoraVideoManager::LoadClipGuarded(TheoraVideoClip& clip)
{
    try
    {
        clip.Load();
    }
    catch (const _TheoraGenericException& error)
    {
        LogClipFailure(clip, "unable to load", error.Repr(), __LINE__);
    }
    catch (const std::exception& error)
    {
        LogClipFailure(clip, "unable to load", error.what(), __LINE__);
    }
    catch (...)
    {
        LogClipFailure(clip, "unable to load", "unknown error", __LINE__);
    }
}

bool TheoraVideoManager::DecodeClipGuarded(TheoraVideoClip& clip)
{
    std::string reason;
    try
    {
        return clip.DecodeNextFrame();
    }
    catch (const _TheoraGenericException& error)
    {
        reason = error.Repr();
    }
    catch (const std::exception& error)
    {
        reason = error.what();
    }
    catch (...)
    {
        reason = "unknown error";
    }
    // A clip that cannot be decoded further is treated as ended: it shows
    // what it has and is not scheduled again.
    LogClipFailure(clip, "unable to decode", reason, __LINE__);
    clip.m_endOfFile = true;
    return false;
}

void TheoraVideoManager::CreateWorkerThreads(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        TheoraWorkerThread* worker = new TheoraWorkerThread(this);
        m_workerThreads.push_back(worker);
        const std::string name = "TheoraWorker_" + std::to_string(m_workerThreads.size());
        worker->Start(name.c_str());
    }
}

void TheoraVideoManager::DestroyWorkerThreads()
{
    for (TheoraWorkerThread* worker : m_workerThreads)
    {
        worker->Stop();
        delete worker;
    }
    m_workerThreads.clear();
}
