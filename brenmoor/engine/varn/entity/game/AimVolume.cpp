// The aim volumes' containment tests and their registered fields.
#include "varn/entity/game/AimVolume.h"

#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/math/Cylinder.h"
#include "varn/serialization/TypeRegistry.h"

#include <cmath>

namespace Tarvik
{
namespace
{
using AimVec3 = Varn::Math::Vector3<float>;
namespace AimSolid = Varn::Math::SolidTest;

const AimVec3 AIM_UP(0.0f, 0.0f, 1.0f);
constexpr float AIM_DEGREES_TO_RADIANS = 3.1415927f / 180.0f;

AimVec3 AimDirection(const AimVec3& v)
{
    AimVec3 unit = v;
    unit.Normalise();
    return unit;
}
// Whether a point of a face plane of the box (across the given axis) lies on
// the face: within the box on the two other axes.
bool AimHitsFace(const Varn::Math::Aabb<float>& box, int faceAxis, const AimVec3& point)
{
    for (int i = 0; i < 3; ++i)
    {
        if (i != faceAxis && std::abs(point[i] - box.center[i]) > box.halfExtent[i])
            return false;
    }
    return true;
}
} // namespace

bool AimVolume::Contains(const Vec3&, const Box&) const
{
    return false;
}

bool SphericalAimVolume::Contains(const Vec3& origin, const Box& box) const
{
    float distance2 = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float nearest = std::min(std::max(origin[i], box.center[i] - box.halfExtent[i]),
                                       box.center[i] + box.halfExtent[i]);
        distance2 += (nearest - origin[i]) * (nearest - origin[i]);
    }
    return m_rangeMin * m_rangeMin <= distance2 && distance2 < m_rangeMax * m_rangeMax;
}

bool CylindricalAimVolume::Contains(const Vec3& origin, const Box& box) const
{
    Varn::Math::Cylinder<float> cylinder;
    cylinder.axis = AIM_UP;
    cylinder.base = origin - AIM_UP * HALF_HEIGHT;
    cylinder.height = 2.0f * HALF_HEIGHT;
    cylinder.radius = m_rangeMax;
    if (!cylinder.Intersects(box))
        return false;
    cylinder.radius = m_rangeMin;
    return !cylinder.Intersects(box);
}

bool ConicalAimVolume::Contains(const Vec3& origin, const Box& box) const
{
    const Vec3 down = AIM_UP * -CONE_HEIGHT;
    const AimCone outer{origin + AIM_UP * m_hMax, down, m_fovMax * 0.5f * AIM_DEGREES_TO_RADIANS};
    if (!outer.Intersects(box))
        return false;
    if (m_fovMin > 0.0f)
    {
        const AimCone inner{origin + AIM_UP * m_hMin, down, m_fovMin * 0.5f * AIM_DEGREES_TO_RADIANS};
        if (inner.Intersects(box))
            return false;
    }
    return true;
}

bool AimCone::ContainsPoint(const AimVec3& point) const
{
    const AimVec3 n = AimDirection(axis);
    const AimVec3 v = point - apex;
    const float along = n.Dot(v);
    return std::cos(halfAngle) <= n.Dot(AimDirection(v)) && along < axis.Length();
}

bool AimCone::Intersects(const Varn::Math::Aabb<float>& box) const
{
    const AimVec3 n = AimDirection(axis);
    const float height = axis.Length();
    const AimVec3 baseCentre = apex + axis;
    // Wholly behind the apex or beyond the base.
    if (AimSolid::BoxInFront(box, -n, n.Dot(apex)) || AimSolid::BoxInFront(box, n, -n.Dot(baseCentre)))
        return false;
    if (AimSolid::BoxContains(box, apex))
        return true;

    const float baseRadius = height * std::tan(halfAngle);
    AimVec3 normals[6];
    float offsets[6];
    AimSolid::InwardFaces(box, normals, offsets);
    bool inside = true;
    for (int i = 0; i < 6; ++i)
    {
        const AimVec3 w = AimSolid::RimDirection(n, normals[i]) * baseRadius;
        const AimVec3 points[3] = {apex, baseCentre + w, baseCentre - w};
        const int side = AimSolid::Side(normals[i], offsets[i], points, 3);
        if (side < 0)
            return false;
        inside = inside && side > 0;
        // Where the axis meets the face. Only a point on the face itself
        // shows an overlap: the face's plane reaches far beside the box.
        const float across = n.Dot(normals[i]);
        if (std::abs(across) >= AimSolid::DIRECTION_EPSILON)
        {
            const float t = -(normals[i].Dot(apex) + offsets[i]) / across;
            const AimVec3 hit = apex + n * t;
            if (t >= 0.0f && AimHitsFace(box, i % 3, hit) && ContainsPoint(hit))
                return true;
        }
    }
    if (inside)
        return true;
    AimVec3 corners[8];
    AimSolid::Corners(box, corners);
    for (const AimVec3& corner : corners)
    {
        if (ContainsPoint(corner))
            return true;
    }
    return false;
}
} // namespace Tarvik

namespace Varn
{
namespace
{
// Only the base carries the polymorphic flags; a derived volume is linked to
// it and reads its class name from its dynamic type.
template <class Volume>
TypeDesc* GetOrRegisterAimVolume()
{
    TypeDesc* type = TypeRegistry::Get().GetOrRegister<Volume>();
    TypeDesc* base = TypeRegistry::Get().GetOrRegister<Tarvik::AimVolume>();
    base->m_flags |= TYPE_POLYMORPHIC_BASE;
    type->m_base = base;
    return type;
}

// The sphere and the cylinder share their keys: ranges stored times 4.
template <class Volume>
void RegisterRangedAimVolume()
{
    TypeDesc* type = GetOrRegisterAimVolume<Volume>();
    type->AddField("range_min", &Volume::m_rangeMin).m_function = &Tarvik::SerializeRange;
    type->AddField("range_max", &Volume::m_rangeMax).m_function = &Tarvik::SerializeRange;
    type->AddField("aiming_range", &Volume::m_aimingRange).m_function = &Tarvik::SerializeRange;
    type->UpdateCompoundFlag();
}
} // namespace

template <>
void TypeRegistry::RegisterFields<Tarvik::AimVolume>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::AimVolume>();
    type->m_flags |= TYPE_POLYMORPHIC_BASE | TYPE_SELF_AWARE;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::SphericalAimVolume>()
{
    RegisterRangedAimVolume<Tarvik::SphericalAimVolume>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::CylindricalAimVolume>()
{
    RegisterRangedAimVolume<Tarvik::CylindricalAimVolume>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::ConicalAimVolume>()
{
    using Volume = Tarvik::ConicalAimVolume;
    TypeDesc* type = GetOrRegisterAimVolume<Volume>();
    type->AddField("h_max", &Volume::m_hMax);
    type->AddField("fov_max", &Volume::m_fovMax);
    type->AddField("h_min", &Volume::m_hMin);
    type->AddField("fov_min", &Volume::m_fovMin);
    type->AddField("aiming_h", &Volume::m_aimingH);
    type->AddField("aiming_fov", &Volume::m_aimingFov);
    type->UpdateCompoundFlag();
}

namespace
{
void RegisterAimVolumes()
{
    TypeRegistry::RegisterFields<Tarvik::AimVolume>();
    TypeRegistry::RegisterFields<Tarvik::SphericalAimVolume>();
    TypeRegistry::RegisterFields<Tarvik::CylindricalAimVolume>();
    TypeRegistry::RegisterFields<Tarvik::ConicalAimVolume>();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterAimVolumes)
