#pragma once
// The base of everything that receives routed messages.
//
// A node is addressed by the id its router gives it at registration. Until a
// router registers it, a node carries the invalid id, the unregistered type
// and no router; only a router writes these three fields.
//
// Addresses (NodeId values as receivers):
// - bit 62 set: one node id (each router counts its ids up from
//   NODE_ID_BASE, so ids are unique within one router only);
// - bit 62 clear: the low 32 bits name a node type id (every node of that
//   type), ALL_NODES every node;
// - the link byte (bits 32-39): LINK_LOCAL delivers here, the higher bits
//   send over the router's far links (LINK_ALL: here and over every link).
//   As a sender, the link byte names the link the message arrived through.
#include "varn/RefCounter.h"
#include "varn/serialization/SelfAwareType.h"

#include <boost/function/function_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace Varn
{
namespace Cms
{
class Message;
class Router;

// A node id or a receiver address.
using NodeId = uint64_t;

// The id of a node no router has registered, and the sender of a message not
// delivered yet.
constexpr NodeId INVALID_NODE_ID = 0xB000000000000000ull;
// The type field of a node no router has registered (never an address).
constexpr uint64_t UNREGISTERED_NODE_TYPE = 0x1000000000000000ull;
// Where every router starts counting; its first node gets this plus one.
constexpr NodeId NODE_ID_BASE = 0x4000000000000000ull;
// The bit that marks a node id in an address.
constexpr NodeId NODE_ID_BIT = 0x4000000000000000ull;
// As a receiver: every node registered with the delivering router.
constexpr NodeId ALL_NODES = 0xFFFFFFFFull;
// The link byte of an address and its values.
constexpr NodeId LINK_BYTE_MASK = 0xFF00000000ull;
constexpr NodeId LINK_LOCAL = 0x100000000ull;
constexpr NodeId LINK_ALL = 0xFF00000000ull;

class Node : public SelfAwareType, public RefCounter
{
public:
    // Called with the delivered message; registrants bind a member function
    // that takes their concrete message class and register it under that
    // class's type id. A source that makes or passes one of these includes
    // "varn/cms/NodeHandler.h"; a lambda or function that copies as plain
    // bytes (see RegisterHandler below) needs no more than this header.
    using Handler = boost::function<void(Message&)>;

    // The largest plain callable RegisterHandler takes as bytes: a member
    // function pointer with its object.
    static constexpr size_t PLAIN_HANDLER_BYTES = 3 * sizeof(void*);

    // Whether RegisterHandler takes the callable as bytes: copied and
    // destroyed trivially, small enough, called as `callable(message)`, and
    // not a Handler already (which is never completed here).
    template <class Plain>
    struct IsPlainHandler
        : std::conjunction<std::negation<std::is_same<Plain, Handler>>, std::negation<std::is_member_pointer<Plain>>,
                           std::is_trivially_copyable<Plain>,
                           std::bool_constant<sizeof(Plain) <= PLAIN_HANDLER_BYTES &&
                                              alignof(Plain) <= alignof(void*)>,
                           std::is_invocable<Plain&, Message&>>
    {
    };

    Node();
    // Leaves the router that registered the node, so that it never delivers
    // to a destroyed node.
    ~Node() override;
    // A copy has the source's handlers (still bound to whatever they were
    // bound to) but no registration: no router knows it yet.
    Node(const Node& other);
    Node& operator=(const Node&) = delete;

    // Classes that declare no name of their own are routed as plain nodes.
    VARN_SELF_AWARE_TYPE("Node")

    NodeId GetId() const { return m_id; }
    // The type id captured at registration, zero-extended.
    uint64_t GetType() const { return m_type; }
    // The router the node is registered with; null while not registered.
    Router* GetRouter() const { return m_router; }

    // Appends the handler to the list of the message type; the same handler
    // registered twice is called twice. Works registered or not.
    void RegisterHandler(uint64_t messageTypeId, const Handler& handler);
    // The same for a callable that copies as plain bytes and fits
    // PLAIN_HANDLER_BYTES: a lambda that captures `this`, a few pointers,
    // references or numbers, or a function pointer. Its handler is made in
    // Node.cpp, so a source that registers one does not compile the function
    // library's machinery for it. Any other callable converts to a Handler
    // (include "varn/cms/NodeHandler.h").
    template <class Callable, class = std::enable_if_t<IsPlainHandler<std::decay_t<Callable>>::value>>
    void RegisterHandler(uint64_t messageTypeId, Callable&& callable)
    {
        using Plain = std::decay_t<Callable>;
        PlainHandler plain;
        plain.call = &CallPlain<Plain>;
        if constexpr (std::is_pointer<Plain>::value)
        {
            // A null function registers an empty handler, as a Handler made
            // from it would be.
            if (callable == nullptr)
                plain.call = nullptr;
        }
        plain.size = sizeof(Plain);
        ::new (static_cast<void*>(plain.bytes)) Plain(std::forward<Callable>(callable));
        RegisterPlainHandler(messageTypeId, plain);
    }
    // Registers a member function of the node's own class for the messages
    // of the type: appended to the type's list like RegisterHandler.
    template <class Owner, class Msg>
    void AddMessageHandler(uint64_t messageTypeId, void (Owner::*handler)(Msg&))
    {
        Owner* owner = static_cast<Owner*>(this);
        RegisterHandler(messageTypeId, [owner, handler](Message& message)
                        { (owner->*handler)(static_cast<Msg&>(message)); });
    }
    // Drops the whole list of the message type, if there is one.
    void UnregisterHandlers(uint64_t messageTypeId);
    bool HasHandlers(uint64_t messageTypeId) const;

    // Delivers one message to this node's handlers of the message's own type,
    // in registration order. Called by the router.
    void HandleMessage(Message& message);

    // Delivers at once through the node's router, with the node's id as the
    // sender; without a router nothing happens.
    void Send(NodeId receiver, IntrusivePtr<Message> message);
    // Queues the message in the node's router for an update at least `delay`
    // seconds later; without a router nothing happens.
    void Post(NodeId receiver, IntrusivePtr<Message> message, float delay = 0.0f);

    // Registers another node with this node's router; this node must be
    // registered itself.
    void RegisterNode(Node* node);
    // Unregisters another node from this node's router, if it has one.
    void UnregisterNode(Node* node);

private:
    friend class Router;

    // A plain callable's bytes and the function that calls them.
    struct PlainHandler
    {
        void (*call)(void* callable, Message& message);
        size_t size;
        alignas(void*) unsigned char bytes[PLAIN_HANDLER_BYTES];
    };
    template <class Plain>
    static void CallPlain(void* callable, Message& message)
    {
        (*static_cast<Plain*>(callable))(message);
    }
    void RegisterPlainHandler(uint64_t messageTypeId, const PlainHandler& plain);

    // The handler lists by message type (defined in Node.cpp); null until a
    // handler is registered.
    struct HandlerTable;
    // One delivery in progress on this node (defined in Node.cpp).
    struct Delivery;

    NodeId m_id;
    uint64_t m_type;
    // Not owning.
    Router* m_router;
    // Owned.
    HandlerTable* m_handlers;
    // The innermost delivery in progress; null when there is none.
    Delivery* m_deliveries;
};
} // namespace Cms
} // namespace Varn
