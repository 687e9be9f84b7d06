#include "varn/entity/component/PhysicsDescComp.h"

#include "varn/entity/component/CompSerialization.h"

#include "varn/entity/physics/Physics.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/Serializer.h"

namespace Varn
{
namespace
{
// The create flags are always read and written under this key.
constexpr const char* CREATE_FLAGS_KEY = "type";

const char* CreateFlagsText(uint8_t flags)
{
    if ((flags & PHYSICS_CREATE_DYNAMIC) != 0)
        return "dynamic";
    if ((flags & PHYSICS_CREATE_STATIC) != 0)
        return "static";
    if ((flags & PHYSICS_CREATE_KINEMATIC) != 0)
        return "kinematic";
    return "unknown";
}
} // namespace

bool PhysicsObjectDesc::SerializeCreateFlags(Serializer* serializer, void* field, const char*)
{
    uint8_t& flags = *static_cast<uint8_t*>(field);
    if (CompSerialization::IsBinary(serializer))
    {
        // The byte as it stands both ways: saves and copies of an entity keep
        // every body of the kind it was.
        unsigned char byte = flags;
        if (!serializer->SerializeValue(CREATE_FLAGS_KEY, byte))
            return false;
        if (serializer->IsReading())
            flags = byte;
        return true;
    }
    if (serializer->IsWriting())
    {
        UtfString text(CreateFlagsText(flags));
        return serializer->SerializeValue(CREATE_FLAGS_KEY, text);
    }
    UtfString text;
    if (!serializer->SerializeValue(CREATE_FLAGS_KEY, text))
        return false;
    // Any other text, "unknown" included, leaves the flags.
    if (text == "dynamic")
        flags = PHYSICS_CREATE_DYNAMIC;
    else if (text == "static")
        flags = PHYSICS_CREATE_STATIC;
    else if (text == "kinematic")
        flags = PHYSICS_CREATE_KINEMATIC;
    return true;
}

bool PhysicsObjectDesc::SerializePhysicsMaterial(Serializer* serializer, void* field, const char* name)
{
    IdString& material = *static_cast<IdString*>(field);
    if (CompSerialization::IsBinary(serializer))
        return serializer->SerializeValue(name, material);
    if (serializer->IsWriting())
    {
        UtfString text(Physics::MaterialNameFromId(material.GetValue()));
        return serializer->SerializeValue(name, text);
    }
    UtfString text;
    if (!serializer->SerializeValue(name, text))
        return false;
    if (!text.empty())
        material = IdString(Physics::MaterialIdFromName(text));
    return true;
}

bool PhysicsObjectDesc::AddMeshShape(uint32_t meshHandle)
{
    SharedPtr<PhysicsMeshShape> shape = MakeShared<PhysicsMeshShape>();
    if (shape.get() == nullptr)
        return false;
    shape->m_mesh = meshHandle;
    m_shapes.push_back(SharedPtr<PhysicsShape>(std::move(shape)));
    return true;
}
} // namespace Varn
