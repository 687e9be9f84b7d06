#pragma once
// Orientations of steered objects. World Z is up and an object's forward
// direction is its orientation applied to the X axis. A vector of length at
// most 1.1920929e-7 is left as it is by Normalised.
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

namespace Varn
{
namespace Math
{
// v / |v|, or v unchanged when |v| <= 1.1920929e-7.
Vector3<float> Normalised(const Vector3<float>& v);

// The orientation whose X axis is the normalised direction, whose Y axis is
// the normalised cross product of world Z and that direction and whose Z
// axis completes the right-handed frame.
Quaternion<float> LookRotation(const Vector3<float>& direction);

// The rotation of the orthonormal matrix whose columns are the three axes.
Quaternion<float> QuaternionFromAxes(const Vector3<float>& xAxis, const Vector3<float>& yAxis,
                                     const Vector3<float>& zAxis);

// The rotation about world Z that turns the X axis towards (x, y): the angle
// atan2(-x, y) plus 90 degrees.
Quaternion<float> HeadingRotation(const Vector3<float>& direction);

// The rotation by `degrees` about a unit axis.
Quaternion<float> AxisAngleDegrees(const Vector3<float>& axis, float degrees);

// Spherical interpolation from `from` (t = 0) to `to` (t = 1); with
// shortestPath the shorter of the two arcs. Orientations closer than a
// cosine of 0.9999999 are blended linearly and normalised.
Quaternion<float> Slerp(const Quaternion<float>& from, const Quaternion<float>& to, float t,
                        bool shortestPath = true);

// q divided by its four-component length (q unchanged when that is 0).
Quaternion<float> NormalisedQuaternion(const Quaternion<float>& q);

// Whether two orientations are within `tolerance` radians of each other: the
// arc cosine of their four-component dot product is at most the tolerance or
// differs from pi by at most the tolerance (q and -q are one orientation).
bool WithinAngle(const Quaternion<float>& a, const Quaternion<float>& b, float tolerance);
} // namespace Math
} // namespace Varn
