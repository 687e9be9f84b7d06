#include "varn/ogre/video/TheoraVideoClip.h"

#include "varn/concurrent/ScopedLock.h"
#include "varn/ogre/video/TheoraDataSource.h"
#include "varn/ogre/video/TheoraException.h"
#include "varn/ogre/video/TheoraFrameQueue.h"
#include "varn/ogre/video/TheoraTimer.h"

#include <cmath>
#include <limits>

namespace
{
// A clock step that passes the end of a looping clip this many times or fewer
// is wrapped one loop at a time; beyond that (a long stall, or a clip of a
// few frames) the loops are counted in one step so that the render thread
// never spends long here.
constexpr float MAX_STEPWISE_WRAPS = 1024.0f;

float FrameDisplayTime(const TheoraVideoFrame* frame, float duration)
{
    return static_cast<float>(frame->m_iteration) * duration + frame->m_timeToDisplay;
}
} // namespace

TheoraVideoClip::TheoraVideoClip(const std::string& name, TheoraOutputMode outputMode, int32_t numPrecachedFrames,
                                 bool usePower2Stride)
    : m_frameQueue(nullptr), m_stream(nullptr), m_timer(nullptr), m_assignedWorkerThread(nullptr),
      m_waitingForCache(true), m_useAlpha(false), m_numPrecachedFrames(numPrecachedFrames),
      m_threadAccessCount(0), m_duration(-1.0f), m_frameDuration(0.0f), m_priority(1.0f), m_name(name),
      m_width(0), m_height(0), m_stride(usePower2Stride ? 1 : 0), m_numFrames(-1), m_fps(1.0f),
      m_outputMode(TH_UNDEFINED), m_requestedOutputMode(outputMode), m_firstFrameDisplayed(false),
      m_autoRestart(false), m_endOfFile(false), m_restarted(false), m_destroyed(false), m_iteration(0),
      m_playbackIteration(0)
{
    // The mode is checked before anything is allocated: a refused clip is
    // never made and leaves nothing behind.
    SetOutputMode(outputMode);
    m_timer = new TheoraTimer();
}

TheoraVideoClip::~TheoraVideoClip()
{
    delete m_timer;
    m_timer = nullptr;
    delete m_stream;
    m_stream = nullptr;
    delete m_frameQueue.exchange(nullptr);
}

void TheoraVideoClip::SetOutputMode(TheoraOutputMode mode)
{
    if (mode == TH_UNDEFINED)
        throw THEORA_EXCEPTION("Invalid output mode: TH_UNDEFINED for video: " + m_name);
    if (mode != m_outputMode && !m_destroyed)
    {
        m_requestedOutputMode = mode;
        m_outputMode = mode;
        m_useAlpha = TheoraOutputModeHasAlpha(mode);
    }
}

int32_t TheoraVideoClip::GetWidth() const
{
    return m_useAlpha ? m_width / 2 : m_width;
}

void TheoraVideoClip::SetSizeHint(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
}

float TheoraVideoClip::GetAbsolutePlaybackTime()
{
    return static_cast<float>(m_playbackIteration) * m_duration + m_timer->m_time;
}

void TheoraVideoClip::Update(float timeDelta)
{
    if (m_timer->m_paused || m_waitingForCache)
        return;
    const float time = m_timer->m_time;
    const float speed = m_timer->GetSpeed();
    float next = time + timeDelta * speed;
    if (next < m_duration)
    {
        m_timer->Update(timeDelta);
    }
    else if (m_autoRestart && m_restarted && m_duration > 0.0f)
    {
        // Wrapping needs a positive length: a clip whose length is unknown
        // (-1) or 0 would wrap forever, so it is held at its end below like a
        // clip that does not loop.
        const float wraps = std::floor(next / m_duration);
        if (wraps <= MAX_STEPWISE_WRAPS)
        {
            while (next >= m_duration)
            {
                next -= m_duration;
                ++m_playbackIteration;
            }
        }
        else
        {
            next = std::fmod(next, m_duration);
            const float room = static_cast<float>(std::numeric_limits<int32_t>::max() - m_playbackIteration);
            m_playbackIteration += static_cast<int32_t>(std::fmin(wraps, room));
        }
        m_timer->Seek(next);
    }
    else if (time != m_duration)
    {
        // Brings the clock exactly to the end; a looping clip waits there
        // until its decoder has rewound once.
        m_timer->Update((m_duration - time) / speed);
    }
}

TheoraVideoFrame* TheoraVideoClip::GetNextFrame()
{
    TheoraFrameQueue* queue = m_frameQueue;
    if (!queue)
        return nullptr;
    if (m_waitingForCache)
    {
        if (queue->GetReadyCount() < queue->GetSize())
            return nullptr;
        m_waitingForCache = false;
    }
    Varn::ScopedMutexLock lock(queue->GetMutex());
    const float now = GetAbsolutePlaybackTime();
    DiscardOutdatedFrames(now);
    TheoraVideoFrame* frame = queue->GetFirstAvailableFrame();
    if (frame && m_firstFrameDisplayed && now < FrameDisplayTime(frame, m_duration))
        return nullptr;
    return frame;
}

void TheoraVideoClip::DiscardOutdatedFrames(float absoluteTime)
{
    TheoraFrameQueue* queue = m_frameQueue;
    if (!queue)
        return;
    int32_t ready = queue->GetReadyCount();
    // With half the queue or less ready, nothing is dropped: the decoder is
    // behind and dropping would only empty the queue.
    if (ready <= (m_numPrecachedFrames + 1) / 2)
        return;
    int32_t late = 0;
    for (TheoraVideoFrame* frame : queue->GetFrameList())
    {
        if (!frame->m_ready || !(FrameDisplayTime(frame, m_duration) + m_frameDuration < absoluteTime))
            break;
        ++late;
        --ready;
        if (ready == 1)
            break;
    }
    if (late > 0)
        queue->PopUnlocked(late);
}

void TheoraVideoClip::PopFrame()
{
    TheoraFrameQueue* queue = m_frameQueue;
    if (!queue)
        return;
    if (!m_firstFrameDisplayed)
    {
        Varn::ScopedMutexLock lock(queue->GetMutex());
        queue->PopUnlocked(1);
        m_firstFrameDisplayed = true;
    }
    else
    {
        queue->Pop(1);
    }
}

bool TheoraVideoClip::IsDone()
{
    TheoraFrameQueue* queue = m_frameQueue;
    if (!m_endOfFile || !queue)
        return false;
    Varn::ScopedMutexLock lock(queue->GetMutex());
    TheoraVideoFrame* frame = queue->GetFirstAvailableFrame();
    return !frame || frame->m_timeToDisplay >= m_duration;
}

bool TheoraVideoClip::IsPaused()
{
    return m_timer->m_paused;
}

void TheoraVideoClip::Pause()
{
    m_timer->m_paused = true;
    m_waitingForCache = true;
}

void TheoraVideoClip::Play()
{
    m_timer->Play();
}

void TheoraVideoClip::SetAutoRestart(bool value)
{
    m_autoRestart = value;
    if (value)
        m_endOfFile = false;
}
