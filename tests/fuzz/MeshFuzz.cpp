// Ogre's binary ".mesh" files as the engine loads them: the file (and the
// skeleton it names) is checked, read by Ogre's mesh reader when it passes,
// its bone assignments are compiled into blend data and the engine's mesh
// takes its bounds, materials and bone map. An input with a line "%%" holds
// the mesh before it and the file "fuzz.skeleton" after it; any other input
// is used as both. Meshes come with the game's data and its downloaded
// content: no file may crash, hang or fail a check.
#include "FuzzOgre.h"
#include "varn/graphics/Mesh.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMeshManager.h>
#include <OgreSkeletonManager.h>

#include <boost/thread/future.hpp>

namespace
{
std::string g_meshFuzzDir;
Varn::IntrusivePtr<Varn::ResourceLoadWorker>* g_meshFuzzWorker = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    g_meshFuzzDir = VarnFuzz::StartOgre("meshfuzz", {"fuzz.mesh", "fuzz.skeleton"});
    // Buffers in system memory: there is no render system.
    new Ogre::DefaultHardwareBufferManager();
    g_meshFuzzWorker = new Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t meshEnd = 0;
    size_t skeletonStart = 0;
    VarnFuzz::FindSeparator(data, size, meshEnd, skeletonStart);
    if (!VarnFuzz::WriteFile(g_meshFuzzDir + "/fuzz.mesh", data, meshEnd) ||
        !VarnFuzz::WriteFile(g_meshFuzzDir + "/fuzz.skeleton", data + skeletonStart, size - skeletonStart))
        std::abort();
    Varn::IntrusivePtr<Varn::ResourceLoadWorker>& worker = *g_meshFuzzWorker;
    Varn::MeshManager* manager = Varn::MeshManager::CreateInstance(worker);
    {
        Varn::IntrusivePtr<Varn::Mesh> mesh = manager->Create("fuzz.mesh");
        VarnFuzz::Require(static_cast<bool>(mesh));
        // The render thread's half runs here, as at a frame's end.
        Varn::ResourceLoadWorker::Future future =
            worker->RequestLoad(Varn::IntrusivePtr<Varn::Resource>(mesh.get()), manager->GetLoader(),
                                Varn::ResourceLoadWorker::PRIORITY_BACKGROUND);
        while (!future.is_ready())
        {
            worker->ProcessGpuTasks();
            future.wait_for(boost::chrono::microseconds(20));
        }
        const Varn::ResourceState state = future.get();
        // A mesh either loads or is marked failed, never both.
        VarnFuzz::Require((state == Varn::ResourceState::Loaded) != mesh->HasLoadFailed());
    }
    Varn::MeshManager::DestroyInstance();
    Ogre::MeshManager::getSingleton().removeAll();
    Ogre::SkeletonManager::getSingleton().removeAll();
    return 0;
}
