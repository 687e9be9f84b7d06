#pragma once
// The collision shapes a physics body is made of, as data: which kind of
// shape, its size, its collision group and whether it only reports overlaps.
//
// Shapes are shared between physics descriptions (SharedPtr<PhysicsShape>) and
// read and written polymorphically: each kind answers its own registered name,
// so a list of shapes keeps every shape's kind across a text or binary round
// trip. The compound shape is built by the physics layer from several shapes
// of one body and is never read or written.
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Varn
{
class Serializer;

class PhysicsShape : public SelfAwareType, public RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("PhysicsShape")

    // Shape kinds (m_type).
    static constexpr uint32_t SHAPE_BOX = 1;
    static constexpr uint32_t SHAPE_PLANE = 2;
    static constexpr uint32_t SHAPE_SPHERE = 3;
    static constexpr uint32_t SHAPE_MESH = 4;
    static constexpr uint32_t SHAPE_HEIGHT_FIELD = 5;
    static constexpr uint32_t SHAPE_COMPOUND = 6;
    // A plain shape without a kind of its own.
    static constexpr uint32_t SHAPE_PLAIN = 7;
    static constexpr uint32_t SHAPE_CAPSULE = 8;

    // Bits of m_flags.
    // The shape reports overlaps instead of taking part in the simulation.
    static constexpr uint8_t FLAG_TRIGGER = 0x1;

    // The collision group of a shape that takes its body's group.
    static constexpr uint8_t BODY_GROUP = 255;

    PhysicsShape() noexcept : m_type(SHAPE_PLAIN) {}
    ~PhysicsShape() override = default;

    // The "flags" field: the word "trigger" in text when the trigger bit is
    // set, nothing otherwise; reading "trigger" gives the trigger bit, any
    // other non-empty text no bit. The byte in binary streams.
    static bool SerializeFlags(Serializer* serializer, void* field, const char* name);

    // The kind; set by each kind's constructor and never serialised.
    uint32_t m_type;
    uint8_t m_flags = 0;
    uint8_t m_groupId = BODY_GROUP;

protected:
    explicit PhysicsShape(uint32_t type) noexcept : m_type(type) {}
};

// A box of full edge lengths x, y and z along the body's axes.
class PhysicsBoxShape : public PhysicsShape
{
public:
    VARN_SELF_AWARE_TYPE("PhysicsBoxShape")

    PhysicsBoxShape() noexcept : PhysicsShape(SHAPE_BOX) {}

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
};

// An infinite plane; it has no fields.
class PhysicsPlaneShape : public PhysicsShape
{
public:
    VARN_SELF_AWARE_TYPE("PhysicsPlaneShape")

    PhysicsPlaneShape() noexcept : PhysicsShape(SHAPE_PLANE) {}
};

class PhysicsSphereShape : public PhysicsShape
{
public:
    VARN_SELF_AWARE_TYPE("PhysicsSphereShape")

    PhysicsSphereShape() noexcept : PhysicsShape(SHAPE_SPHERE) {}

    float m_r = 0.0f;
};

// A capsule along the body's x axis: the points within r of the segment from
// -halfHeight to +halfHeight on that axis. Bodies may have capsules that no
// descriptor made (a loaded physics scene), and a descriptor rebuilt from
// such a body keeps them in this kind.
class PhysicsCapsuleShape : public PhysicsShape
{
public:
    VARN_SELF_AWARE_TYPE("PhysicsCapsuleShape")

    PhysicsCapsuleShape() noexcept : PhysicsShape(SHAPE_CAPSULE) {}

    float m_r = 0.0f;
    float m_halfHeight = 0.0f;
};

// A shape made of one physics mesh resource ("*.nxs"), named by its handle
// (the IdString of the mesh's name): in text the mesh's name.
class PhysicsMeshShape : public PhysicsShape
{
public:
    VARN_SELF_AWARE_TYPE("PhysicsMeshShape")

    PhysicsMeshShape() noexcept : PhysicsShape(SHAPE_MESH) {}

    uint32_t m_mesh = 0;
    // A body that forces move takes a triangle mesh as the hull of its
    // points instead of leaving it out (a wreck). Set by code, never
    // read or written.
    bool m_hullOnMovingBody = false;
};

// A height field made of one physics mesh resource, scaled by (column scale,
// row scale, height scale).
class PhysicsHeightFieldShape : public PhysicsShape
{
public:
    VARN_SELF_AWARE_TYPE("PhysicsHeightFieldShape")

    PhysicsHeightFieldShape() noexcept : PhysicsShape(SHAPE_HEIGHT_FIELD) {}

    uint32_t m_mesh = 0;
    Math::Vector3<float> m_scale;
};

// Several shapes of one body gathered into one. It answers the name of the
// plain shape and is never read or written.
class PhysicsCompoundShape : public PhysicsShape
{
public:
    PhysicsCompoundShape() noexcept : PhysicsShape(SHAPE_COMPOUND) {}

    Vector<SharedPtr<PhysicsShape>> m_shapes;
};

// The field lists of the shapes. The plain shape's list makes it the
// polymorphic base of every kind (it has no fields of its own) and also runs
// the lists of the height field and the capsule, which have none among the
// entity types.
template <>
void TypeRegistry::RegisterFields<PhysicsShape>();
template <>
void TypeRegistry::RegisterFields<PhysicsBoxShape>();
template <>
void TypeRegistry::RegisterFields<PhysicsPlaneShape>();
template <>
void TypeRegistry::RegisterFields<PhysicsSphereShape>();
template <>
void TypeRegistry::RegisterFields<PhysicsMeshShape>();
template <>
void TypeRegistry::RegisterFields<PhysicsHeightFieldShape>();
template <>
void TypeRegistry::RegisterFields<PhysicsCapsuleShape>();
} // namespace Varn
