#include "varn/graphics/skeleton/SkeletonConstraintDesc.h"

#include "varn/base/Errors.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/QuaternionOps.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Varn
{
namespace
{
using QuaternionOps::Quat;

constexpr float PI = 3.14159265358979f;

// A limit of one axis in half angles, as quaternions hold them.
struct AngleLimit
{
    float halfMin, halfMax;
    float cosMin, sinMin, cosMax, sinMax;
    float dc, ds;
    float cosMid, sinMid;
};

AngleLimit MakeLimit(float a, float b)
{
    // Files store ranges with their sign inverted and their order kept, so a
    // range such as -30:60 arrives with the larger bound first: the limit
    // runs from the smaller bound to the larger one whatever their order.
    const float minAngle = std::min(a, b);
    const float maxAngle = std::max(a, b);
    AngleLimit limit;
    limit.halfMin = minAngle * 0.5f;
    limit.halfMax = maxAngle * 0.5f;
    limit.cosMin = std::cos(limit.halfMin);
    limit.sinMin = std::sin(limit.halfMin);
    limit.cosMax = std::cos(limit.halfMax);
    limit.sinMax = std::sin(limit.halfMax);
    limit.dc = limit.cosMax - limit.cosMin;
    limit.ds = limit.sinMax - limit.sinMin;
    const float mid = (limit.halfMin + limit.halfMax) * 0.5f;
    limit.cosMid = std::cos(mid);
    limit.sinMid = std::sin(mid);
    return limit;
}

bool InsideDirect(const AngleLimit& limit, float c, float s)
{
    return (c - limit.cosMin) * limit.ds >= (s - limit.sinMin) * limit.dc;
}

// A quaternion and its negation are the same rotation.
bool Inside(const AngleLimit& limit, float c, float s)
{
    return InsideDirect(limit, c, s) || InsideDirect(limit, -c, -s);
}

struct Pair
{
    float c, s;
};

Pair Normalised(Pair p)
{
    const float length = std::sqrt(p.c * p.c + p.s * p.s);
    if (!(length > 0.0f))
        return Pair{1.0f, 0.0f};
    return Pair{p.c / length, p.s / length};
}

float Component(const Quat& q, uint32_t axis)
{
    return axis == SkeletonConstraintDesc::ROLL ? q.x : axis == SkeletonConstraintDesc::PITCH ? q.y : q.z;
}

Quat AxisQuat(Pair p, uint32_t axis)
{
    switch (axis)
    {
    case SkeletonConstraintDesc::ROLL:
        return Quat(p.c, p.s, 0.0f, 0.0f);
    case SkeletonConstraintDesc::PITCH:
        return Quat(p.c, 0.0f, p.s, 0.0f);
    default:
        return Quat(p.c, 0.0f, 0.0f, p.s);
    }
}

// The rotation about one axis nearest to q's part about it, within the limit.
Pair ClampPair(const Quat& q, uint32_t axis, const AngleLimit& limit)
{
    const float w = q.w;
    const float k = Component(q, axis);
    const float length = std::sqrt(w * w + k * k);
    if (!(length > 0.0f))
        return Pair{limit.cosMid, limit.sinMid};
    const Pair p{w / length, k / length};
    if (Inside(limit, p.c, p.s))
        return p;
    const float dMin = p.c * limit.cosMin + p.s * limit.sinMin;
    const float dMax = p.c * limit.cosMax + p.s * limit.sinMax;
    if (std::fabs(dMin) >= std::fabs(dMax))
        return dMin < 0.0f ? Pair{-limit.cosMin, -limit.sinMin} : Pair{limit.cosMin, limit.sinMin};
    return dMax < 0.0f ? Pair{-limit.cosMax, -limit.sinMax} : Pair{limit.cosMax, limit.sinMax};
}

// The two limited axes of a two-axis solve: the result is
// AxisQuat(left) * AxisQuat(right); "first" is the factor computed first.
struct TwoAxisForm
{
    uint32_t left, right;
    bool firstIsRight;
};

Quat SolveTwoAxes(const Quat& q, uint32_t row, const AngleLimit& leftLimit, const AngleLimit& rightLimit)
{
    static const TwoAxisForm FORMS[3] = {
        {SkeletonConstraintDesc::PITCH, SkeletonConstraintDesc::ROLL, true}, // Ry(pitch) Rx(roll)
        {SkeletonConstraintDesc::YAW, SkeletonConstraintDesc::ROLL, false},  // Rz(yaw) Rx(roll)
        {SkeletonConstraintDesc::YAW, SkeletonConstraintDesc::PITCH, false}, // Rz(yaw) Ry(pitch)
    };
    const TwoAxisForm& form = FORMS[row];
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    float e, f, s;
    switch (row)
    {
    case 0:
        e = -(w * z + x * y);
        f = w * w - x * x + y * y - z * z;
        s = w * x - y * z;
        break;
    case 1:
        e = w * y - x * z;
        f = w * w + x * x - y * y - z * z;
        s = w * z + x * y;
        break;
    default:
        e = w * x + y * z;
        f = w * w - x * x + y * y - z * z;
        s = w * z - x * y;
        break;
    }
    auto product = [&form](Pair left, Pair right)
    { return AxisQuat(left, form.left) * AxisQuat(right, form.right); };
    const AngleLimit& firstLimit = form.firstIsRight ? rightLimit : leftLimit;
    const AngleLimit& otherLimit = form.firstIsRight ? leftLimit : rightLimit;
    const uint32_t firstAxis = form.firstIsRight ? form.right : form.left;
    const uint32_t otherAxis = form.firstIsRight ? form.left : form.right;

    if (std::fabs(e) < 0.5f)
    {
        const float v = std::sqrt(std::fabs(1.0f - 4.0f * e * e));
        Pair g = f >= 0.0f ? Pair{(f + v) * 0.5f, s} : Pair{s, (v - f) * 0.5f};
        g = Normalised(g);
        Pair other;
        switch (row)
        {
        case 0:
            other = Pair{w * g.c + x * g.s, y * g.c - z * g.s};
            break;
        case 1:
            other = Pair{w * g.c + z * g.s, x * g.c + y * g.s};
            break;
        default:
            other = Pair{w * g.c + z * g.s, y * g.c - x * g.s};
            break;
        }
        other = Normalised(other);
        auto assemble = [&](Pair first, Pair second)
        { return form.firstIsRight ? product(second, first) : product(first, second); };
        if (Inside(firstLimit, g.c, g.s) && Inside(otherLimit, other.c, other.s))
            return assemble(g, other);

        // One factor at a bound, the other clamped on what remains of q.
        const Pair firstBounds[2] = {{firstLimit.cosMin, firstLimit.sinMin},
                                     {firstLimit.cosMax, firstLimit.sinMax}};
        const Pair otherBounds[2] = {{otherLimit.cosMin, otherLimit.sinMin},
                                     {otherLimit.cosMax, otherLimit.sinMax}};
        auto remainder = [&](Pair fixed, uint32_t axis, bool fixedIsRight)
        {
            const Quat f = AxisQuat(fixed, axis);
            return fixedIsRight ? q * f.Conjugate() : f.Conjugate() * q;
        };
        Quat best;
        float bestDot = -2.0f;
        auto consider = [&](const Quat& candidate)
        {
            const float d = QuaternionOps::Dot(candidate, q);
            if (d > bestDot)
            {
                bestDot = d;
                best = candidate;
            }
        };
        for (const Pair& bound : firstBounds)
        {
            const Pair rest =
                ClampPair(remainder(bound, firstAxis, form.firstIsRight), otherAxis, otherLimit);
            consider(assemble(bound, rest));
        }
        for (const Pair& bound : otherBounds)
        {
            const Pair rest =
                ClampPair(remainder(bound, otherAxis, !form.firstIsRight), firstAxis, firstLimit);
            consider(assemble(rest, bound));
        }
        return best;
    }

    // Near the pole only the difference or the sum of the two half angles is
    // known: P is the right-hand factor, Q the left-hand one.
    const AngleLimit& pLimit = rightLimit;
    const AngleLimit& qLimit = leftLimit;
    const bool difference = row == 2 ? e < 0.0f : e > 0.0f;
    const float lo = difference ? pLimit.halfMin - qLimit.halfMax : pLimit.halfMin + qLimit.halfMin;
    const float hi = difference ? pLimit.halfMax - qLimit.halfMin : pLimit.halfMax + qLimit.halfMax;
    const Pair clamped = ClampPair(q, form.right, MakeLimit(lo, hi));
    float phi = std::atan2(clamped.s, clamped.c);
    if (phi < lo || phi > hi)
        phi += clamped.s >= 0.0f ? -PI : PI;
    float pHalf, qHalf;
    if (difference)
    {
        if (phi <= pLimit.halfMax - qLimit.halfMax)
        {
            qHalf = qLimit.halfMax;
            pHalf = phi + qLimit.halfMax;
        }
        else
        {
            pHalf = pLimit.halfMax;
            qHalf = pLimit.halfMax - phi;
        }
    }
    else if (phi >= qLimit.halfMax + pLimit.halfMin)
    {
        qHalf = qLimit.halfMax;
        pHalf = phi - qLimit.halfMax;
    }
    else
    {
        pHalf = pLimit.halfMax;
        qHalf = phi - pLimit.halfMax;
    }
    Quat result = product(Pair{std::cos(qHalf), std::sin(qHalf)}, Pair{std::cos(pHalf), std::sin(pHalf)});
    if (QuaternionOps::Dot(result, q) < 0.0f)
        result = QuaternionOps::Negated(result);
    return result;
}
} // namespace

bool SkeletonConstraintDesc::AddBoneConstraint(uint32_t boneNameId, const BoneConstraint& constraint)
{
    if (!m_constraints.emplace(boneNameId, constraint).second)
    {
        if (enable_logs)
            Log((std::string("Bone ") + IdString::GetString(boneNameId) + " already has defined constraint.")
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return false;
    }
    return true;
}

const SkeletonConstraintDesc::BoneConstraint*
SkeletonConstraintDesc::FindBoneConstraint(uint32_t boneNameId) const
{
    auto found = m_constraints.find(boneNameId);
    return found != m_constraints.end() ? &found->second : nullptr;
}

Math::Quaternion<float> SkeletonConstraintDesc::Solve(const BoneConstraint& c,
                                                      const Math::Quaternion<float>& q)
{
    const AngleLimit roll = MakeLimit(c.min[ROLL], c.max[ROLL]);
    const AngleLimit pitch = MakeLimit(c.min[PITCH], c.max[PITCH]);
    const AngleLimit yaw = MakeLimit(c.min[YAW], c.max[YAW]);
    const bool r = c.limited[ROLL] != 0, p = c.limited[PITCH] != 0, y = c.limited[YAW] != 0;
    if (r && p)
        return SolveTwoAxes(q, 0, pitch, roll);
    if (r && y)
        return SolveTwoAxes(q, 1, yaw, roll);
    if (p && y)
        return SolveTwoAxes(q, 2, yaw, pitch);
    if (r)
        return AxisQuat(ClampPair(q, ROLL, roll), ROLL);
    if (p)
        return AxisQuat(ClampPair(q, PITCH, pitch), PITCH);
    if (y)
        return AxisQuat(ClampPair(q, YAW, yaw), YAW);
    // Data without a limited axis: reported, and the bone goes back to its
    // reference orientation.
    Log("Invalid axes contraint permutation", VARN_SOURCE, __LINE__);
    return Quat();
}

bool SkeletonConstraintDesc::Apply(Bone& bone) const
{
    const BoneConstraint* constraint = FindBoneConstraint(bone.GetNameId().GetValue());
    if (constraint == nullptr)
        return false;
    const Quat reference = bone.GetInitialOrientation() * constraint->reference;
    const Quat previous = bone.GetOrientation();
    const Quat relative = previous * reference.Conjugate();
    const Quat solved = Solve(*constraint, relative) * reference;
    bone.SetOrientation(solved);
    const float d = std::max(-1.0f, std::min(1.0f, QuaternionOps::Dot(solved, previous)));
    return 2.0f * std::acos(d) >= 0.017453292f;
}
} // namespace Varn
