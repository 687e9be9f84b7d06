#pragma once
// The request record of a resource. Only the load worker and the few sources
// that wait on a request include it: it brings boost's future header along.
#include "varn/resource/Resource.h"

#include <boost/thread/future.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>

namespace Varn
{
// The request in flight on one resource, shared by the resource and every
// task submitted for it. Every requester of the same request waits on the
// one shared future, which delivers the resource's state when the request
// completed.
struct Resource::LoaderState
{
    LoaderState();

    // Held by a task while it decides whether to run its step, runs it and
    // completes the request, and by a request that cancels it.
    boost::mutex mutex;
    boost::promise<ResourceState> promise;
    boost::shared_future<ResourceState> future;
    // 0: background request, 1: somebody waits for it.
    int32_t priority;
};
} // namespace Varn
