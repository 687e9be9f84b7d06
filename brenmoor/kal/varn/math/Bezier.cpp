#include "varn/math/Bezier.h"

#include "varn/base/Errors.h"

namespace Varn
{
namespace Math
{
namespace
{
// The report of a segment index past the end, kept the same wherever it is made.
const char BAD_INDEX[] = "idx < m_bezierCurves.size()";
const int32_t BAD_INDEX_LINE = 27;
} // namespace

Vector3<float> BezierCurve::Evaluate(float t) const
{
    const float u = 1.0f - t;
    const float b0 = u * u * u;
    const float b1 = 3.0f * u * u * t;
    const float b2 = 3.0f * u * t * t;
    const float b3 = t * t * t;
    return start * b0 + control1 * b1 + control2 * b2 + end * b3;
}

size_t Bezier::AddCurve(const Vector3<float>& start, const Vector3<float>& control1,
                        const Vector3<float>& end, const Vector3<float>& control2)
{
    const size_t index = m_bezierCurves.size();
    m_bezierCurves.push_back(BezierCurve{start, control1, control2, end});
    return index;
}

const BezierCurve& Bezier::GetCurve(size_t idx) const
{
    VARN_CHECK_TEXT(idx < m_bezierCurves.size(), BAD_INDEX, BAD_INDEX_LINE);
    return m_bezierCurves[idx];
}

Vector3<float> Bezier::Evaluate(float t) const
{
    const size_t count = m_bezierCurves.size();
    if (count == 0)
    {
        // Paths come from level data, where a spline of one point makes an
        // empty path: report it the way the index check does, but go on.
        Log(BAD_INDEX, VARN_SOURCE, BAD_INDEX_LINE);
        return Vector3<float>::ZERO;
    }
    const float x = static_cast<float>(count) * t;
    if (!(x < static_cast<float>(count)))
    {
        // Past the end (t >= 1, or not a number): the end of the last segment.
        return m_bezierCurves[count - 1].Evaluate(1.0f);
    }
    // Below 0 the first segment extends its curve backwards.
    const size_t index = x > 0.0f ? static_cast<size_t>(x) : 0;
    return m_bezierCurves[index].Evaluate(x - static_cast<float>(index));
}
} // namespace Math
} // namespace Varn
