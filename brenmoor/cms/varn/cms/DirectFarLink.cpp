#include "varn/cms/DirectFarLink.h"
#include "varn/container/Map.h"

#include <boost/thread/lock_guard.hpp>

#include <iterator>
#include <utility>

namespace Varn
{
namespace Cms
{
namespace
{
constexpr uint64_t LAST_ENDPOINT_NUMBER = LINK_ORIGIN_MASK >> LINK_ORIGIN_SHIFT;
} // namespace

DirectFarLink::DirectFarLink() : m_queues(), m_nextNumber(1), m_lock(), m_waitingCount(0) {}

DirectFarLink::~DirectFarLink() = default;

uint64_t DirectFarLink::TakeEndpointNumber()
{
    // Counting on (rather than taking the lowest free number) keeps a late
    // reply to a router that has gone from reaching the next router attached.
    for (uint64_t tries = 0; tries < LAST_ENDPOINT_NUMBER; ++tries)
    {
        const uint64_t candidate = m_nextNumber;
        m_nextNumber = m_nextNumber == LAST_ENDPOINT_NUMBER ? 1 : m_nextNumber + 1;
        bool inUse = false;
        for (const auto& entry : m_queues)
        {
            if (entry.second.number == candidate)
            {
                inUse = true;
                break;
            }
        }
        if (!inUse)
            return candidate;
    }
    // Every number is taken: this router's senders carry no origin, and
    // replies to them reach every router on the link.
    return 0;
}

void DirectFarLink::Push(Router* from, const MessageQueue& batch)
{
    PushRecords(from, batch, nullptr);
}

void DirectFarLink::PushTaken(Router* from, MessageQueue& batch)
{
    PushRecords(from, batch, &batch);
}

void DirectFarLink::PushRecords(Router* from, const MessageQueue& batch, MessageQueue* taken)
{
    if (batch.empty())
        return;
    const boost::lock_guard<boost::mutex> lock(m_lock);
    const Map<Router*, Endpoint>::const_iterator self = m_queues.find(from);
    const uint64_t origin = self != m_queues.end() ? self->second.number << LINK_ORIGIN_SHIFT : 0;
    size_t added = 0;
    // The last router served may take the records: nobody reads them after.
    Map<Router*, Endpoint>::iterator last = m_queues.end();
    if (taken != nullptr)
    {
        for (Map<Router*, Endpoint>::iterator entry = m_queues.begin(); entry != m_queues.end(); ++entry)
        {
            if (entry->first != from)
                last = entry;
        }
    }
    for (Map<Router*, Endpoint>::iterator entry = m_queues.begin(); entry != m_queues.end(); ++entry)
    {
        if (entry->first == from)
            continue;
        Endpoint& endpoint = entry->second;
        const uint64_t number = endpoint.number << LINK_ORIGIN_SHIFT;
        const bool take = entry == last;
        for (MessageQueue::size_type index = 0; index < batch.size(); ++index)
        {
            const RoutableMessage& record = batch[index];
            // A reply to a sender that came over this link: only its origin.
            const uint64_t target = record.m_receiverId & LINK_ORIGIN_MASK;
            if ((record.m_receiverId & NODE_ID_BIT) != 0 && target != 0 && target != number)
                continue;
            if (take)
                endpoint.waiting.push_back(std::move((*taken)[index]));
            else
                endpoint.waiting.push_back(record);
            RoutableMessage& copy = endpoint.waiting.back();
            copy.m_receiverId &= ~LINK_ORIGIN_MASK;
            if ((copy.m_senderId & NODE_ID_BIT) != 0)
                copy.m_senderId = (copy.m_senderId & ~LINK_ORIGIN_MASK) | origin;
            ++added;
        }
    }
    m_waitingCount.fetch_add(added, std::memory_order_release);
}

void DirectFarLink::Pull(Router* router, MessageQueue& destination)
{
    // Nothing waits for anybody: what a push adds meanwhile is for the next
    // pull, as it would be had this pull come a moment earlier.
    if (m_waitingCount.load(std::memory_order_acquire) == 0)
        return;
    const boost::lock_guard<boost::mutex> lock(m_lock);
    const Map<Router*, Endpoint>::iterator entry = m_queues.find(router);
    if (entry == m_queues.end())
        return;
    MessageQueue& waiting = entry->second.waiting;
    if (waiting.empty())
        return;
    m_waitingCount.fetch_sub(waiting.size(), std::memory_order_relaxed);
    // The usual case, an empty destination, takes the records without
    // copying or allocating while the lock is held.
    if (destination.empty())
    {
        destination.swap(waiting);
        return;
    }
    destination.insert(destination.end(), std::make_move_iterator(waiting.begin()),
                       std::make_move_iterator(waiting.end()));
    waiting.clear();
}

void DirectFarLink::Attach(Router* router)
{
    // Released after the lock: a message's destructor is not ours to run
    // under it.
    MessageQueue dropped;
    {
        const boost::lock_guard<boost::mutex> lock(m_lock);
        const Map<Router*, Endpoint>::iterator entry = m_queues.find(router);
        if (entry != m_queues.end())
        {
            dropped.swap(entry->second.waiting);
            m_waitingCount.fetch_sub(dropped.size(), std::memory_order_relaxed);
            return;
        }
        const uint64_t number = TakeEndpointNumber();
        m_queues.emplace(router, Endpoint{number, MessageQueue()});
    }
}

void DirectFarLink::Detach(Router* router)
{
    MessageQueue dropped;
    {
        const boost::lock_guard<boost::mutex> lock(m_lock);
        const Map<Router*, Endpoint>::iterator entry = m_queues.find(router);
        if (entry == m_queues.end())
            return;
        dropped.swap(entry->second.waiting);
        m_waitingCount.fetch_sub(dropped.size(), std::memory_order_relaxed);
        m_queues.erase(entry);
    }
}

const IntrusivePtr<FarLink>& GetGlobalFarLink()
{
    static const IntrusivePtr<FarLink> link(new DirectFarLink());
    return link;
}

namespace
{
// The link exists from static initialisation on, before any state starts.
[[maybe_unused]] const bool g_globalFarLinkCreated = static_cast<bool>(GetGlobalFarLink());
} // namespace
} // namespace Cms
} // namespace Varn
