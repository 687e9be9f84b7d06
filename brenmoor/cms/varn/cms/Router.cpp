#include "varn/cms/Router.h"
#include "varn/container/Map.h"

#include "varn/base/Errors.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace Varn
{
namespace Cms
{
namespace
{
constexpr uint64_t LINK_BYTE_SHIFT = 32;
constexpr uint64_t LOW_32_BITS = 0xFFFFFFFFull;
} // namespace

// A delivery crosses Route and the node's HandleMessage for every message;
// built into the functions that deliver, it costs no calls and no second
// register save. Where the node's code is not in sight the calls stay.
#if defined(__GNUC__) && !defined(__clang__)
#define VARN_DELIVERS_INLINE __attribute__((flatten))
#else
#define VARN_DELIVERS_INLINE
#endif

Router::Router()
    : m_nodesById(), m_lastId(INVALID_NODE_ID), m_lastNode(nullptr), m_foundById(), m_nodesByType(),
      m_queue(), m_nextId(NODE_ID_BASE), m_links(), m_linkCount(0), m_nodeChanges(0), m_spareBatches(),
      m_spareBatchesInUse(false)
{
}

Router::~Router()
{
    for (const auto& link : m_links)
        link.second->Detach(this);

    Vector<Node*> nodes;
    nodes.reserve(m_nodesById.size());
    for (const auto& entry : m_nodesById)
        nodes.push_back(entry.second);
    std::sort(nodes.begin(), nodes.end(), std::less<Node*>());
    for (Node* node : nodes)
        UnregisterNode(node);

    m_links.clear();
    m_spareBatches.clear();
    // boost's deque steps from its null block map when it never held a
    // message: only a used queue is cleared here, its destructor does the rest.
    if (!m_queue.empty())
        m_queue.clear();
    m_nodesByType.clear();
    m_nodesById.clear();
}

void Router::RegisterNode(Node* node)
{
    if (node == nullptr)
    {
        ReportFailedCheck("node != nullptr", VARN_SOURCE, __LINE__);
        return;
    }
    // A second registration would leave an entry behind that outlives the
    // node (only the newest one is removed when it goes).
    if (node->m_router != nullptr)
    {
        ReportFailedCheck("node->GetRouter() == nullptr", VARN_SOURCE, __LINE__);
        return;
    }

    // Asked once: the answer is the node's type for as long as it stays here.
    const uint64_t typeId = node->GetTypeId();
    ++m_nextId;
    node->m_id = m_nextId;
    node->m_type = typeId;
    node->m_router = this;
    m_nodesById.emplace(m_nextId, node);
    m_nodesByType[typeId].insert(node);
    ++m_nodeChanges;
}

void Router::UnregisterNode(Node* node)
{
    // Ids are unique within one router only: a node of another router must
    // not take this router's node of the same id with it.
    if (node == nullptr || node->m_router != this)
        return;

    const NodeId id = node->m_id;
    const uint64_t typeId = node->m_type;
    node->m_id = INVALID_NODE_ID;
    node->m_router = nullptr;
    node->m_type = UNREGISTERED_NODE_TYPE;

    m_nodesById.erase(id);
    if (m_lastId == id)
    {
        m_lastId = INVALID_NODE_ID;
        m_lastNode = nullptr;
    }
    m_foundById.Forget(id);
    const Map<uint64_t, NodeSet>::iterator type = m_nodesByType.find(typeId);
    if (type != m_nodesByType.end())
    {
        type->second.erase(node);
        if (type->second.empty())
            m_nodesByType.erase(type);
    }
    ++m_nodeChanges;
}

VARN_DELIVERS_INLINE void Router::Route(NodeId sender, NodeId receiver, Message& message)
{
    // The common case stays small enough to be taken into the dispatch
    // loop: a valid sender and a node id, most often the one of the message
    // before. The log line and the deliveries to many nodes are calls.
    if ((sender & NODE_ID_BIT) == 0 && enable_logs)
        [sender]() __attribute__((noinline, cold))
        {
            char text[96];
            std::snprintf(text, sizeof(text), "Msg routing system: sender id %" PRIu64 " is invalid", sender);
            Log(text, VARN_SOURCE, __LINE__);
        }();

    if ((receiver & NODE_ID_BIT) != 0 && receiver != INVALID_NODE_ID)
    {
        Node* node = receiver == m_lastId ? m_lastNode : nullptr;
        if (node == nullptr)
        {
            node = [this, receiver]() __attribute__((noinline)) -> Node*
            {
                Node* found = m_foundById.Find(receiver);
                if (found == nullptr)
                {
                    const Map<NodeId, Node*>::const_iterator entry = m_nodesById.find(receiver);
                    if (entry == m_nodesById.end())
                        return nullptr;
                    found = entry->second;
                    m_foundById.Store(receiver, found);
                }
                m_lastId = receiver;
                m_lastNode = found;
                return found;
            }();
            if (node == nullptr)
                return;
        }
        message.SetSender(sender);
        node->HandleMessage(message);
        return;
    }

    [this, sender, receiver, &message]() __attribute__((noinline))
    {
        if (receiver != ALL_NODES)
        {
            RouteToType(sender, receiver, message);
            return;
        }
        // Type by type in ascending order. The next type is looked up after
        // each one, because handlers may register and unregister nodes
        // meanwhile.
        Map<uint64_t, NodeSet>::const_iterator type = m_nodesByType.begin();
        while (type != m_nodesByType.end())
        {
            const uint64_t typeId = type->first;
            RouteToType(sender, typeId, message);
            type = m_nodesByType.upper_bound(typeId);
        }
    }();
}

void Router::RouteToType(NodeId sender, uint64_t typeId, Message& message)
{
    Map<uint64_t, NodeSet>::iterator type = m_nodesByType.find(typeId);
    if (type == m_nodesByType.end())
        return;
    NodeSet::iterator position = type->second.begin();
    while (position != type->second.end())
    {
        Node* const node = *position;
        const uint64_t changes = m_nodeChanges;
        // Before every delivery: a handler may have sent the same message on
        // with another sender.
        message.SetSender(sender);
        node->HandleMessage(message);
        if (m_nodeChanges == changes)
        {
            ++position;
            continue;
        }
        // A handler registered or unregistered nodes (perhaps this one, or the
        // last of the type): carry on after this node's address in the sets as
        // they are now.
        type = m_nodesByType.find(typeId);
        if (type == m_nodesByType.end())
            return;
        position = type->second.upper_bound(node);
    }
}

void Router::SendNow(NodeId sender, NodeId receiver, IntrusivePtr<Message> message)
{
    if (!message)
    {
        ReportFailedCheck("message != nullptr", VARN_SOURCE, __LINE__);
        return;
    }
    // Nothing for the links: delivered here alone, the parameter keeping the
    // message alive.
    if ((receiver & LINK_BYTE_MASK) == 0)
    {
        Route(sender, receiver, *message);
        return;
    }
    // What a dispatch of a queue holding only this record does: it is due.
    LinkBatches local;
    LinkBatches& batches = BorrowBatches(local);
    DispatchRecord(RoutableMessage{sender, receiver, std::move(message), 0.0f}, batches);
    PushBatches(batches);
}

void Router::Post(NodeId sender, NodeId receiver, IntrusivePtr<Message> message, float delay)
{
    // Checked here, so that no queue, this router's or another's, ever holds
    // a record without a message.
    if (!message)
    {
        ReportFailedCheck("message != nullptr", VARN_SOURCE, __LINE__);
        return;
    }
    // The caller's reference moves into the record: queuing adds no count.
    m_queue.push_back(RoutableMessage{sender, receiver, std::move(message), delay});
}

void Router::Update(float elapsed)
{
    PullFarLinks();
    DispatchQueue(elapsed, m_queue);
}

void Router::PullFarLinks()
{
    for (const auto& link : m_links)
    {
        const size_t before = m_queue.size();
        link.second->Pull(this, m_queue);
        const uint64_t arrivedThrough = link.first << LINK_BYTE_SHIFT;
        for (MessageQueue::iterator record = m_queue.begin() + static_cast<std::ptrdiff_t>(before);
             record != m_queue.end(); ++record)
        {
            record->m_senderId = (record->m_senderId & ~LINK_BYTE_MASK) | arrivedThrough;
            record->m_receiverId &= ~LINK_BYTE_MASK;
        }
    }
}

VARN_DELIVERS_INLINE void Router::DispatchQueue(float elapsed, MessageQueue& queue)
{
    LinkBatches local;
    LinkBatches& batches = BorrowBatches(local);
    for (size_t count = queue.size(); count > 0; --count)
    {
        // A handler that updates this router itself may have emptied it.
        if (queue.empty())
            break;
        // Taken out first, so that what handlers append to the queue while it
        // is delivered cannot move it; the record keeps its message alive.
        RoutableMessage record(std::move(queue.front()));
        queue.pop_front();
        record.m_eta -= elapsed;
        if (record.m_eta > 0.0f)
        {
            queue.push_back(std::move(record));
            continue;
        }
        if ((record.m_receiverId & LINK_BYTE_MASK) == 0)
            Route(record.m_senderId, record.m_receiverId, *record.m_msg);
        else
            DispatchRecord(std::move(record), batches);
    }
    PushBatches(batches);
}

inline void Router::DispatchRecord(RoutableMessage&& record, LinkBatches& batches)
{
    const NodeId receiver = record.m_receiverId;
    const uint64_t linkByte = receiver & LINK_BYTE_MASK;
    if (linkByte == 0)
    {
        Route(record.m_senderId, receiver, *record.m_msg);
        return;
    }
    if ((receiver & LINK_LOCAL) != 0)
        Route(record.m_senderId, receiver & LOW_32_BITS, *record.m_msg);

    // The record goes to the links with its receiver unchanged, link byte
    // included: the receiving routers clear it when they pull. The last
    // batch takes the record itself (and its reference); only further links
    // cost a copy.
    size_t last = m_links.size();
    for (size_t index = 0; index < m_links.size(); ++index)
    {
        const uint64_t linkBit = m_links[index].first << LINK_BYTE_SHIFT;
        if (linkByte != LINK_ALL && (linkByte & linkBit) == 0)
            continue;
        if (last != m_links.size())
            batches[last].push_back(record);
        if (batches.size() <= index)
            batches.resize(index + 1);
        last = index;
    }
    if (last != m_links.size())
        batches[last].push_back(std::move(record));
}

Router::LinkBatches& Router::BorrowBatches(LinkBatches& local)
{
    // Dispatches nest (a handler that sends at once during an update); only
    // the outermost one uses the router's own batches.
    if (m_spareBatchesInUse)
        return local;
    m_spareBatchesInUse = true;
    return m_spareBatches;
}

void Router::PushBatches(LinkBatches& batches)
{
    // An empty batch would change nothing in its link: it is not handed over.
    for (size_t index = 0; index < batches.size(); ++index)
    {
        if (batches[index].empty())
            continue;
        m_links[index].second->PushTaken(this, batches[index]);
        // Emptied for the next dispatch (the link may have taken the
        // records already); the storage stays.
        batches[index].clear();
    }
    if (&batches == &m_spareBatches)
        m_spareBatchesInUse = false;
}

uint64_t Router::AddFarLink(const IntrusivePtr<FarLink>& link)
{
    if (!link)
    {
        ReportFailedCheck("link != nullptr", VARN_SOURCE, __LINE__);
        return 0;
    }
    // An eighth link's bit would leave the link byte and alias other bits of
    // the addresses.
    if (m_linkCount >= MAX_FAR_LINKS)
    {
        ReportFailedCheck("link count <= 7", VARN_SOURCE, __LINE__);
        return 0;
    }
    ++m_linkCount;
    link->Attach(this);
    const uint64_t linkBit = uint64_t(1) << m_linkCount;
    // Each link gets a higher bit than the ones before: appending keeps the
    // table sorted.
    m_links.emplace_back(linkBit, link);
    return linkBit << LINK_BYTE_SHIFT;
}
} // namespace Cms
} // namespace Varn
