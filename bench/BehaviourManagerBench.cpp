// One behaviour manager step: 2,000 behaviours of 8 classes updated by type,
// receiving the 500 events of the previous step through the manager's
// router from its frame arena, against the same behaviours updated from one
// plain vector and handed the same 500 events made on the heap, in the same
// run. Each iteration is one step; the closing ratios are the manager's step
// over the plain ones.
//
// The plain vector hands each event straight to the behaviour at the
// entity's index. The manager does more per event, as its design asks: it
// finds the entity's behaviours in an ordered map by entity id, queues the
// event for each of them with a reference, and delivers the queue at the
// step's start, finding each receiver by its node id. BM_PlainQueuedStep is
// the plain peer that does the same work: a std::map from entity id to the
// behaviour, a std::deque of (node id, counted event) records and a std::map
// from node id to the behaviour, looked up at delivery.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int BEHAVIOURS = 2000;
constexpr int CLASSES = 8;
constexpr int EVENTS = 500;

// A little state to advance, and a count of the damage it hears of.
class BenchBehaviour : public Tarvik::TarvikBehaviour
{
public:
    BenchBehaviour()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::DamageEvent>(), [this](Varn::Cms::Message& message)
                        { m_damage += static_cast<Tarvik::DamageEvent&>(message).m_amount; });
    }
    void Update(float dt) override
    {
        m_phase += dt * m_speed;
        if (m_phase > 1.0f)
            m_phase -= 1.0f;
    }

    float m_phase = 0.0f;
    float m_speed = 1.5f;
    float m_damage = 0.0f;
};

// Eight behaviour classes, each its own type to the manager; named here
// rather than in the registered names, as nothing registers them.
template <int N>
class BenchClass : public BenchBehaviour
{
public:
    const char* GetTypeName() const override { return Name(); }
    uint32_t GetTypeId() const override
    {
        static const uint32_t id = Varn::HashString(Name());
        return id;
    }

private:
    static const char* Name()
    {
        static const std::string name = "BenchBehaviour" + std::to_string(N);
        return name.c_str();
    }
};

BenchBehaviour* MakeBehaviour(int index)
{
    switch (index % CLASSES)
    {
    case 0:
        return new BenchClass<0>();
    case 1:
        return new BenchClass<1>();
    case 2:
        return new BenchClass<2>();
    case 3:
        return new BenchClass<3>();
    case 4:
        return new BenchClass<4>();
    case 5:
        return new BenchClass<5>();
    case 6:
        return new BenchClass<6>();
    default:
        return new BenchClass<7>();
    }
}

// The entity the i-th event is for: spread over all behaviours.
uint32_t EventTarget(int i)
{
    return static_cast<uint32_t>((i * 7919) % BEHAVIOURS);
}

void BM_ManagerStep(benchmark::State& state)
{
    Varn::enable_logs = false;
    Tarvik::BehaviourManager manager(nullptr);
    for (int i = 0; i < BEHAVIOURS; ++i)
        manager.AddBehaviour(static_cast<uint32_t>(i), MakeBehaviour(i));
    const Varn::IdString fire("fire");
    for (auto _ : state)
    {
        for (int i = 0; i < EVENTS; ++i)
            manager.SendEvent(EventTarget(i), manager.NewEvent<Tarvik::DamageEvent>(1.0f, fire, 1));
        manager.Update(1.0f / 30.0f);
    }
    benchmark::DoNotOptimize(manager.GetBehaviours(0));
}
BENCHMARK(BM_ManagerStep)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_PlainVectorStep(benchmark::State& state)
{
    Varn::enable_logs = false;
    std::vector<Varn::IntrusivePtr<BenchBehaviour>> behaviours;
    for (int i = 0; i < BEHAVIOURS; ++i)
    {
        behaviours.emplace_back(MakeBehaviour(i));
        behaviours.back()->Attach(nullptr, static_cast<uint32_t>(i));
    }
    const Varn::IdString fire("fire");
    for (auto _ : state)
    {
        for (int i = 0; i < EVENTS; ++i)
        {
            const Varn::IntrusivePtr<Tarvik::DamageEvent> event(new Tarvik::DamageEvent(1.0f, fire, 1));
            behaviours[EventTarget(i)]->HandleMessage(*event);
        }
        for (const Varn::IntrusivePtr<BenchBehaviour>& behaviour : behaviours)
            behaviour->Update(1.0f / 30.0f);
    }
    benchmark::DoNotOptimize(behaviours.front()->m_damage);
}
BENCHMARK(BM_PlainVectorStep)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_PlainQueuedStep(benchmark::State& state)
{
    Varn::enable_logs = false;
    struct Record
    {
        uint64_t receiver;
        Varn::IntrusivePtr<Tarvik::DamageEvent> event;
    };
    std::vector<Varn::IntrusivePtr<BenchBehaviour>> behaviours;
    std::map<uint32_t, BenchBehaviour*> byEntity;
    std::map<uint64_t, BenchBehaviour*> byNode;
    for (int i = 0; i < BEHAVIOURS; ++i)
    {
        behaviours.emplace_back(MakeBehaviour(i));
        behaviours.back()->Attach(nullptr, static_cast<uint32_t>(i));
        byEntity.emplace(static_cast<uint32_t>(i), behaviours.back().get());
        // Node ids as a router gives them: counted up from its base.
        byNode.emplace(0x4000000000000002ull + static_cast<uint64_t>(i), behaviours.back().get());
    }
    std::deque<Record> queue;
    const Varn::IdString fire("fire");
    for (auto _ : state)
    {
        while (!queue.empty())
        {
            const auto receiver = byNode.find(queue.front().receiver);
            if (receiver != byNode.end())
                receiver->second->HandleMessage(*queue.front().event);
            queue.pop_front();
        }
        for (const Varn::IntrusivePtr<BenchBehaviour>& behaviour : behaviours)
            behaviour->Update(1.0f / 30.0f);
        for (int i = 0; i < EVENTS; ++i)
        {
            const Varn::IntrusivePtr<Tarvik::DamageEvent> event(new Tarvik::DamageEvent(1.0f, fire, 1));
            const auto found = byEntity.find(EventTarget(i));
            if (found != byEntity.end())
                queue.push_back(Record{0x4000000000000002ull + found->second->GetEntity(), event});
        }
    }
    benchmark::DoNotOptimize(behaviours.front()->m_damage);
}
BENCHMARK(BM_PlainQueuedStep)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
} // namespace

VARN_BENCHMARK_RATIO("BM_ManagerStep", "BM_PlainVectorStep");
VARN_BENCHMARK_RATIO("BM_ManagerStep", "BM_PlainQueuedStep");
VARN_BENCHMARK_MAIN();
