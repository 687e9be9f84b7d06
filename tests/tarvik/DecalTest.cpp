// labels: unit
// Decals: probing the ground under a new decal and fitting it there, the
// decals that are dropped (too few probe hits, a blueprint without a
// scale), fades in and out, the limit groups' ranks, the eviction of decals
// out of view and the protection of the newest ones, and the store
// forgetting decals of every group.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/World.h"

#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <cstring>
#include <string>

namespace
{
using DecalV3 = Varn::Math::Vector3<float>;

const char* const DECAL_BLUEPRINTS = R"(
EntityBlueprint
{
	name "decals/scorch"
	ScaleComp
	{
		scale
		{
			x "2"
			y "2"
			z "1"
		}
	}
}
EntityBlueprint
{
	name "decals/crater"
	ScaleComp
	{
		scale
		{
			x "2"
			y "2"
			z "1"
		}
	}
}
EntityBlueprint
{
	name "decals/unscaled"
}
EntityBlueprint
{
	name "hits/scorch"
	DecalDescComp
	{
		RandomDecalVec
		{
			Decal
			{
				blueprint "decals/scorch"
				scale "1"
			}
		}
	}
}
)";

// Two ranked groups; "decals/crater" is of the lower one.
const char* const DECAL_LIMITS = "small 5\n{\n\tdecals/crater\n}\nbig 50\n{\n\tdecals/scorch\n}\n";

void ReadLimits(Tarvik::DecalManager& manager, const char* text)
{
    Varn::MemoryStream stream;
    stream.Write(text, static_cast<int32_t>(std::strlen(text)));
    stream.Seek(0, 0);
    ASSERT_TRUE(manager.LoadLimits(stream));
}

class DecalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        Varn::RegisterEntityTypes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), DECAL_BLUEPRINTS));
        m_world = m_maker.Make();
        // Probe rays name no entity to skip as entity 0: the first entity
        // made is not part of the ground.
        m_world->CreateRootNodeEntity(Varn::Math::Transform());
        m_manager.reset(new Tarvik::DecalManager(m_world.get()));
    }
    void TearDown() override
    {
        m_manager.reset();
        m_world = nullptr;
        m_config = nullptr;
        Varn::Config::Release();
    }

    // A static ground box of the "world" group whose top is at z 0,
    // spanning x from minX to minX + 40 and y from -20 to 20.
    void Ground(float minX)
    {
        const DecalV3 centre(minX + 20.0f, 0.0f, -1.0f);
        Varn::Math::Transform at;
        at.position = centre;
        const Varn::Entity ground = m_world->CreateRootNodeEntity(at);
        Varn::Physics& physics = *m_world->GetPhysics();
        Varn::SharedPtr<Varn::PhysicsBoxShape> box = Varn::MakeShared<Varn::PhysicsBoxShape>();
        // Box shapes take their full sizes.
        box->m_x = 40.0f;
        box->m_y = 40.0f;
        box->m_z = 2.0f;
        const uint8_t group = Varn::Physics::GroupIdFromName(Varn::UtfString("world"));
        ASSERT_NE(nullptr, physics.CreateObject(ground.id, box, group, Varn::PhysicsObject::CREATE_STATIC,
                                                physics.GetDefaultMaterial(), centre,
                                                Varn::Math::Quaternion<float>(), DecalV3(1, 1, 1), 0xFFFFFFFFu));
    }

    // A bare decal entity recorded in the store at the position.
    Varn::Entity Recorded(const char* group, const DecalV3& position)
    {
        Varn::Math::Transform at;
        at.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(at);
        m_manager->GetStore().Add(entity, at, Varn::IdString(group), 0.0f);
        return entity;
    }

    // A camera 60 above the point, looking down.
    void LookDownAt(const DecalV3& at)
    {
        const Varn::Entity camera = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Varn::Node* node = m_world->GetNode(camera);
        node->SetPosition(at + DecalV3(0, 0, 60));
        node->UpdateAndGetDerivedPosition();
        Varn::CameraProxy* proxy =
            m_world->GetGraphicsProxyManager()->CreateCameraProxy(camera, Varn::UtfString("camera_0"));
        ASSERT_NE(nullptr, proxy);
        proxy->SetFarClip(200.0f);
        proxy->SetActive(true);
    }

    size_t Decals() const
    {
        return m_manager->GetStore().GetLimited().size() + m_manager->GetStore().GetUnlimited().size();
    }
    const Varn::Node* OnlyDecalNode() const
    {
        const auto& all = m_manager->GetStore().GetUnlimited().empty() ? m_manager->GetStore().GetLimited()
                                                                        : m_manager->GetStore().GetUnlimited();
        return all.empty() ? nullptr : m_world->GetNode(Varn::Entity(all.begin()->first));
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    std::unique_ptr<Tarvik::DecalManager> m_manager;
};

TEST_F(DecalTest, ADecalOnFlatGroundLiesAtItsPointWithDepthPointEight)
{
    Ground(-10.0f);
    m_manager->AddHitDecal(Varn::IdString("hits/scorch"), DecalV3(10, 0, 0), DecalV3(0, 0, 3));
    ASSERT_EQ(1u, m_manager->GetPending().size());
    EXPECT_EQ(9, m_manager->GetQueuedRays());
    m_manager->Update(1.0f / 30.0f);
    EXPECT_TRUE(m_manager->GetPending().empty());
    ASSERT_EQ(1u, Decals()) << "without limits every decal is of the group \"unlimited\"";
    const Varn::Node* node = OnlyDecalNode();
    ASSERT_NE(nullptr, node);
    EXPECT_NEAR(0.0f, (node->GetDerivedPosition() - DecalV3(10, 0, 0)).Length(), 1e-4f);
    // No fade: the blueprint's 2 x 2 x 1 times the requested scale, whose z
    // is the depth 0.8.
    const DecalV3 scale = node->GetScale();
    EXPECT_NEAR(0.0f, (scale - DecalV3(2, 2, 0.8f)).Length(), 1e-4f) << scale.x << " " << scale.y << " " << scale.z;
    // Level ground: the decal faces straight up (the hit normals' last
    // bits may turn it about that axis).
    const DecalV3 up = node->GetDerivedOrientation() * DecalV3(0, 0, 1);
    EXPECT_NEAR(0.0f, (up - DecalV3(0, 0, 1)).Length(), 1e-4f);
}

TEST_F(DecalTest, ADecalNeedsFourProbeHits)
{
    // The probes lie at x offsets 0 (three of them), +-0.707 (four) and +-1
    // (two) around the decal at x 10; ground from the edge on.
    struct Case
    {
        float edge;
        size_t decals;
    };
    const Case cases[] = {{10.3f, 0u}, {10.8f, 0u}, {9.9f, 1u}};
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        Ground(c.edge);
        m_manager->AddDecal(Varn::IdString("decals/scorch"), DecalV3(10, 0, 0), DecalV3(0, 0, 1),
                            DecalV3(1, 1, 1), 0.0f);
        m_manager->Update(1.0f / 30.0f);
        EXPECT_EQ(c.decals, Decals()) << "ground from x " << c.edge;
    }
}

TEST_F(DecalTest, ABlueprintWithoutAScaleIsSkipped)
{
    Ground(-10.0f);
    m_manager->AddDecal(Varn::IdString("decals/unscaled"), DecalV3(10, 0, 0), DecalV3(0, 0, 1), DecalV3(1, 1, 1),
                        0.0f);
    m_manager->AddDecal(Varn::IdString("decals/missing"), DecalV3(10, 0, 0), DecalV3(0, 0, 1), DecalV3(1, 1, 1),
                        0.0f);
    EXPECT_TRUE(m_manager->GetPending().empty());
    EXPECT_EQ(0, m_manager->GetQueuedRays());
    m_manager->Update(1.0f / 30.0f);
    EXPECT_EQ(0u, Decals());
}

TEST_F(DecalTest, AFadingDecalGrowsInAndFadesOutBeforeItGoes)
{
    Ground(-10.0f);
    m_manager->AddDecal(Varn::IdString("decals/scorch"), DecalV3(10, 0, 0), DecalV3(0, 0, 1), DecalV3(1, 1, 1),
                        0.5f);
    m_manager->Update(1.0f / 30.0f);
    ASSERT_EQ(1u, Decals());
    const Varn::Entity decal(m_manager->GetStore().GetUnlimited().begin()->first);
    Varn::Node* node = m_world->GetNode(decal);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(DecalV3(0, 0, 0), node->GetScale()) << "made at zero size";
    ASSERT_EQ(1u, m_manager->GetFades().size());
    const DecalV3 target = m_manager->GetFades()[0].m_target;
    // The blueprint's 2 x 2 times the requested scale, within the random 15 %.
    EXPECT_GE(target.x, 2.0f * 0.85f - 1e-4f);
    EXPECT_LE(target.x, 2.0f * 1.15f + 1e-4f);
    EXPECT_NEAR(0.8f, target.z, 1e-4f);
    for (int32_t i = 0; i < 4; ++i)
        m_manager->Update(0.125f);
    EXPECT_NEAR(0.0f, (node->GetScale() - target).Length(), 1e-3f) << "full size after 0.5 s";
    EXPECT_TRUE(m_manager->GetFades().empty());

    m_manager->RemoveDecal(decal);
    EXPECT_EQ(0u, Decals()) << "forgotten at once";
    m_manager->Update(0.3f);
    EXPECT_TRUE(m_world->IsEntityAlive(decal)) << "fading out";
    m_manager->Update(0.3f);
    EXPECT_FALSE(m_world->IsEntityAlive(decal));
}

TEST_F(DecalTest, ADecalWithoutAFadeTimeGoesAtOnce)
{
    for (const float fade : {0.0f, 0.01f})
    {
        const Varn::Entity decal = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        m_manager->GetStore().Add(decal, Varn::Math::Transform(), Varn::IdString("unlimited"), fade);
        m_manager->RemoveDecal(decal);
        EXPECT_FALSE(m_world->IsEntityAlive(decal)) << fade;
        EXPECT_TRUE(m_manager->GetFades().empty()) << fade;
    }
}

TEST_F(DecalTest, OutOfViewDecalsOfTheLowestRankGoFirstInEntityOrder)
{
    ReadLimits(*m_manager, DECAL_LIMITS);
    const Varn::Entity big = Recorded("big", DecalV3(0, 0, 0));
    const Varn::Entity small1 = Recorded("small", DecalV3(5, 0, 0));
    const Varn::Entity small2 = Recorded("small", DecalV3(-5, 0, 0));
    Varn::Vector<Varn::Entity> list;
    EXPECT_FALSE(m_manager->GetStore().CollectEvictionCandidates(list)) << "out of view: no protection";
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(std::min(small1.id, small2.id), list[0].id);
    EXPECT_EQ(std::max(small1.id, small2.id), list[1].id);

    // In view, the lowest-ranked group that has decals is taken whole, and
    // protection applies.
    LookDownAt(DecalV3(0, 0, 0));
    list.clear();
    EXPECT_TRUE(m_manager->GetStore().CollectEvictionCandidates(list));
    EXPECT_EQ(2u, list.size());
    (void)big;
}

TEST_F(DecalTest, TheElevenNewestDecalsAreProtected)
{
    Varn::Config::Instance()->Set("decal_max_count", "3");
    m_manager.reset(new Tarvik::DecalManager(m_world.get()));
    ReadLimits(*m_manager, DECAL_LIMITS);
    LookDownAt(DecalV3(0, 0, 0));
    Varn::Vector<Varn::Entity> decals;
    for (int32_t i = 0; i < 14; ++i)
        decals.push_back(Recorded("big", DecalV3(static_cast<float>(i % 7), static_cast<float>(i / 7), 0)));
    m_manager->Update(1.0f / 30.0f);
    // 14 over a limit of 3: only the three oldest may go, the 11 newest stay.
    for (int32_t i = 0; i < 14; ++i)
        EXPECT_EQ(i >= 3, m_world->IsEntityAlive(decals[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(11u, m_manager->GetStore().GetLimited().size());
    EXPECT_EQ(11u, m_manager->GetStore().GetNewest().size());
    Varn::Config::Instance()->Set("decal_max_count", "400");
}

TEST_F(DecalTest, ANewDecalPushesAwayItsOwnRankAndGivesWayToHigherOnes)
{
    ReadLimits(*m_manager, DECAL_LIMITS);
    const Varn::Entity big = Recorded("big", DecalV3(0, 0, 0));
    const Varn::Entity small = Recorded("small", DecalV3(0.1f, 0, 0));
    Varn::Math::Transform at;
    at.scale = DecalV3(2, 2, 1);
    Varn::Vector<Varn::Entity> pushed;
    EXPECT_FALSE(m_manager->GetStore().CanPlace(at, pushed, Varn::IdString("small"))) << "a big one lies there";
    pushed.clear();
    EXPECT_TRUE(m_manager->GetStore().CanPlace(at, pushed, Varn::IdString("big")));
    EXPECT_EQ(2u, pushed.size()) << "its own rank and the lower one";
    // Unlimited decals never take part.
    pushed.clear();
    EXPECT_TRUE(m_manager->GetStore().CanPlace(at, pushed, Varn::IdString("unlimited")));
    (void)big;
    (void)small;
}

TEST_F(DecalTest, DestroyedDecalsOfEveryGroupAreForgotten)
{
    ReadLimits(*m_manager, DECAL_LIMITS);
    const Varn::Entity limited = Recorded("big", DecalV3(0, 0, 0));
    const Varn::Entity unlimited = Recorded("unlimited", DecalV3(1, 0, 0));
    m_world->DestroyEntity(limited);
    m_world->DestroyEntity(unlimited);
    m_world->RunEnginePass(Tarvik::World::EnginePass::ENTITY_EVENTS, 0.0f);
    m_manager->ProcessEvents(*m_world->GetEventManager());
    EXPECT_EQ(0u, Decals());
    EXPECT_TRUE(m_manager->GetStore().GetNewest().empty());
    Varn::Vector<Varn::Entity> found;
    m_manager->GetStore().QueryBox(Varn::Math::Aabb<float>(DecalV3(0, 0, 0), DecalV3(10, 10, 10)), found);
    EXPECT_TRUE(found.empty()) << "no index entry outlives its decal";
}

TEST_F(DecalTest, SavedDecalsComeBackWithTheirGroupAndVisibility)
{
    Varn::Math::Transform at;
    const Varn::Entity decal = m_world->CreateRootNodeEntity(at);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Tarvik::DecalComp* comp = state->Add<Tarvik::DecalComp>(decal);
    ASSERT_NE(nullptr, comp);
    comp->m_type = Varn::IdString("big");
    comp->m_visible = false;
    m_manager->RegisterDecal(*state, decal);
    EXPECT_EQ(nullptr, state->Get<Tarvik::DecalComp>(decal)) << "the component goes";
    ASSERT_NE(nullptr, m_manager->GetStore().Find(decal.id));
    EXPECT_FALSE(m_manager->GetStore().Find(decal.id)->m_visible);
    m_manager->StoreDecalComps(*state);
    const Tarvik::DecalComp* saved = state->Get<Tarvik::DecalComp>(decal);
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(Varn::IdString("big"), saved->m_type);
    EXPECT_FALSE(saved->m_visible) << "saved again as invisible";
}
} // namespace
