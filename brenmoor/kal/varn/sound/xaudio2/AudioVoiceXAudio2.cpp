#include "varn/sound/xaudio2/AudioVoiceXAudio2.h"

#include "varn/sound/xaudio2/AudioSourceXAudio2.h"

namespace Varn
{
// ---- The callback ----

void AudioVoiceCallbackXAudio2::Bind(AudioSourceXAudio2* source, bool streaming)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_source = source;
    m_streaming = streaming;
}

void AudioVoiceCallbackXAudio2::Unbind()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_source = nullptr;
    m_bufferStarted = false;
}

void AudioVoiceCallbackXAudio2::OnStreamEnd()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_source != nullptr)
        m_source->OnVoiceEnd();
}

void AudioVoiceCallbackXAudio2::OnBufferStart(void* /*context*/)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_source != nullptr && m_streaming)
        m_bufferStarted = true;
}

void AudioVoiceCallbackXAudio2::OnBufferEnd(void* /*context*/)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_source == nullptr || (m_streaming && !m_bufferStarted))
        return;
    m_source->OnBufferEnd();
}

// ---- The voice ----

AudioVoiceXAudio2::AudioVoiceXAudio2(const std::shared_ptr<AudioMixer>& mixer, MixerSourceVoice* voice,
                                     std::unique_ptr<AudioVoiceCallbackXAudio2> callback, uint8_t bus,
                                     uint8_t sourceChannels, uint8_t outputChannels, bool positional,
                                     uint16_t dataType)
    : AudioVoice(bus, sourceChannels, outputChannels, positional), m_mixer(mixer), m_voice(voice),
      m_callback(std::move(callback)), m_dataType(dataType)
{
}

AudioVoiceXAudio2::~AudioVoiceXAudio2()
{
    // No report reaches the callback once the voice is gone.
    m_mixer->DestroySourceVoice(m_voice);
    m_callback.reset();
}

float AudioVoiceXAudio2::GetVolume()
{
    return m_voice->GetVolume();
}

void AudioVoiceXAudio2::SetFrequencyRatio(float ratio)
{
    m_voice->SetFrequencyRatio(ratio);
}

bool AudioVoiceXAudio2::CanServe(const AudioFormat& format, uint8_t busIndex, bool isPositional)
{
    return m_voice->GetFormat().channels == format.channels && m_dataType == format.dataType &&
           bus == busIndex && positional == isPositional;
}

uint32_t AudioVoiceXAudio2::Reuse(const AudioFormat& format, uint8_t busIndex, bool isPositional)
{
    m_voice->SetSourceSampleRate(format.sampleRate);
    return AudioVoice::Reuse(format, busIndex, isPositional);
}

void AudioVoiceXAudio2::ResetFilter()
{
    // Fully open: everything passes.
    m_voice->SetFilterParameters(1.0f, 1.0f);
}

void AudioVoiceXAudio2::Flush(AudioSource* /*source*/)
{
    m_voice->FlushBuffers();
    ResetLevelMatrix();
    ApplyOutputMatrix();
}

void AudioVoiceXAudio2::ApplyOutputMatrix()
{
    m_voice->SetOutputMatrix(sourceChannels, outputChannels, levelMatrix);
}
} // namespace Varn
