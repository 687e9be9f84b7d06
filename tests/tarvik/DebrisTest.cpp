// labels: unit
// The debris of destroyed entities: at most five spawn batches a frame with
// the rest deferred to the update, fewer parts off screen, the density's
// maximum retiring the oldest parts, expiry that dissolves parts in view
// and removes the others, collectable parts with their lights, and the
// sleep labels' console switch.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "tarvik/DeathSlideSupport.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "varn/entity/component/ComponentRecords.h"

#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/GravityHole.h"
#include "tarvik/gameplay/WorldFxManager.h"

#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <string>

namespace
{
using P = Varn::Math::Vector3<float>;

// Every part file of the prefix up to the count is loaded.
class DebrisFiles : public Tarvik::LoadedResourceLookup
{
public:
    DebrisFiles(const char* prefix, uint32_t count)
    {
        for (uint32_t n = 1; n <= count; ++n)
        {
            const std::string stem = std::string(prefix) + "_p" + std::to_string(n);
            m_meshes.push_back(Varn::HashString((stem + ".mesh").c_str()));
            m_physics.push_back(Varn::HashString((stem + "_c1.nxs").c_str()));
        }
    }
    bool IsMeshLoaded(uint32_t handle) const override
    {
        return std::find(m_meshes.begin(), m_meshes.end(), handle) != m_meshes.end();
    }
    bool IsPhysicsMeshLoaded(uint32_t handle) const override
    {
        return std::find(m_physics.begin(), m_physics.end(), handle) != m_physics.end();
    }

private:
    std::vector<uint32_t> m_meshes;
    std::vector<uint32_t> m_physics;
};

class ScopedDebrisSetting
{
public:
    ScopedDebrisSetting(const char* key, const char* value) : m_key(key)
    {
        Varn::Config::Instance()->GetString(key, m_old, "");
        Varn::Config::Instance()->Set(key, value);
    }
    ~ScopedDebrisSetting() { Varn::Config::Instance()->Set(m_key.c_str(), m_old); }

private:
    std::string m_key;
    Varn::UtfString m_old;
};

class DebrisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings the managers read and watch, and the component
        // types the blueprints name.
        m_config = Varn::Config::Acquire();
        Varn::RegisterEntityTypes();
        m_world = m_maker.Make();
        // The default camera at the origin looks along -Z.
        Varn::Math::Transform eye;
        m_camera = m_world->GetGraphicsProxyManager()->CreateCameraProxy(m_world->CreateRootNodeEntity(eye),
                                                                         Varn::UtfString("view"));
        m_world->GetNodeManager()->Update();
    }
    void TearDown() override
    {
        m_world = nullptr;
        m_config = nullptr;
        Varn::Config::Release();
    }

    Tarvik::DebrisManager& debris() { return *m_world->GetDebrisManager(); }

    // A mesh pattern of `parts` physical parts.
    Varn::IntrusivePtr<Tarvik::CachedDestroyPattern> Pattern(uint32_t parts, bool collectable = false,
                                                             float lifetime = -1.0f)
    {
        Tarvik::DestroyComp owner;
        owner.m_spawnCollectableParts = collectable;
        Tarvik::DestroyPattern pattern;
        pattern.m_partPrefix = Varn::IdString("debris/box");
        pattern.m_partLifetime = lifetime;
        pattern.m_explosionType = Tarvik::EXPLOSION_CENTERED;
        pattern.m_explosionMinPower = 10;
        pattern.m_explosionMaxPower = 20;
        const DebrisFiles files("debris/box", parts);
        return Varn::IntrusivePtr<Tarvik::CachedDestroyPattern>(
            new Tarvik::CachedDestroyPattern(owner, pattern, P(0, 0, 0), nullptr, files));
    }

    void Destroy(const Tarvik::CachedDestroyPattern& pattern, const P& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        debris().SpawnDebris(m_world->CreateRootNodeEntity(transform), transform, pattern, true);
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::CameraProxy* m_camera = nullptr;
    const P m_seen{0, 0, -20};
    const P m_unseen{0, 0, 500};
};

TEST_F(DebrisTest, FiveDestructionsSpawnAtOnceAndTheRestWaitForTheUpdate)
{
    const auto pattern = Pattern(1);
    ASSERT_EQ(1u, pattern->m_physicalParts.size());
    for (int i = 0; i < 7; ++i)
        Destroy(*pattern, m_seen);
    EXPECT_EQ(5u, debris().GetOrdinaryParts().size());
    EXPECT_EQ(2u, debris().GetOnScreenQueueSize());

    debris().Update(0.01f, 0.01f, 0);
    EXPECT_EQ(7u, debris().GetOrdinaryParts().size());
    EXPECT_EQ(0u, debris().GetOnScreenQueueSize());
    // The update's two batches count against the frame until the next update.
    for (int i = 0; i < 4; ++i)
        Destroy(*pattern, m_seen);
    EXPECT_EQ(10u, debris().GetOrdinaryParts().size());
    EXPECT_EQ(1u, debris().GetOnScreenQueueSize());
    for (const uint32_t part : debris().GetOrdinaryParts())
        EXPECT_TRUE(m_world->IsEntityAlive(Varn::Entity(part)));
}

TEST_F(DebrisTest, OffScreenOrdinaryPartsAreDroppedWhileEightWaitButCollectablesQueue)
{
    const auto ordinary = Pattern(2);
    const auto collectable = Pattern(2, true);
    for (int i = 0; i < 8; ++i)
        Destroy(*ordinary, m_unseen);
    EXPECT_EQ(8u, debris().GetOffScreenQueueSize());
    EXPECT_TRUE(debris().GetOrdinaryParts().empty()) << "nothing spawns off screen during the frame";
    Destroy(*ordinary, m_unseen);
    EXPECT_EQ(8u, debris().GetOffScreenQueueSize()) << "dropped";
    Destroy(*collectable, m_unseen);
    EXPECT_EQ(9u, debris().GetOffScreenQueueSize()) << "a collectable destruction still queues";

    // Five requests a frame; collectables spawn whole while there is room.
    debris().Update(0.01f, 0.01f, 0);
    EXPECT_EQ(4u, debris().GetOffScreenQueueSize());
    EXPECT_LE(debris().GetOrdinaryParts().size(), 10u);
    for (int frame = 0; frame < 2; ++frame)
        debris().Update(0.01f, 0.01f, 0);
    EXPECT_EQ(0u, debris().GetOffScreenQueueSize());
    EXPECT_EQ(2u, debris().GetCollectableParts().size());
}

TEST_F(DebrisTest, TheDensitysMaximumRetiresTheOldestPartAtTheNextUpdate)
{
    ScopedDebrisSetting density("g_parts_density", "low");
    ASSERT_EQ(10, debris().GetPartMaxNumber());
    EXPECT_FLOAT_EQ(5.0f, debris().GetPartLifetime());
    const auto pattern = Pattern(1);
    for (int i = 0; i < 5; ++i)
        Destroy(*pattern, m_seen);
    debris().Update(0.0f, 0.0f, 0);
    for (int i = 0; i < 5; ++i)
        Destroy(*pattern, m_seen);
    ASSERT_EQ(10u, debris().GetOrdinaryParts().size());
    const Varn::Entity oldest(debris().GetOrdinaryParts().back());
    // A list at its maximum gives up its oldest part.
    debris().Update(0.01f, 0.01f, 0);
    EXPECT_EQ(9u, debris().GetOrdinaryParts().size());
    EXPECT_TRUE(m_world->GetWorldFxManager()->IsDissolving(oldest.id)) << "in view it dissolves";
}

TEST_F(DebrisTest, ExpiredPartsDissolveInViewAndVanishOutOfIt)
{
    const auto pattern = Pattern(1, false, 1.0f);
    Destroy(*pattern, m_seen);
    const Varn::Entity seen(debris().GetOrdinaryParts().front());
    // Off screen only a collectable part is sure to spawn.
    const auto collectable = Pattern(1, true, 1.0f);
    Destroy(*collectable, m_unseen);
    debris().Update(0.0f, 0.0f, 0);
    ASSERT_EQ(1u, debris().GetCollectableParts().size());
    const Varn::Entity unseen(debris().GetCollectableParts().front());
    for (const Tarvik::DebrisManager::Expiry& entry : debris().GetExpiries())
    {
        EXPECT_GE(entry.left, 0.7f);
        EXPECT_LE(entry.left, 1.3f);
    }
    debris().Update(1.5f, 1.5f, 0);
    EXPECT_TRUE(m_world->IsEntityAlive(seen));
    EXPECT_TRUE(m_world->GetWorldFxManager()->IsDissolving(seen.id));
    EXPECT_FALSE(m_world->IsEntityAlive(unseen));
    // Two seconds of dissolve by default.
    m_world->GetWorldFxManager()->UpdateDissolves(1.9f);
    EXPECT_TRUE(m_world->IsEntityAlive(seen));
    m_world->GetWorldFxManager()->UpdateDissolves(0.2f);
    EXPECT_FALSE(m_world->IsEntityAlive(seen));
}

TEST_F(DebrisTest, ACollectablePartLivesAMinuteAndCarriesItsLightUntilCollected)
{
    const auto pattern = Pattern(1, true);
    Destroy(*pattern, m_seen);
    ASSERT_EQ(1u, debris().GetCollectableParts().size());
    ASSERT_EQ(1u, debris().GetExpiries().size());
    EXPECT_NEAR(60.0f, debris().GetExpiries()[0].left, 0.3f + 1e-4f);
    // The light's blueprint is not loaded here: no light, and nothing breaks.
    const uint32_t part = debris().GetCollectableParts().front();
    debris().RemovePart(part);
    EXPECT_TRUE(debris().GetCollectableParts().empty());
    debris().RemoveOrdinaryPart(part);

    debris().SetLightsVisible(2, true);
    EXPECT_EQ(2, debris().GetLightsMask());
    EXPECT_TRUE(debris().GetLightsOn());
    debris().SetLightsVisible(4, true);
    EXPECT_EQ(6, debris().GetLightsMask());
    debris().SetLightsVisible(2, false);
    EXPECT_EQ(4, debris().GetLightsMask());
    EXPECT_TRUE(debris().GetLightsOn());
    debris().SetLightsVisible(4, false);
    EXPECT_FALSE(debris().GetLightsOn());
}

// The build mode of each player lights the collectable parts up in its
// camera's layer: parts made before and while it lights, until the last
// layer lets go.
TEST_F(DebrisTest, CollectablePartsLightUpInTheLayersOfThePlayersThatBuild)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), R"(
EntityBlueprint
{
	name "effects/projectiles_and_trails/debris_light"
	RenderableDescComp
	{
		mesh "cube.mesh"
	}
}
)"));
    const auto pattern = Pattern(1, true);
    Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
    const auto light = [&](size_t index)
    { return proxies.GetRenderableProxy(Varn::Entity(debris().GetLights().at(index).light)); };
    Destroy(*pattern, m_seen);
    ASSERT_EQ(1u, debris().GetLights().size());
    ASSERT_NE(nullptr, light(0));
    EXPECT_EQ(debris().GetCollectableParts().front(), debris().GetLights()[0].part);
    EXPECT_FALSE(light(0)->IsVisible()) << "nobody builds";

    debris().SetLightsVisible(2, true);
    EXPECT_TRUE(light(0)->IsVisible());
    EXPECT_EQ(2u, light(0)->GetVisibilityMask());
    Destroy(*pattern, m_seen);
    ASSERT_EQ(2u, debris().GetLights().size());
    ASSERT_NE(nullptr, light(1));
    EXPECT_TRUE(light(1)->IsVisible()) << "a part made while a player builds lights at once";
    EXPECT_EQ(2u, light(1)->GetVisibilityMask());

    debris().SetLightsVisible(4, true);
    debris().SetLightsVisible(2, false);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(light(i)->IsVisible()) << "the second player still builds";
        EXPECT_EQ(6u, light(i)->GetVisibilityMask());
    }
    debris().SetLightsVisible(4, false);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(light(i)->IsVisible());
        EXPECT_EQ(0u, light(i)->GetVisibilityMask());
    }

    // A collected part takes its light with it.
    const uint32_t part = debris().GetLights()[0].part;
    const Varn::Entity itsLight(debris().GetLights()[0].light);
    debris().RemovePart(part);
    EXPECT_FALSE(m_world->IsEntityAlive(itsLight));
    ASSERT_EQ(1u, debris().GetLights().size());
    EXPECT_NE(part, debris().GetLights()[0].part);
}

TEST_F(DebrisTest, TheSleepLabelsSwitchOnlyWithOneBooleanWord)
{
    Varn::Console& console = Varn::Console::Instance();
    console.Execute("r_draw_part_sleep 1");
    EXPECT_TRUE(debris().GetSleepLabels());
    console.Execute("r_draw_part_sleep");
    EXPECT_TRUE(debris().GetSleepLabels()) << "no argument changes nothing";
    console.Execute("r_draw_part_sleep maybe");
    EXPECT_TRUE(debris().GetSleepLabels());
    console.Execute("r_draw_part_sleep 0");
    EXPECT_FALSE(debris().GetSleepLabels());
}
TEST_F(DebrisTest, AGravityHoleSwallowsACollectablePartThroughTheManagerAndLeavesADeathSlidesPiece)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), R"(
EntityBlueprint
{
	name "swallowing_hole"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "GravityHoleDef"
			{
				tornado_lifetime "10"
				destroy_radius "50"
				gravity_charge
				{
					GravityCharge
					{
						ProgressVec
						{
							Progress
							{
								end_time "1"
								start_radius "20"
								end_radius "20"
							}
						}
					}
				}
			}
		}
	}
}
)"));
    const auto pattern = Pattern(1, true);
    Destroy(*pattern, m_seen);
    ASSERT_EQ(1u, debris().GetCollectableParts().size());
    const Varn::Entity part(debris().GetCollectableParts().front());
    const P at = m_world->GetNode(part)->GetDerivedPosition();

    // The part's body (its mesh is not loaded here), and a piece of the same
    // group beside it, hung on a death slide.
    Varn::Physics& physics = *m_world->GetPhysics();
    const auto body = [&](Varn::Entity entity, const P& where)
    {
        return physics.CreateObject(entity.id, PhysicsTest::MakeBox(1, 1, 1),
                                    Varn::Physics::GroupIdFromName("collectable_debris"),
                                    Varn::PhysicsObject::CREATE_DYNAMIC, physics.GetDefaultMaterial(), where,
                                    Varn::Math::Quaternion<float>(), P(1, 1, 1), 0xFFFFFFFFu);
    };
    m_world->GetBoundsMemMgr()->GetOrCreateBounds(part).SetLocalAabb(
        Varn::Math::Aabb<float>(P(0, 0, 0), P(0.05f, 0.05f, 0.05f)));
    if (physics.GetObject(part.id) == nullptr)
    {
        ASSERT_NE(nullptr, body(part, at));
    }
    Varn::Math::Transform beside;
    beside.position = at + P(1, 0, 0);
    const Varn::Entity piece = m_world->CreateRootNodeEntity(beside);
    Varn::PhysicsObject* object = body(piece, beside.position);
    ASSERT_NE(nullptr, object);
    static VarnTest::SlideBone slide;
    object->bone = &slide;
    m_world->GetBoundsMemMgr()->GetOrCreateBounds(piece).SetLocalAabb(
        Varn::Math::Aabb<float>(P(0, 0, 0), P(0.05f, 0.05f, 0.05f)));

    Varn::Math::Transform placed;
    placed.position = at;
    const Varn::Entity entity =
        m_world->CreateRootEntityFromBlueprint(Varn::HashString("swallowing_hole"), placed, 0);
    auto* hole = static_cast<Tarvik::GravityHole*>(
        m_world->GetBehaviourManager()->FindBehaviour(entity.id, Varn::HashString("GravityHoleDef")));
    ASSERT_NE(nullptr, hole);
    hole->Update(1.0f);
    hole->Trigger(1);
    for (const auto pass : {Tarvik::World::EnginePass::NODE, Tarvik::World::EnginePass::BOUNDS,
                            Tarvik::World::EnginePass::OCTREE})
        m_world->RunEnginePass(pass, 0.0f);
    hole->Update(1.0f); // the search
    ASSERT_EQ(1u, hole->m_pullList.size());
    EXPECT_EQ(part.id, hole->m_pullList[0].entity) << "the slide keeps its piece";
    hole->Update(0.016f); // the pull, within the destroy radius
    EXPECT_FALSE(m_world->IsEntityAlive(part));
    EXPECT_TRUE(debris().GetCollectableParts().empty()) << "the manager let go of the swallowed part";
    EXPECT_TRUE(m_world->IsEntityAlive(piece));
    object->bone = nullptr;
}
} // namespace
