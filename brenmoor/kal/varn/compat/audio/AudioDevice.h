#pragma once
// The system's sound output as the device back end sees it: a start, a list
// of output devices with their details, and one output opened on a device
// that pulls its frames from a mixer.
//
// AudioDeviceSdl is the system's (SDL audio). AudioDeviceOffline has a
// table of made-up devices and opens nothing: its owner renders the mixer
// itself, into memory.
#include <cstdint>

#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
class AudioMixer;

// Role bits of a device; the back end prefers the default game device.
constexpr uint32_t AUDIO_DEVICE_ROLE_DEFAULT_CONSOLE = 0x1;
constexpr uint32_t AUDIO_DEVICE_ROLE_DEFAULT_MULTIMEDIA = 0x2;
constexpr uint32_t AUDIO_DEVICE_ROLE_DEFAULT_COMMUNICATIONS = 0x4;
constexpr uint32_t AUDIO_DEVICE_ROLE_DEFAULT_GAME = 0x8;
constexpr uint32_t AUDIO_DEVICE_ROLE_DEFAULT_ALL = 0xF;
// The low-frequency speaker in a channel mask.
constexpr uint32_t AUDIO_SPEAKER_LOW_FREQUENCY = 0x8;

struct AudioDeviceDetails
{
    UtfString displayName;
    uint32_t role = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    // One bit per speaker present, in the order of the output's channels.
    uint32_t channelMask = 0;
};

// The speakers of an output of that many channels: mono centre, stereo,
// quadraphonic, 5.1 and 7.1 (with side speakers); 0 for other counts.
uint32_t AudioSpeakerMask(uint32_t channels);

class AudioDevice
{
public:
    virtual ~AudioDevice() = default;

    // Brings the system's sound up; 0, or the failure.
    virtual int32_t Start() = 0;
    // Closes the output and lets the system's sound go.
    virtual void Stop() = 0;
    virtual int32_t GetDeviceCount(uint32_t& count) = 0;
    virtual int32_t GetDeviceDetails(uint32_t index, AudioDeviceDetails& details) = 0;
    // Opens the device with that many channels (1, 2, 4, 6 or 8) at the
    // rate; from then on the output pulls its frames from the mixer on its
    // own thread. 0, or the failure.
    virtual int32_t OpenOutput(uint32_t index, uint32_t channels, uint32_t sampleRate, AudioMixer& mixer) = 0;
    // Returns once the output's thread no longer renders.
    virtual void CloseOutput() = 0;
    // 0 while the opened output plays; the failure once it has been lost
    // (the device went away).
    virtual int32_t GetOutputStatus() = 0;
};

// Made-up devices for offline rendering and for tests: nothing is opened
// and nothing renders unless the owner does.
class AudioDeviceOffline : public AudioDevice
{
public:
    struct Device
    {
        AudioDeviceDetails details;
        // What asking for the details answers (0: the details).
        int32_t detailsStatus = 0;
    };

    // With no devices given, one default stereo device at 48 kHz.
    AudioDeviceOffline();
    explicit AudioDeviceOffline(const Vector<Device>& devices);

    int32_t Start() override { return m_startStatus; }
    void Stop() override { m_openedIndex = -1; }
    int32_t GetDeviceCount(uint32_t& count) override;
    int32_t GetDeviceDetails(uint32_t index, AudioDeviceDetails& details) override;
    int32_t OpenOutput(uint32_t index, uint32_t channels, uint32_t sampleRate, AudioMixer& mixer) override;
    void CloseOutput() override { m_openedIndex = -1; }
    int32_t GetOutputStatus() override { return m_outputStatus; }

    // What Start and each OpenOutput answer.
    void SetStartStatus(int32_t status) { m_startStatus = status; }
    void SetOpenStatus(int32_t status) { m_openStatus = status; }
    // What the output reports from now on (a lost device: non-zero).
    void SetOutputStatus(int32_t status) { m_outputStatus = status; }
    // The device opened last (-1 while none is open), its channels and rate,
    // and how many times opening was tried.
    int32_t GetOpenedIndex() const { return m_openedIndex; }
    uint32_t GetOpenedChannels() const { return m_openedChannels; }
    uint32_t GetOpenedSampleRate() const { return m_openedSampleRate; }
    uint32_t GetOpenAttempts() const { return m_openAttempts; }
    AudioMixer* GetMixer() const { return m_mixer; }

private:
    Vector<Device> m_devices;
    int32_t m_startStatus = 0;
    int32_t m_openStatus = 0;
    int32_t m_outputStatus = 0;
    int32_t m_openedIndex = -1;
    uint32_t m_openedChannels = 0;
    uint32_t m_openedSampleRate = 0;
    uint32_t m_openAttempts = 0;
    AudioMixer* m_mixer = nullptr;
};
} // namespace Varn
