#pragma once
// The small level, flow and router that the wave tests share: a spawn point,
// one player, blueprints of ground and air units, and a probe of what waves
// tell the systems.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/core/Player.h"

#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveGround.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/math/Random.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"
#include "varn/user/UserServices.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace Tarvik;

const char* const WAVE_BLUEPRINTS = R"(EntityBlueprint
{
	name "units/ground/wave_buggy"
	MovementComp
	{
		speed "8"
		unit_size "3"
		types "seek"
	}
}
EntityBlueprint
{
	name "units/ground/wave_crate"
}
EntityBlueprint
{
	name "units/ground/wave_jumper"
	MovementComp
	{
		speed "8"
		unit_size "3"
		types "seek|jump"
	}
}
EntityBlueprint
{
	name "units/ground/wave_jumper_child"
	BlueprintComp
	{
		blueprint "units/ground/wave_jumper"
	}
}
EntityBlueprint
{
	name "logic/volume_trigger_endpoint"
}
EntityBlueprint
{
	name "logic/spawnpoint_unit_ground"
}
EntityBlueprint
{
	name "units/air/wave_chaser"
	MovementComp
	{
		speed "10"
		unit_size "4"
		types "seek"
		danger_zone_radius "7"
	}
	AIComp
	{
		Behaviors
		{
			Behavior
			{
				name "b"
				type "chase"
			}
		}
	}
}
EntityBlueprint
{
	name "units/air/wave_assault"
	MovementComp
	{
		speed "10"
		unit_size "6"
		types "seek"
		danger_zone_radius "0"
	}
	AIComp
	{
		Behaviors
		{
			Behavior
			{
				name "b"
				type "assault"
			}
		}
	}
}
EntityBlueprint
{
	name "units/air/wave_kamikaze"
	MovementComp
	{
		speed "10"
		unit_size "2"
		types "seek"
		danger_zone_radius "0"
	}
	AIComp
	{
		Behaviors
		{
			Behavior
			{
				name "b"
				type "kamikaze"
			}
		}
	}
}
EntityBlueprint
{
	name "units/air/wave_protector"
	MovementComp
	{
		speed "10"
		unit_size "3"
		types "seek"
		danger_zone_radius "0"
	}
	AIComp
	{
		Behaviors
		{
			Behavior
			{
				name "b"
				type "protect"
			}
		}
	}
}
EntityBlueprint
{
	name "units/air/wave_transport"
	MovementComp
	{
		speed "6"
		unit_size "9"
		types "seek"
		draw_path "drop_point"
	}
}
EntityBlueprint
{
	name "units/ground/large_mech"
	MovementComp
	{
		speed "2"
		unit_size "7"
		types "seek"
	}
}
EntityBlueprint
{
	name "units/air/wave_glider"
	AIComp
	{
		Behaviors
		{
			Behavior
			{
				name "b"
				type "chase"
			}
		}
	}
}
)";

const char* const BUGGY = "units/ground/wave_buggy";
const char* const CHASER = "units/air/wave_chaser";
const char* const ASSAULT = "units/air/wave_assault";
const char* const KAMIKAZE = "units/air/wave_kamikaze";
const char* const PROTECTOR = "units/air/wave_protector";
const char* const TRANSPORT = "units/air/wave_transport";
const char* const LARGE_MECH = "units/ground/large_mech";
// An AI unit without a movement component.
const char* const GLIDER = "units/air/wave_glider";

// The systems' side of the router: what reaches the type "Node", and every
// message sent to all nodes.
class SystemsProbe : public Varn::Cms::Node
{
public:
    SystemsProbe()
    {
        Record<AddUnitToPathMsg>([](const AddUnitToPathMsg& m)
                                 { return "AddUnitToPath " + std::string(m.m_pathName.c_str()); });
        Record<CheckLastUnitSpawnedMsg>(
            [](const CheckLastUnitSpawnedMsg& m)
            { return "CheckLastUnitSpawned " + std::string(m.m_pathName.c_str()); });
        Record<CreateFormationMsg>([](const CreateFormationMsg& m)
                                   { return "CreateFormation " + std::string(m.m_descriptionName.c_str()); });
        Record<AddToFormationMsg>([](const AddToFormationMsg& m)
                                  { return "AddToFormation " + std::to_string(m.m_k); });
        Record<RemoveUnitFromPathMsg>([](const RemoveUnitFromPathMsg& m)
                                      { return "RemoveUnitFromPath " + std::string(m.m_pathName.c_str()); });
        Record<UpdateAllPathsMsg>([](const UpdateAllPathsMsg&) { return std::string("UpdateAllPaths"); });
        Record<RemovePathMsg>([](const RemovePathMsg& m)
                              { return "RemovePath " + std::string(m.m_pathName.c_str()); });
        Record<DisplayPathMsg>([](const DisplayPathMsg& m)
                               { return "DisplayPath " + std::string(m.m_pathName.c_str()); });
        Record<WaveStartedMsg>([](const WaveStartedMsg& m)
                               { return "WaveStarted " + std::string(m.m_waveName.c_str()); });
        Record<CreateAirPathMsg>(
            [](const CreateAirPathMsg& m)
            {
                return "CreateAirPath " + std::string(m.m_pathName.c_str()) + " " + m.m_splineName.c_str() +
                       " " + std::to_string(m.m_unitSize) + " " + std::to_string(m.m_target.id) + " " +
                       std::to_string(m.m_drawPathMode);
            });
        Record<ShowTowersInDangerMsg>([](const ShowTowersInDangerMsg& m)
                                      { return "ShowTowersInDanger " + std::string(m.m_name.c_str()); });
        Record<HideTowersInDangerMsg>([](const HideTowersInDangerMsg& m)
                                      { return "HideTowersInDanger " + std::string(m.m_name.c_str()); });
        Record<ValidateFormationAtSpawnMsg>([](const ValidateFormationAtSpawnMsg& m)
                                            { return "ValidateFormation " + std::string(m.m_name.c_str()); });
        Record<WaveEndedMsg>([](const WaveEndedMsg& m)
                             { return "WaveEnded " + std::string(m.m_waveName.c_str()); });
    }

    size_t Count(const std::string& prefix) const
    {
        return static_cast<size_t>(std::count_if(m_seen.begin(), m_seen.end(),
                                                 [&](const std::string& line)
                                                 { return line.compare(0, prefix.size(), prefix) == 0; }));
    }
    std::vector<std::string> m_seen;

private:
    template <class Msg, class Describe>
    void Record(Describe describe)
    {
        RegisterHandler(Varn::GetTypeId<Msg>(), [this, describe](Varn::Cms::Message& message)
                        { m_seen.push_back(describe(static_cast<Msg&>(message))); });
    }
};

// What reaches the script manager, the path graph manager and the boss
// movement system: the receivers of the transports' and bosses' messages.
class ScriptsProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
    ScriptsProbe()
    {
        RegisterHandler(Varn::GetTypeId<AttachCargoMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& attach = static_cast<AttachCargoMsg&>(message);
                            m_seen.push_back("AttachCargo " + std::to_string(attach.m_entityId) + " " +
                                             std::to_string(attach.m_cargoEntity));
                        });
        RegisterHandler(Varn::GetTypeId<DropCargoMsg>(),
                        [this](Varn::Cms::Message& message) {
                            m_seen.push_back("DropCargo " +
                                             std::to_string(static_cast<DropCargoMsg&>(message).m_entityId));
                        });
    }
    std::vector<std::string> m_seen;
};

class PathGraphProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("PathGraphManager")
    PathGraphProbe()
    {
        RegisterHandler(Varn::GetTypeId<LastUnitDroppedMsg>(), [this](Varn::Cms::Message& message)
                        { m_seen.push_back(static_cast<LastUnitDroppedMsg&>(message).m_pathName.c_str()); });
    }
    std::vector<std::string> m_seen;
};

class BossProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("BossMovementSystem")
    BossProbe()
    {
        RegisterHandler(Varn::GetTypeId<InitBossMovementMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& init = static_cast<InitBossMovementMsg&>(message);
                            m_seen.push_back(
                                "Init " + std::to_string(init.m_entity.id) + " " +
                                std::to_string(init.m_target.id) + " " + init.m_graphName.c_str() + " " +
                                init.m_collisionGroup.c_str() + " " + std::to_string(init.m_firstNumber) +
                                " " + std::to_string(init.m_dangerZoneWidth) + " " +
                                std::to_string(init.m_flag) + " " + std::to_string(init.m_pathWidth));
                        });
        RegisterHandler(
            Varn::GetTypeId<RequestSplineNameForBossMsg>(),
            [this](Varn::Cms::Message& message)
            {
                m_seen.push_back(
                    "RequestSpline " +
                    std::to_string(static_cast<RequestSplineNameForBossMsg&>(message).m_entity.id));
            });
        RegisterHandler(Varn::GetTypeId<HideBossPathMsg>(),
                        [this](Varn::Cms::Message& message) {
                            m_seen.push_back(
                                "Hide " + std::to_string(static_cast<HideBossPathMsg&>(message).m_entity.id));
                        });
        RegisterHandler(Varn::GetTypeId<RemoveBossMovementMsg>(),
                        [this](Varn::Cms::Message& message) {
                            m_seen.push_back(
                                "Remove " +
                                std::to_string(static_cast<RemoveBossMovementMsg&>(message).m_entity.id));
                        });
    }
    std::vector<std::string> m_seen;
};

class WaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Varn::enable_logs = true;
        m_config = Varn::Config::Acquire();
        m_config->Set("start_point", "");
        Varn::RegisterEntityTypes();
        Varn::MemoryStream blueprints;
        blueprints.Write(WAVE_BLUEPRINTS, static_cast<int32_t>(std::string(WAVE_BLUEPRINTS).size()));
        blueprints.Seek(0, 0);
        ASSERT_TRUE(m_game.GetBlueprints()->LoadStream(blueprints));
        m_formations = FormationDb::CreateInstance();
        AddFormationDesc("wedge4", 4);
        AddFormationDesc("empty", 0);
        Fresh();
    }

    void TearDown() override
    {
        m_flow = nullptr;
        m_router = nullptr;
        FormationDb::DestroyInstance();
        m_config->Set("start_point", "");
        m_config = nullptr;
    }

    // A new level with one player and the spawn point "spawn_a", and a new
    // flow on a new router.
    void Fresh()
    {
        m_flow = nullptr;
        m_router = nullptr;
        m_systems.m_seen.clear();
        m_world = m_game.Make();
        AddPlayers(1);
        m_router = new Varn::Cms::Router();
        m_flow = new MissionFlow();
        m_router->RegisterNode(m_flow.get());
        m_router->RegisterNode(&m_mission);
        m_router->RegisterNode(&m_systems);
        m_scripts.m_seen.clear();
        m_pathGraph.m_seen.clear();
        m_bosses.m_seen.clear();
        m_router->RegisterNode(&m_scripts);
        m_router->RegisterNode(&m_pathGraph);
        m_router->RegisterNode(&m_bosses);
        m_spawn = Named("spawn_a", Varn::Math::Vector3<float>(10, 20, 0));
        m_logBefore = VarnTest::LogText();
    }

    void AddPlayers(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Varn::User user;
            user.id = ("player_" + std::to_string(m_world->GetPlayerCount())).c_str();
            user.name = user.id;
            m_world->CreatePlayer(PlayerInfo(user, m_world->GetPlayerCount() == 0));
        }
    }

    void AddFormationDesc(const char* name, int offsets)
    {
        Varn::Vector<Varn::Math::Vector2<float>> points;
        for (int i = 0; i < offsets; ++i)
            points.push_back(Varn::Math::Vector2<float>(0.0f, float(i) * 2.0f));
        m_formations->Add(Varn::MakeShared<FormationDef>(Varn::UtfString(name), points));
    }

    // A level entity with a scene node at the position, named so.
    Varn::Entity Named(const char* name, const Varn::Math::Vector3<float>& position = {0, 0, 0})
    {
        Varn::Math::Transform transform;
        transform.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        m_world->GetEntitiesState()->Add<Varn::IdComp>(entity)->m_name = name;
        return entity;
    }

    static Enemy Entry(const char* blueprint, int32_t count, const char* formation = Enemy::NO_FORMATION_NAME,
                       float delay = 1.0f, float delayGroup = 0.0f)
    {
        Enemy enemy;
        enemy.m_blueprint = Varn::IdString(blueprint);
        enemy.m_count = count;
        enemy.m_formation = formation;
        enemy.m_delay = delay;
        enemy.m_delayGroup = delayGroup;
        return enemy;
    }

    template <class T = WaveGround>
    T* AddBlock(const char* id, std::initializer_list<const char*> parents,
                std::initializer_list<const char*> children)
    {
        T* block = new T();
        block->m_selfId = id;
        for (const char* parent : parents)
            block->m_parentIds.push_back(parent);
        for (const char* child : children)
            block->m_childIds.push_back(child);
        m_flow->AddChunk(block);
        return block;
    }

    // start "default" -> the wave -> end "end", started; the wave runs
    // from the next tick on.
    WaveGround* OneWave(std::initializer_list<Enemy> entries, const char* spawnPoint = "spawn_a")
    {
        AddBlock<MissionStart>("default", {}, {"W1"});
        WaveGround* wave = AddBlock("W1", {"default"}, {"end"});
        wave->m_spawnPoint = spawnPoint;
        for (const Enemy& entry : entries)
            wave->m_enemies.push_back(entry);
        AddBlock<MissionEnd>("end", {"W1"}, {});
        m_flow->Start(m_world.get());
        for (int i = 0; i < 5 && wave->GetState() != RUNNING; ++i)
            Tick();
        return wave;
    }

    void Tick(int count = 1, float dt = 0.5f)
    {
        for (int i = 0; i < count; ++i)
        {
            m_flow->Update(dt);
            m_router->Update(dt);
        }
    }

    // Destroys the entities and publishes them as the world's tick does, so
    // that waves read them and their nodes go.
    void Kill(std::initializer_list<Varn::Entity> entities) { Kill(std::vector<Varn::Entity>(entities)); }
    void Kill(const std::vector<Varn::Entity>& entities)
    {
        for (const Varn::Entity entity : entities)
            m_world->DestroyEntity(entity);
        Varn::EventManager& events = *m_world->GetEventManager();
        m_world->GetEntityManager()->PublishDestroyed(events);
        m_world->GetNodeManager()->ProcessDestroyedEntities(events);
    }

    std::vector<Varn::Entity> Units(const BaseWave& wave) const
    {
        std::vector<Varn::Entity> units;
        for (const auto& entry : wave.GetUnits())
            units.push_back(entry.second);
        return units;
    }

    std::string NewLog() const { return VarnTest::LogSince(m_logBefore); }
    size_t Logged(const std::string& text) const
    {
        const std::string log = NewLog();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    // The new lines holding the text that the unit (its source name, as
    // "tarvik/gameplay/mission/flow/WaveAir") reported.
    size_t LoggedFrom(const std::string& source, const std::string& text) const
    {
        std::istringstream log(NewLog());
        size_t count = 0;
        for (std::string line; std::getline(log, line);)
        {
            const size_t at = line.find(source + ":");
            const size_t digit = at + source.size() + 1;
            if (line.find(text) != std::string::npos && at != std::string::npos && digit < line.size() &&
                std::isdigit(static_cast<unsigned char>(line[digit])))
                ++count;
        }
        return count;
    }
    std::string SpawnPathPrefix() const { return std::to_string(m_spawn.id) + "_4294967295&"; }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    FormationDb* m_formations = nullptr;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<MissionFlow> m_flow;
    Mission m_mission{nullptr, nullptr};
    SystemsProbe m_systems;
    ScriptsProbe m_scripts;
    PathGraphProbe m_pathGraph;
    BossProbe m_bosses;
    Varn::Entity m_spawn;
    std::string m_logBefore;
};
} // namespace
