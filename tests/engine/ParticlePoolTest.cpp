// Particle resources over the particle kit (ParticleFX in a root without a
// render system): the engine's template attributes, the pool's system names
// and what giving systems back does, fading releases, and templates that
// cannot give a system.
#include <gtest/gtest.h>

#include <OgreControllerManager.h>
#include <OgreDataStream.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreParticleSystem.h>
#include <OgreParticleSystemManager.h>
#include <OgreScriptCompiler.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/IdString.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/graphics/particle/ParticleRenderable.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/ogre/particle/ParticleKit.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void ParseParticleScript(const std::string& text, const std::string& name)
{
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(name, const_cast<char*>(text.data()), text.size()));
    EngineMaterialTranslators::ParseScript(stream, "General");
}

class ParticlePoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ParticleKit::ClearTemplateAttributes();
        Ogre::MaterialManager::getSingleton().initialise();
        // What an initialised root has: systems on nodes get frame controllers.
        if (Ogre::ControllerManager::getSingletonPtr() == nullptr)
            m_controllers.reset(new Ogre::ControllerManager());
        m_translators.reset(new EngineMaterialTranslators());
        m_worker = IntrusivePtr<ResourceLoadWorker>(new ResourceLoadWorker(1));
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        ParticleManager::CreateInstance(m_worker, m_ogre.GetRoot());
        ParseParticleScript(ReadFile(std::string(VARN_TEST_DATA_DIR) + "/particle/pool.particle"),
                            "pool.particle");
        for (const char* name : {"pool_test", "fade_test", "timeout_test"})
            ParticleManager::GetInstance()->Create(name);
    }
    void TearDown() override
    {
        ParticleManager::DestroyInstance();
        m_worker = nullptr;
        m_translators.reset();
        m_controllers.reset();
        ParticleKit::ClearTemplateAttributes();
    }

    IntrusivePtr<Particle> Find(const char* name)
    {
        return ParticleManager::GetInstance()->FindAs<Particle>(IdString(name).GetValue());
    }

    VarnTest::HeadlessOgre m_ogre;
    std::unique_ptr<Ogre::ControllerManager> m_controllers;
    std::unique_ptr<EngineMaterialTranslators> m_translators;
    IntrusivePtr<ResourceLoadWorker> m_worker;
};

TEST_F(ParticlePoolTest, TemplatesKeepTheEngineAttributesFromParticleFx)
{
    struct Case
    {
        const char* name;
        int32_t cacheCount;
        bool fadeOut;
        float stopTime;
    } cases[] = {
        {"pool_test", 2, false, 0.0f}, {"fade_test", 0, true, 2.5f}, {"timeout_test", 1, false, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ParticleTemplateAttributes attributes = ParticleKit::GetTemplateAttributes(c.name);
        EXPECT_TRUE(attributes.declared);
        EXPECT_EQ(attributes.cacheCount, c.cacheCount);
        EXPECT_EQ(attributes.material, "particle_test_colour");
        IntrusivePtr<Particle> particle = Find(c.name);
        ASSERT_TRUE(particle);
        EXPECT_EQ(particle->IsFadeOut(), c.fadeOut);
        EXPECT_FLOAT_EQ(particle->GetStopTime(), c.stopTime);
        EXPECT_EQ(particle->GetTechniqueCount(), 1u);
        // ParticleFX took the rest of the block.
        Ogre::ParticleSystem* made = Ogre::ParticleSystemManager::getSingleton().getTemplate(c.name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getNumEmitters(), 1u);
    }
    EXPECT_FALSE(ParticleKit::GetTemplateAttributes("no_such_template").declared);

    // Bad values are compiler errors (in Ogre's log); the attribute keeps
    // its default.
    ParseParticleScript("particle_system bad_values { cache_count 100000 fade_out maybe renderer billboard }",
                        "bad.particle");
    const ParticleTemplateAttributes bad = ParticleKit::GetTemplateAttributes("bad_values");
    EXPECT_TRUE(bad.declared);
    EXPECT_EQ(bad.cacheCount, 0);
    EXPECT_FALSE(bad.fadeOut);
}

TEST_F(ParticlePoolTest, CachedSystemsGoBackAndSystemsMadeOnDemandAreDestroyed)
{
    IntrusivePtr<Particle> pool = Find("pool_test");
    ParticleManager::GetInstance()->Load(pool->GetHandle());
    ASSERT_TRUE(pool->IsLoaded());
    ParticleKit* kit = ParticleKit::GetInstance();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(pool->GetCachedCount(), 2u);
    ASSERT_NE(kit->FindSystem("pool_test_cached_0"), nullptr);
    ASSERT_NE(kit->FindSystem("pool_test_cached_1"), nullptr);
    EXPECT_EQ(kit->FindSystem("pool_test_cached_0")->GetState(), ParticleKitSystem::State::PREPARED);

    ParticleRenderable renderables[3];
    for (ParticleRenderable& renderable : renderables)
        renderable.Init(nullptr, IdString("pool_test"));
    // The cache hands out its last system first.
    EXPECT_EQ(renderables[0].GetSystem()->GetName(), "pool_test_cached_1");
    EXPECT_EQ(renderables[1].GetSystem()->GetName(), "pool_test_cached_0");
    EXPECT_EQ(renderables[2].GetSystem()->GetName(), "pool_test_0");
    EXPECT_EQ(pool->GetCachedCount(), 0u);
    EXPECT_EQ(pool->GetInUseCount(), 2u);
    EXPECT_EQ(kit->GetSystemCount(), 3u);

    // Running: started at the first update, with particles moving up.
    for (int i = 0; i < 5; ++i)
        renderables[0].Update(0.05f);
    EXPECT_EQ(renderables[0].GetSystem()->GetState(), ParticleKitSystem::State::STARTED);
    EXPECT_GT(renderables[0].GetSystem()->GetParticleCount(), 0u);
    EXPECT_GT(renderables[0].GetBoundingRadius(), 0.0f);

    for (ParticleRenderable& renderable : renderables)
    {
        renderable.RequestRelease(nullptr);
        EXPECT_EQ(renderable.GetSystem(), nullptr);
        EXPECT_EQ(renderable.GetReleaseCountdown(), ParticleRenderable::RELEASE_PACKETS);
    }
    EXPECT_EQ(pool->GetCachedCount(), 2u);
    EXPECT_EQ(pool->GetInUseCount(), 0u);
    EXPECT_EQ(kit->GetSystemCount(), 2u);
    EXPECT_EQ(kit->FindSystem("pool_test_0"), nullptr);
    // Back in the cache, stopped and without particles.
    EXPECT_TRUE(kit->FindSystem("pool_test_cached_1")->IsStopped());
    EXPECT_EQ(kit->FindSystem("pool_test_cached_1")->GetParticleCount(), 0u);

    // The next system made on demand takes the next number; unloading
    // destroys the cache.
    ParticleRenderable a;
    ParticleRenderable b;
    ParticleRenderable c;
    a.Init(nullptr, IdString("pool_test"));
    b.Init(nullptr, IdString("pool_test"));
    c.Init(nullptr, IdString("pool_test"));
    EXPECT_EQ(c.GetSystem()->GetName(), "pool_test_1");
    for (ParticleRenderable* r : {&a, &b, &c})
        r->ReleaseNow();
    ParticleManager::GetInstance()->Unload(pool);
    EXPECT_EQ(pool->GetCachedCount(), 0u);
    EXPECT_EQ(kit->GetSystemCount(), 0u);
}

TEST_F(ParticlePoolTest, AFadingReleaseWaitsUntilTheSystemHasStopped)
{
    ParticleRenderable renderable;
    renderable.Init(nullptr, IdString("fade_test"));
    ASSERT_NE(renderable.GetSystem(), nullptr);
    EXPECT_EQ(renderable.GetSystem()->GetName(), "fade_test_0");
    for (int i = 0; i < 4; ++i)
        renderable.Update(0.05f);
    ASSERT_GT(renderable.GetSystem()->GetParticleCount(), 0u);
    renderable.SetVisible(true);
    renderable.RequestRelease(nullptr);
    EXPECT_TRUE(renderable.IsReleasing());
    EXPECT_EQ(renderable.GetReleaseCountdown(), SynchronizableRenderable::ALIVE);
    EXPECT_FALSE(renderable.GetSystem()->IsEmitting());
    EXPECT_FALSE(renderable.GetSystem()->IsStopped());
    EXPECT_NE(renderable.GetSubRenderables(), nullptr);

    // The live particles die within their time to live; then the system
    // reports itself stopped and draws nothing.
    for (int i = 0; i < 10 && !renderable.GetSystem()->IsStopped(); ++i)
        renderable.Update(0.05f);
    ASSERT_TRUE(renderable.GetSystem()->IsStopped());
    EXPECT_EQ(renderable.GetPassCount(), 0u);
    EXPECT_EQ(renderable.GetSubRenderables(), nullptr);
    renderable.ReleaseNow();
    EXPECT_EQ(renderable.GetReleaseCountdown(), ParticleRenderable::RELEASE_PACKETS);
    EXPECT_EQ(ParticleKit::GetInstance()->GetSystemCount(), 0u);
}

TEST_F(ParticlePoolTest, FadeOutAndTimeoutStopSystems)
{
    ParticleRenderable fading;
    fading.Init(nullptr, IdString("pool_test"));
    fading.Update(0.1f);
    fading.FadeOut(0.2f);
    EXPECT_FALSE(fading.GetSystem()->IsEmitting());
    fading.Update(0.1f);
    EXPECT_FALSE(fading.GetSystem()->IsStopped());
    fading.Update(0.15f); // the fade's time is up before the particles' (0.5 s)
    EXPECT_TRUE(fading.GetSystem()->IsStopped());
    EXPECT_EQ(fading.GetReleaseCountdown(), SynchronizableRenderable::ALIVE); // still in the scene

    // A system of a template with a fixed timeout stops emitting by itself.
    ParticleRenderable timed;
    timed.Init(nullptr, IdString("fade_test"));
    timed.Update(0.1f);
    EXPECT_TRUE(timed.GetSystem()->IsEmitting());
    for (int i = 0; i < 25; ++i)
        timed.Update(0.1f);
    EXPECT_FALSE(timed.GetSystem()->IsEmitting());
    fading.ReleaseNow();
    timed.ReleaseNow();
}

TEST_F(ParticlePoolTest, AnUnknownTemplateLeavesTheRenderableWithoutASystem)
{
    const std::string before = VarnTest::LogText();
    ParticleRenderable renderable;
    renderable.Init(nullptr, IdString("no_such_template"));
    EXPECT_EQ(renderable.GetSystem(), nullptr);
    EXPECT_NE(VarnTest::LogSince(before).find("no_such_template"), std::string::npos);
    renderable.Update(0.1f);
    renderable.SetVisible(true);
    renderable.RebuildSubRenderables();
    EXPECT_EQ(renderable.GetPassCount(), 0u);
    renderable.RequestRelease(nullptr);
    EXPECT_EQ(renderable.GetReleaseCountdown(), ParticleRenderable::RELEASE_PACKETS);

    // A resource whose template no script declared makes no system either.
    ParticleManager::GetInstance()->Create("undeclared");
    ParticleRenderable undeclared;
    undeclared.Init(nullptr, IdString("undeclared"));
    EXPECT_EQ(undeclared.GetSystem(), nullptr);
}
TEST_F(ParticlePoolTest, ATemplateWithANumberOutOfRangeMakesNoSystem)
{
    // Ogre's bounds assert on infinite sizes and positions: such templates
    // are refused when a system would be made of them.
    ParseParticleScript("particle_system huge_size\n{\n    material particle_test_colour\n"
                        "    particle_height 1e124\n    renderer billboard\n}\n"
                        "particle_system fast_emitter\n{\n    material particle_test_colour\n"
                        "    renderer billboard\n    emitter Point\n    {\n        velocity 1e9\n    }\n}\n"
                        "particle_system in_range\n{\n    material particle_test_colour\n"
                        "    particle_width 1000\n    renderer billboard\n    emitter Point\n    {\n"
                        "        velocity -1000\n    }\n}\n",
                        "out_of_range.particle");
    struct Case
    {
        const char* name;
        const char* logged;
    } cases[] = {
        {"huge_size", "has a number out of range: system particle_height inf"},
        {"fast_emitter", "has a number out of range: emitter velocity 1e+09"},
        {"in_range", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleManager::GetInstance()->Create(c.name);
        const std::string before = VarnTest::LogText();
        ParticleRenderable renderable;
        renderable.Init(nullptr, IdString(c.name));
        if (c.logged == nullptr)
        {
            ASSERT_NE(renderable.GetSystem(), nullptr);
            renderable.Update(0.1f);
            renderable.RequestRelease(nullptr);
            continue;
        }
        EXPECT_EQ(renderable.GetSystem(), nullptr);
        EXPECT_NE(VarnTest::LogSince(before).find(c.logged), std::string::npos) << VarnTest::LogSince(before);
    }
}
TEST_F(ParticlePoolTest, ValuesOgreRefusesAreCompilerErrorsNotAborts)
{
    struct CompilerErrors : Ogre::LogListener
    {
        void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                           bool&) override
        {
            text += message + "\n";
        }
        std::string text;
    } errors;
    Ogre::LogManager::getSingleton().getDefaultLog()->addListener(&errors);
    ParseParticleScript("particle_system negative\n{\n    material particle_test_colour\n"
                        "    particle_width -1\n    particle_height 2\n    renderer billboard\n"
                        "    emitter Point\n    {\n        time_to_live -.3\n"
                        "        time_to_live_max -1 2\n        time_to_live_min 0.5\n    }\n}\n"
                        // Blank quoted words ahead of the number: Ogre reads on past them.
                        "particle_system blank\n{\n    particle_height \"\" -2\n    renderer billboard\n"
                        "    emitter Point\n    {\n        time_to_live \" \" -1\n    }\n}\n"
                        // A system inside another's block is compiled too.
                        "particle_system outer\n{\n    renderer billboard\n"
                        "    particle_system inner\n    {\n        particle_width -3\n    }\n}\n"
                        // The hollow share of these emitters lies strictly between 0 and 1.
                        "particle_system hollow\n{\n    renderer billboard\n    emitter HollowEllipsoid\n    {\n"
                        "        inner_width 0\n        inner_height 0.5\n        inner_depth 1\n    }\n}\n"
                        "particle_system ring\n{\n    renderer billboard\n    emitter Ring\n    {\n"
                        "        inner_width 0.25\n        inner_height -1\n    }\n}\n",
                        "negative.particle");
    Ogre::LogManager::getSingleton().getDefaultLog()->removeListener(&errors);
    for (const char* line :
         {"negative.particle(4): particle_width of particle system negative can not be negative",
          "negative.particle(9): time_to_live of particle system negative can not be negative",
          "negative.particle(10): time_to_live_max of particle system negative can not be negative",
          "negative.particle(16): particle_height of particle system blank can not be negative",
          "negative.particle(20): time_to_live of particle system blank can not be negative",
          "negative.particle(28): particle_width of particle system inner can not be negative",
          "negative.particle(36): inner_width of particle system hollow must lie between 0 and 1",
          "negative.particle(38): inner_depth of particle system hollow must lie between 0 and 1",
          "negative.particle(47): inner_height of particle system ring must lie between 0 and 1"})
        EXPECT_NE(errors.text.find(line), std::string::npos) << line << "\n" << errors.text;
    for (const char* taken : {"particle_height of particle system negative", "inner_height of particle system hollow",
                              "inner_width of particle system ring"})
        EXPECT_EQ(errors.text.find(taken), std::string::npos) << taken << "\n" << errors.text;
    // The rest of the template stands.
    ParticleManager::GetInstance()->Create("negative");
    ParticleRenderable renderable;
    renderable.Init(nullptr, IdString("negative"));
    ASSERT_NE(renderable.GetSystem(), nullptr);
    renderable.RequestRelease(nullptr);
}
} // namespace
