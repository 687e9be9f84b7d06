// The serialisers of interned names, blueprint ids, collision groups and
// physics meshes.
#include "varn/entity/component/CompSerialization.h"

#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/entity/physics/Physics.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceManager.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/StringTypeRegistration.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>
#include <cstring>

namespace Varn
{
namespace
{
// Reports of the physics mesh serialiser name the component serialisation unit.
constexpr const char* MESH_REPORT_SOURCE = "engine/varn/entity/component/CompSerialization";

uint32_t ReadId(const void* field)
{
    uint32_t value;
    std::memcpy(&value, field, sizeof(value));
    return value;
}

void StoreId(void* field, uint32_t value)
{
    std::memcpy(field, &value, sizeof(value));
}
} // namespace

namespace CompSerialization
{
bool IsBinary(const Serializer* serializer)
{
    return serializer->GetTypeId() == GetTypeId<BinarySerializer>();
}

bool SerializeIdString(Serializer* serializer, void* value, const char* name, const TypeDesc* type)
{
    // One form for every interned name: the function installed on "IdString".
    return ::Varn::SerializeIdString(serializer, value, name, type);
}

bool SerializeBlueprintId(Serializer* serializer, void* field, const char* name)
{
    // A blueprint id is the interned name of the blueprint: in binary streams
    // it passes as an "IdString" value, in text it is the blueprint's name.
    if (IsBinary(serializer))
        return serializer->SerializeValue(name, *static_cast<IdString*>(field));
    return ::Varn::SerializeIdString(serializer, field, name, nullptr);
}

bool SerializeCollisionGroup(Serializer* serializer, void* field, const char* name)
{
    uint8_t& group = *static_cast<uint8_t*>(field);
    if (IsBinary(serializer))
    {
        unsigned char byte = group;
        if (!serializer->SerializeValue(name, byte))
            return false;
        group = byte;
        return true;
    }
    if (serializer->IsWriting())
    {
        UtfString text(Physics::GroupNameFromId(group));
        // A group without a name writes nothing.
        if (text.empty())
            return true;
        return serializer->SerializeValue(name, text);
    }
    UtfString text;
    if (!serializer->SerializeValue(name, text))
        return false;
    if (!text.empty())
        group = Physics::GroupIdFromName(text);
    return true;
}

bool SerializePhysicsMesh(Serializer* serializer, void* field, const char* name)
{
    if (IsBinary(serializer))
    {
        IdString handle(ReadId(field));
        if (!serializer->SerializeValue(name, handle))
            return false;
        StoreId(field, handle.GetValue());
        return true;
    }
    ResourceManager* meshes = PhysxMeshManager::Instance();
    if (serializer->IsWriting())
    {
        const uint32_t handle = ReadId(field);
        IntrusivePtr<Resource> mesh = meshes != nullptr ? meshes->Find(handle) : IntrusivePtr<Resource>();
        if (mesh.get() == nullptr)
        {
            // Writing some other mesh's name would make the data name the wrong
            // mesh: the value fails instead.
            if (enable_logs)
            {
                UtfString message("Error : There is no such physics mesh for handle: ");
                message += IdString::GetString(handle);
                Log(message.c_str(), MESH_REPORT_SOURCE, 114);
            }
            return false;
        }
        UtfString meshName(mesh->GetName());
        return serializer->SerializeValue(name, meshName);
    }
    UtfString meshName;
    if (!serializer->SerializeValue(name, meshName))
        return false;
    return ResolvePhysicsMesh(field, meshName);
}

bool ResolvePhysicsMesh(void* field, const UtfString& meshName)
{
    ResourceManager* meshes = PhysxMeshManager::Instance();
    IntrusivePtr<Resource> mesh =
        meshes != nullptr ? meshes->Find(IdString(meshName).GetValue()) : IntrusivePtr<Resource>();
    if (mesh.get() != nullptr)
    {
        StoreId(field, mesh->GetHandle());
        return true;
    }
    if (enable_logs)
    {
        UtfString message("Error : There is no such physics mesh : ");
        message += meshName;
        Log(message.c_str(), MESH_REPORT_SOURCE, 139);
    }
    StoreId(field, 0);
    return true;
}
} // namespace CompSerialization
} // namespace Varn
