#pragma once
// Paths made of cubic Bezier segments.
#include <cstddef>
#include <cstdint>

#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

namespace Varn
{
namespace Math
{
struct BezierCurve
{
    Vector3<float> start;
    Vector3<float> control1;
    Vector3<float> control2;
    Vector3<float> end;

    // The point at t: t = 0 is the start, t = 1 the end.
    Vector3<float> Evaluate(float t) const;
};

class Bezier
{
public:
    // Appends a segment and returns its index. The end point comes before the
    // second control point, the order in which path data lists them.
    size_t AddCurve(const Vector3<float>& start, const Vector3<float>& control1, const Vector3<float>& end,
                    const Vector3<float>& control2);
    // An index past the last segment is a failed check.
    const BezierCurve& GetCurve(size_t idx) const;
    size_t GetCurveCount() const { return m_bezierCurves.size(); }

    // The point at t over the whole path: every segment takes an equal share
    // of [0, 1]; t >= 1 gives the end of the last segment. A path without
    // segments has no point: that is logged and the origin returned.
    Vector3<float> Evaluate(float t) const;

private:
    // The engine container, not the math vector of the same name.
    Varn::Vector<BezierCurve> m_bezierCurves;
};
} // namespace Math
} // namespace Varn
