#pragma once
// One playing (or playable) instance of a sound: its format, volume and
// pitch, the voice it plays on and, for streamed sounds, the two buffers
// through which the file flows from the loader to the voice.
//
// Three threads meet here: the game thread that runs the audio core (every
// operation not marked otherwise), the voice thread of the back end
// (OnBufferEnd, OnVoiceEnd) and the loader thread (MarkReady,
// MarkLoadFailed, LoadFinished). They share only the four index rings and a
// few atomic flags and counters. A streamed buffer travels free -> pending
// (requested from the stream) -> ready (its data is there) -> queued
// (submitted to the voice) -> free (played).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/concurrent/LockFreeRingBuffer.h"
#include "varn/sound/AudioBuffer.h"
#include "varn/sound/AudioTypes.h"
#include "varn/sound/AudioVoice.h"

namespace Varn
{
class AudioBase;
class SoundDef;

class AudioSource : public RefCounter
{
public:
    enum State : int32_t
    {
        STOPPED = 0,
        STARTING = 1,
        STOPPING = 2,
        PLAYING = 3,
        PAUSED = 4
    };
    enum Command : int32_t
    {
        STOP = 0,
        PLAY = 1,
        PAUSE = 2
    };
    // Runs when a stop completes; its result is OnStopped's.
    using EndCallback = std::function<int32_t(AudioSource*)>;

    static constexpr uint32_t STREAM_BUFFER_COUNT = 2;

    AudioSource(const SoundDef* def, const AudioFormat& format, uint32_t fileKey, AudioBase* audio);
    ~AudioSource() override;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // ---- What the back end gives ----
    virtual int32_t Start() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t Resume() = 0;
    // Rewinds a stream, gives its buffers back and runs the end callback.
    virtual int32_t OnStopped();
    // Buffers submitted to the voice and not yet played.
    virtual uint32_t GetQueuedBufferCount() = 0;
    // Binds the source to a voice (or to none), keeping a reference.
    virtual void SetVoice(const IntrusivePtr<AudioVoice>& voice);
    virtual void SetFormat(const AudioFormat& format) { m_format = format; }
    // Off also drops the stream.
    virtual void SetStreaming(bool streaming);
    virtual void ApplyVolume() = 0;
    virtual void PrepareStart() {}
    virtual void ReleaseStreamBuffers();
    // Submits what is ready and asks the stream for more while a buffer is free.
    virtual void UpdateStream();
    virtual void SubmitBuffer(AudioBuffer* buffer, bool endOfStream) = 0;
    virtual void SubmitReadyBuffers();
    // After buffer set-up and after a stop.
    virtual void OnBuffersChanged() {}

    // ---- Driving ----
    void SetState(Command command);
    void Update(float dt);
    void SetRuntimeFrequencyRatio(float ratio);
    void SetBaseFrequencyRatio(float ratio);
    // Takes the stream over (the old one goes) and starts from its beginning.
    void SetStream(const IntrusivePtr<SeekableStream>& stream);
    bool IsOnBus(AudioBus bus) const;
    uint32_t GetStreamBufferSize() const;
    bool HasPendingBuffers() const { return !m_pendingRing.Empty(); }

    // ---- Other threads ----
    // Voice thread: the oldest queued buffer has played.
    void OnBufferEnd();
    // Voice thread: a buffer source has played to its end.
    void OnVoiceEnd() { m_voiceEnded.store(true, std::memory_order_release); }
    // Loader thread: the oldest pending buffer holds its data.
    void MarkReady();
    // Loader thread: a pending buffer will never be filled (the file is gone
    // or short). The source then stops at its next update.
    void MarkLoadFailed() { m_loadFailed.store(true, std::memory_order_release); }
    // Loader: a request for this source was queued, and was done or dropped.
    void LoadQueued() { m_loadsInFlight.fetch_add(1, std::memory_order_relaxed); }
    void LoadFinished() { m_loadsInFlight.fetch_sub(1, std::memory_order_acq_rel); }

    // ---- Properties ----
    const SoundDef* GetDef() const { return m_def; }
    void SetBuffer(AudioBuffer* buffer) { m_buffer = buffer; }
    AudioBuffer* GetBuffer() const { return m_buffer; }
    AudioBuffer* GetStreamBuffer(uint32_t index) const { return m_streamBuffers[index].get(); }
    const AudioFormat& GetFormat() const { return m_format; }
    bool IsStreaming() const { return m_streaming; }
    const IntrusivePtr<SeekableStream>& GetStream() const { return m_stream; }
    void SetFileName(const UtfString& name) { m_fileName = name; }
    const UtfString& GetFileName() const { return m_fileName; }
    void SetLooping(bool looping) { m_looping = looping; }
    bool IsLooping() const { return m_looping; }
    // Set from the definition: whether the runtime ratio reaches the voice.
    void SetRuntimeFrequencyControl(bool enabled) { m_runtimeFrequencyControl = enabled; }
    float GetRuntimeFrequencyRatio() const { return m_runtimeFrequencyRatio; }
    float GetBaseFrequencyRatio() const { return m_baseFrequencyRatio; }
    void SetBufferSizeMultiplier(int32_t multiplier) { m_bufferSizeMultiplier = multiplier; }
    State GetState() const { return m_state; }
    void SetVolume(float volume) { m_volume = volume; }
    float GetVolume() const { return m_volume; }
    void SetCurveId(uint16_t id) { m_curveId = id; }
    uint16_t GetCurveId() const { return m_curveId; }
    const IntrusivePtr<AudioVoice>& GetVoice() const { return m_voice; }
    AudioBase* GetAudio() const { return m_audio; }
    void SetEndCallback(EndCallback callback) { m_endCallback = std::move(callback); }
    uint32_t GetFileKey() const { return m_fileKey; }
    bool IsEndOfStream() const { return m_endOfStream; }

    uint32_t GetFilledCount() const { return m_filledCount; }
    uint32_t GetReadyCount() const { return m_readyCount.load(std::memory_order_relaxed); }
    uint32_t GetSubmittedCount() const { return m_submittedCount; }
    uint32_t GetPlayedCount() const { return m_playedCount.load(std::memory_order_relaxed); }

protected:
    void AllocateStreamBuffers();
    // Asks the stream for one free buffer's worth; false when nothing came.
    bool FillOne();
    uint32_t FillBuffer(AudioBuffer& buffer);
    // Whether a stop can complete: nothing left on the voice and nothing on
    // its way from the loader.
    bool StopComplete() const;
    void FinishStop();

    const SoundDef* m_def;
    AudioBuffer* m_buffer;
    std::unique_ptr<AudioBuffer> m_streamBuffers[STREAM_BUFFER_COUNT];
    AudioFormat m_format;
    bool m_streaming;
    float m_runtimeFrequencyRatio;
    float m_baseFrequencyRatio;
    bool m_runtimeFrequencyControl;
    IntrusivePtr<SeekableStream> m_stream;
    UtfString m_fileName;
    bool m_endOfStream;
    int32_t m_bufferSizeMultiplier;
    bool m_looping;
    State m_state;
    LockFreeRingBuffer<uint32_t, 3> m_pendingRing;
    LockFreeRingBuffer<uint32_t, 3> m_readyRing;
    LockFreeRingBuffer<uint32_t, 3> m_queuedRing;
    LockFreeRingBuffer<uint32_t, 3> m_freeRing;
    float m_volume;
    uint16_t m_curveId;
    uint32_t m_filledCount;
    std::atomic<uint32_t> m_readyCount;
    uint32_t m_submittedCount;
    std::atomic<uint32_t> m_playedCount;
    IntrusivePtr<AudioVoice> m_voice;
    AudioBase* m_audio;
    EndCallback m_endCallback;
    std::atomic<bool> m_voiceEnded;
    std::atomic<bool> m_loadFailed;
    std::atomic<int32_t> m_loadsInFlight;
    uint32_t m_fileKey;
};
} // namespace Varn
