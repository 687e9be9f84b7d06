#pragma once
// The path planner in a game world with stand-ins for the nodes it talks to
// about single units (the mission flow, the entity system, the scripts and
// every plain node), all writing to one log in delivery order, and units
// made from a blueprint with a movement component.
#include <gtest/gtest.h>

#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"

#include <memory>
#include <string>
#include <vector>

namespace VarnTest
{
using PlannerLog = std::vector<std::string>;

// Every plain node: route changes, wave injections and slow-down requests.
class PlannerNodeProbe : public Varn::Cms::Node
{
public:
    explicit PlannerNodeProbe(PlannerLog& log)
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::AddUnitToPathMsg>(),
                        [&log](Varn::Cms::Message& message)
                        {
                            const auto& add = static_cast<Tarvik::AddUnitToPathMsg&>(message);
                            log.push_back("Add " + std::string(add.m_pathName.c_str()) + " " +
                                          std::to_string(add.m_unit.id));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::RemoveUnitFromPathMsg>(),
                        [&log](Varn::Cms::Message& message)
                        {
                            const auto& remove = static_cast<Tarvik::RemoveUnitFromPathMsg&>(message);
                            log.push_back("Remove " + std::string(remove.m_pathName.c_str()) + " " +
                                          std::to_string(remove.m_unit.id));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::InjectUnitToWaveMsg>(),
                        [&log](Varn::Cms::Message& message)
                        {
                            const auto& inject = static_cast<Tarvik::InjectUnitToWaveMsg&>(message);
                            log.push_back("Inject " + std::string(inject.m_waveName.c_str()) + " " +
                                          std::to_string(inject.m_unit.id));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::StartToSlowDownMsg>(),
                        [&log](Varn::Cms::Message& message) {
                            log.push_back("SlowDown " +
                                          std::to_string(static_cast<Tarvik::StartToSlowDownMsg&>(message).m_unitId));
                        });
    }
};

class PlannerFlowProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("MissionFlow")
    explicit PlannerFlowProbe(PlannerLog& log)
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::InjectNewWaveMsg>(),
                        [&log](Varn::Cms::Message& message)
                        {
                            const auto& wave = static_cast<Tarvik::InjectNewWaveMsg&>(message);
                            log.push_back("NewWave " + std::string(wave.m_waveName.c_str()) + " " +
                                          std::to_string(wave.m_unitId) + " " + std::to_string(wave.m_endEntityId));
                        });
    }
};

class PlannerEntitiesProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("EntitySystem")
    explicit PlannerEntitiesProbe(PlannerLog& log)
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::RemoveEntityMsg>(),
                        [&log](Varn::Cms::Message& message) {
                            log.push_back("RemoveEntity " +
                                          std::to_string(static_cast<Tarvik::RemoveEntityMsg&>(message).m_entity));
                        });
    }
};

class PlannerScriptsProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
    explicit PlannerScriptsProbe(PlannerLog& log)
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::SafeZoneMsg>(),
                        [&log](Varn::Cms::Message& message) {
                            log.push_back("SafeZone " +
                                          std::to_string(static_cast<Tarvik::SafeZoneMsg&>(message).m_entityId));
                        });
    }
};

// A wave block that runs until the test ends.
class PlannerProbeWave : public Tarvik::MissionChunk
{
public:
    void Execute(float /*dt*/) override {}
};

class PlannerUnitWorld
{
public:
    using Vec3 = Varn::Math::Vector3<float>;

    void Start()
    {
        ASSERT_TRUE(LoadBlueprintText(*m_maker.GetBlueprints(), R"(
EntityBlueprint
{
	name "probe_unit"
	TeamComp
	{
		team "4"
	}
}
)"));
        m_world = m_maker.Make();
        m_planner = new Tarvik::PathPlannerSystem(m_world.get());
        m_planner->GetHelperLogic().SetPathPlannerData(&m_registry);
        // Seen before the planner's own route handler runs.
        m_planner->RegisterHandler(Varn::GetTypeId<Tarvik::UpdateUnitMsg>(),
                                   [this](Varn::Cms::Message& message)
                                   {
                                       const auto& update = static_cast<Tarvik::UpdateUnitMsg&>(message);
                                       m_log.push_back("Update " + std::string(update.m_pathName.c_str()) + " " +
                                                       std::to_string(update.m_unitId));
                                   });
        m_mission.reset(new Tarvik::Mission(m_world.get(), nullptr));
        m_world->GetMissionService()->SetMission(m_mission.get());
        for (Varn::Cms::Node* node : Nodes())
            m_router->RegisterNode(node);
        m_nodes->Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(
                                                              new Tarvik::RegisterFormationsMsg(&m_formations)));
    }
    void Stop()
    {
        for (Varn::Cms::Node* node : Nodes())
            m_router->UnregisterNode(node);
        m_world->GetMissionService()->SetMission(nullptr);
        if (m_ownsFormationDb)
            Tarvik::FormationDb::DestroyInstance();
    }
    std::vector<Varn::Cms::Node*> Nodes()
    {
        return {m_planner.get(), m_nodes.get(), m_flowProbe.get(), m_entities.get(), m_scripts.get()};
    }

    // A unit at the position facing along the heading, with a movement
    // component.
    uint32_t Unit(const Vec3& at, const Varn::Math::Quaternion<float>& heading = {})
    {
        Varn::Math::Transform transform;
        transform.position = at;
        transform.orientation = heading;
        const Varn::Entity unit = m_world->CreateRootEntityFromBlueprint(Hash("probe_unit"), transform, 0);
        m_world->GetEntitiesState()->GetOrAdd<Tarvik::MovementComp>(unit);
        return unit.id;
    }
    Tarvik::MovementComp& Movement(uint32_t unit)
    {
        return *m_world->GetEntitiesState()->Get<Tarvik::MovementComp>(Varn::Entity(unit));
    }
    void Send(Varn::Cms::Message* message)
    {
        m_nodes->Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(message));
    }
    // Delivers what was posted with at most the delay.
    void Deliver(float seconds)
    {
        m_router->Update(seconds);
        m_router->Update(0.0f);
    }
    PlannerLog TakeLog() { return std::move(m_log); }
    // Starts the mission flow with each named wave running.
    void RunWaves(const std::vector<const char*>& waves)
    {
        Tarvik::MissionFlow& flow = m_mission->GetMissionFlow();
        auto* start = new Tarvik::MissionStart();
        start->m_selfId = "default";
        flow.AddChunk(start);
        for (const char* wave : waves)
        {
            start->m_childIds.push_back(wave);
            auto* block = new PlannerProbeWave();
            block->m_selfId = wave;
            block->m_parentIds.push_back("default");
            flow.AddChunk(block);
        }
        flow.Start(nullptr);
        for (int32_t i = 0; i < 2; ++i)
            flow.Update(0.1f);
        for (const char* wave : waves)
            ASSERT_TRUE(flow.IsChunkRunning(wave)) << wave;
    }
    // A formation of the units in slot order, the first one leading.
    void Formation(const char* name, const std::vector<uint32_t>& units)
    {
        if (Tarvik::FormationDb::GetInstance() == nullptr)
        {
            Tarvik::FormationDb::CreateInstance();
            m_ownsFormationDb = true;
        }
        Tarvik::FormationDb::GetInstance()->Add(Varn::MakeShared<Tarvik::FormationDef>(
            Varn::UtfString(name),
            Varn::Vector<Varn::Math::Vector2<float>>(units.size(), Varn::Math::Vector2<float>(0.0f, 0.0f))));
        m_formations.CreateFormation(Varn::UtfString(name), Varn::UtfString(name), units[0],
                                     Varn::Entity::INVALID_ID, 2);
        for (size_t i = 1; i < units.size(); ++i)
            m_formations.AddToFormation(Varn::UtfString(name), units[i], static_cast<int32_t>(i));
    }

    GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<Tarvik::PathPlannerSystem> m_planner;
    PlannerLog m_log;
    Varn::IntrusivePtr<PlannerNodeProbe> m_nodes{new PlannerNodeProbe(m_log)};
    Varn::IntrusivePtr<PlannerFlowProbe> m_flowProbe{new PlannerFlowProbe(m_log)};
    Varn::IntrusivePtr<PlannerEntitiesProbe> m_entities{new PlannerEntitiesProbe(m_log)};
    Varn::IntrusivePtr<PlannerScriptsProbe> m_scripts{new PlannerScriptsProbe(m_log)};
    std::unique_ptr<Tarvik::Mission> m_mission;
    Tarvik::PathPlannerData m_registry;
    Tarvik::FormationData m_formations;
    bool m_ownsFormationDb = false;
};
} // namespace VarnTest
