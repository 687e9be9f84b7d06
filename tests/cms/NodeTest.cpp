// The routing node base before any router registers it.
#include <gtest/gtest.h>

#include "varn/HashString.h"
#include "varn/app/AppMsm.h"
#include "varn/app/AppState.h"
#include "varn/cms/Node.h"

namespace
{
using Varn::Cms::Node;

class PlainNode : public Node
{
};

class NamedNode : public Node
{
public:
    VARN_SELF_AWARE_TYPE("Message")
};

// Fresh and copied nodes carry no registration; classes without a name of
// their own, the application states and their state machine among them,
// answer "Node".
TEST(NodeTest, UnregisteredAndNamedNode)
{
    Node node;
    const Node copy(node);
    Varn::AppState state;
    Varn::AppMsm msm;
    PlainNode plain;
    const Node* const nodes[] = {&node, &copy, &plain, &state, &msm};
    for (const Node* n : nodes)
    {
        EXPECT_EQ(n->GetId(), 0xB000000000000000ull);
        EXPECT_EQ(n->GetType(), 0x1000000000000000ull);
        EXPECT_EQ(n->GetRouter(), nullptr);
        EXPECT_STREQ(n->GetTypeName(), "Node");
        EXPECT_EQ(n->GetTypeId(), 0x3468032Du);
        EXPECT_EQ(n->GetTypeId(), Varn::HashString("Node"));
    }
    EXPECT_EQ(copy.GetRefCount(), 0);

    NamedNode named;
    const Node& asNode = named;
    EXPECT_STREQ(asNode.GetTypeName(), "Message");
    EXPECT_EQ(asNode.GetTypeId(), Varn::HashString("Message"));
}
} // namespace
