#pragma once
// A mixer voice of the device back end: one source voice of the mixer that
// feeds one bus, and the callback through which the mixer's thread reaches
// the source playing on it.
#include <cstdint>
#include <memory>
#include <mutex>

#include "varn/compat/audio/AudioMixer.h"
#include "varn/sound/AudioVoice.h"

namespace Varn
{
class AudioSourceXAudio2;

// Forwards the mixer's reports to the bound source. Binding happens on the
// core's thread, the reports come on the mixer's: a small lock keeps a
// source from being unbound (and destroyed) while a report reaches it.
class AudioVoiceCallbackXAudio2 : public MixerVoiceCallback
{
public:
    void Bind(AudioSourceXAudio2* source, bool streaming);
    // No source; the started flag goes back to 0.
    void Unbind();

    void OnStreamEnd() override;
    void OnBufferStart(void* context) override;
    void OnBufferEnd(void* context) override;

private:
    std::mutex m_lock;
    AudioSourceXAudio2* m_source = nullptr;
    bool m_streaming = false;
    // A streamed source ignores buffer ends until one of its own buffers
    // has begun: ends of buffers flushed before it was bound are not its.
    bool m_bufferStarted = false;
};

class AudioVoiceXAudio2 : public AudioVoice
{
public:
    AudioVoiceXAudio2(const std::shared_ptr<AudioMixer>& mixer, MixerSourceVoice* voice,
                      std::unique_ptr<AudioVoiceCallbackXAudio2> callback, uint8_t bus,
                      uint8_t sourceChannels, uint8_t outputChannels, bool positional, uint16_t dataType);
    // Destroys the mixer's voice, then the callback.
    ~AudioVoiceXAudio2() override;

    float GetVolume() override;
    void SetFrequencyRatio(float ratio) override;
    bool CanServe(const AudioFormat& format, uint8_t bus, bool positional) override;
    uint32_t Reuse(const AudioFormat& format, uint8_t bus, bool positional) override;
    void ResetFilter() override;
    void Flush(AudioSource* source) override;
    void ApplyOutputMatrix() override;

    MixerSourceVoice* GetSourceVoice() const { return m_voice; }
    AudioVoiceCallbackXAudio2* GetCallback() const { return m_callback.get(); }
    uint16_t GetDataType() const { return m_dataType; }

private:
    // Kept alive by its voices: a voice that outlives the back end's
    // shutdown still has its mixer to leave.
    std::shared_ptr<AudioMixer> m_mixer;
    MixerSourceVoice* m_voice;
    std::unique_ptr<AudioVoiceCallbackXAudio2> m_callback;
    uint16_t m_dataType;
};
} // namespace Varn
