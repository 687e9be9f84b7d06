#include "varn/compat/audio/AudioDeviceSdl.h"

#include <SDL.h>

#include <ctime>

#include "varn/base/Errors.h"
#include "varn/compat/audio/AudioMixer.h"

namespace Varn
{
namespace
{
// What a device that tells nothing about itself is taken to play.
constexpr uint32_t DEFAULT_RATE = 48000;
constexpr uint32_t DEFAULT_CHANNELS = 2;

// The channel counts whose speakers come in the order the mixer writes.
uint32_t UsableChannels(uint32_t channels)
{
    if (channels == 0)
        return DEFAULT_CHANNELS;
    if (channels >= 8)
        return 8;
    if (channels == 1 || channels == 2 || channels == 4 || channels == 6)
        return channels;
    return channels - 1;
}

void LogSdlError(const char* what, int32_t line)
{
    if (enable_logs)
        Log((UtfString(what) + ": " + SDL_GetError()).c_str(), VARN_SOURCE, line);
}

void FillDetails(const char* name, const SDL_AudioSpec& format, uint32_t role, AudioDeviceDetails& details)
{
    details.displayName = name != nullptr ? name : "";
    details.role = role;
    details.channels = UsableChannels(format.channels);
    details.sampleRate = format.freq > 0 ? static_cast<uint32_t>(format.freq) : DEFAULT_RATE;
    details.channelMask = AudioSpeakerMask(details.channels);
}
} // namespace

AudioDeviceSdl::~AudioDeviceSdl()
{
    Stop();
}

int32_t AudioDeviceSdl::Start()
{
    if (m_started)
        return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        LogSdlError("The system's sound cannot start", __LINE__);
        return MIXER_ERROR_DEVICE;
    }
    m_started = true;
    return 0;
}

void AudioDeviceSdl::Stop()
{
    CloseOutput();
    if (m_started)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_started = false;
}

int32_t AudioDeviceSdl::GetDeviceCount(uint32_t& count)
{
    if (!m_started)
        return MIXER_ERROR_INVALID_CALL;
    const int listed = SDL_GetNumAudioDevices(0);
    count = 1 + (listed > 0 ? static_cast<uint32_t>(listed) : 0);
    return 0;
}

int32_t AudioDeviceSdl::GetDeviceDetails(uint32_t index, AudioDeviceDetails& details)
{
    if (!m_started)
        return MIXER_ERROR_INVALID_CALL;
    SDL_AudioSpec format;
    SDL_zero(format);
    if (index == 0)
    {
        char* name = nullptr;
        if (SDL_GetDefaultAudioInfo(&name, &format, 0) != 0)
        {
            // Drivers without a list (the disk and dummy ones among them) know no default.
            SDL_zero(format);
            FillDetails("Default", format, AUDIO_DEVICE_ROLE_DEFAULT_ALL, details);
            return 0;
        }
        FillDetails(name != nullptr ? name : "Default", format, AUDIO_DEVICE_ROLE_DEFAULT_ALL, details);
        SDL_free(name);
        return 0;
    }
    const int listed = static_cast<int>(index) - 1;
    const char* name = SDL_GetAudioDeviceName(listed, 0);
    if (name == nullptr)
        return MIXER_ERROR_INVALID_CALL;
    const UtfString copied(name);
    if (SDL_GetAudioDeviceSpec(listed, 0, &format) != 0)
        SDL_zero(format);
    FillDetails(copied.c_str(), format, 0, details);
    return 0;
}

int32_t AudioDeviceSdl::OpenOutput(uint32_t index, uint32_t channels, uint32_t sampleRate, AudioMixer& mixer)
{
    if (!m_started || m_output != 0)
        return MIXER_ERROR_INVALID_CALL;
    UtfString name;
    if (index > 0)
    {
        const char* listed = SDL_GetAudioDeviceName(static_cast<int>(index) - 1, 0);
        if (listed == nullptr)
            return MIXER_ERROR_INVALID_CALL;
        name = listed;
    }
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = static_cast<int>(sampleRate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = OUTPUT_FRAMES;
    wanted.callback = &AudioDeviceSdl::Pull;
    wanted.userdata = this;
    m_mixer = &mixer;
    m_channels = channels;
    m_periodSeconds = static_cast<double>(OUTPUT_FRAMES) / sampleRate;
    // SDL converts to whatever the device plays: no change is allowed.
    SDL_AudioSpec obtained;
    m_output = SDL_OpenAudioDevice(index > 0 ? name.c_str() : nullptr, 0, &wanted, &obtained, 0);
    if (m_output == 0)
    {
        LogSdlError("The sound device cannot be opened", __LINE__);
        m_mixer = nullptr;
        return MIXER_ERROR_DEVICE;
    }
    SDL_PauseAudioDevice(m_output, 0);
    return 0;
}

void AudioDeviceSdl::CloseOutput()
{
    if (m_output != 0)
        SDL_CloseAudioDevice(m_output);
    m_output = 0;
    m_mixer = nullptr;
}

int32_t AudioDeviceSdl::GetOutputStatus()
{
    // SDL stops a device that has gone away.
    if (m_output != 0 && SDL_GetAudioDeviceStatus(m_output) == SDL_AUDIO_STOPPED)
        return MIXER_ERROR_DEVICE;
    return 0;
}

void AudioDeviceSdl::Pull(void* self, uint8_t* stream, int length)
{
    AudioDeviceSdl& device = *static_cast<AudioDeviceSdl*>(self);
    // The thread's own time: what the mix costs, whatever else the machine runs.
    timespec start;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    const uint32_t frames = static_cast<uint32_t>(length) / (sizeof(float) * device.m_channels);
    device.m_mixer->Render(reinterpret_cast<float*>(stream), frames);
    timespec end;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    const double seconds =
        static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9;
    // Only this thread writes the figures; others may read them at any time.
    if (seconds > device.m_longestRender.load(std::memory_order_relaxed))
        device.m_longestRender.store(seconds, std::memory_order_relaxed);
    device.m_totalRender.store(device.m_totalRender.load(std::memory_order_relaxed) + seconds,
                               std::memory_order_relaxed);
    if (seconds > device.m_periodSeconds)
        device.m_lateRenderCount.fetch_add(1, std::memory_order_relaxed);
    device.m_renderCount.fetch_add(1, std::memory_order_relaxed);
}
} // namespace Varn
