// The material loader on a root with no render system, with the data's
// technique templates and G-buffer programs: which techniques a material's
// flags give it, the render states of every pass, the shared builders' life
// across attached loaders, load mode 2 finishing only prepared materials,
// and the resource state following Ogre's own loads and unloads.
#include <gtest/gtest.h>

#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include <boost/thread/future.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TechniqueFixture.h"
#include "varn/graphics/MeshRenderable.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/material/MaterialLoader.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/gl3plus/RenderStates.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

const char* const SCRIPT = R"(
material flags_none { technique { pass { } } }
material flags_gbuffer
{
    gbuffer true
    technique { pass { texture_unit diffuse { } } }
}
material flags_particle
{
    particle_generator true
    technique { pass { } }
}
material queued_additive
{
    render_group 95
    technique
    {
        pass
        {
            scene_blend add
            depth_write off
        }
    }
}
material flags_both
{
    gbuffer true
    particle_generator true
    technique { pass { texture_unit diffuse { } } }
}
)";

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class MaterialLoaderTest : public ::testing::Test
{
protected:
    MaterialLoaderTest() : m_worker(new ResourceLoadWorker(1))
    {
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        m_fixture.LoadDataMaterials();
        VarnTest::TechniqueFixture::Compile(SCRIPT, "flags_none");
        Ogre::MaterialManager::getSingleton().getByName("flags_none")->unload();
    }
    ~MaterialLoaderTest() override
    {
        MaterialManager::DestroyInstance();
        m_worker = IntrusivePtr<ResourceLoadWorker>();
    }

    // The material's resource, loaded through the worker by a loader in the
    // mode; GPU halves run on this thread.
    IntrusivePtr<Material> LoadThroughWorker(const char* name, int32_t mode)
    {
        MaterialManager* manager = MaterialManager::GetInstance();
        if (manager == nullptr)
            manager = MaterialManager::CreateInstance(m_worker, new MaterialLoader(nullptr, mode));
        IntrusivePtr<Material> material = manager->Create(name);
        ResourceLoadWorker::Future future =
            m_worker->RequestLoad(IntrusivePtr<Resource>(material.get()), manager->GetLoader(),
                                  ResourceLoadWorker::PRIORITY_BACKGROUND);
        while (!future.is_ready())
        {
            m_worker->ProcessGpuTasks();
            future.wait_for(boost::chrono::milliseconds(1));
        }
        m_worker->ProcessGpuTasks();
        return material;
    }

    VarnTest::TechniqueFixture m_fixture;
    IntrusivePtr<ResourceLoadWorker> m_worker;
};

TEST_F(MaterialLoaderTest, FlagsChooseTheBuilders)
{
    MaterialLoader attached;
    attached.Attach();
    const std::string particle = ParticleTechniqueBuilder::GetTechniqueName(false, 0, 0);
    struct Case
    {
        const char* material;
        bool deferred;
        bool particle;
        bool shadowAndOutline;
    } const cases[] = {
        {"flags_none", false, false, true},
        {"flags_gbuffer", true, false, true},
        {"flags_particle", false, true, false},
        {"flags_both", true, true, false},
    };
    for (const Case& c : cases)
    {
        IntrusivePtr<Material> material = LoadThroughWorker(c.material, ResourceLoader::KIND_GPU);
        ASSERT_TRUE(material->IsLoaded()) << c.material;
        const Ogre::Material& ogre = *material->GetOgreResource();
        const std::vector<std::string> names = VarnTest::TechniqueFixture::TechniqueNames(ogre);
        EXPECT_EQ(c.deferred, Has(names, "deferred")) << c.material;
        EXPECT_EQ(c.particle, Has(names, particle)) << c.material;
        EXPECT_EQ(c.shadowAndOutline, Has(names, "shadow")) << c.material;
        EXPECT_EQ(c.shadowAndOutline, Has(names, "outline")) << c.material;
        // Every pass, the builders' included, has its states.
        for (const Ogre::Technique* technique : ogre.getTechniques())
            for (const Ogre::Pass* pass : technique->getPasses())
                EXPECT_TRUE(HasPassRenderStates(*pass)) << c.material << " " << technique->getName();
    }
}

TEST_F(MaterialLoaderTest, BuildersLiveFromTheFirstAttachToTheLastAttachedLoader)
{
    auto first = std::make_unique<MaterialLoader>();
    auto second = std::make_unique<MaterialLoader>();
    EXPECT_EQ(nullptr, MaterialLoader::GetShadowBuilder());
    first->Attach();
    first->Attach();
    second->Attach();
    EXPECT_EQ(3, MaterialLoader::GetTotalAttachCount());
    EXPECT_EQ(2, first->GetAttachCount());
    ShadowTechniqueBuilder* shadow = MaterialLoader::GetShadowBuilder();
    ASSERT_NE(nullptr, shadow);
    EXPECT_NE(nullptr, MaterialLoader::GetGBufferGenerator());
    EXPECT_NE(nullptr, MaterialLoader::GetParticleBuilder());
    EXPECT_NE(nullptr, MaterialLoader::GetOutlineBuilder());
    // The data's "depth" template was found.
    EXPECT_NE(nullptr, shadow->GetTemplate(0));

    // A loader that never attached takes nothing with it.
    std::make_unique<MaterialLoader>().reset();
    EXPECT_EQ(shadow, MaterialLoader::GetShadowBuilder());
    first.reset();
    EXPECT_EQ(shadow, MaterialLoader::GetShadowBuilder());
    EXPECT_EQ(1, MaterialLoader::GetTotalAttachCount());
    second.reset();
    EXPECT_EQ(nullptr, MaterialLoader::GetShadowBuilder());
    EXPECT_EQ(nullptr, MaterialLoader::GetGBufferGenerator());
    EXPECT_EQ(0, MaterialLoader::GetTotalAttachCount());
}

TEST_F(MaterialLoaderTest, ModeTwoFinishesOnlyPreparedMaterials)
{
    MaterialLoader attached;
    attached.Attach();
    MaterialManager* manager =
        MaterialManager::CreateInstance(m_worker, new MaterialLoader(nullptr, ResourceLoader::KIND_GPU));
    // Load without the worker's Prepare: nothing happens.
    IntrusivePtr<Material> material = manager->Create("flags_gbuffer");
    manager->GetLoader()->Load(IntrusivePtr<Resource>(material.get()));
    EXPECT_EQ(ResourceState::Unloaded, material->GetState());
    EXPECT_FALSE(material->GetOgreResource()->isLoaded());
    EXPECT_EQ(1u, material->GetOgreResource()->getNumTechniques());

    // Through the worker: prepared on a worker thread, finished here.
    material = LoadThroughWorker("flags_gbuffer", ResourceLoader::KIND_GPU);
    EXPECT_TRUE(material->IsLoaded());
    EXPECT_NE(nullptr, FindTechnique(*material->GetOgreResource(), "deferred"));
    // A second load only repeats the steps: nothing is added twice.
    const unsigned short techniques = material->GetOgreResource()->getNumTechniques();
    material->Load();
    m_worker->ProcessGpuTasks();
    EXPECT_EQ(techniques, material->GetOgreResource()->getNumTechniques());
}

TEST_F(MaterialLoaderTest, MeshesTakeTheQueueGroupTheirMaterialGives)
{
    // A material whose script gives a group: a mesh drawn with it queues
    // there (an effect drawn after the lit scene); one without keeps its own.
    IntrusivePtr<Material> queued = LoadThroughWorker("queued_additive", ResourceLoader::KIND_GPU);
    ASSERT_TRUE(queued->IsLoaded());
    ASSERT_NE(nullptr, queued->GetSnapshot());
    EXPECT_TRUE(queued->GetSnapshot()->hasQueueGroup);
    EXPECT_EQ(95, queued->GetSnapshot()->queueGroup);
    EXPECT_TRUE(queued->GetSnapshot()->transparent);
    LoadThroughWorker("flags_none", ResourceLoader::KIND_GPU);

    MeshRenderable::SubRenderable sub;
    MeshRenderable::SetSubMaterial(sub, IdString("queued_additive"));
    EXPECT_NE(nullptr, sub.pass);
    EXPECT_TRUE(sub.materialTraits.hasQueueGroup);
    EXPECT_EQ(95, sub.materialTraits.queueGroup);
    EXPECT_TRUE(sub.materialTraits.transparent);
    // Another material takes the old one's group away.
    MeshRenderable::SetSubMaterial(sub, IdString("flags_none"));
    EXPECT_FALSE(sub.materialTraits.hasQueueGroup);
    EXPECT_FALSE(sub.materialTraits.transparent);
}

TEST_F(MaterialLoaderTest, OgresOwnLoadsAndUnloadsKeepTheStateInStep)
{
    MaterialManager* manager =
        MaterialManager::CreateInstance(m_worker, new MaterialLoader(nullptr, ResourceLoader::KIND_GPU));
    IntrusivePtr<Material> material = manager->Create("flags_none");
    const Ogre::MaterialPtr& ogre = material->GetOgreResource();
    ASSERT_EQ(ResourceState::Unloaded, material->GetState());
    EXPECT_EQ(nullptr, material->GetSnapshot());

    // Behind the loader's back: Loaded, with the values of the load.
    ogre->load();
    EXPECT_EQ(ResourceState::Loaded, material->GetState());
    ASSERT_NE(nullptr, material->GetSnapshot());
    EXPECT_EQ(ogre->getTechnique(0)->getPass(0), material->GetSnapshot()->pass);
    ogre->unload();
    EXPECT_EQ(ResourceState::Unloaded, material->GetState());
    ogre->load();
    EXPECT_EQ(ResourceState::Loaded, material->GetState());
    ogre->unload();

    // A load the worker has in flight is the loader's to finish: Ogre
    // loading the material meanwhile does not make it Loaded before the
    // loader has added its techniques.
    IntrusivePtr<Material> gbuffer = manager->Create("flags_gbuffer");
    // Without the builders (no loader attached yet) a G-buffer material's
    // techniques cannot be made: Ogre's load leaves it to the loader.
    ASSERT_EQ(0, MaterialLoader::GetTotalAttachCount());
    gbuffer->GetOgreResource()->load();
    EXPECT_EQ(ResourceState::Unloaded, gbuffer->GetState());
    EXPECT_EQ(nullptr, FindTechnique(*gbuffer->GetOgreResource(), "deferred"));
    gbuffer->GetOgreResource()->unload();
    MaterialLoader attached;
    attached.Attach();
    ResourceLoadWorker::Future future = m_worker->RequestLoad(
        IntrusivePtr<Resource>(gbuffer.get()), manager->GetLoader(), ResourceLoadWorker::PRIORITY_BACKGROUND);
    {
        // Not while the worker prepares it.
        std::lock_guard<std::mutex> lock(MaterialLoader::MaterialLoadMutex());
        gbuffer->GetOgreResource()->load();
    }
    EXPECT_EQ(ResourceState::Loading, gbuffer->GetState());
    while (!future.is_ready())
    {
        m_worker->ProcessGpuTasks();
        future.wait_for(boost::chrono::milliseconds(1));
    }
    EXPECT_EQ(ResourceState::Loaded, gbuffer->GetState());
    EXPECT_NE(nullptr, FindTechnique(*gbuffer->GetOgreResource(), "deferred"));
    // The loader's own unload completes as ever.
    gbuffer->Unload();
    EXPECT_EQ(ResourceState::Unloaded, gbuffer->GetState());

    // Ogre loading a G-buffer material on its own: the loader's techniques
    // are added before it counts as loaded.
    gbuffer->GetOgreResource()->load();
    EXPECT_EQ(ResourceState::Loaded, gbuffer->GetState());
    EXPECT_NE(nullptr, FindTechnique(*gbuffer->GetOgreResource(), "deferred"));
    gbuffer->GetOgreResource()->unload();
    EXPECT_EQ(ResourceState::Unloaded, gbuffer->GetState());

    // A resource that has gone no longer listens.
    material = IntrusivePtr<Material>();
    Ogre::MaterialPtr kept = Ogre::MaterialManager::getSingleton().getByName("flags_none");
    kept->load();
    kept->unload();
}
} // namespace
