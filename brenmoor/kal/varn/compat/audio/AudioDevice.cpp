#include "varn/compat/audio/AudioDevice.h"

#include "varn/compat/audio/AudioMixer.h"

namespace Varn
{
uint32_t AudioSpeakerMask(uint32_t channels)
{
    switch (channels)
    {
    case 1:
        return 0x4;
    case 2:
        return 0x3;
    case 4:
        return 0x33;
    case 6:
        return 0x3F;
    case 8:
        return 0x63F;
    default:
        return 0;
    }
}

AudioDeviceOffline::AudioDeviceOffline()
{
    Device device;
    device.details.displayName = "Offline output";
    device.details.role = AUDIO_DEVICE_ROLE_DEFAULT_ALL;
    device.details.channels = 2;
    device.details.sampleRate = 48000;
    device.details.channelMask = AudioSpeakerMask(2);
    m_devices.push_back(device);
}

AudioDeviceOffline::AudioDeviceOffline(const Vector<Device>& devices) : m_devices(devices) {}

int32_t AudioDeviceOffline::GetDeviceCount(uint32_t& count)
{
    count = static_cast<uint32_t>(m_devices.size());
    return 0;
}

int32_t AudioDeviceOffline::GetDeviceDetails(uint32_t index, AudioDeviceDetails& details)
{
    if (index >= m_devices.size())
        return MIXER_ERROR_INVALID_CALL;
    if (m_devices[index].detailsStatus != 0)
        return m_devices[index].detailsStatus;
    details = m_devices[index].details;
    return 0;
}

int32_t AudioDeviceOffline::OpenOutput(uint32_t index, uint32_t channels, uint32_t sampleRate,
                                       AudioMixer& mixer)
{
    ++m_openAttempts;
    if (m_openStatus != 0)
        return m_openStatus;
    if (index >= m_devices.size())
        return MIXER_ERROR_DEVICE;
    m_openedIndex = static_cast<int32_t>(index);
    m_openedChannels = channels;
    m_openedSampleRate = sampleRate;
    m_mixer = &mixer;
    return 0;
}
} // namespace Varn
