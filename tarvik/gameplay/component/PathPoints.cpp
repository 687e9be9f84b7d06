#include "tarvik/gameplay/component/PathPoints.h"

#include "varn/entity/component/GameComponents.h"
#include "varn/math/Bezier.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using PathVector = Varn::Math::Vector3<float>;

// The parameter step never falls below this: a curve whose ends lie
// hundreds of thousands of units apart (damaged data) would otherwise take
// more steps than a float parameter can tell apart, and never end.
constexpr float PATH_SAMPLE_MIN_STEP = 1.0e-5f;
constexpr float PATH_SAMPLE_RADIANS_TO_DEGREES = 57.29577951308232f;

PathVector PathCross(const PathVector& a, const PathVector& b)
{
    return PathVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float PathSquaredLength(const PathVector& v)
{
    return v.Dot(v);
}
} // namespace

void PathPoints::SampleSpline(Varn::Vector<PathVector>& points, const Varn::Math::Bezier& curves,
                              float maxAngle, float minSpacing, float maxSquaredGap)
{
    const size_t count = curves.GetCurveCount();
    if (count == 0)
        return;
    const float minSquaredSpacing = minSpacing * minSpacing;
    for (size_t c = 0; c < count; ++c)
    {
        const Varn::Math::BezierCurve& curve = curves.GetCurve(c);
        const PathVector& p0 = curve.start;
        const PathVector& p3 = curve.end;
        float step = std::min(0.5f / (p3 - p0).Length(), 0.1f);
        // A NaN step (damaged coordinates) samples nothing along the curve.
        if (!(step >= PATH_SAMPLE_MIN_STEP))
            step = std::isnan(step) ? 2.0f : PATH_SAMPLE_MIN_STEP;
        points.push_back(p0);
        float t = 0.0f;
        while (1.0f - step >= t)
        {
            t += step;
            const PathVector sample = curve.Evaluate(t);
            if ((p3 - sample).Length() <= minSpacing)
                continue;
            const PathVector& last = points.back();
            PathVector previous = points.size() >= 2 ? last - points[points.size() - 2] : p3 - p0;
            previous.Normalise();
            const PathVector back = last - sample;
            const float squaredGap = PathSquaredLength(back);
            if (squaredGap <= minSquaredSpacing)
                continue;
            PathVector backDirection = back;
            backDirection.Normalise();
            const float angle =
                std::atan2(PathCross(previous, backDirection).Length(), previous.Dot(backDirection)) *
                PATH_SAMPLE_RADIANS_TO_DEGREES;
            if (angle <= maxAngle && squaredGap <= maxSquaredGap)
                continue;
            // A turn of about a right angle: the corner point moves halfway
            // between its neighbours. Without a point before it there is no
            // corner to cut.
            if (angle >= 70.0f && angle <= 110.0f && points.size() >= 2)
                points.back() = (points[points.size() - 2] + sample) * 0.5f;
            points.push_back(sample);
        }
    }
    points.push_back(curves.GetCurve(count - 1).end);
}
void PathPoints::SampleSplineToPathPoints(const Varn::Math::Bezier& curves, Varn::Vector<PathPoint>& pathPoints)
{
    pathPoints.clear();
    Varn::Vector<Varn::Math::Vector3<float>> points;
    SampleSpline(points, curves, 1.1f, 1.5f, 4.0f);
    pathPoints.reserve(points.size());
    for (const Varn::Math::Vector3<float>& point : points)
    {
        PathPoint sampled;
        sampled.m_position = point;
        sampled.m_kind = PathPoint::KIND_SAMPLED;
        pathPoints.push_back(sampled);
    }
}
} // namespace Tarvik
