#include "varn/cms/Node.h"

#include "varn/base/Errors.h"
#include "varn/cms/Message.h"
#include "varn/cms/Router.h"

#include <utility>

namespace Varn
{
namespace Cms
{
Node::Node() : m_id(INVALID_NODE_ID), m_type(UNREGISTERED_NODE_TYPE), m_router(nullptr), m_deliveries(nullptr)
{
}

Node::Node(const Node& other)
    : SelfAwareType(other), RefCounter(other), m_id(INVALID_NODE_ID), m_type(UNREGISTERED_NODE_TYPE),
      m_router(nullptr), m_handlers(), m_deliveries(nullptr)
{
    // Slots of its own: the copy's handlers are copies of the source's.
    for (const auto& list : other.m_handlers)
    {
        HandlerList& copy = m_handlers[list.first];
        copy.reserve(list.second.size());
        for (const SlotRef& slot : list.second)
            copy.emplace_back(slot.Get()->handler);
    }
}

Node::~Node()
{
    // A handler that destroys its own node: the deliveries still walking this
    // node's lists stop when that handler returns.
    for (Delivery* delivery = m_deliveries; delivery != nullptr; delivery = delivery->outer)
        delivery->nodeAlive = false;
    if (m_router != nullptr)
        m_router->UnregisterNode(this);
}

void Node::RegisterHandler(uint64_t messageTypeId, const Handler& handler)
{
    // Appending may move the list's storage; a delivery walking it reads the
    // list by position, so it still sees every handler, the new one last.
    m_handlers[messageTypeId].emplace_back(handler);
}

void Node::UnregisterHandlers(uint64_t messageTypeId)
{
    const HandlerMap::iterator list = m_handlers.find(messageTypeId);
    if (list == m_handlers.end())
        return;
    for (Delivery* delivery = m_deliveries; delivery != nullptr; delivery = delivery->outer)
    {
        if (delivery->messageTypeId == messageTypeId)
            delivery->listAlive = false;
    }
    m_handlers.erase(list);
}

bool Node::HasHandlers(uint64_t messageTypeId) const
{
    return m_handlers.find(messageTypeId) != m_handlers.end();
}

void Node::HandleMessage(Message& message)
{
    // The message's own class picks the list, whatever address it was sent to.
    const uint64_t messageTypeId = message.GetTypeId();
    const HandlerMap::iterator list = m_handlers.find(messageTypeId);
    if (list == m_handlers.end())
        return;

    Delivery delivery{messageTypeId, true, true, m_deliveries};
    m_deliveries = &delivery;
    // By position, with the end read again after every call: handlers added
    // meanwhile run in this delivery too. Lists of other types may change
    // freely (map entries stay where they are).
    for (size_t position = 0; position < list->second.size(); ++position)
    {
        // Held for the call, so the handler may change its own list or
        // destroy its node while it runs.
        HandlerSlot* const slot = list->second[position].Get();
        if (slot->handler.empty())
        {
            // Calling it would throw out of the router and end the program.
            if (enable_logs)
                Log("call to empty boost::function", VARN_SOURCE, __LINE__);
            continue;
        }
        {
            const SlotHold hold(slot);
            slot->handler(message);
        }
        if (!delivery.nodeAlive)
            return; // the node is gone: nothing of it may be touched
        if (!delivery.listAlive)
            break;
    }
    m_deliveries = delivery.outer;
}

void Node::Send(NodeId receiver, IntrusivePtr<Message> message)
{
    if (m_router != nullptr)
        m_router->SendNow(m_id, receiver, std::move(message));
}

void Node::Post(NodeId receiver, IntrusivePtr<Message> message, float delay)
{
    if (m_router != nullptr)
        m_router->Post(m_id, receiver, std::move(message), delay);
}

void Node::RegisterNode(Node* node)
{
    if (m_router == nullptr)
    {
        ReportFailedCheck("m_router != nullptr", VARN_SOURCE, __LINE__);
        return;
    }
    m_router->RegisterNode(node);
}

void Node::UnregisterNode(Node* node)
{
    if (m_router != nullptr)
        m_router->UnregisterNode(node);
}
} // namespace Cms
} // namespace Varn
