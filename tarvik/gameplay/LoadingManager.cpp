#include "tarvik/gameplay/LoadingManager.h"

#include "varn/Containers.h"
#include "varn/base/Errors.h"

#include <boost/thread/lock_guard.hpp>

namespace Tarvik
{
namespace
{
Varn::GlobalResourceManager<Varn::ResourceManager> s_instance;

// Names queued and not yet reached. A name queued twice before it is reached
// is one entry: the second marker to arrive finds it gone.
boost::mutex s_pendingMutex;
Varn::Set<Varn::UtfString> s_pending;

// True when the name was pending (one queued marker of it is now reached).
bool TakePending(const Varn::UtfString& name)
{
    boost::lock_guard<boost::mutex> lock(s_pendingMutex);
    return s_pending.erase(name) != 0;
}
} // namespace

void FakeLoadingLoader::Load(Varn::IntrusivePtr<Varn::Resource> resource)
{
    const Varn::UtfString& name = resource->GetName();
    const bool pending = TakePending(name);
    if (Varn::enable_logs)
        Varn::Log(((pending ? "#loading finished: " : "Second load call: ") + name).c_str(), VARN_SOURCE,
                  __LINE__);
    resource->CompleteStep(Varn::ResourceState::Loading, Varn::ResourceState::Loaded);
}

void FakeLoadingLoader::Unload(Varn::IntrusivePtr<Varn::Resource> resource)
{
    resource->CompleteStep(Varn::ResourceState::Unloading, Varn::ResourceState::Unloaded);
}

Varn::ResourceManager* LoadingManager::Instance() noexcept
{
    return s_instance.Get();
}

Varn::ResourceManager*
LoadingManager::CreateInstance(const Varn::IntrusivePtr<Varn::ResourceLoadWorker>& worker)
{
    if (Varn::ResourceManager* present = s_instance.Get())
        return present;
    Varn::ResourceManager* manager = s_instance.Create(worker);
    if (manager->GetLoader() == nullptr)
        manager->SetLoader(new FakeLoadingLoader());
    return manager;
}

void LoadingManager::DestroyInstance()
{
    s_instance.Destroy();
    boost::lock_guard<boost::mutex> lock(s_pendingMutex);
    s_pending.clear();
}

Varn::IntrusivePtr<Varn::Resource> LoadingManager::AddMarker(const Varn::UtfString& name)
{
    Varn::ResourceManager* manager = Instance();
    if (manager == nullptr)
        return nullptr;
    // A fresh resource each time, not filed: a marker already reached is
    // Loaded, and a load request on it would complete at once without
    // reaching the worker; nobody looks markers up by name.
    Varn::IntrusivePtr<Varn::Resource> marker(
        new Varn::Resource(manager, name, Varn::ResourceManager::MakeHandle(name), nullptr));
    {
        boost::lock_guard<boost::mutex> lock(s_pendingMutex);
        s_pending.insert(name);
    }
    manager->LoadAsync(marker);
    return marker;
}

bool LoadingManager::IsPending(const Varn::UtfString& name)
{
    boost::lock_guard<boost::mutex> lock(s_pendingMutex);
    return s_pending.find(name) != s_pending.end();
}
} // namespace Tarvik
