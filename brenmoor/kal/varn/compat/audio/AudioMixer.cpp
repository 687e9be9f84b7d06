#include "varn/compat/audio/AudioMixer.h"

#include <algorithm>
#include <cstring>

namespace Varn
{
namespace
{
float ClampRatio(float ratio, float maxRatio)
{
    // NaN becomes 1: a broken pitch plays at the source's own rate.
    if (!(ratio == ratio))
        return 1.0f;
    return std::min(std::max(ratio, MIXER_MIN_FREQUENCY_RATIO), maxRatio);
}

// The hot loops work on four samples at once (vector registers of GCC and
// clang alike).
typedef float Float4 __attribute__((vector_size(16)));
typedef int16_t Short4 __attribute__((vector_size(8)));

bool IsSilent(const float* frame, uint32_t channels)
{
    for (uint32_t c = 0; c < channels; ++c)
    {
        if (frame[c] != 0.0f)
            return false;
    }
    return true;
}
} // namespace

// ---- Submix voices ----

void MixerSubmixVoice::SetVolume(float volume)
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    m_volume = volume;
}

float MixerSubmixVoice::GetVolume() const
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    return m_volume;
}

// ---- Source voices ----

MixerSourceVoice::MixerSourceVoice(AudioMixer& mixer, const MixerPcmFormat& format,
                                   MixerVoiceCallback* callback, MixerSubmixVoice* destination,
                                   float maxFrequencyRatio)
    : m_mixer(mixer), m_format(format), m_blockAlign(format.channels * format.bitsPerSample / 8),
      m_callback(callback), m_destination(destination),
      m_maxFrequencyRatio(std::max(maxFrequencyRatio, MIXER_MIN_FREQUENCY_RATIO)), m_matrix()
{
    // Until told otherwise: a mono voice to the front pair (or the one
    // channel), other voices channel to channel.
    const uint32_t outputs = GetOutputChannelCount();
    if (m_format.channels == 1)
    {
        for (uint32_t o = 0; o < std::min(outputs, 2u); ++o)
            m_matrix[o] = 1.0f;
    }
    else
    {
        for (uint32_t c = 0; c < std::min(outputs, m_format.channels); ++c)
            m_matrix[c * m_format.channels + c] = 1.0f;
    }
}

uint32_t MixerSourceVoice::GetOutputChannelCount() const
{
    return m_destination != nullptr ? m_destination->m_channels : m_mixer.m_channels;
}

int32_t MixerSourceVoice::Start()
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    m_running = true;
    return MIXER_OK;
}

int32_t MixerSourceVoice::Stop()
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    m_running = false;
    return MIXER_OK;
}

bool MixerSourceVoice::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    return m_running;
}

int32_t MixerSourceVoice::SubmitBuffer(const MixerBuffer& buffer)
{
    if (buffer.audioData == nullptr || m_blockAlign == 0 || buffer.audioBytes % m_blockAlign != 0)
        return MIXER_ERROR_INVALID_CALL;
    const uint32_t frames = buffer.audioBytes / m_blockAlign;
    Queued queued;
    queued.buffer = buffer;
    if (buffer.playBegin > frames || buffer.playLength > frames - buffer.playBegin ||
        (buffer.playBegin == frames && frames != 0))
        return MIXER_ERROR_INVALID_CALL;
    queued.playEnd = buffer.playLength != 0 ? buffer.playBegin + buffer.playLength : frames;
    if (buffer.loopCount != 0)
    {
        if (buffer.loopBegin >= queued.playEnd || buffer.loopLength > queued.playEnd - buffer.loopBegin)
            return MIXER_ERROR_INVALID_CALL;
        queued.loopEnd = buffer.loopLength != 0 ? buffer.loopBegin + buffer.loopLength : queued.playEnd;
        queued.loopsLeft = buffer.loopCount;
    }
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    if (m_count == MIXER_MAX_QUEUED_BUFFERS)
        return MIXER_ERROR_QUEUE_FULL;
    m_queue[(m_head + m_count) % MIXER_MAX_QUEUED_BUFFERS] = queued;
    ++m_count;
    return MIXER_OK;
}

int32_t MixerSourceVoice::FlushBuffers()
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    // A running voice finishes the buffer it has begun.
    const uint32_t kept = m_running && m_count > 0 && m_queue[m_head].started ? 1 : 0;
    for (uint32_t i = kept; i < m_count; ++i)
        m_mixer.AddEvent(this, AudioMixer::BUFFER_END,
                         m_queue[(m_head + i) % MIXER_MAX_QUEUED_BUFFERS].buffer.context);
    if (kept == 0)
    {
        m_head = 0;
        m_cursor = 0;
        // Nothing of the dropped buffers sounds on.
        std::fill(std::begin(m_previous), std::end(m_previous), 0.0f);
        m_haveNext = false;
        m_phase = 0.0;
    }
    m_count = kept;
    return MIXER_OK;
}

uint32_t MixerSourceVoice::GetQueuedBufferCount() const
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    return m_count;
}

uint64_t MixerSourceVoice::GetFramesPlayed() const
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    return m_framesPlayed;
}

void MixerSourceVoice::SetVolume(float volume)
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    m_volume = volume;
}

float MixerSourceVoice::GetVolume() const
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    return m_volume;
}

void MixerSourceVoice::SetFrequencyRatio(float ratio)
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    m_frequencyRatio = ClampRatio(ratio, m_maxFrequencyRatio);
}

float MixerSourceVoice::GetFrequencyRatio() const
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    return m_frequencyRatio;
}

int32_t MixerSourceVoice::SetSourceSampleRate(uint32_t sampleRate)
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    if (sampleRate == 0 || m_count != 0)
        return MIXER_ERROR_INVALID_CALL;
    m_format.sampleRate = sampleRate;
    return MIXER_OK;
}

int32_t MixerSourceVoice::SetOutputMatrix(uint32_t sourceChannels, uint32_t outputChannels,
                                          const float* matrix)
{
    if (matrix == nullptr || sourceChannels != m_format.channels || outputChannels != GetOutputChannelCount())
        return MIXER_ERROR_INVALID_CALL;
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    std::copy(matrix, matrix + sourceChannels * outputChannels, m_matrix);
    return MIXER_OK;
}

void MixerSourceVoice::GetOutputMatrix(float* matrix) const
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    std::copy(m_matrix, m_matrix + m_format.channels * GetOutputChannelCount(), matrix);
}

void MixerSourceVoice::SetFilterParameters(float frequency, float oneOverQ)
{
    std::lock_guard<std::mutex> lock(m_mixer.m_lock);
    m_filterFrequency = frequency;
    m_filterOneOverQ = oneOverQ;
}

void MixerSourceVoice::ConvertFrames(const Queued& queued, uint32_t first, uint32_t count, float* out) const
{
    const uint32_t samples = count * m_format.channels;
    const uint8_t* data = queued.buffer.audioData + static_cast<size_t>(first) * m_blockAlign;
    if (m_format.bitsPerSample == 16)
    {
        // Little-endian samples on a little-endian machine: plain loads.
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "samples are read as stored");
        // Four at a time in vector registers.
        uint32_t i = 0;
        for (; i + 4 <= samples; i += 4)
        {
            Short4 values;
            std::memcpy(&values, data + 2 * i, sizeof(values));
            const Float4 converted = __builtin_convertvector(values, Float4) * (1.0f / 32768.0f);
            std::memcpy(out + i, &converted, sizeof(converted));
        }
        for (; i < samples; ++i)
        {
            int16_t value;
            std::memcpy(&value, data + 2 * i, sizeof(value));
            out[i] = static_cast<float>(value) * (1.0f / 32768.0f);
        }
    }
    else
    {
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = (static_cast<float>(data[i]) - 128.0f) * (1.0f / 128.0f);
    }
}

template <class Sink>
uint32_t MixerSourceVoice::ReadFrames(uint32_t n, Sink&& sink)
{
    uint32_t done = 0;
    while (done < n && m_count > 0)
    {
        Queued& queued = m_queue[m_head];
        if (!queued.started)
        {
            queued.started = true;
            m_cursor = queued.buffer.playBegin;
            m_mixer.AddEvent(this, AudioMixer::BUFFER_START, queued.buffer.context);
        }
        if (queued.loopsLeft > 0 && m_cursor >= queued.loopEnd)
        {
            m_cursor = queued.buffer.loopBegin;
            if (queued.loopsLeft != MIXER_LOOP_INFINITE)
                --queued.loopsLeft;
            m_mixer.AddEvent(this, AudioMixer::LOOP_END, queued.buffer.context);
            continue;
        }
        const uint32_t end = queued.loopsLeft > 0 ? queued.loopEnd : queued.playEnd;
        if (m_cursor < end)
        {
            const uint32_t run = std::min(end - m_cursor, n - done);
            sink(queued, m_cursor, run, done);
            m_cursor += run;
            done += run;
            continue;
        }
        // Played out: the next buffer follows without a gap.
        m_mixer.AddEvent(this, AudioMixer::BUFFER_END, queued.buffer.context);
        if ((queued.buffer.flags & MIXER_END_OF_STREAM) != 0)
            m_mixer.AddEvent(this, AudioMixer::STREAM_END, nullptr);
        m_head = (m_head + 1) % MIXER_MAX_QUEUED_BUFFERS;
        --m_count;
        m_cursor = 0;
    }
    m_framesPlayed += done;
    return done;
}

uint32_t MixerSourceVoice::FetchFrames(float* out, uint32_t n)
{
    return ReadFrames(
        n, [this, out](const Queued& queued, uint32_t first, uint32_t count, uint32_t at)
        { ConvertFrames(queued, first, count, out + static_cast<size_t>(at) * m_format.channels); });
}

bool MixerSourceVoice::MixMonoToStereo(float* out, uint32_t n, uint32_t outputRate, float left, float right)
{
    if (m_format.channels != 1 || m_format.bitsPerSample != 16 || m_phase != 0.0 || m_haveNext ||
        static_cast<double>(m_frequencyRatio) * m_format.sampleRate != outputRate || n == 0)
        return false;
    // As Produce's own pass at the output rate, the frames added into the
    // output as they are read.
    out[0] += m_previous[0] * left;
    out[1] += m_previous[0] * right;
    const Float4 pair = Float4{left, right, left, right} * (1.0f / 32768.0f);
    const uint32_t read =
        ReadFrames(n - 1,
                   [out, left, right, pair](const Queued& queued, uint32_t first, uint32_t count, uint32_t at)
                   {
                       const uint8_t* data = queued.buffer.audioData + static_cast<size_t>(first) * 2;
                       float* target = out + static_cast<size_t>(1 + at) * 2;
                       uint32_t i = 0;
                       for (; i + 4 <= count; i += 4)
                       {
                           Short4 values;
                           std::memcpy(&values, data + 2 * i, sizeof(values));
                           const Float4 samples = __builtin_convertvector(values, Float4);
                           const Float4 firstPair = {samples[0], samples[0], samples[1], samples[1]};
                           const Float4 secondPair = {samples[2], samples[2], samples[3], samples[3]};
                           Float4 mixed[2];
                           std::memcpy(mixed, target + 2 * i, sizeof(mixed));
                           mixed[0] += firstPair * pair;
                           mixed[1] += secondPair * pair;
                           std::memcpy(target + 2 * i, mixed, sizeof(mixed));
                       }
                       for (; i < count; ++i)
                       {
                           int16_t value;
                           std::memcpy(&value, data + 2 * i, sizeof(value));
                           const float sample = static_cast<float>(value) * (1.0f / 32768.0f);
                           target[2 * i] += sample * left;
                           target[2 * i + 1] += sample * right;
                       }
                   });
    if (read + 1 < n || FetchFrames(m_previous, 1) == 0)
        m_previous[0] = 0.0f;
    return true;
}

void MixerSourceVoice::Produce(float* out, uint32_t n, uint32_t outputRate)
{
    const uint32_t channels = m_format.channels;
    const double step = static_cast<double>(m_frequencyRatio) * m_format.sampleRate / outputRate;
    if (step == 1.0 && m_phase == 0.0 && !m_haveNext)
    {
        // The output rate is the source's: the frames pass as they are, one
        // frame behind the reading.
        std::copy(m_previous, m_previous + channels, out);
        const uint32_t read = n > 1 ? FetchFrames(out + channels, n - 1) : 0;
        std::fill(out + static_cast<size_t>(1 + read) * channels, out + static_cast<size_t>(n) * channels,
                  0.0f);
        if (read + 1 < n || FetchFrames(m_previous, 1) == 0)
            std::fill(std::begin(m_previous), std::end(m_previous), 0.0f);
        return;
    }
    if (!m_haveNext)
    {
        if (FetchFrames(m_next, 1) == 0)
            std::fill(std::begin(m_next), std::end(m_next), 0.0f);
        m_haveNext = true;
    }
    // How many frames the pass moves on, with the arithmetic of the pass
    // itself; they are read at once, after the two the voice holds.
    double phase = m_phase;
    uint32_t advances = 0;
    for (uint32_t k = 0; k < n; ++k)
    {
        phase += step;
        while (phase >= 1.0)
        {
            phase -= 1.0;
            ++advances;
        }
    }
    std::vector<float>& frames = m_mixer.m_fetchFrames;
    const size_t needed = static_cast<size_t>(advances + 2) * channels;
    if (frames.size() < needed)
        frames.resize(needed);
    std::copy(m_previous, m_previous + channels, frames.data());
    std::copy(m_next, m_next + channels, frames.data() + channels);
    const uint32_t read = advances > 0 ? FetchFrames(frames.data() + 2 * channels, advances) : 0;
    std::fill(frames.data() + static_cast<size_t>(2 + read) * channels, frames.data() + needed, 0.0f);

    const float* at = frames.data();
    phase = m_phase;
    for (uint32_t k = 0; k < n; ++k)
    {
        const float t = static_cast<float>(phase);
        float* frame = out + static_cast<size_t>(k) * channels;
        if (channels == 1)
            frame[0] = at[0] + (at[1] - at[0]) * t;
        else
        {
            for (uint32_t c = 0; c < channels; ++c)
                frame[c] = at[c] + (at[channels + c] - at[c]) * t;
        }
        phase += step;
        while (phase >= 1.0)
        {
            phase -= 1.0;
            at += channels;
        }
    }
    m_phase = phase;
    std::copy(at, at + channels, m_previous);
    std::copy(at + channels, at + 2 * channels, m_next);
}

// ---- The mixer ----

AudioMixer::AudioMixer(uint32_t channels, uint32_t sampleRate)
    : m_channels(std::min(std::max(channels, 1u), MIXER_MAX_CHANNELS)), m_sampleRate(sampleRate)
{
    m_events.reserve(1024);
    m_delivering.reserve(1024);
    m_master.resize(static_cast<size_t>(STEP_FRAMES) * m_channels);
    m_voiceFrames.resize(static_cast<size_t>(STEP_FRAMES) * MIXER_MAX_CHANNELS);
    m_fetchFrames.resize(static_cast<size_t>(STEP_FRAMES * 16 + 2) * MIXER_MAX_CHANNELS);
}

AudioMixer::~AudioMixer() = default;

MixerSourceVoice* AudioMixer::CreateSourceVoice(const MixerPcmFormat& format, MixerVoiceCallback* callback,
                                                MixerSubmixVoice* destination, float maxFrequencyRatio)
{
    if (format.sampleRate == 0 || format.channels == 0 || format.channels > MIXER_MAX_CHANNELS ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16))
        return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    if (destination != nullptr && std::none_of(m_submixes.begin(), m_submixes.end(),
                                               [destination](const std::unique_ptr<MixerSubmixVoice>& s)
                                               { return s.get() == destination; }))
        return nullptr;
    m_sources.emplace_back(new MixerSourceVoice(*this, format, callback, destination, maxFrequencyRatio));
    return m_sources.back().get();
}

MixerSubmixVoice* AudioMixer::CreateSubmixVoice(uint32_t channels, uint32_t sampleRate)
{
    if (channels == 0 || sampleRate != m_sampleRate)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    m_submixes.emplace_back(new MixerSubmixVoice(*this, std::min(channels, m_channels)));
    m_submixes.back()->m_mix.resize(static_cast<size_t>(STEP_FRAMES) * m_submixes.back()->m_channels);
    return m_submixes.back().get();
}

void AudioMixer::DestroySourceVoice(MixerSourceVoice* voice)
{
    if (voice == nullptr)
        return;
    std::unique_ptr<MixerSourceVoice> owned;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found =
            std::find_if(m_sources.begin(), m_sources.end(),
                         [voice](const std::unique_ptr<MixerSourceVoice>& s) { return s.get() == voice; });
        if (found == m_sources.end())
            return;
        owned = std::move(*found);
        m_sources.erase(found);
        m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                      [voice](const Event& event) { return event.voice == voice; }),
                       m_events.end());
    }
    // A pass may be reporting events of the voice right now.
    std::lock_guard<std::mutex> dispatch(m_dispatchLock);
}

bool AudioMixer::DestroySubmixVoice(MixerSubmixVoice* voice)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::any_of(m_sources.begin(), m_sources.end(),
                    [voice](const std::unique_ptr<MixerSourceVoice>& s)
                    { return s->m_destination == voice; }))
        return false;
    auto found =
        std::find_if(m_submixes.begin(), m_submixes.end(),
                     [voice](const std::unique_ptr<MixerSubmixVoice>& s) { return s.get() == voice; });
    if (found == m_submixes.end())
        return false;
    m_submixes.erase(found);
    return true;
}

void AudioMixer::SetMasterVolume(float volume)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_masterVolume = volume;
}

float AudioMixer::GetMasterVolume() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_masterVolume;
}

void AudioMixer::SetMuted(bool muted)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_muted = muted;
}

uint32_t AudioMixer::GetSourceVoiceCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<uint32_t>(m_sources.size());
}

void AudioMixer::AddEvent(MixerSourceVoice* voice, EventKind kind, void* context)
{
    if (voice->m_callback != nullptr)
        m_events.push_back(Event{voice, voice->m_callback, kind, context});
}

void AudioMixer::MixVoice(MixerSourceVoice& voice, uint32_t frames)
{
    const uint32_t sources = voice.m_format.channels;
    // A voice with nothing queued and nothing still sounding adds nothing.
    if (voice.m_count == 0 && IsSilent(voice.m_previous, sources) &&
        (!voice.m_haveNext || IsSilent(voice.m_next, sources)))
        return;
    const uint32_t outputs = voice.GetOutputChannelCount();
    float* out = voice.m_destination != nullptr ? voice.m_destination->m_mix.data() : m_master.data();
    float gains[MIXER_MAX_CHANNELS * MIXER_MAX_CHANNELS];
    for (uint32_t i = 0; i < sources * outputs; ++i)
        gains[i] = voice.m_matrix[i] * voice.m_volume;
    // The common case in one pass: a mono sound at the output rate into stereo.
    if (sources == 1 && outputs == 2 && voice.MixMonoToStereo(out, frames, m_sampleRate, gains[0], gains[1]))
        return;
    float* in = m_voiceFrames.data();
    voice.Produce(in, frames, m_sampleRate);
    if (sources == 1 && outputs == 2)
    {
        const float left = gains[0];
        const float right = gains[1];
        // Four frames at a time: each sample twice, times the pair of gains.
        const Float4 pair = {left, right, left, right};
        uint32_t f = 0;
        for (; f + 4 <= frames; f += 4)
        {
            Float4 samples;
            std::memcpy(&samples, in + f, sizeof(samples));
            const Float4 first = {samples[0], samples[0], samples[1], samples[1]};
            const Float4 second = {samples[2], samples[2], samples[3], samples[3]};
            Float4 mixed[2];
            std::memcpy(mixed, out + 2 * f, sizeof(mixed));
            mixed[0] += first * pair;
            mixed[1] += second * pair;
            std::memcpy(out + 2 * f, mixed, sizeof(mixed));
        }
        for (; f < frames; ++f)
        {
            out[2 * f] += in[f] * left;
            out[2 * f + 1] += in[f] * right;
        }
    }
    else if (sources == 2 && outputs == 2)
    {
        const float ll = gains[0], lr = gains[1], rl = gains[2], rr = gains[3];
        for (uint32_t f = 0; f < frames; ++f)
        {
            const float l = in[2 * f];
            const float r = in[2 * f + 1];
            out[2 * f] += l * ll + r * lr;
            out[2 * f + 1] += l * rl + r * rr;
        }
    }
    else
    {
        for (uint32_t f = 0; f < frames; ++f)
        {
            const float* frame = in + static_cast<size_t>(f) * sources;
            float* target = out + static_cast<size_t>(f) * outputs;
            for (uint32_t o = 0; o < outputs; ++o)
            {
                float sum = 0.0f;
                for (uint32_t s = 0; s < sources; ++s)
                    sum += frame[s] * gains[o * sources + s];
                target[o] += sum;
            }
        }
    }
}

void AudioMixer::MixStep(float* out, uint32_t frames)
{
    const size_t samples = static_cast<size_t>(frames) * m_channels;
    std::fill(m_master.begin(), m_master.begin() + static_cast<ptrdiff_t>(samples), 0.0f);
    for (const std::unique_ptr<MixerSubmixVoice>& submix : m_submixes)
        std::fill(submix->m_mix.begin(),
                  submix->m_mix.begin() + static_cast<ptrdiff_t>(frames) * submix->m_channels, 0.0f);
    for (const std::unique_ptr<MixerSourceVoice>& voice : m_sources)
    {
        if (voice->m_running)
            MixVoice(*voice, frames);
    }
    for (const std::unique_ptr<MixerSubmixVoice>& submix : m_submixes)
    {
        const uint32_t channels = submix->m_channels;
        const float volume = submix->m_volume;
        const float* in = submix->m_mix.data();
        for (uint32_t f = 0; f < frames; ++f)
        {
            for (uint32_t c = 0; c < channels; ++c)
                m_master[static_cast<size_t>(f) * m_channels + c] +=
                    in[static_cast<size_t>(f) * channels + c] * volume;
        }
    }
    const float gain = m_muted ? 0.0f : m_masterVolume;
    const float* master = m_master.data();
    size_t i = 0;
    for (; i + 4 <= samples; i += 4)
    {
        Float4 mixed;
        std::memcpy(&mixed, master + i, sizeof(mixed));
        mixed *= gain;
        std::memcpy(out + i, &mixed, sizeof(mixed));
    }
    for (; i < samples; ++i)
        out[i] = master[i] * gain;
}

void AudioMixer::Render(float* out, uint32_t frames)
{
    // The dispatch lock comes first, as in the callbacks (which read voices
    // under the graph's lock while it is held); held until the events are
    // reported, so that a voice destroyed meanwhile waits for them.
    std::lock_guard<std::mutex> dispatch(m_dispatchLock);
    std::unique_lock<std::mutex> lock(m_lock);
    for (uint32_t done = 0; done < frames; done += STEP_FRAMES)
        MixStep(out + static_cast<size_t>(done) * m_channels, std::min(STEP_FRAMES, frames - done));
    m_delivering.swap(m_events);
    m_events.clear();
    lock.unlock();
    for (const Event& event : m_delivering)
    {
        switch (event.kind)
        {
        case BUFFER_START:
            event.callback->OnBufferStart(event.context);
            break;
        case BUFFER_END:
            event.callback->OnBufferEnd(event.context);
            break;
        case LOOP_END:
            event.callback->OnLoopEnd(event.context);
            break;
        case STREAM_END:
            event.callback->OnStreamEnd();
            break;
        }
    }
    m_delivering.clear();
}
} // namespace Varn
