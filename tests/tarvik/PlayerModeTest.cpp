// labels: unit
// The player's modes over a game world with one player and a ship: weapon
// cycling with its latch and permissions, the weapon keys, the fighter's
// first weapon, the switch to the ghost and back, the next-wave key, the
// refused charge, the aim that turns back to the movement, and the least
// selector's flags.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/player/PlayerBuildMode.h"
#include "tarvik/gameplay/compound/player/PlayerMode.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/cms/Router.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/PlayerControllerComp.h"

#include <string>
#include <vector>

namespace
{
using Tarvik::PlayerMode;
using VarnTest::Hash;

constexpr float STEP = 1.0f / 60.0f;

// The ship's blueprint under the name the ship's assembly looks for. The
// default parameters turn slowly back to the movement and reach full speed
// at once; the ghost has its own.
const char* const MODE_BLUEPRINTS = R"(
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
		default_params
		{
			rotation_delay "0.5"
			max_speed "50"
			max_acc_speed "50"
			acceleration "100000"
			deacceleration "100000"
		}
		per_weapon_params
		{
			Pair_String0_SpaceshipParams0
			{
				key "ghost"
				value
				{
					rotation_delay "0.25"
				}
			}
		}
	}
}
)";

Varn::User ModeUser(const char* id)
{
    Varn::User user;
    user.id = id;
    user.name = id;
    return user;
}

// A weapon that answers CanCharge as told and counts the refusals.
class ProbeWeapon : public Tarvik::WeaponInstance
{
public:
    ProbeWeapon(Tarvik::WeaponManager* manager, uint32_t owner, Tarvik::Weapon* weapon)
        : WeaponInstance(manager, owner, weapon)
    {
    }
    bool CanCharge() override { return m_canCharge; }
    void OnChargeRefused() override { ++m_refusals; }

    bool m_canCharge = true;
    int m_refusals = 0;
};

// Counts the NextWaveMsg delivered to it.
class WaveCounter : public Varn::Cms::Node
{
public:
    WaveCounter()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::NextWaveMsg>(), [this](Varn::Cms::Message&) { ++m_count; });
    }
    int m_count = 0;
};

// Reads the protected parts of a mode that the tests check.
class OpenFighter : public Tarvik::PlayerFighterMode
{
public:
    using PlayerFighterMode::PlayerFighterMode;
    using PlayerMode::m_rotationDelay;
};

class PlayerModeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), MODE_BLUEPRINTS));
        m_world = m_maker.Make();
        m_player = m_world->CreatePlayer(Tarvik::PlayerInfo(ModeUser("anna"), true));
        m_player->CreateStatistics("level");
        m_controller = m_player->GetGameController();
        // The messages of the modes go through the controller's router.
        if (m_controller->GetRouter() == nullptr)
            m_router->RegisterNode(m_controller);
        m_controller->BindEntity(Varn::Entity());
        ASSERT_NE(nullptr, m_controller->GetPlayerControllerData());
        m_shipEntity = m_world->CreateRootEntityFromBlueprint(Hash("player/blue/units/alien/spaceship"),
                                                              Varn::Math::Transform(), 0);
        m_controller->GetPlayerControllerComp()->m_controlledEnt = m_shipEntity;
        m_ship = new Tarvik::SpaceshipCompound(m_world.get(), m_shipEntity.id, false);
        m_controller->SetSpaceshipCompound(m_ship);
        for (const char* name : {"plasma", "missiles", "laser", "bombs"})
        {
            Varn::IntrusivePtr<Tarvik::Weapon> record(new Tarvik::Weapon());
            record->m_name = name;
            Varn::IntrusivePtr<ProbeWeapon> weapon(
                new ProbeWeapon(m_world->GetWeaponManager(), m_shipEntity.id, record.get()));
            m_world->GetWeaponManager()->GetWeaponMemMgr().AddInstance(m_shipEntity.id, weapon,
                                                                       Tarvik::WeaponMemMgr::LIST_BURST);
            m_weapons.push_back(weapon.get());
        }
    }
    void TearDown() override
    {
        m_mode = nullptr;
        m_controller->SetSpaceshipCompound(nullptr);
    }

    Tarvik::PlayerControllerData& Data() { return *m_controller->GetPlayerControllerData(); }
    Varn::IdString Weapon() { return Data().spaceship_weapon; }
    ProbeWeapon& Instance(uint32_t index) { return *m_weapons[index]; }
    // Puts the ship into the state at once, as its machine does once the
    // callbacks are over; nothing stays pending.
    void SetShipState(uint32_t id)
    {
        if (!m_ship->m_stateMachine)
            m_ship->m_stateMachine = new Tarvik::SpaceshipStateMachine();
        m_ship->m_stateMachine->m_current = new Tarvik::SpaceshipStateMachine::MachineState(id);
        m_ship->m_stateMachine->m_current->m_phase = Tarvik::SpaceshipStateMachine::PHASE_IDLE;
        m_ship->m_stateMachine->m_pending = nullptr;
    }
    uint32_t Pending() const { return m_ship->GetPendingStateId(); }
    Tarvik::HealthInstance* ShipHealth() { return m_world->FindHealth(m_shipEntity); }
    // The input step the controller runs, then the mode's update.
    void Step(uint32_t held)
    {
        const uint32_t pressed = held & ~m_held;
        const uint32_t released = m_held & ~held;
        m_held = held;
        m_controller->SetInputFlags(held);
        m_mode->OnInputPressed(pressed, held);
        m_mode->OnInputReleased(released);
        m_mode->Update(STEP);
    }
    void Fighter(uint32_t state)
    {
        SetShipState(state);
        m_mode = new OpenFighter(m_controller);
    }

    // Outlives the nodes registered with it.
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::Player* m_player = nullptr;
    Tarvik::PlayerControllerCompound* m_controller = nullptr;
    Varn::Entity m_shipEntity;
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> m_ship;
    std::vector<ProbeWeapon*> m_weapons;
    Varn::IntrusivePtr<PlayerMode> m_mode;
    uint32_t m_held = 0;
};

TEST_F(PlayerModeTest, NextAndPrevWalkThePermittedWeaponsOnly)
{
    struct Case
    {
        std::vector<uint32_t> refused;
        const char* from;
        const char* next;
        const char* prev;
    };
    const std::vector<Case> cases = {
        {{}, "plasma", "missiles", "bombs"},
        {{}, "bombs", "plasma", "laser"},
        {{Tarvik::PP_WEAPON_2, Tarvik::PP_WEAPON_4}, "plasma", "laser", "laser"},
        {{Tarvik::PP_WEAPON_2, Tarvik::PP_WEAPON_3, Tarvik::PP_WEAPON_4}, "plasma", "plasma", "plasma"},
        // A weapon that is not permitted itself still finds the others.
        {{Tarvik::PP_WEAPON_1}, "plasma", "missiles", "bombs"},
        // Names outside the four come back as they are.
        {{}, "railgun", "railgun", "railgun"},
    };
    for (const Case& c : cases)
    {
        for (uint32_t key : {Tarvik::PP_WEAPON_1, Tarvik::PP_WEAPON_2, Tarvik::PP_WEAPON_3, Tarvik::PP_WEAPON_4})
            m_controller->SetPermission(key, true);
        for (uint32_t key : c.refused)
            m_controller->SetPermission(key, false);
        Tarvik::PlayerFighterMode owned(m_controller);
        EXPECT_STREQ(c.next, owned.NextWeapon(Varn::IdString(c.from)).GetString()) << c.from;
        EXPECT_STREQ(c.prev, owned.PrevWeapon(Varn::IdString(c.from)).GetString()) << c.from;
    }
    Tarvik::PlayerFighterMode mode(m_controller);
    EXPECT_FALSE(mode.IsWeaponPermitted(Varn::IdString("railgun")));
    EXPECT_FALSE(mode.IsChargePermitted(Varn::IdString("")));
    m_controller->SetPermission(Tarvik::PP_CHARGE_WEAPON_3, false);
    EXPECT_FALSE(mode.IsChargePermitted(Varn::IdString("laser")));
    EXPECT_TRUE(mode.IsChargePermitted(Varn::IdString("bombs")));
}

TEST_F(PlayerModeTest, FreshFighterEquipsPlasmaAndUnequipsWhenItGoes)
{
    ASSERT_TRUE(Weapon().IsEmpty());
    Fighter(Tarvik::SHIP_STATE_SPAWN);
    EXPECT_STREQ("plasma", Weapon().GetString());
    EXPECT_TRUE(Instance(0).IsFiring());
    m_mode = nullptr;
    EXPECT_FALSE(Instance(0).IsFiring());

    // A chosen weapon is kept.
    Data().spaceship_weapon = Varn::IdString("laser");
    Fighter(Tarvik::SHIP_STATE_FIGHT3);
    EXPECT_STREQ("laser", Weapon().GetString());
    EXPECT_TRUE(Instance(2).IsFiring());
    EXPECT_FALSE(Instance(0).IsFiring());
}

TEST_F(PlayerModeTest, WeaponKeysAndTheCycleLatch)
{
    Data().spaceship_weapon = Varn::IdString("missiles");
    Fighter(Tarvik::SHIP_STATE_FIGHT2);
    // The first held weapon key wins.
    Step(Tarvik::INPUT_WEAPON_1 | Tarvik::INPUT_WEAPON_3);
    EXPECT_STREQ("plasma", Weapon().GetString());
    EXPECT_TRUE(Instance(0).IsFiring());
    EXPECT_FALSE(Instance(1).IsFiring());
    EXPECT_EQ(Tarvik::SHIP_STATE_FIGHT1, Pending());
    Step(0);

    // Held for several steps, next changes the weapon once.
    for (int i = 0; i < 4; ++i)
        Step(Tarvik::INPUT_NEXT_WEAPON);
    EXPECT_STREQ("missiles", Weapon().GetString());
    Step(0);
    Step(Tarvik::INPUT_NEXT_WEAPON);
    EXPECT_STREQ("laser", Weapon().GetString());
    Step(Tarvik::INPUT_NEXT_WEAPON);
    Step(0);
    Step(Tarvik::INPUT_PREV_WEAPON);
    Step(Tarvik::INPUT_PREV_WEAPON);
    EXPECT_STREQ("missiles", Weapon().GetString());

    // A key of a weapon not permitted changes nothing.
    Step(0);
    m_controller->SetPermission(Tarvik::PP_WEAPON_4, false);
    Step(Tarvik::INPUT_WEAPON_4);
    EXPECT_STREQ("missiles", Weapon().GetString());
}

TEST_F(PlayerModeTest, GhostWeaponFollowsTheKeysAndNeverFires)
{
    Data().spaceship_weapon = Varn::IdString("plasma");
    SetShipState(Tarvik::SHIP_STATE_GHOST1);
    m_mode = new Tarvik::PlayerBuildMode(m_controller);
    Instance(2).RequestShoot();
    Step(Tarvik::INPUT_WEAPON_3 | Tarvik::INPUT_SHOOT);
    EXPECT_STREQ("laser", Weapon().GetString());
    EXPECT_EQ(Tarvik::SHIP_STATE_GHOST3, Pending());
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_IDLE, Instance(2).GetRequestedMode());

    // A fighter state on its way: the ghost weapon step keeps out.
    SetShipState(Tarvik::SHIP_STATE_GHOST3);
    m_ship->SetState(Tarvik::SHIP_STATE_FIGHT3, 0.0f);
    Step(Tarvik::INPUT_WEAPON_1);
    EXPECT_STREQ("laser", Weapon().GetString());
}

TEST_F(PlayerModeTest, SwitchAsksForTheGhostOnlyFromFightOrCharge)
{
    struct Case
    {
        uint32_t state;
        bool dead;
        bool buildPermitted;
        uint32_t pending;
    };
    const Case cases[] = {
        {Tarvik::SHIP_STATE_FIGHT3, false, true, Tarvik::SHIP_STATE_GHOST1},
        {Tarvik::SHIP_STATE_CHARGE, false, true, Tarvik::SHIP_STATE_GHOST1},
        {Tarvik::SHIP_STATE_SPAWN, false, true, 0},
        {Tarvik::SHIP_STATE_DEAD, false, true, 0},
        {Tarvik::SHIP_STATE_FIGHT1, true, true, 0},
        {Tarvik::SHIP_STATE_FIGHT1, false, false, 0},
    };
    ASSERT_NE(nullptr, ShipHealth());
    for (const Case& c : cases)
    {
        Data().spaceship_weapon = Varn::IdString("plasma");
        SetShipState(c.state);
        if (c.dead)
            ShipHealth()->SetFlag(4);
        else
            ShipHealth()->ClearFlag(4);
        m_controller->SetPermission(Tarvik::PP_BUILD_MODE, c.buildPermitted);
        Tarvik::PlayerFighterMode mode(m_controller);
        mode.OnInputPressed(Tarvik::INPUT_SWITCH, Tarvik::INPUT_SWITCH);
        EXPECT_EQ(c.pending, Pending()) << c.state;
        if (c.pending != 0)
        {
            EXPECT_TRUE(ShipHealth()->HasFlag(8)) << "a ghost is immortal";
        }
    }
}

TEST_F(PlayerModeTest, DeadShipInAFightStateStopsFiringAndDies)
{
    Fighter(Tarvik::SHIP_STATE_FIGHT1);
    Step(Tarvik::INPUT_SHOOT);
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_FIRE, Instance(0).GetRequestedMode());
    ASSERT_NE(nullptr, ShipHealth());
    ShipHealth()->SetFlag(4);
    Step(Tarvik::INPUT_SHOOT);
    EXPECT_EQ(Tarvik::SHIP_STATE_DEAD, Pending());
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_IDLE, Instance(0).GetRequestedMode());
    EXPECT_FLOAT_EQ(2.0f * STEP, m_player->GetStatistics()->GetBuildingsStatistic().time_in_fighter);
}

TEST_F(PlayerModeTest, WaveKeyPostsNextWaveWhenTheIntermissionMayEnd)
{
    Varn::IntrusivePtr<WaveCounter> counter(new WaveCounter());
    m_controller->RegisterNode(counter.get());
    Fighter(Tarvik::SHIP_STATE_FIGHT1);
    m_controller->SetPermission(Tarvik::PP_INTERMISSION, false);
    m_mode->OnInputPressed(Tarvik::INPUT_WAVE, Tarvik::INPUT_WAVE);
    m_controller->GetRouter()->Update(0.0f);
    EXPECT_EQ(0, counter->m_count);

    // With nothing in the map every key is granted; the message waits for
    // the router's update.
    Data().permission_map.clear();
    m_mode->OnInputPressed(Tarvik::INPUT_WAVE, Tarvik::INPUT_WAVE);
    EXPECT_EQ(0, counter->m_count);
    m_controller->GetRouter()->Update(0.0f);
    EXPECT_EQ(1, counter->m_count);

    // The build mode does the same.
    SetShipState(Tarvik::SHIP_STATE_GHOST1);
    m_mode = new Tarvik::PlayerBuildMode(m_controller);
    m_mode->OnInputPressed(Tarvik::INPUT_WAVE, Tarvik::INPUT_WAVE);
    m_controller->GetRouter()->Update(0.0f);
    EXPECT_EQ(2, counter->m_count);
}

TEST_F(PlayerModeTest, ChargeRefusedInCooldownIsReportedOncePerPress)
{
    Fighter(Tarvik::SHIP_STATE_FIGHT1);
    Instance(0).m_canCharge = false;
    for (int i = 0; i < 3; ++i)
        Step(Tarvik::INPUT_CHARGE);
    EXPECT_EQ(1, Instance(0).m_refusals);
    EXPECT_EQ(0u, Pending());
    // The cooldown is over, but the held key tries no new charge.
    Instance(0).m_canCharge = true;
    Step(Tarvik::INPUT_CHARGE);
    EXPECT_EQ(0u, Pending());
    Step(0);
    Step(Tarvik::INPUT_CHARGE);
    EXPECT_EQ(Tarvik::SHIP_STATE_CHARGE, Pending());
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_CHARGE, Instance(0).GetRequestedMode());
    EXPECT_EQ(1, Instance(0).m_refusals);

    // Without the charge permission a charge in progress goes back to the fight.
    SetShipState(Tarvik::SHIP_STATE_CHARGE);
    m_controller->SetPermission(Tarvik::PP_CHARGE_WEAPON_1, false);
    Step(Tarvik::INPUT_CHARGE);
    EXPECT_EQ(Tarvik::SHIP_STATE_FIGHT1, Pending());
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_IDLE, Instance(0).GetRequestedMode());
}

TEST_F(PlayerModeTest, ShootingAimsWithTheStickUntilTheRotationDelayEnds)
{
    Fighter(Tarvik::SHIP_STATE_FIGHT1);
    EXPECT_FLOAT_EQ(0.1f, static_cast<OpenFighter&>(*m_mode).m_rotationDelay);
    m_controller->SetMoveAxis(Varn::Math::Vector2<float>(1.0f, 0.0f));
    m_controller->SetAimAxis(Varn::Math::Vector2<float>(0.0f, 1.0f));
    // A fast ship; a slow one always aims freely.
    auto fast = [this](uint32_t held) {
        m_ship->m_lastSpeed = 50.0f;
        Step(held);
        m_ship->m_lastSpeed = 50.0f;
    };
    fast(Tarvik::INPUT_SHOOT);
    EXPECT_FLOAT_EQ(1.0f, m_ship->m_aimInput.y);
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_FIRE, Instance(0).GetRequestedMode());
    EXPECT_FLOAT_EQ(0.5f, static_cast<OpenFighter&>(*m_mode).m_rotationDelay);

    // Released: the stick still aims for the blueprint's 0.5 s.
    int steps = 0;
    do
    {
        m_controller->SetAimAxis(Varn::Math::Vector2<float>(0.0f, 1.0f));
        fast(0);
        ++steps;
    } while (m_ship->m_aimInput.x == 0.0f && steps < 100);
    EXPECT_FLOAT_EQ(1.0f, m_ship->m_aimInput.x);
    EXPECT_FLOAT_EQ(0.0f, m_ship->m_aimInput.y);
    EXPECT_NEAR(0.5f / STEP, static_cast<float>(steps), 2.0f);
    EXPECT_FALSE(m_ship->m_firing);

    // With the bombs the stick always aims.
    Step(Tarvik::INPUT_WEAPON_4);
    for (int i = 0; i < 60; ++i)
    {
        m_controller->SetAimAxis(Varn::Math::Vector2<float>(0.0f, -1.0f));
        fast(0);
    }
    EXPECT_STREQ("bombs", Weapon().GetString());
    EXPECT_FLOAT_EQ(-1.0f, m_ship->m_aimInput.y);
}

TEST_F(PlayerModeTest, ChargedAttackHoldsTheAimForTheChargeDelay)
{
    Fighter(Tarvik::SHIP_STATE_CHARGE);
    m_controller->SetAimAxis(Varn::Math::Vector2<float>(1.0f, 0.0f));
    Step(Tarvik::INPUT_CHARGE);
    EXPECT_FLOAT_EQ(1.0f, m_ship->m_aimInput.x);
    // Let go while charging: the aim stays for the 0.25 s of "charge_delay".
    Step(0);
    int steps = 0;
    SetShipState(Tarvik::SHIP_STATE_FIGHT1);
    do
    {
        m_controller->SetAimAxis(Varn::Math::Vector2<float>(0.0f, 1.0f));
        Step(Tarvik::INPUT_SHOOT);
        ++steps;
    } while (m_ship->m_aimInput.y == 0.0f && steps < 100);
    EXPECT_NEAR(0.25f / STEP, static_cast<float>(steps), 2.0f);
}

TEST_F(PlayerModeTest, ShipWithoutBlueprintIsLoggedAndNotFlown)
{
    const Varn::Entity plain = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> other(new Tarvik::SpaceshipCompound(m_world.get(), plain.id, false));
    Tarvik::PlayerFighterMode mode(m_controller);
    LogCapture logs;
    mode.UpdateSpaceship(*other, STEP);
    EXPECT_NE(std::string::npos, logs.Take().find("Spaceship entity must contatin SpaceshipDescComp"));

    // Without the movement permission the ship only stops.
    m_controller->SetPermission(Tarvik::PP_MOVEMENT, false);
    m_ship->m_velocity = Varn::Math::Vector3<float>(5.0f, 0.0f, 0.0f);
    m_controller->SetMoveAxis(Varn::Math::Vector2<float>(1.0f, 0.0f));
    mode.UpdateSpaceship(*m_ship, STEP);
    EXPECT_FLOAT_EQ(0.0f, m_ship->m_velocity.x);
    EXPECT_FLOAT_EQ(0.0f, m_ship->m_moveInput.x);
}

TEST_F(PlayerModeTest, BuildModeSwitchesBackOnlyWhereTheShipMayBeSolid)
{
    Data().spaceship_weapon = Varn::IdString("laser");
    SetShipState(Tarvik::SHIP_STATE_GHOST3);
    m_mode = new Tarvik::PlayerBuildMode(m_controller);
    m_ship->SetGhostLock(0.11f);
    m_mode->OnInputPressed(Tarvik::INPUT_SWITCH, Tarvik::INPUT_SWITCH);
    EXPECT_EQ(0u, Pending());
    m_ship->SetGhostLock(0.0f);
    m_controller->SetPermission(Tarvik::PP_FIGHTER_MODE, false);
    m_mode->OnInputPressed(Tarvik::INPUT_SWITCH, Tarvik::INPUT_SWITCH);
    EXPECT_EQ(0u, Pending());
    m_controller->SetPermission(Tarvik::PP_FIGHTER_MODE, true);
    m_mode->OnInputPressed(Tarvik::INPUT_SWITCH, Tarvik::INPUT_SWITCH);
    EXPECT_EQ(Tarvik::SHIP_STATE_FIGHT3, Pending());

    // Time counts in the mode that runs.
    const float ghost = m_player->GetStatistics()->GetBuildingsStatistic().time_in_ghost;
    m_mode->Update(0.5f);
    EXPECT_FLOAT_EQ(ghost + 0.5f, m_player->GetStatistics()->GetBuildingsStatistic().time_in_ghost);
    EXPECT_FLOAT_EQ(0.0f, m_player->GetStatistics()->GetBuildingsStatistic().time_in_fighter);
}

TEST_F(PlayerModeTest, SelectorShowsItselfAndItsGridUntilHidden)
{
    Varn::IntrusivePtr<Tarvik::SelectorCompound> selector(new Tarvik::SelectorCompound(m_controller));
    m_controller->RegisterNode(selector.get());
    selector->CreateTowerSelector();
    ASSERT_NE(nullptr, selector->GetTowerSelector());
    EXPECT_EQ(selector.get(), selector->GetTowerSelector()->GetSelector());
    EXPECT_NE(Varn::Cms::INVALID_NODE_ID, selector->GetTowerSelector()->GetId());
    EXPECT_EQ(1u | 8u | 16u, selector->GetFlags());

    selector->SetFlags(1u);
    selector->Send(selector->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::HideSelectorMsg()));
    EXPECT_EQ(1u | 8u, selector->GetFlags());
}
} // namespace
