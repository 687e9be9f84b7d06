#pragma once
// The global manager of the physics meshes ("*.nxs" files, named by their
// path in the resource groups). The game creates it on the shared load
// worker at start-up and destroys it at shut-down.
#include "varn/RefCounter.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceManager.h"

namespace Varn
{
class PhysxMeshManager
{
public:
    // The global manager; null before CreateInstance and after DestroyInstance.
    static ResourceManager* Instance() noexcept;
    // Makes the global manager on the shared worker and returns it. While one
    // exists, that one stays and is returned.
    static ResourceManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker);
    // Destroys the global manager (nothing when there is none).
    static void DestroyInstance();
};
} // namespace Varn
