#pragma once
// Aim volumes: the region around a turret in which it engages a target. A
// volume answers whether a target's box lies in it, measured from an origin
// the caller gives (the turret's aiming origin) with the world's up (0, 0, 1).
// Records are reference counted, held by SharedPtr and written with their
// class name.
#include "varn/RefCounter.h"
#include "varn/math/Aabb.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"

namespace Tarvik
{
class AimVolume : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("AimVolume")

    using Vec3 = Varn::Math::Vector3<float>;
    using Box = Varn::Math::Aabb<float>;

    ~AimVolume() override = default;
    // The bare base engages nothing.
    virtual bool Contains(const Vec3& origin, const Box& box) const;
};

// A shell: the box's point nearest the origin lies at least range_min and
// less than range_max away.
class SphericalAimVolume : public AimVolume
{
public:
    VARN_SELF_AWARE_TYPE("SphericalAimVolume")

    bool Contains(const Vec3& origin, const Box& box) const override;

    // World units; files give a quarter of them.
    float m_rangeMin = 0.0f;
    float m_rangeMax = 0.0f;
    float m_aimingRange = 0.0f;
};

// A vertical shell from 100 units below to 100 units above the origin: the
// box meets the cylinder of radius range_max and misses that of range_min.
class CylindricalAimVolume : public AimVolume
{
public:
    VARN_SELF_AWARE_TYPE("CylindricalAimVolume")

    // How far the shell reaches below and above the origin.
    static constexpr float HALF_HEIGHT = 100.0f;

    bool Contains(const Vec3& origin, const Box& box) const override;

    // World units; files give a quarter of them.
    float m_rangeMin = 0.0f;
    float m_rangeMax = 0.0f;
    float m_aimingRange = 0.0f;
};

// A cone opening downwards from h_max above the origin with the full angle
// fov_max, less the cone from h_min with fov_min when fov_min is above 0.
class ConicalAimVolume : public AimVolume
{
public:
    VARN_SELF_AWARE_TYPE("ConicalAimVolume")

    // The length of both cones along their axis.
    static constexpr float CONE_HEIGHT = 200.0f;

    bool Contains(const Vec3& origin, const Box& box) const override;

    // Heights in world units, fields of view in degrees.
    float m_hMax = 0.0f;
    float m_fovMax = 0.0f;
    float m_hMin = 0.0f;
    float m_fovMin = 0.0f;
    float m_aimingH = 0.0f;
    float m_aimingFov = 0.0f;
};

// A cone from its apex along axis (whose length is its height) with the
// half-angle in radians, and its overlap test against a box.
struct AimCone
{
    Varn::Math::Vector3<float> apex;
    Varn::Math::Vector3<float> axis;
    float halfAngle = 0.0f;

    bool ContainsPoint(const Varn::Math::Vector3<float>& point) const;
    bool Intersects(const Varn::Math::Aabb<float>& box) const;
};
} // namespace Tarvik
