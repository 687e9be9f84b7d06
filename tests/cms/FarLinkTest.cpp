// Far links: the direct link's queues on their own, and routers of three
// application states, each on its own thread, joined by one link.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "varn/base/Errors.h"
#include "varn/cms/DirectFarLink.h"
#include "varn/cms/NodeHandler.h"
#include "varn/cms/Router.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Varn::IntrusivePtr;
using Varn::Cms::ALL_NODES;
using Varn::Cms::DirectFarLink;
using Varn::Cms::FarLink;
using Varn::Cms::INVALID_NODE_ID;
using Varn::Cms::LINK_ALL;
using Varn::Cms::LINK_BYTE_MASK;
using Varn::Cms::LINK_LOCAL;
using Varn::Cms::LINK_ORIGIN_MASK;
using Varn::Cms::Message;
using Varn::Cms::MessageQueue;
using Varn::Cms::Node;
using Varn::Cms::NodeId;
using Varn::Cms::RoutableMessage;
using Varn::Cms::Router;

class ImpactMsg : public Message
{
public:
    VARN_SELF_AWARE_TYPE("ImpactMsg")

    ImpactMsg(int origin, int value) : m_origin(origin), m_value(value) {}
    ~ImpactMsg() override { s_destroyed.fetch_add(1); }

    int m_origin;
    int m_value;
    static std::atomic<int> s_destroyed;
};
std::atomic<int> ImpactMsg::s_destroyed{0};

// Asks whoever gets it to answer the sender.
class ArrivedMsg : public Message
{
public:
    VARN_SELF_AWARE_TYPE("ArrivedMsg")
    explicit ArrivedMsg(bool queuedAnswer) : m_queuedAnswer(queuedAnswer) {}
    bool m_queuedAnswer;
};

// Makes a listener send an impact of value 99 to the listeners of the other
// states at once.
class InputMsg : public Message
{
public:
    VARN_SELF_AWARE_TYPE("InputMsg")
};

const uint64_t IMPACT = Varn::GetTypeId<ImpactMsg>();

IntrusivePtr<Message> Impact(int origin, int value)
{
    return IntrusivePtr<Message>(new ImpactMsg(origin, value));
}

RoutableMessage Record(NodeId sender, NodeId receiver, const IntrusivePtr<Message>& message)
{
    RoutableMessage record;
    record.m_senderId = sender;
    record.m_receiverId = receiver;
    record.m_msg = message;
    record.m_eta = 0.0f;
    return record;
}

std::vector<int> Values(const MessageQueue& queue)
{
    std::vector<int> values;
    for (const RoutableMessage& record : queue)
        values.push_back(static_cast<ImpactMsg&>(*record.m_msg).m_value);
    return values;
}

TEST(DirectFarLinkTest, PushReachesEveryOtherAttachedRouterInOrder)
{
    Router first;
    Router second;
    Router third;
    Router late;
    DirectFarLink link;
    link.Attach(&first);
    link.Attach(&second);
    link.Attach(&third);

    const IntrusivePtr<Message> shared = Impact(0, 1);
    MessageQueue batch;
    batch.push_back(Record(INVALID_NODE_ID, 0x2FFFFFFFFull, shared));
    batch.push_back(Record(INVALID_NODE_ID, 0x2FFFFFFFFull, Impact(0, 2)));
    link.Push(&first, batch);
    link.Push(&first, MessageQueue()); // nothing
    EXPECT_EQ(batch.size(), 2u);       // the batch is left as it was
    MessageQueue fromSecond(1, Record(INVALID_NODE_ID, ALL_NODES, Impact(0, 3)));
    link.Push(&second, fromSecond);
    link.Push(&late, MessageQueue(1, Record(INVALID_NODE_ID, ALL_NODES, Impact(0, 4)))); // not attached
    link.Attach(&late); // too late for all of it

    MessageQueue got[4];
    Router* const routers[] = {&first, &second, &third, &late};
    for (int i = 0; i < 4; ++i)
    {
        got[i].push_back(Record(INVALID_NODE_ID, 0, Impact(0, 0))); // pulled records go behind
        link.Pull(routers[i], got[i]);
    }
    EXPECT_EQ(Values(got[0]), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(Values(got[1]), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(Values(got[2]), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Values(got[3]), (std::vector<int>{0}));
    // The message is shared, never copied; the receiver is passed on as given.
    EXPECT_EQ(got[1][1].m_msg.get(), shared.get());
    EXPECT_EQ(got[2][1].m_msg.get(), shared.get());
    EXPECT_EQ(got[2][1].m_receiverId, 0x2FFFFFFFFull);
    EXPECT_EQ(got[2][1].m_senderId, INVALID_NODE_ID); // not a node id: left as it is

    // Pulled once: nothing waits any more.
    MessageQueue again;
    link.Pull(&third, again);
    EXPECT_TRUE(again.empty());
    link.Detach(&first);
    link.Detach(&second);
    link.Detach(&third);
    link.Detach(&late);
}

TEST(DirectFarLinkTest, AttachAgainAndDetachDropWhatWaits)
{
    Router first;
    Router second;
    ImpactMsg::s_destroyed = 0;
    {
        DirectFarLink link;
        link.Attach(&first);
        link.Attach(&second);
        link.Push(&first, MessageQueue(1, Record(INVALID_NODE_ID, ALL_NODES, Impact(0, 1))));
        link.Attach(&second); // already attached: its queue is emptied
        EXPECT_EQ(ImpactMsg::s_destroyed, 1);
        MessageQueue got;
        link.Pull(&second, got);
        EXPECT_TRUE(got.empty());

        link.Push(&first, MessageQueue(1, Record(INVALID_NODE_ID, ALL_NODES, Impact(0, 2))));
        link.Detach(&second);
        EXPECT_EQ(ImpactMsg::s_destroyed, 2);
        link.Pull(&second, got);
        EXPECT_TRUE(got.empty());
        link.Detach(&second); // not attached: nothing

        link.Push(&second, MessageQueue(1, Record(INVALID_NODE_ID, ALL_NODES, Impact(0, 3))));
        EXPECT_EQ(ImpactMsg::s_destroyed, 2); // waits for the first router...
    }
    EXPECT_EQ(ImpactMsg::s_destroyed, 3); // ...until the link goes
}

// A batch its router empties next is taken, not copied, by the last router
// served; what waits for one router is still pulled after the others
// dropped theirs.
TEST(DirectFarLinkTest, ATakenBatchReachesEveryRouterAndWaitsThroughOtherDrops)
{
    Router first;
    Router second;
    Router third;
    ImpactMsg::s_destroyed = 0;
    DirectFarLink link;
    link.Attach(&first);
    link.Attach(&second);
    link.Attach(&third);
    MessageQueue batch;
    batch.push_back(Record(INVALID_NODE_ID, ALL_NODES, Impact(0, 1)));
    batch.push_back(Record(INVALID_NODE_ID, ALL_NODES, Impact(0, 2)));
    link.PushTaken(&first, batch);
    batch.clear();
    link.Attach(&second); // drops its copies; the third router holds the messages
    EXPECT_EQ(ImpactMsg::s_destroyed, 0);
    MessageQueue got;
    link.Pull(&third, got);
    EXPECT_EQ(Values(got), (std::vector<int>{1, 2}));
    got.clear();
    EXPECT_EQ(ImpactMsg::s_destroyed, 2);

    link.Push(&first, MessageQueue(1, Record(INVALID_NODE_ID, ALL_NODES, Impact(0, 3))));
    link.Detach(&second);
    link.Pull(&third, got);
    EXPECT_EQ(Values(got), (std::vector<int>{3}));
    got.clear();
    link.Pull(&third, got);
    EXPECT_TRUE(got.empty());
    link.PushTaken(&third, batch); // empty: nothing
    batch.push_back(Record(INVALID_NODE_ID, ALL_NODES, Impact(0, 4)));
    link.PushTaken(&third, batch);
    link.Pull(&first, got);
    EXPECT_EQ(Values(got), (std::vector<int>{4}));
    link.Detach(&first);
    link.Detach(&third);
}

// Node ids repeat across routers, so an answer to a sender that came over the
// link must go back to the router it came from, not to every router there.
TEST(DirectFarLinkTest, AnswersToALinkedSenderReachOnlyItsRouter)
{
    Router first;
    Router second;
    Router third;
    DirectFarLink link;
    link.Attach(&first);
    link.Attach(&second);
    link.Attach(&third);

    const NodeId senderInFirst = 0x4000000000000001ull;
    link.Push(&first, MessageQueue(1, Record(senderInFirst, 0x2FFFFFFFFull, Impact(0, 1))));
    MessageQueue atSecond;
    MessageQueue atThird;
    link.Pull(&second, atSecond);
    link.Pull(&third, atThird);
    ASSERT_EQ(atSecond.size(), 1u);
    ASSERT_EQ(atThird.size(), 1u);
    const NodeId marked = atSecond[0].m_senderId;
    EXPECT_EQ(marked & ~LINK_ORIGIN_MASK, senderInFirst);
    EXPECT_NE(marked & LINK_ORIGIN_MASK, 0u);
    EXPECT_EQ(atThird[0].m_senderId, marked);

    // The second answers it (the router has put its link bit in the link
    // byte): only the first gets it, addressed to its own node.
    const NodeId answer = marked | 0x200000000ull;
    link.Push(&second, MessageQueue(1, Record(0x4000000000000001ull, answer, Impact(0, 2))));
    MessageQueue atFirst;
    atThird.clear();
    link.Pull(&first, atFirst);
    link.Pull(&third, atThird);
    ASSERT_EQ(atFirst.size(), 1u);
    EXPECT_EQ(atFirst[0].m_receiverId, 0x4000000200000001ull);
    EXPECT_NE(atFirst[0].m_senderId & LINK_ORIGIN_MASK, marked & LINK_ORIGIN_MASK);
    EXPECT_TRUE(atThird.empty());

    // When the first has gone, the answer reaches nobody.
    link.Detach(&first);
    link.Push(&second, MessageQueue(1, Record(0x4000000000000001ull, answer, Impact(0, 3))));
    link.Pull(&third, atThird);
    EXPECT_TRUE(atThird.empty());
    link.Detach(&second);
    link.Detach(&third);
}

TEST(DirectFarLinkTest, TheProcessHasOneLinkFromTheStart)
{
    const IntrusivePtr<FarLink>& link = Varn::Cms::GetGlobalFarLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(link.get(), Varn::Cms::GetGlobalFarLink().get());
    EXPECT_NE(dynamic_cast<DirectFarLink*>(link.get()), nullptr);

    Router first;
    Router second;
    EXPECT_EQ(first.AddFarLink(link), 0x200000000ull);
    EXPECT_EQ(second.AddFarLink(link), 0x200000000ull);
    Node node;
    second.RegisterNode(&node);
    int got = 0;
    node.RegisterHandler(IMPACT, [&got](Message&) { ++got; });
    first.SendNow(INVALID_NODE_ID, 0x200000000ull | ALL_NODES, Impact(0, 1));
    second.Update(0.0f);
    EXPECT_EQ(got, 1);
}

// ---------------------------------------------------------------------------
// Three application states on three threads.

// A thread that runs what it is given, one call at a time, and reports back.
class StateThread
{
public:
    StateThread() : m_thread([this] { Loop(); }) {}
    ~StateThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Runs the call on the thread and returns when it is done.
    void Run(std::function<void()> call)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
        const uint64_t ticket = ++m_posted;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_done >= ticket; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_changed.wait(lock, [this] { return m_stopping || !m_calls.empty(); });
            if (m_calls.empty())
                return;
            std::function<void()> call = std::move(m_calls.front());
            m_calls.pop_front();
            lock.unlock();
            call();
            lock.lock();
            ++m_done;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_calls;
    uint64_t m_posted = 0;
    uint64_t m_done = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

// What one state gets: "<state>:<origin>:<value>" per ImpactMsg, with senders.
class Listener : public Node
{
public:
    VARN_SELF_AWARE_TYPE("EntitySystem")

    Listener(int state, std::vector<std::string>& journal, std::vector<NodeId>& senders)
    {
        RegisterHandler(IMPACT,
                        [state, &journal, &senders](Message& message)
                        {
                            const ImpactMsg& impact = static_cast<ImpactMsg&>(message);
                            journal.push_back(std::to_string(state) + ":" + std::to_string(impact.m_origin) +
                                              ":" + std::to_string(impact.m_value));
                            senders.push_back(message.GetSender());
                        });
        // Answers the sender with an impact of its own state's number.
        RegisterHandler(Varn::GetTypeId<ArrivedMsg>(),
                        [this, state](Message& message)
                        {
                            const IntrusivePtr<Message> answer = Impact(state, 100);
                            if (static_cast<ArrivedMsg&>(message).m_queuedAnswer)
                                Post(message.GetSender(), answer);
                            else
                                Send(message.GetSender(), answer);
                        });
        RegisterHandler(Varn::GetTypeId<InputMsg>(),
                        [this, state](Message&) { Send(0x200000000ull | GetTypeId(), Impact(state, 99)); });
    }
};

// One application state: a router with the shared link, the state itself as
// its first node and a listener. Created, used and destroyed on its thread.
struct State
{
    State(int number, const IntrusivePtr<FarLink>& link) : router(new Router())
    {
        linkMask = router->AddFarLink(link);
        router->RegisterNode(&self);
        listener.reset(new Listener(number, journal, senders));
        router->RegisterNode(listener.get());
    }

    IntrusivePtr<Router> router;
    uint64_t linkMask = 0;
    Node self;
    std::unique_ptr<Listener> listener;
    std::vector<std::string> journal;
    std::vector<NodeId> senders;
};

class ThreeStatesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            m_threads[i].Run([this, i] { m_states[i].reset(new State(i, m_link)); });
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i)
            m_threads[i].Run([this, i] { m_states[i].reset(); });
    }

    // The journal of a state, read on its thread; emptied.
    std::vector<std::string> Take(int i)
    {
        std::vector<std::string> journal;
        m_threads[i].Run([&] { journal.swap(m_states[i]->journal); });
        return journal;
    }
    void Update(int i, float elapsed)
    {
        m_threads[i].Run([this, i, elapsed] { m_states[i]->router->Update(elapsed); });
    }
    // Sent by the listener of state i.
    void Send(int i, NodeId receiver, IntrusivePtr<Message> message)
    {
        m_threads[i].Run([&] { m_states[i]->listener->Send(receiver, message); });
    }
    void Post(int i, NodeId receiver, IntrusivePtr<Message> message, float delay)
    {
        m_threads[i].Run([&] { m_states[i]->listener->Post(receiver, message, delay); });
    }

    const uint64_t LISTENERS = Varn::GetTypeId<Listener>();
    IntrusivePtr<FarLink> m_link{new DirectFarLink()};
    std::unique_ptr<State> m_states[3];
    StateThread m_threads[3];
};

using Journal = std::vector<std::string>;

TEST_F(ThreeStatesTest, LocalAtOnceRemoteAtTheReceiversNextUpdate)
{
    EXPECT_EQ(m_states[0]->linkMask, 0x200000000ull);
    // Every state's listener has the same id: ids are per router.
    EXPECT_EQ(m_states[1]->listener->GetId(), 0x4000000000000002ull);

    // The type here and in every linked state.
    Send(0, LISTENERS + LINK_ALL, Impact(0, 1));
    EXPECT_EQ(Take(0), (Journal{"0:0:1"}));
    EXPECT_TRUE(Take(1).empty());
    Update(1, 0.0f);
    EXPECT_EQ(Take(1), (Journal{"1:0:1"}));
    EXPECT_TRUE(Take(2).empty());
    Update(2, 0.0f);
    EXPECT_EQ(Take(2), (Journal{"2:0:1"}));
    Update(0, 0.0f); // never back to the sender
    EXPECT_TRUE(Take(0).empty());

    // The sender as a receiving state sees it: the link byte names the link,
    // the rest is the sending node's id.
    m_threads[1].Run(
        [this]
        {
            ASSERT_EQ(m_states[1]->senders.size(), 1u);
            const NodeId sender = m_states[1]->senders[0];
            EXPECT_EQ(sender & LINK_BYTE_MASK, 0x200000000ull);
            EXPECT_EQ(sender & ~(LINK_BYTE_MASK | LINK_ORIGIN_MASK), 0x4000000000000002ull);
        });

    // Records pulled in an update come after the state's own queued ones.
    Send(0, 0x200000000ull | ALL_NODES, Impact(0, 2));
    Post(1, LISTENERS, Impact(1, 3), 0.0f);
    Update(1, 0.0f);
    EXPECT_EQ(Take(1), (Journal{"1:1:3", "1:0:2"}));
}

// What a handler sends at once during an update reaches the link before the
// records that update hands over at its end.
TEST_F(ThreeStatesTest, SentFromAHandlerOvertakesTheUpdatesBatch)
{
    Post(0, m_states[0]->linkMask | LISTENERS, Impact(0, 1), 0.0f);
    Post(0, LISTENERS, IntrusivePtr<Message>(new InputMsg()), 0.0f);
    Update(0, 0.0f);
    Update(1, 0.0f);
    EXPECT_EQ(Take(1), (Journal{"1:0:99", "1:0:1"}));
}

TEST_F(ThreeStatesTest, LinkMasksChooseWhereAMessageGoes)
{
    struct Case
    {
        NodeId receiver;
        bool here;
        bool there;
    };
    const uint64_t mask = m_states[0]->linkMask;
    const Case cases[] = {
        {LISTENERS, true, false},                    // this state only
        {LINK_LOCAL | LISTENERS, true, false},       // bit 32: here
        {mask | ALL_NODES, false, true},             // the other states only
        {mask | LISTENERS, false, true},             //
        {LINK_LOCAL | mask | ALL_NODES, true, true}, //
        {LINK_ALL | ALL_NODES, true, true},          // here and everywhere
        {0x400000000ull | ALL_NODES, false, false},  // a link this router has not
    };
    int value = 0;
    for (const Case& c : cases)
    {
        ++value;
        Send(0, c.receiver, Impact(0, value));
        Update(1, 0.0f);
        Update(2, 0.0f);
        const std::string text = ":0:" + std::to_string(value);
        EXPECT_EQ(Take(0), c.here ? Journal{"0" + text} : Journal{}) << std::hex << c.receiver;
        EXPECT_EQ(Take(1), c.there ? Journal{"1" + text} : Journal{}) << std::hex << c.receiver;
        EXPECT_EQ(Take(2), c.there ? Journal{"2" + text} : Journal{}) << std::hex << c.receiver;
    }
}

TEST_F(ThreeStatesTest, DelaysRunOutAtTheSenderThenArriveAtOnce)
{
    Post(0, LISTENERS + LINK_ALL, Impact(0, 1), 0.5f);
    Update(0, 0.25f);
    Update(1, 0.25f);
    EXPECT_TRUE(Take(0).empty());
    EXPECT_TRUE(Take(1).empty());
    Update(0, 0.25f); // due: delivered here, handed to the link
    EXPECT_EQ(Take(0), (Journal{"0:0:1"}));
    Update(1, 0.0f); // its delay is used up: due at once
    Update(2, 0.0f);
    EXPECT_EQ(Take(1), (Journal{"1:0:1"}));
    EXPECT_EQ(Take(2), (Journal{"2:0:1"}));
}

TEST_F(ThreeStatesTest, AnAnswerGoesOnlyToTheStateItAnswers)
{
    for (const bool queued : {false, true})
    {
        Send(0, m_states[0]->linkMask | LISTENERS, IntrusivePtr<Message>(new ArrivedMsg(queued)));
        Update(1, 0.0f);
        Update(2, 0.0f);
        if (queued)
        {
            Update(1, 0.0f);
            Update(2, 0.0f);
        }
        Update(0, 0.0f);
        Update(1, 0.0f);
        Update(2, 0.0f);
        EXPECT_EQ(Take(0), (Journal{"0:1:100", "0:2:100"})) << "queued " << queued;
        EXPECT_TRUE(Take(1).empty()) << "queued " << queued;
        EXPECT_TRUE(Take(2).empty()) << "queued " << queued;
    }
}

TEST_F(ThreeStatesTest, InvalidSenderIsLoggedOncePerReceivingRouter)
{
    const std::string before = VarnTest::LogText();
    m_threads[0].Run([this]
                     { m_states[0]->router->SendNow(INVALID_NODE_ID, LINK_ALL | ALL_NODES, Impact(0, 1)); });
    Update(1, 0.0f);
    Update(2, 0.0f);
    const std::string log = VarnTest::LogSince(before);
    size_t lines = 0;
    for (size_t at = log.find("is invalid"); at != std::string::npos; at = log.find("is invalid", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);
    // Delivered everywhere regardless.
    EXPECT_EQ(Take(0).size(), 1u);
    EXPECT_EQ(Take(1).size(), 1u);
    EXPECT_EQ(Take(2).size(), 1u);
}

// The states run freely, as their threads do in the game: every state sends
// to the others and answers what it gets; nothing is lost, nothing reaches a
// state it was not meant for, and each sender's messages arrive in order.
TEST(FarLinkThreadsTest, FreeRunningStatesLoseNothing)
{
    constexpr int STATES = 3;
    constexpr int MESSAGES = 1500;
    IntrusivePtr<FarLink> link(new DirectFarLink());
    std::atomic<int> ready{0};
    std::atomic<int> finished{0};
    struct Outcome
    {
        int received[STATES] = {};
        int answers = 0;
        bool inOrder = true;
        bool strayAnswer = false;
    };
    Outcome outcomes[STATES];

    auto body = [&](int state)
    {
        IntrusivePtr<Router> router(new Router());
        const uint64_t mask = router->AddFarLink(link);
        Node node;
        router->RegisterNode(&node);
        Outcome& outcome = outcomes[state];
        // Per origin and per path (queued or sent at once): each keeps its order.
        int lastValue[STATES][2];
        for (auto& paths : lastValue)
            paths[0] = paths[1] = -1;
        node.RegisterHandler(IMPACT,
                             [&](Message& message)
                             {
                                 const ImpactMsg& impact = static_cast<ImpactMsg&>(message);
                                 if (impact.m_value < 0)
                                 {
                                     // An answer: must be one of ours.
                                     ++outcome.answers;
                                     if (-impact.m_value - 1 != state)
                                         outcome.strayAnswer = true;
                                     return;
                                 }
                                 ++outcome.received[impact.m_origin];
                                 int& last = lastValue[impact.m_origin][impact.m_value % 3 == 0 ? 0 : 1];
                                 if (impact.m_value <= last)
                                     outcome.inOrder = false;
                                 last = impact.m_value;
                                 // Answered by value -(origin + 1), half at once, half queued.
                                 const IntrusivePtr<Message> answer = Impact(state, -impact.m_origin - 1);
                                 if (impact.m_value % 2 == 0)
                                     node.Send(message.GetSender(), answer);
                                 else
                                     node.Post(message.GetSender(), answer, 0.001f);
                             });
        ready.fetch_add(1);
        while (ready.load() < STATES)
            std::this_thread::yield();

        const int expected = MESSAGES * (STATES - 1);
        int sent = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool reported = false;
        while (std::chrono::steady_clock::now() < deadline)
        {
            for (int burst = 0; burst < 7 && sent < MESSAGES; ++burst, ++sent)
            {
                if (sent % 3 == 0)
                    node.Post(mask | ALL_NODES, Impact(state, sent), 0.0f);
                else
                    node.Send(mask | node.GetTypeId(), Impact(state, sent));
            }
            router->Update(0.001f);
            int received = 0;
            for (int origin = 0; origin < STATES; ++origin)
                received += outcome.received[origin];
            if (!reported && sent == MESSAGES && received == expected && outcome.answers == expected)
            {
                reported = true;
                finished.fetch_add(1);
            }
            // Keep answering until every state has everything.
            if (reported && finished.load() == STATES)
                break;
            std::this_thread::yield();
        }
    };
    std::vector<std::thread> threads;
    for (int state = 0; state < STATES; ++state)
        threads.emplace_back(body, state);
    for (std::thread& thread : threads)
        thread.join();

    for (int state = 0; state < STATES; ++state)
    {
        const Outcome& outcome = outcomes[state];
        for (int origin = 0; origin < STATES; ++origin)
            EXPECT_EQ(outcome.received[origin], origin == state ? 0 : MESSAGES)
                << state << " from " << origin;
        EXPECT_EQ(outcome.answers, MESSAGES * (STATES - 1)) << state;
        EXPECT_TRUE(outcome.inOrder) << state;
        EXPECT_FALSE(outcome.strayAnswer) << state;
    }
}
} // namespace
