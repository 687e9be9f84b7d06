// labels: unit
// The value functions behind affectors and the five kinds built from them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "varn/entity/AffectorFunction.h"

namespace
{
using Varn::LinearAffectorFunction;
using Varn::TimeAffectorFunction;
using Vector3 = Varn::Math::Vector3<float>;
using Vector4 = Varn::Math::Vector4<float>;

TEST(AffectorFunctionTest, TimeFinishesOnlyBeyondItsDuration)
{
    TimeAffectorFunction time(0.0f, 1.0f);
    EXPECT_EQ(std::make_pair(0.5f, false), time(0.5f));
    // Exactly at the duration it still runs.
    EXPECT_EQ(std::make_pair(1.0f, false), time(0.5f));
    EXPECT_EQ(std::make_pair(1.25f, true), time(0.25f));
    // Nothing resets it: it keeps counting and stays finished.
    EXPECT_EQ(std::make_pair(1.5f, true), time(0.25f));
}

TEST(AffectorFunctionTest, LinearClampsAndReportsLeavingItsRange)
{
    LinearAffectorFunction<float> linear;
    linear.SetPoints(1.0f, 10.0f, 3.0f, 20.0f);
    linear.m_rangeMin = 0.0f;
    linear.m_rangeMax = 4.0f;
    struct Case
    {
        float x;
        float value;
        bool finished;
    };
    const Case cases[] = {
        {-0.5f, 10.0f, true}, {0.0f, 10.0f, false}, {1.0f, 10.0f, false}, {2.0f, 15.0f, false},
        {3.0f, 20.0f, false}, {4.0f, 20.0f, false}, {4.5f, 20.0f, true},
    };
    for (const Case& c : cases)
    {
        const std::pair<float, bool> result = linear(c.x);
        EXPECT_FLOAT_EQ(c.value, result.first) << c.x;
        EXPECT_EQ(c.finished, result.second) << c.x;
    }
    // A NaN input is outside every range and passes into the value.
    const std::pair<float, bool> nan = linear(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nan.first));
    EXPECT_TRUE(nan.second);
}

TEST(AffectorFunctionTest, ClampTakesTheLowerBoundWhenTheBoundsCross)
{
    EXPECT_EQ(2.0f, Varn::AffectorClamp(5.0f, 2.0f, 1.0f));
    EXPECT_EQ(2.0f, Varn::AffectorClamp(-5.0f, 2.0f, 1.0f));
    EXPECT_EQ(1.5f, Varn::AffectorClamp(1.5f, 1.0f, 2.0f));
}

TEST(AffectorFunctionTest, LinearKindRampsOverItsDurationAndHoldsTheEnd)
{
    auto ramp = Varn::MakeLinearAffectorFunction(0.0f, 10.0f, 2.0f);
    const std::vector<std::pair<float, bool>> expected = {{2.5f, false},  {5.0f, false}, {7.5f, false},
                                                          {10.0f, false}, {10.0f, true}, {10.0f, true}};
    for (const auto& step : expected)
        EXPECT_EQ(step, ramp(0.5f));
}

TEST(AffectorFunctionTest, LinearKindOverVectorsMovesEveryComponent)
{
    auto ramp = Varn::MakeLinearAffectorFunction(Vector3(0, 10, -4), Vector3(4, 10, 4), 4.0f);
    const std::pair<Vector3, bool> quarter = ramp(1.0f);
    EXPECT_EQ(Vector3(1, 10, -2), quarter.first);
    EXPECT_FALSE(quarter.second);
}

TEST(AffectorFunctionTest, ZeroDurationGivesTheEndValueAtOnce)
{
    auto ramp = Varn::MakeLinearAffectorFunction(Vector4(1, 1, 1, 1), Vector4(0, 0, 0, 1), 0.0f);
    const std::pair<Vector4, bool> first = ramp(0.016f);
    EXPECT_EQ(Vector4(0, 0, 0, 1), first.first);
    EXPECT_TRUE(first.second);

    // The map alone: the end value everywhere, with no infinities.
    LinearAffectorFunction<float> linear;
    linear.SetPoints(2.0f, 1.0f, 2.0f, 7.0f);
    for (float x : {-1.0f, 2.0f, 5.0f})
        EXPECT_EQ(7.0f, linear(x).first) << x;
    // A negative span is no duration either.
    linear.SetPoints(3.0f, 1.0f, 2.0f, 7.0f);
    EXPECT_EQ(7.0f, linear(2.5f).first);

    auto constant = Varn::MakeConstAffectorFunction(4.0f, 0.0f);
    EXPECT_EQ(std::make_pair(4.0f, true), constant(0.1f));
}

TEST(AffectorFunctionTest, ConstKindHoldsItsValueUntilTheDurationPasses)
{
    auto constant = Varn::MakeConstAffectorFunction(Vector3(1, 2, 3), 1.0f);
    EXPECT_EQ(std::make_pair(Vector3(1, 2, 3), false), constant(0.5f));
    EXPECT_EQ(std::make_pair(Vector3(1, 2, 3), false), constant(0.5f));
    EXPECT_EQ(std::make_pair(Vector3(1, 2, 3), true), constant(0.5f));
}

TEST(AffectorFunctionTest, ConstMulDtIsARateThatNeverAccumulates)
{
    auto rate = Varn::MakeConstMulDtAffectorFunction(3.0f, 0.5f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(std::make_pair(0.75f, false), rate(0.25f)) << i;
    EXPECT_EQ(std::make_pair(1.5f, false), rate(0.5f));
    // Only a step longer than the duration finishes it.
    EXPECT_EQ(std::make_pair(3.0f * 0.6f, true), rate(0.6f));

    auto vectorRate = Varn::MakeConstMulDtAffectorFunction(Vector4(1, 2, 3, 4), FLT_MAX);
    EXPECT_EQ(Vector4(0.5f, 1, 1.5f, 2), vectorRate(0.5f).first);
}

TEST(AffectorFunctionTest, SineHasNoConstantTerm)
{
    auto sine = Varn::MakeSineAffectorFunction(1.0f, 2.0f, 10.0f);
    EXPECT_EQ(std::make_pair(2.0f, false), sine(0.25f));
    EXPECT_NEAR(0.0f, sine(0.25f).first, 1e-6f);
    EXPECT_NEAR(-2.0f, sine(0.25f).first, 1e-6f);

    auto vectorSine = Varn::MakeSineAffectorFunction(0.5f, Vector3(1, -2, 0), 1.0f);
    const std::pair<Vector3, bool> peak = vectorSine(0.5f);
    EXPECT_EQ(Vector3(1, -2, 0), peak.first);
    EXPECT_TRUE(vectorSine(0.75f).second);
}

TEST(AffectorFunctionTest, LatticeNoiseMatchesTheReferenceValues)
{
    EXPECT_NEAR(-0.2817910, Varn::AffectorLatticeNoise(0), 1e-6);
    EXPECT_NEAR(-0.2263730, Varn::AffectorLatticeNoise(1), 1e-6);
    EXPECT_NEAR(0.0275428, Varn::SmoothedNoise(0), 1e-6);
    EXPECT_NEAR(-0.1102260, Varn::SmoothedNoise(1), 1e-6);
    // The neighbours of the extreme integers wrap instead of overflowing.
    for (int32_t n : {INT32_MIN, INT32_MAX})
    {
        const float value = Varn::SmoothedNoise(n);
        EXPECT_TRUE(value > -1.0f && value <= 1.0f) << n;
    }
}

TEST(AffectorFunctionTest, NoiseInterpolatesAndScalesByItsOctaves)
{
    const double s0 = 0.0275428;
    const double s1 = -0.1102260;
    struct Case
    {
        float persistence;
        float frequency;
        uint16_t octaves;
        float x;
        double expected;
    };
    const Case cases[] = {
        {0.5f, 1.0f, 0, 0.25f, 0.0},
        {0.5f, 1.0f, 1, 0.25f, s1 * 0.25 + s0 * 0.75},
        {0.5f, 1.0f, 3, 0.25f, 1.75 * (s1 * 0.25 + s0 * 0.75)},
        {0.5f, 2.0f, 3, 0.125f, 1.75 * (s1 * 0.25 + s0 * 0.75)},
        // Truncated toward zero: a negative input extrapolates from 0 and 1.
        {1.0f, 1.0f, 1, -0.5f, s1 * -0.5 + s0 * 1.5},
    };
    for (const Case& c : cases)
    {
        Varn::PerlinAffectorFunction<float> noise(c.persistence, c.frequency, c.octaves);
        const std::pair<float, bool> result = noise(c.x);
        EXPECT_NEAR(c.expected, result.first, 1e-6) << c.octaves << " " << c.x;
        EXPECT_FALSE(result.second);
    }
    // Inputs beyond the integers give a number, not undefined behaviour.
    Varn::PerlinAffectorFunction<float> noise(1.0f, 1.0f, 1);
    EXPECT_FALSE(std::isnan(noise(-1e30f).first));
    EXPECT_FALSE(std::isnan(noise(1e30f).first));
}

TEST(AffectorFunctionTest, PerlinKindAddsTheBaseToTheScaledNoise)
{
    const double n = 0.0275428 * 0.75 + -0.1102260 * 0.25;
    auto perlin =
        Varn::MakePerlinAffectorFunction(0.5f, 1.0f, 2, Vector3(2, 0, -1), Vector3(10, 20, 30), 1.0f);
    const std::pair<Vector3, bool> value = perlin(0.25f);
    EXPECT_NEAR(10 + 2 * 1.5 * n, value.first.x, 1e-5);
    EXPECT_NEAR(20, value.first.y, 1e-5);
    EXPECT_NEAR(30 - 1.5 * n, value.first.z, 1e-5);
    EXPECT_FALSE(value.second);
    perlin(0.5f);
    EXPECT_FALSE(perlin(0.25f).second);
    EXPECT_TRUE(perlin(0.25f).second);
    // The base's linear term sees the raw step: one step beyond the duration
    // finishes it at once.
    auto fresh = Varn::MakePerlinAffectorFunction(0.5f, 1.0f, 2, 1.0f, 0.0f, 5.0f);
    EXPECT_TRUE(fresh(6.0f).second);
}

TEST(AffectorFunctionTest, CombinatorsCallBothSidesEveryTime)
{
    using Both = Varn::SumAffectorFunction<TimeAffectorFunction, TimeAffectorFunction>;
    Both sum(TimeAffectorFunction(0.0f, 0.5f), TimeAffectorFunction(10.0f, 100.0f));
    EXPECT_EQ(std::make_pair(11.0f, false), sum(0.5f));
    // The left finished: the right still advances.
    EXPECT_EQ(std::make_pair(13.0f, true), sum(1.0f));
    EXPECT_EQ(11.5f, sum.m_right.m_time);

    Varn::MulAffectorFunction<TimeAffectorFunction, Varn::DtAffectorFunction> product(
        TimeAffectorFunction(1.0f, 9.0f), Varn::DtAffectorFunction());
    EXPECT_EQ(std::make_pair(6.0f, false), product(2.0f));
}

TEST(AffectorFunctionTest, CopiesKeepTheirOwnTime)
{
    auto original = Varn::MakeLinearAffectorFunction(0.0f, 10.0f, 2.0f);
    original(0.5f);
    auto copy = original;
    EXPECT_EQ(5.0f, copy(0.5f).first);
    EXPECT_EQ(5.0f, original(0.5f).first);
    EXPECT_EQ(7.5f, copy(0.5f).first);
    EXPECT_EQ(1.0f, original.m_inner.m_time);
}
} // namespace
