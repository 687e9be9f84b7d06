// labels: unit
// The gameplay systems set-up of the logic stage: what it registers on the
// router and in which order, what it gives the world, how the mission is
// loaded (new, or from a save with the save's data version), the ammunition
// limits, and the worker it starts.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/MapData.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/ClutterLimiter.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HighlightManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"

#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/physics/Physics.h"

#include <cfloat>
#include <string>
#include <vector>

namespace
{
const char* const BLUEPRINTS = R"(EntityBlueprint
{
	name "crate"
	PhysicsDescComp
	{
		objects
		{
			PhysicsObjectDesc
			{
				group_id "default"
				type "dynamic"
				Shapes
				{
					PhysicsShape "PhysicsBoxShape"
					{
						x "1"
						y "1"
						z "1"
					}
				}
			}
		}
	}
}
)";

std::string Crate(float y)
{
    return "Entity\n{\n\tBlueprintComp\n\t{\n\t\tblueprint "
           "\"crate\"\n\t}\n\tPositionComp\n\t{\n\t\tposition\n\t\t{\n"
           "\t\t\tx \"0\"\n\t\t\ty \"" +
           std::to_string(y) + "\"\n\t\t\tz \"0\"\n\t\t}\n\t}\n}\n";
}

class SystemsSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VarnTest::MapData::SetDataVersion("1");
        Varn::RegisterEntityTypes();
        Varn::MemoryStream blueprints;
        blueprints.Write(BLUEPRINTS, static_cast<int32_t>(std::string(BLUEPRINTS).size()));
        blueprints.Seek(0, 0);
        ASSERT_TRUE(m_game.GetBlueprints()->LoadStream(blueprints));
        m_world = m_game.Make();
        // The HUD is built for the world's players: a mission has one at least.
        Varn::User user;
        user.id = "anna";
        m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        m_router = new Varn::Cms::Router();
    }
    void TearDown() override
    {
        m_stage.reset();
        m_world = nullptr;
    }

    // A stage for the URL, registered, then set up with the save entries.
    void Build(const Tarvik::MissionUrl& url, const Varn::StreamRegistry::StreamList& save = {})
    {
        m_stage.reset(new Tarvik::GameLogicStage(url));
        m_router->RegisterNode(m_stage.get());
        m_stage->InitSystems(m_world.get(), nullptr, &m_game.GetContacts(), save, nullptr);
    }

    size_t LiveEntities() const { return m_world->GetEntitiesState()->GetEntityCount(); }
    const Tarvik::ClutterLimiter& Limiter() const { return m_world->GetWeaponManager()->GetClutterLimiter(); }

    VarnTest::HeadlessOgre m_ogre;
    VarnTest::MapData m_data{"systems_setup"};
    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    std::unique_ptr<Tarvik::GameLogicStage> m_stage;
};

TEST_F(SystemsSetupTest, TwentySevenNodesAreRegisteredInTheirFixedOrder)
{
    m_data.Write("maps/m/game/m.entities", Crate(2));
    Build(Tarvik::MissionUrl("m"));
    const Tarvik::GameLogicStage& s = *m_stage;
    const Tarvik::World& w = *m_world;
    const std::vector<std::pair<const char*, const Varn::Cms::Node*>> order = {
        {"entity system", s.GetEntitySystem()},
        {"mission", s.GetMission()},
        {"Lua manager", w.GetLuaManager()},
        {"behaviour service", s.GetBehaviorService()},
        {"entity service", s.GetEntityService()},
        {"move service", s.GetMoveService()},
        {"find service", s.GetFindService()},
        {"team service", s.GetTeamService()},
        {"boss movement service", s.GetBossMovementService()},
        {"effect service", w.GetEffectService()},
        {"player service", s.GetPlayerService()},
        {"mission service", w.GetMissionService()},
        {"camera service", s.GetCameraService()},
        {"GUI service", s.GetGuiService()},
        {"node culler system", s.GetNodeCullerSystem()},
        {"AI system", s.GetAISystem()},
        {"sound server", s.GetSoundServer()},
        {"path planner system", s.GetPathPlannerSystem()},
        {"boss movement system", s.GetBossMovementSystem()},
        {"move system", s.GetMoveSystem()},
        {"highlight manager", s.GetHighlightManager()},
        {"buildings info keeper", &w.GetTowerManager()->GetBuildingsInfoKeeper()},
        {"HUD manager", w.GetHudManager()},
        {"grid renderable system", s.GetGridRenderableSystem()},
        {"path renderable system", s.GetPathRenderableSystem()},
        {"damage renderable system", s.GetDamageRenderableSystem()},
        {"path graph manager", s.GetPathGraphManager()},
    };
    ASSERT_EQ(27u, order.size());
    // The mission's load, between the buildings info keeper and the HUD manager,
    // registers the nodes it creates (here the logic node: the level has no
    // flow file); every other id follows the one before.
    const Varn::Cms::Node* logic = s.GetMission() != nullptr ? s.GetMission()->GetMissionLogic() : nullptr;
    ASSERT_NE(nullptr, logic);
    EXPECT_EQ(m_router.get(), logic->GetRouter());
    Varn::Cms::NodeId expected = s.GetId() + 1;
    for (const auto& entry : order)
    {
        ASSERT_NE(nullptr, entry.second) << entry.first;
        if (std::string(entry.first) == "HUD manager")
        {
            EXPECT_EQ(expected, logic->GetId()) << "mission logic";
            ++expected;
        }
        EXPECT_EQ(expected, entry.second->GetId()) << entry.first;
        EXPECT_EQ(m_router.get(), entry.second->GetRouter()) << entry.first;
        ++expected;
    }
}

TEST_F(SystemsSetupTest, TheLevelsMissionFlowIsRegisteredAfterItsEntitiesAndStarted)
{
    m_data.Write("maps/m/game/m.entities", Crate(2));
    m_data.Write("maps/m/game/m.logic", "MissionFlow\n{\n\tMissionChunks\n\t{\n\t\tMissionStart\n\t\t{\n"
                                        "\t\t\tself_id \"default\"\n\t\t}\n\t}\n}\n");
    Build(Tarvik::MissionUrl("m"));
    Tarvik::MissionFlow& flow = m_stage->GetMission()->GetMissionFlow();
    EXPECT_EQ(m_router.get(), flow.GetRouter());
    EXPECT_EQ("default", std::string(flow.GetBaseName().c_str()));
    ASSERT_NE(nullptr, flow.GetChunk(0));
    EXPECT_EQ(m_router.get(), flow.GetChunk(0)->GetRouter());
    m_stage->GetMission()->Update(0.1f);
    EXPECT_EQ(Tarvik::FINISHED, flow.GetChunk(0)->GetState());
}

TEST_F(SystemsSetupTest, AMissionFlowFileThatDoesNotReadFailsTheLevel)
{
    m_data.Write("maps/m/game/m.entities", Crate(2));
    m_data.Write("maps/m/game/m.logic", "MissionFlow\n{\n\tMissionChunks\n\t{\n\t\tMissionChunk \"Nope\"\n"
                                        "\t\t{\n\t\t}\n\t}\n}\n");
    const std::string before = VarnTest::LogText();
    Build(Tarvik::MissionUrl("m"));
    EXPECT_FALSE(m_stage->IsLevelLoaded());
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Error: the mission flow file `maps/m/game/m.logic` could not be read"));
}

TEST_F(SystemsSetupTest, TheWorldHasItsSystemsUntilTheStageGoes)
{
    m_data.Write("maps/m/game/m.entities", Crate(2));
    Build(Tarvik::MissionUrl("m"));
    EXPECT_EQ(m_stage->GetNodeCullerSystem(), m_world->GetNodeCullerSystem());
    EXPECT_EQ(m_stage->GetAISystem(), m_world->GetAISystem());
    EXPECT_EQ(m_stage->GetMoveSystem(), m_world->GetMoveSystem());
    EXPECT_EQ(m_stage->GetPathPlannerSystem(), m_world->GetPathPlannerSystem());
    EXPECT_EQ(m_stage->GetMission(), m_world->GetMissionService()->GetMission());
    EXPECT_EQ(m_world->GetCameraManager(), m_stage->GetCameraService()->GetCameraManager());
    EXPECT_TRUE(m_world->GetHudManager()->IsInitialised());
    EXPECT_EQ(m_world.get(), m_world->GetHudManager()->GetWorld());

    // Destroyed right after the set-up: the worker ends without a task.
    m_stage.reset();
    EXPECT_EQ(nullptr, m_world->GetNodeCullerSystem());
    EXPECT_EQ(nullptr, m_world->GetAISystem());
    EXPECT_EQ(nullptr, m_world->GetMoveSystem());
    EXPECT_EQ(nullptr, m_world->GetPathPlannerSystem());
    EXPECT_EQ(nullptr, m_world->GetMissionService()->GetMission());
    EXPECT_FALSE(m_world->GetHudManager()->IsInitialised());
    EXPECT_EQ(Varn::Cms::INVALID_NODE_ID, m_world->GetHudManager()->GetId());
}

TEST_F(SystemsSetupTest, ANewGameLoadsTheLevelEntitiesWithTheirBodies)
{
    struct Case
    {
        const char* name;
        bool fromSave;
    };
    // A load from a save without save data starts the mission as a new game.
    for (const Case& c : {Case{"new game", false}, Case{"save without data", true}})
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_data.Write("maps/m/game/m.entities", Crate(2) + Crate(5));
        Tarvik::MissionUrl url("m", "campaign");
        url.SetFromSave(c.fromSave);
        const size_t before = LiveEntities();
        Build(url);
        // The level's two crates and the player's controller entity.
        EXPECT_EQ(before + 2 + m_world->GetPlayerCount(), LiveEntities());
        EXPECT_EQ("m", m_stage->GetMission()->GetMapName());
        EXPECT_EQ("1", m_stage->GetMission()->GetContentVersion());
        Varn::Vector<Varn::Entity> entities;
        m_world->GetEntitiesState()->GetAllEntities(entities);
        size_t bodies = 0;
        for (Varn::Entity entity : entities)
            bodies += m_world->GetPhysics()->GetObject(entity.id) != nullptr ? 1 : 0;
        EXPECT_EQ(2u, bodies);
    }
}

TEST_F(SystemsSetupTest, AMissingLevelIsLoggedAndTheSetUpGoesOn)
{
    const std::string before = VarnTest::LogText();
    Build(Tarvik::MissionUrl("nowhere"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(
                                     "Error: Invalid map name: `maps/nowhere/game/nowhere.entities` or missing .entities file!"));
    EXPECT_NE(nullptr, m_stage->GetPathGraphManager());
}

TEST_F(SystemsSetupTest, TheAmmunitionLimitsAreReadAndTheirAbsenceIsLogged)
{
    m_data.Write("maps/m/game/m.entities", Crate(2));
    {
        const std::string before = VarnTest::LogText();
        Build(Tarvik::MissionUrl("m"));
        EXPECT_NE(std::string::npos,
                  VarnTest::LogSince(before).find("Error: missing scripts/ammo/ammo_limits.kvp"));
        EXPECT_EQ(FLT_MAX, Limiter().GetAmmoLimit(Varn::IdString("bullet").GetValue()));
    }
    TearDown();
    SetUp();
    m_data.Write(
        "scripts/ammo/ammo_limits.kvp",
        "ammo_limits\n{\n\tbullet 400\n\trocket x\n}\nweakness_parameters\n{\n\tdeath_cooldown 2.5\n}\n");
    const std::string before = VarnTest::LogText();
    Build(Tarvik::MissionUrl("m"));
    EXPECT_EQ(400.0f, Limiter().GetAmmoLimit(Varn::IdString("bullet").GetValue()));
    EXPECT_EQ(2.5f, Limiter().GetDeathCooldown());
    // A value that is not a number is left out with a log line.
    EXPECT_EQ(FLT_MAX, Limiter().GetAmmoLimit(Varn::IdString("rocket").GetValue()));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("rocket \"x\" is not a number"));
}

TEST_F(SystemsSetupTest, ASavedGameLoadsFromTheSaveAndFindsItsWaterUnderTheSavesVersion)
{
    m_data.Write("maps/m/game/m.entities", Crate(2));
    m_data.Write("maps/m/game/m.water", "new water");
    m_data.Write("maps_2/m/game/m.game", "");
    m_data.Write("maps_2/m/game/m.water", "old water");
    Varn::StreamRegistry::StreamList save;
    VarnTest::MapData::AddEntry(save, "version", "2");
    VarnTest::MapData::AddEntry(save, "map_name.map", "m");
    VarnTest::MapData::AddEntry(save, "c.entities", Crate(1) + Crate(3) + Crate(6));
    Tarvik::MissionUrl url("m", "c");
    url.SetFromSave(true);
    const size_t before = LiveEntities();
    Build(url, save);
    EXPECT_EQ(before + 3, LiveEntities());
    EXPECT_EQ("2", m_stage->GetMission()->GetContentVersion());
    EXPECT_EQ("maps_2/m/game/m.water", m_world->GetWorldFxManager()->GetWaterFile());
}
} // namespace
