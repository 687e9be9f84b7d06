#pragma once
// Routed messages: the base of every message a router delivers, and the
// envelope that carries one between nodes. The queues of envelopes are in
// MessageQueue.h, the records' field lists in MessageFields.h.
#include "varn/RefCounter.h"
#include "varn/cms/Node.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeId.h"

#include <atomic>
#include <cstdint>

namespace Varn
{
namespace Cms
{
class Message : public SelfAwareType, public RefCounter
{
public:
    // Messages that declare no name of their own are routed as plain messages.
    VARN_SELF_AWARE_TYPE("Message")

    Message() noexcept = default;
    // A copy is a new message that keeps only the sender; nobody refers to it yet.
    Message(const Message& other) noexcept
        : SelfAwareType(other), RefCounter(), m_sender(other.m_sender.load(std::memory_order_relaxed))
    {
    }
    Message& operator=(const Message&) = delete;

    NodeId GetSender() const noexcept { return m_sender.load(std::memory_order_relaxed); }
    // Written by each router just before it delivers the message.
    void SetSender(NodeId sender) noexcept { m_sender.store(sender, std::memory_order_relaxed); }

private:
    // The invalid id until the message is delivered. A message that crosses a
    // far link is shared, not copied, so the routers of several threads may
    // write it at the same time: hence atomic. The routers that receive one
    // record over the same link bit write the same value (the origin's id,
    // tagged with that link), so their handlers read the sender they expect.
    std::atomic<NodeId> m_sender{INVALID_NODE_ID};
};

// A message on its way: who sent it, to whom, and when it is due.
struct RoutableMessage
{
    VARN_TYPE_NAME("RoutableMessage")

    uint64_t m_senderId = 0;
    uint64_t m_receiverId = 0;
    IntrusivePtr<Message> m_msg;
    float m_eta = 0.0f;
};

} // namespace Cms
} // namespace Varn
