// Distance curves: the seven points of the device curve, the gains between
// them, the sharing of curves by their parameters and the parameters that
// make no curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "varn/base/win32/DeveloperBox.h"
#include "varn/sound/DistanceCurveFactory.h"
#include "varn/sound/xaudio2/DistanceCurveXAudio2.h"

using namespace Varn;

namespace
{
std::vector<std::string>& Checks()
{
    static std::vector<std::string> checks;
    return checks;
}

int32_t RecordCheck(int32_t, const char* message, const char*, const char*, int32_t)
{
    Checks().push_back(message != nullptr ? message : "");
    return DeveloperBox::ANSWER_CONTINUE;
}

// Failed checks in its lifetime are recorded and let the code go on.
class CheckRecorder
{
public:
    CheckRecorder() : m_previous(DeveloperBox::SetTestHook(&RecordCheck)) { Checks().clear(); }
    ~CheckRecorder() { DeveloperBox::SetTestHook(m_previous); }

private:
    DeveloperBox::TestHook m_previous;
};

float Law(float d)
{
    // The reference law of r 130, rolloff 0.25.
    return 130.0f / ((d - 130.0f) * 0.25f + 130.0f);
}

TEST(DistanceCurveTest, TheDefaultCurveHasItsSevenPointsAndGains)
{
    CheckRecorder checks;
    DistanceCurveXAudio2 curve(130.0f, 0.25f, 500.0f);
    EXPECT_NEAR(5226.0f, DistanceCurveXAudio2::MinGainDistance(130.0f, 0.25f), 0.01f);
    ASSERT_EQ(7u, curve.GetPointCount());
    const DistanceCurveXAudio2::Point* p = curve.GetPoints();
    EXPECT_EQ(0.0f, p[0].distance);
    EXPECT_EQ(1.0f, p[0].gain);
    EXPECT_FLOAT_EQ(0.26f, p[1].distance);
    EXPECT_EQ(1.0f, p[1].gain);
    const float steps[] = {0.05f, 0.13f, 0.33f, 0.9f};
    for (int i = 0; i < 4; ++i)
    {
        const float d = 130.0f + steps[i] * 370.0f;
        EXPECT_FLOAT_EQ(d / 500.0f, p[2 + i].distance) << i;
        EXPECT_NEAR(Law(d), p[2 + i].gain, 1e-5f) << i;
    }
    EXPECT_FLOAT_EQ(1.0f, p[6].distance);
    EXPECT_EQ(0.0f, p[6].gain);

    EXPECT_EQ(1.0f, curve.GetGain(0.0f, 500.0f));
    EXPECT_EQ(1.0f, curve.GetGain(130.0f, 500.0f));
    EXPECT_EQ(0.0f, curve.GetGain(500.0f, 500.0f));
    EXPECT_EQ(0.0f, curve.GetGain(900.0f, 500.0f));
    EXPECT_EQ(0.0f, curve.GetGain(-1.0f, 500.0f));
    // Between two points the gain lies on the line joining them.
    const float mid = (p[3].distance + p[4].distance) / 2.0f * 500.0f;
    EXPECT_NEAR((p[3].gain + p[4].gain) / 2.0f, curve.GetGain(mid, 500.0f), 1e-5f);
    // The scale stretches the curve.
    EXPECT_NEAR(curve.GetGain(mid, 500.0f), curve.GetGain(mid * 2.0f, 1000.0f), 1e-6f);
    EXPECT_TRUE(Checks().empty());
}

TEST(DistanceCurveTest, EveryPairOfParametersHasOneCurveId)
{
    CheckRecorder checks;
    DistanceCurveFactoryXAudio2 factory(500.0f);
    const uint16_t first = factory.FindOrCreateCurveId(130.0f, 0.25f);
    const uint16_t again = factory.FindOrCreateCurveId(130.0f, 0.25f);
    const uint16_t steeper = factory.FindOrCreateCurveId(130.0f, 0.5f);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, steeper);
    EXPECT_EQ(2u, factory.GetCurveCount());
    EXPECT_EQ(factory.GetCurveById(first), factory.GetCurve(130.0f, 0.25f));
    EXPECT_EQ(0.5f, factory.GetCurveById(steeper)->GetRolloffFactor());
    // A curve made after the maximum changes uses the new one.
    factory.SetMaxDistance(1000.0f);
    const auto* wide = static_cast<DistanceCurveXAudio2*>(factory.GetCurve(130.0f, 1.0f));
    EXPECT_FLOAT_EQ(0.13f, wide->GetPoints()[1].distance);
    EXPECT_TRUE(Checks().empty());

    EXPECT_EQ(nullptr, factory.GetCurveById(static_cast<uint16_t>(factory.GetCurveCount())));
    ASSERT_EQ(1u, Checks().size());
    EXPECT_EQ("Invalid volume curve id!", Checks()[0]);
}

TEST(DistanceCurveTest, TheSilentFactorySharesOneCurveThatNeverAttenuates)
{
    DistanceCurveFactoryNull factory(500.0f);
    DistanceCurve* a = factory.GetCurve(130.0f, 0.25f);
    DistanceCurve* b = factory.GetCurve(2.0f, 7.0f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2u, factory.GetCurveCount());
    for (float d : {0.0f, 130.0f, 499.0f, 1e6f})
        EXPECT_EQ(1.0f, a->GetGain(d, 500.0f));
    DistanceCurveFactoryNull other(10.0f);
    EXPECT_EQ(a, other.GetCurve(1.0f, 1.0f));
}

TEST(DistanceCurveTest, ParametersOutsideTheDomainMakeNoCurve)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float reference;
        float rolloff;
        bool valid;
    };
    const Case cases[] = {
        {130.0f, 0.25f, true},  {1.0f, 1.0f, true},    {500.0f, 0.25f, true}, {130.0f, 0.0f, false},
        {130.0f, -1.0f, false}, {501.0f, 1.0f, false}, {0.0f, 1.0f, false},   {-5.0f, 1.0f, false},
        {nan, 1.0f, false},     {130.0f, nan, false},
    };
    DistanceCurveFactoryXAudio2 factory(500.0f);
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, factory.IsValidCurve(c.reference, c.rolloff)) << c.reference << " " << c.rolloff;
    DistanceCurveFactoryNull silent(500.0f);
    EXPECT_TRUE(silent.IsValidCurve(130.0f, 0.0f));
}
} // namespace
