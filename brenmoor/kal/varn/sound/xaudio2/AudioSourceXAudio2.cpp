#include "varn/sound/xaudio2/AudioSourceXAudio2.h"

#include <cstring>

#include "varn/base/Errors.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/xaudio2/AudioVoiceXAudio2.h"
#include "varn/sound/xaudio2/AudioXAudio2.h"

namespace Varn
{
namespace
{
// The data type whose looping buffers carry their own regions.
constexpr uint16_t DATA_TYPE_REGIONS = 8;
} // namespace

AudioSourceXAudio2::~AudioSourceXAudio2()
{
    if (m_voice)
    {
        Stop();
        // The voice may be given to another source: nothing of this one's
        // memory stays queued on it, and no report reaches this one.
        if (MixerSourceVoice* voice = GetMixerVoice())
            voice->FlushBuffers();
        SetVoice(nullptr);
    }
    m_primingBuffer.reset();
}

MixerSourceVoice* AudioSourceXAudio2::GetMixerVoice() const
{
    const AudioVoiceXAudio2* voice = static_cast<const AudioVoiceXAudio2*>(m_voice.get());
    return voice != nullptr ? voice->GetSourceVoice() : nullptr;
}

int32_t AudioSourceXAudio2::Start()
{
    MixerSourceVoice* voice = GetMixerVoice();
    if (voice == nullptr)
        return MIXER_ERROR_INVALID_CALL;
    if (m_streaming)
    {
        if (m_stream)
            SubmitReadyBuffers();
    }
    else if (voice->GetQueuedBufferCount() == 0)
    {
        if (m_buffer == nullptr)
        {
            if (enable_logs)
                Log(("Error: no sound data to play: " + m_fileName).c_str(), VARN_SOURCE, __LINE__);
            return MIXER_ERROR_INVALID_CALL;
        }
        // A voice that has played before begins with 1 ms of silence.
        if (m_voice->startCount > 0)
        {
            if (!m_primingBuffer)
            {
                const uint32_t frameBytes = m_format.bitsPerSample / 8u * m_format.channels;
                const uint32_t frames = (m_format.sampleRate + 999) / 1000;
                m_primingBuffer = m_audio->CreateBuffer(m_format, frames * frameBytes, nullptr);
                if (m_primingBuffer && m_primingBuffer->GetData() != nullptr)
                {
                    std::memset(m_primingBuffer->GetData(), 0, m_primingBuffer->GetCapacity());
                    m_primingBuffer->MarkFilled(m_primingBuffer->GetCapacity());
                }
            }
            if (m_primingBuffer)
                Submit(m_primingBuffer.get(), false);
        }
        Submit(m_buffer, true);
    }
    const int32_t status = voice->Start();
    if (status == 0)
        ++m_voice->startCount;
    return status;
}

int32_t AudioSourceXAudio2::Stop()
{
    MixerSourceVoice* voice = GetMixerVoice();
    if (voice == nullptr)
    {
        if (enable_logs)
            Log("ERROR: Trying to stop AUDIO source with no voice assigned!", VARN_SOURCE, __LINE__);
        return 0;
    }
    int32_t status = voice->Stop();
    if (m_streaming)
        status = voice->FlushBuffers();
    return status;
}

int32_t AudioSourceXAudio2::Pause()
{
    MixerSourceVoice* voice = GetMixerVoice();
    if (voice == nullptr)
        return 0;
    const int32_t status = voice->Stop();
    if (status != 0 && enable_logs)
        Log("0", VARN_SOURCE, __LINE__);
    return status;
}

int32_t AudioSourceXAudio2::Resume()
{
    MixerSourceVoice* voice = GetMixerVoice();
    if (voice == nullptr)
        return 0;
    const int32_t status = voice->Start();
    if (status != 0 && enable_logs)
        Log("0", VARN_SOURCE, __LINE__);
    return status;
}

uint32_t AudioSourceXAudio2::GetQueuedBufferCount()
{
    if (m_streaming)
        return m_queuedRing.Count();
    MixerSourceVoice* voice = GetMixerVoice();
    return voice != nullptr ? voice->GetQueuedBufferCount() : 0;
}

void AudioSourceXAudio2::SetVoice(const IntrusivePtr<AudioVoice>& voice)
{
    if (voice)
        static_cast<AudioVoiceXAudio2*>(voice.get())->GetCallback()->Bind(this, m_streaming);
    else if (m_voice)
        static_cast<AudioVoiceXAudio2*>(m_voice.get())->GetCallback()->Unbind();
    AudioSource::SetVoice(voice);
}

void AudioSourceXAudio2::ApplyVolume()
{
    if (m_voice && m_voice->GetVolume() != m_volume)
        GetMixerVoice()->SetVolume(m_volume);
}

void AudioSourceXAudio2::SubmitBuffer(AudioBuffer* buffer, bool endOfStream)
{
    Submit(buffer, endOfStream);
}

int32_t AudioSourceXAudio2::Submit(AudioBuffer* buffer, bool endOfStream)
{
    MixerSourceVoice* voice = GetMixerVoice();
    if (voice == nullptr || buffer == nullptr)
        return MIXER_ERROR_INVALID_CALL;
    MixerBuffer submitted;
    // Whole frames only: a file's odd tail is not played.
    const uint32_t frameBytes = std::max(1u, m_format.bitsPerSample / 8u * m_format.channels);
    submitted.audioBytes = buffer->GetSize() - buffer->GetSize() % frameBytes;
    submitted.audioData = buffer->GetData();
    const uint32_t endFlag = endOfStream ? MIXER_END_OF_STREAM : 0;
    const AudioBufferXAudio2* regions = dynamic_cast<const AudioBufferXAudio2*>(buffer);
    if (!m_looping)
        submitted.flags = endFlag;
    else if (m_format.dataType == DATA_TYPE_REGIONS)
    {
        if (!m_streaming)
        {
            submitted.loopCount = MIXER_LOOP_INFINITE;
            if (regions != nullptr && regions->loopLength != 0)
            {
                submitted.playBegin = submitted.loopBegin = regions->loopBegin;
                submitted.playLength = submitted.loopLength = regions->loopLength;
            }
        }
        else if (regions != nullptr)
        {
            if (regions->playLength != 0)
            {
                submitted.playBegin = regions->playBegin;
                submitted.playLength = regions->playLength;
            }
            if (regions->loopLength != 0)
            {
                submitted.loopBegin = regions->loopBegin;
                submitted.loopLength = regions->loopLength;
                submitted.loopCount = MIXER_LOOP_INFINITE;
            }
        }
        submitted.flags = endFlag;
    }
    else if (m_streaming)
        submitted.flags = endFlag;
    else if (endOfStream)
    {
        submitted.loopCount = MIXER_LOOP_INFINITE;
        submitted.flags = MIXER_END_OF_STREAM;
    }
    return voice->SubmitBuffer(submitted);
}
} // namespace Varn
