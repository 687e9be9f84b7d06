#pragma once
// A path as a list of points, and the sampling of a chain of cubic Bezier
// curves into such a list for the units, cameras and bosses that follow it.
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

namespace Varn
{
namespace Math
{
class Bezier;
}
} // namespace Varn

namespace Tarvik
{
struct PathPoint;

class PathPoints : public Varn::Vector<Varn::Math::Vector3<float>>
{
public:
    using Varn::Vector<Varn::Math::Vector3<float>>::Vector;

    // Appends to points the samples of the chain: each curve's start point,
    // then the samples along it that keep their distance (minSpacing) from
    // the last point and from the curve's end, dropping those that double
    // back (within maxAngle degrees of the previous direction and closer
    // than maxSquaredGap squared units) and cutting right-angle corners;
    // after the last curve, its end point. A chain without curves appends
    // nothing.
    static void SampleSpline(Varn::Vector<Varn::Math::Vector3<float>>& points,
                             const Varn::Math::Bezier& curves, float maxAngle, float minSpacing,
                             float maxSquaredGap);
    // Replaces pathPoints by the samples of the chain (1.1 degrees, 1.5 units
    // apart, 4 squared units), each of the sampled kind.
    static void SampleSplineToPathPoints(const Varn::Math::Bezier& curves, Varn::Vector<PathPoint>& pathPoints);
};
} // namespace Tarvik
