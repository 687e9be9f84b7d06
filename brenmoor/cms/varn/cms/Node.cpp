#include "varn/cms/Node.h"

namespace Varn
{
namespace Cms
{
Node::Node() : m_id(INVALID_NODE_ID), m_type(UNREGISTERED_NODE_TYPE), m_router(nullptr) {}

Node::Node(const Node& other)
    : SelfAwareType(other), RefCounter(other), m_id(INVALID_NODE_ID), m_type(UNREGISTERED_NODE_TYPE),
      m_router(nullptr)
{
}

Node::~Node()
{
    if (m_router != nullptr)
        LeaveRouter();
}

void Node::LeaveRouter()
{
    // Routers are the only writers of m_router, and the router's unregistration
    // (which also resets the id, the type and the router) is called from here.
    // No router registers nodes yet, so this is never reached.
}
} // namespace Cms
} // namespace Varn
