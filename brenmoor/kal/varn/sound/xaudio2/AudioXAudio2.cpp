#include "varn/sound/xaudio2/AudioXAudio2.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "varn/base/Errors.h"
#include "varn/compat/audio/AudioDeviceSdl.h"
#include "varn/sound/PlatformMusicPlayerEmulator.h"
#include "varn/sound/xaudio2/AudioSourceXAudio2.h"
#include "varn/sound/xaudio2/AudioVoiceXAudio2.h"
#include "varn/sound/xaudio2/DistanceCurveXAudio2.h"

namespace Varn
{
namespace
{
constexpr float CURVE_MAX_DISTANCE = 500.0f;
constexpr float DEFAULT_REFERENCE_DISTANCE = 130.0f;
constexpr float DEFAULT_ROLLOFF = 0.25f;

void LogLine(const UtfString& line, int32_t sourceLine)
{
    if (enable_logs)
        Log(line.c_str(), VARN_SOURCE, sourceLine);
}

UtfString Hex(int32_t status)
{
    return UtfString::Format("%" PRIx32, static_cast<uint32_t>(status));
}

UtfString Decimal(int64_t value)
{
    return UtfString::Format("%" PRId64, value);
}
} // namespace

// ---- Buffers ----

AudioBufferXAudio2::AudioBufferXAudio2(const AudioFormat& format, uint32_t capacity)
    : AudioBuffer(format, capacity), m_waveFormat(), m_hasWaveFormat(format.dataType == AUDIO_DATA_PCM)
{
    if (!m_hasWaveFormat)
        return;
    m_waveFormat.formatTag = 1;
    m_waveFormat.channels = format.channels;
    m_waveFormat.samplesPerSecond = format.sampleRate;
    m_waveFormat.averageBytesPerSecond = format.channels * format.bitsPerSample * format.sampleRate / 8;
    m_waveFormat.blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
    m_waveFormat.bitsPerSample = format.bitsPerSample;
    m_waveFormat.extraSize = 0;
}

// ---- The engine's reports ----

void AudioXAudio2::EngineCallback::OnCriticalError(int32_t status)
{
    LogLine("Error: XAudio2 critical error: " + Decimal(status), __LINE__);
}

// ---- The back end ----

AudioXAudio2::AudioXAudio2(const IntrusivePtr<FileSystemAbstract>& fileSystem, uint16_t voiceLimit)
    : AudioXAudio2(fileSystem, voiceLimit, std::unique_ptr<AudioDevice>(new AudioDeviceSdl()))
{
}

AudioXAudio2::AudioXAudio2(const IntrusivePtr<FileSystemAbstract>& fileSystem, uint16_t voiceLimit,
                           std::unique_ptr<AudioDevice> device)
    : AudioBase(fileSystem, voiceLimit), m_device(std::move(device))
{
    SetMusicPlayer(IntrusivePtr<PlatformMusicPlayerBase>(new PlatformMusicPlayerEmulator()));
    StartEngine();
}

AudioXAudio2::~AudioXAudio2()
{
    if (m_engineStarted)
        Shutdown();
}

void AudioXAudio2::StartEngine()
{
    const int32_t status = m_device ? m_device->Start() : MIXER_ERROR_DEVICE;
    if (status != 0)
    {
        LogLine("Failed to init XAudio2 engine: " + Decimal(status), __LINE__);
        return;
    }
    m_engineStarted = true;
    uint32_t count = 0;
    if (m_device->GetDeviceCount(count) != 0)
        count = 0;
    Vector<UtfString> names;
    uint32_t defaultIndex = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        AudioDeviceDetails details;
        if (m_device->GetDeviceDetails(i, details) != 0)
            continue;
        names.push_back(details.displayName);
        if ((details.role & AUDIO_DEVICE_ROLE_DEFAULT_GAME) != 0)
            defaultIndex = static_cast<uint32_t>(names.size() - 1);
    }
    UtfString line = "XAudio2 engine started. Detected " + Decimal(static_cast<int64_t>(names.size())) + "/" +
                     Decimal(count) + " device" + (count > 1 ? "s" : "") + (count != 0 ? ":" : ".");
    LogLine(line, __LINE__);
    for (uint32_t i = 0; i < names.size(); ++i)
        LogLine(" (#" + Decimal(i) + ") " + names[i] + (i == defaultIndex ? " <default>" : ""), __LINE__);
}

void AudioXAudio2::ReleaseEngine()
{
    if (m_engineStarted && m_device)
        m_device->Stop();
    m_engineStarted = false;
}

int32_t AudioXAudio2::Init(const SoundSettings& settings)
{
    AudioBase::Init(settings);
    if (!m_engineStarted)
        return MIXER_ERROR_DEVICE;

    // The device: the last one of the preferred name, else the last one of
    // the default game role, else the first.
    uint32_t count = 0;
    if (m_device->GetDeviceCount(count) != 0)
        count = 0;
    bool chosen = false;
    uint32_t device = 0;
    uint32_t fallback = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        AudioDeviceDetails details;
        const int32_t status = m_device->GetDeviceDetails(i, details);
        if (status != 0)
        {
            LogLine("Failed acquiring device #" + Decimal(i) + ", details: " + Hex(status), __LINE__);
            continue;
        }
        if (details.displayName == settings.m_deviceName)
        {
            device = i;
            chosen = true;
        }
        if ((details.role & AUDIO_DEVICE_ROLE_DEFAULT_GAME) != 0)
            fallback = i;
    }
    if (!chosen)
        device = count != 0 ? fallback : 0;
    m_chosenDevice = device;

    int32_t status = m_device->GetDeviceDetails(device, m_deviceDetails);
    if (status != 0)
    {
        LogLine("Failed acquiring device(" + Decimal(device) + ") details: " + Hex(status), __LINE__);
        ReleaseEngine();
        return status;
    }

    // The master: the device's channels (the mixer plays at most 8) at its rate.
    const uint32_t masterChannels = std::min(std::max(m_deviceDetails.channels, 1u), AUDIO_MAX_CHANNELS);
    m_mixer = std::make_shared<AudioMixer>(masterChannels, m_deviceDetails.sampleRate);
    m_mixer->SetMuted(IsOutputPaused());
    for (uint32_t attempt = 1; attempt <= MASTERING_ATTEMPTS; ++attempt)
    {
        status = m_device->OpenOutput(device, masterChannels, m_deviceDetails.sampleRate, *m_mixer);
        if (status == 0)
            break;
        LogLine("Failed creating mastering voice, attempt #" + Decimal(attempt) +
                    ", error code: " + Hex(status),
                __LINE__);
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    if (status != 0)
    {
        LogLine("Failed creating mastering voice: " + Hex(status), __LINE__);
        m_mixer.reset();
        ReleaseEngine();
        return status;
    }

    uint32_t outputs = m_deviceDetails.channels;
    if (outputs > AUDIO_MAX_CHANNELS)
    {
        LogLine("Warning: Audio device output channels count out of limit: " + Decimal(outputs), __LINE__);
        outputs = AUDIO_MAX_CHANNELS;
    }
    m_outputChannels = outputs;
    const bool lowFrequency = (m_deviceDetails.channelMask & AUDIO_SPEAKER_LOW_FREQUENCY) != 0;
    LogLine("Initializing XAudio2. Channels: " + Decimal(lowFrequency ? outputs - 1 : outputs) +
                (lowFrequency ? ".1" : ".0") + "; Sample rate: " + Decimal(m_deviceDetails.sampleRate) + "Hz",
            __LINE__);

    // The buses, at the device's channels and rate, into the master. A bus
    // that cannot be made leaves nothing to send its voices to: no sound.
    for (uint32_t bus = 0; bus < m_busCount && bus < AUDIO_BUS_COUNT; ++bus)
    {
        m_busVoices[bus] = m_mixer->CreateSubmixVoice(m_deviceDetails.channels, m_deviceDetails.sampleRate);
        if (m_busVoices[bus] == nullptr)
        {
            LogLine("Failed creating bus voice #" + Decimal(bus), __LINE__);
            DestroyGraph();
            ReleaseEngine();
            return MIXER_ERROR_DEVICE;
        }
        // Volumes set before the start hold.
        m_busVoices[bus]->SetVolume(m_busVolumes[bus]);
    }
    if (lowFrequency)
        m_lowFrequencyChannel = outputs == 3 ? 2 : 3;

    m_curveFactory.reset(new DistanceCurveFactoryXAudio2(CURVE_MAX_DISTANCE));
    SetDefaultDistanceCurve(DEFAULT_REFERENCE_DISTANCE, DEFAULT_ROLLOFF);
    return 0;
}

void AudioXAudio2::Update(float dt)
{
    AudioBase::Update(dt);
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        UpdatePositional();
    }
    if (m_mixer && !m_criticalErrorReported)
    {
        const int32_t status = m_device->GetOutputStatus();
        if (status != 0)
        {
            m_criticalErrorReported = true;
            m_engineCallback.OnCriticalError(status);
        }
    }
}

void AudioXAudio2::DestroyGraph()
{
    for (MixerSubmixVoice*& bus : m_busVoices)
    {
        // A bus that a surviving voice still feeds stays with the mixer,
        // which that voice keeps.
        if (bus != nullptr && m_mixer)
            m_mixer->DestroySubmixVoice(bus);
        bus = nullptr;
    }
    if (m_device)
        m_device->CloseOutput();
    m_mixer.reset();
}

void AudioXAudio2::Shutdown()
{
    AudioBase::Shutdown();
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_freeVoices.clear();
        m_usedVoices.clear();
    }
    DestroyGraph();
    ReleaseEngine();
    m_defaultCurve = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_lowPassCurve.store(nullptr);
        m_curveFactory.reset();
    }
}

std::unique_ptr<AudioBuffer> AudioXAudio2::CreateBuffer(const AudioFormat& format, uint32_t size,
                                                        SeekableStream* stream)
{
    std::unique_ptr<AudioBuffer> buffer(new AudioBufferXAudio2(format, size));
    if (stream != nullptr)
    {
        stream->Seek(0, 0);
        buffer->Fill(*stream);
    }
    return buffer;
}

IntrusivePtr<AudioSource> AudioXAudio2::CreateBufferSource(const SoundDef* def, AudioBuffer* buffer,
                                                           uint32_t fileHash)
{
    const AudioFormat format = buffer != nullptr ? buffer->GetFormat() : AudioFormat();
    IntrusivePtr<AudioSource> source(new AudioSourceXAudio2(def, format, fileHash, this));
    source->SetBuffer(buffer);
    return source;
}

IntrusivePtr<AudioSource> AudioXAudio2::CreateStreamSource(const SoundDef* def, const AudioFormat& format,
                                                           uint32_t fileHash)
{
    IntrusivePtr<AudioSource> source(new AudioSourceXAudio2(def, format, fileHash, this));
    source->SetStreaming(true);
    return source;
}

void AudioXAudio2::SetMasterVolume(float volume)
{
    if (m_mixer)
        m_mixer->SetMasterVolume(volume);
}

float AudioXAudio2::GetMasterVolume()
{
    return m_mixer ? m_mixer->GetMasterVolume() : 0.0f;
}

void AudioXAudio2::ReleaseFreeVoices()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_freeVoices.clear();
}

IntrusivePtr<AudioEmitter> AudioXAudio2::AllocateEmitter()
{
    return IntrusivePtr<AudioEmitter>(new AudioEmitterXAudio2(m_distanceScale));
}

IntrusivePtr<AudioVoice> AudioXAudio2::CreateVoice(const AudioFormat& format, AudioBus bus, bool positional)
{
    const uint32_t busIndex = static_cast<uint32_t>(bus);
    // Only PCM reaches the mixer.
    if (!m_mixer || busIndex >= AUDIO_BUS_COUNT || m_busVoices[busIndex] == nullptr ||
        format.dataType != AUDIO_DATA_PCM)
        return IntrusivePtr<AudioVoice>();
    MixerPcmFormat pcm;
    pcm.sampleRate = format.sampleRate;
    pcm.channels = format.channels;
    pcm.bitsPerSample = format.bitsPerSample;
    std::unique_ptr<AudioVoiceCallbackXAudio2> callback(new AudioVoiceCallbackXAudio2());
    MixerSourceVoice* voice =
        m_mixer->CreateSourceVoice(pcm, callback.get(), m_busVoices[busIndex], MAX_FREQUENCY_RATIO);
    if (voice == nullptr)
        return IntrusivePtr<AudioVoice>();
    IntrusivePtr<AudioVoiceXAudio2> made(new AudioVoiceXAudio2(
        m_mixer, voice, std::move(callback), static_cast<uint8_t>(busIndex), format.channels,
        static_cast<uint8_t>(m_outputChannels), positional, format.dataType));
    // A new voice starts from the same gains as a reused one (a flush
    // leaves those).
    made->ResetLevelMatrix();
    made->ApplyOutputMatrix();
    return made;
}

void AudioXAudio2::ApplyBusVolume(AudioBus bus)
{
    const uint32_t index = static_cast<uint32_t>(bus);
    if (index < AUDIO_BUS_COUNT && m_busVoices[index] != nullptr)
        m_busVoices[index]->SetVolume(m_busVolumes[index]);
}

void AudioXAudio2::PauseOutput()
{
    AudioBase::PauseOutput();
    if (m_mixer)
        m_mixer->SetMuted(true);
}

void AudioXAudio2::ResumeOutput()
{
    AudioBase::ResumeOutput();
    if (m_mixer)
        m_mixer->SetMuted(false);
}

MixerSubmixVoice* AudioXAudio2::GetBusVoice(AudioBus bus) const
{
    const uint32_t index = static_cast<uint32_t>(bus);
    return index < AUDIO_BUS_COUNT ? m_busVoices[index] : nullptr;
}
} // namespace Varn
