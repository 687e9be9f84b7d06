// The callables a node registers as handlers: small ones kept as their bytes
// (lambdas, member functions, function pointers), any other through a
// Handler; each called in registration order, copied with the node, and an
// empty one skipped.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "varn/cms/Message.h"
#include "varn/cms/NodeHandler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Varn::Cms::Message;
using Varn::Cms::Node;

using HandlerJournal = std::vector<std::string>;

// Routed under a name the router tests use too.
class HandledMsg : public Message
{
public:
    VARN_SELF_AWARE_TYPE("ImpactMsg")
    explicit HandledMsg(int value) : m_value(value) {}
    int m_value;
};
const uint64_t HANDLED = Varn::GetTypeId<HandledMsg>();

// A base before the node, so that the owner's member functions are reached
// through an adjusted `this`, and a virtual one overridden below.
struct HandlerSideBase
{
    virtual ~HandlerSideBase() = default;
    int m_sideData = 7;
};

class HandlerOwner : public HandlerSideBase, public Node
{
public:
    HandlerOwner(std::string name, HandlerJournal& journal) : m_name(std::move(name)), m_journal(&journal) {}

    void RegisterMembers()
    {
        AddMessageHandler(HANDLED, &HandlerOwner::OnHandled);
        AddMessageHandler(HANDLED, &HandlerOwner::OnHandledVirtual);
    }
    void OnHandled(HandledMsg& message)
    {
        m_journal->push_back(m_name + " member " + std::to_string(message.m_value + m_sideData));
    }
    virtual void OnHandledVirtual(HandledMsg& message)
    {
        m_journal->push_back(m_name + " base " + std::to_string(message.m_value));
    }

    std::string m_name;
    HandlerJournal* m_journal;
};

class HandlerOwnerOverride : public HandlerOwner
{
public:
    using HandlerOwner::HandlerOwner;
    void OnHandledVirtual(HandledMsg& message) override
    {
        m_journal->push_back(m_name + " override " + std::to_string(message.m_value));
    }
};

HandlerJournal* g_handlerJournal = nullptr;
void HandledByFunction(Message& message)
{
    g_handlerJournal->push_back("function " + std::to_string(static_cast<HandledMsg&>(message).m_value));
}

void Deliver(Node& node, int value)
{
    HandledMsg message(value);
    node.HandleMessage(message);
}

// What stays out of the function library's machinery in the registering
// source, and what goes through it.
struct ThreePointers
{
    void* a;
    void* b;
    void* c;
    void operator()(Message&) const {}
};
struct FourPointers
{
    void* a[4];
    void operator()(Message&) const {}
};
static_assert(Node::IsPlainHandler<void (*)(Message&)>::value, "a function pointer");
static_assert(Node::IsPlainHandler<ThreePointers>::value, "a member function with its object");
static_assert(!Node::IsPlainHandler<FourPointers>::value, "too large");
static_assert(!Node::IsPlainHandler<std::shared_ptr<int>>::value, "not callable");
static_assert(!Node::IsPlainHandler<Node::Handler>::value, "a Handler already");

// Every form on one list: called in registration order, a mutable lambda's
// state kept between calls, captured values intact whatever their size.
TEST(NodeHandlerTest, EveryFormRunsInRegistrationOrder)
{
    HandlerJournal journal;
    g_handlerJournal = &journal;
    HandlerOwnerOverride owner("owner", journal);

    owner.RegisterHandler(HANDLED, [&journal](Message& message)
                          { journal.push_back("ref " + std::to_string(static_cast<HandledMsg&>(message).m_value)); });
    owner.RegisterMembers();
    owner.RegisterHandler(HANDLED, &HandledByFunction);
    int calls = 0;
    owner.RegisterHandler(HANDLED, [&journal, calls](Message&) mutable
                          { journal.push_back("mutable " + std::to_string(++calls)); });
    int64_t first = 0x1122334455667788;
    int64_t second = -3;
    owner.RegisterHandler(HANDLED, [&journal, first, second](Message&)
                          { journal.push_back(std::to_string(first) + " " + std::to_string(second)); });
    const std::string word = "string";
    owner.RegisterHandler(HANDLED, [&journal, word](Message&) { journal.push_back(word); });
    const Node::Handler handler = [&journal](Message&) { journal.push_back("handler"); };
    owner.RegisterHandler(HANDLED, handler);

    Deliver(owner, 1);
    Deliver(owner, 2);
    EXPECT_EQ(journal, (HandlerJournal{"ref 1", "owner member 8", "owner override 1", "function 1", "mutable 1",
                                       "1234605616436508552 -3", "string", "handler", "ref 2", "owner member 9",
                                       "owner override 2", "function 2", "mutable 2", "1234605616436508552 -3",
                                       "string", "handler"}));
    EXPECT_EQ(calls, 0); // the registered copy counts, not the local
}

// A copied node calls handlers bound to its source; each keeps a mutable
// lambda's state as it was when copied.
TEST(NodeHandlerTest, ACopyKeepsTheSourcesBindings)
{
    HandlerJournal journal;
    HandlerOwner owner("source", journal);
    owner.RegisterMembers();
    owner.RegisterHandler(HANDLED, [&journal, calls = 0](Message&) mutable
                          { journal.push_back("mutable " + std::to_string(++calls)); });
    Deliver(owner, 1);

    Node copy(owner);
    journal.clear();
    Deliver(copy, 2);
    EXPECT_EQ(journal, (HandlerJournal{"source member 9", "source base 2", "mutable 2"}));
    journal.clear();
    Deliver(owner, 3);
    EXPECT_EQ(journal, (HandlerJournal{"source member 10", "source base 3", "mutable 2"}));

    // A node that never had a handler copies as one without any.
    const Node bare;
    Node bareCopy(bare);
    EXPECT_FALSE(bareCopy.HasHandlers(HANDLED));
    Deliver(bareCopy, 4);
    bareCopy.UnregisterHandlers(HANDLED);
    EXPECT_FALSE(bareCopy.HasHandlers(HANDLED));
}

// A null function is an empty handler: skipped with the function library's
// message, the rest of the list still called.
TEST(NodeHandlerTest, ANullFunctionIsAnEmptyHandler)
{
    HandlerJournal journal;
    g_handlerJournal = &journal;
    Node node;
    void (*none)(Message&) = nullptr;
    node.RegisterHandler(HANDLED, none);
    node.RegisterHandler(HANDLED, &HandledByFunction);
    EXPECT_TRUE(node.HasHandlers(HANDLED));
    const std::string before = VarnTest::LogText();
    Deliver(node, 5);
    EXPECT_EQ(journal, (HandlerJournal{"function 5"}));
    EXPECT_NE(VarnTest::LogSince(before).find("call to empty boost::function"), std::string::npos);
}
} // namespace
