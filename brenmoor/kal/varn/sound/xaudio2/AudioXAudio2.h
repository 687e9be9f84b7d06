#pragma once
// The device back end: plays every sound through the mixer of
// varn/compat/audio (source voices, three bus voices, the master) on the
// system's sound output. It starts the system's sound when made, chooses the
// output device at Init, and stands down for the silent back end when
// either fails (Init answers non-zero).
#include <cstdint>
#include <memory>

#include "varn/compat/audio/AudioDevice.h"
#include "varn/compat/audio/AudioMixer.h"
#include "varn/math/Vector.h"
#include "varn/sound/AudioBase.h"

namespace Varn
{
// A buffer of the back end: the PCM record of its format and the regions a
// source may play and loop (in frames; all 0: the whole buffer).
class AudioBufferXAudio2 : public AudioBuffer
{
public:
#pragma pack(push, 1)
    struct WaveFormat
    {
        uint16_t formatTag;
        uint16_t channels;
        uint32_t samplesPerSecond;
        uint32_t averageBytesPerSecond;
        uint16_t blockAlign;
        uint16_t bitsPerSample;
        uint16_t extraSize;
    };
#pragma pack(pop)

    AudioBufferXAudio2(const AudioFormat& format, uint32_t capacity);

    // Only PCM buffers have one.
    const WaveFormat* GetWaveFormat() const
    {
        return m_hasWaveFormat ? &m_waveFormat : nullptr;
    }

    uint32_t playBegin = 0;
    uint32_t playLength = 0;
    uint32_t loopBegin = 0;
    uint32_t loopLength = 0;

private:
    WaveFormat m_waveFormat;
    bool m_hasWaveFormat;
};

// An emitter of the back end and its description, set once when made.
class AudioEmitterXAudio2 : public AudioEmitter
{
public:
    struct Description
    {
        Math::Vector3<float> front = Math::Vector3<float>(0.0f, 0.0f, 1.0f);
        Math::Vector3<float> top = Math::Vector3<float>(0.0f, 1.0f, 0.0f);
        Math::Vector3<float> position = Math::Vector3<float>(0.0f, 0.0f, 0.0f);
        Math::Vector3<float> velocity = Math::Vector3<float>(0.0f, 0.0f, 0.0f);
        float innerRadius = 0.0f;
        float innerRadiusAngle = 0.0f;
        uint32_t channelCount = 1;
        float channelRadius = 0.0f;
        float curveDistanceScaler = 1.0f;
        float dopplerScaler = 1.0f;
    };

    explicit AudioEmitterXAudio2(float distanceScale) { description.curveDistanceScaler = distanceScale; }

    Description description;
};

class AudioXAudio2 : public AudioBase
{
public:
    // What the system's sound output reports beyond the calls' answers.
    class EngineCallback
    {
    public:
        // Logged only; nothing is restarted.
        void OnCriticalError(int32_t status);
    };

    // The largest pitch a voice is asked for.
    static constexpr float MAX_FREQUENCY_RATIO = 8.0f;
    static constexpr uint32_t MASTERING_ATTEMPTS = 10;

    // On the system's sound output (SDL).
    AudioXAudio2(const IntrusivePtr<FileSystemAbstract>& fileSystem, uint16_t voiceLimit);
    // On the given output; an offline one lets the caller render the mixer.
    AudioXAudio2(const IntrusivePtr<FileSystemAbstract>& fileSystem, uint16_t voiceLimit,
                 std::unique_ptr<AudioDevice> device);
    ~AudioXAudio2() override;

    int32_t Init(const SoundSettings& settings) override;
    void Update(float dt) override;
    void Shutdown() override;

    std::unique_ptr<AudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t size,
                                              SeekableStream* stream) override;
    IntrusivePtr<AudioSource> CreateBufferSource(const SoundDef* def, AudioBuffer* buffer,
                                                 uint32_t fileHash) override;
    IntrusivePtr<AudioSource> CreateStreamSource(const SoundDef* def, const AudioFormat& format,
                                                 uint32_t fileHash) override;
    void SetMasterVolume(float volume) override;
    float GetMasterVolume() override;
    void ReleaseFreeVoices() override;
    IntrusivePtr<AudioEmitter> AllocateEmitter() override;
    IntrusivePtr<AudioVoice> CreateVoice(const AudioFormat& format, AudioBus bus, bool positional) override;
    void ApplyBusVolume(AudioBus bus) override;
    void PauseOutput() override;
    void ResumeOutput() override;

    // Whether the system's sound runs (until a failed Init or Shutdown).
    bool HasEngine() const { return m_engineStarted; }
    AudioDevice* GetDevice() const { return m_device.get(); }
    // The master; null before Init succeeded and after Shutdown.
    AudioMixer* GetMixer() const { return m_mixer.get(); }
    MixerSubmixVoice* GetBusVoice(AudioBus bus) const;
    const AudioDeviceDetails& GetDeviceDetails() const { return m_deviceDetails; }
    uint32_t GetChosenDevice() const { return m_chosenDevice; }

private:
    // Starts the system's sound and logs the devices.
    void StartEngine();
    // Lets the system's sound go (engine none).
    void ReleaseEngine();
    // The master, the buses and the output go.
    void DestroyGraph();

    std::unique_ptr<AudioDevice> m_device;
    bool m_engineStarted = false;
    bool m_criticalErrorReported = false;
    std::shared_ptr<AudioMixer> m_mixer;
    AudioDeviceDetails m_deviceDetails;
    uint32_t m_chosenDevice = 0;
    EngineCallback m_engineCallback;
    MixerSubmixVoice* m_busVoices[AUDIO_BUS_COUNT] = {};
};
} // namespace Varn
