// labels: unit
// The ship's state machine driven by a fixture ship script through the Lua
// bridge: which callbacks run in which phase, how long each phase lasts, how
// requests replace each other, and what the spaceship compound does as its
// listener (ghost and solid, dead ships). Then the node compound's defaults
// and its team over owned entities.
#include <gtest/gtest.h>

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HealthManager.h"
#include "varn/graphics/CameraProxy.h"

#include "support/LogCapture.h"
#include "support/TestPaths.h"
#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/WorldTestSupport.h"

#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/component/DamageInstance.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/SpaceshipStateMachine.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/weapon/ContinuousWeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/app/config/Config.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <string>
#include <vector>

namespace
{
using Machine = Tarvik::SpaceshipStateMachine;

// Every callback records its name; the number is the phase's length.
const char* const SHIP_SCRIPT = R"(
local function timed(name, seconds)
  S[name] = function(self) assert(self == S) record(name) return seconds end
end
timed("OnSpawnEnter", 0.5) timed("OnSpawnIdle", 0) timed("OnSpawnExit", 0)
timed("OnFight1Enter", 0) timed("OnFight1Idle", 0) timed("OnFight1Exit", 0.25)
timed("OnGhost1Enter", 0.1) timed("OnGhost1Idle", 0) timed("OnGhost1Exit", 0.1)
timed("OnGhost2Enter", 0.1) timed("OnGhost2Idle", 0) timed("OnGhost2Exit", 0.1)
timed("OnEnter", 0) timed("OnIdle", 0) timed("OnExit", 0)
function S:OnFight2Enter() record("OnFight2Enter") return "slow" end
)";

const char* const SHIP_BLUEPRINTS = R"(
EntityBlueprint
{
	name "player/blue/units/alien/spaceship"
	HealthComp
	{
		health "100"
		max_health "100"
	}
	SpaceshipDescComp
	{
		last_weapon "plasma"
	}
	PhysicsDescComp
	{
		objects
		{
			PhysicsObjectDesc
			{
				group_id "air_unit"
				type "kinematic"
				Shapes
				{
					PhysicsShape "PhysicsSphereShape"
					{
						r "0.8"
					}
				}
			}
		}
	}
}
)";

// Records the listener's calls and answers as told.
class RecordingListener : public Tarvik::SpaceshipStateListener
{
public:
    bool CanEnter(uint32_t id) override
    {
        m_calls.push_back("CanEnter " + std::to_string(id));
        return m_canEnter;
    }
    void OnEntered(uint32_t id) override { m_calls.push_back("OnEntered " + std::to_string(id)); }
    bool CanExit(uint32_t id) override
    {
        m_calls.push_back("CanExit " + std::to_string(id));
        return m_canExit;
    }
    void OnExited(uint32_t id) override { m_calls.push_back("OnExited " + std::to_string(id)); }

    std::vector<std::string> m_calls;
    bool m_canEnter = true;
    bool m_canExit = true;
};

class SpaceshipStateTest : public VarnTest::LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        LuaBridgeFixture::SetUp();
        m_ship = m_world->CreateRootNodeEntity(Varn::Math::Transform()).GetId();
        GiveScript(m_ship, SHIP_SCRIPT, "tests/ship/spaceship.lua");
        m_machine.SetListener(&m_listener);
    }

    Tarvik::LuaInstance* Script() const { return m_manager->FindInstance(m_ship); }
    void Step(Machine& machine, float dt = 0.1f) { machine.Update(dt, Script()); }
    // Steps until the current state is in the phase (at most 50 steps).
    void RunUntil(Machine& machine, uint32_t id, uint32_t phase)
    {
        for (int i = 0; i < 50 && !(machine.GetCurrentId() == id && machine.m_current->m_phase == phase); ++i)
            Step(machine);
        ASSERT_EQ(id, machine.GetCurrentId());
        ASSERT_EQ(phase, machine.m_current->m_phase);
    }

    uint32_t m_ship = 0;
    RecordingListener m_listener;
    Machine m_machine;
};

TEST_F(SpaceshipStateTest, CallbackNamesFollowTheStateNameAndUnknownIdsUseThePlainOnes)
{
    const struct
    {
        uint32_t id;
        const char* enter;
        const char* idle;
        const char* exit;
    } cases[] = {{1, "OnChargeEnter", "OnChargeIdle", "OnChargeExit"},
                 {8, "OnGhost3Enter", "OnGhost3Idle", "OnGhost3Exit"},
                 {512, "OnSpawnEnter", "OnSpawnIdle", "OnSpawnExit"},
                 {1024, "OnDeadEnter", "OnDeadIdle", "OnDeadExit"},
                 {3, "OnEnter", "OnIdle", "OnExit"},
                 {2048, "OnEnter", "OnIdle", "OnExit"}};
    for (const auto& c : cases)
    {
        const Machine::MachineState state(c.id);
        EXPECT_STREQ(c.enter, state.m_enterName.c_str()) << c.id;
        EXPECT_STREQ(c.idle, state.m_idleName.c_str()) << c.id;
        EXPECT_STREQ(c.exit, state.m_exitName.c_str()) << c.id;
    }

    // Id 3 runs the plain callbacks through all three phases.
    ASSERT_TRUE(m_machine.SetState(3, 0.0f));
    Step(m_machine);
    RunUntil(m_machine, 3, Machine::PHASE_IDLE);
    ASSERT_TRUE(m_machine.SetState(32, 0.0f));
    RunUntil(m_machine, 32, Machine::PHASE_IDLE);
    EXPECT_EQ("OnEnter OnIdle OnExit OnFight1Enter OnFight1Idle", TakeCalls());
}

TEST_F(SpaceshipStateTest, SpawnDissolvesInThenExitsAtOnceAndEveryPhaseReachesTheListener)
{
    ASSERT_TRUE(m_machine.SetState(Tarvik::SHIP_STATE_SPAWN, 0.0f));
    EXPECT_EQ(0u, m_machine.GetCurrentId());
    Step(m_machine);
    // Taken over; it starts with the next update.
    EXPECT_EQ(512u, m_machine.GetCurrentId());
    EXPECT_EQ(Machine::PHASE_NOT_STARTED, m_machine.m_current->m_phase);
    EXPECT_EQ("", TakeCalls());

    Step(m_machine);
    EXPECT_EQ("OnSpawnEnter", TakeCalls());
    EXPECT_FLOAT_EQ(0.5f, m_machine.m_current->m_duration);
    // 0.5 s of entering: four steps of 0.1 s are not enough.
    for (int i = 0; i < 4; ++i)
        Step(m_machine);
    EXPECT_EQ(Machine::PHASE_ENTERING, m_machine.m_current->m_phase);
    Step(m_machine);
    EXPECT_EQ("OnSpawnIdle", TakeCalls());
    // Nothing is pending, yet the spawn does not wait.
    Step(m_machine);
    EXPECT_EQ("OnSpawnExit", TakeCalls());
    EXPECT_EQ(Machine::PHASE_EXITING, m_machine.m_current->m_phase);
    Step(m_machine);
    // Finished exiting with nothing requested: the state stays and is told
    // again on every update.
    Step(m_machine);
    EXPECT_EQ((std::vector<std::string>{"CanEnter 512", "OnEntered 512", "OnExited 512", "OnExited 512"}),
              m_listener.m_calls);
    EXPECT_EQ(512u, m_machine.GetCurrentId());
}

TEST_F(SpaceshipStateTest, RequestsForTheCurrentStateAreRefusedUnlessItExitsAndALaterRequestWins)
{
    ASSERT_TRUE(m_machine.SetState(32, 0.0f));
    // The same request again while it is pending.
    EXPECT_FALSE(m_machine.SetState(32, 0.0f));
    RunUntil(m_machine, 32, Machine::PHASE_IDLE);
    EXPECT_FALSE(m_machine.SetState(32, 0.0f));

    // Two requests before an update: only the second counts.
    ASSERT_TRUE(m_machine.SetState(2, 0.0f));
    ASSERT_TRUE(m_machine.SetState(4, 0.0f));
    EXPECT_EQ(4u, m_machine.GetPendingId());
    Step(m_machine);
    EXPECT_EQ(Machine::PHASE_EXITING, m_machine.m_current->m_phase);
    // While Fight1 exits it may be asked for again: the new request replaces Ghost2.
    EXPECT_TRUE(m_machine.SetState(32, 0.0f));
    EXPECT_EQ(32u, m_machine.GetPendingId());
    RunUntil(m_machine, 32, Machine::PHASE_IDLE);
    TakeCalls();
    for (const std::string& call : m_listener.m_calls)
    {
        EXPECT_NE("CanEnter 2", call);
        EXPECT_NE("CanEnter 4", call);
    }
}

TEST_F(SpaceshipStateTest, APendingStateWaitsForItsDelayWhileTheCurrentOneStaysIdle)
{
    ASSERT_TRUE(m_machine.SetState(2, 0.0f));
    RunUntil(m_machine, 2, Machine::PHASE_IDLE);
    TakeCalls();
    ASSERT_TRUE(m_machine.SetState(32, 1.5f));
    for (int i = 0; i < 14; ++i)
        Step(m_machine);
    EXPECT_EQ(Machine::PHASE_IDLE, m_machine.m_current->m_phase);
    EXPECT_EQ("", TakeCalls());
    Step(m_machine);
    Step(m_machine);
    EXPECT_EQ("OnGhost1Exit", TakeCalls());
}

TEST_F(SpaceshipStateTest, WithoutAListenerOrAScriptEveryPhaseStillAdvances)
{
    Machine alone;
    ASSERT_TRUE(alone.SetState(32, 0.0f));
    RunUntil(alone, 32, Machine::PHASE_IDLE);
    // Enter skipped, idle run.
    EXPECT_EQ("OnFight1Idle", TakeCalls());
    ASSERT_TRUE(alone.SetState(64, 0.0f));
    Step(alone);
    EXPECT_EQ(Machine::PHASE_EXITING, alone.m_current->m_phase);
    EXPECT_FLOAT_EQ(0.0f, alone.m_current->m_duration);
    EXPECT_EQ("", TakeCalls());

    // No script object: callbacks last no time.
    Machine blind;
    ASSERT_TRUE(blind.SetState(512, 0.0f));
    for (int i = 0; i < 4; ++i)
        blind.Update(0.1f, nullptr);
    EXPECT_EQ(Machine::PHASE_EXITING, blind.m_current->m_phase);
}

TEST_F(SpaceshipStateTest, ACallbackAnsweringAStringIsReportedAndLastsNoTime)
{
    ASSERT_TRUE(m_machine.SetState(64, 0.0f));
    Step(m_machine);
    const std::string before = VarnTest::LogText();
    Step(m_machine);
    EXPECT_EQ("OnFight2Enter", TakeCalls());
    EXPECT_EQ(Machine::PHASE_ENTERING, m_machine.m_current->m_phase);
    EXPECT_FLOAT_EQ(0.0f, m_machine.m_current->m_duration);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("OnFight2Enter returned string, not a number"));
    Step(m_machine);
    EXPECT_EQ(Machine::PHASE_IDLE, m_machine.m_current->m_phase);
}

// The spaceship compound as the machine's listener, on a ship built from
// the blue blueprint with a kinematic sphere and a health record.
class SpaceshipStateTestShip : public SpaceshipStateTest
{
protected:
    void SetUp() override
    {
        SpaceshipStateTest::SetUp();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), SHIP_BLUEPRINTS));
        m_compound = new Tarvik::SpaceshipCompound(m_world.get(), m_ship, true);
    }
    void TearDown() override
    {
        m_compound = nullptr;
        SpaceshipStateTest::TearDown();
    }

    bool Solid() const { return m_world->GetPhysics()->GetObject(m_ship) != nullptr; }
    void StepShip() { Step(*m_compound->GetStateMachine()); }
    void RunShipUntil(uint32_t id, uint32_t phase) { RunUntil(*m_compound->GetStateMachine(), id, phase); }

    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> m_compound;
};

TEST_F(SpaceshipStateTestShip, AGhostToGhostSwitchNeverMakesTheShipSolid)
{
    ASSERT_TRUE(Solid());
    ASSERT_NE(nullptr, m_world->FindHealth(Varn::Entity(m_ship)));
    ASSERT_TRUE(m_compound->SetState(Tarvik::SHIP_STATE_GHOST1, 0.0f));
    // An accepted ghost request makes the ship immortal.
    EXPECT_TRUE(m_world->FindHealth(Varn::Entity(m_ship))->HasFlag(Tarvik::HealthInstance::FLAG_IMMORTAL));
    RunShipUntil(2, Machine::PHASE_IDLE);
    EXPECT_FALSE(Solid());
    EXPECT_TRUE(m_compound->IsInGhostState());

    ASSERT_TRUE(m_compound->SetState(Tarvik::SHIP_STATE_GHOST2, 0.0f));
    for (int i = 0; i < 10 && !(m_compound->GetCurrentStateId() == 4 &&
                                 m_compound->GetStateMachine()->m_current->m_phase == Machine::PHASE_IDLE);
         ++i)
    {
        StepShip();
        EXPECT_FALSE(Solid()) << "step " << i;
    }
    EXPECT_EQ(4u, m_compound->GetCurrentStateId());

    // Out of the ghost states the ship is solid again before its exit callback.
    ASSERT_TRUE(m_compound->SetState(Tarvik::SHIP_STATE_FIGHT1, 0.0f));
    TakeCalls();
    StepShip();
    EXPECT_TRUE(Solid());
    EXPECT_EQ("OnGhost2Exit", TakeCalls());
}

TEST_F(SpaceshipStateTestShip, ADeadShipSkipsTheExitCallbackOfItsState)
{
    ASSERT_TRUE(m_compound->SetState(Tarvik::SHIP_STATE_FIGHT1, 0.0f));
    RunShipUntil(32, Machine::PHASE_IDLE);
    Tarvik::HealthInstance* health = m_world->FindHealth(Varn::Entity(m_ship));
    ASSERT_NE(nullptr, health);
    health->SetFlag(Tarvik::HealthInstance::FLAG_DEAD);
    EXPECT_TRUE(m_compound->IsDead());
    ASSERT_TRUE(m_compound->SetState(Tarvik::SHIP_STATE_DEAD, 0.0f));
    TakeCalls();
    StepShip();
    EXPECT_EQ(Machine::PHASE_EXITING, m_compound->GetStateMachine()->m_current->m_phase);
    StepShip();
    EXPECT_EQ(1024u, m_compound->GetCurrentStateId());
    EXPECT_EQ("", TakeCalls());
}

TEST_F(SpaceshipStateTestShip, TheSpawnEndsInTheFighterStateOfTheLastWeaponWithTheShipRestored)
{
    Tarvik::HealthInstance* health = m_world->FindHealth(Varn::Entity(m_ship));
    ASSERT_NE(nullptr, health);
    health->SetFlag(Tarvik::HealthInstance::FLAG_DEAD);
    health->m_health = 1.0f;
    ASSERT_TRUE(m_compound->SetState(Tarvik::SHIP_STATE_SPAWN, 0.0f));
    RunShipUntil(32, Machine::PHASE_NOT_STARTED);
    EXPECT_FALSE(health->HasFlag(Tarvik::HealthInstance::FLAG_DEAD));
    EXPECT_FLOAT_EQ(100.0f, health->m_health);
    EXPECT_EQ("OnSpawnEnter OnSpawnIdle OnSpawnExit", TakeCalls());
}

// The game's own ship file: the leading player's ship is the blue one, the
// other player's the green one; a missing blueprint leaves a bare ship.
class SpaceshipStateTestAssembly : public testing::Test
{
protected:
    void SetUp() override
    {
        // After the world: it registers the physics shapes the file names.
        m_world = m_maker.Make();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(
            *m_maker.GetBlueprints(),
            VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/../../data/data/entities/spaceship.ent")));
    }
    Tarvik::Player* AddPlayer(const char* id)
    {
        Varn::User user;
        user.id = id;
        user.name = id;
        return m_world->CreatePlayer(Tarvik::PlayerInfo(user, m_world->GetPlayerCount() == 0));
    }
    // A new ship entity that the player controls, and its compound.
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> Ship(Tarvik::Player* player)
    {
        const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        if (player != nullptr)
        {
            Tarvik::PlayerControllerCompound* controller = player->GetGameController();
            controller->BindEntity(Varn::Entity());
            controller->GetPlayerControllerComp()->m_controlledEnt = entity;
        }
        return new Tarvik::SpaceshipCompound(m_world.get(), entity.GetId(), true);
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(SpaceshipStateTestAssembly, EachPlayerGetsTheShipOfItsColourArmedAndHidden)
{
    Tarvik::Player* lead = AddPlayer("anna");
    Tarvik::Player* second = AddPlayer("bert");
    const struct
    {
        Tarvik::Player* player;
        const char* blueprint;
    } cases[] = {{lead, "player/blue/units/alien/spaceship"}, {second, "player/green/units/alien/spaceship"}};
    for (const auto& c : cases)
    {
        Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship = Ship(c.player);
        const Varn::Entity entity(ship->GetEntityId());
        EXPECT_EQ(std::string(c.blueprint), ship->GetBlueprintName().c_str());
        EXPECT_EQ(2u, ship->GetTeam());
        EXPECT_EQ(Tarvik::SpaceshipCompound::TypeMaskFromString(Varn::UtfString("air_unit|spaceship|fighter")),
                  ship->GetTypeMask());
        ASSERT_NE(nullptr, ship->GetDescComp());
        EXPECT_EQ(Varn::IdString("plasma"), ship->GetDescComp()->GetLastWeapon());
        EXPECT_NE(nullptr, m_world->FindHealth(entity));
        EXPECT_NE(nullptr, m_world->GetPhysics()->GetObject(entity.GetId()));
        // The template keeps the physics description alone.
        Varn::IntrusivePtr<Varn::EntitiesState> world = m_world->GetEntitiesState();
        EXPECT_EQ(VarnTest::MaskOf<Varn::PhysicsDescComp>(), ship->m_templateState->GetComponentMask(entity));
        for (Varn::RenderableProxy* proxy = m_world->GetGraphicsProxyManager()->GetRenderableProxy(entity);
             proxy != nullptr; proxy = proxy->GetNext())
            EXPECT_FALSE(proxy->IsVisible());
        // The state machine runs: the spawn is taken over.
        ASSERT_TRUE(ship->SetState(Tarvik::SHIP_STATE_SPAWN, 0.0f));
        ship->GetStateMachine()->Update(0.1f, m_world->FindLuaInstance(entity.GetId()));
        EXPECT_EQ(512u, ship->GetCurrentStateId());
        EXPECT_FALSE(ship->IsInGhostState());
        ship = nullptr;
        EXPECT_FALSE(m_world->IsEntityAlive(entity));
    }
}

// The laser's firing period puts a beam on its muzzle, which its
// ammunition blueprint makes.
TEST_F(SpaceshipStateTestAssembly, TheLaserPutsABeamOnItsMuzzle)
{
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship = Ship(AddPlayer("anna"));
    auto* laser = dynamic_cast<Tarvik::ContinuousWeaponInstance*>(
        m_world->GetWeaponManager()->FindWeaponInstance(ship->GetEntityId(), Varn::IdString("laser")));
    ASSERT_NE(nullptr, laser);
    laser->StartNormalFire();
    EXPECT_FALSE(laser->IsRefused());
    ASSERT_EQ(1u, laser->GetBeams().size());
    EXPECT_NE(nullptr, m_world->GetAmmoManager()->GetAmmo(laser->GetBeams()[0]));
    laser->StopNormalFire();
}

TEST_F(SpaceshipStateTestAssembly, AShipWithoutItsColourBlueprintIsLoggedAndStaysBare)
{
    VarnTest::GameWorld bare;
    Varn::IntrusivePtr<Tarvik::World> world = bare.Make();
    const Varn::Entity entity = world->CreateRootNodeEntity(Varn::Math::Transform());
    const std::string before = VarnTest::LogText();
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship(new Tarvik::SpaceshipCompound(world.get(), entity.GetId(), true));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("no blueprint \"player/blue/units/alien/spaceship\""));
    EXPECT_EQ(nullptr, ship->GetDescComp());
    EXPECT_EQ(2u, ship->GetTeam());
    EXPECT_TRUE(ship->SetState(Tarvik::SHIP_STATE_FIGHT1, 0.0f));
    ship->GetStateMachine()->Update(0.1f, nullptr);
    EXPECT_EQ(32u, ship->GetCurrentStateId());
    EXPECT_FALSE(ship->IsPlacementBlocked());
    ship->TeleportToSpawn();
}

const char* const SHIP_SCENERY = R"(
EntityBlueprint
{
	name "drone_a"
	IdComp
	{
		group "drones"
	}
}
EntityBlueprint
{
	name "drone_b"
	IdComp
	{
		group "drones"
	}
}
EntityBlueprint
{
	name "bridge"
	PhysicsDescComp
	{
		objects
		{
			PhysicsObjectDesc
			{
				group_id "world"
				type "static"
				Shapes
				{
					PhysicsShape "PhysicsBoxShape"
					{
						x "4"
						y "4"
						z "1"
					}
				}
			}
		}
	}
}
)";

template <class T>
T* AddShipReward(Tarvik::Rewards& list, bool bought)
{
    T* reward = Tarvik::NewReward<T>();
    reward->unlocked = bought;
    reward->bought = bought;
    list.Add(reward);
    return reward;
}

// How many entities the blueprint made.
size_t CountMadeFrom(Tarvik::World& world, const char* blueprint)
{
    Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    Varn::Vector<Varn::Entity> all;
    state->GetAllEntities(all);
    size_t count = 0;
    for (const Varn::Entity entity : all)
    {
        const Varn::BlueprintComp* made = state->Get<Varn::BlueprintComp>(entity);
        count += made != nullptr && made->m_blueprint == blueprint && world.IsEntityAlive(entity) ? 1 : 0;
    }
    return count;
}

TEST_F(SpaceshipStateTestAssembly, TheLeadersBoughtRewardsTuneEveryShipAndUnlockAllSpawnsEveryDrone)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), SHIP_SCENERY));
    Tarvik::Player* lead = AddPlayer("anna");
    Tarvik::Player* second = AddPlayer("bert");
    Tarvik::PlayerInfo& info = lead->GetInfo();
    info.SetCurrentCampaignName("story");
    Tarvik::CampaignRewards& rewards = info.GetCampaignsProgress().AddCampaign("story").rewards;
    for (const auto& ghost : {std::make_pair(2, true), std::make_pair(3, true), std::make_pair(-1, true),
                              std::make_pair(50, false)})
        AddShipReward<Tarvik::FasterGhost>(rewards.player, ghost.second)->add_speed = int16_t(ghost.first);
    auto* faster = AddShipReward<Tarvik::FasterSpaceshipRegeneration>(rewards.player, true);
    faster->regeneration_modificator = 1.5f;
    faster->cooldown_modificator = -2.0f;
    AddShipReward<Tarvik::FasterSpaceshipRegeneration>(rewards.player, false)->regeneration_modificator = 100.0f;
    auto* drone = AddShipReward<Tarvik::OffensiveDrone>(rewards.player, false);
    drone->blueprint = Varn::IdString("drone_a");

    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    const struct
    {
        const char* unlockAll;
        size_t drones;
    } cases[] = {{"11", 0}, {"true", 0}, {"", 0}, {"1", 1}};
    for (const auto& c : cases)
    {
        config->Set("unlock_all", c.unlockAll);
        Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship = Ship(lead);
        EXPECT_EQ(c.drones, CountMadeFrom(*m_world, "drone_a")) << c.unlockAll;
        EXPECT_FLOAT_EQ(4.0f, ship->m_ghostSpeedBonus);
        const Tarvik::HealthInstance* health = m_world->FindHealth(Varn::Entity(ship->GetEntityId()));
        ASSERT_NE(nullptr, health);
        EXPECT_FLOAT_EQ(10.0f + 1.5f, health->m_regeneration);
        EXPECT_FLOAT_EQ(3.0f - 2.0f, health->m_regenerationCooldown);
    }
    // The other player's drone is the second blueprint, else the first.
    config->Set("unlock_all", "1");
    Ship(second);
    EXPECT_EQ(2u, CountMadeFrom(*m_world, "drone_a"));
    drone->second_blueprint = Varn::IdString("drone_b");
    Ship(second);
    EXPECT_EQ(1u, CountMadeFrom(*m_world, "drone_b"));
    config->Set("unlock_all", "0");
}

TEST_F(SpaceshipStateTestAssembly, PlacementIsBlockedUnderABridgeAndTheProbeTakesTheShipsSphere)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), SHIP_SCENERY));
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship = Ship(AddPlayer("anna"));
    ship->SetSpaceshipSpawnPoint(Varn::Math::Vector3<float>(10, 10, 2), Varn::Math::Quaternion<float>());
    // Before any teleport the probe is a point; the ship flies where nothing is.
    EXPECT_EQ(0.0f, ship->m_probe.m_r);
    ship->m_velocity = Varn::Math::Vector3<float>(1, 0, 0);
    ship->m_lookAhead = Varn::Math::Vector2<float>(0.5f, 0);
    // The player's camera, as the camera manager gives it, jumps with the ship.
    const Varn::Entity cameraEntity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    Varn::CameraProxy* camera =
        m_world->GetGraphicsProxyManager()->CreateCameraProxy(cameraEntity, Varn::UtfString("camera_0"));
    ASSERT_NE(nullptr, camera);
    m_world->GetPlayers().front()->GetGameController()->SetCameraEntity(cameraEntity);
    ship->TeleportToSpawn();
    EXPECT_TRUE(camera->IsSkipInterpolationPending());
    EXPECT_FLOAT_EQ(0.5f, ship->m_probe.m_r);
    EXPECT_EQ(Varn::Math::Vector3<float>(10, 10, 2), ship->m_position);
    EXPECT_EQ(Varn::Math::Vector3<float>(1, 0, 0), ship->m_velocity);
    EXPECT_EQ(Varn::Math::Vector3<float>(10.5f, 10, 2), ship->GetAimPosition());
    ship->UpdateTransform();
    EXPECT_FALSE(ship->IsPlacementBlocked());

    // A bridge well above: nothing touches the ship, yet it may not land.
    Varn::Math::Transform above;
    above.position = Varn::Math::Vector3<float>(10, 10, 8);
    m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("bridge"), above, 0);
    EXPECT_TRUE(ship->IsPlacementBlocked());
    // A ghost (no body) keeps its probe.
    Tarvik::SpaceshipCompound::MakeGhost(ship->GetEntityId(), m_world.get(), *ship->m_templateState);
    ship->m_probe.m_r = 0.25f;
    ship->TeleportToSpawn();
    EXPECT_EQ(0.25f, ship->m_probe.m_r);
}

TEST_F(SpaceshipStateTestAssembly, ADeadShipIsHiddenDisabledAtItsSpawnPointAndCounted)
{
    Tarvik::Player* player = AddPlayer("anna");
    player->CreateStatistics("level");
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship = Ship(player);
    const Varn::Entity entity(ship->GetEntityId());
    ship->SetSpaceshipSpawnPoint(Varn::Math::Vector3<float>(3, 4, 2), Varn::Math::Quaternion<float>());
    Varn::RenderableProxy* proxy = m_world->GetGraphicsProxyManager()->GetRenderableProxy(entity);
    ASSERT_NE(nullptr, proxy);
    proxy->SetVisible(true);
    ship->OnDeath();
    EXPECT_FALSE(proxy->IsVisible());
    Varn::PhysicsObject* body = m_world->GetPhysics()->GetObject(entity.GetId());
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(Varn::Math::Vector3<float>(3, 4, 2), body->GetPosition());
    EXPECT_EQ(1u, player->GetStatistics()->GetEventCount(Varn::UtfString("player_death")));
    // A death after the mission's score is stored still counts.
    player->GetStatistics()->Freeze();
    ship->OnDeath();
    EXPECT_EQ(2u, player->GetStatistics()->GetEventCount(Varn::UtfString("player_death")));
}

// The game's ship, shot down, is dead but stays in the world: its state
// machine takes it through its death to the new ship at the spawn point.
TEST_F(SpaceshipStateTestAssembly, AShipShotDownIsDeadButStaysInTheWorld)
{
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship = Ship(AddPlayer("anna"));
    const Varn::Entity entity(ship->GetEntityId());
    Tarvik::HealthManager* health = m_world->GetHealthManager();
    health->ApplyDamage(entity, 1000.0f, Varn::IdString("default"), Tarvik::DamageInstance::KIND_DAMAGE);
    health->Update(0.1f, 0.1f, 0);
    health->Events(1);
    EXPECT_TRUE(m_world->IsEntityAlive(entity));
    EXPECT_TRUE(ship->IsDead());
    EXPECT_NE(nullptr, m_world->FindHealth(entity));
}

TEST_F(SpaceshipStateTestAssembly, KillingEveryUnitSparesThePlayersShip)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), R"(
EntityBlueprint
{
	name "raider"
	TypeComp
	{
		type "air_unit"
	}
	HealthComp
	{
		health "10"
		max_health "10"
	}
}
)"));
    Tarvik::Mission mission(m_world.get(), nullptr);
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship = Ship(AddPlayer("anna"));
    const Varn::Entity raider =
        m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("raider"), Varn::Math::Transform(), 0);
    mission.KillAllUnits();
    m_world->GetHealthManager()->Update(0.1f, 0.1f, 0);
    m_world->GetHealthManager()->Events(1);
    EXPECT_FALSE(m_world->IsEntityAlive(raider));
    EXPECT_TRUE(m_world->IsEntityAlive(Varn::Entity(ship->GetEntityId())));
    EXPECT_FALSE(ship->IsDead());
}

TEST_F(SpaceshipStateTestAssembly, TheGhostLockCountsDownToMinusOneAtMost)
{
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship = Ship(AddPlayer("anna"));
    const Tarvik::SpaceshipParams& params = ship->GetDescComp()->GetParams("plasma");
    ship->SetGhostLock(0.11f);
    ship->Update(0.05f, params);
    EXPECT_NEAR(0.06f, ship->GetGhostLockTime(), 1e-6f);
    for (int i = 0; i < 3; ++i)
        ship->Update(0.5f, params);
    EXPECT_EQ(-1.0f, ship->GetGhostLockTime());
}

TEST_F(SpaceshipStateTestAssembly, SpaceshipVisibleHidesTheShipAtOnceAndGoesWithTheShip)
{
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    const size_t before = config->GetCallbackCount("spaceship_visible");
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> ship = Ship(AddPlayer("anna"));
    EXPECT_EQ(before + 1, config->GetCallbackCount("spaceship_visible"));
    Varn::RenderableProxy* proxy =
        m_world->GetGraphicsProxyManager()->GetRenderableProxy(Varn::Entity(ship->GetEntityId()));
    ASSERT_NE(nullptr, proxy);
    EXPECT_FALSE(proxy->IsVisible());
    config->Set("spaceship_visible", "1");
    EXPECT_TRUE(proxy->IsVisible());
    EXPECT_TRUE(ship->m_visible);
    config->Set("spaceship_visible", "0");
    EXPECT_FALSE(proxy->IsVisible());
    EXPECT_FALSE(ship->m_visible);
    // Read as every setting's truth value is: true only when the text ends
    // with the digit one.
    const struct
    {
        const char* value;
        bool visible;
    } values[] = {{"01", true}, {"true", false}, {"", false}, {"1", true}, {"yes", false}};
    for (const auto& c : values)
    {
        config->Set("spaceship_visible", c.value);
        EXPECT_EQ(c.visible, proxy->IsVisible()) << '"' << c.value << '"';
        EXPECT_EQ(c.visible, ship->m_visible) << '"' << c.value << '"';
    }
    ship = nullptr;
    EXPECT_EQ(before, config->GetCallbackCount("spaceship_visible"));
    // Nothing runs for the ship that went.
    config->Set("spaceship_visible", "1");
}

TEST(SpaceshipStateTestWeapons, WeaponsMapToTheirStatesAndAnyOtherToTheFirst)
{
    using Ship = Tarvik::SpaceshipCompound;
    const struct
    {
        const char* weapon;
        uint32_t fight;
        uint32_t ghost;
    } cases[] = {{"plasma", 32, 2}, {"missiles", 64, 4}, {"laser", 128, 8},
                 {"bombs", 256, 16}, {"flamer", 32, 2}, {"", 32, 2}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.fight, Ship::FightStateForWeapon(Varn::IdString(c.weapon))) << c.weapon;
        EXPECT_EQ(c.ghost, Ship::GhostStateForWeapon(Varn::IdString(c.weapon))) << c.weapon;
    }
    EXPECT_TRUE(Ship::IsGhostState(8));
    EXPECT_FALSE(Ship::IsGhostState(32 | 1));
}

// The node compound on a plain game world.
class SpaceshipStateTestNode : public testing::Test
{
protected:
    void SetUp() override { m_world = m_maker.Make(); }
    uint32_t NewNode() { return m_world->CreateRootNodeEntity(Varn::Math::Transform()).GetId(); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(SpaceshipStateTestNode, TeamDefaultsToOneAndSetTeamReachesEverythingOwned)
{
    const uint32_t tower = NewNode();
    const uint32_t turret = NewNode();
    const uint32_t muzzle = NewNode();
    const uint32_t stranger = NewNode();
    Varn::OwnershipMemMgr& owners = m_world->GetOwnershipManager()->GetOwnershipMemMgr();
    owners.SetOwner(Varn::Entity(tower), Varn::Entity(turret));
    owners.SetOwner(Varn::Entity(turret), Varn::Entity(muzzle));

    Tarvik::NodeCompound node(m_world.get(), tower);
    EXPECT_EQ(1u, node.GetTeam());
    node.SetTeam(2);
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    for (const uint32_t entity : {tower, turret, muzzle})
    {
        const Tarvik::TeamComp* team = state->Get<Tarvik::TeamComp>(Varn::Entity(entity));
        ASSERT_NE(nullptr, team) << entity;
        EXPECT_EQ(2u, team->m_team) << entity;
    }
    EXPECT_EQ(nullptr, state->Get<Tarvik::TeamComp>(Varn::Entity(stranger)));
    EXPECT_EQ(2u, Tarvik::NodeCompound(m_world.get(), muzzle).GetTeam());

    Varn::Vector<uint32_t> direct;
    node.GetOwnedEntities(direct, false);
    EXPECT_EQ((Varn::Vector<uint32_t>{turret}), direct);
}

TEST_F(SpaceshipStateTestNode, AnEntityWithoutNodeOrBlueprintAnswersTheDefaults)
{
    const Varn::Entity bare = m_world->CreateEntity();
    Tarvik::NodeCompound node(m_world.get(), bare.GetId());
    node.SetPosition(Varn::Math::Vector3<float>(1, 2, 3));
    EXPECT_EQ(Varn::Math::Vector3<float>::ZERO, node.GetWorldPosition());
    EXPECT_EQ(Varn::Math::Vector3<float>::ZERO, node.GetLocalPosition());
    EXPECT_EQ(Varn::Math::Quaternion<float>(), node.GetOrientation());
    EXPECT_EQ(Varn::Math::Quaternion<float>(), node.GetWorldOrientation());
    EXPECT_EQ("", std::string(node.GetBlueprintName().c_str()));
    EXPECT_TRUE(node.GetBounds().IsEmpty());
    EXPECT_EQ(0u, node.GetTypeMask());

    node.SetTypes(Varn::UtfString("air_unit|spaceship"));
    EXPECT_EQ(Tarvik::SpaceshipCompound::TypeMaskFromString(Varn::UtfString("spaceship|air_unit")),
              node.GetTypeMask());
    EXPECT_NE(0u, node.GetTypeMask());

    // With a node, the position set is the one read back.
    Tarvik::NodeCompound placed(m_world.get(), NewNode());
    placed.SetPosition(Varn::Math::Vector3<float>(1, 2, 3));
    placed.UpdateTransform();
    EXPECT_EQ(Varn::Math::Vector3<float>(1, 2, 3), placed.GetWorldPosition());
}
} // namespace
