#pragma once
// The base of everything that receives routed messages.
//
// A node is addressed by the id its router gives it at registration. Until a
// router registers it, a node carries the invalid id, the unregistered type
// and no router; only a router writes these three fields.
#include "varn/RefCounter.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Varn
{
namespace Cms
{
class Router;

// A node id or a receiver address.
using NodeId = uint64_t;

// The id of a node no router has registered, and the sender of a message not
// delivered yet.
constexpr NodeId INVALID_NODE_ID = 0xB000000000000000ull;
// The type field of a node no router has registered (never an address).
constexpr uint64_t UNREGISTERED_NODE_TYPE = 0x1000000000000000ull;

class Node : public SelfAwareType, public RefCounter
{
public:
    Node();
    // Leaves the router that registered the node, so that it never delivers
    // to a destroyed node.
    ~Node() override;
    // A copy is a new node: no router knows it yet.
    Node(const Node& other);
    Node& operator=(const Node&) = delete;

    // Classes that declare no name of their own are routed as plain nodes.
    VARN_SELF_AWARE_TYPE("Node")

    NodeId GetId() const { return m_id; }
    // The type id captured at registration, zero-extended.
    uint64_t GetType() const { return m_type; }
    // The router the node is registered with; null while not registered.
    Router* GetRouter() const { return m_router; }

private:
    // Asks the router to forget this node; runs only for a registered node.
    void LeaveRouter();

    NodeId m_id;
    uint64_t m_type;
    // Not owning.
    Router* m_router;
};
} // namespace Cms
} // namespace Varn
