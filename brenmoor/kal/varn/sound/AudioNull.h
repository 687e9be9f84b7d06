#pragma once
// The silent back end: accepts everything, plays nothing, never fails. It
// has no voices, so no source of it ever plays.
#include "varn/sound/AudioBase.h"

namespace Varn
{
class AudioBufferNull : public AudioBuffer
{
public:
    explicit AudioBufferNull(const AudioFormat& format) : AudioBuffer(format, 1) {}
};

class AudioSourceNull : public AudioSource
{
public:
    using AudioSource::AudioSource;

    int32_t Start() override { return 0; }
    int32_t Stop() override { return 0; }
    int32_t Pause() override { return 0; }
    int32_t Resume() override { return 0; }
    uint32_t GetQueuedBufferCount() override { return 0; }
    void ApplyVolume() override {}
    void SubmitBuffer(AudioBuffer* /*buffer*/, bool /*endOfStream*/) override {}
};

class AudioNull : public AudioBase
{
public:
    explicit AudioNull(const IntrusivePtr<FileSystemAbstract>& fileSystem);

    // The core's start-up; never fails.
    int32_t Init(const SoundSettings& settings) override;
    // Nothing plays, so there is nothing to update or to wait for.
    void Update(float /*dt*/) override {}
    void Shutdown() override {}

    std::unique_ptr<AudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t size,
                                              SeekableStream* stream) override;
    IntrusivePtr<AudioSource> CreateBufferSource(const SoundDef* def, AudioBuffer* buffer,
                                                 uint32_t fileHash) override;
    IntrusivePtr<AudioSource> CreateStreamSource(const SoundDef* def, const AudioFormat& format,
                                                 uint32_t fileHash) override;
    void SetMasterVolume(float /*volume*/) override {}
    float GetMasterVolume() override { return 0.0f; }
    IntrusivePtr<AudioVoice> CreateVoice(const AudioFormat& /*format*/, AudioBus /*bus*/,
                                         bool /*positional*/) override
    {
        return IntrusivePtr<AudioVoice>();
    }
    void ApplyBusVolume(AudioBus /*bus*/) override {}
};
} // namespace Varn
