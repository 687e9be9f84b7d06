// Routed messages per second: through one router on one thread (send or post,
// update, handler), and through a far link from a router on this thread to a
// router on another, each against a plain hand-off of the same message
// pointers through a std::deque (one thread: no lock; two threads: under a
// std::mutex), and on one thread also against a std::deque that holds
// references to the messages, as a router's queue does. The ratios are
// printed at the end. The local paths are also measured against a deque that
// does a delivery's own work per message (LocalPlainDequeDelivery: the
// reference, the sender, the handler list found by type), the peer at the
// router's granularity. Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "varn/cms/DirectFarLink.h"
#include "varn/cms/Router.h"

namespace
{
using Varn::IntrusivePtr;
using Varn::Cms::ALL_NODES;
using Varn::Cms::DirectFarLink;
using Varn::Cms::FarLink;
using Varn::Cms::Message;
using Varn::Cms::Node;
using Varn::Cms::Router;

// Messages per iteration.
constexpr int BATCH = 256;

class ImpactMsg : public Message
{
public:
    VARN_SELF_AWARE_TYPE("ImpactMsg")
    int m_value = 1;
};

std::vector<IntrusivePtr<Message>> MakeMessages()
{
    std::vector<IntrusivePtr<Message>> messages;
    for (int i = 0; i < BATCH; ++i)
        messages.emplace_back(new ImpactMsg());
    return messages;
}

// A node whose one handler adds the message's value to a sum.
class Counter : public Node
{
public:
    Counter()
    {
        RegisterHandler(Varn::GetTypeId<ImpactMsg>(),
                        [this](Message& message) { m_sum += static_cast<ImpactMsg&>(message).m_value; });
    }
    uint64_t m_sum = 0;
};

// The plain peer's handler: the same work through a std::function.
using PlainHandler = std::function<void(Message&)>;
PlainHandler MakePlainHandler(uint64_t& sum)
{
    return [&sum](Message& message) { sum += static_cast<ImpactMsg&>(message).m_value; };
}

// --- One thread ------------------------------------------------------------

void LocalPostUpdate(benchmark::State& state)
{
    Router router;
    Counter node;
    router.RegisterNode(&node);
    const std::vector<IntrusivePtr<Message>> messages = MakeMessages();
    for (auto _ : state)
    {
        for (const IntrusivePtr<Message>& message : messages)
            node.Post(node.GetId(), message);
        router.Update(0.0f);
    }
    benchmark::DoNotOptimize(node.m_sum);
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void LocalSendNow(benchmark::State& state)
{
    Router router;
    Counter node;
    router.RegisterNode(&node);
    const std::vector<IntrusivePtr<Message>> messages = MakeMessages();
    for (auto _ : state)
    {
        for (const IntrusivePtr<Message>& message : messages)
            node.Send(node.GetId(), message);
    }
    benchmark::DoNotOptimize(node.m_sum);
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void LocalPlainDeque(benchmark::State& state)
{
    uint64_t sum = 0;
    const PlainHandler handler = MakePlainHandler(sum);
    std::deque<Message*> queue;
    const std::vector<IntrusivePtr<Message>> messages = MakeMessages();
    for (auto _ : state)
    {
        for (const IntrusivePtr<Message>& message : messages)
            queue.push_back(message.get());
        while (!queue.empty())
        {
            handler(*queue.front());
            queue.pop_front();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * BATCH);
}

// The same hand-off, but the deque owns what it holds, as a router's queue
// does: each message gains a reference when queued and loses it once
// handled. Two atomic operations per message set the floor of any queue
// that keeps its messages alive; the plain deque above holds raw pointers.
void LocalPlainDequeOwning(benchmark::State& state)
{
    uint64_t sum = 0;
    const PlainHandler handler = MakePlainHandler(sum);
    std::deque<IntrusivePtr<Message>> queue;
    const std::vector<IntrusivePtr<Message>> messages = MakeMessages();
    for (auto _ : state)
    {
        for (const IntrusivePtr<Message>& message : messages)
            queue.push_back(message);
        while (!queue.empty())
        {
            handler(*queue.front());
            queue.pop_front();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * BATCH);
}

// The plain hand-off doing what a router's delivery does per message beside
// the queue: the queue owns what it holds (as above), the sender is written
// into the message before delivery, and the receiving node's handler list is
// found by the message's own type id in an ordered map, one lookup per
// delivery (the node's handler map), its handlers called in order. The peer
// that the local router paths are measured against at their granularity.
void LocalPlainDequeDelivery(benchmark::State& state)
{
    struct Record
    {
        uint64_t sender;
        IntrusivePtr<Message> message;
    };
    uint64_t sum = 0;
    std::map<uint64_t, std::vector<PlainHandler>> handlers;
    handlers[Varn::GetTypeId<ImpactMsg>()].push_back(MakePlainHandler(sum));
    std::deque<Record> queue;
    const std::vector<IntrusivePtr<Message>> messages = MakeMessages();
    const uint64_t sender = 1;
    for (auto _ : state)
    {
        for (const IntrusivePtr<Message>& message : messages)
            queue.push_back(Record{sender, message});
        while (!queue.empty())
        {
            Message& message = *queue.front().message;
            message.SetSender(queue.front().sender);
            const auto list = handlers.find(message.GetTypeId());
            if (list != handlers.end())
            {
                for (const PlainHandler& handler : list->second)
                    handler(message);
            }
            queue.pop_front();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * BATCH);
}

// --- Two threads -----------------------------------------------------------
// This thread sends a batch and waits until the other thread has handled all
// of it; the other thread polls all the time.

// Posted: one push per batch (the router's update); sent: one push per message.
template <bool POSTED>
void FarLinkRouters(benchmark::State& state)
{
    const IntrusivePtr<FarLink> link(new DirectFarLink());
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> handled{0};
    std::thread receiver(
        [&]
        {
            const IntrusivePtr<Router> router(new Router());
            router->AddFarLink(link);
            Counter node;
            router->RegisterNode(&node);
            ready.store(true, std::memory_order_release);
            while (!stop.load(std::memory_order_acquire))
            {
                router->Update(0.0f);
                handled.store(node.m_sum, std::memory_order_release);
            }
        });

    Router router;
    const uint64_t others = router.AddFarLink(link) | ALL_NODES;
    Node node;
    router.RegisterNode(&node);
    const std::vector<IntrusivePtr<Message>> messages = MakeMessages();
    while (!ready.load(std::memory_order_acquire))
        std::this_thread::yield();
    uint64_t expected = 0;
    for (auto _ : state)
    {
        for (const IntrusivePtr<Message>& message : messages)
        {
            if constexpr (POSTED)
                node.Post(others, message);
            else
                node.Send(others, message);
        }
        if constexpr (POSTED)
            router.Update(0.0f);
        expected += BATCH;
        while (handled.load(std::memory_order_acquire) < expected)
        {
        }
    }
    stop.store(true, std::memory_order_release);
    receiver.join();
    state.SetItemsProcessed(state.iterations() * BATCH);
}

// Batched: one lock per batch; otherwise one lock per message.
template <bool BATCHED>
void FarPlainDeque(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<Message*> queue;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> handled{0};
    std::thread receiver(
        [&]
        {
            uint64_t sum = 0;
            const PlainHandler handler = MakePlainHandler(sum);
            std::deque<Message*> arrived;
            while (!stop.load(std::memory_order_acquire))
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    arrived.swap(queue);
                }
                for (Message* message : arrived)
                    handler(*message);
                arrived.clear();
                handled.store(sum, std::memory_order_release);
            }
        });

    const std::vector<IntrusivePtr<Message>> messages = MakeMessages();
    uint64_t expected = 0;
    for (auto _ : state)
    {
        if constexpr (BATCHED)
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const IntrusivePtr<Message>& message : messages)
                queue.push_back(message.get());
        }
        else
        {
            for (const IntrusivePtr<Message>& message : messages)
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(message.get());
            }
        }
        expected += BATCH;
        while (handled.load(std::memory_order_acquire) < expected)
        {
        }
    }
    stop.store(true, std::memory_order_release);
    receiver.join();
    state.SetItemsProcessed(state.iterations() * BATCH);
}

BENCHMARK(LocalPostUpdate);
BENCHMARK(LocalSendNow);
BENCHMARK(LocalPlainDeque);
BENCHMARK(LocalPlainDequeOwning);
BENCHMARK(LocalPlainDequeDelivery);
BENCHMARK_TEMPLATE(FarLinkRouters, true)->UseRealTime();
BENCHMARK_TEMPLATE(FarPlainDeque, true)->UseRealTime();
BENCHMARK_TEMPLATE(FarLinkRouters, false)->UseRealTime();
BENCHMARK_TEMPLATE(FarPlainDeque, false)->UseRealTime();
VARN_BENCHMARK_RATIO("LocalPostUpdate", "LocalPlainDeque");
VARN_BENCHMARK_RATIO("LocalSendNow", "LocalPlainDeque");
VARN_BENCHMARK_RATIO("LocalPostUpdate", "LocalPlainDequeOwning");
VARN_BENCHMARK_RATIO("LocalPostUpdate", "LocalPlainDequeDelivery");
VARN_BENCHMARK_RATIO("LocalSendNow", "LocalPlainDequeDelivery");
VARN_BENCHMARK_RATIO("FarLinkRouters<true>", "FarPlainDeque<true>");
VARN_BENCHMARK_RATIO("FarLinkRouters<false>", "FarPlainDeque<false>");
} // namespace

VARN_BENCHMARK_MAIN();
