// labels: unit
// The player's controller on a game world: its input step (the pressed and
// released bits to the mode, the held bits and move directions posted to the
// observers every step, disabled bits, the half-float snapshot), the money it
// keeps (the money-gain sound, the tower refunds and upgrade prices that
// truncate), the mode and selector that follow the ship's state, and the
// player's data with its permissions.
#include <gtest/gtest.h>

#include "tarvik/TowerTestSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HudManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/player/PlayerMode.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/sound/SoundLibrary.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Tarvik::PlayerControllerCompound;
using Tarvik::PlayerControllerData;
using Tarvik::PlayerModeType;
using Vec2 = Varn::Math::Vector2<float>;

constexpr uint32_t SHOOT = 64;
constexpr uint32_t CHARGE = 256;

// Receives what the controller posts to the mission's observers.
class ObserverProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("Observer")

    ObserverProbe()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::InputMsg>(), [this](Varn::Cms::Message& message)
                        { m_codes.push_back(static_cast<Tarvik::InputMsg&>(message).GetInput()); });
    }
    std::vector<uint32_t> Take() { return std::move(m_codes); }

private:
    std::vector<uint32_t> m_codes;
};

// Writes what the controller hands it as "+bits" / "-bits".
class RecordingMode : public Tarvik::PlayerMode
{
public:
    RecordingMode(PlayerControllerCompound* owner, std::vector<std::string>& log)
        : Tarvik::PlayerMode(owner), m_log(log)
    {
    }
    void Update(float) override {}
    void OnInputPressed(uint32_t pressed, uint32_t) override
    {
        if (pressed != 0)
            m_log.push_back("+" + std::to_string(pressed));
    }
    void OnInputReleased(uint32_t released) override
    {
        if (released != 0)
            m_log.push_back("-" + std::to_string(released));
    }

private:
    std::vector<std::string>& m_log;
};

// Opens what the tests look at.
class TestController : public PlayerControllerCompound
{
public:
    using PlayerControllerCompound::PlayerControllerCompound;
    void UseMode(Tarvik::PlayerMode* mode)
    {
        m_mode = mode;
        m_modeType = PlayerModeType::FIGHTER;
    }
    uint32_t Snapshot(size_t index) const { return m_inputSnapshot[index]; }
};

class PlayerControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_maker.Make();
        m_router->RegisterNode(m_world.get());
        m_router->RegisterNode(&m_observer);
        m_controller = new TestController(m_world.get());
        m_router->RegisterNode(m_controller.get());
        m_controller->BindEntity(Varn::Entity(Varn::Entity::INVALID_ID));
        ASSERT_NE(nullptr, m_controller->GetPlayerControllerData());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_controller.get());
        m_controller = nullptr;
        m_router->UnregisterNode(&m_observer);
        m_router->UnregisterNode(m_world.get());
        m_world = nullptr;
    }
    // One simulation step; the posted messages are delivered.
    std::vector<uint32_t> Step()
    {
        m_controller->Update(0.1f, 0.1);
        m_router->Update(0.1f);
        return m_observer.Take();
    }
    size_t QueuedSounds() { return m_world->GetSetup().soundLibrary->GetQueuedCount(); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    ObserverProbe m_observer;
    Varn::IntrusivePtr<TestController> m_controller;
    std::vector<std::string> m_modeLog;
};

TEST_F(PlayerControllerTest, AHeldInputIsPostedEveryStepAndPressedAndReleasedOnce)
{
    m_controller->UseMode(new RecordingMode(m_controller.get(), m_modeLog));
    m_controller->SetInputFlags(SHOOT);
    for (int step = 0; step < 3; ++step)
        EXPECT_EQ(std::vector<uint32_t>{SHOOT}, Step()) << "step " << step;
    m_controller->SetInputFlags(0);
    EXPECT_TRUE(Step().empty());
    EXPECT_EQ((std::vector<std::string>{"+64", "-64"}), m_modeLog);

    // Several held bits go out lowest first.
    m_controller->SetInputFlags(CHARGE | SHOOT | 0x200000u);
    EXPECT_EQ((std::vector<uint32_t>{SHOOT, CHARGE, 0x200000u}), Step());
}

TEST_F(PlayerControllerTest, ADisabledInputIsNeitherPassedNorPostedAndCountsAsReleased)
{
    m_controller->UseMode(new RecordingMode(m_controller.get(), m_modeLog));
    m_controller->SetInputFlags(SHOOT | CHARGE);
    Step();
    m_controller->DisableInput(SHOOT);
    // The dispatcher keeps the held bit; the step masks it away.
    m_controller->SetInputFlags(SHOOT | CHARGE);
    EXPECT_EQ(std::vector<uint32_t>{CHARGE}, Step());
    EXPECT_EQ((std::vector<std::string>{"+320", "-64"}), m_modeLog);
    m_controller->EnableInput(~0u);
    m_controller->SetInputFlags(SHOOT | CHARGE);
    EXPECT_EQ((std::vector<uint32_t>{SHOOT, CHARGE}), Step());
}

TEST_F(PlayerControllerTest, TheMoveAxisPostsItsDirectionsBeyondTheThreshold)
{
    struct Case
    {
        Vec2 move;
        std::vector<uint32_t> codes;
    };
    const std::vector<Case> cases = {
        {Vec2(-0.5f, 0.0f), {2}},     {Vec2(0.5f, 0.0f), {1}},    {Vec2(0.0f, 0.5f), {4}},
        {Vec2(0.0f, -0.5f), {8}},     {Vec2(0.2f, -0.2f), {}},    {Vec2(-0.2f, 0.2f), {}},
        {Vec2(0.9f, -0.9f), {1, 8}},  {Vec2(-0.3f, 0.3f), {2, 4}},
    };
    for (const Case& c : cases)
    {
        m_controller->SetMoveAxis(c.move);
        EXPECT_EQ(c.codes, Step()) << c.move.x << ", " << c.move.y;
        // Every step, not only when the axis changes.
        EXPECT_EQ(c.codes, Step()) << c.move.x << ", " << c.move.y;
    }
}

TEST_F(PlayerControllerTest, WithoutAShipStateThereIsNoModeButTheMessagesGoOut)
{
    // A ship whose state machine has no state yet.
    const Varn::Entity ship = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    m_controller->SetSpaceshipCompound(
        Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false)));
    m_controller->SetInputFlags(SHOOT);
    EXPECT_EQ(std::vector<uint32_t>{SHOOT}, Step());
    EXPECT_EQ(std::vector<uint32_t>{SHOOT}, Step());
    EXPECT_EQ(PlayerModeType::UNKNOWN, m_controller->GetModeType());
    EXPECT_EQ(nullptr, m_controller->GetMode());
    EXPECT_EQ(0u, m_controller->GetPlayerControllerData()->spaceship_state);
}

TEST_F(PlayerControllerTest, TheSnapshotKeepsTheUnmaskedFlagsAndTheAxesAsHalfFloats)
{
    m_controller->DisableInput(SHOOT);
    m_controller->SetInputFlags(SHOOT | CHARGE);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x, y;
        uint32_t packed;
    };
    const std::vector<Case> cases = {
        {1.0f, -2.0f, 0x3C00C000u},
        {0.1f, 65504.0f, 0x2E667BFFu},  // 0.1 rounds down; the largest half
        {65520.0f, -1e9f, 0x7C00FC00u}, // too large: infinity
        {2049.0f, 2051.0f, 0x68006802u}, // ties go to the even neighbour
        {1e-7f, 0.0f, 0x00020000u},     // a subnormal half
    };
    for (const Case& c : cases)
    {
        // The step masks the held bits in place: the dispatcher writes them anew.
        m_controller->SetInputFlags(SHOOT | CHARGE);
        m_controller->SetMoveAxis(Vec2(c.x, c.y));
        Step();
        EXPECT_EQ(SHOOT | CHARGE, m_controller->Snapshot(0));
        EXPECT_EQ(c.packed, m_controller->Snapshot(1)) << std::hex << m_controller->Snapshot(1);
    }
    m_controller->SetCursor(Vec2(nan, 0.5f));
    Step();
    const uint32_t cursor = m_controller->Snapshot(3);
    EXPECT_EQ(0x7C00u, (cursor >> 16) & 0x7C00u);
    EXPECT_NE(0u, (cursor >> 16) & 0x03FFu) << "NaN stays NaN";
    EXPECT_EQ(0x3800u, cursor & 0xFFFFu);
}

TEST_F(PlayerControllerTest, MoneyGainsThatCrossAMultipleOf300AreHeardWhenSmall)
{
    struct Case
    {
        float before, amount;
        bool heard;
    };
    const std::vector<Case> cases = {
        {280.0f, 50.0f, true},   {250.0f, 50.0f, true},   {300.0f, 50.0f, false},
        {280.0f, 150.0f, false}, {280.0f, 149.0f, true},  {650.0f, -400.0f, false},
        {10.0f, 20.0f, false},
    };
    for (const Case& c : cases)
    {
        m_controller->SetMoney(c.before);
        const size_t before = QueuedSounds();
        m_controller->AddMoney(c.amount);
        EXPECT_EQ(c.heard ? 1u : 0u, QueuedSounds() - before) << c.before << " + " << c.amount;
        EXPECT_FLOAT_EQ(c.before + c.amount, m_controller->GetMoney());
    }

    // Not while a cut-scene shows.
    Tarvik::HudManager* hud = m_world->GetHudManager();
    Varn::IntrusivePtr<Tarvik::HudCutscene> cutscene(new Tarvik::HudCutscene(hud, nullptr, m_world.get()));
    hud->AddElement(cutscene.get());
    cutscene->ShowIfHidden();
    m_controller->SetMoney(280.0f);
    const size_t before = QueuedSounds();
    m_controller->AddMoney(50.0f);
    EXPECT_EQ(before, QueuedSounds());
    EXPECT_FLOAT_EQ(330.0f, m_controller->GetMoney());
}

TEST_F(PlayerControllerTest, MoneyGainsAreSilentDuringAnIntermission)
{
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Set("start_point", "");
    Tarvik::Mission mission(m_world.get(), nullptr);
    m_world->GetMissionService()->SetMission(&mission);
    Tarvik::MissionFlow& flow = mission.GetMissionFlow();
    m_router->RegisterNode(&flow);
    auto* start = new Tarvik::MissionStart();
    start->m_selfId = "default";
    start->m_childIds.push_back("pause");
    flow.AddChunk(start);
    auto* pause = new Tarvik::Intermission();
    pause->m_selfId = "pause";
    pause->m_parentIds.push_back("default");
    pause->m_delay = 0.0f;
    pause->m_shouldSave = false;
    flow.AddChunk(pause);
    flow.Start(m_world.get());
    for (int i = 0; i < 2; ++i)
    {
        flow.Update(0.1f);
        m_router->Update(0.1f);
    }
    ASSERT_EQ(Tarvik::RUNNING, pause->GetState());
    ASSERT_TRUE(m_world->GetMissionService()->IsInIntermission());

    m_controller->SetMoney(280.0f);
    const size_t before = QueuedSounds();
    m_controller->AddMoney(50.0f);
    EXPECT_EQ(before, QueuedSounds());
    EXPECT_FLOAT_EQ(330.0f, m_controller->GetMoney());

    m_router->UnregisterNode(&flow);
    m_world->GetMissionService()->SetMission(nullptr);
}

TEST_F(PlayerControllerTest, TheModeFollowsTheShipBetweenFighterAndGhostStates)
{
    const char* const blueprint = R"(
EntityBlueprint
{
	name "test_ship"
	HealthComp
	{
		health "100"
		max_health "100"
	}
}
)";
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), blueprint));
    const Varn::Entity ship =
        m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("test_ship"), Varn::Math::Transform(), 0);
    m_controller->SetSpaceshipCompound(
        Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false)));
    Tarvik::HealthInstance* health = m_world->FindHealth(ship);
    ASSERT_NE(nullptr, health);

    m_controller->SetModeForState(Tarvik::SHIP_STATE_FIGHT1);
    EXPECT_EQ(PlayerModeType::FIGHTER, m_controller->GetModeType());
    EXPECT_EQ(nullptr, m_controller->GetSelector());
    EXPECT_FALSE(health->HasFlag(Tarvik::HealthInstance::FLAG_IMMORTAL));

    m_controller->SetSelectorVisible(false);
    m_controller->SetModeForState(Tarvik::SHIP_STATE_GHOST3);
    EXPECT_EQ(PlayerModeType::BUILD, m_controller->GetModeType());
    ASSERT_NE(nullptr, m_controller->GetSelector());
    EXPECT_NE(nullptr, m_controller->GetSelector()->GetRouter());
    EXPECT_EQ(0u, m_controller->GetSelector()->GetFlags() & 24u) << "the requested visibility is applied";
    EXPECT_TRUE(health->HasFlag(Tarvik::HealthInstance::FLAG_IMMORTAL));
    m_controller->SetSelectorVisible(true);
    EXPECT_EQ(24u, m_controller->GetSelector()->GetFlags() & 24u);

    // Another ghost state keeps the build mode and its selector.
    const Tarvik::SelectorCompound* selector = m_controller->GetSelector();
    m_controller->SetModeForState(Tarvik::SHIP_STATE_GHOST1);
    EXPECT_EQ(selector, m_controller->GetSelector());

    m_controller->SetModeForState(Tarvik::SHIP_STATE_FIGHT2);
    EXPECT_EQ(PlayerModeType::FIGHTER, m_controller->GetModeType());
    EXPECT_EQ(nullptr, m_controller->GetSelector());
    EXPECT_FALSE(health->HasFlag(Tarvik::HealthInstance::FLAG_IMMORTAL));
}

// Towers of the tower fixture priced for the money operations: tower_a costs
// 100 and upgrades to tower_b for 100.
class PlayerControllerMoneyTest : public TowerTest::TowerFixture
{
protected:
    void SetUp() override
    {
        TowerTest::TowerFixture::SetUp();
        Tarvik::TowerDef* a = m_db->GetTowerDef("tower_a");
        Tarvik::TowerDef* b = m_db->GetTowerDef("tower_b");
        ASSERT_TRUE(a != nullptr && b != nullptr);
        a->m_buildCost = 100;
        a->m_upgradesTo.push_back("tower_b");
        b->m_upgradeCost = 100;
        m_db->Finalise();
        m_controller = new PlayerControllerCompound(m_world.get());
        m_router->RegisterNode(m_world.get());
        m_router->RegisterNode(m_controller.get());
        m_controller->BindEntity(Varn::Entity(Varn::Entity::INVALID_ID));
        m_tower = MakeTower(TowerTest::Vec3(10, 10, 0));
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_controller.get());
        m_router->UnregisterNode(m_world.get());
        m_controller = nullptr;
        TowerTest::TowerFixture::TearDown();
    }

    Varn::IntrusivePtr<PlayerControllerCompound> m_controller;
    uint32_t m_tower = Varn::Entity::INVALID_ID;
};

TEST_F(PlayerControllerMoneyTest, SellingRefundsTheTowerAndDropsTheFraction)
{
    m_controller->SetMoney(10.5f);
    EXPECT_TRUE(m_controller->SellTower(m_tower));
    EXPECT_FLOAT_EQ(110.0f, m_controller->GetMoney());
    EXPECT_FALSE(m_controller->SellTower(12345u)) << "no tower record";
    EXPECT_FLOAT_EQ(110.0f, m_controller->GetMoney());
}

TEST_F(PlayerControllerMoneyTest, AnUpgradeIsPaidWhenTheTruncatedRestIsNotNegative)
{
    struct Case
    {
        float money;
        int32_t index;
        float after;
    };
    const std::vector<Case> cases = {
        {98.9f, 0, 98.9f}, // -1.1 truncates to -1: nothing
        {99.5f, -1, 99.5f}, // a negative index is out of range
        {99.5f, 1, 99.5f},
        {99.5f, 0, 0.0f},  // -0.5 truncates to 0: paid
    };
    for (const Case& c : cases)
    {
        m_controller->SetMoney(c.money);
        m_controller->UpgradeTower(m_tower, c.index);
        EXPECT_FLOAT_EQ(c.after, m_controller->GetMoney()) << c.money << " at " << c.index;
    }
}

TEST_F(PlayerControllerMoneyTest, ATowerWithoutAParentIsNeitherDowngradedNorSwitched)
{
    m_controller->SetMoney(50.0f);
    m_controller->Downgrade(m_tower);
    m_controller->SwitchUpgrade(m_tower, 0);
    EXPECT_FLOAT_EQ(50.0f, m_controller->GetMoney());
}

// The player service's permission and input methods on two players, the
// first leading.
TEST_F(PlayerControllerTest, ThePlayerServiceSetsPermissionsAndInputsOfTheChosenPlayers)
{
    std::vector<PlayerControllerCompound*> controllers;
    for (const char* id : {"lead", "mate"})
    {
        Varn::User user;
        user.id = id;
        user.name = id;
        Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, m_world->GetPlayerCount() == 0));
        controllers.push_back(player->GetGameController());
        controllers.back()->BindEntity(Varn::Entity(Varn::Entity::INVALID_ID));
    }
    Tarvik::PlayerService service(m_world.get());
    service.SetPermissions(Varn::UtfString("PP_WEAPON_1|PP_WEAPON_2"), false);
    service.SetPermissions(Varn::UtfString("PP_NOTHING|PP_MOVEMENT||"), false);
    service.SetPermissions(4u, false, 1u); // index 1: the players that do not lead
    for (PlayerControllerCompound* c : controllers)
    {
        EXPECT_FALSE(c->HasPermission(32));
        EXPECT_FALSE(c->HasPermission(64));
        EXPECT_FALSE(c->HasPermission(1));
        EXPECT_TRUE(c->HasPermission(128));
    }
    EXPECT_TRUE(controllers[0]->HasPermission(4));
    EXPECT_FALSE(controllers[1]->HasPermission(4));
    // An unknown or empty name sets nothing.
    EXPECT_EQ(3u, controllers[0]->GetPlayerControllerData()->permission_map.size());
    EXPECT_EQ(4u, controllers[1]->GetPlayerControllerData()->permission_map.size());

    service.DisablePlayerInput(8192u);
    service.EnablePlayerInputs();
    EXPECT_EQ(~0u, controllers[0]->GetInputMask());
    service.DisablePlayerInputs();
    service.EnablePlayerInput(128u);
    EXPECT_EQ(128u, controllers[1]->GetInputMask());

    service.AddMoneyForAll(100.0f);
    EXPECT_FLOAT_EQ(100.0f, controllers[1]->GetMoney());
    EXPECT_FLOAT_EQ(-1.0f, service.GetMoney(12345u)) << "nobody has that id";
}

TEST(PlayerControllerDataTest, PermissionsAreGrantedUntilSetAndCopiesKeepThem)
{
    PlayerControllerData data;
    for (uint32_t key : {1u, 2u, 0x4000u, 0x80000u})
        EXPECT_TRUE(data.GetPermission(key)) << key;
    data.SetPermission(2, false);
    data.SetPermission(8, true);
    EXPECT_FALSE(data.GetPermission(2));
    EXPECT_TRUE(data.GetPermission(4));
    data.money = 12.5f;
    data.core_entity = 7;

    const PlayerControllerData copy(data);
    EXPECT_EQ(data.permission_map, copy.permission_map);
    EXPECT_EQ(2u, copy.permission_map.size());
    EXPECT_FLOAT_EQ(12.5f, copy.money);
    EXPECT_EQ(7u, copy.core_entity);
}

TEST(PlayerControllerDataTest, AFreshRecordHasTheEmptyWeaponAndNoCore)
{
    const PlayerControllerData data;
    EXPECT_EQ(Varn::IdString(""), data.GetSpaceshipWeapon());
    EXPECT_NE(Varn::IdString("plasma"), data.GetSpaceshipWeapon());
    EXPECT_EQ(Varn::Entity::INVALID_ID, data.core_entity);
    EXPECT_EQ(~0u, data.camera_owner);
    EXPECT_EQ(0u, data.spaceship_state);
}
} // namespace
