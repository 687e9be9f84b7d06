// One behaviour manager step: 2,000 behaviours of 8 classes updated by type,
// receiving the 500 events of the previous step through the manager's
// router from its frame arena, against the same behaviours updated from one
// plain vector and handed the same 500 events made on the heap, in the same
// run. Each iteration is one step; the closing ratio is the manager's step
// over the plain one.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"

#include <cstdint>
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
} // namespace

VARN_BENCHMARK_RATIO("BM_ManagerStep", "BM_PlainVectorStep");
VARN_BENCHMARK_MAIN();
