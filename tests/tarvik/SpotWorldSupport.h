#pragma once
// A game world with the path planner for the spot searches: a lattice of
// grid nodes 4 apart (x 2..78, y 2..46, ground height 0) joined to their
// four neighbours, units with a movement component, a listener of what the
// planner posts, and physics boxes for ground and walls.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/AimVolume.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/SparseGraph.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <cstring>
#include <functional>
#include <vector>

namespace SpotTest
{
using Vec3 = Varn::Math::Vector3<float>;
using Tarvik::MovementComp;
using Tarvik::PathPlannerSystem;

constexpr int32_t COLS = 20;
constexpr int32_t ROWS = 12;

inline const char* Blueprints()
{
    return R"(
EntityBlueprint
{
	name "marker"
	TeamComp
	{
		team "1"
	}
}
EntityBlueprint
{
	name "effects/misc/artillery_marker_shooting_spot"
	TeamComp
	{
		team "0"
	}
}
)";
}

// Collects the spot requests the planner posts again.
class Listener : public Varn::Cms::Node
{
public:
    Listener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::FindSpotOnMapMsg>(), [this](Varn::Cms::Message& message)
                        { mapRequests.push_back(static_cast<Tarvik::FindSpotOnMapMsg&>(message)); });
        RegisterHandler(Varn::GetTypeId<Tarvik::FindArtillerySpotOnMapMsg>(), [this](Varn::Cms::Message& message)
                        { artilleryRequests.push_back(static_cast<Tarvik::FindArtillerySpotOnMapMsg&>(message)); });
        RegisterHandler(Varn::GetTypeId<Tarvik::FindSpotAtCoreMsg>(), [this](Varn::Cms::Message& message)
                        { coreRequests.push_back(static_cast<Tarvik::FindSpotAtCoreMsg&>(message).m_unitId); });
    }

    std::vector<Tarvik::FindSpotOnMapMsg> mapRequests;
    std::vector<Tarvik::FindArtillerySpotOnMapMsg> artilleryRequests;
    std::vector<uint32_t> coreRequests;
};

class SpotWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), Blueprints()));
        m_world = m_maker.Make();
        Varn::SparseGraph lattice(false, 4);
        BuildLattice(lattice);
        Varn::MemoryStream stream;
        ASSERT_TRUE(lattice.Save(stream));
        stream.Seek(0, 0);
        const uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
        ASSERT_TRUE(m_world->GetGrid()->LoadGraph(stream, nullptr, groups, nullptr));
        m_planner = new PathPlannerSystem(m_world.get());
        m_planner->GetHelperLogic().SetPathPlannerData(&m_registry);
        m_router->RegisterNode(m_planner.get());
        m_router->RegisterNode(m_listener.get());
        Varn::Random::GetEngine().seed(87);
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_planner.get());
        m_router->UnregisterNode(m_listener.get());
        m_world->GetGrid()->DestroyGraph();
    }

    static Vec3 Cell(int32_t i, int32_t j)
    {
        return Vec3(4.0f * static_cast<float>(i) + 2.0f, 4.0f * static_cast<float>(j) + 2.0f, 0.0f);
    }
    static void BuildLattice(Varn::SparseGraph& graph)
    {
        Varn::NavMesh* region = graph.CreateRegion(Vec3(40, 24, 0), Vec3(80, 48, 0), 0, 0, 4, 0, 0, 1.0f);
        for (int32_t j = 0; j < ROWS; ++j)
        {
            for (int32_t i = 0; i < COLS; ++i)
            {
                Varn::GraphNode node(j * COLS + i, Cell(i, j), 4, 1.0f);
                node.m_regionId = 0;
                node.m_assigned = 1;
                graph.AddNode(node);
                region->m_nodes.push_back(j * COLS + i);
            }
        }
        graph.AddRegion(region);
        for (int32_t j = 0; j < ROWS; ++j)
        {
            for (int32_t i = 0; i < COLS; ++i)
            {
                const int32_t id = j * COLS + i;
                if (i + 1 < COLS)
                    graph.AddEdge(Varn::GraphEdge(id, id + 1, 4.0f));
                if (j + 1 < ROWS)
                    graph.AddEdge(Varn::GraphEdge(id, id + COLS, 4.0f));
            }
        }
    }

    Varn::SparseGraph& Graph() { return *m_world->GetGrid()->GetGraph(); }
    Varn::Entity Make(const Vec3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("marker"), transform, 0);
    }
    uint32_t Unit(const Vec3& at, int32_t size = 5)
    {
        const Varn::Entity entity = Make(at);
        MovementComp* movement = m_world->GetEntitiesState()->Add<MovementComp>(entity);
        EXPECT_NE(nullptr, movement);
        movement->m_unitSize = size;
        movement->m_types = MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_LOOK_FOR_SPOT;
        return entity.id;
    }
    MovementComp& Movement(uint32_t entity)
    {
        return *m_world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(entity));
    }
    void SetPath(uint32_t unit, const std::vector<Vec3>& points)
    {
        Movement(unit).m_pathPoints.clear();
        for (const Vec3& point : points)
            Movement(unit).m_pathPoints.push_back(Tarvik::PathPoint{point, 1});
    }
    // A weapon whose aim volume reaches from min to max.
    void Arm(uint32_t unit, float min, float max)
    {
        Tarvik::TurretComp* turrets = m_world->GetEntitiesState()->Get<Tarvik::TurretComp>(Varn::Entity(unit));
        if (turrets == nullptr)
            turrets = m_world->GetEntitiesState()->Add<Tarvik::TurretComp>(Varn::Entity(unit));
        ASSERT_NE(nullptr, turrets);
        Varn::SharedPtr<Tarvik::Turret> turret = Varn::MakeShared<Tarvik::Turret>();
        Varn::SharedPtr<Tarvik::SphericalAimVolume> volume = Varn::MakeShared<Tarvik::SphericalAimVolume>();
        volume->m_rangeMin = min;
        volume->m_rangeMax = max;
        turret->m_aimVolume = volume;
        turrets->m_turrets.push_back(turret);
    }
    // A static box of the collision group, full edge lengths.
    void Box(const char* group, const Vec3& centre, const Vec3& size)
    {
        Varn::Physics* physics = m_world->GetPhysics();
        ASSERT_NE(nullptr, physics->CreateObject(
                               m_bodyEntity++, PhysicsTest::MakeBox(size.x, size.y, size.z),
                               Varn::Physics::GroupIdFromName(Varn::UtfString(group)),
                               Varn::PhysicsObject::CREATE_STATIC, physics->GetDefaultMaterial(), centre,
                               Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu));
    }
    // The ground of the whole lattice, its top at height 0.
    void Ground() { Box("world", Vec3(40, 24, -1), Vec3(100, 60, 2)); }
    // Delivers what was posted within the delay.
    void Deliver(float seconds)
    {
        m_router->Update(seconds);
        m_router->Update(0.0f);
    }
    // Sends to every plain node at once; the listener forgets the message
    // itself, keeping only what the planner posts.
    void Send(Varn::Cms::Message* message)
    {
        m_listener->Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(message));
        m_listener->mapRequests.clear();
        m_listener->artilleryRequests.clear();
        m_listener->coreRequests.clear();
    }
    // The 32-bit words of an event channel, read and cleared.
    std::vector<uint32_t> Take(uint32_t channel)
    {
        Varn::EventManager& events = *m_world->GetEventManager();
        uint64_t bytes = 0;
        const void* data = events.BeginRead(channel, bytes);
        std::vector<uint32_t> words(static_cast<size_t>(bytes / 4));
        if (bytes != 0)
            std::memcpy(words.data(), data, words.size() * 4);
        events.EndRead(channel);
        events.Clear(channel);
        return words;
    }
    bool Alive(int32_t entity) const
    {
        return entity != -1 && m_world->IsEntityAlive(Varn::Entity(static_cast<uint32_t>(entity)));
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<PathPlannerSystem> m_planner;
    Varn::IntrusivePtr<Listener> m_listener{new Listener()};
    Tarvik::PathPlannerData m_registry;
    uint32_t m_bodyEntity = 7000;
};
} // namespace SpotTest
