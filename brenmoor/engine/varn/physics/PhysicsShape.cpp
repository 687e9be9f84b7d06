#include "varn/physics/PhysicsShape.h"

#include "varn/UtfString.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/Serializer.h"

namespace Varn
{
namespace
{
using CompSerialization::IsBinary;

// The fields every kind with fields carries: its flags and its own collision group.
void AddCommonShapeFields(TypeDesc* type)
{
    type->AddField("flags", &PhysicsShape::m_flags).m_function = &PhysicsShape::SerializeFlags;
    type->AddField("group_id", &PhysicsShape::m_groupId).m_function =
        &CompSerialization::SerializeCollisionGroup;
}
} // namespace

bool PhysicsShape::SerializeFlags(Serializer* serializer, void* field, const char* name)
{
    uint8_t& flags = *static_cast<uint8_t*>(field);
    if (IsBinary(serializer))
    {
        unsigned char byte = flags;
        if (!serializer->SerializeValue(name, byte))
            return false;
        flags = byte;
        return true;
    }
    if (serializer->IsWriting())
    {
        // A shape that is no trigger writes nothing.
        if ((flags & FLAG_TRIGGER) == 0)
            return true;
        UtfString text("trigger");
        return serializer->SerializeValue(name, text);
    }
    UtfString text;
    if (!serializer->SerializeValue(name, text))
        return false;
    if (!text.empty())
        flags = text == "trigger" ? FLAG_TRIGGER : 0;
    return true;
}

template <>
void TypeRegistry::RegisterFields<PhysicsShape>()
{
    TypeDesc* type = Get().GetOrRegister<PhysicsShape>();
    // Lists of shapes are declared for the plain shape and hold every kind.
    type->m_flags |= TYPE_SELF_AWARE | TYPE_POLYMORPHIC_BASE;
    RegisterFields<PhysicsHeightFieldShape>();
    RegisterFields<PhysicsCapsuleShape>();
}

template <>
void TypeRegistry::RegisterFields<PhysicsBoxShape>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<PhysicsBoxShape, PhysicsShape>();
    type->AddField("x", &PhysicsBoxShape::m_x);
    type->AddField("y", &PhysicsBoxShape::m_y);
    type->AddField("z", &PhysicsBoxShape::m_z);
    AddCommonShapeFields(type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<PhysicsPlaneShape>()
{
    // No fields; linked to the plain shape so that a list of shapes can hold it.
    Get().GetOrRegisterDerived<PhysicsPlaneShape, PhysicsShape>();
}

template <>
void TypeRegistry::RegisterFields<PhysicsSphereShape>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<PhysicsSphereShape, PhysicsShape>();
    type->AddField("r", &PhysicsSphereShape::m_r);
    AddCommonShapeFields(type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<PhysicsMeshShape>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<PhysicsMeshShape, PhysicsShape>();
    type->AddField("mesh", &PhysicsMeshShape::m_mesh).m_function = &CompSerialization::SerializePhysicsMesh;
    AddCommonShapeFields(type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<PhysicsHeightFieldShape>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<PhysicsHeightFieldShape, PhysicsShape>();
    type->AddField("mesh", &PhysicsHeightFieldShape::m_mesh).m_function =
        &CompSerialization::SerializePhysicsMesh;
    type->AddField("scale", &PhysicsHeightFieldShape::m_scale);
    AddCommonShapeFields(type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<PhysicsCapsuleShape>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<PhysicsCapsuleShape, PhysicsShape>();
    type->AddField("r", &PhysicsCapsuleShape::m_r);
    type->AddField("half_height", &PhysicsCapsuleShape::m_halfHeight);
    AddCommonShapeFields(type);
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::TypeRegistry::RegisterFields<Varn::PhysicsPlaneShape>)
