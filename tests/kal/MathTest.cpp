// Math value types, rotation clamps, Bezier paths, rounding and the timer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include "varn/math/Aabb.h"
#include "varn/math/Bezier.h"
#include "varn/math/MathUtils.h"
#include "varn/math/Matrix3.h"
#include "varn/math/PerfTimer.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

namespace
{
using Varn::Math::Aabb;
using Varn::Math::Bezier;
using Varn::Math::BezierCurve;
using Varn::Math::EulerAngles;
using Varn::Math::Matrix3;
using Quat = Varn::Math::Quaternion<float>;
using V3 = Varn::Math::Vector3<float>;

const float PI = 3.14159265f;
const float EPS = 1e-6f;

void ExpectNear(const V3& expected, const V3& actual, float tolerance = EPS)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void ExpectNear(const Quat& expected, const Quat& actual, float tolerance = EPS)
{
    EXPECT_NEAR(expected.w, actual.w, tolerance);
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(MathValueTest, NewValuesAreNeutral)
{
    EXPECT_EQ(V3(0, 0, 0), V3());
    EXPECT_EQ(Varn::Math::Vector4<float>(0, 0, 0, 0), Varn::Math::Vector4<float>());
    EXPECT_EQ(Quat(1, 0, 0, 0), Quat());
    EXPECT_EQ(V3(0, 0, 0), V3::ZERO);
    EXPECT_EQ(V3(1, 1, 1), V3::ONE);

    const Varn::Math::Transform transform;
    EXPECT_EQ(Quat(), transform.orientation);
    EXPECT_EQ(V3::ZERO, transform.position);
    EXPECT_EQ(V3::ONE, transform.scale);
}

TEST(MathValueTest, NormaliseReturnsTheLengthAndSkipsTinyVectors)
{
    struct Case
    {
        V3 input;
        float length;
        V3 result;
    };
    const Case cases[] = {
        {V3(0, 0, 0), 0.0f, V3(0, 0, 0)},
        {V3(3, 0, 4), 5.0f, V3(0.6f, 0, 0.8f)},
        // At and below 2^-23 the vector is left as it was.
        {V3(1e-7f, 0, 0), 1e-7f, V3(1e-7f, 0, 0)},
        {V3(0, -2e-7f, 0), 2e-7f, V3(0, -1, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.input.x << " " << c.input.y << " " << c.input.z);
        V3 v = c.input;
        EXPECT_FLOAT_EQ(c.length, v.Normalise());
        ExpectNear(c.result, v);
    }
}

TEST(MathValueTest, LerpIsNotClamped)
{
    const V3 a(1, 2, 3);
    const V3 b(3, 6, -1);
    EXPECT_EQ(a, Varn::Math::Lerp(a, b, 0.0f));
    ExpectNear(V3(1.5f, 3, 2), Varn::Math::Lerp(a, b, 0.25f));
    ExpectNear(V3(5, 10, -5), Varn::Math::Lerp(a, b, 2.0f));
    EXPECT_FLOAT_EQ(-2.0f, Varn::Math::Lerp(2.0f, 4.0f, -2.0f));
}

TEST(MathValueTest, QuaternionProductIsHamiltons)
{
    const Quat q(0.5f, -0.25f, 2.0f, 3.0f);
    EXPECT_EQ(q, Quat() * q);
    EXPECT_EQ(q, q * Quat());

    const Quat i(0, 1, 0, 0);
    const Quat j(0, 0, 1, 0);
    const Quat k(0, 0, 0, 1);
    EXPECT_EQ(k, i * j);
    EXPECT_EQ(Quat(0, 0, 0, -1), j * i);
    EXPECT_EQ(i, j * k);
    EXPECT_EQ(Quat(-1, 0, 0, 0), k * k);

    // Two general quaternions, worked out by hand.
    const Quat a(1, 2, 3, 4);
    const Quat b(5, 6, 7, 8);
    EXPECT_EQ(Quat(-60, 12, 30, 24), a * b);
    Quat c = a;
    c *= b;
    EXPECT_EQ(a * b, c);
}

TEST(MathValueTest, QuaternionRotatesVectors)
{
    const float h = PI / 4.0f;
    const Quat quarterZ(std::cos(h), 0, 0, std::sin(h));
    ExpectNear(V3(0, 1, 0), quarterZ * V3(1, 0, 0));
    ExpectNear(V3(-1, 0, 0), quarterZ * V3(0, 1, 0));
    ExpectNear(V3(0, 0, 2), quarterZ * V3(0, 0, 2));

    // Composition: the right factor acts first.
    const Quat quarterX(std::cos(h), std::sin(h), 0, 0);
    ExpectNear(V3(0, 0, 1), (quarterX * quarterZ) * V3(1, 0, 0));
    ExpectNear(V3(0, 1, 0), (quarterZ * quarterX) * V3(1, 0, 0));
}

void ExpectRows(const Matrix3& m, const float (&rows)[3][3])
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rows[r][c], m.m[r][c], EPS) << "row " << r << " column " << c;
    }
}

TEST(MathMatrixTest, FromEulerAnglesMultipliesInAxisOrder)
{
    EulerAngles quarterZ;
    quarterZ.angles[0] = 90;
    quarterZ.axes[0] = 2;
    quarterZ.axes[1] = 0;
    quarterZ.axes[2] = 1;
    const Matrix3 z = Matrix3::FromEulerAngles(quarterZ);
    ExpectRows(z, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    ExpectNear(V3(0, 1, 0), z * V3(1, 0, 0));

    EulerAngles xThenY;
    xThenY.angles[0] = 90;
    xThenY.angles[1] = 90;
    const Matrix3 xy = Matrix3::FromEulerAngles(xThenY);
    ExpectRows(xy, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});

    // An axis index that names no axis is left out.
    EulerAngles bad = xThenY;
    bad.axes[0] = 7;
    testing::internal::CaptureStdout();
    const Matrix3 onlyY = Matrix3::FromEulerAngles(bad);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Invalid rotation axis"));
    ExpectRows(onlyY, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}});
}

TEST(MathMatrixTest, FromAxisAngleAgreesWithTheQuaternion)
{
    ExpectRows(Matrix3::FromAxisAngle(V3(1, 0, 0), 180), {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}});

    V3 axis(1, -2, 0.5f);
    axis.Normalise();
    const float degrees = 37;
    const float h = degrees * 3.1415927f / 180.0f * 0.5f;
    const Quat q(std::cos(h), axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h));
    const Matrix3 m = Matrix3::FromAxisAngle(axis, degrees);
    for (const V3& v : {V3(1, 0, 0), V3(0, 1, 0), V3(0.3f, -4, 2)})
        ExpectNear(q * v, m * v, 1e-5f);
}

TEST(MathRoundTest, RoundsAtTheThreshold)
{
    struct Case
    {
        float x;
        float threshold;
        int32_t result;
    };
    const Case cases[] = {
        {2.5f, 0.5f, 3},
        {-2.5f, 0.5f, -3},
        {2.49f, 0.5f, 2},
        {-2.49f, 0.5f, -2},
        {0.7f, 0.8f, 0},
        {0.8f, 0.8f, 1},
        {-0.7f, 0.5f, -1},
        {0.0f, 0.5f, 0},
        {7.0f, 0.0f, 8},
        {3e9f, 0.5f, std::numeric_limits<int32_t>::max()},
        {-3e9f, 0.5f, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, Varn::Math::RoundAt(c.x, c.threshold)) << c.x << " at " << c.threshold;
}

// Scores, distances and priorities cut to int32 whatever their value.
TEST(MathRoundTest, TruncationStaysWithinInt32)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float x;
        int32_t result;
    } cases[] = {
        {152540.9f, 152540},
        {-0.5f, 0},
        {-7.9f, -7},
        {2147483520.0f, 2147483520},
        {2147483648.0f, std::numeric_limits<int32_t>::max()},
        {std::numeric_limits<float>::max(), std::numeric_limits<int32_t>::max()},
        {inf, std::numeric_limits<int32_t>::max()},
        {-2147483648.0f, std::numeric_limits<int32_t>::min()},
        {-inf, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, Varn::Math::TruncateToInt32(c.x)) << c.x;
}

Quat AboutZ(float angle)
{
    return Quat(std::cos(angle / 2), 0, 0, std::sin(angle / 2));
}

TEST(MathClampTest, ClampsARotationAboutZToTheArc)
{
    struct Case
    {
        const char* name;
        Quat input;
        bool result;
        Quat output;
    };
    const Case cases[] = {
        {"inside stays", AboutZ(PI / 4), true, AboutZ(PI / 4)},
        {"inside, not unit, is normalised", Quat(2 * std::cos(PI / 8), 0, 0, 2 * std::sin(PI / 8)), true,
         AboutZ(PI / 4)},
        {"other components are ignored", Quat(std::cos(PI / 8), 5, -7, std::sin(PI / 8)), true,
         AboutZ(PI / 4)},
        {"negated pair inside stays negated", Quat(-std::cos(PI / 8), 0, 0, -std::sin(PI / 8)), true,
         Quat(-std::cos(PI / 8), 0, 0, -std::sin(PI / 8))},
        {"half turn goes to the nearer end B", AboutZ(PI), true, AboutZ(PI / 2)},
        {"below the arc goes to end A", AboutZ(-PI / 8), true, AboutZ(0)},
        {"end A negated to face the input", Quat(-std::cos(PI / 4), 0, 0, std::sin(PI / 4)), true,
         Quat(-1, 0, 0, 0)},
        {"no rotation gives the middle", Quat(0, 1, 1, 0), false, AboutZ(PI / 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quat output(9, 9, 9, 9);
        EXPECT_EQ(c.result, Varn::Math::ClampDirectionToArc(output, c.input, 0.0f, PI / 2));
        ExpectNear(c.output, output);
    }
}

TEST(MathClampTest, EachSiblingReadsItsOwnAxis)
{
    const float c = std::cos(PI / 2);
    const float s = std::sin(PI / 2);
    Quat output;
    // A half turn about the clamped axis, with noise on the other two.
    EXPECT_TRUE(Varn::Math::ClampDirectionToArcX(output, Quat(c, s, 3, 3), 0.0f, PI / 2));
    ExpectNear(Quat(std::cos(PI / 4), std::sin(PI / 4), 0, 0), output);
    EXPECT_TRUE(Varn::Math::ClampDirectionToArcY(output, Quat(c, 3, s, 3), 0.0f, PI / 2));
    ExpectNear(Quat(std::cos(PI / 4), 0, std::sin(PI / 4), 0), output);
    EXPECT_TRUE(Varn::Math::ClampDirectionToArc(output, Quat(c, 3, 3, s), 0.0f, PI / 2));
    ExpectNear(Quat(std::cos(PI / 4), 0, 0, std::sin(PI / 4)), output);
}

TEST(MathBezierTest, EvaluatesSegmentsAndThePath)
{
    Bezier path;
    // The end point comes before the second control point.
    EXPECT_EQ(0u, path.AddCurve(V3(0, 0, 0), V3(0, 8, 0), V3(8, 0, 0), V3(8, 8, 0)));
    EXPECT_EQ(1u, path.AddCurve(V3(8, 0, 0), V3(8, 0, 8), V3(16, 0, 0), V3(16, 0, 16)));
    ASSERT_EQ(2u, path.GetCurveCount());
    const BezierCurve& first = path.GetCurve(0);
    EXPECT_EQ(V3(0, 8, 0), first.control1);
    EXPECT_EQ(V3(8, 8, 0), first.control2);
    EXPECT_EQ(V3(8, 0, 0), first.end);

    ExpectNear(V3(0, 0, 0), first.Evaluate(0));
    ExpectNear(V3(8, 0, 0), first.Evaluate(1));
    // (start + 3 control1 + 3 control2 + end) / 8
    ExpectNear(V3(4, 6, 0), first.Evaluate(0.5f));
    // 0.25: weights 27, 27, 9, 1 over 64.
    ExpectNear(V3(1.25f, 4.5f, 0), first.Evaluate(0.25f));

    const BezierCurve& second = path.GetCurve(1);
    struct Case
    {
        float t;
        V3 point;
    };
    const Case cases[] = {
        {0.0f, V3(0, 0, 0)},
        {0.25f, first.Evaluate(0.5f)},
        {0.5f, second.Evaluate(0.0f)},
        {0.75f, second.Evaluate(0.5f)},
        {1.0f, V3(16, 0, 0)},
        {3.0f, V3(16, 0, 0)},
        {std::numeric_limits<float>::infinity(), V3(16, 0, 0)},
        {-0.25f, first.Evaluate(-0.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        ExpectNear(c.point, path.Evaluate(c.t));
    }
}

TEST(MathBezierTest, EmptyPathIsLoggedNotFatal)
{
    const Bezier path;
    testing::internal::CaptureStdout();
    const V3 point = path.Evaluate(0.5f);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(V3::ZERO, point);
    EXPECT_NE(std::string::npos, output.find("kal/varn/math/Bezier:27 - idx < m_bezierCurves.size()"))
        << output;
}

TEST(MathBezierDeathTest, SegmentIndexPastTheEndIsAFailedCheck)
{
    Bezier path;
    path.AddCurve(V3(), V3(), V3(), V3());
    EXPECT_DEATH(path.GetCurve(1), "kal/varn/math/Bezier:27 - idx < m_bezierCurves.size\\(\\)");
}

TEST(MathAabbTest, EmptyBoxesTakeNoPartInAUnion)
{
    const Aabb<float> empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(V3::ZERO, empty.center);
    EXPECT_EQ(V3(-1, -1, -1), empty.halfExtent);
    EXPECT_FALSE(Aabb<float>(V3(), V3(0, 0, 0)).IsEmpty());
    EXPECT_TRUE(Aabb<float>(V3(), V3(1, -0.5f, 1)).IsEmpty());

    const Aabb<float> box(V3(1, 2, 3), V3(1, 1, 1));
    Aabb<float> merged = empty;
    merged.Merge(box);
    EXPECT_EQ(box.center, merged.center);
    EXPECT_EQ(box.halfExtent, merged.halfExtent);
    merged.Merge(empty);
    EXPECT_EQ(box.center, merged.center);
    EXPECT_EQ(box.halfExtent, merged.halfExtent);

    merged.Merge(Aabb<float>(V3(-2, 2, 3), V3(0.5f, 0.5f, 4)));
    EXPECT_EQ(V3(-2.5f, 1, -1), merged.GetMin());
    EXPECT_EQ(V3(2, 3, 7), merged.GetMax());
}

TEST(PerfTimerTest, MeasuresMonotonicTime)
{
    Varn::PerfTimer timer;
    EXPECT_EQ(0.0f, timer.GetStoppedSeconds());
    timer.Start();
    const float immediate = timer.GetElapsedSeconds();
    EXPECT_GE(immediate, 0.0f);
    EXPECT_LT(immediate, 0.5f);

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    timer.Stop();
    const float stopped = timer.GetStoppedSeconds();
    EXPECT_GE(stopped, 0.05f);
    EXPECT_LT(stopped, 5.0f);
    // The stopped time stays; the elapsed time goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(stopped, timer.GetStoppedSeconds());
    EXPECT_GT(timer.GetElapsedSeconds(), stopped);

    float previous = timer.GetElapsedSeconds();
    for (int i = 0; i < 1000; ++i)
    {
        const float now = timer.GetElapsedSeconds();
        EXPECT_GE(now, previous);
        previous = now;
    }
}
} // namespace
