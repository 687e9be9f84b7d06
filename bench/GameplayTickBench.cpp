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

#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "tarvik/physics/TarvikContactNotify.h"

#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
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
// The same 500 units as enemy fighters in 100 formations of five, driven by
// the AI and move systems: each leader hunts the nearest of 20 ground
// targets of the player's side and keeps its formation, whose followers the
// AI places in their slots every tick. The scene has run 30 ticks before
// the timing starts; each iteration is one tick of the logic stage.
constexpr int FORMATION_SIZE = 5;
constexpr int FORMATION_TARGETS = 20;

uint32_t FormationUnit(Tarvik::World& world, const Vec3& position, uint32_t team, const char* type, bool ai)
{
    Math::Transform at;
    at.position = position;
    const Entity entity = world.CreateRootNodeEntity(at);
    IntrusivePtr<EntitiesState> state = world.GetEntitiesState();
    state->GetOrAdd<Tarvik::TeamComp>(entity)->m_team = team;
    state->GetOrAdd<Tarvik::TypeComp>(entity)->m_types = uint64_t(1) << Tarvik::TypeIds::GetId(UtfString(type));
    Tarvik::HealthComp health;
    health.m_health = health.m_maxHealth = 1e30f;
    world.GetHealthManager()->AddHealth(entity, health);
    world.GetAISystem()->AddUnit(entity.id);
    if (ai)
    {
        Tarvik::MovementComp* movement = state->GetOrAdd<Tarvik::MovementComp>(entity);
        movement->m_speed = movement->m_currentSpeed = 10.0f;
        movement->m_keepHeight = position.z;
        movement->m_types = Tarvik::MovementComp::MOVE_HOMING_ENEMY | Tarvik::MovementComp::MOVE_KEEP_HEIGHT;
        Tarvik::AIComp* brain = state->GetOrAdd<Tarvik::AIComp>(entity);
        brain->m_behaviors.resize(1);
        brain->m_behaviors[0].m_type = Tarvik::Behavior::TYPE_CHASE;
        brain->m_behaviors[0].m_formationType = Tarvik::Behavior::FORMATION_KEEP;
        brain->m_behaviors[0].m_enemyType = uint64_t(1) << Tarvik::TypeIds::GetId(UtfString("ground_unit"));
        world.GetAISystem()->Register(entity.id);
        world.GetMoveSystem()->Register(entity.id);
    }
    return entity.id;
}

void BM_GameplayTickFormations(benchmark::State& state)
{
    GameBench::ConfigureOneStepPerTick();
    GameBench::SetDataVersion();
    RegisterEntityTypes();
    const bool ownsDb = Tarvik::FormationDb::GetInstance() == nullptr;
    Tarvik::FormationDb::CreateInstance()->Add(MakeShared<Tarvik::FormationDef>(
        UtfString("bench_five"),
        Vector<Math::Vector2<float>>{Math::Vector2<float>(0, 0), Math::Vector2<float>(-3, 3),
                                     Math::Vector2<float>(-3, -3), Math::Vector2<float>(-6, 6),
                                     Math::Vector2<float>(-6, -6)}));
    GameBench::StageWorld made;
    Tarvik::World* world = made.world.get();
    Tarvik::FormationData formations;
    bool placed = false;
    const auto place = [&]()
    {
        // The stage makes its systems when it starts: the units come then.
        if (placed)
            return;
        placed = true;
        Tarvik::RegisterFormationsMsg registered(&formations);
        world->GetAISystem()->HandleMessage(registered);
        for (int t = 0; t < FORMATION_TARGETS; ++t)
            FormationUnit(*world, Vec3(t * 10.0f - 100.0f, 150.0f, 0.5f), 2, "ground_unit", false);
        for (int f = 0; f < GAMEPLAY_UNITS / FORMATION_SIZE; ++f)
        {
            const UtfString name = UtfString("bench_group_") + UtfString::FromUInt(static_cast<unsigned>(f));
            const Vec3 at((f % 10) * 20.0f - 100.0f, (f / 10) * 20.0f - 100.0f, 40.0f);
            const uint32_t leader = FormationUnit(*world, at, 4, "air_unit", true);
            formations.CreateFormation(name, UtfString("bench_five"), leader, Entity::INVALID_ID,
                                       Tarvik::Formation::KIND_AIR);
            for (int k = 1; k < FORMATION_SIZE; ++k)
                formations.AddToFormation(name, FormationUnit(*world, at, 4, "air_unit", true), k);
        }
    };
    GameBench::RunLogicStage(state, made, GAMEPLAY_TICK, GAMEPLAY_SETTLE_TICKS, place);
    state.counters["units"] = static_cast<double>(GAMEPLAY_UNITS);
    state.counters["formations"] = static_cast<double>(formations.GetFormations().size());
    if (ownsDb)
        Tarvik::FormationDb::DestroyInstance();
}
BENCHMARK(BM_GameplayTickFormations)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

VARN_BENCHMARK_MAIN();
