#include "varn/physics/physx/PhysxMesh.h"

#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

namespace Varn
{
namespace
{
typedef boost::lock_guard<boost::mutex> Guard;

void LogStep(const char* step, const Resource& resource)
{
    if (!enable_logs)
        return;
    UtfString message(step);
    message += resource.GetName();
    Log(message.c_str(), VARN_SOURCE, __LINE__);
}

void LogNotLoaded(const Resource& resource, const UtfString& reason)
{
    if (!enable_logs)
        return;
    UtfString message("Error : PhysxMesh ");
    message += resource.GetName();
    message += " couldn't be loaded. (";
    message += reason;
    message += ")";
    Log(message.c_str(), VARN_SOURCE, __LINE__);
}

// The whole file from the resource groups, or null (logged) when no group
// holds it or it cannot be read.
IntrusivePtr<MemoryStream> ReadFile(const Resource& resource)
{
    IntrusivePtr<OgreDataStream> file = OpenResourceStream(resource.GetName());
    if (!file)
    {
        LogNotLoaded(resource, "no resource group holds the file");
        return nullptr;
    }
    IntrusivePtr<MemoryStream> data(new MemoryStream(*file));
    if (!data || data->GetSize() != file->GetSize())
    {
        LogNotLoaded(resource, "the file could not be read whole");
        return nullptr;
    }
    return data;
}
} // namespace

PhysxMesh::PhysxMesh(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : PhysicsMesh(manager, name, handle, loader), m_lock(new boost::mutex())
{
}

PhysxMesh::~PhysxMesh()
{
    Guard guard(*m_lock);
    m_data = nullptr;
    m_mesh = nullptr;
}

uint32_t PhysxMesh::GetType() const
{
    Guard guard(*m_lock);
    return m_type;
}

Math::Aabb<float> PhysxMesh::GetLocalBounds() const
{
    Guard guard(*m_lock);
    if (!m_mesh || m_type == MT_HEIGHTFIELD)
        return Math::Aabb<float>();
    return m_mesh->GetLocalBounds();
}

IntrusivePtr<BulletMeshShape> PhysxMesh::GetMesh() const
{
    Guard guard(*m_lock);
    return m_mesh;
}

IntrusivePtr<MemoryStream> PhysxMesh::GetData() const
{
    Guard guard(*m_lock);
    return m_data;
}

void PhysxMeshLoader::Prepare(IntrusivePtr<Resource> resource)
{
    if (m_log)
        LogStep("PhysxMesh: Prepare ", *resource);
    PhysxMesh* mesh = dynamic_cast<PhysxMesh*>(resource.get());
    IntrusivePtr<MemoryStream> data = mesh != nullptr ? ReadFile(*resource) : nullptr;
    if (!data)
    {
        if (mesh == nullptr)
            LogNotLoaded(*resource, "not a physics mesh resource");
        resource->CompleteStep(ResourceState::Preparing, ResourceState::Unloaded);
        return;
    }
    {
        Guard guard(*mesh->m_lock);
        mesh->m_data = data;
    }
    resource->CompleteStep(ResourceState::Preparing, ResourceState::Prepared);
}

void PhysxMeshLoader::Load(IntrusivePtr<Resource> resource)
{
    if (m_log)
        LogStep("PhysxMesh: Loading ", *resource);
    PhysxMesh* mesh = dynamic_cast<PhysxMesh*>(resource.get());
    if (mesh == nullptr)
    {
        LogNotLoaded(*resource, "not a physics mesh resource");
        resource->CompleteStep(ResourceState::Loading, ResourceState::Unloaded);
        return;
    }
    IntrusivePtr<MemoryStream> data = mesh->GetData();
    // Never prepared: read the file now, on this thread.
    if (!data)
        data = ReadFile(*resource);
    UtfString error;
    IntrusivePtr<BulletMeshShape> built;
    if (data)
        built = BulletMeshShape::Create(data->GetData(), static_cast<size_t>(data->GetSize()), error);
    if (!built)
    {
        if (data)
            LogNotLoaded(*resource, error);
        // Without the file a later request reads it again.
        {
            Guard guard(*mesh->m_lock);
            mesh->m_data = nullptr;
        }
        resource->CompleteStep(ResourceState::Loading, ResourceState::Unloaded);
        return;
    }
    {
        Guard guard(*mesh->m_lock);
        mesh->m_data = data;
        mesh->m_mesh = built;
        mesh->m_type = built->GetKind();
    }
    if (!resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded))
    {
        UtfString check("Failed to load: ");
        check += resource->GetName();
        ReportFailedCheck(check.c_str(), VARN_SOURCE, __LINE__);
    }
}

void PhysxMeshLoader::Unload(IntrusivePtr<Resource> resource)
{
    if (PhysxMesh* mesh = dynamic_cast<PhysxMesh*>(resource.get()))
    {
        Guard guard(*mesh->m_lock);
        mesh->m_mesh = nullptr;
        mesh->m_data = nullptr;
    }
    resource->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
}
} // namespace Varn
