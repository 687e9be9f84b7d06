#pragma once
// Debug primitives: reference-counted shapes drawn for inspection, read and
// written by their dynamic type.
#include "varn/RefCounter.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Varn
{
class Primitive : public SelfAwareType, public RefCounter
{
public:
    // The kind each primitive class sets.
    enum Kind : uint32_t
    {
        KIND_NONE = 0,
        KIND_BOX = 1,
        KIND_SPHERE = 2,
        KIND_LINE = 3,
        // 4 and 5 are reserved: no class uses them.
        KIND_CYLINDER = 6,
    };

    VARN_SELF_AWARE_TYPE("Primitive")

    Primitive() noexcept = default;
    // A copy takes the kind and the second word; its reference count starts at 0.
    Primitive(const Primitive&) noexcept = default;
    Primitive& operator=(const Primitive&) noexcept = default;

    uint32_t m_kind = KIND_NONE;
    uint32_t m_data = 0;

protected:
    explicit Primitive(uint32_t kind) noexcept : m_kind(kind) {}
};

class BoxPrimitive : public Primitive
{
public:
    VARN_SELF_AWARE_TYPE("BoxPrimitive")

    BoxPrimitive() noexcept : Primitive(KIND_BOX) {}
    // size holds the full edge lengths along the box's own axes.
    BoxPrimitive(const Math::Vector3<float>& position, const Math::Quaternion<float>& orientation,
                 const Math::Vector3<float>& size, const Math::Vector4<float>& fillColor,
                 const Math::Vector4<float>& edgeColor) noexcept
        : Primitive(KIND_BOX), m_solidColor(fillColor), m_lineColor(edgeColor), m_position(position),
          m_orient(orientation), m_extent(size)
    {
    }

    Math::Vector4<float> m_solidColor;
    Math::Vector4<float> m_lineColor;
    Math::Vector3<float> m_position;
    Math::Quaternion<float> m_orient;
    Math::Vector3<float> m_extent;
};

class LinePrimitive : public Primitive
{
public:
    VARN_SELF_AWARE_TYPE("LinePrimitive")

    LinePrimitive() noexcept : Primitive(KIND_LINE) {}
    LinePrimitive(const Math::Vector3<float>& start, const Math::Vector3<float>& end,
                  const Math::Vector4<float>& color) noexcept
        : Primitive(KIND_LINE), m_lineColor(color), m_p1(start), m_p2(end)
    {
    }

    Math::Vector4<float> m_lineColor;
    Math::Vector3<float> m_p1;
    Math::Vector3<float> m_p2;
};

class SpherePrimitive : public Primitive
{
public:
    VARN_SELF_AWARE_TYPE("SpherePrimitive")

    SpherePrimitive() noexcept : Primitive(KIND_SPHERE) {}
    SpherePrimitive(const Math::Vector3<float>& center, float radius, const Math::Vector4<float>& fillColor,
                    const Math::Vector4<float>& secondColor) noexcept
        : Primitive(KIND_SPHERE), m_center(center), m_solidColor(fillColor), m_secondColor(secondColor),
          m_radius(radius)
    {
    }

    Math::Vector3<float> m_center;
    Math::Vector4<float> m_solidColor;
    // Kept with the shape; the sphere is drawn in its fill colour only.
    Math::Vector4<float> m_secondColor;
    float m_radius = 0.0f;
};

// The eight floats that place a cylinder: a unit axis, the centre of its
// base, the radius and the length along the axis.
struct CylinderParams
{
    Math::Vector3<float> axis;
    Math::Vector3<float> base;
    float radius;
    float length;
};

class CylinderPrimitive : public Primitive
{
public:
    VARN_SELF_AWARE_TYPE("CylinderPrimitive")

    CylinderPrimitive() noexcept : Primitive(KIND_CYLINDER) {}
    CylinderPrimitive(const CylinderParams& params, const Math::Vector4<float>& fillColor,
                      const Math::Vector4<float>& edgeColor) noexcept
        : Primitive(KIND_CYLINDER), m_axis(params.axis), m_base(params.base), m_radius(params.radius),
          m_length(params.length), m_solidColor(fillColor), m_lineColor(edgeColor)
    {
    }

    Math::Vector3<float> m_axis;
    Math::Vector3<float> m_base;
    float m_radius = 0.0f;
    float m_length = 0.0f;
    Math::Vector4<float> m_solidColor;
    Math::Vector4<float> m_lineColor;
};
} // namespace Varn
