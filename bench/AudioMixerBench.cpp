// The mixer against a plain loop that sums the same samples: 64 mono 16-bit
// voices at the output rate, one second of 48 kHz stereo rendered in pulls of
// 512 frames as the device asks for them. The mixer's voices go through a bus
// and the master as the game's do; the plain loop converts and adds each
// sample into both channels with the voice's gain. Read the ratio of the two,
// not the absolute times. A third case has every voice resampled (44.1 kHz
// sounds), which the plain loop does not do.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "varn/compat/audio/AudioMixer.h"

namespace
{
constexpr uint32_t RATE = 48000;
constexpr uint32_t VOICES = 64;
constexpr uint32_t PULL = 512;

// One second of a different tone per voice.
std::vector<std::vector<int16_t>> MakeSounds(uint32_t rate)
{
    std::vector<std::vector<int16_t>> sounds(VOICES);
    for (uint32_t v = 0; v < VOICES; ++v)
    {
        sounds[v].resize(rate);
        for (uint32_t i = 0; i < rate; ++i)
            sounds[v][i] =
                static_cast<int16_t>(3000.0 * std::sin(2.0 * M_PI * (100.0 + 10.0 * v) * i / rate));
    }
    return sounds;
}

void RenderSecond(benchmark::State& state, uint32_t sourceRate)
{
    const std::vector<std::vector<int16_t>> sounds = MakeSounds(sourceRate);
    Varn::AudioMixer mixer(2, RATE);
    Varn::MixerSubmixVoice* bus = mixer.CreateSubmixVoice(2, RATE);
    bus->SetVolume(0.9f);
    for (uint32_t v = 0; v < VOICES; ++v)
    {
        Varn::MixerPcmFormat format;
        format.sampleRate = sourceRate;
        format.channels = 1;
        format.bitsPerSample = 16;
        Varn::MixerSourceVoice* voice = mixer.CreateSourceVoice(format, nullptr, bus, 8.0f);
        Varn::MixerBuffer buffer;
        buffer.audioBytes = static_cast<uint32_t>(sounds[v].size() * 2);
        buffer.audioData = reinterpret_cast<const uint8_t*>(sounds[v].data());
        buffer.loopCount = Varn::MIXER_LOOP_INFINITE;
        voice->SubmitBuffer(buffer);
        voice->SetVolume(0.5f);
        voice->Start();
    }
    std::vector<float> out(PULL * 2);
    for (auto _ : state)
    {
        for (uint32_t done = 0; done < RATE; done += PULL)
            mixer.Render(out.data(), PULL);
        benchmark::DoNotOptimize(out.data());
    }
}

void MixerSameRate(benchmark::State& state)
{
    RenderSecond(state, RATE);
}

void MixerResampled(benchmark::State& state)
{
    RenderSecond(state, 44100);
}

void PlainSum(benchmark::State& state)
{
    const std::vector<std::vector<int16_t>> sounds = MakeSounds(RATE);
    std::vector<float> out(PULL * 2);
    for (auto _ : state)
    {
        for (uint32_t done = 0; done < RATE; done += PULL)
        {
            const uint32_t frames = std::min(PULL, RATE - done);
            std::fill(out.begin(), out.end(), 0.0f);
            for (uint32_t v = 0; v < VOICES; ++v)
            {
                const int16_t* in = sounds[v].data() + done;
                const float gain = 0.5f * 0.9f / 32768.0f;
                for (uint32_t f = 0; f < frames; ++f)
                {
                    const float sample = static_cast<float>(in[f]) * gain;
                    out[2 * f] += sample;
                    out[2 * f + 1] += sample;
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}
} // namespace

BENCHMARK(MixerSameRate)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSum)->Unit(benchmark::kMillisecond);
BENCHMARK(MixerResampled)->Unit(benchmark::kMillisecond);

VARN_BENCHMARK_MAIN();
