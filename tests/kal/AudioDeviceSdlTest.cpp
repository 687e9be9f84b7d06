// labels: unit slow
// The device back end on SDL's dummy driver, which pulls frames in real
// time: 200 looping voices for five seconds, and the mixer keeps up: a pull
// takes on average well under the time its frames last, and hardly one
// longer. Pulls are timed on the thread's processor clock, but a virtual
// machine's host may stop the processor mid-pull and the guest's clock runs
// on: a lone pull of a loaded machine may cross its period.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "support/AudioTestFiles.h"
#include "support/RecordingAudio.h"
#include "varn/compat/audio/AudioDeviceSdl.h"
#include "varn/sound/xaudio2/AudioXAudio2.h"

namespace
{
TEST(AudioDeviceSdl, TwoHundredVoicesKeepUpOnTheDummyDriver)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Varn::IntrusivePtr<Varn::AudioXAudio2> audio(new Varn::AudioXAudio2(nullptr, 250));
    Varn::SoundSettings settings;
    settings.m_enabled = false;
    ASSERT_EQ(0, audio->Init(settings));
    auto* device = dynamic_cast<Varn::AudioDeviceSdl*>(audio->GetDevice());
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(48000u, audio->GetDeviceDetails().sampleRate);

    // Mono and stereo sounds at three rates, so most voices resample.
    const uint32_t rates[] = {22050, 44100, 48000};
    std::vector<std::unique_ptr<Varn::AudioBuffer>> buffers;
    std::vector<Varn::IntrusivePtr<Varn::AudioSource>> sources;
    for (uint32_t i = 0; i < 200; ++i)
    {
        const uint8_t channels = static_cast<uint8_t>(1 + i % 2);
        const uint32_t rate = rates[i % 3];
        const std::vector<int16_t> sine = VarnTest::Sine(channels, rate, rate / 2, 200.0 + i, 0.01);
        buffers.push_back(audio->CreateBuffer(VarnTest::Pcm16(channels, rate),
                                              static_cast<uint32_t>(sine.size() * 2), nullptr));
        std::memcpy(buffers.back()->GetData(), sine.data(), sine.size() * 2);
        buffers.back()->MarkFilled(static_cast<uint32_t>(sine.size() * 2));
        Varn::IntrusivePtr<Varn::AudioSource> source =
            audio->CreateBufferSource(nullptr, buffers.back().get(), 0);
        source->SetLooping(true);
        ASSERT_EQ(0,
                  audio->PlaySource(source, i % 4 == 0 ? Varn::AudioBus::MUSIC : Varn::AudioBus::SFX, false))
            << i;
        sources.push_back(source);
    }
    EXPECT_EQ(200u, audio->GetUsedVoiceCount());
    EXPECT_EQ(200u, audio->GetMixer()->GetSourceVoiceCount());

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end)
    {
        audio->Update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const auto& source : sources)
        EXPECT_EQ(Varn::AudioSource::PLAYING, source->GetState());
    // The driver pulled all along, and the pulls were done in time.
    const uint64_t pulls = device->GetRenderCount();
    std::printf("pulls %llu, late %llu, mean %.3f ms, longest %.3f ms of a %.3f ms period\n",
                static_cast<unsigned long long>(pulls),
                static_cast<unsigned long long>(device->GetLateRenderCount()),
                pulls > 0 ? device->GetTotalRenderSeconds() * 1e3 / pulls : 0.0,
                device->GetLongestRenderSeconds() * 1e3, device->GetPeriodSeconds() * 1e3);
    ASSERT_GT(pulls, static_cast<uint64_t>(0.5 * 5.0 / device->GetPeriodSeconds()));
    EXPECT_LT(device->GetTotalRenderSeconds() / pulls, 0.5 * device->GetPeriodSeconds());
    EXPECT_LE(device->GetLateRenderCount(), pulls / 50);

    for (const auto& source : sources)
        audio->StopSource(source);
    audio->Shutdown();
    sources.clear();
    unsetenv("SDL_AUDIODRIVER");
}
} // namespace
