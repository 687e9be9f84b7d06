#include "tarvik/gameplay/LoadingManager.h"

#include "varn/base/Errors.h"
#include "varn/resource/ResourceLoaderState.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <algorithm>
#include <deque>
#include <vector>

namespace Tarvik
{
namespace
{
Varn::GlobalResourceManager<Varn::ResourceManager> s_instance;

// The markers queued and not yet logged, in the order they were queued. The
// worker takes requests of one priority in no set order (and on several
// threads), so a marker reached early is logged once every marker queued
// before it has been reached: the lines keep the order of the queue.
struct QueuedMarker
{
    const Varn::Resource* marker;
    Varn::UtfString name;
    bool reached;
};
boost::mutex s_queueMutex;
std::deque<QueuedMarker> s_queue;
// The markers whose load may not have completed. They are filed nowhere, so
// the manager's destructor cannot wait for them: the instance waits for them
// before it goes, or a worker still in the loader would use it after it is
// deleted. Markers whose request has completed are dropped whenever a new one
// is added.
boost::mutex s_inFlightMutex;
std::vector<Varn::IntrusivePtr<Varn::Resource>> s_inFlight;

// Marks the marker reached; false when it was not queued (or reached before).
// The lines of the markers now in order are appended to `lines`.
bool Reach(const Varn::Resource* marker, std::vector<Varn::UtfString>& lines)
{
    boost::lock_guard<boost::mutex> lock(s_queueMutex);
    const auto found = std::find_if(s_queue.begin(), s_queue.end(),
                                    [marker](const QueuedMarker& queued)
                                    { return queued.marker == marker && !queued.reached; });
    if (found == s_queue.end())
        return false;
    found->reached = true;
    while (!s_queue.empty() && s_queue.front().reached)
    {
        lines.push_back("#loading finished: " + s_queue.front().name);
        s_queue.pop_front();
    }
    return true;
}
} // namespace

void FakeLoadingLoader::Load(Varn::IntrusivePtr<Varn::Resource> resource)
{
    std::vector<Varn::UtfString> lines;
    if (!Reach(resource.get(), lines))
        lines.push_back("Second load call: " + resource->GetName());
    if (Varn::enable_logs)
    {
        for (const Varn::UtfString& line : lines)
            Varn::Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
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
    std::vector<Varn::IntrusivePtr<Varn::Resource>> inFlight;
    {
        boost::lock_guard<boost::mutex> lock(s_inFlightMutex);
        inFlight.swap(s_inFlight);
    }
    for (const Varn::IntrusivePtr<Varn::Resource>& marker : inFlight)
    {
        if (Varn::SharedPtr<Varn::Resource::LoaderState> record = marker->GetLoaderState())
            record->future.wait();
    }
    inFlight.clear();
    s_instance.Destroy();
    boost::lock_guard<boost::mutex> lock(s_queueMutex);
    s_queue.clear();
}

Varn::IntrusivePtr<Varn::Resource> LoadingManager::RequestMarker(const Varn::UtfString& name)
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
        boost::lock_guard<boost::mutex> lock(s_queueMutex);
        s_queue.push_back(QueuedMarker{marker.get(), name, false});
    }
    manager->LoadAsync(marker);
    {
        boost::lock_guard<boost::mutex> lock(s_inFlightMutex);
        s_inFlight.erase(std::remove_if(s_inFlight.begin(), s_inFlight.end(),
                                        [](const Varn::IntrusivePtr<Varn::Resource>& queued)
                                        { return !queued->GetLoaderState(); }),
                         s_inFlight.end());
        s_inFlight.push_back(marker);
    }
    return marker;
}

bool LoadingManager::IsPending(const Varn::UtfString& name)
{
    boost::lock_guard<boost::mutex> lock(s_queueMutex);
    return std::any_of(s_queue.begin(), s_queue.end(),
                       [&name](const QueuedMarker& queued)
                       { return !queued.reached && queued.name == name; });
}
} // namespace Tarvik
