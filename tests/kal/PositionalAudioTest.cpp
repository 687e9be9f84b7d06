// labels: unit
// The positional pass: the speaker gains a voice gets from its emitter and
// the listeners, on the output layouts the core pans over, and the emitter
// table of the core.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/RecordingAudio.h"
#include "support/TestEnv.h"
#include "varn/sound/DistanceCurve.h"

namespace
{
using Varn::AudioEmitter;
using Varn::AudioObject3d;
using Varn::IntrusivePtr;
using Varn::Math::Quaternion;
using Varn::Math::Vector3;
using VarnTest::RecordingAudio;

constexpr float PI = 3.14159265358979f;
constexpr float G = 0.8f;

// Attenuates every distance alike, so the gains show the curve's share.
class FlatCurve : public Varn::DistanceCurve
{
public:
    explicit FlatCurve(float gain) : DistanceCurve(1.0f, 1.0f), m_gain(gain) {}
    float GetGain(float /*distance*/, float /*distanceScale*/) const override { return m_gain; }

private:
    float m_gain;
};

// A point at the distance in the direction (degrees; 0 ahead, 90 right) of
// a listener at the origin facing -Z.
Vector3<float> At(float degrees, float distance, float height = 0.0f)
{
    const float radians = degrees * PI / 180.0f;
    return Vector3<float>(std::sin(radians) * distance, height, -std::cos(radians) * distance);
}

// Turned about the up axis by the angle (degrees, positive to the left).
Quaternion<float> Yaw(float degrees)
{
    const float half = degrees * PI / 360.0f;
    return Quaternion<float>(std::cos(half), 0.0f, std::sin(half), 0.0f);
}

struct Rig
{
    explicit Rig(uint8_t channels, int32_t lfe = -1)
        : audio(new RecordingAudio(nullptr, 16, channels)), curve(G)
    {
        audio->SetLowFrequencyChannel(lfe);
        emitter = IntrusivePtr<AudioEmitter>(new AudioEmitter());
        emitter->AddSource(nullptr, &curve);
    }
    // The gains of one voice for the emitter at the position.
    std::vector<float> Gains(const Vector3<float>& position)
    {
        emitter->SetPosition(position);
        VarnTest::FakeVoice voice(0, 1, static_cast<uint8_t>(audio->GetOutputChannelCount()), true, 1);
        audio->ComputeOutputMatrix(voice, *emitter);
        return std::vector<float>(voice.levelMatrix, voice.levelMatrix + audio->GetOutputChannelCount());
    }
    void Listen(const Vector3<float>& position = Vector3<float>(0.0f, 0.0f, 0.0f),
                const Quaternion<float>& orientation = Quaternion<float>())
    {
        AudioObject3d listener;
        listener.position = position;
        listener.orientation = orientation;
        audio->AddListener(listener);
    }

    IntrusivePtr<RecordingAudio> audio;
    FlatCurve curve;
    IntrusivePtr<AudioEmitter> emitter;
};

void ExpectGains(const std::vector<float>& expected, const std::vector<float>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << "channel " << i;
}

TEST(PositionalAudio, OneListenerPansOverTheLayouts)
{
    const float lfe = G * 0.5f * 0.5f;
    const struct
    {
        const char* what;
        uint8_t channels;
        int32_t lfe;
        Vector3<float> position;
        std::vector<float> gains;
    } cases[] = {
        {"quad ahead", 4, -1, At(0.0f, 100.0f), {G / 2, G / 2, 0.0f, 0.0f}},
        {"quad at 170 degrees", 4, -1, At(170.0f, 100.0f), {0.0f, 0.0f, G / 3, 2 * G / 3}},
        {"quad at -170 degrees", 4, -1, At(-170.0f, 100.0f), {0.0f, 0.0f, 2 * G / 3, G / 3}},
        {"stereo behind", 2, -1, At(180.0f, 100.0f), {G / 2, G / 2}},
        {"stereo hard right", 2, -1, At(90.0f, 100.0f), {0.0f, G}},
        {"stereo back left mirrors front left", 2, -1, At(-135.0f, 100.0f), {0.75f * G, 0.25f * G}},
        {"three channels: the centre gets the gain", 3, -1, At(-90.0f, 100.0f), {G, 0.0f, G}},
        {"mono", 1, -1, At(77.0f, 100.0f), {G}},
        {"5.1 ahead, low-frequency share", 6, 3, At(0.0f, 100.0f), {0.0f, 0.0f, G, lfe, 0.0f, 0.0f}},
        {"5.1 between right and back right", 6, 3, At(90.0f, 100.0f), {0.0f, G / 2, 0.0f, lfe, 0.0f, G / 2}},
        {"7.1 behind", 8, 3, At(180.0f, 100.0f), {0.0f, 0.0f, 0.0f, lfe, G / 2, G / 2, 0.0f, 0.0f}},
        {"quad straight above", 4, -1, Vector3<float>(0.0f, 100.0f, 0.0f), {G / 4, G / 4, G / 4, G / 4}},
        {"5.1 straight below",
         6,
         3,
         Vector3<float>(0.0f, -100.0f, 0.0f),
         {G / 5, G / 5, G / 5, lfe, G / 5, G / 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig rig(c.channels, c.lfe);
        rig.Listen();
        ExpectGains(c.gains, rig.Gains(c.position));
    }
}

TEST(PositionalAudio, NearSoundsAreSpreadAndPanningFadesIn)
{
    // Quad, hard right: panned {0, G/2, 0, G/2}, mean G/4.
    const struct
    {
        float distance;
        std::vector<float> gains;
    } cases[] = {
        {10.0f, {G / 4, G / 4, G / 4, G / 4}},
        {20.0f, {G / 4, G / 4, G / 4, G / 4}},
        {47.5f, {G / 8, 3 * G / 8, G / 8, 3 * G / 8}},
        {80.0f, {0.0f, G / 2, 0.0f, G / 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        Rig rig(4);
        rig.Listen();
        ExpectGains(c.gains, rig.Gains(At(90.0f, c.distance)));
        EXPECT_NEAR(c.distance, rig.emitter->distance, 1e-4f);
    }
}

TEST(PositionalAudio, TheListenersFrameDecides)
{
    // A listener at (10, 0, 10) turned 90 degrees to the left faces -X.
    Rig rig(4);
    rig.Listen(Vector3<float>(10.0f, 0.0f, 10.0f), Yaw(90.0f));
    ExpectGains({G / 2, G / 2, 0.0f, 0.0f}, rig.Gains(Vector3<float>(-90.0f, 0.0f, 10.0f)));
    EXPECT_NEAR(-100.0f, rig.emitter->worldOffset.x, 1e-4f);
    EXPECT_NEAR(-100.0f, rig.emitter->listenerOffset.z, 1e-3f);
    // 150 degrees to its left lies at +X (behind) and +Z (its left): the
    // back-left speaker alone.
    ExpectGains({0.0f, 0.0f, G, 0.0f}, rig.Gains(Vector3<float>(10.0f + 100.0f * std::cos(PI / 6), 0.0f,
                                                                10.0f + 100.0f * std::sin(PI / 6))));
}

TEST(PositionalAudio, ListenersAreAveragedAndNoneGivesSilence)
{
    Rig rig(4);
    rig.Listen();
    // The second stands 200 units ahead of the first, facing it: the
    // emitter 100 ahead of the first is 100 ahead of the second too.
    rig.Listen(Vector3<float>(0.0f, 0.0f, -200.0f), Yaw(180.0f));
    ExpectGains({G / 2, G / 2, 0.0f, 0.0f}, rig.Gains(At(0.0f, 100.0f)));
    // Ahead-right of the first is ahead-left of the second.
    const std::vector<float> mixed = rig.Gains(Vector3<float>(100.0f, 0.0f, -100.0f));
    Rig first(4);
    first.Listen();
    Rig second(4);
    second.Listen(Vector3<float>(0.0f, 0.0f, -200.0f), Yaw(180.0f));
    const std::vector<float> a = first.Gains(Vector3<float>(100.0f, 0.0f, -100.0f));
    const std::vector<float> b = second.Gains(Vector3<float>(100.0f, 0.0f, -100.0f));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR((a[i] + b[i]) / 2, mixed[i], 1e-5f);
    EXPECT_NE(a, b);

    // No listener: the positional pass silences every attached voice.
    Rig none(4);
    uint32_t id = 0;
    IntrusivePtr<AudioEmitter> emitter = none.audio->CreateEmitter(id);
    Varn::AudioBuffer buffer(VarnTest::Pcm16(1), 4);
    IntrusivePtr<Varn::AudioSource> source = none.audio->CreateBufferSource(nullptr, &buffer, 1);
    emitter->AddSource(source, &none.curve);
    ASSERT_TRUE(none.audio->PositionSource(emitter, source));
    auto* voice = static_cast<VarnTest::FakeVoice*>(source->GetVoice().get());
    EXPECT_TRUE(voice->positional);
    EXPECT_EQ(1, voice->appliedMatrices);
    none.audio->UpdatePositional();
    EXPECT_EQ(2, voice->appliedMatrices);
    ExpectGains({0.0f, 0.0f, 0.0f, 0.0f}, std::vector<float>(voice->levelMatrix, voice->levelMatrix + 4));
}

TEST(PositionalAudio, AListenerOnTheEmitter)
{
    // Alone it leaves the voice as it was; beside another one it hears the
    // sound from everywhere.
    Rig alone(4);
    alone.Listen(At(0.0f, 100.0f));
    VarnTest::FakeVoice voice(0, 1, 4, true, 1);
    voice.ResetLevelMatrix();
    const std::vector<float> before(voice.levelMatrix, voice.levelMatrix + 4);
    alone.emitter->SetPosition(At(0.0f, 100.0f));
    alone.audio->ComputeOutputMatrix(voice, *alone.emitter);
    const float mean = (before[0] + before[1] + before[2] + before[3]) / 4;
    ExpectGains({mean, mean, mean, mean}, std::vector<float>(voice.levelMatrix, voice.levelMatrix + 4));

    Rig two(4);
    two.Listen(At(0.0f, 100.0f));
    two.Listen();
    const std::vector<float> gains = two.Gains(At(0.0f, 100.0f));
    ExpectGains({G / 8 + G / 4, G / 8 + G / 4, G / 8, G / 8}, gains);
}

TEST(PositionalAudio, EmittersUnderIds)
{
    IntrusivePtr<RecordingAudio> audio(new RecordingAudio(nullptr, 16, 2));
    uint32_t first = 0;
    uint32_t second = 0;
    IntrusivePtr<AudioEmitter> kept = audio->CreateEmitter(first);
    IntrusivePtr<AudioEmitter> released = audio->CreateEmitter(second);
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, second);
    audio->DestroyEmitter(0);
    EXPECT_EQ(2u, audio->GetEmitterCount());

    // An auto-release emitter goes in the first update after its last
    // source stopped; one without the flag stays, empty.
    Varn::AudioBuffer buffer(VarnTest::Pcm16(1), 4);
    IntrusivePtr<Varn::AudioSource> a = audio->CreateBufferSource(nullptr, &buffer, 1);
    IntrusivePtr<Varn::AudioSource> b = audio->CreateBufferSource(nullptr, &buffer, 1);
    released->SetAutoRelease(true);
    kept->AddSource(a, nullptr);
    released->AddSource(b, nullptr);
    ASSERT_EQ(0, audio->PlaySource(a, Varn::AudioBus::MUSIC, false));
    ASSERT_EQ(0, audio->PlaySource(b, Varn::AudioBus::MUSIC, false));
    audio->Update(0.01f);
    EXPECT_EQ(2u, audio->GetEmitterCount());
    a->OnVoiceEnd();
    b->OnVoiceEnd();
    audio->Update(0.01f);
    EXPECT_EQ(1u, audio->GetEmitterCount());
    EXPECT_EQ(kept, audio->GetEmitters().begin()->second);
    EXPECT_EQ(0u, kept->GetSourceCount());
    audio->DestroyEmitter(first);
    EXPECT_EQ(0u, audio->GetEmitterCount());

    // The silent back end makes no emitter and writes no id.
    audio->makeEmitters = false;
    uint32_t none = 77;
    EXPECT_FALSE(audio->CreateEmitter(none));
    EXPECT_EQ(77u, none);
}
} // namespace
