// labels: unit
// Destructible buildings in a game world: the chunk topology (chunks in the
// order of their name ids, the joints' limits, chunks generated from a mesh
// prefix, joints between overlapping chunks), the building (chunks set up
// from the template and owned, its destroyed test, a template without a
// chunk behaviour first), the chunk (impacts and distance) and a joint that
// the simulation breaks.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Building.h"
#include "tarvik/gameplay/behaviour/Chunk.h"
#include "tarvik/gameplay/behaviour/ChunkTopology.h"
#include "tarvik/gameplay/behaviour/ContactDamageDealer.h"
#include "tarvik/gameplay/definition/BuildingDb.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graphics/Mesh.h"
#include "varn/math/Transform.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsEventRecords.h"
#include "varn/physics/PhysicsJoint.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"

#include "varn/app/console/Console.h"
#include "varn/graphics/DynamicRenderableProxy.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreResourceGroupManager.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using BVec3 = Varn::Math::Vector3<float>;
using VarnTest::Hash;

const char* const BUILDING_TEST_BLUEPRINTS = R"(
EntityBlueprint
{
	name "test_sign"
}
EntityBlueprint
{
	name "test_chunk"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "ChunkDef"
			{
			}
		}
	}
	HealthComp
	{
		health "100"
		max_health "100"
	}
}
EntityBlueprint
{
	name "odd_chunk"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "ContactDamageDealerDef"
			{
			}
		}
	}
}
EntityBlueprint
{
	name "test_building"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BuildingDef"
			{
				chunk_template "test_chunk"
				chunk_topology_file_path "buildings/two_blocks.building"
				destroy_threshold "0.5"
			}
		}
	}
}
EntityBlueprint
{
	name "random_building"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BuildingDef"
			{
				chunk_template "test_chunk"
				chunk_topology_file_path "buildings/two_blocks.building"
				additional_random_joint_force "100"
				additional_random_joint_torque "10"
			}
		}
	}
}
EntityBlueprint
{
	name "odd_building"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BuildingDef"
			{
				chunk_template "odd_chunk"
				chunk_topology_file_path "buildings/two_blocks.building"
			}
		}
	}
}
)";

class ScopedBuildingConfig
{
public:
    ScopedBuildingConfig(const char* key, const char* value) : m_config(Varn::Config::Acquire()), m_key(key)
    {
        m_config->GetString(key, m_old, "");
        m_config->Set(key, value);
    }
    ~ScopedBuildingConfig() { m_config->Set(m_key, m_old); }

private:
    Varn::IntrusivePtr<Varn::Config> m_config;
    const char* m_key;
    Varn::UtfString m_old;
};

class BuildingWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_worker = new Varn::ResourceLoadWorker(1);
        Varn::PhysxMeshManager::CreateInstance(m_worker);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceGroupExists("BuildingBodies"))
        {
            groups.createResourceGroup("BuildingBodies");
            groups.addResourceLocation(VARN_TEST_DATA_DIR "/buildings", "FileSystem", "BuildingBodies");
            groups.initialiseResourceGroup("BuildingBodies");
        }
        for (const char* name : {"block_a_c1.nxs", "block_b_c1.nxs"})
        {
            ASSERT_TRUE(Varn::PhysxMeshManager::CreateMesh(Varn::UtfString(name)));
            ASSERT_TRUE(Varn::PhysxMeshManager::LoadMesh(Varn::IdString(name).GetValue()));
        }
        Tarvik::BuildingDb* db = Tarvik::BuildingDb::CreateInstance();
        Ogre::DataStreamPtr file = groups.openResource("two_blocks.building", "BuildingBodies");
        Varn::OgreDataStream stream(file);
        ASSERT_TRUE(db->ReadBuildingFile(stream, Varn::UtfString("buildings/two_blocks.building")));
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BUILDING_TEST_BLUEPRINTS));
        // As the level's post-processing does: the definitions find their topologies.
        for (const char* name : {"test_building", "random_building", "odd_building"})
            for (const auto& definition :
                 m_maker.GetBlueprints()->Find(name)->FindComponent<Tarvik::BehaviourComp>()->m_behaviourDefs)
                definition->Resolve();
        m_world = m_maker.Make();
        m_chunkGroup = Varn::Physics::GroupIdFromName(Varn::UtfString("chunk"));
        m_blockerGroup = Varn::Physics::GroupIdFromName(Varn::UtfString("world_blocker"));
    }
    void TearDown() override
    {
        m_world = nullptr;
        Tarvik::BuildingDb::DestroyInstance();
        Varn::PhysxMeshManager::DestroyInstance();
        m_worker = nullptr;
    }

    Tarvik::Building* Spawn(const char* blueprint, const BVec3& at = BVec3(0, 0, 0))
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = m_world->CreateRootEntityFromBlueprint(Hash(blueprint), transform, 0);
        return dynamic_cast<Tarvik::Building*>(
            m_world->GetBehaviourManager()->FindBehaviour(entity.id, Varn::HashString("BuildingDef")));
    }
    Tarvik::Chunk* ChunkOf(uint32_t entity) const
    {
        return dynamic_cast<Tarvik::Chunk*>(m_world->GetBehaviourManager()->GetBehaviours(entity));
    }
    // The destroy requests (channel 102) written since the last call, by entity.
    std::vector<uint32_t> TakeDestroyRequests()
    {
        std::vector<uint32_t> entities;
        Varn::EventManager& events = *m_world->GetEventManager();
        Varn::ForEachEventRecord<Tarvik::DestroyRequestRecord>(
            events, Tarvik::DestroyRequestRecord::CHANNEL,
            [&entities](const Tarvik::DestroyRequestRecord& record) { entities.push_back(record.entity); });
        events.Clear(Tarvik::DestroyRequestRecord::CHANNEL);
        return entities;
    }

    VarnTest::HeadlessOgre m_ogre;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    uint8_t m_chunkGroup = 0;
    uint8_t m_blockerGroup = 0;
};

// ---- Chunk topology ----

using ChunkTopologyTest = BuildingWorldTest;

TEST_F(ChunkTopologyTest, ChunksFollowTheirNameIdsAndTheConnectionsJoinThem)
{
    Tarvik::Building* building = Spawn("test_building");
    ASSERT_NE(nullptr, building);
    const Tarvik::ChunkTopologyManipulator& topology = *building->GetTopology();
    ASSERT_EQ(2u, topology.GetChunks().size()) << "the second \"block_a\" of the file is dropped";
    const uint32_t a = topology.FindChunkByName(Varn::IdString("block_a"));
    const uint32_t b = topology.FindChunkByName(Varn::IdString("block_b"));
    ASSERT_NE(Tarvik::ChunkTopologyManipulator::INVALID_ENTITY, a);
    ASSERT_NE(Tarvik::ChunkTopologyManipulator::INVALID_ENTITY, b);
    // The file lists "block_b" first; the unsigned order of the ids decides.
    const bool aFirst = Varn::IdString("block_a").GetValue() < Varn::IdString("block_b").GetValue();
    EXPECT_EQ(aFirst ? a : b, topology.GetChunks()[0]);

    Varn::PhysicsObject* bodyA = m_world->GetPhysics()->GetObject(a);
    Varn::PhysicsObject* bodyB = m_world->GetPhysics()->GetObject(b);
    ASSERT_NE(nullptr, bodyA);
    ASSERT_NE(nullptr, bodyB);
    EXPECT_EQ(m_blockerGroup, bodyA->GetGroupId());
    EXPECT_NE(0, bodyA->GetCreateFlags() & Varn::PhysicsObject::CREATE_STATIC);
    EXPECT_EQ(m_chunkGroup, bodyB->GetGroupId());
    EXPECT_NEAR(500.0f, bodyB->GetMass(), 1e-3f);
    EXPECT_NEAR(2.0f, bodyA->GetLocalBounds().center.x, 0.1f) << "the first description's mesh";

    // One joint: the connection to a chunk that is not there makes none.
    EXPECT_EQ(1u, topology.GetJoints().size());
    EXPECT_EQ(1, building->m_initialJointCount);
    const Varn::OwnershipMemMgr& owners = m_world->GetOwnershipManager()->GetOwnershipMemMgr();
    for (const uint32_t chunk : topology.GetChunks())
    {
        EXPECT_EQ(building->GetEntity(), owners.GetOwner(Varn::Entity(chunk)).id);
        Tarvik::Chunk* behaviour = ChunkOf(chunk);
        ASSERT_NE(nullptr, behaviour);
        EXPECT_FLOAT_EQ(5000.0f, behaviour->m_chunkExtinctRadius);
    }
}

TEST_F(ChunkTopologyTest, TheForceScaleAndTheRandomAdditionSetTheLimits)
{
    ScopedBuildingConfig scale("chunk_force_scale", "2");
    Tarvik::Building* plain = Spawn("test_building");
    ASSERT_NE(nullptr, plain);
    ASSERT_EQ(1u, plain->GetTopology()->GetJoints().size());
    float force = 0.0f;
    float torque = 0.0f;
    plain->GetTopology()->GetJoints().begin()->second->GetBreakForce(force, torque);
    EXPECT_FLOAT_EQ(2000.0f, force);
    EXPECT_FLOAT_EQ(1000.0f, torque);

    for (int i = 0; i < 20; ++i)
    {
        Tarvik::Building* random =
            Spawn("random_building", BVec3(9.0f * static_cast<float>(i) - 90.0f, 30, 0));
        ASSERT_NE(nullptr, random);
        ASSERT_EQ(1u, random->GetTopology()->GetJoints().size());
        random->GetTopology()->GetJoints().begin()->second->GetBreakForce(force, torque);
        EXPECT_GE(force, 1950.0f);
        EXPECT_LT(force, 2050.0f);
        EXPECT_GE(torque, 995.0f);
        EXPECT_LT(torque, 1005.0f);
    }
}

TEST_F(ChunkTopologyTest, APrefixGivesStaticPiecesOfTheMainMeshAndDynamicParts)
{
    Varn::MeshManager* meshes = Varn::MeshManager::CreateInstance(m_worker);
    ASSERT_NE(nullptr, meshes);
    for (const char* name : {"bld/house.mesh", "bld/house_part.mesh", "bld/house_p2.mesh",
                             "bld/house_c5.mesh", "other/shed.mesh"})
        meshes->CreateMesh(Varn::UtfString(name));
    for (const char* name :
         {"bld/house_c1.nxs", "bld/house_c2.nxs", "bld/house_c3.nxs", "bld/house_part_c1.nxs"})
        Varn::PhysxMeshManager::CreateMesh(Varn::UtfString(name));

    Tarvik::ChunkSet chunks;
    Tarvik::FillChunkSetFromMeshPrefix(chunks, Varn::UtfString("bld/house"));
    Varn::MeshManager::DestroyInstance();

    struct Expected
    {
        const char* name;
        const char* graphics;
        const char* physics;
        uint8_t type;
        uint8_t group;
    };
    const Expected expected[] = {
        {"bld/house_c1", "bld/house.mesh", "bld/house_c1.nxs", Tarvik::CHUNK_STATIC, m_blockerGroup},
        {"bld/house_c2", nullptr, "bld/house_c2.nxs", Tarvik::CHUNK_STATIC, m_blockerGroup},
        {"bld/house_c3", nullptr, "bld/house_c3.nxs", Tarvik::CHUNK_STATIC, m_blockerGroup},
        {"bld/house_part_c1", "bld/house_part.mesh", "bld/house_part_c1.nxs", Tarvik::CHUNK_DYNAMIC,
         m_chunkGroup},
    };
    ASSERT_EQ(4u, chunks.size());
    for (const Expected& want : expected)
    {
        SCOPED_TRACE(want.name);
        Tarvik::ChunkDesc key;
        key.m_name = Varn::IdString(want.name);
        const auto found = chunks.find(key);
        ASSERT_NE(chunks.end(), found);
        EXPECT_EQ(want.graphics != nullptr ? Varn::IdString(want.graphics) : Varn::IdString(),
                  found->m_graphicsMesh);
        EXPECT_EQ(Varn::IdString(want.physics), found->m_physicsMesh);
        EXPECT_EQ(want.type, found->m_type);
        EXPECT_EQ(want.group, found->m_groupId);
        EXPECT_FLOAT_EQ(1000.0f, found->m_mass);
    }
}

TEST_F(ChunkTopologyTest, OverlappingChunksAreJoinedOnlyAboveFiftyAndNeverTwoStatics)
{
    struct Case
    {
        const char* why;
        float secondCentre;
        uint8_t type;
        size_t joints;
    };
    // Boxes of half extent 1, grown to 2: side by side on x they share
    // 4 x 4 x (4 - distance of their centres).
    const Case cases[] = {
        {"a volume of exactly 50", 0.875f, Tarvik::CHUNK_DYNAMIC, 0},
        {"a volume of 51.2", 0.8f, Tarvik::CHUNK_DYNAMIC, 1},
        {"two static chunks", 0.0f, Tarvik::CHUNK_STATIC, 0},
        {"apart", 5.0f, Tarvik::CHUNK_DYNAMIC, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const Varn::Entity owner = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Tarvik::ChunkDesc first;
        first.m_name = Varn::IdString("first");
        first.m_physicsMesh = Varn::IdString("block_a_c1.nxs");
        first.m_type = c.type;
        Tarvik::ChunkDesc second = first;
        second.m_name = Varn::IdString("second");
        Tarvik::ChunkTopologyDesc description;
        description.m_chunkSet.insert(first);
        description.m_chunkSet.insert(second);
        Varn::Math::Transform at;
        at.position = BVec3(0, 0, 200);
        Varn::BoundsMemMgr& bounds = *m_world->GetBoundsMemMgr();
        Tarvik::ChunkTopologyManipulator built(m_world.get(), owner.id);
        built.Build(description, at, Tarvik::ChunkJointParams());
        ASSERT_EQ(2u, built.GetChunks().size());
        for (size_t i = 0; i < 2; ++i)
            bounds.GetBounds(Varn::Entity(built.GetChunks()[i]))
                .SetLocalAabb(Varn::Math::Aabb<float>(
                    BVec3(built.GetChunkName(built.GetChunks()[i]) == Varn::IdString("second")
                              ? c.secondCentre
                              : 0.0f,
                          0, 0),
                    BVec3(1, 1, 1)));
        built.ConnectOverlappingChunks();
        ASSERT_EQ(c.joints, built.GetJoints().size());
        if (c.joints == 1)
        {
            float force = 0.0f;
            float torque = 0.0f;
            built.GetJoints().begin()->second->GetBreakForce(force, torque);
            EXPECT_FLOAT_EQ(2000000.0f, force);
            EXPECT_FLOAT_EQ(1000000.0f, torque);
        }
    }
}

// ---- The building ----

using BuildingTest = BuildingWorldTest;

TEST_F(BuildingTest, DestroyedAtTheReportThatReachesTheThreshold)
{
    struct Case
    {
        float threshold;
        int32_t joints;
        int32_t destroyedAt;
    };
    // A broken joint is reported by both of its chunks: a report is half a joint.
    const Case cases[] = {{0.5f, 10, 10}, {0.0f, 10, 1}, {1.0f, 4, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.threshold);
        Varn::IntrusivePtr<Tarvik::BuildingDef> definition(new Tarvik::BuildingDef());
        definition->m_destroyThreshold = c.threshold;
        Tarvik::Building building;
        building.SetDefinition(definition);
        building.m_initialJointCount = c.joints;
        for (int32_t report = 1; report <= c.destroyedAt + 2; ++report)
        {
            building.OnChunkJointBroken();
            EXPECT_EQ(report >= c.destroyedAt, building.IsDestroyed()) << "report " << report;
            EXPECT_EQ(report >= c.destroyedAt, building.m_isDestroyed) << "report " << report;
        }
        EXPECT_EQ(c.destroyedAt + 2, building.m_brokeJointCount);
    }
    // Without joints a building is never destroyed.
    Varn::IntrusivePtr<Tarvik::BuildingDef> definition(new Tarvik::BuildingDef());
    Tarvik::Building jointless;
    jointless.SetDefinition(definition);
    jointless.OnChunkJointBroken();
    EXPECT_FALSE(jointless.IsDestroyed());
}

TEST_F(BuildingTest, IsAliveOfTheEntityServiceAndTheWholeBuildingsEffectsFollowTheBuilding)
{
    Tarvik::Building* building = Spawn("test_building");
    ASSERT_NE(nullptr, building);
    Tarvik::EntityService service(m_world.get());
    EXPECT_TRUE(service.IsAlive(building->GetEntity()));
    Tarvik::EffectManager& effects = *m_world->GetEffectManager();
    const Varn::Entity owner(building->GetEntity());
    const Varn::Entity sign = effects.CreateEffect(owner, Varn::IdString("test_sign"), Varn::IdString(),
                                                   Varn::IdString("remove_on_destroy"), Varn::Math::Transform(), 0);
    const Varn::Entity smoke = effects.CreateEffect(owner, Varn::IdString("test_sign"), Varn::IdString(),
                                                    Varn::IdString("smoke"), Varn::Math::Transform(), 0);
    ASSERT_TRUE(sign.IsValid());
    ASSERT_TRUE(smoke.IsValid());
    // One joint, threshold 0.5: the first report (half of the joint) reaches it.
    building->OnChunkJointBroken();
    EXPECT_FALSE(service.IsAlive(building->GetEntity()));
    EXPECT_FALSE(m_world->IsEntityAlive(sign)) << "it stood only on the whole building";
    EXPECT_TRUE(m_world->IsEntityAlive(smoke));
    const Tarvik::ChunkTopologyManipulator& topology = *building->GetTopology();
    EXPECT_TRUE(service.IsAlive(topology.FindChunkByName(Varn::IdString("block_b"))))
        << "it lives by its health";
    // A world blocker cannot be damaged: it has no health and is no building.
    EXPECT_FALSE(service.IsAlive(topology.FindChunkByName(Varn::IdString("block_a"))));
}

TEST_F(BuildingTest, ATemplateWithoutAChunkBehaviourFirstIsLoggedAndLeftAlone)
{
    LogCapture log;
    Tarvik::Building* building = Spawn("odd_building");
    const std::string text = log.Take();
    ASSERT_NE(nullptr, building);
    EXPECT_NE(std::string::npos, text.find("gives the chunk no Chunk behaviour first"));
    for (const uint32_t chunk : building->GetTopology()->GetChunks())
    {
        const auto* dealer =
            dynamic_cast<Tarvik::ContactDamageDealer*>(m_world->GetBehaviourManager()->GetBehaviours(chunk));
        ASSERT_NE(nullptr, dealer);
        EXPECT_FALSE(dealer->m_destroyRequested);
        EXPECT_EQ(building->GetEntity(),
                  m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwner(Varn::Entity(chunk)).id);
    }
}

// ---- The chunk ----

using ChunkTest = BuildingWorldTest;

TEST_F(ChunkTest, AnImpactAboveTheBreakForceDestroysTheChunk)
{
    Tarvik::Building* building = Spawn("test_building");
    ASSERT_NE(nullptr, building);
    const uint32_t dynamicChunk = building->GetTopology()->FindChunkByName(Varn::IdString("block_b"));
    Tarvik::Chunk* chunk = ChunkOf(dynamicChunk);
    ASSERT_NE(nullptr, chunk);
    TakeDestroyRequests();
    struct Case
    {
        float impulse;
        bool blocker;
        bool destroyed;
    };
    // The default break force is 10000, along the contact normal.
    const Case cases[] = {{10000.0f, false, false}, {10001.0f, false, true}, {20000.0f, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.impulse);
        chunk->OnContact(c.blocker ? m_blockerGroup : m_chunkGroup, 0, m_chunkGroup, BVec3(0, 0, -c.impulse),
                         BVec3(6, 1, 1), BVec3(0, 0, -1));
        const std::vector<uint32_t> requests = TakeDestroyRequests();
        EXPECT_EQ(c.destroyed ? 1u : 0u, requests.size());
        if (!requests.empty())
        {
            EXPECT_EQ(dynamicChunk, requests[0]);
        }
    }
    // Sideways the impulse does not count.
    chunk->OnContact(m_chunkGroup, 0, m_chunkGroup, BVec3(50000, 0, 0), BVec3(6, 1, 1), BVec3(0, 0, -1));
    EXPECT_TRUE(TakeDestroyRequests().empty());
}

TEST_F(ChunkTest, AChunkThrownFarFromItsBuildingDestroysItself)
{
    Tarvik::Building* building = Spawn("test_building");
    ASSERT_NE(nullptr, building);
    const uint32_t blocker = building->GetTopology()->FindChunkByName(Varn::IdString("block_a"));
    Tarvik::Chunk* chunk = ChunkOf(blocker);
    ASSERT_NE(nullptr, chunk);
    m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
    TakeDestroyRequests();
    // Only the ground plane counts: far below is still near.
    chunk->m_buildingOrigin = BVec3(0, 0, -9000);
    chunk->OnContact(m_blockerGroup, 0, m_chunkGroup, BVec3(0, 0, 0), BVec3(0, 0, 0), BVec3(0, 0, 1));
    EXPECT_TRUE(TakeDestroyRequests().empty());
    // 6000 away with the building's radius of 5000, even a world blocker goes.
    chunk->m_buildingOrigin = BVec3(-6000, 0, 0);
    chunk->OnContact(m_blockerGroup, 0, m_chunkGroup, BVec3(0, 0, 0), BVec3(0, 0, 0), BVec3(0, 0, 1));
    EXPECT_EQ(std::vector<uint32_t>{blocker}, TakeDestroyRequests());
}

TEST_F(ChunkTest, AJointTheSimulationBreaksIsReportedOnChannelFourAndCounted)
{
    Tarvik::Building* building = Spawn("test_building", BVec3(0, 0, 10));
    ASSERT_NE(nullptr, building);
    const uint32_t a = building->GetTopology()->FindChunkByName(Varn::IdString("block_a"));
    const uint32_t b = building->GetTopology()->FindChunkByName(Varn::IdString("block_b"));
    Varn::PhysicsObject* loose = m_world->GetPhysics()->GetObject(b);
    ASSERT_NE(nullptr, loose);
    ASSERT_NE(nullptr, m_world->GetPhysics()->GetJoints(loose));
    loose->AddForce(BVec3(0, 0, 200000), Varn::FORCE_MODE_IMPULSE);

    std::vector<Varn::BrokenJointEvent> broken;
    for (int step = 0; step < 60 && broken.empty(); ++step)
    {
        m_world->StartPhysics(1.0f / 30.0f);
        m_world->FetchPhysicsResult();
        m_world->TakePhysicsResult();
        Varn::ForEachEventRecord<Varn::BrokenJointEvent>(
            *m_world->GetEventManager(), Varn::CHANNEL_BROKEN_JOINTS,
            [&broken](const Varn::BrokenJointEvent& record) { broken.push_back(record); });
        if (!broken.empty())
            m_world->GetBehaviourManager()->ProcessEvents(*m_world->GetEventManager());
        m_world->FinishPhysicsStep();
    }
    ASSERT_EQ(1u, broken.size());
    const std::vector<uint32_t> ends = {static_cast<uint32_t>(broken[0].entityLow),
                                        static_cast<uint32_t>(broken[0].entityHigh)};
    EXPECT_TRUE((ends == std::vector<uint32_t>{a, b}) || (ends == std::vector<uint32_t>{b, a}));
    EXPECT_EQ(nullptr, m_world->GetPhysics()->GetJoints(loose)) << "the backend destroys a broken joint";
    // Both chunks report it: the building's one joint is half broken twice.
    EXPECT_EQ(2, building->m_brokeJointCount);
    EXPECT_TRUE(building->IsDestroyed());
}
TEST_F(ChunkTest, AWokenChunkIsWatchedUntilItFallsAndCulledWhereItComesToRest)
{
    Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    Varn::IntrusivePtr<Tarvik::NodeCullerSystem> culler(new Tarvik::NodeCullerSystem(nullptr, m_world.get()));
    m_world->SetNodeCullerSystem(culler.get());
    router->RegisterNode(culler.get());
    router->RegisterNode(m_world.get());

    Tarvik::Building* building = Spawn("test_building", BVec3(0, 0, 10));
    ASSERT_NE(nullptr, building);
    const uint32_t falling = building->GetTopology()->FindChunkByName(Varn::IdString("block_b"));
    const uint32_t bare = building->GetTopology()->FindChunkByName(Varn::IdString("block_a"));
    Varn::EntitiesState& state = *m_world->GetEntitiesState();
    ASSERT_NE(nullptr, state.Get<Varn::NodeCullerComp>(Varn::Entity(falling)));
    state.RemoveComponent(Varn::Entity(bare), Varn::EntitiesState::TypeIndexOf<Varn::NodeCullerComp>());

    // Only a chunk that blocks nodes is watched, and only after a while.
    ChunkOf(falling)->OnWake(nullptr);
    ChunkOf(bare)->OnWake(nullptr);
    ASSERT_EQ(1u, culler->GetDelayedChecks().size());
    EXPECT_EQ(1u, culler->GetDelayedChecks().count(falling));
    EXPECT_TRUE(culler->GetCheckPool().empty());

    // Falling fast once watched, it gives its nodes back.
    Varn::PhysicsObject* body = m_world->GetPhysics()->GetObject(falling);
    ASSERT_NE(nullptr, body);
    body->SetLinearVelocity(BVec3(0, 0, -8));
    culler->UpdateChecks(0.4f);
    EXPECT_NE(nullptr, state.Get<Varn::NodeCullerComp>(Varn::Entity(falling))) << "not watched yet";
    culler->UpdateChecks(1.7f);
    ASSERT_EQ(1u, culler->GetCheckPool().count(falling));
    EXPECT_EQ(nullptr, state.Get<Varn::NodeCullerComp>(Varn::Entity(falling)));

    // At rest it blocks its new place and starts crushing what is under it.
    body->SetLinearVelocity(BVec3(0.5f, 0, 0));
    culler->UpdateChecks(0.01f);
    const Varn::NodeCullerComp* rested = state.Get<Varn::NodeCullerComp>(Varn::Entity(falling));
    ASSERT_NE(nullptr, rested);
    EXPECT_EQ(1, rested->m_cullType);
    EXPECT_TRUE(rested->m_isBigChunk);
    ASSERT_EQ(1u, culler->GetCheckPool().count(falling));
    EXPECT_TRUE(culler->GetCheckPool().at(falling).pulsing);
    EXPECT_EQ(4, culler->GetCheckPool().at(falling).pulsesLeft);

    router->UnregisterNode(m_world.get());
    router->UnregisterNode(culler.get());
    m_world->SetNodeCullerSystem(nullptr);
}

// ---- The developer views ----

class BuildingDebugViewsTest : public BuildingWorldTest
{
protected:
    void SetUp() override
    {
        m_buffers.reset(new Ogre::DefaultHardwareBufferManager());
        BuildingWorldTest::SetUp();
    }
    void TearDown() override
    {
        Varn::Console::Instance().Execute(Varn::UtfString("r_draw_building_joints 0"));
        Varn::Console::Instance().Execute(Varn::UtfString("r_draw_building_sleep 0"));
        BuildingWorldTest::TearDown();
        m_buffers.reset();
    }
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> m_buffers;
};

TEST_F(BuildingDebugViewsTest, TheJointsCommandGivesEveryBuildingItsLinesAndTakesThemAway)
{
    Tarvik::Building* first = Spawn("test_building");
    Tarvik::Building* second = Spawn("test_building", BVec3(0, 50, 0));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    Varn::Console& console = Varn::Console::Instance();
    for (const char* ignored :
         {"r_draw_building_joints true", "r_draw_building_joints", "r_draw_building_joints 1 1"})
    {
        console.Execute(Varn::UtfString(ignored));
        EXPECT_EQ(nullptr, first->GetJointsRenderable()) << ignored;
    }
    console.Execute(Varn::UtfString("r_draw_building_joints 1"));
    EXPECT_TRUE(Tarvik::Building::IsDrawingJoints());
    for (Tarvik::Building* building : {first, second})
    {
        ASSERT_NE(nullptr, building->GetJointsRenderable());
        building->Update(0.0f);
        const auto& regions = building->GetJointsRenderable()->GetRegions();
        ASSERT_EQ(1u, regions.size());
        // One joint, drawn from each of its two chunks.
        EXPECT_EQ(4u, regions[0].vertexCount);
        EXPECT_EQ(2u, regions[0].operationType) << "a line list";
        EXPECT_EQ(Varn::IdString("misc/building_joints").GetValue(), regions[0].materialId);
    }
    // A building started while the view is on draws it from its start.
    Tarvik::Building* late = Spawn("test_building", BVec3(0, 100, 0));
    ASSERT_NE(nullptr, late);
    EXPECT_NE(nullptr, late->GetJointsRenderable());

    console.Execute(Varn::UtfString("r_draw_building_joints 0"));
    EXPECT_FALSE(Tarvik::Building::IsDrawingJoints());
    for (Tarvik::Building* building : {first, second, late})
        EXPECT_EQ(nullptr, building->GetJointsRenderable());
}

TEST_F(BuildingDebugViewsTest, TheSleepSwitchTakesOnlyZeroOrOne)
{
    ASSERT_NE(nullptr, Spawn("test_building"));
    Varn::Console& console = Varn::Console::Instance();
    console.Execute(Varn::UtfString("r_draw_building_sleep true"));
    EXPECT_FALSE(Tarvik::Building::IsDrawingSleep());
    console.Execute(Varn::UtfString("r_draw_building_sleep 1"));
    EXPECT_TRUE(Tarvik::Building::IsDrawingSleep());
    console.Execute(Varn::UtfString("r_draw_building_sleep 0"));
    EXPECT_FALSE(Tarvik::Building::IsDrawingSleep());
}
} // namespace
