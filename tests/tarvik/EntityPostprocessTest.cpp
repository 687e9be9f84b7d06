// labels: unit
// The post-processing of loaded entities: the automatic lifetime of effect
// entities from their particle system's fixed timeout, time warp and
// sounds; particle systems that are declared but not loaded yet; unknown
// ones; and the recursive blueprint precache that stops at a cycle.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/WorldTestSupport.h"

#include "tarvik/core/EntityLoadPostprocess.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/component/SkeletonDescComp.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Sound lengths as the sound library would give them.
class Postprocess : public Tarvik::EntityLoadPostprocess
{
public:
    std::map<std::string, std::pair<float, bool>> m_sounds;

protected:
    void GetSoundLength(Varn::IdString name, float& seconds, bool& loops) const override
    {
        const auto found = m_sounds.find(name.GetString());
        seconds = found != m_sounds.end() ? found->second.first : 0.0f;
        loops = found != m_sounds.end() && found->second.second;
    }
};

// Notes the handles the destroy patterns are resolved against.
class DestroyCachePostprocess : public Postprocess
{
public:
    mutable std::vector<std::pair<uint32_t, uint32_t>> m_rebuilds;

protected:
    void RebuildDestroyCache(Tarvik::DestroyComp& destroy, uint32_t mesh, uint32_t skeleton) const override
    {
        m_rebuilds.emplace_back(mesh, skeleton);
        Postprocess::RebuildDestroyCache(destroy, mesh, skeleton);
    }
};

class EntityPostprocessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_worker = new Varn::ResourceLoadWorker(1);
        m_particles = Varn::ParticleManager::CreateInstance(m_worker);
        ASSERT_NE(nullptr, m_particles);
        AddParticle("fx_spark", 2.5f, true);
        AddParticle("fx_endless", 0.0f, true);
        AddParticle("fx_late", 4.0f, false);
        m_process.m_sounds["boom"] = {3.0f, false};
        m_process.m_sounds["hum"] = {9.0f, true};
    }
    void TearDown() override
    {
        Varn::ParticleManager::DestroyInstance();
        m_worker = nullptr;
    }

    void AddParticle(const char* name, float timeout, bool loaded)
    {
        Varn::IntrusivePtr<Varn::Particle> particle = m_particles->Create(name);
        particle->SetStopTime(timeout);
        if (loaded)
            m_particles->Load(particle->GetHandle());
    }

    Varn::Entity Effect(const char* particle, std::initializer_list<const char*> sounds)
    {
        const Varn::Entity entity = m_entities->CreateEntity();
        if (particle != nullptr)
            m_state->GetOrAdd<Varn::ParticleDescComp>(entity)->m_name = Varn::IdString(particle);
        if (sounds.size() > 0)
        {
            Varn::SoundComp* component = m_state->GetOrAdd<Varn::SoundComp>(entity);
            for (const char* sound : sounds)
            {
                Varn::SoundComp::Sound entry;
                entry.m_name = Varn::IdString(sound);
                component->m_sounds.push_back(entry);
            }
        }
        return entity;
    }
    // The lifetime given, or -1 for none.
    float Lifetime(Varn::Entity entity) const
    {
        const Tarvik::LifeTimeComp* timer = m_state->Get<Tarvik::LifeTimeComp>(entity);
        return timer != nullptr ? timer->m_time.timeLimit : -1.0f;
    }

    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    Varn::ParticleManager* m_particles = nullptr;
    Varn::IntrusivePtr<Varn::EntityManager> m_entities{new Varn::EntityManager()};
    Varn::IntrusivePtr<Varn::EntitiesState> m_state{m_entities->GetEntitiesState()};
    Postprocess m_process;
};

TEST_F(EntityPostprocessTest, LifetimeIsTheLongestOfTimeoutWarpAndSounds)
{
    struct Case
    {
        const char* particle;
        std::initializer_list<const char*> sounds;
        float warpDelay;
        float warpDuration;
        float lifetime;
    };
    const Case cases[] = {
        {"fx_spark", {"boom"}, 0, 0, 3.0f},  // timeout 2.5, sound 3 s
        {"fx_spark", {}, 0, 0, 2.5f},        // the timeout alone
        {"fx_endless", {"boom"}, 0, 0, -1},  // timeout 0: none, whatever the sounds
        {nullptr, {"hum"}, 0, 0, -1},        // a looping sound gives nothing
        {nullptr, {"hum", "boom"}, 0, 0, 3}, // the looping one is skipped
        {nullptr, {}, 1.5f, 2.0f, 3.5f},     // time warp: delay + duration
        {"fx_spark", {}, 1.0f, 4.0f, 5.0f},  // the longer of timeout and warp
        {nullptr, {}, 0, 0, -1},             // nothing at all
    };
    for (const Case& c : cases)
    {
        const Varn::Entity entity = Effect(c.particle, c.sounds);
        if (c.warpDuration > 0.0f)
        {
            Tarvik::TimeWarpComp* warp = m_state->GetOrAdd<Tarvik::TimeWarpComp>(entity);
            warp->m_delay = c.warpDelay;
            warp->m_duration = c.warpDuration;
        }
        m_process.Process(entity, m_state.get());
        EXPECT_FLOAT_EQ(c.lifetime, Lifetime(entity))
            << (c.particle ? c.particle : "-") << " " << c.warpDuration;
        if (c.lifetime > 0.0f)
        {
            EXPECT_FLOAT_EQ(0.0f, m_state->Get<Tarvik::LifeTimeComp>(entity)->m_time.timePassed);
            EXPECT_TRUE(m_state->Get<Tarvik::LifeTimeComp>(entity)->m_enabled);
        }
    }
}

TEST_F(EntityPostprocessTest, AnExistingLifetimeIsKept)
{
    const Varn::Entity entity = Effect("fx_spark", {"boom"});
    m_state->GetOrAdd<Tarvik::LifeTimeComp>(entity)->m_time.timeLimit = 42.0f;
    m_process.Process(entity, m_state.get());
    EXPECT_FLOAT_EQ(42.0f, Lifetime(entity));
}

TEST_F(EntityPostprocessTest, DestroyPatternsAreCachedAgainstTheEntitysMeshAndSkeleton)
{
    DestroyCachePostprocess process;
    const Varn::Entity bare = m_entities->CreateEntity();
    Tarvik::DestroyComp* destroy = m_state->GetOrAdd<Tarvik::DestroyComp>(bare);
    ASSERT_NE(nullptr, destroy);
    Tarvik::DestroyPattern pattern;
    pattern.m_partPrefix = Varn::IdString("debris/none");
    destroy->m_destroyPatterns[Varn::IdString("default")] = pattern;
    process.Process(bare, m_state.get());

    const Varn::Entity full = m_entities->CreateEntity();
    const Tarvik::DestroyComp copy = *m_state->Get<Tarvik::DestroyComp>(bare);
    *m_state->GetOrAdd<Tarvik::DestroyComp>(full) = copy;
    m_state->GetOrAdd<Varn::RenderableDescComp>(full)->m_mesh = Varn::IdString("meshes/hut.mesh");
    m_state->GetOrAdd<Varn::SkeletonDescComp>(full)->m_handle = 77;
    process.Process(full, m_state.get());

    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0u, 0u}, {Varn::IdString("meshes/hut.mesh").GetValue(), 77u}};
    EXPECT_EQ(expected, process.m_rebuilds);
    // Nothing of the debris is loaded: the pattern is cached without parts.
    const Varn::IntrusivePtr<Tarvik::CachedDestroyPattern> cached =
        m_state->Get<Tarvik::DestroyComp>(bare)->FindCached(Varn::IdString("anything"));
    ASSERT_NE(nullptr, cached.get());
    EXPECT_TRUE(cached->m_physicalParts.empty());
    EXPECT_TRUE(cached->m_looseMeshes.empty());
}

TEST_F(EntityPostprocessTest, ASystemNotLoadedYetIsLoadedNotDropped)
{
    LogCapture logs;
    const Varn::Entity entity = Effect("fx_late", {});
    m_process.Process(entity, m_state.get());
    EXPECT_NE(nullptr, m_state->Get<Varn::ParticleDescComp>(entity));
    EXPECT_FLOAT_EQ(4.0f, Lifetime(entity));
    EXPECT_TRUE(m_particles->Find(Varn::IdString("fx_late").GetValue())->IsLoaded());
    EXPECT_EQ(std::string::npos, logs.Take().find("Invalid ParticleDescComp"));
}

TEST_F(EntityPostprocessTest, AnUnknownSystemIsLoggedOnceAndDropped)
{
    LogCapture logs;
    const Varn::Entity entity = Effect("fx_missing", {"boom"});
    m_process.Process(entity, m_state.get());
    EXPECT_EQ(nullptr, m_state->Get<Varn::ParticleDescComp>(entity));
    // The sounds still give it a lifetime.
    EXPECT_FLOAT_EQ(3.0f, Lifetime(entity));
    const std::string text = logs.Take();
    const std::string line = "Error : Invalid ParticleDescComp fx_missing";
    const size_t first = text.find(line);
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, text.find("Invalid ParticleDescComp", first + line.size()));
}

TEST(EntityPrecacheTest, PrecacheStopsAtABlueprintItIsAlreadyPrecaching)
{
    VarnTest::GameWorld game;
    Varn::IntrusivePtr<Tarvik::World> world = game.Make();
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*game.GetBlueprints(), R"(
EntityBlueprint
{
	name "loop_a"
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "loop_b"
			}
			ChildDesc
			{
				blueprint "leaf"
			}
		}
	}
}
EntityBlueprint
{
	name "loop_b"
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "loop_a"
			}
			ChildDesc
			{
				blueprint "nowhere"
			}
		}
	}
}
EntityBlueprint
{
	name "leaf"
	TeamComp
	{
	}
}
)"));
    Tarvik::EntityPrecachePostprocess precache(world.get());
    EXPECT_TRUE(precache.PrecacheBlueprint(VarnTest::Hash("loop_a")));
    EXPECT_EQ(
        (std::vector<uint32_t>{VarnTest::Hash("loop_a"), VarnTest::Hash("loop_b"), VarnTest::Hash("leaf")}),
        std::vector<uint32_t>(precache.GetVisited().begin(), precache.GetVisited().end()));
    EXPECT_FALSE(precache.PrecacheBlueprint(VarnTest::Hash("nowhere")));
}
} // namespace
