#pragma once
// A source of the device back end: plays its buffer (or its stream's
// buffers) on the mixer voice it was given.
#include <memory>

#include "varn/compat/audio/AudioMixer.h"
#include "varn/sound/AudioSource.h"

namespace Varn
{
class AudioSourceXAudio2 : public AudioSource
{
public:
    using AudioSource::AudioSource;
    // A source that still has a voice is stopped, and its buffers leave the
    // voice, before it goes.
    ~AudioSourceXAudio2() override;

    // A streamed source submits what is ready; a buffer source its buffer
    // (after 1 ms of silence on a voice that has played before). Then the
    // voice runs.
    int32_t Start() override;
    int32_t Stop() override;
    int32_t Pause() override;
    int32_t Resume() override;
    uint32_t GetQueuedBufferCount() override;
    void SetVoice(const IntrusivePtr<AudioVoice>& voice) override;
    void ApplyVolume() override;
    void SubmitBuffer(AudioBuffer* buffer, bool endOfStream) override;

    // The mixer's status of a submission.
    int32_t Submit(AudioBuffer* buffer, bool endOfStream);
    // Made on the first restart on a used voice.
    const AudioBuffer* GetPrimingBuffer() const { return m_primingBuffer.get(); }

private:
    MixerSourceVoice* GetMixerVoice() const;

    std::unique_ptr<AudioBuffer> m_primingBuffer;
};
} // namespace Varn
