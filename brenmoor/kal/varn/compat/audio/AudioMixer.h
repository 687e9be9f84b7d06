#pragma once
// The mixer under the device back end: a graph of voices that turns queued
// PCM buffers into float frames at the output rate.
//
// - Source voices read their buffers (8-bit unsigned or 16-bit signed PCM)
//   in queue order, with a play region, a loop region and a loop count per
//   buffer, through a linear resampler (the source rate times the frequency
//   ratio), a gain and a source x output matrix, into one submix voice or
//   straight into the master.
// - Submix voices add their input with their own gain into the master.
// - The master's gain is the last stage; the output carries the master's
//   channels in the usual order: front left, front right, centre, low
//   frequency, back left, back right, side left, side right.
//
// Every call may come from any thread; one mutex guards the graph. Render
// runs on the device's thread (or the caller's, rendering offline) and calls
// the voices' callbacks after each pass in the order the events happened,
// outside that mutex. A voice is never destroyed from a callback.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Varn
{
// Status values of the mixer's calls.
constexpr int32_t MIXER_OK = 0;
constexpr int32_t MIXER_ERROR_INVALID_CALL = -1;
constexpr int32_t MIXER_ERROR_FORMAT = -2;
constexpr int32_t MIXER_ERROR_QUEUE_FULL = -3;
constexpr int32_t MIXER_ERROR_DEVICE = -4;

// Buffer flags: no buffer follows this one in the stream.
constexpr uint32_t MIXER_END_OF_STREAM = 0x40;
// A loop count that never runs out.
constexpr uint32_t MIXER_LOOP_INFINITE = 255;
constexpr uint32_t MIXER_MAX_QUEUED_BUFFERS = 64;
constexpr uint32_t MIXER_MAX_CHANNELS = 8;
constexpr float MIXER_MIN_FREQUENCY_RATIO = 1.0f / 1024.0f;

// One buffer handed to a source voice. The mixer reads the caller's memory
// until the buffer's end is reported, so it must stay until then. Regions
// are in frames; a play length of 0 plays from the play begin to the end, a
// loop length of 0 loops to the end of the play region.
struct MixerBuffer
{
    uint32_t flags = 0;
    uint32_t audioBytes = 0;
    const uint8_t* audioData = nullptr;
    uint32_t playBegin = 0;
    uint32_t playLength = 0;
    uint32_t loopBegin = 0;
    uint32_t loopLength = 0;
    uint32_t loopCount = 0;
    void* context = nullptr;
};

struct MixerPcmFormat
{
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    // 8 (unsigned) or 16 (signed, little-endian).
    uint32_t bitsPerSample = 0;
};

// What a source voice reports, on the rendering thread.
class MixerVoiceCallback
{
public:
    virtual ~MixerVoiceCallback() = default;
    // The buffer marked as the stream's end has been played.
    virtual void OnStreamEnd() {}
    virtual void OnBufferStart(void* /*context*/) {}
    // The buffer has been played (or dropped by a flush): its memory is free.
    virtual void OnBufferEnd(void* /*context*/) {}
    // The loop region has been played once more.
    virtual void OnLoopEnd(void* /*context*/) {}
};

class AudioMixer;

// A submix voice: a gain on the way to the master. Made and destroyed by its mixer.
class MixerSubmixVoice
{
public:
    void SetVolume(float volume);
    float GetVolume() const;
    uint32_t GetChannelCount() const { return m_channels; }

private:
    friend class AudioMixer;
    friend class MixerSourceVoice;
    MixerSubmixVoice(AudioMixer& mixer, uint32_t channels) : m_mixer(mixer), m_channels(channels) {}

    AudioMixer& m_mixer;
    uint32_t m_channels;
    float m_volume = 1.0f;
    // This pass's input: frames x channels.
    std::vector<float> m_mix;
};

// A source voice. Made and destroyed by its mixer.
class MixerSourceVoice
{
public:
    // Starts or stops reading; the position stays.
    int32_t Start();
    int32_t Stop();
    bool IsRunning() const;
    // Queues a buffer (at most MIXER_MAX_QUEUED_BUFFERS wait at once).
    int32_t SubmitBuffer(const MixerBuffer& buffer);
    // Drops the queued buffers (not the one being played while the voice
    // runs); each dropped buffer's end is reported, in queue order, after the
    // next pass.
    int32_t FlushBuffers();
    // The buffers not yet played to their end, the one being played included.
    uint32_t GetQueuedBufferCount() const;
    // Frames read from buffers since the voice was made.
    uint64_t GetFramesPlayed() const;

    void SetVolume(float volume);
    float GetVolume() const;
    // The pitch: clamped to [MIXER_MIN_FREQUENCY_RATIO, the voice's maximum].
    void SetFrequencyRatio(float ratio);
    float GetFrequencyRatio() const;
    // A new rate for the same channel count; only while nothing is queued.
    int32_t SetSourceSampleRate(uint32_t sampleRate);
    // index = output channel x source channels + source channel; the counts
    // must be the voice's and its destination's.
    int32_t SetOutputMatrix(uint32_t sourceChannels, uint32_t outputChannels, const float* matrix);
    void GetOutputMatrix(float* matrix) const;
    // The low-pass filter's parameters. Only the open filter (1.0, 1.0) is
    // asked for, and that one passes everything: the values are kept as set.
    void SetFilterParameters(float frequency, float oneOverQ);
    const MixerPcmFormat& GetFormat() const { return m_format; }
    uint32_t GetOutputChannelCount() const;

private:
    friend class AudioMixer;
    struct Queued
    {
        MixerBuffer buffer;
        uint32_t playEnd = 0;
        uint32_t loopEnd = 0;
        uint32_t loopsLeft = 0;
        bool started = false;
    };

    MixerSourceVoice(AudioMixer& mixer, const MixerPcmFormat& format, MixerVoiceCallback* callback,
                     MixerSubmixVoice* destination, float maxFrequencyRatio);

    // Reads up to n frames in queue order, handing each run within one
    // buffer to the sink (buffer, first frame, frame count, frames read
    // before it); the frames read.
    template <class Sink>
    uint32_t ReadFrames(uint32_t n, Sink&& sink);
    // Reads up to n frames (source channels, float) into out; the frames read.
    uint32_t FetchFrames(float* out, uint32_t n);
    // A mono 16-bit voice at the output rate: adds n frames into a stereo
    // output with the two gains, as Produce and the matrix would. False
    // (nothing done) for any other voice.
    bool MixMonoToStereo(float* out, uint32_t n, uint32_t outputRate, float left, float right);
    // Produces n frames at the output rate into out (source channels);
    // silence where the queue has run dry.
    void Produce(float* out, uint32_t n, uint32_t outputRate);
    void ConvertFrames(const Queued& queued, uint32_t first, uint32_t count, float* out) const;

    AudioMixer& m_mixer;
    MixerPcmFormat m_format;
    uint32_t m_blockAlign;
    MixerVoiceCallback* m_callback;
    MixerSubmixVoice* m_destination;
    float m_maxFrequencyRatio;
    bool m_running = false;
    float m_volume = 1.0f;
    float m_frequencyRatio = 1.0f;
    float m_filterFrequency = 1.0f;
    float m_filterOneOverQ = 1.0f;
    float m_matrix[MIXER_MAX_CHANNELS * MIXER_MAX_CHANNELS];
    Queued m_queue[MIXER_MAX_QUEUED_BUFFERS];
    uint32_t m_head = 0;
    uint32_t m_count = 0;
    // The next frame to read in the oldest buffer.
    uint32_t m_cursor = 0;
    uint64_t m_framesPlayed = 0;
    // The resampler: the last frame read and how far the output has moved
    // from it towards the next one.
    float m_previous[MIXER_MAX_CHANNELS] = {};
    float m_next[MIXER_MAX_CHANNELS] = {};
    bool m_haveNext = false;
    double m_phase = 0.0;
};

class AudioMixer
{
public:
    // The master: its channel count (1 to 8) and the output rate.
    AudioMixer(uint32_t channels, uint32_t sampleRate);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // A voice reading this format (PCM, 1 to 8 channels, 8 or 16 bits) into
    // the submix voice (the master when null); null for a format it cannot
    // read. The callback is not owned and may be null.
    MixerSourceVoice* CreateSourceVoice(const MixerPcmFormat& format, MixerVoiceCallback* callback,
                                        MixerSubmixVoice* destination, float maxFrequencyRatio);
    // A submix of the channel count (at most the master's) at the output
    // rate; null for any other rate or no channels.
    MixerSubmixVoice* CreateSubmixVoice(uint32_t channels, uint32_t sampleRate);
    // After this returns no callback of the voice runs any more. A submix
    // voice that voices still feed is not destroyed (false).
    void DestroySourceVoice(MixerSourceVoice* voice);
    bool DestroySubmixVoice(MixerSubmixVoice* voice);

    void SetMasterVolume(float volume);
    float GetMasterVolume() const;
    // Muted, the output is silence while the voices play on.
    void SetMuted(bool muted);

    // Mixes the next frames (master channels interleaved) into out and then
    // reports the pass's events. One thread renders at a time.
    void Render(float* out, uint32_t frames);

    uint32_t GetChannelCount() const { return m_channels; }
    uint32_t GetSampleRate() const { return m_sampleRate; }
    uint32_t GetSourceVoiceCount() const;

private:
    friend class MixerSourceVoice;
    friend class MixerSubmixVoice;
    enum EventKind : uint8_t
    {
        BUFFER_START,
        BUFFER_END,
        LOOP_END,
        STREAM_END
    };
    struct Event
    {
        MixerSourceVoice* voice;
        MixerVoiceCallback* callback;
        EventKind kind;
        void* context;
    };
    // Frames mixed per step of a pass: the scratch buffers hold this many.
    static constexpr uint32_t STEP_FRAMES = 256;

    void AddEvent(MixerSourceVoice* voice, EventKind kind, void* context);
    void MixStep(float* out, uint32_t frames);
    void MixVoice(MixerSourceVoice& voice, uint32_t frames);

    const uint32_t m_channels;
    const uint32_t m_sampleRate;
    // The graph; taken by every call and by the mixing part of a pass.
    mutable std::mutex m_lock;
    // Held while a pass's events are reported, so that a voice destroyed
    // meanwhile waits until its callbacks are done.
    std::mutex m_dispatchLock;
    float m_masterVolume = 1.0f;
    bool m_muted = false;
    std::vector<std::unique_ptr<MixerSourceVoice>> m_sources;
    std::vector<std::unique_ptr<MixerSubmixVoice>> m_submixes;
    std::vector<Event> m_events;
    std::vector<Event> m_delivering;
    std::vector<float> m_master;
    std::vector<float> m_voiceFrames;
    // The frames a resampling voice reads in one step.
    std::vector<float> m_fetchFrames;
};
} // namespace Varn
