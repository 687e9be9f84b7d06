// labels: unit
// The engine world: construction of its managers, node entities, entities
// from the sample level's blueprints with their runtime parts, and the
// one-tick destroy cascade.
#include <gtest/gtest.h>

#include <string>

#include "support/SoundLibraryRig.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/World.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/Mesh.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/sound/SoundLibrary.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;
using Box = Math::Aabb<float>;

namespace
{
const std::string SAMPLE_LEVEL = VARN_TEST_DATA_DIR "/../../data/data/entities/sample_level.ent";

template <class T>
uint64_t MaskOf()
{
    return Component<T>::s_type.mask;
}

Math::Transform At(const Vec3& position)
{
    Math::Transform transform;
    transform.position = position;
    return transform;
}

void ExpectNear(const Vec3& expected, const Vec3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}

// Meshes load at once; their boxes are set by the test.
class MeshLoader : public ResourceLoader
{
public:
    void Load(IntrusivePtr<Resource> resource) override
    {
        resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
};

class ContactCounter : public PhysicsContactNotifyCallback
{
};

class WorldTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterEntityTypes(); }

    void SetUp() override
    {
        enable_logs = true;
        m_worker = new ResourceLoadWorker(1);
        MeshManager::CreateInstance(m_worker)->SetLoader(new MeshLoader());
        MeshManager::GetInstance()
            ->CreateMesh("meshes/gatehouse.mesh")
            ->SetBounds(Vec3(-4, 0, -2), Vec3(4, 6, 2));
        MeshManager::GetInstance()
            ->CreateMesh("meshes/street_lamp.mesh")
            ->SetBounds(Vec3(-9, -9, -9), Vec3(9, 9, 9));

        m_blueprints = new EntityBlueprints();
        const std::string text = VarnTest::ReadFile(SAMPLE_LEVEL);
        ASSERT_FALSE(text.empty()) << SAMPLE_LEVEL;
        MemoryStream stream;
        stream.Write(text.data(), static_cast<int32_t>(text.size()));
        stream.Seek(0, 0);
        const std::string before = VarnTest::LogText();
        ASSERT_TRUE(m_blueprints->LoadStream(stream));
        ASSERT_EQ("", VarnTest::LogSince(before));

        // The lamp's sounds, so that they find a voice.
        for (const char* sound : {"lamp_hum", "lamp_switch_on", "lamp_switch_off"})
            m_rig.Define(sound, {(std::string("sound/") + sound + ".wav").c_str()});
        m_rig.cache->PrecacheAll();

        WorldSetup setup;
        setup.blueprints = m_blueprints.get();
        setup.soundLibrary = m_rig.library.get();
        setup.contactCallback = &m_contacts;
        setup.worldBox = Box(Vec3(0, 0, 0), Vec3(100, 50, 100));
        m_world = new World(setup);
        // The game gives every world the materials of its material file.
        Physics::RegisterMaterialName(UtfString("default"));
        m_world->InitPhysics();
        Physics::CreateMaterials(m_world->GetPhysics());
    }

    void TearDown() override
    {
        m_world = nullptr;
        MeshManager::DestroyInstance();
        m_worker = nullptr;
    }

    // CreateRootEntityFromBlueprint followed by the blueprint's InitEntity,
    // as the game builds a level entity.
    Entity Build(const char* blueprint, const Vec3& position, uint64_t excludeMask = 0)
    {
        const Entity entity =
            m_world->CreateRootEntityFromBlueprint(IdString(blueprint).GetValue(), At(position), excludeMask);
        m_blueprints->Find(blueprint)->InitEntity(*m_world, entity, excludeMask);
        return entity;
    }

    void Tick()
    {
        m_world->GetEntityManager()->PublishDestroyed(*m_world->GetEventManager());
        m_world->Update(0.033);
        m_world->GetPhysics()->ProcessDestroyedEntities();
    }

    IntrusivePtr<ResourceLoadWorker> m_worker;
    IntrusivePtr<EntityBlueprints> m_blueprints;
    VarnTest::SoundLibraryRig m_rig;
    ContactCounter m_contacts;
    IntrusivePtr<World> m_world;
};

TEST_F(WorldTest, OctreeRootAndSceneTakeTheBoxAsCentreAndHalfExtents)
{
    const Box& root = m_world->GetEntityOctree()->GetLevels()[0][0].box;
    EXPECT_EQ(Vec3(0, 0, 0), root.center);
    EXPECT_EQ(Vec3(100, 50, 100), root.halfExtent);
    EXPECT_EQ(3u, m_world->GetEntityOctree()->GetLevels().size());
    EXPECT_EQ(Vec3(100, 50, 100), m_world->GetGraphicsScene()->GetWorldBox().halfExtent);
    Physics* physics = m_world->GetPhysics();
    EXPECT_TRUE(physics->IsInitialised());
    EXPECT_EQ(&m_contacts, physics->GetContactNotifyCallback());
    EXPECT_EQ(nullptr, physics->GetContactModifyCallback());
    EXPECT_EQ(Vec3(100, 50, 100), physics->GetWorldBox().halfExtent);
}

TEST_F(WorldTest, NodeEntitiesTakeTheirTransformAtOnce)
{
    const Entity root = m_world->CreateRootNodeEntity(At(Vec3(10, 0, 0)));
    EXPECT_EQ(0u, root.id);
    EXPECT_EQ(m_world->GetNodeManager()->GetRootNode(), m_world->GetNode(root)->m_parent);
    ExpectNear(Vec3(10, 0, 0), m_world->GetNode(root)->GetDerivedPosition());

    const Entity child = m_world->CreateNodeEntity(root, At(Vec3(1, 0, 0)));
    EXPECT_EQ(m_world->GetNode(root), m_world->GetNode(child)->m_parent);
    ExpectNear(Vec3(11, 0, 0), m_world->GetNode(child)->GetDerivedPosition());

    // A parent without a node: the root takes the new node, and the log says so.
    const Entity bare = m_world->CreateEntity();
    const std::string before = VarnTest::LogText();
    const Entity orphan = m_world->CreateNodeEntity(bare, At(Vec3(2, 0, 0)));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("has no node"));
    EXPECT_EQ(m_world->GetNodeManager()->GetRootNode(), m_world->GetNode(orphan)->m_parent);

    // Nothing made for the bare entity.
    EXPECT_EQ(nullptr, m_world->GetNode(bare));
    EXPECT_TRUE(m_world->GetBounds(bare).IsNull());
    EXPECT_EQ(nullptr, m_world->GetSkeleton(bare));
}

TEST_F(WorldTest, ResetNodeToRootKeepsTheWorldTransform)
{
    Math::Transform parentPlace = At(Vec3(5, 2, 0));
    parentPlace.orientation = Math::Quaternion<float>(0.7071068f, 0.0f, 0.7071068f, 0.0f);
    const Entity parent = m_world->CreateRootNodeEntity(parentPlace);
    const Entity entity = m_world->CreateNodeEntity(parent, At(Vec3(1, 0, 0)));
    const Vec3 before = m_world->GetNode(entity)->GetDerivedPosition();
    m_world->ResetNodeToRoot(entity);
    EXPECT_EQ(m_world->GetNodeManager()->GetRootNode(), m_world->GetNode(entity)->m_parent);
    ExpectNear(before, m_world->GetNode(entity)->GetDerivedPosition());
    ExpectNear(before, m_world->GetNode(entity)->GetPosition());

    m_world->SetParentEntity(parent, entity);
    EXPECT_EQ(m_world->GetNode(parent), m_world->GetNode(entity)->m_parent);
}

TEST_F(WorldTest, UnknownBlueprintGivesTheBareNodeEntityAndALogLine)
{
    const std::string before = VarnTest::LogText();
    const Entity entity =
        m_world->CreateRootEntityFromBlueprint(IdString("no_such_thing").GetValue(), At(Vec3(3, 0, 0)), 0);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Unknown entity blueprint hash"));
    EXPECT_TRUE(m_world->IsEntityAlive(entity));
    ASSERT_NE(nullptr, m_world->GetNode(entity));
    EXPECT_EQ(0u, m_world->GetEntitiesState()->GetComponentMask(entity));
}

TEST_F(WorldTest, CreationFromBlueprintCopiesComponentsButMakesNoParts)
{
    const Entity entity = m_world->CreateRootEntityFromBlueprint(IdString("street_lamp").GetValue(),
                                                                 At(Vec3(0, 0, 0)), MaskOf<SoundComp>());
    IntrusivePtr<EntitiesState> state = m_world->GetEntitiesState();
    EXPECT_NE(nullptr, state->Get<LightComp>(entity));
    EXPECT_EQ(nullptr, state->Get<SoundComp>(entity));
    EXPECT_EQ(nullptr, m_world->GetGraphicsProxyManager()->GetLightProxy(entity));
    EXPECT_TRUE(m_world->GetBounds(entity).IsNull());
    EXPECT_EQ(nullptr, m_world->GetPhysics()->GetObject(entity.id));
}

// Each part is made from what the steps before it left: the local box comes
// from the component and not from the mesh, the node is placed before the
// physics body takes its transform, and the proxies, bodies and sounds all
// exist once the entity is built.
TEST_F(WorldTest, StreetLampGetsItsPartsInOrder)
{
    const Entity lamp = Build("street_lamp", Vec3(20, 0, 5));

    Box local;
    ASSERT_FALSE(m_world->GetBounds(lamp).IsNull());
    m_world->GetBounds(lamp).GetLocalAabb(local);
    ExpectNear(Vec3(0, 2, 0), local.center);
    ExpectNear(Vec3(0.25f, 2, 0.25f), local.halfExtent);

    ExpectNear(Vec3(20, 0.5f, 5), m_world->GetNode(lamp)->UpdateAndGetDerivedPosition());

    GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    MeshRenderableProxy* mesh = proxies->GetMeshProxy(lamp);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(IdString("meshes/street_lamp.mesh"), mesh->GetMesh());
    EXPECT_EQ(IdString("lamp_metal"), mesh->GetMaterial());
    EXPECT_EQ(IdString("lamp_glass"), mesh->GetSubMeshMaterial(1));
    EXPECT_TRUE(mesh->IsVisible());
    EXPECT_TRUE(mesh->GetCastShadows());
    LightProxy* light = proxies->GetLightProxy(lamp);
    ASSERT_NE(nullptr, light);
    EXPECT_FLOAT_EQ(12.0f, light->GetLight().m_lightRange);
    EXPECT_FLOAT_EQ(0.9f, light->GetDiffuseColor().y);
    EXPECT_EQ(nullptr, proxies->GetCameraProxy(lamp));
    EXPECT_EQ(nullptr, proxies->GetParticleProxy(lamp));

    PhysicsObject* body = m_world->GetPhysics()->GetObject(lamp.id);
    ASSERT_NE(nullptr, body);
    ExpectNear(Vec3(20, 0.5f, 5), body->GetPosition());
    EXPECT_EQ(Physics::GroupIdFromName(UtfString("world")), body->GetGroupId());
    ASSERT_EQ(1u, body->GetShapeCount());
    EXPECT_EQ(PhysicsShape::SHAPE_BOX, body->GetShape(0)->m_type);

    const Vector<SoundManager::SoundRequest>& sounds = m_world->GetSoundManager()->GetRequests();
    ASSERT_EQ(2u, sounds.size());
    EXPECT_EQ(IdString("lamp_hum"), sounds[0].m_sound);
    EXPECT_EQ(IdString("lamp_switch_off"), sounds[0].m_endSound);
    EXPECT_EQ(IdString("lamp_switch_on"), sounds[1].m_sound);

    // The affector fades the light proxy's diffuse colour over two seconds.
    ASSERT_EQ(1u, m_world->GetAffectorManager()->GetAffectorCount());
    m_world->Update(1.0);
    EXPECT_NEAR(0.8f, light->GetDiffuseColor().x, 1e-5f);
    EXPECT_NEAR(0.7f, light->GetDiffuseColor().y, 1e-5f);

    EXPECT_EQ("street_lamp",
              std::string(m_world->GetEntitiesState()->Get<BlueprintComp>(lamp)->m_blueprint.c_str()));
}

TEST_F(WorldTest, MeshBoundsOwnershipParticlesAndCameras)
{
    // The doors the level stores under the ids 1 and 2.
    m_world->CreateRootNodeEntity(At(Vec3()));
    const Entity door = m_world->CreateRootNodeEntity(At(Vec3()));
    const Entity otherDoor = m_world->CreateRootNodeEntity(At(Vec3()));
    ASSERT_EQ(2u, otherDoor.id);
    const Entity gatehouse = Build("gatehouse", Vec3(0, 0, 40));
    Box local;
    ASSERT_FALSE(m_world->GetBounds(gatehouse).IsNull());
    m_world->GetBounds(gatehouse).GetLocalAabb(local);
    ExpectNear(Vec3(0, 3, 0), local.center);
    ExpectNear(Vec3(4, 3, 2), local.halfExtent);
    OwnershipMemMgr& owners = m_world->GetOwnershipManager()->GetOwnershipMemMgr();
    EXPECT_EQ(door, owners.FindOwnedByName(gatehouse, IdString("left_door")));
    EXPECT_EQ(otherDoor, owners.FindOwnedByName(gatehouse, IdString("right_door")));
    EXPECT_EQ(gatehouse, owners.GetOwner(otherDoor));

    const Entity torch = Build("torch_fire", Vec3(1, 1, 1));
    EXPECT_FALSE(m_world->GetBounds(torch).IsNull());
    ASSERT_NE(nullptr, m_world->GetGraphicsProxyManager()->GetParticleProxy(torch));
    EXPECT_EQ(IdString("particles/torch_fire"),
              m_world->GetGraphicsProxyManager()->GetParticleProxy(torch)->GetTemplate());

    const Entity camera = Build("level_camera", Vec3());
    const CameraProxy* proxy = m_world->GetGraphicsProxyManager()->GetCameraProxy(camera);
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ("level_camera", std::string(proxy->GetName().c_str()));
    EXPECT_FLOAT_EQ(0.9f, proxy->GetFov());
    EXPECT_FLOAT_EQ(500.0f, proxy->GetFarClip());
    // The camera follows its node from the next node update on.
    Tick();
    ExpectNear(Vec3(0, 40, -30), proxy->GetDerivedPosition());
}

TEST_F(WorldTest, ExcludedSoundsAreNotQueued)
{
    Build("street_lamp", Vec3(), MaskOf<SoundComp>());
    EXPECT_TRUE(m_world->GetSoundManager()->GetRequests().empty());
}

// Components go at once; every manager lets go of its part in the tick that
// announces the destruction.
TEST_F(WorldTest, DestroyedEntityIsReleasedByEveryManagerAfterOneTick)
{
    // 1 and 2 are the gatehouse's doors.
    for (int i = 0; i < 3; ++i)
        m_world->CreateRootNodeEntity(At(Vec3()));
    const Entity lamp = Build("street_lamp", Vec3(3, 0, 3));
    const Entity gatehouse = Build("gatehouse", Vec3(0, 0, 40));
    const Entity camera = Build("level_camera", Vec3());
    Tick();
    ASSERT_EQ(2u, m_world->GetSoundManager()->GetActiveSounds().size());

    for (const Entity entity : {lamp, gatehouse, camera})
        m_world->DestroyEntity(entity);
    EXPECT_EQ(0u, m_world->GetEntitiesState()->GetComponentMask(lamp));
    EXPECT_NE(nullptr, m_world->GetNode(lamp));
    EXPECT_FALSE(m_world->GetBounds(lamp).IsNull());
    EXPECT_NE(nullptr, m_world->GetGraphicsProxyManager()->GetLightProxy(lamp));

    Tick();
    GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    EXPECT_EQ(nullptr, m_world->GetNode(lamp));
    EXPECT_TRUE(m_world->GetBounds(lamp).IsNull());
    EXPECT_TRUE(m_world->GetBounds(gatehouse).IsNull());
    EXPECT_EQ(nullptr, proxies->GetLightProxy(lamp));
    EXPECT_EQ(nullptr, proxies->GetRenderableProxy(lamp));
    EXPECT_EQ(nullptr, proxies->GetRenderableProxy(gatehouse));
    EXPECT_EQ(nullptr, proxies->GetCameraProxy(camera));
    EXPECT_TRUE(m_world->GetSoundManager()->GetActiveSounds().empty());
    EXPECT_EQ(nullptr, m_world->GetPhysics()->GetObject(lamp.id));
    EXPECT_EQ(nullptr, m_world->GetPhysics()->GetObject(gatehouse.id));
    EXPECT_EQ(0u, m_world->GetAffectorManager()->GetAffectorCount());
    EXPECT_EQ(Entity(), m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwner(Entity(1)));
}

TEST_F(WorldTest, AttachToBoneWithoutSkeletonLogsAndChangesNothing)
{
    const Entity owner = m_world->CreateRootNodeEntity(At(Vec3(7, 0, 0)));
    const Entity entity = m_world->CreateRootNodeEntity(At(Vec3(1, 0, 0)));
    const std::string before = VarnTest::LogText();
    m_world->AttachToBone(owner, entity, IdString("hand"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("no skeleton"));
    EXPECT_EQ(m_world->GetNodeManager()->GetRootNode(), m_world->GetNode(entity)->m_parent);
}
} // namespace
