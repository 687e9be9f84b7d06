// labels: unit
// The campaign's rewards in a running mission: the towers a load locks,
// the players' weapon permissions, activating a reward (once, with its
// upgrade and its messages), permissions restored by scripts, the
// upgrades a survival save applies again, the ships' defence lightning,
// drones and collectors, and the towers' longer fences.
#include <gtest/gtest.h>

#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/behaviour/DefenseLightningAmor.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCollector.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/entity/component/PlayerControllerComp.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
using Tarvik::BaseReward;
using Tarvik::Mission;
using VarnTest::Hash;

const char* const REWARD_BLUEPRINTS = R"(
EntityBlueprint
{
	name "units/alien/core"
	HealthComp
	{
		health "600"
		max_health "1000"
	}
}
EntityBlueprint
{
	name "ship"
	HealthComp
	{
		health "200"
		max_health "200"
		regeneration "2"
		regeneration_cooldown "5"
	}
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "DefenseLightningArmorDef"
			{
			}
		}
	}
	SpaceshipDescComp
	{
		default_params
		{
			collection_effect "fx/pulse"
			collector_radius "6"
		}
	}
}
EntityBlueprint
{
	name "drone_a"
}
EntityBlueprint
{
	name "drone_b"
}
)";

constexpr uint32_t PLASMA_KEY = 0x20;
constexpr uint32_t MISSILES_KEY = 0x40;
constexpr uint32_t LASER_KEY = 0x80;
constexpr uint32_t DEBRIS_KEY = 0x2000;

class MissionRewardsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), REWARD_BLUEPRINTS));
        m_world = m_maker.Make();
        m_config = Varn::Config::Acquire();
        m_config->Set("unlock_all", "0");
        m_towers = Tarvik::TowerDb::CreateInstance();
        for (const char* name : {"gun", "laser_tower", "mortar"})
        {
            Varn::IntrusivePtr<Tarvik::TowerDef> tower(new Tarvik::TowerDef());
            tower->m_name = name;
            tower->m_blueprint = Varn::IdString(Hash(name));
            m_towers->Add(tower);
        }
        m_router = new Varn::Cms::Router();
        m_scripts = new Varn::Cms::Node();
        m_router->RegisterNode(m_scripts.get());
        m_scripts->RegisterHandler(
            Varn::GetTypeId<Tarvik::LuaGlobalMsg>(), [this](Varn::Cms::Message& message)
            { m_globals.push_back(static_cast<Tarvik::LuaGlobalMsg&>(message).GetMsgName().c_str()); });
        NewMission();
        m_lead = AddPlayer("anna");
        m_second = AddPlayer("bert");
        AddCampaignRewards(m_lead);
        AddCampaignRewards(m_second);
        m_logBefore = VarnTest::LogText();
    }
    void TearDown() override
    {
        DropMission();
        Tarvik::TowerDb::DestroyInstance();
        Tarvik::DifficultyDb::DestroyInstance();
        m_config->Set("unlock_all", "");
        m_config = nullptr;
        Varn::Config::Release();
    }

    void NewMission()
    {
        DropMission();
        m_mission.reset(new Mission(m_world.get(), nullptr));
        m_router->RegisterNode(m_mission.get());
        m_world->GetMissionService()->SetMission(m_mission.get());
        const Varn::Entity core =
            m_world->CreateRootEntityFromBlueprint(Hash("units/alien/core"), Varn::Math::Transform(), 0);
        m_mission->SetCoreId(core);
    }
    void DropMission()
    {
        if (m_mission == nullptr)
            return;
        m_world->GetMissionService()->SetMission(nullptr);
        m_router->UnregisterNode(m_mission.get());
        m_mission.reset();
    }

    Tarvik::Player* AddPlayer(const char* id)
    {
        Varn::User user;
        user.id = id;
        user.name = id;
        Tarvik::Player* player =
            m_world->CreatePlayer(Tarvik::PlayerInfo(user, m_world->GetPlayerCount() == 0));
        // The permissions live in the data of the player's controller entity.
        player->GetGameController()->BindEntity(Varn::Entity(Varn::Entity::INVALID_ID));
        player->GetGameController()->SetSpaceshipCompound(
            Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(new Tarvik::SpaceshipCompound(
                m_world.get(),
                m_world->CreateRootEntityFromBlueprint(Hash("ship"), Varn::Math::Transform(), 0).id, false)));
        return player;
    }

    template <class T>
    static T* AddReward(Tarvik::Rewards& list, const char* name, bool bought)
    {
        T* reward = Tarvik::NewReward<T>();
        reward->name = name;
        reward->unlocked = bought;
        reward->bought = bought;
        list.Add(reward);
        return reward;
    }
    // The campaign "story": towers gun (bought) and laser_tower; weapons
    // plasma (bought), missiles and laser; the debris collector; the core
    // and ship upgrades, none bought.
    static void AddCampaignRewards(Tarvik::Player* player)
    {
        Tarvik::PlayerInfo& info = player->GetInfo();
        info.SetCurrentCampaignName("story");
        Tarvik::CampaignRewards& rewards = info.GetCampaignsProgress().AddCampaign("story").rewards;
        AddReward<Tarvik::TowerUnlock>(rewards.tower, "gun", true);
        AddReward<Tarvik::TowerUnlock>(rewards.tower, "laser_tower", false);
        AddReward<Tarvik::WeaponUnlock>(rewards.player, "plasma", true);
        AddReward<Tarvik::WeaponUnlock>(rewards.player, "missiles", false);
        AddReward<Tarvik::WeaponUnlock>(rewards.player, "laser", false);
        AddReward<Tarvik::DebrisCollector>(rewards.player, "debris_collector", false);
        AddReward<Tarvik::CoreShieldUpgrade>(rewards.core, "core_shield_upgrade", false)->add_health = 500.0f;
        AddReward<Tarvik::CoreShockWave>(rewards.core, "core_shock_wave", false);
        AddReward<Tarvik::FasterGhost>(rewards.player, "faster_ghost", false)->add_speed = 3;
        auto* regeneration = AddReward<Tarvik::FasterSpaceshipRegeneration>(
            rewards.player, "faster_spaceship_regeneration", false);
        regeneration->regeneration_modificator = 1.5f;
        regeneration->cooldown_modificator = -2.0f;
        AddReward<Tarvik::DefenseLightning>(rewards.player, "defense_lightning", false);
        AddReward<Tarvik::LongerLaserFence>(rewards.core, "longer_laser_fence", false)->add_distance = 4;
        auto* drone = AddReward<Tarvik::OffensiveDrone>(rewards.core, "offensive_drone", false);
        drone->blueprint = Varn::IdString("drone_a");
        drone->second_blueprint = Varn::IdString("drone_b");
        auto* bigger = AddReward<Tarvik::BiggerCollector>(rewards.core, "bigger_collector", false);
        bigger->add_size = 3;
        bigger->effect_name = Varn::IdString("_big");
    }
    Tarvik::CampaignRewards& LeadRewards() { return m_lead->GetInfo().GetCampaignProgress("story")->rewards; }
    BaseReward& Reward(const char* name)
    {
        BaseReward* reward = LeadRewards().FindReward(name);
        EXPECT_NE(nullptr, reward) << name;
        static Tarvik::BaseReward none;
        return reward != nullptr ? *reward : none;
    }
    static bool Permitted(Tarvik::Player* player, uint32_t key)
    {
        return player->GetGameController()->HasPermission(key);
    }
    Tarvik::HealthInstance& Health(Varn::Entity entity)
    {
        Tarvik::HealthInstance* health = m_world->FindHealth(entity);
        EXPECT_NE(nullptr, health);
        static Tarvik::HealthInstance none(nullptr, nullptr, Varn::Entity(), Tarvik::HealthComp());
        return health != nullptr ? *health : none;
    }
    Tarvik::HealthInstance& CoreHealth() { return Health(m_mission->GetCoreId()); }
    static Tarvik::SpaceshipCompound& Ship(Tarvik::Player* player)
    {
        return *player->GetGameController()->GetSpaceshipCompound();
    }
    Tarvik::DefenseLightningArmor& Lightning(Tarvik::Player* player)
    {
        auto* lightning =
            dynamic_cast<Tarvik::DefenseLightningArmor*>(m_world->GetBehaviourManager()->FindBehaviour(
                Ship(player).GetEntityId(), Hash("DefenseLightningArmorDef")));
        EXPECT_NE(nullptr, lightning);
        static Tarvik::DefenseLightningArmor none;
        return lightning != nullptr ? *lightning : none;
    }
    std::vector<std::string> Locked() const
    {
        std::vector<std::string> names;
        for (const Varn::UtfString& name : m_mission->GetLockedTowers())
            names.emplace_back(name.c_str());
        return names;
    }
    size_t Count(const std::string& text) const
    {
        const std::string log = VarnTest::LogSince(m_logBefore);
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Config> m_config;
    Tarvik::TowerDb* m_towers = nullptr;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<Varn::Cms::Node> m_scripts;
    std::vector<std::string> m_globals;
    std::unique_ptr<Mission> m_mission;
    Tarvik::Player* m_lead = nullptr;
    Tarvik::Player* m_second = nullptr;
    std::string m_logBefore;
};

TEST_F(MissionRewardsTest, LoadingLocksTheTowersNotBoughtAndSetsEveryPlayersWeapons)
{
    const struct
    {
        const char* unlockAll;
        std::vector<std::string> locked;
        bool weaponsBought;
    } cases[] = {
        // Towers the campaign does not offer ("mortar") stay locked even when all is unlocked.
        {"0", {"laser_tower", "mortar"}, false},
        {"error", {"laser_tower", "mortar"}, false},
        {"1", {"mortar"}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.unlockAll);
        NewMission();
        m_config->Set("unlock_all", c.unlockAll);
        for (Tarvik::Player* player : {m_lead, m_second})
            player->GetGameController()->SetPermission(LASER_KEY, !c.weaponsBought);
        m_mission->ApplyCampaignRewards();

        EXPECT_EQ(c.locked, Locked());
        EXPECT_EQ(c.weaponsBought, Reward("laser_tower").bought);
        for (Tarvik::Player* player : {m_lead, m_second})
        {
            EXPECT_TRUE(Permitted(player, PLASMA_KEY));
            EXPECT_EQ(c.weaponsBought, Permitted(player, MISSILES_KEY));
            EXPECT_EQ(c.weaponsBought, Permitted(player, LASER_KEY));
            EXPECT_EQ(c.weaponsBought, Permitted(player, DEBRIS_KEY));
        }
        // Every reward's state is its bought flag.
        EXPECT_TRUE(m_mission->IsRewardActive("gun"));
        EXPECT_TRUE(m_mission->IsRewardActive("plasma"));
        EXPECT_EQ(c.weaponsBought, m_mission->IsRewardActive("faster_ghost"));
        EXPECT_FALSE(m_mission->IsRewardActive("no_such_reward"));
    }
}

TEST_F(MissionRewardsTest, AShieldBoughtTwiceIsAppliedOnce)
{
    Tarvik::DifficultyDb* difficulties = Tarvik::DifficultyDb::CreateInstance();
    Varn::SharedPtr<Tarvik::DifficultyDef> normal = Varn::MakeShared<Tarvik::DifficultyDef>();
    normal->name = "normal";
    normal->core_health_factor = 1.5f;
    difficulties->AddDifficulty(normal);
    m_mission->ApplyCampaignRewards();
    ASSERT_EQ(600.0f, CoreHealth().m_health);

    m_mission->TakeReward("core_shield_upgrade", true);
    // Both from the values before: maximum 1.5 x (1000 + 500), current 1.5 x (600 + 500).
    EXPECT_FLOAT_EQ(2250.0f, CoreHealth().m_maxHealth);
    EXPECT_FLOAT_EQ(1650.0f, CoreHealth().m_health);
    EXPECT_TRUE(m_mission->IsRewardActive("core_shield_upgrade"));
    EXPECT_TRUE(Reward("core_shield_upgrade").bought);
    m_router->Update(0.1f);
    EXPECT_EQ(std::vector<std::string>{"OnPermissionUpdate"}, m_globals);

    m_mission->TakeReward("core_shield_upgrade", true);
    EXPECT_FLOAT_EQ(2250.0f, CoreHealth().m_maxHealth);
    EXPECT_FLOAT_EQ(1650.0f, CoreHealth().m_health);
    EXPECT_EQ(1u, Count("Activate reward : core_shield_upgrade"));
    EXPECT_EQ(1u, Count("Reward : core_shield_upgrade already bought!"));
    m_router->Update(0.1f);
    EXPECT_EQ(std::vector<std::string>{"OnPermissionUpdate"}, m_globals);

    // The current health never passes the new maximum.
    m_mission->SetRewardState("core_shield_upgrade", false);
    CoreHealth().m_health = 5000.0f;
    m_mission->TakeReward("core_shield_upgrade", true);
    EXPECT_FLOAT_EQ(1.5f * (2250.0f + 500.0f), CoreHealth().m_maxHealth);
    EXPECT_FLOAT_EQ(CoreHealth().m_maxHealth, CoreHealth().m_health);
}

TEST_F(MissionRewardsTest, OnlyTheDebrisCollectorSetsItsKey)
{
    const struct
    {
        const char* activated;
        bool keyBefore;
        bool keyAfter;
    } cases[] = {
        {"debris_collector", false, true},
        {"missiles", false, false},
        {"laser", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.activated) + (c.keyBefore ? " key on" : " key off"));
        NewMission();
        m_mission->ApplyCampaignRewards();
        for (Tarvik::Player* player : {m_lead, m_second})
            player->GetGameController()->SetPermission(DEBRIS_KEY, c.keyBefore);
        m_mission->TakeReward(c.activated, true);
        for (Tarvik::Player* player : {m_lead, m_second})
        {
            EXPECT_EQ(c.keyAfter, Permitted(player, DEBRIS_KEY));
            // Weapons follow their rewards whatever was activated.
            EXPECT_TRUE(Permitted(player, PLASMA_KEY));
            EXPECT_TRUE(Permitted(player, MISSILES_KEY) || std::string(c.activated) == "debris_collector");
            EXPECT_EQ(std::string(c.activated) == "laser", Permitted(player, LASER_KEY));
        }
    }
}

TEST_F(MissionRewardsTest, ActivatingSendsTheCoreMessagesAndUnlocksTheTowerOfTheName)
{
    m_mission->ApplyCampaignRewards();
    m_mission->TakeReward("core_shock_wave", true);
    // Sent at once; the permission update is posted.
    EXPECT_EQ(std::vector<std::string>{"OnCoreShockWaveActivate"}, m_globals);
    m_router->Update(0.1f);
    EXPECT_EQ((std::vector<std::string>{"OnCoreShockWaveActivate", "OnPermissionUpdate"}), m_globals);

    // A name the campaign does not hold: logged, its tower unlocked, the
    // permissions refreshed; no reward state.
    m_globals.clear();
    m_mission->TakeReward("mortar", true);
    EXPECT_EQ(1u, Count("Activate reward : mortar"));
    EXPECT_EQ(std::vector<std::string>{"laser_tower"}, Locked());
    EXPECT_FALSE(m_mission->IsRewardActive("mortar"));
    m_router->Update(0.1f);
    EXPECT_EQ(std::vector<std::string>{"OnPermissionUpdate"}, m_globals);

    // The tower reward itself unlocks its tower.
    m_mission->TakeReward("laser_tower", true);
    EXPECT_TRUE(Locked().empty());
    EXPECT_TRUE(Reward("laser_tower").bought);
}

TEST_F(MissionRewardsTest, RestoringPermissionsUnlocksTheBoughtTowers)
{
    m_mission->ApplyCampaignRewards();
    m_mission->LockTower("gun");
    ASSERT_EQ((std::vector<std::string>{"laser_tower", "mortar", "gun"}), Locked());
    // A script bought the laser tower and a weapon meanwhile.
    Reward("laser_tower").bought = true;
    Reward("missiles").bought = true;
    m_mission->RestorePermissions();
    EXPECT_EQ(std::vector<std::string>{"mortar"}, Locked());
    EXPECT_TRUE(Permitted(m_second, MISSILES_KEY));

    m_config->Set("unlock_all", "1");
    m_mission->RestorePermissions();
    EXPECT_EQ(std::vector<std::string>{"mortar"}, Locked());
    EXPECT_TRUE(Permitted(m_lead, LASER_KEY));
    EXPECT_TRUE(Permitted(m_lead, DEBRIS_KEY));
}

TEST_F(MissionRewardsTest, ASurvivalSaveAppliesTheShipUpgradesAgainButNotTheShield)
{
    // The states the flow's start restored from the save.
    m_mission->SetRewardState("faster_ghost", true);
    m_mission->SetRewardState("faster_spaceship_regeneration", true);
    m_mission->SetRewardState("core_shield_upgrade", true);
    m_mission->SetRewardState("plasma", false);
    const float coreMaximum = CoreHealth().m_maxHealth;
    // The second player has no ship: passed over.
    m_second->GetGameController()->SetSpaceshipCompound(nullptr);

    m_mission->RestoreSurvivalRewards();

    EXPECT_EQ(3.0f, Ship(m_lead).m_ghostSpeedBonus);
    const Tarvik::HealthInstance& ship = Health(Varn::Entity(Ship(m_lead).GetEntityId()));
    EXPECT_FLOAT_EQ(3.5f, ship.m_regeneration);
    EXPECT_FLOAT_EQ(3.0f, ship.m_regenerationCooldown);
    EXPECT_EQ(coreMaximum, CoreHealth().m_maxHealth);
    EXPECT_EQ(1u, Count("Activate reward : faster_ghost"));
    EXPECT_EQ(1u, Count("Activate reward : faster_spaceship_regeneration"));
    EXPECT_EQ(0u, Count("Activate reward : core_shield_upgrade"));
    EXPECT_EQ(0u, Count("already bought"));
    // The progress follows the states.
    EXPECT_TRUE(Reward("core_shield_upgrade").bought);
    EXPECT_TRUE(Reward("faster_ghost").unlocked);
    EXPECT_FALSE(Reward("plasma").bought);
    EXPECT_FALSE(Reward("gun").bought);
}

TEST_F(MissionRewardsTest, TheDefenceLightningRewardSwitchesOnTheLightningOfEveryShip)
{
    m_mission->ApplyCampaignRewards();
    for (Tarvik::Player* player : {m_lead, m_second})
        EXPECT_FALSE(Lightning(player).m_bought);
    m_mission->TakeReward("defense_lightning", true);
    for (Tarvik::Player* player : {m_lead, m_second})
        EXPECT_TRUE(Lightning(player).m_bought);
    EXPECT_EQ(1u, Count("Defence lightning switched on for " + std::to_string(Ship(m_second).GetEntityId())));

    // A survival save brings it back; a player without a ship is passed over.
    for (Tarvik::Player* player : {m_lead, m_second})
        Lightning(player).m_bought = false;
    m_second->GetGameController()->SetSpaceshipCompound(nullptr);
    NewMission();
    m_mission->SetRewardState("defense_lightning", true);
    m_mission->RestoreSurvivalRewards();
    EXPECT_TRUE(Lightning(m_lead).m_bought);
}

TEST_F(MissionRewardsTest, TheFenceDroneAndCollectorRewardsChangeTheTowersAndShips)
{
    m_mission->ApplyCampaignRewards();
    Tarvik::TowerManager* towers = m_world->GetTowerManager();
    ASSERT_NE(nullptr, towers);
    const auto standingEntity =
        m_world->CreateRootEntityFromBlueprint(Hash("ship"), Varn::Math::Transform(), 0);
    Tarvik::TowerInstance& standing =
        towers->GetTowerMemMgr().GetOrCreate(standingEntity.id, towers, m_world.get(), "gun");
    ASSERT_EQ(Tarvik::TowerInstance::BASE_CONNECT_RANGE, standing.GetConnectRange());

    m_mission->TakeReward("longer_laser_fence", true);
    EXPECT_EQ(Tarvik::TowerInstance::BASE_CONNECT_RANGE + 4.0f, standing.GetConnectRange());
    const auto laterEntity = m_world->CreateRootEntityFromBlueprint(Hash("ship"), Varn::Math::Transform(), 0);
    const Tarvik::TowerInstance& later =
        towers->GetTowerMemMgr().GetOrCreate(laterEntity.id, towers, m_world.get(), "gun");
    EXPECT_EQ(standing.GetConnectRange(), later.GetConnectRange())
        << "a tower built afterwards reaches as far";
    m_mission->TakeReward("longer_laser_fence", true);
    EXPECT_EQ(Tarvik::TowerInstance::BASE_CONNECT_RANGE + 4.0f, standing.GetConnectRange()) << "bought once";

    const size_t entities = m_world->GetEntitiesState()->GetEntityCount();
    m_mission->TakeReward("offensive_drone", true);
    EXPECT_EQ(entities + 2, m_world->GetEntitiesState()->GetEntityCount()) << "a drone per ship";

    for (Tarvik::Player* player : {m_lead, m_second})
    {
        Tarvik::SpaceshipCollector* collector = Ship(player).GetCollector();
        ASSERT_NE(nullptr, collector);
        EXPECT_EQ(6.0f, collector->GetRadius());
    }
    m_mission->TakeReward("bigger_collector", true);
    for (Tarvik::Player* player : {m_lead, m_second})
    {
        const Tarvik::SpaceshipCollector& collector = *Ship(player).GetCollector();
        EXPECT_EQ(9.0f, collector.GetRadius());
        EXPECT_STREQ("fx/pulse_big", collector.GetPulseEffect().GetString()) << "the names joined as texts";
    }
    // A ship made afterwards (a respawn, its player controlling it) has the
    // bigger collector from the start.
    const auto shipEntity = m_world->CreateRootEntityFromBlueprint(Hash("ship"), Varn::Math::Transform(), 0);
    Varn::PlayerControllerComp* controls = m_lead->GetGameController()->GetPlayerControllerComp();
    ASSERT_NE(nullptr, controls);
    controls->m_controlledEnt = shipEntity;
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> respawned(
        new Tarvik::SpaceshipCompound(m_world.get(), shipEntity.id, false));
    m_lead->GetGameController()->SetSpaceshipCompound(respawned);
    EXPECT_EQ(9.0f, respawned->GetCollector()->GetRadius());
    EXPECT_STREQ("fx/pulse_big", respawned->GetCollector()->GetPulseEffect().GetString());
}

// The sample's survival campaign offers its ship the bigger collector: the
// reward adds to the pulse's reach, and the sample ship's pulse effect and
// its bigger variant (the reward's suffix after the effect's name) are
// blueprints of the sample data.
TEST_F(MissionRewardsTest, TheSampleSurvivalsBiggerCollectorHasTheSampleShipsBiggerPulse)
{
    const std::string data = VARN_TEST_DATA_DIR "/../../data/data/";
    Varn::MemoryStream campaign;
    VarnTest::Fill(campaign, VarnTest::ReadFile(data + "scripts/campaigns/main_survival.campaign"));
    Tarvik::CampaignFlow flow;
    ASSERT_TRUE(Tarvik::ReadCampaignFile(campaign, "main_survival.campaign", flow));
    const auto* bigger =
        dynamic_cast<const Tarvik::BiggerCollector*>(flow.rewards.player.FindReward("bigger_collector"));
    ASSERT_NE(nullptr, bigger) << "among the ship's rewards";
    EXPECT_GT(bigger->add_size, 0);

    Varn::EntityBlueprints& blueprints = *m_world->GetEntityBlueprints();
    for (const char* file : {"spaceship.ent", "effects.ent"})
        ASSERT_TRUE(VarnTest::LoadBlueprintText(blueprints, VarnTest::ReadFile(data + "entities/" + file)))
            << file;
    const Varn::EntityBlueprint* ship = blueprints.FindByHash(Hash("player/blue/units/alien/spaceship"));
    ASSERT_NE(nullptr, ship);
    const Tarvik::SpaceshipDescComp* desc = ship->FindComponent<Tarvik::SpaceshipDescComp>();
    ASSERT_NE(nullptr, desc);
    const std::string pulse = desc->m_defaultParams.m_collectionEffect.GetString();
    EXPECT_NE(nullptr, blueprints.FindByHash(Hash(pulse.c_str()))) << "pulse \"" << pulse << "\"";
    const std::string wider = pulse + bigger->effect_name.GetString();
    EXPECT_NE(nullptr, blueprints.FindByHash(Hash(wider.c_str()))) << "bigger pulse \"" << wider << "\"";
}

TEST_F(MissionRewardsTest, TowersAndActionsAreHeldOnceEach)
{
    m_mission->LockTower("gun");
    m_mission->LockTower("gun");
    m_mission->LockTower("mortar");
    EXPECT_EQ((std::vector<std::string>{"gun", "mortar"}), Locked());
    EXPECT_TRUE(m_mission->IsTowerLocked("gun"));
    m_mission->UnlockTower("gun");
    m_mission->UnlockTower("nothing");
    EXPECT_FALSE(m_mission->IsTowerLocked("gun"));
    EXPECT_EQ(std::vector<std::string>{"mortar"}, Locked());

    EXPECT_TRUE(m_mission->IsActionAllowed("build"));
    m_mission->DisallowAction("build");
    m_mission->DisallowAction("build");
    EXPECT_FALSE(m_mission->IsActionAllowed("build"));
    m_mission->AllowAction("build");
    EXPECT_TRUE(m_mission->IsActionAllowed("build"));
}
} // namespace
