#include "varn/graphics/mesh/MeshLoader.h"

#include "varn/base/Errors.h"
#include "varn/graphics/Mesh.h"

#include <OgreException.h>
#include <OgreMesh.h>

namespace Varn
{
namespace
{
void LogFailure(Mesh& mesh, const char* step, const Ogre::Exception& error)
{
    Log(("Mesh " + mesh.GetName() + " failed to " + step + ": " + error.getDescription().c_str()).c_str(),
        VARN_SOURCE, __LINE__);
    mesh.SetLoadFailed(true);
}
} // namespace

MeshLoader::MeshLoader(int32_t loadMode) : ResourceLoader(loadMode, ReadLogSwitch()) {}

void MeshLoader::Prepare(IntrusivePtr<Resource> resource)
{
    // Every resource of the mesh manager is a Mesh.
    auto* mesh = static_cast<Mesh*>(resource.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Ogre::MeshPtr& ogre = mesh->GetOgreResource())
    {
        try
        {
            ogre->prepare(false);
        }
        catch (const Ogre::Exception& error)
        {
            LogFailure(*mesh, "prepare", error);
            return;
        }
    }
    mesh->CompleteStep(ResourceState::Preparing, ResourceState::Prepared);
}

void MeshLoader::Load(IntrusivePtr<Resource> resource)
{
    auto* mesh = static_cast<Mesh*>(resource.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Ogre::MeshPtr& ogre = mesh->GetOgreResource())
    {
        try
        {
            if (m_kind == KIND_WORKER)
                ogre->prepare(false);
            ogre->load(false);
            // Compiles the shared geometry's assignments and those of every
            // sub-mesh whose assignments are out of date.
            ogre->_updateCompiledBoneAssignments();
        }
        catch (const Ogre::Exception& error)
        {
            LogFailure(*mesh, "load", error);
            return;
        }
        mesh->ReadOgreMesh();
    }
    mesh->SetLoadFailed(false);
    VARN_CHECK_TEXT(mesh->CompleteStep(ResourceState::Loading, ResourceState::Loaded),
                    "SetResourceState( resource, ResourceState::RS_LOADED, ResourceState::RS_LOADING )",
                    __LINE__);
}

void MeshLoader::Unload(IntrusivePtr<Resource> resource)
{
    auto* mesh = static_cast<Mesh*>(resource.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Ogre::MeshPtr& ogre = mesh->GetOgreResource())
        ogre->unload();
    mesh->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
}
} // namespace Varn
