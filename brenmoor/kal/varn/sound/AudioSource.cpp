#include "varn/sound/AudioSource.h"

#include "varn/base/Errors.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/AudioLoader.h"

namespace Varn
{
AudioSource::AudioSource(const SoundDef* def, const AudioFormat& format, uint32_t fileKey, AudioBase* audio)
    : m_def(def), m_buffer(nullptr), m_streamBuffers(), m_format(format), m_streaming(false),
      m_runtimeFrequencyRatio(1.0f), m_baseFrequencyRatio(1.0f), m_runtimeFrequencyControl(false), m_stream(),
      m_fileName(), m_endOfStream(false), m_bufferSizeMultiplier(1), m_looping(false), m_state(STOPPED),
      m_volume(1.0f), m_curveId(0xFFFF), m_filledCount(0), m_readyCount(0), m_submittedCount(0),
      m_playedCount(0), m_voice(), m_audio(audio), m_endCallback(), m_voiceEnded(false), m_loadFailed(false),
      m_loadsInFlight(0), m_fileKey(fileKey)
{
}

AudioSource::~AudioSource()
{
    SetVoice(nullptr);
}

void AudioSource::SetVoice(const IntrusivePtr<AudioVoice>& voice)
{
    if (m_voice && m_voice != voice && m_voice->boundSource == this)
        m_voice->boundSource = nullptr;
    m_voice = voice;
    if (m_voice)
    {
        m_voice->SetFrequencyRatio(m_baseFrequencyRatio * m_runtimeFrequencyRatio);
        m_voice->boundSource = this;
    }
}

void AudioSource::SetStreaming(bool streaming)
{
    m_streaming = streaming;
    if (!streaming)
        m_stream = nullptr;
}

void AudioSource::SetStream(const IntrusivePtr<SeekableStream>& stream)
{
    m_stream = stream;
    m_endOfStream = false;
}

bool AudioSource::IsOnBus(AudioBus bus) const
{
    return m_voice && m_voice->bus == static_cast<uint8_t>(bus);
}

uint32_t AudioSource::GetStreamBufferSize() const
{
    uint32_t base;
    switch (m_format.dataType)
    {
    case 1:
    case 10:
        base = 131072;
        break;
    case 4:
        base = (m_format.channels + 1) / 2 * 8448;
        break;
    case 5:
        base = m_format.channels * 6688u;
        break;
    case 6:
        base = m_format.channels * 8448u;
        break;
    default:
        base = 0;
        break;
    }
    return base * static_cast<uint32_t>(m_bufferSizeMultiplier > 0 ? m_bufferSizeMultiplier : 1);
}

void AudioSource::AllocateStreamBuffers()
{
    const uint32_t size = GetStreamBufferSize();
    for (uint32_t index = 0; index < STREAM_BUFFER_COUNT; ++index)
    {
        m_streamBuffers[index] = m_audio->CreateBuffer(m_format, size, nullptr);
        m_freeRing.Push(index);
    }
}

void AudioSource::ReleaseStreamBuffers()
{
    if (!m_streaming)
        return;
    for (std::unique_ptr<AudioBuffer>& buffer : m_streamBuffers)
        buffer.reset();
}

void AudioSource::SetState(Command command)
{
    switch (command)
    {
    case STOP:
        if (m_state == STARTING || m_state == PLAYING || m_state == PAUSED)
        {
            m_state = STOPPING;
            Stop();
            if (StopComplete())
                FinishStop();
        }
        break;
    case PLAY:
        if (m_state == STOPPED)
        {
            ApplyVolume();
            PrepareStart();
            m_loadFailed.store(false, std::memory_order_relaxed);
            if (m_streaming)
            {
                if (!m_streamBuffers[0])
                    AllocateStreamBuffers();
                OnBuffersChanged();
                UpdateStream();
                m_state = STARTING;
            }
            else
            {
                m_voiceEnded.store(false, std::memory_order_relaxed);
                m_playedCount.store(0, std::memory_order_relaxed);
                Start();
                m_state = PLAYING;
            }
        }
        else if (m_state == PAUSED)
        {
            Resume();
            m_state = PLAYING;
        }
        break;
    case PAUSE:
        if (m_state == STARTING || m_state == PLAYING)
        {
            Pause();
            m_state = PAUSED;
        }
        break;
    }
}

bool AudioSource::StopComplete() const
{
    if (!m_queuedRing.Empty())
        return false;
    if (!m_streaming || m_pendingRing.Empty())
        return true;
    // A pending buffer whose load failed never becomes ready; once the loader
    // holds no more requests of this source nobody writes into the buffers.
    return m_loadFailed.load(std::memory_order_acquire) &&
           m_loadsInFlight.load(std::memory_order_acquire) == 0;
}

void AudioSource::FinishStop()
{
    uint32_t index;
    while (m_pendingRing.Pop(index))
        m_freeRing.Push(index);
    m_state = STOPPED;
    OnStopped();
}

void AudioSource::Update(float /*dt*/)
{
    if ((m_state == STARTING || m_state == PLAYING) && m_loadFailed.load(std::memory_order_acquire))
        SetState(STOP);
    switch (m_state)
    {
    case STARTING:
        if (!m_readyRing.Empty())
        {
            Start();
            m_state = PLAYING;
        }
        else if (m_pendingRing.Empty())
        {
            // Nothing is on its way (no stream, or nothing left to read):
            // the source could never start.
            UpdateStream();
            if (m_pendingRing.Empty() && m_readyRing.Empty())
                SetState(STOP);
        }
        break;
    case STOPPING:
        if (StopComplete())
            FinishStop();
        break;
    case PLAYING:
        if (m_streaming)
        {
            UpdateStream();
            if (GetQueuedBufferCount() == 0 && m_pendingRing.Empty())
                SetState(STOP);
        }
        else if (m_voiceEnded.load(std::memory_order_acquire))
            SetState(STOP);
        break;
    case PAUSED:
    case STOPPED:
        break;
    }
}

int32_t AudioSource::OnStopped()
{
    if (m_streaming)
    {
        m_endOfStream = false;
        uint32_t index;
        while (m_readyRing.Pop(index))
            m_freeRing.Push(index);
        if (m_stream)
            m_stream->Seek(0, 0);
        else if (enable_logs)
        {
            UtfString line("Error: m_stream is NULL: ");
            line += m_fileName;
            Log(line.c_str(), VARN_SOURCE, __LINE__);
        }
        ReleaseStreamBuffers();
        OnBuffersChanged();
    }
    if (m_endCallback)
        return m_endCallback(this);
    return 0;
}

void AudioSource::UpdateStream()
{
    if (!m_streaming)
        return;
    SubmitReadyBuffers();
    // A fill that brings nothing ends the round: a looped empty stream would
    // otherwise take the same free buffer back for ever.
    while ((!m_endOfStream || m_looping) && !m_freeRing.Empty())
    {
        if (!FillOne())
            break;
    }
}

bool AudioSource::FillOne()
{
    uint32_t index;
    if (!m_freeRing.Pop(index))
        return false;
    AudioBuffer* buffer = index < STREAM_BUFFER_COUNT ? m_streamBuffers[index].get() : nullptr;
    const uint32_t n = buffer != nullptr ? FillBuffer(*buffer) : 0;
    if (n >= 1)
    {
        ++m_filledCount;
        m_pendingRing.Push(index);
        return true;
    }
    m_freeRing.Push(index);
    return false;
}

uint32_t AudioSource::FillBuffer(AudioBuffer& buffer)
{
    if (m_endOfStream || !m_stream)
        return 0;
    AdvanceAudioFillPass();
    SeekableStream& stream = *m_stream;
    int64_t n = buffer.Fill(stream);
    if (stream.Tell() == stream.GetSize())
        m_endOfStream = true;
    if (!buffer.IsFull())
    {
        if (m_looping)
        {
            while (!buffer.IsFull())
            {
                if (buffer.GetSize() > 0 && m_format.dataType == 8 &&
                    static_cast<uint32_t>(stream.GetSize()) > buffer.GetCapacity() - buffer.GetSize())
                    break;
                stream.Seek(0, 0);
                m_endOfStream = false;
                const int32_t more = buffer.Fill(stream);
                n += more;
                if (more <= 0)
                    break;
            }
        }
        else
            m_endOfStream = true;
        if (stream.Tell() == stream.GetSize())
            m_endOfStream = true;
    }
    // A looped stream that ends where a buffer ends starts over for the next one.
    if (m_endOfStream && m_looping)
    {
        stream.Seek(0, 0);
        m_endOfStream = false;
    }
    return static_cast<uint32_t>(std::min<int64_t>(n, UINT32_MAX));
}

void AudioSource::SubmitReadyBuffers()
{
    uint32_t index;
    while (m_readyRing.Pop(index))
    {
        AudioBuffer* buffer = index < STREAM_BUFFER_COUNT ? m_streamBuffers[index].get() : nullptr;
        if (buffer != nullptr && buffer->GetSize() > 0)
        {
            SubmitBuffer(buffer, m_endOfStream);
            m_queuedRing.Push(index);
            ++m_submittedCount;
        }
        else
        {
            // Nothing to play; the buffer stays in use for the next fill.
            m_freeRing.Push(index);
        }
    }
}

void AudioSource::OnBufferEnd()
{
    m_playedCount.fetch_add(1, std::memory_order_relaxed);
    if (!m_streaming)
        return;
    uint32_t index;
    if (!m_queuedRing.Pop(index))
        return;
    if (index < STREAM_BUFFER_COUNT && m_streamBuffers[index])
        m_streamBuffers[index]->Clear();
    m_freeRing.Push(index);
}

void AudioSource::MarkReady()
{
    m_readyCount.fetch_add(1, std::memory_order_relaxed);
    uint32_t index;
    if (m_pendingRing.Pop(index))
        m_readyRing.Push(index);
}

void AudioSource::SetRuntimeFrequencyRatio(float ratio)
{
    // NaN compares unequal, so it is taken like any change.
    if (ratio == m_runtimeFrequencyRatio)
        return;
    m_runtimeFrequencyRatio = ratio;
    if (m_voice && m_runtimeFrequencyControl)
        m_voice->SetFrequencyRatio(ratio * m_baseFrequencyRatio);
}

void AudioSource::SetBaseFrequencyRatio(float ratio)
{
    if (ratio == m_baseFrequencyRatio)
        return;
    m_baseFrequencyRatio = ratio;
    if (m_voice && m_runtimeFrequencyControl)
        m_voice->SetFrequencyRatio(ratio * m_runtimeFrequencyRatio);
}
} // namespace Varn
