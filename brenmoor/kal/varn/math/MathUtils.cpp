#include "varn/math/MathUtils.h"

#include <cmath>
#include <limits>

namespace Varn
{
namespace Math
{
int32_t TruncateToInt32(float x)
{
    if (std::isnan(x))
        return 0;
    // 2^31 is the first float past the range; the range's low end is a float.
    if (x >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

int32_t RoundAt(float x, float threshold)
{
    if (std::isnan(x))
        return 0;
    const float magnitude = std::fabs(x);
    // Beyond the 32-bit range the nearest 32-bit value stands in.
    if (magnitude >= 2147483648.0f)
        return x < 0.0f ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    const int64_t whole = static_cast<int64_t>(magnitude);
    const float fraction = magnitude - static_cast<float>(whole);
    const int64_t rounded = fraction >= threshold ? whole + 1 : whole;
    return static_cast<int32_t>(x < 0.0f ? -rounded : rounded);
}

namespace
{
// The arc's ends and middle as half-angle cosines and sines: the (w, axis)
// pairs of the rotations by angleA, angleB and their mean.
struct Arc
{
    Arc(float angleA, float angleB)
    {
        const float a = angleA / 2.0f;
        const float b = angleB / 2.0f;
        cosA = std::cos(a);
        sinA = std::sin(a);
        cosB = std::cos(b);
        sinB = std::sin(b);
        deltaCos = cosB - cosA;
        deltaSin = sinB - sinA;
        const float middle = (a + b) / 2.0f;
        cosMiddle = std::cos(middle);
        sinMiddle = std::sin(middle);
    }
    float cosA, sinA, cosB, sinB;
    float deltaCos, deltaSin;
    float cosMiddle, sinMiddle;
};

// Clamps the pair (w, s), the input's w and axis components, and returns the
// result through the same pair.
bool ClampPair(float& w, float& s, float angleA, float angleB)
{
    const Arc arc(angleA, angleB);
    const float squared = w * w + s * s;
    if (squared <= 0.0f)
    {
        w = arc.cosMiddle;
        s = arc.sinMiddle;
        return false;
    }
    const float length = std::sqrt(squared);
    w /= length;
    s /= length;

    // The pair and its negation stand for the same rotation: either one on
    // the arc's side of the chord between its ends counts as inside.
    if ((s - arc.sinA) * arc.deltaCos <= (w - arc.cosA) * arc.deltaSin ||
        (arc.cosA + w) * arc.deltaSin <= (arc.sinA + s) * arc.deltaCos)
        return true;

    float cosA = arc.cosA;
    float sinA = arc.sinA;
    float cosB = arc.cosB;
    float sinB = arc.sinB;
    float dotA = w * cosA + s * sinA;
    float dotB = w * cosB + s * sinB;
    if (dotA < 0.0f)
    {
        cosA = -cosA;
        sinA = -sinA;
        dotA = -dotA;
    }
    if (dotB < 0.0f)
    {
        cosB = -cosB;
        sinB = -sinB;
        dotB = -dotB;
    }
    if (dotB < dotA)
    {
        w = cosA;
        s = sinA;
    }
    else
    {
        w = cosB;
        s = sinB;
    }
    return true;
}

bool ClampAbout(float Quaternion<float>::*component, Quaternion<float>& output,
                const Quaternion<float>& input, float angleA, float angleB)
{
    float w = input.w;
    float s = input.*component;
    const bool clamped = ClampPair(w, s, angleA, angleB);
    output = Quaternion<float>(0.0f, 0.0f, 0.0f, 0.0f);
    output.w = w;
    output.*component = s;
    return clamped;
}
} // namespace

bool ClampDirectionToArcY(Quaternion<float>& output, const Quaternion<float>& input, float angleA,
                          float angleB)
{
    return ClampAbout(&Quaternion<float>::y, output, input, angleA, angleB);
}

bool ClampDirectionToArcX(Quaternion<float>& output, const Quaternion<float>& input, float angleA,
                          float angleB)
{
    return ClampAbout(&Quaternion<float>::x, output, input, angleA, angleB);
}

// The plain form clamps about Z, the axis that headings turn about; the
// other two axes take their letter.
bool ClampDirectionToArc(Quaternion<float>& output, const Quaternion<float>& input, float angleA,
                         float angleB)
{
    return ClampAbout(&Quaternion<float>::z, output, input, angleA, angleB);
}
} // namespace Math
} // namespace Varn
