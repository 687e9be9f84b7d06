#include "varn/ogre/video/TheoraWorkerThread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "varn/ogre/video/TheoraVideoClip.h"
#include "varn/ogre/video/TheoraVideoManager.h"

namespace
{
// The kernel keeps thread names of at most 15 bytes and refuses longer ones.
constexpr size_t MAX_THREAD_NAME_BYTES = 15;

// A worker whose clip had nothing to do waits this long before asking again;
// an idle worker (no clip at all) waits longer.
constexpr int32_t BUSY_RETRY_MILLISECONDS = 1;
constexpr int32_t IDLE_POLL_MILLISECONDS = 10;
} // namespace

void TheoraSleep(int32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int32_t TheoraThreadProc(TheoraThread* thread)
{
    if (thread->GetName()[0] != '\0')
        pthread_setname_np(pthread_self(), thread->GetName());
    thread->Execute();
    return 0;
}

TheoraThread::TheoraThread() : m_running(false), m_name{} {}

TheoraThread::~TheoraThread()
{
    // Nothing may still run on this object once it is gone: the thread is
    // asked to stop and waited for. A thread is never killed, because it may
    // hold a clip's mutex or be half-way through a frame.
    Stop();
}

void TheoraThread::Start(const char* name)
{
    if (m_handle.joinable())
        return;
    const size_t length = name == nullptr ? 0 : std::min(std::strlen(name), MAX_THREAD_NAME_BYTES);
    if (length > 0)
        std::memcpy(m_name, name, length);
    m_name[length] = '\0';
    m_running = true;
    m_handle = std::thread(&TheoraThreadProc, this);
}

void TheoraThread::Stop()
{
    m_running = false;
    if (m_handle.joinable())
        m_handle.join();
}

TheoraWorkerThread::TheoraWorkerThread(TheoraVideoManager* manager) : m_manager(manager) {}

TheoraWorkerThread::~TheoraWorkerThread()
{
    // Joined here already, while Execute's object is still whole.
    Stop();
}

void TheoraWorkerThread::Execute()
{
    while (m_running)
    {
        m_manager->ProcessPendingDeletes();

        std::shared_ptr<TheoraVideoClip> clip = m_manager->RequestWork(this);
        if (clip)
        {
            bool loaded = false;
            bool decoded = false;
            {
                std::lock_guard<std::mutex> access(clip->m_threadAccessMutex);
                if (!clip->m_destroyed)
                {
                    if (clip->m_frameQueue.load() == nullptr)
                    {
                        // A load that fails leaves the clip without frames:
                        // no decoding is attempted and the scheduler never
                        // picks it again.
                        TheoraVideoManager::LoadClipGuarded(*clip);
                        loaded = clip->m_frameQueue.load() != nullptr;
                    }
                    if (clip->m_frameQueue.load() != nullptr)
                        decoded = TheoraVideoManager::DecodeClipGuarded(*clip);
                    clip->m_assignedWorkerThread = nullptr;
                }
            }
            if (!decoded && !loaded)
                TheoraSleep(BUSY_RETRY_MILLISECONDS);
        }
        else
        {
            TheoraSleep(IDLE_POLL_MILLISECONDS);
        }
        // When this was the last reference (a clip taken out of use while
        // this worker had it), the clip is deleted here, off the render
        // thread.
        clip.reset();
    }
}
