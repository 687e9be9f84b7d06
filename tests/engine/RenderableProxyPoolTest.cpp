// labels: unit
// Renderable proxies on pools: entity chains and collisions, the graveyard
// that returns render-side renderables once the render side lets go (with a
// lingering particle proxy), per-packet blocks, mesh and material fallbacks
// and the saved component record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "support/InstantLoader.h"
#include "support/LogCapture.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/material/Material.h"
#include "varn/perf/Profiler.h"
#include "varn/resource/ResourceLoadWorker.h"

using namespace Varn;

namespace
{
class RenderableProxyPoolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_world = WorldTest::MakeWorld();
        m_proxies = m_world->GetGraphicsProxyManager();
    }

    IntrusivePtr<World> m_world;
    GraphicsProxyManager* m_proxies = nullptr;
};

TEST_F(RenderableProxyPoolTest, ChainsKeepOrderAndGeneration)
{
    RenderableProxyMemMgr& pool = m_proxies->GetProxyMemMgr();
    const Entity entity = Entity::Make(7, 3);
    MeshRenderableProxy* first = m_proxies->CreateMeshProxy(entity, IdString("a"));
    ParticleRenderableProxy* second = m_proxies->CreateParticleProxy(entity, IdString("fire"));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(first, pool.GetProxies(entity));
    EXPECT_EQ(second, first->GetNext());
    EXPECT_EQ(2u, pool.GetProxyCount(entity));
    EXPECT_EQ(nullptr, pool.GetProxies(Entity::Make(7, 4))) << "another generation sees nothing";
    EXPECT_EQ(second, m_proxies->FindRenderableProxy(entity, RenderableProxy::TYPE_PARTICLE));
    EXPECT_EQ(nullptr, m_proxies->FindRenderableProxy(entity, RenderableProxy::TYPE_DYNAMIC));

    pool.DestroyAll(Entity::Make(7, 4));
    EXPECT_EQ(2u, pool.GetProxyCount(entity)) << "DestroyAll of another generation does nothing";

    m_proxies->DestroyRenderableProxy(first);
    EXPECT_EQ(second, pool.GetProxies(entity));
    m_proxies->DestroyRenderableProxy(second);
    EXPECT_EQ(0u, pool.GetProxyCount(entity));
    EXPECT_TRUE(m_proxies->GetRenderableProxies().empty());
    EXPECT_TRUE(m_proxies->GetParticleProxies().empty());
    EXPECT_EQ(2u, m_proxies->GetGraveyard().size());

    // The emptied entry keeps its generation: the old id still misses.
    MeshRenderableProxy* again = m_proxies->CreateMeshProxy(entity, IdString("b"));
    EXPECT_EQ(again, pool.GetProxies(entity));
}

TEST_F(RenderableProxyPoolTest, ACollisionDropsTheStaleChainThroughTheManager)
{
    const Entity old = Entity::Make(5, 1), fresh = Entity::Make(5, 2);
    m_proxies->CreateMeshProxy(old, IdString("a"));
    m_proxies->CreateParticleProxy(old, IdString("fire"))->SetLingering(true);
    m_proxies->CreateMeshProxy(old, IdString("b"));

    LogCapture logs;
    MeshRenderableProxy* proxy = m_proxies->CreateMeshProxy(fresh, IdString("c"));
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos,
              text.find("RenderableProxyMemMgr: entity collision,  new ent id 131077 ,idx : 5 "
                        "new generation: 2, existing generation 1"))
        << text;

    RenderableProxyMemMgr& pool = m_proxies->GetProxyMemMgr();
    EXPECT_EQ(proxy, pool.GetProxies(fresh));
    EXPECT_EQ(1u, pool.GetProxyCount(fresh));
    EXPECT_EQ(nullptr, proxy->GetNext());
    ASSERT_EQ(1u, m_proxies->GetRenderableProxies().size());
    EXPECT_EQ(proxy, m_proxies->GetRenderableProxies()[0]);
    EXPECT_TRUE(m_proxies->GetParticleProxies().empty());
    EXPECT_EQ(1u, m_proxies->GetLingeringParticleProxies().size());
    EXPECT_EQ(3u, m_proxies->GetGraveyard().size());

    // Every stale renderable comes back exactly once (the sanitizer builds
    // catch a second free or a use after it).
    for (int frame = 0; frame < 5; ++frame)
        m_proxies->EndFrame();
    EXPECT_TRUE(m_proxies->GetGraveyard().empty());
    EXPECT_TRUE(m_proxies->GetLingeringParticleProxies().empty());
}

TEST_F(RenderableProxyPoolTest, GraveyardWaitsForTheRenderSide)
{
    GraphicsScene* scene = m_proxies->GetGraphicsScene();
    MeshRenderableProxy* mesh = m_proxies->CreateMeshProxy(Entity::Make(1, 0), IdString("a"));
    ParticleRenderableProxy* lingering =
        m_proxies->CreateParticleProxy(Entity::Make(2, 0), IdString("smoke"));
    lingering->SetLingering(true);
    SynchronizableRenderable* meshSide = mesh->GetSynchronizableRenderable();
    SynchronizableRenderable* particleSide = lingering->GetSynchronizableRenderable();
    m_proxies->EndFrame();
    ASSERT_EQ(1u, scene->GetRenderables(ParticleRenderable::TYPE_INDEX).size()) << "the particle is listed";

    m_proxies->DestroyRenderableProxy(mesh);
    m_proxies->DestroyRenderableProxy(lingering);
    EXPECT_EQ(2u, m_proxies->GetGraveyard().size());
    ASSERT_EQ(1u, m_proxies->GetLingeringParticleProxies().size());
    EXPECT_EQ(SynchronizableRenderable::ALIVE, meshSide->GetReleaseCountdown());

    // The swap runs the remove and the one release: the mesh is let go at
    // once, the particle after three more packets; the lingering proxy goes
    // as soon as its renderable's countdown leaves 255.
    m_proxies->EndFrame();
    EXPECT_TRUE(scene->GetRenderables(ParticleRenderable::TYPE_INDEX).empty());
    ASSERT_EQ(1u, m_proxies->GetGraveyard().size());
    EXPECT_EQ(particleSide, m_proxies->GetGraveyard()[0]);
    EXPECT_TRUE(m_proxies->GetLingeringParticleProxies().empty());
    EXPECT_EQ(2, particleSide->GetReleaseCountdown());
    m_proxies->EndFrame();
    EXPECT_EQ(1, particleSide->GetReleaseCountdown());
    m_proxies->EndFrame();
    EXPECT_EQ(0, particleSide->GetReleaseCountdown());
    EXPECT_EQ(1u, m_proxies->GetGraveyard().size());
    m_proxies->EndFrame();
    EXPECT_TRUE(m_proxies->GetGraveyard().empty());
}

TEST_F(RenderableProxyPoolTest, ARenderableTheRenderSideHoldsStaysInTheGraveyard)
{
    GraphicsScene* scene = m_proxies->GetGraphicsScene();
    // With a render loop that never runs, no remove command is executed.
    scene->SetRenderThreadDriven(true);
    m_proxies->DestroyRenderableProxy(m_proxies->CreateMeshProxy(Entity::Make(1, 0), IdString("a")));
    m_proxies->EndFrame();
    m_proxies->EndFrame();
    ASSERT_EQ(1u, m_proxies->GetGraveyard().size());
    EXPECT_EQ(SynchronizableRenderable::ALIVE, m_proxies->GetGraveyard()[0]->GetReleaseCountdown());
    scene->ReleaseAllStates();
}

TEST_F(RenderableProxyPoolTest, PacketBlocksFollowTheSizeClass)
{
    MeshRenderableProxy* mesh = m_proxies->CreateMeshProxy(Entity::Make(1, 0), IdString("a"));
    ParticleRenderableProxy* particle = m_proxies->CreateParticleProxy(Entity::Make(2, 0), IdString("fire"));
    for (SynchronizableRenderable* renderable :
         {mesh->GetSynchronizableRenderable(), particle->GetSynchronizableRenderable()})
    {
        EXPECT_EQ(1u, renderable->GetPacketBlockClass());
        // 128 bytes each, three distinct blocks.
        for (uint32_t packet = 0; packet < GraphicsScene::PACKET_COUNT; ++packet)
        {
            ASSERT_NE(nullptr, renderable->GetPacketBlock(packet));
            std::memset(renderable->GetPacketBlock(packet), 0xAB, 128);
        }
        EXPECT_NE(renderable->GetPacketBlock(0), renderable->GetPacketBlock(1));
    }
    EXPECT_FALSE(particle->GetCastShadows()) << "particles cast no shadows";
    EXPECT_TRUE(mesh->GetCastShadows());
}

TEST_F(RenderableProxyPoolTest, SavingWritesFlagsAndMaterials)
{
    MeshRenderableProxy* mesh = m_proxies->CreateMeshProxy(Entity::Make(1, 0), IdString("meshes/a.mesh"));
    mesh->SetMaterial(IdString("stone"));
    mesh->SetSubMeshMaterial(2, IdString("moss"));
    MeshRenderableProxy* hidden = m_proxies->CreateMeshProxy(Entity::Make(2, 0), IdString("meshes/b.mesh"));
    hidden->SetVisible(false);
    hidden->SetCastShadows(false);
    m_proxies->CreateParticleProxy(Entity::Make(3, 0), IdString("fire"));
    // An overlay added later over the first mesh is not what the entity is saved with.
    m_proxies->CreateMeshProxy(Entity::Make(1, 0), IdString("meshes/overlay.mesh"));

    EntitiesState saved;
    for (uint32_t index = 1; index <= 3; ++index)
        saved.GetOrAdd<IdComp>(Entity::Make(index, 0));
    m_proxies->SaveRenderables(saved);
    EXPECT_EQ(nullptr, saved.Get<RenderableDescComp>(Entity::Make(3, 0))) << "particles are not saved";
    const RenderableDescComp* shown = saved.Get<RenderableDescComp>(Entity::Make(1, 0));
    const RenderableDescComp* other = saved.Get<RenderableDescComp>(Entity::Make(2, 0));
    ASSERT_NE(nullptr, shown);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(IdString("meshes/a.mesh"), shown->m_mesh);
    EXPECT_EQ(14u, shown->m_flags);
    EXPECT_EQ(IdString("stone"), shown->m_material);
    ASSERT_EQ(1u, shown->m_subMeshes.size());
    EXPECT_EQ(2u, shown->m_subMeshes[0].m_id);
    EXPECT_EQ(2u, other->m_flags);
    EXPECT_TRUE(other->m_material.IsEmpty());
}

// Keeps the values reported under "graphics_cmd_count".
class CommandCountPlugin : public ProfilerPlugin
{
public:
    void BeginFrame(uint64_t) override {}
    void EndFrame() override {}
    void BeginSection(uint64_t, int32_t) override {}
    void EndSection(uint64_t) override {}
    void ReportValue(uint64_t key, float value, int32_t kind) override
    {
        if (std::string(reinterpret_cast<const char*>(key)) == "graphics_cmd_count" && kind == 1)
            counts.push_back(value);
    }
    void SetFrameTime(float) override {}
    std::vector<float> counts;
};

TEST_F(RenderableProxyPoolTest, EachExecutedPacketReportsItsCommandCount)
{
    Profiler::Create();
    CommandCountPlugin plugin;
    Profiler::Get()->AddPlugin(&plugin);
    // Listing and starting each particle system: two commands apiece.
    m_proxies->CreateParticleProxy(Entity(1), IdString("fire"));
    m_proxies->CreateParticleProxy(Entity(2), IdString("smoke"));
    m_proxies->EndFrame();
    m_proxies->EndFrame();
    Profiler::Destroy();
    EXPECT_EQ((std::vector<float>{4.0f, 0.0f}), plugin.counts);
}

TEST(CustomParamBlockTest, EntriesKeepTheirFirstSize)
{
    IntrusivePtr<World> world = WorldTest::MakeWorld();
    MeshRenderableProxy* proxy = world->GetGraphicsProxyManager()->CreateMeshProxy(Entity(1), IdString("a"));
    const float three[] = {1, 2, 3};
    proxy->SetShaderConstants(IdString("tint"), three, 12);
    uint32_t count = 0;
    const float* stored = proxy->GetCustomParams().Find(0xFF, IdString("tint").GetValue(), count);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(3.0f, stored[2]);

    // Entries sort by signed sub-part: 0xFF (-1) before 0.
    const float one[] = {9};
    proxy->SetCustomParams(0, IdString("tint"), one, 4);
    EXPECT_EQ(-1, proxy->GetCustomParams().GetEntries()[0].subPart);

    // A longer write under the same key stays inside its entry.
    const float five[] = {5, 6, 7, 8, 9};
    LogCapture logs;
    proxy->SetShaderConstants(IdString("tint"), five, 20);
    stored = proxy->GetCustomParams().Find(0xFF, IdString("tint").GetValue(), count);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(7.0f, stored[2]);
    EXPECT_EQ(9.0f, proxy->GetCustomParams().Find(0, IdString("tint").GetValue(), count)[0]);
}

// Meshes and materials known to the resource managers for one test.
class ResourceFallbackTest : public RenderableProxyPoolTest
{
protected:
    void SetUp() override
    {
        RenderableProxyPoolTest::SetUp();
        m_worker = new ResourceLoadWorker(1);
        MeshManager* meshes = MeshManager::CreateInstance(m_worker);
        IntrusivePtr<Mesh> rock = meshes->CreateMesh("meshes/rock.mesh");
        rock->SetSubMeshMaterials({IdString("granite"), IdString("gone"), IdString("granite")});
        IntrusivePtr<Mesh> error = meshes->CreateMesh(MeshRenderableProxy::ERROR_MESH);
        error->SetSubMeshMaterials({IdString("error")});
        meshes->CreateMesh("meshes/bony.mesh")->SetBoneMapSize(257);
        meshes->CreateMesh("meshes/damaged.mesh")->SetLoadFailed(true);
        MaterialManager* materials = MaterialManager::CreateInstance(m_worker, new VarnTest::InstantLoader());
        for (const char* name : {"granite", "moss", "error"})
            materials->Load(
                materials->CreateResourceOfKind<Material>(name, nullptr, Ogre::MaterialPtr())->GetHandle());
        materials->CreateResourceOfKind<Material>("unloaded", nullptr, Ogre::MaterialPtr());
    }
    void TearDown() override
    {
        MaterialManager::DestroyInstance();
        MeshManager::DestroyInstance();
    }

    // The materials of the proxy's renderable after its Sync.
    std::vector<std::string> Materials(MeshRenderableProxy* proxy)
    {
        proxy->Sync();
        std::vector<std::string> names;
        for (const MeshRenderable::SubRenderable& sub : proxy->GetRenderable()->GetSubRenderables())
            names.push_back(sub.material.GetString());
        return names;
    }

    IntrusivePtr<ResourceLoadWorker> m_worker;
};

TEST_F(ResourceFallbackTest, MaterialsFallBackToError)
{
    using Names = std::vector<std::string>;
    MeshRenderableProxy* proxy = m_proxies->CreateMeshProxy(Entity(1), IdString("meshes/rock.mesh"));
    EXPECT_EQ((Names{"granite", "error", "granite"}), Materials(proxy)) << "the mesh's own materials";

    proxy->SetMaterial(IdString("moss"));
    proxy->SetSubMeshMaterial(1, IdString("unloaded"));
    proxy->SetSubMeshMaterial(3, IdString("moss"));
    LogCapture logs;
    EXPECT_EQ((Names{"moss", "error", "moss"}), Materials(proxy)) << "index 3 is past the sub-meshes";
    EXPECT_NE(std::string::npos, logs.Take().find("Error : Overriden Material is not exist! unloaded"));

    proxy->SetMaterial(IdString("unset"));
    proxy->SetSubMeshMaterial(0, IdString("moss"));
    EXPECT_EQ((Names{"granite", "error", "granite"}), Materials(proxy)) << "unset keeps the mesh's materials";

    proxy->SetQueueGroup(70);
    proxy->SetMaterial(IdString());
    proxy->Sync();
    EXPECT_EQ(70, proxy->GetRenderable()->GetSubRenderables()[2].queueGroup);
}

TEST_F(ResourceFallbackTest, MissingAndOverlargeMeshesShowTheErrorMesh)
{
    const IdString error(MeshRenderableProxy::ERROR_MESH);
    MeshRenderableProxy* missing = m_proxies->CreateMeshProxy(Entity(1), IdString("meshes/none.mesh"));
    missing->SetMaterial(IdString("moss"));
    missing->SetQueueGroup(70);
    LogCapture logs;
    EXPECT_EQ(std::vector<std::string>{"error"}, Materials(missing)) << "no override on the error mesh";
    EXPECT_EQ(error.GetValue(), missing->GetRenderable()->GetMesh()->GetHandle());
    EXPECT_EQ(Renderable::DEFAULT_QUEUE_GROUP, missing->GetRenderable()->GetSubRenderables()[0].queueGroup);

    MeshRenderableProxy* bony = m_proxies->CreateMeshProxy(Entity(2), IdString("meshes/bony.mesh"));
    bony->Sync();
    EXPECT_EQ(error.GetValue(), bony->GetRenderable()->GetMesh()->GetHandle());

    MeshRenderableProxy* many = m_proxies->CreateMeshProxy(Entity(3), IdString("meshes/rock.mesh"));
    many->SetBoneCount(255);
    many->Sync();
    EXPECT_EQ(error.GetValue(), many->GetRenderable()->GetMesh()->GetHandle());
    MeshRenderableProxy* damaged = m_proxies->CreateMeshProxy(Entity(4), IdString("meshes/damaged.mesh"));
    damaged->Sync();
    EXPECT_EQ(error.GetValue(), damaged->GetRenderable()->GetMesh()->GetHandle());
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos, text.find("Mesh meshes/none.mesh is missing.")) << text;
    EXPECT_NE(std::string::npos, text.find("Mesh meshes/damaged.mesh failed to load")) << text;
    EXPECT_NE(std::string::npos, text.find("meshes/bony.mesh needs 1 bones and 257 bone map entries"))
        << text;
    EXPECT_NE(std::string::npos, text.find("meshes/rock.mesh needs 255 bones")) << text;
}
} // namespace
