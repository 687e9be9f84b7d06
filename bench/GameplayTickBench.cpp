// One tick of the local server's game logic stage with 500 units under fire
// against the same tick of the same units at peace, in the same run: the
// difference is what the health manager's damage step costs a frame. Under
// fire every unit takes one hit of direct damage each tick, and every tick
// ten explosions (a hit of damage with an area of radius 8, each reaching
// about fifty units, every one measured by a ray to its shape) go off among
// them; and three lasting areas (one second, a tick every fifth of a
// second) burn among them at any time. The units are 1 m
// boxes on a 25 x 20 grid 2 m apart, with health that never runs out. Each
// iteration is one tick; the scene is built outside the timing and has run
// 30 ticks before the timing starts. A tick of the game has 33 ms: the
// difference of the two runs over 33 ms is the managers' share of a tick.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "GameBenchSetup.h"
#include "GameStageBench.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/physics/TarvikContactNotify.h"

#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

namespace
{
constexpr float GAMEPLAY_TICK = 1.0f / 30.0f;
constexpr int GAMEPLAY_SETTLE_TICKS = 30;
constexpr int GAMEPLAY_UNITS = 500;
constexpr int GAMEPLAY_EXPLOSIONS = 10;

Vec3 GameplayUnitAt(int i)
{
    return Vec3((i % 25) * 2.0f - 24.0f, (i / 25) * 2.0f - 19.0f, 0.5f);
}

// 500 static unit boxes with health records and small bounds for the
// octree; their ids.
std::vector<uint32_t> GameplayPopulate(Tarvik::World& world)
{
    const uint32_t material = GameBench::LoadDefaultSurface(world.GetPhysics());
    SharedPtr<PhysicsBoxShape> box = MakeShared<PhysicsBoxShape>();
    box->m_x = box->m_y = box->m_z = 1.0f;
    Tarvik::HealthComp health;
    health.m_health = health.m_maxHealth = 1e30f;
    std::vector<uint32_t> units;
    for (int i = 0; i < GAMEPLAY_UNITS; ++i)
    {
        Math::Transform at;
        at.position = GameplayUnitAt(i);
        const Entity entity = world.CreateRootNodeEntity(at);
        world.GetBoundsMemMgr()->GetOrCreateBounds(entity).SetLocalAabb(
            Math::Aabb<float>(Vec3(0, 0, 0), Vec3(0.5f, 0.5f, 0.5f)));
        world.GetPhysics()->CreateObject(entity.id, box, 1, PhysicsObject::CREATE_STATIC, material,
                                         at.position, Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
        world.GetHealthManager()->AddHealth(entity, health);
        units.push_back(entity.id);
    }
    return units;
}

void BM_GameplayTick(benchmark::State& state)
{
    const bool fire = state.range(0) != 0;
    GameBench::ConfigureOneStepPerTick();
    GameBench::SetDataVersion();
    RegisterEntityTypes();
    GameBench::StageWorld made;
    Tarvik::World* world = made.world.get();
    const std::vector<uint32_t> units = GameplayPopulate(*world);
    Tarvik::DamagePattern explosion;
    explosion.m_damage = new Tarvik::DamagePattern::Damage();
    explosion.m_damage->m_value = 20.0f;
    explosion.m_area = new Tarvik::DamagePattern::Area();
    explosion.m_area->m_type = Tarvik::AREA_EXPLOSION;
    explosion.m_area->m_radius = 8.0f;
    explosion.m_area->m_duration = 0.0f;
    // A lasting area every tenth tick.
    Tarvik::DamagePattern burning;
    burning.m_area = new Tarvik::DamagePattern::Area();
    burning.m_area->m_radius = 8.0f;
    burning.m_area->m_duration = 1.0f;
    burning.m_damage = new Tarvik::DamagePattern::Damage();
    burning.m_damage->m_value = 5.0f;
    Tarvik::HealthManager& health = *world->GetHealthManager();
    size_t shot = 0;
    size_t ticks = 0;
    const auto fireAt = [&]()
    {
        if (!fire)
            return;
        if (ticks++ % 10 == 0)
            health.ApplyDamagePattern(Entity(),
                                      GameplayUnitAt(static_cast<int>((ticks * 53u) % units.size())), burning,
                                      1.0f, 2, IntrusivePtr<RefCounter>());
        for (const uint32_t unit : units)
            health.QueueDamage(unit, 1.0f, IdString("laser"));
        for (int i = 0; i < GAMEPLAY_EXPLOSIONS; ++i)
        {
            const uint32_t target = units[(shot * 37u) % units.size()];
            ++shot;
            health.ApplyDamagePattern(Entity(target),
                                      GameplayUnitAt(static_cast<int>((shot * 37u) % units.size())),
                                      explosion, 1.0f, 2, IntrusivePtr<RefCounter>());
        }
    };
    GameBench::RunLogicStage(state, made, GAMEPLAY_TICK, GAMEPLAY_SETTLE_TICKS, fireAt);
    state.counters["units"] = static_cast<double>(units.size());
    state.counters["areas"] = static_cast<double>(health.GetHealthMemMgr().GetAreas().size());
}
BENCHMARK(BM_GameplayTick)
    ->ArgName("under_fire")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

VARN_BENCHMARK_MAIN();
