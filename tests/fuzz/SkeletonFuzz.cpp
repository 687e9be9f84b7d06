// Ogre's binary ".skeleton" files as the engine loads them: the file is
// checked, read by Ogre's skeleton reader when it passes, and its bones and
// animations are converted into the engine's skeleton. Skeletons come with
// the game's data and its downloaded content: no file may crash, hang or
// fail a check; a refused one leaves the skeleton unloaded.
#include "FuzzOgre.h"
#include "varn/graphics/Skeleton.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreSkeletonManager.h>

namespace
{
std::string g_skeletonFuzzDir;
Varn::IntrusivePtr<Varn::ResourceLoadWorker>* g_skeletonFuzzWorker = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    g_skeletonFuzzDir = VarnFuzz::StartOgre("skeletonfuzz", {"fuzz.skeleton"});
    // Lives as long as the process.
    g_skeletonFuzzWorker = new Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
    // Loads waited for on this thread run their render half here.
    (*g_skeletonFuzzWorker)->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!VarnFuzz::WriteFile(g_skeletonFuzzDir + "/fuzz.skeleton", data, size))
        std::abort();
    Varn::SkeletonResourceManager* manager = Varn::SkeletonResourceManager::CreateInstance(*g_skeletonFuzzWorker);
    const uint32_t handle = manager->CreateSkeleton("fuzz")->GetHandle();
    Varn::IntrusivePtr<Varn::Skeleton> skeleton = manager->LoadSkeleton(handle);
    if (skeleton && skeleton->IsLoaded())
        VarnFuzz::Require(skeleton->GetHierarchy().GetBoneCount() <= 256);
    skeleton = nullptr;
    Varn::SkeletonResourceManager::DestroyInstance();
    Ogre::SkeletonManager::getSingleton().removeAll();
    return 0;
}
