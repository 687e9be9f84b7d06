// labels: unit
// The world effects manager's time warps and dissolves: the warps' weights
// over their delay and fades, their blend into the world's time factor and
// the post-processing values the render thread receives, and entities that
// dissolve away.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/app/config/Config.h"
#include "varn/entity/component/ComponentRecords.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/behaviour/Chunk.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"

#include <OgreGpuProgramManager.h>
#include <OgreGpuProgramParams.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Tarvik::TimeWarpComp;

const char* const WARP_BLUEPRINTS = R"(
EntityBlueprint
{
	name "warp/coop"
	TimeWarpComp
	{
		time_factor "0.5"
		duration "2"
		disabled_in_coop "1"
	}
}
EntityBlueprint
{
	name "melting"
	RenderableDescComp
	{
		mesh "cube.mesh"
	}
}
)";

TimeWarpComp Warp(float timeFactor, float duration, float delay = 0.0f, float fadeIn = 0.0f,
                  float fadeOut = 0.0f)
{
    TimeWarpComp warp;
    warp.m_timeFactor = timeFactor;
    warp.m_duration = duration;
    warp.m_delay = delay;
    warp.m_fadeInTime = fadeIn;
    warp.m_fadeOutTime = fadeOut;
    return warp;
}

class WorldFxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings the managers read and watch, and the component
        // types the blueprints name.
        m_config = Varn::Config::Acquire();
        Varn::RegisterEntityTypes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), WARP_BLUEPRINTS));
        m_world = m_maker.Make();
    }
    void TearDown() override
    {
        m_world = nullptr;
        m_config = nullptr;
        Varn::Config::Release();
    }

    Tarvik::WorldFxManager& fx() { return *m_world->GetWorldFxManager(); }
    uint32_t Holder() { return m_world->CreateRootNodeEntity(Varn::Math::Transform()).id; }

    // One logic step of dt real seconds: the world steps dt scaled by its
    // time factor.
    void Step(float dt) { fx().Update(dt * m_world->GetTimeFactor(), dt, 1); }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(WorldFxTest, AWarpWaitsForItsDelayThenFadesInAndOutAndGoes)
{
    TimeWarpComp warp = Warp(1.0f, 2.0f, 1.0f, 0.5f, 0.5f);
    warp.m_desaturation = 1.0f;
    const uint32_t holder = Holder();
    fx().AddTimeWarp(holder, warp);
    // The desaturation is the weight; each row 0.25 s after the one before.
    const float weights[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f};
    for (size_t i = 0; i < std::size(weights); ++i)
    {
        Step(0.25f);
        EXPECT_NEAR(weights[i], fx().GetTimeWarpBlend().desaturation, 1e-5f) << "at " << 0.25f * (i + 1);
        EXPECT_NE(nullptr, fx().FindTimeWarp(holder));
    }
    Step(0.25f);
    EXPECT_EQ(nullptr, fx().FindTimeWarp(holder)) << "erased at 3 s";
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(holder))) << "its entity had no life time to keep it";
}

TEST_F(WorldFxTest, OverlappingWarpsTakeTheSlowestTimeAndAddTheirBrightness)
{
    TimeWarpComp half = Warp(0.5f, 10.0f);
    half.m_brightness = 1.5f;
    TimeWarpComp quarter = Warp(0.25f, 10.0f);
    quarter.m_brightness = 1.5f;
    quarter.m_bloomScale = 30.0f;
    fx().AddTimeWarp(Holder(), half);
    fx().AddTimeWarp(Holder(), quarter);
    Step(0.1f);
    EXPECT_FLOAT_EQ(0.25f, m_world->GetTimeFactor());
    EXPECT_FLOAT_EQ(1.0f, fx().GetTimeWarpBlend().brightness - 1.0f);
    EXPECT_FLOAT_EQ(10.0f, fx().GetTimeWarpBlend().bloomScale) << "bloom at most 10";

    // The warps' own clocks run in unscaled time: 0.01 s at a factor of
    // 0.25 is 0.04 s of the world's step.
    const uint32_t probe = Holder();
    fx().AddTimeWarp(probe, Warp(1.0f, 10.0f));
    fx().Update(0.01f, 0.04f, 1);
    EXPECT_NEAR(0.04f, fx().FindTimeWarp(probe)->m_timer, 1e-6f);
}

TEST_F(WorldFxTest, AWarpOfTimeFactorZeroSlowsTheWorldWithoutStoppingIt)
{
    const uint32_t holder = Holder();
    fx().AddTimeWarp(holder, Warp(0.0f, 1.0f));
    Step(0.1f);
    EXPECT_FLOAT_EQ(Tarvik::WorldFxManager::MIN_TIME_FACTOR, m_world->GetTimeFactor());
    // Real time goes on, so does the warp, and it ends after its second.
    for (int i = 0; i < 9; ++i)
        Step(0.1f);
    ASSERT_EQ(nullptr, fx().FindTimeWarp(holder));
    EXPECT_TRUE(std::isfinite(m_world->GetTimeFactor()));
    Step(0.1f);
    EXPECT_FLOAT_EQ(1.0f, m_world->GetTimeFactor());
}

TEST_F(WorldFxTest, ABlueprintWarpIsLeftOutInCoopWhenItSaysSoAndDestroyedEntitiesLoseTheirs)
{
    const Varn::Entity solo =
        m_world->CreateRootEntityFromBlueprint(Varn::HashString("warp/coop"), Varn::Math::Transform(), 0);
    ASSERT_NE(nullptr, fx().FindTimeWarp(solo.id)) << "one player: the warp runs";
    EXPECT_FLOAT_EQ(0.5f, fx().FindTimeWarp(solo.id)->m_timeFactor);

    for (const char* name : {"first", "second"})
    {
        Varn::User user;
        user.id = name;
        user.name = name;
        m_world->CreatePlayer(Tarvik::PlayerInfo(user, std::string(name) == "first"));
    }
    ASSERT_EQ(2u, m_world->GetPlayerCount());
    const Varn::Entity coop =
        m_world->CreateRootEntityFromBlueprint(Varn::HashString("warp/coop"), Varn::Math::Transform(), 0);
    EXPECT_EQ(nullptr, fx().FindTimeWarp(coop.id));

    m_world->DestroyEntity(solo);
    m_world->RunEnginePass(Tarvik::World::EnginePass::ENTITY_EVENTS, 0.0f);
    fx().Events(0);
    EXPECT_EQ(nullptr, fx().FindTimeWarp(solo.id));
}

TEST_F(WorldFxTest, EveryStepHandsTheRenderThreadTheBloomAndPostValues)
{
    VarnTest::HeadlessOgre ogre;
    // The render system makes the program manager; there is none here.
    std::unique_ptr<Ogre::GpuProgramManager> made;
    if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
        made.reset(new Ogre::GpuProgramManager());
    Ogre::GpuProgramManager* programs = Ogre::GpuProgramManager::getSingletonPtr();
    ASSERT_NE(nullptr, programs);
    // The first command makes the two sets; nothing declares them.
    ASSERT_EQ(0u, programs->getAvailableSharedParameters().count("bloom_shared_params"));
    ASSERT_EQ(0u, programs->getAvailableSharedParameters().count("post_shared_params"));
    Ogre::GpuSharedParametersPtr bloom;
    Ogre::GpuSharedParametersPtr post;
    const auto read = [](const Ogre::GpuSharedParametersPtr& set, const char* name)
    {
        const float* v = set->getFloatPointer(set->getConstantDefinition(name).physicalIndex);
        return std::vector<float>(v, v + 4);
    };
    Varn::GraphicsScene& scene = *m_world->GetGraphicsScene();
    const auto runPacket = [&]
    {
        Varn::GraphicsCommandBuffer& commands = scene.GetWriteState().GetCommands();
        EXPECT_EQ(1u, commands.GetCount());
        commands.Execute(scene);
    };

    // No warp: the neutral values, and the level's bloom.
    Step(0.1f);
    runPacket();
    bloom = programs->getSharedParameters("bloom_shared_params");
    post = programs->getSharedParameters("post_shared_params");
    ASSERT_TRUE(bloom && post);
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}), read(post, "cPostParams"));
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.5f, 0.0f}), read(bloom, "cBloomParams"));

    TimeWarpComp grey = Warp(1.0f, 5.0f);
    grey.m_desaturation = 0.75f;
    grey.m_contrast = 1.5f;
    grey.m_brightness = 3.0f;
    fx().AddTimeWarp(Holder(), grey);
    Step(0.1f);
    runPacket();
    // (desaturation, contrast, brightness - 1, 0); brightness is clamped to 2.
    EXPECT_EQ((std::vector<float>{0.75f, 1.5f, 1.0f, 0.0f}), read(post, "cPostParams"));
}

TEST_F(WorldFxTest, ADissolveRunsItsDurationThenTakesTheEntity)
{
    const Varn::Entity unit =
        m_world->CreateRootEntityFromBlueprint(Varn::HashString("melting"), Varn::Math::Transform(), 0);
    Varn::RenderableProxy* proxy = m_world->GetGraphicsProxyManager()->GetRenderableProxy(unit);
    ASSERT_NE(nullptr, proxy);
    fx().StartDissolve(unit.id, 2.0f, true, Varn::Math::Vector4<float>(0, 2.5f, 10, 6));
    fx().StartDissolve(unit.id, 9.0f, false, Varn::Math::Vector4<float>(1, 1, 1, 1));
    auto* mesh = static_cast<Varn::MeshRenderableProxy*>(proxy);
    EXPECT_EQ(125, mesh->GetQueueGroup()) << "queued; the second start changed nothing";

    const auto amount = [proxy]
    {
        uint32_t count = 0;
        const float* value = proxy->GetCustomParams().Find(
            Varn::CustomParamBlock::WHOLE, Varn::IdString("cDissolveAmount").GetValue(), count);
        return value != nullptr && count >= 1 ? *value : -1.0f;
    };
    Step(0.5f);
    Step(0.5f);
    EXPECT_NEAR(0.5f, amount(), 1e-5f) << "half way after 1 s";
    Step(1.0f);
    EXPECT_TRUE(m_world->IsEntityAlive(unit)) << "at exactly 2 s it still shows";
    Step(0.01f);
    EXPECT_FALSE(m_world->IsEntityAlive(unit)) << "the first step after 2 s takes it";
    EXPECT_FALSE(fx().IsDissolving(unit.id));

    // Without renderables the entry is kept all the same.
    const uint32_t bare = Holder();
    fx().StartDissolve(bare, 0.1f, false, Varn::Math::Vector4<float>(1, 1, 1, 1));
    EXPECT_TRUE(fx().IsDissolving(bare));
    Step(0.2f);
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(bare)));
}

// Scripts dissolve entities through the entity service, and chunks through
// the message it handles: both in the dissolve colour, the flag choosing the
// queue group; a time that is no number of seconds dissolves nothing.
TEST_F(WorldFxTest, TheEntityServiceDissolvesByScriptCallAndByMessage)
{
    Varn::IntrusivePtr<Tarvik::EntityService> service(new Tarvik::EntityService(m_world.get()));
    const auto spawn = [this] {
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString("melting"), Varn::Math::Transform(),
                                                      0);
    };
    const Varn::Entity called = spawn();
    const Varn::Entity messaged = spawn();
    const Varn::Entity endless = spawn();

    service->DissolveEntity(called.id, 2.0f, true);
    Tarvik::DissolveEntityMsg message(messaged.id, 1.0f, false);
    service->HandleMessage(message);
    service->DissolveEntity(endless.id, std::nanf(""), false);
    service->DissolveEntity(endless.id, std::numeric_limits<float>::infinity(), false);
    service->DissolveEntity(0xFFFFFFFFu, 1.0f, false);

    EXPECT_TRUE(fx().IsDissolving(called.id));
    EXPECT_TRUE(fx().IsDissolving(messaged.id));
    EXPECT_FALSE(fx().IsDissolving(endless.id));
    const auto mesh = [this](Varn::Entity entity)
    {
        return static_cast<Varn::MeshRenderableProxy*>(
            m_world->GetGraphicsProxyManager()->GetRenderableProxy(entity));
    };
    EXPECT_EQ(125, mesh(called)->GetQueueGroup());
    EXPECT_EQ(120, mesh(messaged)->GetQueueGroup());
    uint32_t count = 0;
    const float* colour = mesh(messaged)->GetCustomParams().Find(
        Varn::CustomParamBlock::WHOLE, Varn::IdString("cDissolveColor").GetValue(), count);
    ASSERT_NE(nullptr, colour);
    ASSERT_EQ(4u, count);
    EXPECT_EQ((std::vector<float>{0.0f, 2.5f, 10.0f, 6.0f}), std::vector<float>(colour, colour + 4));

    Step(1.5f);
    EXPECT_FALSE(m_world->IsEntityAlive(messaged)) << "the message's 1 s has passed";
    EXPECT_TRUE(m_world->IsEntityAlive(called));
    Step(1.0f);
    EXPECT_FALSE(m_world->IsEntityAlive(called));
    EXPECT_TRUE(m_world->IsEntityAlive(endless));
}
} // namespace
