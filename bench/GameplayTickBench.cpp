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
//
// With towers, 100 turret towers of the player's side stand 3 m above the
// same field, 5 x 4 m apart, each a yaw bone with a pitch bone above it and
// a gun steered by its turret: each turret searches the enemy's target
// octree for the nearest unit within 20 m, turns its bones towards it and
// the gun fires at it while it is in range (shells at 40 m/s, one unit of
// direct damage each, through the ammunition's batched rays and the damage
// step), on top of the fire above; the shells that pass between the units
// end in the ground under the field. The turret loops run on the task pool,
// and again on one thread. Each run prints its tick's share of the 33 ms
// (the counter "of_33ms_%"); the towers' goal is a tick of 3 ms at most.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "GameBenchSetup.h"
#include "GameStageBench.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/WeaponManager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/physics/TarvikContactNotify.h"

#include "varn/HashString.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/resource/ResourceLoadWorker.h"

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
        world.GetHealthManager()->CreateRecord(entity, health);
        units.push_back(entity.id);
    }
    return units;
}

constexpr int GAMEPLAY_TOWERS = 100;
constexpr float GAMEPLAY_TICK_BUDGET_MS = 33.0f;

// The towers' gun and its shell, and a record that names the units' type.
const char* const GAMEPLAY_TOWER_BLUEPRINTS = R"(
EntityBlueprint
{
	name "bench/tower"
	TeamComp
	{
		team "2"
	}
	WeaponComp
	{
		Weapons
		{
			Weapon
			{
				name "gun"
				weapon_definition "ProjectileWeaponDef"
				{
					ammo_blueprint "bench/shell"
					fire_rate "0.5"
					FirePattern
					{
						burst_rows "1"
					}
				}
				weapon_controller "TurretWeaponController"
				{
					turret "head"
				}
				Muzzles
				{
					Muzzle
					{
						attachment "pitch"
					}
				}
				muzzles_per_fire "1"
			}
		}
	}
	TurretComp
	{
		Turrets
		{
			Turret
			{
				name "head"
				target "air_unit|ground_unit"
				speed "180"
				yaw "yaw"
				pitch "pitch"
				aim_volume "SphericalAimVolume"
				{
					range_min "0"
					range_max "5"
					aiming_range "6"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "bench/shell"
	MovementComp
	{
		speed "40"
		current_speed "40"
	}
}
EntityBlueprint
{
	name "bench/unit_type"
	TypeComp
	{
		type "ground_unit"
	}
}
)";

// Completes a skeleton's load at once: the bench gives it its bones.
class BenchSkeletonLoader : public ResourceLoader
{
public:
    void Load(IntrusivePtr<Resource> resource) override
    {
        resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
};

// The towers' skeleton: "yaw" at the node, "pitch" 1 m above it. Made
// before the world, gone after it.
struct TowerSkeleton
{
    TowerSkeleton() : worker(new ResourceLoadWorker(1))
    {
        SkeletonResourceManager::CreateInstance(worker)->SetLoader(new BenchSkeletonLoader());
        skeleton = SkeletonResourceManager::Instance()->CreateSkeleton("bench_tower.skeleton");
        skeleton->Load();
        BoneHierarchyDef hierarchy;
        BoneHierarchyDef::BoneRef* yaw = hierarchy.AddRootBone("yaw", Math::Transform());
        Math::Transform pitch;
        pitch.position = Vec3(0.0f, 0.0f, 1.0f);
        yaw->AddChildBone("pitch", pitch);
        skeleton->SetHierarchy(hierarchy);
    }
    ~TowerSkeleton()
    {
        skeleton = nullptr;
        SkeletonResourceManager::DestroyInstance();
        worker = nullptr;
    }
    IntrusivePtr<ResourceLoadWorker> worker;
    IntrusivePtr<Skeleton> skeleton;
};

void LoadTowerBlueprints(EntityBlueprints& blueprints)
{
    MemoryStream text;
    text.Write(GAMEPLAY_TOWER_BLUEPRINTS,
               static_cast<int32_t>(std::string(GAMEPLAY_TOWER_BLUEPRINTS).size()));
    text.Seek(0, 0);
    if (!blueprints.LoadStream(text))
        std::abort();
    // The shell hits whatever it meets and deals one unit of direct damage.
    IntrusivePtr<Tarvik::ProjectileAmmoDef> shell(new Tarvik::ProjectileAmmoDef());
    shell->m_collision3d = 0xFFFFFFFFu;
    shell->m_damagePattern = new Tarvik::DamagePattern();
    shell->m_damagePattern->m_damage = new Tarvik::DamagePattern::Damage();
    shell->m_damagePattern->m_damage->m_value = 1.0f;
    blueprints.GetState()->Add<Tarvik::AmmoComp>(blueprints.Find("bench/shell")->GetId())->m_definition =
        shell;
}

// The units become the enemy's ground units (their bodies of that group,
// which does not block the turrets' sight); the towers stand over them, their
// turrets aiming and their guns shooting at what is in range.
void GameplayArm(Tarvik::World& world, const std::vector<uint32_t>& units, const Skeleton& skeleton)
{
    const EntityBlueprint* kind = world.GetEntityBlueprints()->Find("bench/unit_type");
    const uint64_t groundUnit = kind->FindComponent<Tarvik::TypeComp>()->m_types;
    const uint8_t group = Physics::GroupIdFromName(UtfString("ground_unit"));
    EntitiesState& components = *world.GetEntitiesState();
    for (const uint32_t unit : units)
    {
        components.Add<Tarvik::TeamComp>(Entity(unit))->m_team = 4;
        components.Add<Tarvik::TypeComp>(Entity(unit))->m_types = groundUnit;
        world.GetTurretManager()->AddTarget(Entity(unit));
        if (PhysicsObject* body = world.GetPhysics()->GetObject(unit))
            body->SetGroupId(group);
    }
    // The ground under the field, with its top at the units' feet: a shell
    // that passes between the units ends there, as on a level, instead of
    // falling for ever (the shells in flight would grow tick by tick).
    Math::Transform below;
    below.position = Vec3(0.0f, 0.0f, -1.0f);
    const Entity ground = world.CreateRootNodeEntity(below);
    SharedPtr<PhysicsBoxShape> slab = MakeShared<PhysicsBoxShape>();
    slab->m_x = slab->m_y = 100.0f;
    slab->m_z = 2.0f;
    world.GetPhysics()->CreateObject(ground.id, slab, Physics::GroupIdFromName(UtfString("world")),
                                     PhysicsObject::CREATE_STATIC, world.GetPhysics()->GetDefaultMaterial(),
                                     below.position, Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
    for (int i = 0; i < GAMEPLAY_TOWERS; ++i)
    {
        Math::Transform at;
        at.position = Vec3((i % 10) * 5.0f - 22.5f, (i / 10) * 4.0f - 18.0f, 3.0f);
        const Entity tower = world.CreateRootEntityFromBlueprint(HashString("bench/tower"), at, 0);
        SkeletonInstance* bones = world.GetSkeletonManager()->CreateSkeleton(tower, skeleton.GetHandle());
        Tarvik::TurretState* turret =
            world.GetTurretManager()->GetTurretMemMgr().FindTurret(tower.id, IdString("head"));
        Tarvik::WeaponInstance* gun = world.GetWeaponManager()->FindWeaponInstance(tower.id, IdString("gun"));
        if (bones == nullptr || turret == nullptr || gun == nullptr)
            std::abort();
        bones->UpdatePose();
        turret->m_mode = Tarvik::TurretState::MODE_AIMING;
        gun->StartFiring();
        gun->RequestFire(Tarvik::SHOOT_IN_RANGE);
    }
}

// range(0): the units under fire; range(1): 0 no towers, 1 towers with the
// turret loops on the task pool, 2 on one thread.
void BM_GameplayTick(benchmark::State& state)
{
    const bool fire = state.range(0) != 0;
    const int64_t towers = state.range(1);
    GameBench::ConfigureOneStepPerTick();
    GameBench::SetDataVersion();
    RegisterEntityTypes();
    const TowerSkeleton skeleton;
    GameBench::StageWorld made;
    if (towers != 0)
        LoadTowerBlueprints(*made.blueprints);
    Tarvik::World* world = made.world.get();
    const std::vector<uint32_t> units = GameplayPopulate(*world);
    if (towers != 0)
    {
        GameplayArm(*world, units, *skeleton.skeleton);
        world->GetTurretManager()->SetTaskCount(towers == 2 ? 1 : 0);
    }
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
    // The timed ticks' time, from one tick's start to the next one's.
    int calls = 0;
    double timedMs = 0.0;
    size_t shells = 0;
    std::chrono::steady_clock::time_point last;
    const auto beforeTick = [&]()
    {
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (calls > GAMEPLAY_SETTLE_TICKS)
            timedMs += std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        ++calls;
        shells = std::max(shells, world->GetAmmoManager()->GetSize());
        // The local server moves the logic clock on, tick by tick.
        Tarvik::AdvanceLogicTime(GAMEPLAY_TICK);
        fireAt();
    };
    GameBench::RunLogicStage(state, made, GAMEPLAY_TICK, GAMEPLAY_SETTLE_TICKS, beforeTick);
    const int timed = calls - GAMEPLAY_SETTLE_TICKS - 1;
    state.counters["units"] = static_cast<double>(units.size());
    state.counters["towers"] = towers != 0 ? GAMEPLAY_TOWERS : 0;
    state.counters["areas"] = static_cast<double>(health.GetHealthMemMgr().GetAreas().size());
    // The most shells in flight at a tick's start.
    state.counters["shells"] = static_cast<double>(shells);
    // A tick's time in per cent of the 33 ms it has.
    state.counters["of_33ms_%"] = timed > 0 ? timedMs / timed / GAMEPLAY_TICK_BUDGET_MS * 100.0 : 0.0;
}
BENCHMARK(BM_GameplayTick)
    ->ArgNames({"under_fire", "towers"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 2})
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
    world.GetHealthManager()->CreateRecord(entity, health);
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
