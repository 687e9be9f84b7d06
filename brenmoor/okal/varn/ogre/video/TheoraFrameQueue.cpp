#include "varn/ogre/video/TheoraFrameQueue.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/ogre/video/TheoraVideoClip.h"

#include <new>
#include <string>

TheoraVideoFrame::TheoraVideoFrame(TheoraVideoClip* parent)
    : m_parent(parent), m_buffer(nullptr), m_frameNumber(0), m_timeToDisplay(0.0f), m_ready(false),
      m_inUse(false), m_iteration(0), m_bpp(TheoraGetBytesPerPixel(parent->m_outputMode)), m_bufferSize(0)
{
    const int64_t stride = parent->m_stride > 0 ? parent->m_stride : 0;
    const int64_t height = parent->m_height > 0 ? parent->m_height : 0;
    const size_t size = static_cast<size_t>(static_cast<int64_t>(m_bpp) * stride * height);
    m_buffer = new (std::nothrow) unsigned char[size];
    if (m_buffer)
        m_bufferSize = size;
}

TheoraVideoFrame::~TheoraVideoFrame()
{
    delete[] m_buffer;
}

void TheoraVideoFrame::Decode(TheoraPixelTransform* t)
{
    TheoraConverter convert = nullptr;
    const TheoraOutputMode mode = m_parent->m_outputMode;
    if (mode > TH_UNDEFINED && mode < TH_OUTPUT_MODE_COUNT)
        convert = TheoraConverters[mode];
    const uint32_t width = static_cast<uint32_t>(m_parent->GetWidth());
    const uint32_t height = static_cast<uint32_t>(m_parent->m_height);
    // A frame whose buffer is missing or smaller than the picture (a clip
    // whose size changed after its queue was made) is never written past.
    const bool fits = m_buffer && static_cast<size_t>(width) * height * m_bpp <= m_bufferSize;
    if (convert && fits)
    {
        t->out = m_buffer;
        t->width = width;
        t->height = height;
        convert(t);
    }
    // The flags belong to the queue's mutex: the render thread counts ready
    // frames under it while this runs on a decoding worker.
    TheoraFrameQueue* queue = m_parent->m_frameQueue;
    if (queue)
    {
        Varn::ScopedMutexLock lock(queue->GetMutex());
        m_ready = true;
    }
    else
    {
        m_ready = true;
    }
}

TheoraFrameQueue::TheoraFrameQueue(TheoraVideoClip* parent) : m_parent(parent) {}

TheoraFrameQueue::~TheoraFrameQueue()
{
    for (TheoraVideoFrame* frame : m_queue)
        delete frame;
    m_queue.clear();
}

void TheoraFrameQueue::SetSize(int32_t n)
{
    Varn::ScopedMutexLock lock(m_mutex);
    for (TheoraVideoFrame* frame : m_queue)
        delete frame;
    m_queue.clear();
    for (int32_t i = 0; i < n; ++i)
    {
        TheoraVideoFrame* frame = new TheoraVideoFrame(m_parent);
        if (!frame->GetBuffer())
        {
            delete frame;
            if (Varn::enable_logs)
            {
                const std::string message = "TheoraFrameQueue: unable to create " + std::to_string(n) +
                                            " frames, out of memory. Created " +
                                            std::to_string(m_queue.size()) + " frames.";
                Varn::Log(message.c_str(), VARN_SOURCE, __LINE__);
            }
            break;
        }
        m_queue.push_back(frame);
    }
}

int32_t TheoraFrameQueue::GetSize()
{
    Varn::ScopedMutexLock lock(m_mutex);
    return static_cast<int32_t>(m_queue.size());
}

TheoraVideoFrame* TheoraFrameQueue::RequestEmptyFrame()
{
    Varn::ScopedMutexLock lock(m_mutex);
    for (TheoraVideoFrame* frame : m_queue)
    {
        if (!frame->m_inUse)
        {
            frame->m_inUse = true;
            frame->m_ready = false;
            return frame;
        }
    }
    return nullptr;
}

TheoraVideoFrame* TheoraFrameQueue::GetFirstAvailableFrame()
{
    Varn::ScopedMutexLock lock(m_mutex);
    if (!m_queue.empty() && m_queue.front()->m_ready)
        return m_queue.front();
    return nullptr;
}

int32_t TheoraFrameQueue::GetReadyCount()
{
    Varn::ScopedMutexLock lock(m_mutex);
    return GetReadyCountUnlocked();
}

int32_t TheoraFrameQueue::GetReadyCountUnlocked() const
{
    int32_t count = 0;
    for (const TheoraVideoFrame* frame : m_queue)
    {
        if (frame->m_ready)
            ++count;
    }
    return count;
}

void TheoraFrameQueue::Pop(int32_t n)
{
    Varn::ScopedMutexLock lock(m_mutex);
    PopUnlocked(n);
}

void TheoraFrameQueue::PopUnlocked(int32_t n)
{
    for (int32_t i = 0; i < n && !m_queue.empty(); ++i)
    {
        TheoraVideoFrame* frame = m_queue.front();
        frame->m_ready = false;
        frame->m_inUse = false;
        // Moves the node itself: no allocation while playing.
        m_queue.splice(m_queue.end(), m_queue, m_queue.begin());
    }
}
