#pragma once
// One playing video file: its playback state, frame queue and clock, and the
// rules that decide which decoded frame is shown when (precaching, the
// display-time test, dropping late frames, looping). Decoding belongs to the
// decoder subclass, which decodes on a worker while holding
// m_threadAccessMutex; the render thread advances the clock, takes the frame
// to show and gives it back.
#include "varn/ogre/video/TheoraOutputMode.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class TheoraDataSource;
class TheoraFrameQueue;
class TheoraTimer;
class TheoraVideoFrame;
class TheoraWorkerThread;

class TheoraVideoClip
{
public:
    // Raises _TheoraGenericException for TH_UNDEFINED (no clip is made).
    // usePower2Stride is kept in m_stride until Load replaces it.
    TheoraVideoClip(const std::string& name, TheoraOutputMode outputMode, int32_t numPrecachedFrames,
                    bool usePower2Stride);
    // Deletes the timer, the data source and the frame queue with its frames.
    virtual ~TheoraVideoClip();

    TheoraVideoClip(const TheoraVideoClip&) = delete;
    TheoraVideoClip& operator=(const TheoraVideoClip&) = delete;

    // The decoder's part, run while holding m_threadAccessMutex.
    // Reads the next block of the file; false at the end of the data.
    virtual bool ReadData() = 0;
    // Opens the file, reads its headers and creates the frame queue.
    virtual void Load() = 0;
    // Rewinds file and decoder for the next loop.
    virtual void Restart() = 0;
    virtual std::string GetDecoderName() = 0;
    // Decodes one frame into a free frame of the queue; false when nothing
    // could be done.
    virtual bool DecodeNextFrame() = 0;

    // Raises _TheoraGenericException for TH_UNDEFINED.
    void SetOutputMode(TheoraOutputMode mode);
    TheoraOutputMode GetOutputMode() const { return m_outputMode; }

    // Render thread: the frame to show now, or null. Only for loaded clips.
    TheoraVideoFrame* GetNextFrame();
    // Render thread: gives the front frame back after it was shown.
    void PopFrame();
    // Render thread: advances the clock by a frame time in seconds.
    void Update(float timeDelta);

    // The file was read to its end, the clip does not loop and no ready frame
    // before the end of the video is left to show.
    bool IsDone();
    bool IsPaused();
    // Stops the clock; after the next Play nothing is shown and the clock
    // stands still until the frame queue is full again.
    void Pause();
    void Play();

    void SetAutoRestart(bool value);
    bool GetAutoRestart() const { return m_autoRestart; }
    void SetPriority(float priority) { m_priority = priority; }
    float GetPriority() const { return m_priority; }
    // The frame size before loading, so that a texture can be made without
    // reading the file; Load overwrites it.
    void SetSizeHint(int32_t width, int32_t height);

    // Half the coded width for the layouts with alpha.
    int32_t GetWidth() const;
    int32_t GetHeight() const { return m_height; }
    int32_t GetStride() const { return m_stride; }
    int32_t GetNumFrames() const { return m_numFrames; }
    int32_t GetNumPrecachedFrames() const { return m_numPrecachedFrames; }
    float GetFPS() const { return m_fps; }
    float GetDuration() const { return m_duration; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetMaterialName() const { return m_materialName; }
    void SetMaterialName(const std::string& name) { m_materialName = name; }
    TheoraFrameQueue* GetFrameQueue() const { return m_frameQueue; }
    TheoraTimer* GetTimer() const { return m_timer; }
    bool IsDestroyed() const { return m_destroyed; }

    // The absolute playback time: loops of the clock times the duration plus
    // the timer's time.
    float GetAbsolutePlaybackTime();

    // Frame queue mutex held: frees the late frames at the front.
    void DiscardOutdatedFrames(float absoluteTime);

    // Playback state. Members read or written across threads (the render
    // thread, decoding workers, the interface thread that pauses and plays)
    // are atomics; the values Load sets are written before the clip is first
    // handed to anyone else (see the worker hand-over in the manager).

    // Created by Load; null while the clip is not loaded.
    std::atomic<TheoraFrameQueue*> m_frameQueue;
    TheoraDataSource* m_stream;
    TheoraTimer* m_timer;
    std::atomic<TheoraWorkerThread*> m_assignedWorkerThread;
    std::atomic<bool> m_waitingForCache;
    bool m_useAlpha;
    int32_t m_numPrecachedFrames;
    // Entries of this clip in the manager's work log (changed under its lock).
    int32_t m_threadAccessCount;
    float m_duration;
    float m_frameDuration;
    std::atomic<float> m_priority;
    std::string m_name;
    std::string m_materialName;
    int32_t m_width;
    int32_t m_height;
    int32_t m_stride;
    int32_t m_numFrames;
    float m_fps;
    TheoraOutputMode m_outputMode;
    TheoraOutputMode m_requestedOutputMode;
    bool m_firstFrameDisplayed;
    std::atomic<bool> m_autoRestart;
    std::atomic<bool> m_endOfFile;
    std::atomic<bool> m_restarted;
    std::atomic<bool> m_destroyed;
    std::atomic<int32_t> m_iteration;
    int32_t m_playbackIteration;
    // Held by whoever loads or decodes the clip.
    std::mutex m_threadAccessMutex;
    // Guards audio state; there is no audio output, so it is never taken.
    std::mutex m_audioMutex;
};
