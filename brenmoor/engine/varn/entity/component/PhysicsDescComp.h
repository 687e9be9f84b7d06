#pragma once
// The physics bodies an entity is made of: one description per body, each
// with its collision shapes, group, material, kind of body and solver
// settings. The physics layer creates the bodies from it, in list order.
#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
class Serializer;

// Bits of PhysicsObjectDesc::m_createFlags: the kind of body.
enum PhysicsCreateFlags : uint8_t
{
    PHYSICS_CREATE_STATIC = 1,
    // Density or mass, dominance, sleep threshold, iteration counts and the
    // initial force apply.
    PHYSICS_CREATE_DYNAMIC = 2,
    // Only the dominance applies.
    PHYSICS_CREATE_KINEMATIC = 4,
};

struct PhysicsObjectDesc
{
    VARN_TYPE_NAME("PhysicsObjectDesc")

    // The "create_flags" field, always under the key "type": in text the kind
    // of body ("dynamic", else "static", else "kinematic", else "unknown"
    // when writing; the first three exactly when reading, any other text
    // leaving the flags). In binary streams the byte, except that a dynamic
    // body is written as kinematic: a body read back from a binary stream
    // follows its entity instead of being simulated.
    static bool SerializeCreateFlags(Serializer* serializer, void* field, const char* name);
    // The "physics_material" field: the material's name in text (an unknown
    // name reads as the empty id, an empty text leaves the id), the id in
    // binary streams.
    static bool SerializePhysicsMaterial(Serializer* serializer, void* field, const char* name);

    // Appends a mesh shape of the mesh with that handle (flags 0, the body's
    // group); false when no memory is left.
    bool AddMeshShape(uint32_t meshHandle);

    // Collision group (0-31); text: the group's name.
    uint8_t m_groupId = 255;
    // Entity group passed to physics when the body is created.
    uint32_t m_entGroupId = 0xFFFFFFFFu;
    // PhysicsCreateFlags.
    uint8_t m_createFlags = 0;
    IdString m_physicsMaterial;
    Vector<SharedPtr<PhysicsShape>> m_shapes;
    // Applied at the centre of mass of a dynamic body when it is created.
    Math::Vector3<float> m_initialForce;
    // Bone or attachment of the entity's skeleton the body is linked to; empty for none.
    UtfString m_associatedBone;
    // -1: the mass is used instead.
    float m_density = -1.0f;
    float m_mass = 100.0f;
    float m_contactOffset = 0.02f;
    float m_restOffset = 0.0f;
    uint32_t m_minVelocityIterationCount = 1;
    uint32_t m_minPositionIterationCount = 4;
    // 0 leaves the physics default.
    uint32_t m_sleepThreshold = 0;
    uint8_t m_dominance = 0;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
};

struct PhysicsDescComp
{
    VARN_TYPE_NAME("PhysicsDescComp")

    Vector<PhysicsObjectDesc> m_objects;
};
} // namespace Varn
