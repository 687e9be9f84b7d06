#pragma once
// Loading markers: named resources that load nothing. A marker queued behind
// a batch of background loads is reached by the load worker only once the
// loads queued before it have been taken up, so its log line ("#loading
// finished: <name>") shows how far the loading has come, and its state tells
// a waiting caller that the batch has been handed out.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

namespace Tarvik
{
// The loader of the markers. A queued marker is logged as finished, in the
// order the markers were queued; one that is not queued (reached before) is
// logged as a second call. Either way the marker ends Loaded: the worker has
// reached it.
class FakeLoadingLoader : public Varn::ResourceLoader
{
public:
    FakeLoadingLoader() noexcept : ResourceLoader(KIND_WORKER, false) {}

    void Load(Varn::IntrusivePtr<Varn::Resource> resource) override;
    void Unload(Varn::IntrusivePtr<Varn::Resource> resource) override;
};

class LoadingManager
{
public:
    // The global marker manager; null before CreateInstance and after DestroyInstance.
    static Varn::ResourceManager* Instance() noexcept;
    // Makes the global manager on the shared worker, with its loader; one
    // that exists already stays and is returned.
    static Varn::ResourceManager* CreateInstance(const Varn::IntrusivePtr<Varn::ResourceLoadWorker>& worker);
    static void DestroyInstance();

    // Queues a new marker of that name behind the requests already queued
    // and returns it (null without a manager). It is pending until reached.
    static Varn::IntrusivePtr<Varn::Resource> RequestMarker(const Varn::UtfString& name);
    // Whether a marker of that name is queued and not yet reached.
    static bool IsPending(const Varn::UtfString& name);
};
} // namespace Tarvik
