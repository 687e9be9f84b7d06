// Routing nodes and the message router on one thread: ids, handlers, immediate
// and queued delivery, delays, broadcasts, and nodes that change while a
// delivery walks them.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/cms/DirectFarLink.h"
#include "varn/cms/NodeHandler.h"
#include "varn/cms/Router.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Varn::IntrusivePtr;
using Varn::Cms::ALL_NODES;
using Varn::Cms::INVALID_NODE_ID;
using Varn::Cms::Message;
using Varn::Cms::Node;
using Varn::Cms::NodeId;
using Varn::Cms::Router;

using Journal = std::vector<std::string>;

class ImpactMsg : public Message
{
public:
    VARN_SELF_AWARE_TYPE("ImpactMsg")

    explicit ImpactMsg(int value = 0) : m_value(value) {}
    ~ImpactMsg() override { ++s_destroyed; }

    int m_value;
    static int s_destroyed;
};
int ImpactMsg::s_destroyed = 0;

class ArrivedMsg : public Message
{
public:
    VARN_SELF_AWARE_TYPE("ArrivedMsg")
};

const uint64_t IMPACT = Varn::GetTypeId<ImpactMsg>();
const uint64_t NODE_TYPE = Varn::HashString("Node");

// Writes "<name>:<value>" for every ImpactMsg it gets and keeps the senders.
class Recorder : public Node
{
public:
    Recorder(std::string name, Journal& journal) : m_name(std::move(name)), m_journal(&journal)
    {
        RegisterHandler(IMPACT, [this](Message& message) { Record(message); });
    }

    void Record(Message& message)
    {
        m_journal->push_back(m_name + ":" + std::to_string(static_cast<ImpactMsg&>(message).m_value));
        m_senders.push_back(message.GetSender());
    }

    std::string m_name;
    Journal* m_journal;
    std::vector<NodeId> m_senders;
};

class SystemRecorder : public Recorder
{
public:
    using Recorder::Recorder;
    VARN_SELF_AWARE_TYPE("EntitySystem")
};

class HudRecorder : public Recorder
{
public:
    using Recorder::Recorder;
    VARN_SELF_AWARE_TYPE("HudManager")
};

IntrusivePtr<Message> Impact(int value)
{
    return IntrusivePtr<Message>(new ImpactMsg(value));
}

// Failed checks are recorded and the check site goes on.
std::vector<std::string> g_checks;
int32_t RecordCheck(int32_t, const char* message, const char*, const char*, int32_t)
{
    g_checks.push_back(message != nullptr ? message : "");
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

class RouterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_checks.clear();
        m_previousHook = Varn::DeveloperBox::SetTestHook(&RecordCheck);
        ImpactMsg::s_destroyed = 0;
    }
    void TearDown() override { Varn::DeveloperBox::SetTestHook(m_previousHook); }

    Varn::DeveloperBox::TestHook m_previousHook = nullptr;
    Journal m_journal;
};

TEST_F(RouterTest, IdsCountUpPerRouterAndAreNeverReused)
{
    EXPECT_EQ(INVALID_NODE_ID, 0xB000000000000000ull);
    Router first;
    Router second;
    Recorder a("a", m_journal);
    Recorder b("b", m_journal);
    SystemRecorder c("c", m_journal);
    SystemRecorder d("d", m_journal);

    first.RegisterNode(&a);
    a.RegisterNode(&b); // through a registered node: the same router
    second.RegisterNode(&c);
    second.RegisterNode(&d);
    EXPECT_EQ(a.GetId(), 0x4000000000000001ull);
    EXPECT_EQ(b.GetId(), 0x4000000000000002ull);
    EXPECT_EQ(c.GetId(), 0x4000000000000001ull); // every router starts afresh
    EXPECT_EQ(d.GetId(), 0x4000000000000002ull);
    EXPECT_EQ(a.GetType(), NODE_TYPE); // no name of its own: "Node"
    EXPECT_EQ(c.GetType(), uint64_t(Varn::HashString("EntitySystem")));
    EXPECT_EQ(b.GetRouter(), &first);
    EXPECT_EQ(c.GetRouter(), &second);

    // Another router's node of the same id is not this router's to drop.
    first.UnregisterNode(&d);
    EXPECT_EQ(d.GetRouter(), &second);
    second.SendNow(INVALID_NODE_ID, d.GetId(), Impact(1));
    EXPECT_EQ(m_journal, (Journal{"d:1"}));

    b.UnregisterNode(&a);
    EXPECT_EQ(a.GetId(), INVALID_NODE_ID);
    EXPECT_EQ(a.GetType(), 0x1000000000000000ull);
    EXPECT_EQ(a.GetRouter(), nullptr);
    first.RegisterNode(&a);
    EXPECT_EQ(a.GetId(), 0x4000000000000003ull);
    first.SendNow(INVALID_NODE_ID, 0x4000000000000001ull, Impact(2)); // a's old id: nobody
    EXPECT_EQ(m_journal, (Journal{"d:1"}));
}

TEST_F(RouterTest, UnregisteredNodesNeitherSendNorReceive)
{
    Router router;
    Recorder target("target", m_journal);
    router.RegisterNode(&target);
    Recorder loose("loose", m_journal);
    EXPECT_EQ(loose.GetId(), INVALID_NODE_ID);
    loose.Send(target.GetId(), Impact(1));
    loose.Post(target.GetId(), Impact(2), 0.0f);
    router.Update(1.0f);
    EXPECT_TRUE(m_journal.empty());
    EXPECT_EQ(ImpactMsg::s_destroyed, 2); // released on return either way

    // A copy keeps the handlers (bound to the source) but no registration.
    router.RegisterNode(&loose);
    const Recorder copy(loose);
    EXPECT_EQ(copy.GetId(), INVALID_NODE_ID);
    EXPECT_EQ(copy.GetType(), 0x1000000000000000ull);
    EXPECT_EQ(copy.GetRouter(), nullptr);
    EXPECT_TRUE(copy.HasHandlers(IMPACT));
    Recorder registeredCopy(loose);
    router.RegisterNode(&registeredCopy);
    registeredCopy.Send(registeredCopy.GetId(), Impact(3));
    EXPECT_EQ(m_journal, (Journal{"loose:3"}));
}

// The router remembers the node it found last by id: a node that leaves, or
// goes, must not be reached through that memory, sent or posted.
TEST_F(RouterTest, ANodeThatLeftIsNotReachedByItsOldId)
{
    Router router;
    Recorder sender("sender", m_journal);
    router.RegisterNode(&sender);
    Recorder target("target", m_journal);
    router.RegisterNode(&target);
    std::optional<Recorder> gone;
    gone.emplace("gone", m_journal);
    router.RegisterNode(&*gone);

    const NodeId oldId = target.GetId();
    const NodeId goneId = gone->GetId();
    sender.Send(oldId, Impact(1));
    router.UnregisterNode(&target);
    sender.Send(oldId, Impact(2));
    sender.Post(oldId, Impact(3), 0.0f);
    router.Update(0.0f);

    sender.Send(goneId, Impact(4));
    gone.reset();
    sender.Send(goneId, Impact(5));
    sender.Post(goneId, Impact(6), 0.0f);
    router.Update(0.0f);

    // Registered again under a new id: the old one still reaches nobody.
    router.RegisterNode(&target);
    EXPECT_NE(target.GetId(), oldId);
    sender.Send(oldId, Impact(7));
    sender.Send(target.GetId(), Impact(8));
    EXPECT_EQ(m_journal, (Journal{"target:1", "gone:4", "target:8"}));
    EXPECT_EQ(ImpactMsg::s_destroyed, 8);
}

// Far apart ids may share the router's memory of nodes found by id: each id
// still reaches its own node, and a node that left is not reached through the
// other's.
TEST_F(RouterTest, IdsFarApartEachReachTheirOwnNode)
{
    Router router;
    Recorder sender("sender", m_journal);
    router.RegisterNode(&sender);
    Recorder first("first", m_journal);
    router.RegisterNode(&first);
    sender.Send(first.GetId(), Impact(1));
    for (const int gap : {4095, 8191, 65535})
    {
        SCOPED_TRACE(gap);
        Recorder second("second", m_journal);
        while (router.RegisterNode(&second), second.GetId() - first.GetId() < static_cast<NodeId>(gap) + 1)
            router.UnregisterNode(&second);
        m_journal.clear();
        sender.Send(second.GetId(), Impact(2));
        sender.Send(first.GetId(), Impact(3));
        sender.Post(second.GetId(), Impact(4), 0.0f);
        router.Update(0.0f);
        const NodeId secondId = second.GetId();
        router.UnregisterNode(&second);
        sender.Send(secondId, Impact(5));
        sender.Send(first.GetId(), Impact(6));
        EXPECT_EQ(m_journal, (Journal{"second:2", "first:3", "second:4", "first:6"}));
    }
    const NodeId firstId = first.GetId();
    router.UnregisterNode(&first);
    m_journal.clear();
    sender.Send(firstId, Impact(7));
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(RouterTest, MisuseIsAFailedCheckAndChangesNothing)
{
    Router router;
    Router other;
    Recorder node("node", m_journal);
    Recorder loose("loose", m_journal);
    router.RegisterNode(nullptr);
    router.RegisterNode(&node);
    router.RegisterNode(&node);
    other.RegisterNode(&node);
    loose.RegisterNode(&node); // the asking node is not registered
    router.SendNow(node.GetId(), node.GetId(), nullptr);
    router.Post(node.GetId(), node.GetId(), nullptr, 0.0f);
    EXPECT_EQ(router.AddFarLink(nullptr), 0u);
    EXPECT_EQ(g_checks,
              (std::vector<std::string>{"node != nullptr", "node->GetRouter() == nullptr",
                                        "node->GetRouter() == nullptr", "m_router != nullptr",
                                        "message != nullptr", "message != nullptr", "link != nullptr"}));
    EXPECT_EQ(node.GetId(), 0x4000000000000001ull);
    EXPECT_EQ(node.GetRouter(), &router);
    router.Update(0.0f);
    EXPECT_TRUE(m_journal.empty());

    // Seven links fit the link byte; the eighth is refused.
    IntrusivePtr<Varn::Cms::FarLink> link(new Varn::Cms::DirectFarLink());
    g_checks.clear();
    for (uint64_t n = 1; n <= 7; ++n)
        EXPECT_EQ(router.AddFarLink(link), uint64_t(1) << (32 + n));
    EXPECT_EQ(router.AddFarLink(link), 0u);
    EXPECT_EQ(g_checks, (std::vector<std::string>{"link count <= 7"}));
}

TEST_F(RouterTest, HandlersRunInRegistrationOrderForTheMessagesOwnType)
{
    Router router;
    Journal calls;
    Node node;
    const Node::Handler first = [&calls](Message&) { calls.push_back("first"); };
    node.RegisterHandler(IMPACT, first);
    node.RegisterHandler(IMPACT, [&calls](Message&) { calls.push_back("second"); });
    node.RegisterHandler(IMPACT, first);
    node.RegisterHandler(Varn::GetTypeId<ArrivedMsg>(), [&calls](Message&) { calls.push_back("arrived"); });
    router.RegisterNode(&node);

    node.Send(node.GetId(), Impact(1));
    EXPECT_EQ(calls, (Journal{"first", "second", "first"}));
    calls.clear();
    node.Send(node.GetId(), IntrusivePtr<Message>(new Message()));
    EXPECT_TRUE(calls.empty()); // no list for "Message": ignored

    node.UnregisterHandlers(Varn::HashString("InputMsg")); // no such list: nothing changes
    EXPECT_TRUE(node.HasHandlers(IMPACT));
    node.UnregisterHandlers(IMPACT);
    EXPECT_FALSE(node.HasHandlers(IMPACT));
    EXPECT_TRUE(node.HasHandlers(Varn::GetTypeId<ArrivedMsg>()));
    node.Send(node.GetId(), Impact(2));
    node.Send(node.GetId(), IntrusivePtr<Message>(new ArrivedMsg()));
    EXPECT_EQ(calls, (Journal{"arrived"}));
}

TEST_F(RouterTest, AnEmptyHandlerIsSkippedWithALogLine)
{
    Router router;
    Recorder node("node", m_journal);
    node.RegisterHandler(IMPACT, Node::Handler());
    node.RegisterHandler(IMPACT, [this](Message&) { m_journal.push_back("after"); });
    router.RegisterNode(&node);
    const std::string before = VarnTest::LogText();
    node.Send(node.GetId(), Impact(1));
    EXPECT_EQ(m_journal, (Journal{"node:1", "after"}));
    EXPECT_NE(VarnTest::LogSince(before).find("cms/varn/cms/Node:"), std::string::npos);
    EXPECT_NE(VarnTest::LogSince(before).find("call to empty boost::function"), std::string::npos);
}

// A handler may change its own list, or destroy its own node, while the list
// is being walked.
TEST_F(RouterTest, HandlersChangingTheirOwnListDuringDelivery)
{
    Router router;
    Node node;
    router.RegisterNode(&node);
    Journal calls;

    // Added during the walk: runs in the same delivery (the list may move).
    node.RegisterHandler(IMPACT,
                         [&](Message&)
                         {
                             calls.push_back("adds");
                             if (calls.size() == 1)
                                 for (int i = 0; i < 20; ++i)
                                     node.RegisterHandler(IMPACT,
                                                          [&calls](Message&) { calls.push_back("added"); });
                         });
    node.Send(node.GetId(), Impact(1));
    ASSERT_EQ(calls.size(), 21u);
    EXPECT_EQ(calls.back(), "added");

    // Dropped during the walk: the rest of the list is not called.
    calls.clear();
    node.UnregisterHandlers(IMPACT);
    node.RegisterHandler(IMPACT,
                         [&](Message&)
                         {
                             calls.push_back("drops");
                             node.UnregisterHandlers(IMPACT);
                             node.RegisterHandler(Varn::GetTypeId<ArrivedMsg>(),
                                                  [](Message&) {}); // another type: harmless
                         });
    node.RegisterHandler(IMPACT, [&calls](Message&) { calls.push_back("never"); });
    node.Send(node.GetId(), Impact(2));
    EXPECT_EQ(calls, (Journal{"drops"}));

    // A nested delivery to the same node, then the node destroyed from inside
    // the inner one: both walks stop.
    calls.clear();
    IntrusivePtr<Node> owned(new Node());
    router.RegisterNode(owned.get());
    Node* raw = owned.get();
    raw->RegisterHandler(IMPACT,
                         [&](Message& message)
                         {
                             const int value = static_cast<ImpactMsg&>(message).m_value;
                             calls.push_back("handler " + std::to_string(value));
                             if (value == 3)
                                 raw->Send(raw->GetId(), Impact(4));
                             else
                                 owned = nullptr;
                         });
    raw->RegisterHandler(IMPACT, [&calls](Message&) { calls.push_back("after"); });
    const NodeId ownedId = raw->GetId();
    router.SendNow(ownedId, ownedId, Impact(3));
    EXPECT_EQ(calls, (Journal{"handler 3", "handler 4"}));
    router.SendNow(ownedId, ownedId, Impact(5)); // unregistered by its destructor
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RouterTest, NodesUnregisteredOrDestroyedDuringABroadcast)
{
    Router router;
    std::array<std::optional<SystemRecorder>, 4> nodes;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].emplace("n" + std::to_string(i), m_journal);
        router.RegisterNode(&*nodes[i]);
    }
    HudRecorder hud("hud", m_journal);
    router.RegisterNode(&hud);
    // Address order is array order. The first destroys the second and leaves;
    // the third unregisters itself.
    nodes[0]->RegisterHandler(IMPACT,
                              [&](Message&)
                              {
                                  nodes[1].reset();
                                  router.UnregisterNode(&*nodes[0]);
                              });
    nodes[2]->RegisterHandler(IMPACT, [&](Message&) { router.UnregisterNode(&*nodes[2]); });
    router.SendNow(INVALID_NODE_ID, Varn::GetTypeId<SystemRecorder>(), Impact(1));
    EXPECT_EQ(m_journal, (Journal{"n0:1", "n2:1", "n3:1"}));

    // The last node of a type leaves during a broadcast to every node: the
    // other types are still reached, once each.
    m_journal.clear();
    nodes[3]->RegisterHandler(IMPACT, [&](Message&) { router.UnregisterNode(&*nodes[3]); });
    router.SendNow(INVALID_NODE_ID, ALL_NODES, Impact(2));
    const Journal expected = Varn::GetTypeId<SystemRecorder>() < Varn::GetTypeId<HudRecorder>()
                                 ? Journal{"n3:2", "hud:2"}
                                 : Journal{"hud:2", "n3:2"};
    EXPECT_EQ(m_journal, expected);
    m_journal.clear();
    router.SendNow(INVALID_NODE_ID, Varn::GetTypeId<SystemRecorder>(), Impact(3)); // no entry left
    router.SendNow(INVALID_NODE_ID, ALL_NODES, Impact(4));
    EXPECT_EQ(m_journal, (Journal{"hud:4"}));
}

TEST_F(RouterTest, BroadcastsReachEveryNodeOnceByTypeThenAddress)
{
    Router router;
    std::array<Recorder, 2> plain{Recorder("p0", m_journal), Recorder("p1", m_journal)};
    std::array<SystemRecorder, 2> systems{SystemRecorder("s0", m_journal), SystemRecorder("s1", m_journal)};
    std::array<HudRecorder, 2> huds{HudRecorder("h0", m_journal), HudRecorder("h1", m_journal)};
    // Registered out of address order.
    for (Node* node :
         std::initializer_list<Node*>{&huds[1], &systems[1], &plain[1], &huds[0], &systems[0], &plain[0]})
        router.RegisterNode(node);
    std::vector<std::pair<uint64_t, Journal>> byType = {{NODE_TYPE, {"p0:1", "p1:1"}},
                                                        {Varn::GetTypeId<SystemRecorder>(), {"s0:1", "s1:1"}},
                                                        {Varn::GetTypeId<HudRecorder>(), {"h0:1", "h1:1"}}};
    std::sort(byType.begin(), byType.end());
    Journal expected;
    for (const auto& type : byType)
        expected.insert(expected.end(), type.second.begin(), type.second.end());

    router.SendNow(plain[0].GetId(), ALL_NODES, Impact(1));
    EXPECT_EQ(m_journal, expected);
    EXPECT_EQ(plain[1].m_senders, (std::vector<NodeId>{plain[0].GetId()}));

    m_journal.clear();
    router.SendNow(plain[0].GetId(), Varn::GetTypeId<HudRecorder>(), Impact(2));
    router.SendNow(plain[0].GetId(), Varn::HashString("LuaManager"), Impact(3)); // nobody of that type
    router.SendNow(plain[0].GetId(), 0x4000000000000009ull, Impact(4));          // no such node
    EXPECT_EQ(m_journal, (Journal{"h0:2", "h1:2"}));
    EXPECT_EQ(ImpactMsg::s_destroyed, 4);
}

TEST_F(RouterTest, InvalidSendersAreLoggedAndStillDelivered)
{
    Router router;
    Recorder node("node", m_journal);
    router.RegisterNode(&node);
    const std::string before = VarnTest::LogText();
    router.SendNow(INVALID_NODE_ID, node.GetId(), Impact(1));
    router.SendNow(0x12345ull, ALL_NODES, Impact(2));
    router.SendNow(node.GetId(), node.GetId(), Impact(3));
    Varn::enable_logs = false;
    router.SendNow(INVALID_NODE_ID, node.GetId(), Impact(4));
    Varn::enable_logs = true;
    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(m_journal, (Journal{"node:1", "node:2", "node:3", "node:4"}));
    EXPECT_EQ(node.m_senders[0], INVALID_NODE_ID);
    EXPECT_NE(log.find("cms/varn/cms/Router:"), std::string::npos);
    EXPECT_NE(log.find(" - Msg routing system: sender id 12682136550675316736 is invalid"),
              std::string::npos);
    EXPECT_NE(log.find("Msg routing system: sender id 74565 is invalid"), std::string::npos);
    size_t lines = 0;
    for (size_t at = log.find("Msg routing system"); at != std::string::npos;
         at = log.find("Msg routing system", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
}

TEST_F(RouterTest, QueuedRecordsWaitForAnUpdateAndAgeByElapsedTime)
{
    Router router;
    Recorder node("node", m_journal);
    router.RegisterNode(&node);

    // Delay 0 before the update: delivered by it, not before.
    node.Post(node.GetId(), Impact(1));
    EXPECT_TRUE(m_journal.empty());
    router.Update(0.0f);
    EXPECT_EQ(m_journal, (Journal{"node:1"}));

    // Due at zero or below, after the elapsed times add up.
    struct Case
    {
        float delay;
        std::vector<float> steps;
        size_t dueAfter; // steps until delivery
    };
    const Case cases[] = {
        {1.0f, {0.4f, 0.4f, 0.4f}, 3}, {0.5f, {0.25f, 0.25f}, 2}, {0.5f, {2.0f}, 1}, {-1.0f, {0.0f}, 1}};
    for (const Case& c : cases)
    {
        m_journal.clear();
        node.Post(node.GetId(), Impact(7), c.delay);
        for (size_t step = 0; step < c.steps.size(); ++step)
        {
            router.Update(c.steps[step]);
            EXPECT_EQ(m_journal.size(), step + 1 >= c.dueAfter ? 1u : 0u)
                << "delay " << c.delay << " step " << step;
        }
    }
}

TEST_F(RouterTest, QueueOrderWithinAndAcrossUpdates)
{
    Router router;
    Recorder node("node", m_journal);
    router.RegisterNode(&node);
    // Value 10 posts 11 (next update); value 20 sends 21 at once, before the
    // update goes on.
    node.RegisterHandler(IMPACT,
                         [&](Message& message)
                         {
                             const int value = static_cast<ImpactMsg&>(message).m_value;
                             if (value == 10)
                                 node.Post(node.GetId(), Impact(11));
                             if (value == 20)
                                 node.Send(node.GetId(), Impact(21));
                         });
    node.Post(node.GetId(), Impact(10));
    node.Post(node.GetId(), Impact(5), 0.7f);
    node.Post(node.GetId(), Impact(20));
    router.Update(0.5f);
    EXPECT_EQ(m_journal, (Journal{"node:10", "node:20", "node:21"}));
    // 5 was moved behind 11, appended earlier in the same pass.
    m_journal.clear();
    router.Update(0.5f);
    EXPECT_EQ(m_journal, (Journal{"node:11", "node:5"}));
}

TEST_F(RouterTest, DestroyingTheRouterUnregistersNodesAndDropsTheQueue)
{
    IntrusivePtr<Router> router(new Router());
    Recorder first("first", m_journal);
    Recorder second("second", m_journal);
    router->RegisterNode(&first);
    router->RegisterNode(&second);
    first.Post(second.GetId(), Impact(1), 5.0f);
    first.Post(ALL_NODES, Impact(2));
    router = nullptr;
    EXPECT_EQ(first.GetId(), INVALID_NODE_ID);
    EXPECT_EQ(second.GetRouter(), nullptr);
    EXPECT_EQ(ImpactMsg::s_destroyed, 2);
    EXPECT_TRUE(m_journal.empty());

    // A node destroyed before its router is never delivered to.
    Router other;
    std::optional<Recorder> gone;
    gone.emplace("gone", m_journal);
    other.RegisterNode(&*gone);
    const NodeId goneId = gone->GetId();
    other.Post(goneId, goneId, Impact(3), 0.0f);
    gone.reset();
    other.Update(0.0f);
    other.SendNow(goneId, NODE_TYPE, Impact(4));
    EXPECT_TRUE(m_journal.empty());
}
} // namespace
