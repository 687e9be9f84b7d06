#include "varn/cms/Node.h"

#include "varn/base/Errors.h"
#include "varn/cms/Message.h"
#include "varn/cms/NodeHandler.h"
#include "varn/cms/Router.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstring>
#include <utility>

namespace Varn
{
namespace Cms
{
// The lists of one node, one per message type, each in registration order.
struct Node::HandlerTable
{
    // One registered handler in storage of its own. A delivery holds the
    // one it calls, so that the handler survives its list growing, being
    // dropped or the node going while it runs, and no handler is copied
    // per message. Nodes live on one thread: the count is a plain one.
    struct Slot
    {
        Handler handler;
        uint32_t holders;
        // For a plain callable: the function that calls its bytes and the
        // bytes inside the handler (which never moves: a slot stays where
        // it was made), so a delivery calls it at once rather than through
        // the handler's own call and check. Null for any other handler.
        void (*plainCall)(void* callable, Message& message);
        void* plainBytes;
    };
    // Holds one count of a slot; the slot goes with its last holder.
    class SlotRef
    {
    public:
        explicit SlotRef(const Handler& handler) : m_slot(new Slot{handler, 1, nullptr, nullptr}) {}
        explicit SlotRef(Handler&& handler) : m_slot(new Slot{std::move(handler), 1, nullptr, nullptr}) {}
        SlotRef(SlotRef&& other) noexcept : m_slot(other.m_slot) { other.m_slot = nullptr; }
        SlotRef& operator=(SlotRef&& other) noexcept
        {
            if (&other != this)
            {
                Release(m_slot);
                m_slot = other.m_slot;
                other.m_slot = nullptr;
            }
            return *this;
        }
        SlotRef(const SlotRef&) = delete;
        SlotRef& operator=(const SlotRef&) = delete;
        ~SlotRef() { Release(m_slot); }

        Slot* Get() const { return m_slot; }
        static void Release(Slot* slot)
        {
            if (slot != nullptr && --slot->holders == 0)
                delete slot;
        }

    private:
        Slot* m_slot;
    };
    // One more holder of a slot for its own lifetime (a call in progress).
    class SlotHold
    {
    public:
        explicit SlotHold(Slot* slot) : m_slot(slot) { ++m_slot->holders; }
        ~SlotHold() { SlotRef::Release(m_slot); }
        SlotHold(const SlotHold&) = delete;
        SlotHold& operator=(const SlotHold&) = delete;

    private:
        Slot* m_slot;
    };
    using List = Vector<SlotRef>;

    // A plain callable's bytes as the function object a Handler holds: two
    // sizes, so that the small ones (a lambda capturing `this`) sit inside
    // the Handler without an allocation of their own.
    template <size_t BYTES>
    struct PlainCall
    {
        void (*call)(void* callable, Message& message);
        alignas(void*) unsigned char bytes[BYTES];

        void operator()(Message& message) { call(bytes, message); }
    };
    template <size_t BYTES>
    static Handler MakeHandler(const PlainHandler& plain)
    {
        PlainCall<BYTES> call{plain.call, {}};
        std::memcpy(call.bytes, plain.bytes, plain.size);
        return Handler(call);
    }

    // Lets a delivery call the slot's plain callable directly, when it holds one.
    template <size_t BYTES>
    static bool BindPlainCall(Slot& slot);
    static void BindPlainCall(const SlotRef& ref);

    // The list of the type delivered last: a node mostly receives the same
    // message type many times in a row, so most deliveries skip the map.
    // Lists stay where they are in the map until erased, and erasing the
    // cached one clears this. The map stays the record of the lists.
    List* Find(uint64_t messageTypeId)
    {
        if (cachedList != nullptr && cachedType == messageTypeId)
            return cachedList;
        const auto list = lists.find(messageTypeId);
        if (list == lists.end())
            return nullptr;
        cachedType = messageTypeId;
        cachedList = &list->second;
        return cachedList;
    }

    Map<uint64_t, List> lists;
    uint64_t cachedType = 0;
    List* cachedList = nullptr;
};

template <size_t BYTES>
bool Node::HandlerTable::BindPlainCall(Slot& slot)
{
    PlainCall<BYTES>* const call = slot.handler.template target<PlainCall<BYTES>>();
    if (call == nullptr)
        return false;
    slot.plainCall = call->call;
    slot.plainBytes = call->bytes;
    return true;
}

void Node::HandlerTable::BindPlainCall(const SlotRef& ref)
{
    // The handler holds one of the two call objects when it was made from a
    // plain callable (or is a copy of one that was); its bytes are the callable's.
    Slot& slot = *ref.Get();
    if (!BindPlainCall<PLAIN_HANDLER_BYTES - sizeof(void*)>(slot))
        BindPlainCall<PLAIN_HANDLER_BYTES>(slot);
}

// One delivery in progress on a node. A handler may drop its own list or
// destroy the node; the delivery learns of it here and stops instead of
// walking freed memory. Deliveries nest (a handler that sends to its own
// node), so they form a chain from the innermost one.
struct Node::Delivery
{
    uint64_t messageTypeId;
    bool nodeAlive;
    bool listAlive;
    Delivery* outer;
};

Node::Node()
    : m_id(INVALID_NODE_ID), m_type(UNREGISTERED_NODE_TYPE), m_router(nullptr), m_handlers(nullptr),
      m_deliveries(nullptr)
{
}

Node::Node(const Node& other)
    : SelfAwareType(other), RefCounter(other), m_id(INVALID_NODE_ID), m_type(UNREGISTERED_NODE_TYPE),
      m_router(nullptr), m_handlers(nullptr), m_deliveries(nullptr)
{
    if (other.m_handlers == nullptr)
        return;
    // Slots of its own: the copy's handlers are copies of the source's.
    m_handlers = new HandlerTable();
    for (const auto& list : other.m_handlers->lists)
    {
        HandlerTable::List& copy = m_handlers->lists[list.first];
        copy.reserve(list.second.size());
        for (const HandlerTable::SlotRef& slot : list.second)
        {
            copy.emplace_back(slot.Get()->handler);
            HandlerTable::BindPlainCall(copy.back());
        }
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
    // A handler still running holds its own slot: only the lists go here.
    delete m_handlers;
}

void Node::RegisterHandler(uint64_t messageTypeId, const Handler& handler)
{
    if (m_handlers == nullptr)
        m_handlers = new HandlerTable();
    // Appending may move the list's storage; a delivery walking it reads the
    // list by position, so it still sees every handler, the new one last.
    m_handlers->lists[messageTypeId].emplace_back(handler);
}

void Node::RegisterPlainHandler(uint64_t messageTypeId, const PlainHandler& plain)
{
    constexpr size_t SMALL = PLAIN_HANDLER_BYTES - sizeof(void*);
    static_assert(sizeof(HandlerTable::PlainCall<SMALL>) <= sizeof(boost::detail::function::function_buffer),
                  "a small plain handler fits inside its Handler");
    if (plain.call == nullptr)
    {
        RegisterHandler(messageTypeId, Handler());
        return;
    }
    if (m_handlers == nullptr)
        m_handlers = new HandlerTable();
    HandlerTable::List& list = m_handlers->lists[messageTypeId];
    list.emplace_back(plain.size <= SMALL ? HandlerTable::MakeHandler<SMALL>(plain)
                                          : HandlerTable::MakeHandler<PLAIN_HANDLER_BYTES>(plain));
    HandlerTable::BindPlainCall(list.back());
}

void Node::UnregisterHandlers(uint64_t messageTypeId)
{
    if (m_handlers == nullptr)
        return;
    const auto list = m_handlers->lists.find(messageTypeId);
    if (list == m_handlers->lists.end())
        return;
    for (Delivery* delivery = m_deliveries; delivery != nullptr; delivery = delivery->outer)
    {
        if (delivery->messageTypeId == messageTypeId)
            delivery->listAlive = false;
    }
    if (m_handlers->cachedList == &list->second)
        m_handlers->cachedList = nullptr;
    m_handlers->lists.erase(list);
}

bool Node::HasHandlers(uint64_t messageTypeId) const
{
    return m_handlers != nullptr && m_handlers->lists.find(messageTypeId) != m_handlers->lists.end();
}

void Node::HandleMessage(Message& message)
{
    // The message's own class picks the list, whatever address it was sent to.
    if (m_handlers == nullptr)
        return;
    const uint64_t messageTypeId = message.GetTypeId();
    HandlerTable::List* const list = m_handlers->Find(messageTypeId);
    if (list == nullptr)
        return;

    Delivery delivery{messageTypeId, true, true, m_deliveries};
    m_deliveries = &delivery;
    // By position, with the end read again after every call: handlers added
    // meanwhile run in this delivery too. Lists of other types may change
    // freely (map entries stay where they are).
    for (size_t position = 0; position < list->size(); ++position)
    {
        // Held for the call, so the handler may change its own list or
        // destroy its node while it runs.
        HandlerTable::Slot* const slot = (*list)[position].Get();
        if (slot->plainCall != nullptr)
        {
            const HandlerTable::SlotHold hold(slot);
            slot->plainCall(slot->plainBytes, message);
        }
        else if (slot->handler.empty())
        {
            // Calling it would throw out of the router and end the program.
            if (enable_logs)
                Log("call to empty boost::function", VARN_SOURCE, __LINE__);
            continue;
        }
        else
        {
            const HandlerTable::SlotHold hold(slot);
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
