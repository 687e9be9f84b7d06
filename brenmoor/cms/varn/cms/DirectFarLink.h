#pragma once
// The in-memory far link: one queue of waiting records per attached router,
// all under one mutex.
#include "varn/cms/FarLink.h"
#include "varn/container/Map.h"

#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Varn
{
namespace Cms
{
class DirectFarLink : public FarLink
{
public:
    DirectFarLink();
    // Drops every waiting record undelivered.
    ~DirectFarLink() override;

    DirectFarLink(const DirectFarLink&) = delete;
    DirectFarLink& operator=(const DirectFarLink&) = delete;

    // Appends a copy of every record, in batch order, to the queue of every
    // attached router but `from` (a sender that is not attached reaches all).
    // A record whose receiver is a node id marked with its origin router goes
    // to that router alone.
    void Push(Router* from, const MessageQueue& batch) override;
    // As Push; the last router served takes the records themselves.
    void PushTaken(Router* from, MessageQueue& batch) override;
    void Pull(Router* router, MessageQueue& destination) override;
    // A router that was attached already loses what waited for it.
    void Attach(Router* router) override;
    void Detach(Router* router) override;

private:
    struct Endpoint
    {
        // The number carried in the origin bits of what this router sends
        // (1 and up; 0 is "no origin").
        uint64_t number;
        MessageQueue waiting;
    };

    // Push's work; with `taken` (the batch itself) the last router served
    // takes the records instead of copies.
    void PushRecords(Router* from, const MessageQueue& batch, MessageQueue* taken);

    // The next number to try for a newly attached router.
    uint64_t TakeEndpointNumber();

    // Ordered by the routers' addresses.
    Map<Router*, Endpoint> m_queues;
    uint64_t m_nextNumber;
    // Guards everything above; held by no call back into a router or node.
    boost::mutex m_lock;
    // The records waiting for all routers, written under the lock: a router
    // that polls an empty link does not take the lock from its pushers.
    std::atomic<size_t> m_waitingCount;
};
} // namespace Cms
} // namespace Varn
