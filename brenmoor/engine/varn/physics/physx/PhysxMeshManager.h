#pragma once
// The global manager of the physics meshes ("*.nxs" files, named by their
// path in the resource groups), with its PhysxMeshLoader. The game creates it
// on the shared load worker at start-up and destroys it at shut-down.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/physics/physx/PhysxMesh.h"
#include "varn/resource/ResourceManager.h"

#include <cstdint>

namespace Varn
{
class PhysxMeshManager
{
public:
    // The global manager; null before CreateInstance and after DestroyInstance.
    static ResourceManager* Instance() noexcept;
    // Makes the global manager on the shared worker, with its loader, and
    // returns it. While one exists, that one stays and is returned.
    static ResourceManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker);
    // Destroys the global manager (nothing when there is none).
    static void DestroyInstance();

    // A new Unloaded physics mesh filed in the global manager under the
    // IdString of its name; null when there is no manager.
    static IntrusivePtr<PhysxMesh> CreateMesh(const UtfString& name);
    // Loads the mesh filed under the handle, waiting for it. Null when there
    // is no manager, nothing is filed under the handle, or it did not load.
    static IntrusivePtr<PhysxMesh> LoadMesh(uint32_t handle);
};
} // namespace Varn
