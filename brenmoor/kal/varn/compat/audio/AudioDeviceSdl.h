#pragma once
// The system's sound output through SDL audio. Device 0 is the system's
// default output (every default role); the devices SDL lists follow from 1
// on. An output is opened for float samples at the asked rate and channel
// count and pulls its frames from the mixer on SDL's audio thread.
//
// Nothing falls back to another driver: when the system's sound cannot start
// or no device opens, the failure goes to the caller.
#include <atomic>
#include <cstdint>

#include "varn/compat/audio/AudioDevice.h"

namespace Varn
{
class AudioDeviceSdl : public AudioDevice
{
public:
    // Frames the output asks for at once.
    static constexpr uint32_t OUTPUT_FRAMES = 512;

    AudioDeviceSdl() = default;
    ~AudioDeviceSdl() override;

    int32_t Start() override;
    void Stop() override;
    int32_t GetDeviceCount(uint32_t& count) override;
    int32_t GetDeviceDetails(uint32_t index, AudioDeviceDetails& details) override;
    int32_t OpenOutput(uint32_t index, uint32_t channels, uint32_t sampleRate, AudioMixer& mixer) override;
    void CloseOutput() override;
    int32_t GetOutputStatus() override;

    // The output's pulls so far, the most and the total processor time they
    // took to render, how many took longer than their frames last, and the
    // time one pull's frames last.
    uint64_t GetRenderCount() const { return m_renderCount.load(std::memory_order_relaxed); }
    double GetLongestRenderSeconds() const { return m_longestRender.load(std::memory_order_relaxed); }
    double GetTotalRenderSeconds() const { return m_totalRender.load(std::memory_order_relaxed); }
    uint64_t GetLateRenderCount() const { return m_lateRenderCount.load(std::memory_order_relaxed); }
    double GetPeriodSeconds() const { return m_periodSeconds; }

private:
    static void Pull(void* self, uint8_t* stream, int length);

    bool m_started = false;
    uint32_t m_output = 0;
    uint32_t m_channels = 0;
    AudioMixer* m_mixer = nullptr;
    double m_periodSeconds = 0.0;
    std::atomic<uint64_t> m_renderCount{0};
    std::atomic<double> m_longestRender{0.0};
    std::atomic<double> m_totalRender{0.0};
    std::atomic<uint64_t> m_lateRenderCount{0};
};
} // namespace Varn
