#pragma once
// A clip's ring of decoded frames. The ready frames always form the front of
// the list, in decoding order, and the free frames its back; a frame that has
// been shown moves from the front to the back and is decoded into again.
#include "varn/concurrent/win32/MutexWin32.h"
#include "varn/ogre/video/TheoraPixelTransform.h"

#include <cstdint>
#include <list>

class TheoraVideoClip;

// One frame buffer of a clip: free (not in use, not ready), claimed by the
// decoder (in use, not ready) or holding a picture (in use and ready).
class TheoraVideoFrame
{
public:
    // Takes a buffer of bytes-per-pixel x the parent's m_stride x m_height;
    // the buffer stays null when it cannot be allocated.
    explicit TheoraVideoFrame(TheoraVideoClip* parent);
    virtual ~TheoraVideoFrame();

    TheoraVideoFrame(const TheoraVideoFrame&) = delete;
    TheoraVideoFrame& operator=(const TheoraVideoFrame&) = delete;

    // Converts the decoded picture of t into the buffer in the parent's
    // output mode and marks the frame ready.
    virtual void Decode(TheoraPixelTransform* t);

    unsigned char* GetBuffer() const { return m_buffer; }
    // Bytes in m_buffer (0 when it could not be allocated).
    size_t GetBufferSize() const { return m_bufferSize; }

    TheoraVideoClip* m_parent;
    unsigned char* m_buffer;
    int32_t m_frameNumber;
    // Start time of the frame within its loop, in seconds.
    float m_timeToDisplay;
    // m_ready and m_inUse are guarded by the queue's mutex.
    bool m_ready;
    bool m_inUse;
    // The decoder's loop count when the frame was decoded.
    int32_t m_iteration;
    int32_t m_bpp;

private:
    size_t m_bufferSize;
};

class TheoraFrameQueue
{
public:
    explicit TheoraFrameQueue(TheoraVideoClip* parent);
    // Deletes the frames.
    ~TheoraFrameQueue();

    TheoraFrameQueue(const TheoraFrameQueue&) = delete;
    TheoraFrameQueue& operator=(const TheoraFrameQueue&) = delete;

    // Replaces the frames with n new free ones. Stops early (with a log line
    // while logs are on) when a frame buffer cannot be allocated.
    void SetSize(int32_t n);
    // Number of frames in the queue.
    int32_t GetSize();

    // Claims the first free frame from the front; null when all are in use.
    TheoraVideoFrame* RequestEmptyFrame();
    // The front frame when it is ready, else null.
    TheoraVideoFrame* GetFirstAvailableFrame();
    int32_t GetReadyCount();

    // Frees the n front frames and moves them to the back.
    void Pop(int32_t n = 1);
    // Pop for callers that hold the mutex already.
    void PopUnlocked(int32_t n = 1);

    // The mutex guarding the list and the flags of its frames (recursive).
    Varn::MutexWin32& GetMutex() { return m_mutex; }
    // The frame list, front first; only while holding the mutex.
    std::list<TheoraVideoFrame*>& GetFrameList() { return m_queue; }
    TheoraVideoClip* GetParent() const { return m_parent; }

private:
    int32_t GetReadyCountUnlocked() const;

    std::list<TheoraVideoFrame*> m_queue;
    TheoraVideoClip* m_parent;
    Varn::MutexWin32 m_mutex;
};
