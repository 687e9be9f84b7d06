// labels: unit
// Trees read from blueprints: the crown's spring (its period, stiffer burned
// and influenced trees, the break), shockwaves, units that run into a tree,
// the fall and its push, fire and its spread, influence, the materials by
// state and the destroy request.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Tree.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using TreeV3 = Varn::Math::Vector3<float>;

const char* const TREE_TEST_BLUEPRINTS = R"(
EntityBlueprint
{
	name "pine"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "TreeDef"
			{
				mesh_prefix "trees/pine"
				material_prefix "pine"
				influenced_mesh_change_delay "2"
				bird_emission_probability "0"
			}
		}
	}
	NodeCullerComp
	{
		cost_type "tree_small"
		size "1"
	}
	EffectDescComp
	{
		Effects
		{
			EffectDesc
			{
				group "fire"
				RandomEffectVec
				{
					RandomEffect
					{
						blueprint "tree_fire"
					}
				}
			}
		}
	}
	PhysicsDescComp
	{
		objects
		{
			PhysicsObjectDesc
			{
				group_id "world"
				type "static"
				Shapes
				{
					PhysicsShape "PhysicsBoxShape"
					{
						x "0.5"
						y "0.5"
						z "5"
					}
				}
			}
		}
	}
}
EntityBlueprint
{
	name "painted_pine"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "TreeDef"
			{
				mesh_prefix "trees/pine"
				material_prefix "pine"
			}
		}
	}
}
EntityBlueprint
{
	name "tree_fire"
}
EntityBlueprint
{
	name "crusher"
	MovementComp
	{
		MovementIgnoreTypes
		{
			MovementDestroy
			{
				type "prop_small|tree_small"
				cost "10|10"
			}
		}
	}
}
EntityBlueprint
{
	name "walker"
	MovementComp
	{
		MovementIgnoreTypes
		{
			MovementDestroy
			{
				type "prop_small"
				cost "10"
			}
		}
	}
}
)";

class TreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The blueprints' physics shapes are read by the types this registers.
        Varn::RegisterEntityTypes();
        Varn::Physics::RegisterMaterialName(Varn::UtfString("tree"));
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), TREE_TEST_BLUEPRINTS));
        m_world = m_maker.Make();
    }

    // A tree 10 high standing at the position, at rest.
    Tarvik::Tree* Plant(const char* blueprint, const TreeV3& at = TreeV3(0, 0, 0))
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity made =
            m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
        m_world->GetBoundsMemMgr()->GetOrCreateBounds(made).SetLocalAabb(
            Varn::Math::Aabb<float>(TreeV3(0, 0, 5), TreeV3(0.5f, 0.5f, 5)));
        Tarvik::Tree* tree = static_cast<Tarvik::Tree*>(
            m_world->GetBehaviourManager()->FindBehaviour(made.id, Varn::HashString("TreeDef")));
        if (tree != nullptr)
        {
            // As the level's load resolves it: the mesh and material ids.
            tree->GetDefinition()->Resolve();
            tree->OnRestore(); // takes the height of the bounds set above
            tree->m_tipDisplacement = TreeV3(0, 0, 0);
            tree->m_tipVelocity = TreeV3(0, 0, 0);
        }
        return tree;
    }

    Varn::Entity Spawn(const char* blueprint, const TreeV3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
    }

    size_t Listed(Tarvik::BehaviourManager::TreeStep step) const
    {
        return m_world->GetBehaviourManager()->GetTreeRecords(step).size();
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(TreeTest, ATipDisplacedByHalfSwingsWithAPeriodOfAboutTwoSecondsAndDecaysSlowly)
{
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    EXPECT_FLOAT_EQ(10.0f, tree->m_treeHeight);
    tree->m_tipDisplacement = TreeV3(0.5f, 0, 0);
    const float dt = 0.001f;
    std::vector<float> upCrossings;
    float previous = tree->m_tipDisplacement.x;
    float peak = 0.0f;
    for (int32_t i = 1; i <= 4200; ++i)
    {
        tree->UpdateSpring(dt);
        const float x = tree->m_tipDisplacement.x;
        if (previous < 0.0f && x >= 0.0f)
            upCrossings.push_back(i * dt);
        if (i * dt > 1.5f && i * dt < 2.5f)
            peak = std::max(peak, x);
        previous = x;
    }
    ASSERT_EQ(2u, upCrossings.size());
    EXPECT_NEAR(2.0f * 3.14159265f / std::sqrt(10.0f), upCrossings[1] - upCrossings[0], 0.01f);
    EXPECT_LT(peak, 0.5f);
    EXPECT_GT(peak, 0.45f) << "damping 0.1 takes only a little per swing";
    EXPECT_FALSE(tree->IsFallen());
}

TEST_F(TreeTest, BurnedTreesAreFiveAndInfluencedTreesTenTimesStifferAndMoreDamped)
{
    struct Case
    {
        uint16_t flags;
        float scale;
    };
    const Case cases[] = {{0, 1.0f},
                          {Tarvik::Tree::FLAG_BURNED, 5.0f},
                          {Tarvik::Tree::FLAG_INFLUENCED, 10.0f},
                          {Tarvik::Tree::FLAG_BURNED | Tarvik::Tree::FLAG_INFLUENCED, 5.0f}};
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    for (const Case& c : cases)
    {
        tree->m_treeFlags = c.flags;
        tree->m_tipDisplacement = TreeV3(0.2f, 0, 0);
        tree->m_tipVelocity = TreeV3(1.0f, 0, 0);
        tree->UpdateSpring(0.01f);
        // a = -k d - c v with k = 10 s and c = 0.1 s.
        const float expected = 1.0f + 0.01f * (-10.0f * c.scale * 0.2f - 0.1f * c.scale * 1.0f);
        EXPECT_NEAR(expected, tree->m_tipVelocity.x, 1e-5f) << c.flags;
        EXPECT_NEAR(0.2f + 0.01f * expected, tree->m_tipDisplacement.x, 1e-6f) << c.flags;
    }
}

TEST_F(TreeTest, BentBeyondTheThresholdTheTreeFallsAndIsPushedForFiftyMilliseconds)
{
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    const Varn::Entity entity(tree->GetEntity());
    ASSERT_NE(nullptr, m_world->GetPhysics()->GetObject(entity.id));
    tree->m_tipDisplacement = TreeV3(0, 1.2f, 0);
    tree->m_tipVelocity = TreeV3(0, 3.0f, 4.0f);
    LogCapture log;
    tree->UpdateSpring(0.01f);
    EXPECT_NE(std::string::npos, log.Take().find("falls"));
    ASSERT_TRUE(tree->IsFallen());
    // |v| * mass * scale + falling force, times the push scale, along the bend.
    EXPECT_FLOAT_EQ(105.0f * 799.99994f, tree->m_fallPush.y);
    EXPECT_FLOAT_EQ(0.0f, tree->m_fallPush.x);
    EXPECT_EQ(1u, Listed(Tarvik::BehaviourManager::TREE_FALLEN));
    EXPECT_TRUE(tree->m_rootMade);
    Varn::PhysicsObject* body = m_world->GetPhysics()->GetObject(entity.id);
    ASSERT_NE(nullptr, body);
    EXPECT_NE(0, body->GetCreateFlags() & Varn::PhysicsObject::CREATE_DYNAMIC);
    EXPECT_FLOAT_EQ(100.0f, body->GetMass());

    // The first step pushes with no force (no time has passed), later ones
    // until 0.05 s have gone by.
    tree->PushFallen(0.02f);
    EXPECT_EQ(TreeV3(0, 0, 0), body->GetLinearVelocity());
    tree->PushFallen(0.02f);
    EXPECT_GT(body->GetLinearVelocity().y, 0.0f);
    tree->PushFallen(0.02f); // at 0.04 s: the last push
    EXPECT_FLOAT_EQ(0.06f, tree->m_fallPushTime);
    tree->PushFallen(0.02f);
    EXPECT_FLOAT_EQ(0.06f, tree->m_fallPushTime) << "past 0.05 s nothing more";

    // A fallen tree cannot fall again, nor be shaken.
    tree->Fall(TreeV3(1, 0, 0), 5.0f);
    EXPECT_FLOAT_EQ(105.0f * 799.99994f, tree->m_fallPush.y);
    const TreeV3 velocity = tree->m_tipVelocity;
    tree->OnShockwave(TreeV3(5, 0, 0), 10.0f, 20.0f);
    EXPECT_EQ(velocity, tree->m_tipVelocity);
}

TEST_F(TreeTest, AFallenTreesTipBlendsToZeroAsTheTrunkReachesTheHorizontal)
{
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    tree->m_treeFlags = Tarvik::Tree::FLAG_FALLEN;
    tree->m_restDisplacement = TreeV3(0.8f, 0, 0);
    Varn::Node* node = m_world->GetNode(Varn::Entity(tree->GetEntity()));
    ASSERT_NE(nullptr, node);
    const struct
    {
        float degrees;
        float expected;
    } tilts[] = {{0.0f, 0.8f}, {45.0f, 0.4f}, {90.0f, 0.0f}, {120.0f, 0.0f}};
    for (const auto& tilt : tilts)
    {
        const float half = tilt.degrees * 3.14159265f / 360.0f;
        node->SetOrientation(Varn::Math::Quaternion<float>(std::cos(half), 0, std::sin(half), 0));
        node->UpdateAndGetDerivedOrientation();
        tree->UpdateSpring(0.01f);
        EXPECT_NEAR(tilt.expected, tree->m_tipDisplacement.x, 1e-4f) << tilt.degrees;
    }
}

TEST_F(TreeTest, AShockwaveFiveFromTheTrunkAddsSevenAndAHalfAwayFromItsCentre)
{
    Tarvik::Tree* tree = Plant("pine", TreeV3(10, 10, 0));
    ASSERT_NE(nullptr, tree);
    const struct
    {
        TreeV3 centre;
        TreeV3 added;
    } cases[] = {
        {TreeV3(15, 10, 0), TreeV3(-7.5f, 0, 0)},
        {TreeV3(10, 5, 0), TreeV3(0, 7.5f, 0)},
        {TreeV3(30, 10, 0), TreeV3(0, 0, 0)}, // 20 away: the rim adds nothing
        {TreeV3(40, 10, 0), TreeV3(0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        tree->m_tipVelocity = TreeV3(0, 0, 0);
        tree->OnShockwave(c.centre, 10.0f, 20.0f);
        EXPECT_NEAR(c.added.x, tree->m_tipVelocity.x, 1e-4f);
        EXPECT_NEAR(c.added.y, tree->m_tipVelocity.y, 1e-4f);
    }
    EXPECT_EQ(1u, Listed(Tarvik::BehaviourManager::TREE_ACTIVE));
}

TEST_F(TreeTest, OnlyAUnitThatDestroysTheTreesCostTypeKnocksItOver)
{
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    const Varn::Entity walker = Spawn("walker", TreeV3(-3, 0, 0));
    tree->OnContact(0, walker.id, 0, TreeV3(), TreeV3(), TreeV3());
    EXPECT_FALSE(tree->IsFallen());
    const Varn::Entity crusher = Spawn("crusher", TreeV3(-3, 0, 0));
    tree->OnContact(0, crusher.id, 0, TreeV3(), TreeV3(), TreeV3());
    ASSERT_TRUE(tree->IsFallen());
    EXPECT_FLOAT_EQ(100.0f * 799.99994f, tree->m_fallPush.x) << "away from the unit, with the falling force";
}

TEST_F(TreeTest, ATreeWithoutABodyLogsAndOnlySways)
{
    Tarvik::Tree* tree = Plant("painted_pine");
    ASSERT_NE(nullptr, tree);
    ASSERT_EQ(nullptr, m_world->GetPhysics()->GetObject(tree->GetEntity()));
    tree->m_tipDisplacement = TreeV3(2.0f, 0, 0);
    LogCapture log;
    tree->UpdateSpring(0.01f);
    EXPECT_NE(std::string::npos, log.Take().find("does not fall"));
    EXPECT_FALSE(tree->IsFallen());
    EXPECT_LT(tree->m_tipDisplacement.x, 2.0f) << "the spring still pulls it back";
}

TEST_F(TreeTest, FireDamageIgnitesEveryTimeAndProbableFireAboutOneInFive)
{
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    for (const uint16_t flags : {uint16_t(0), Tarvik::Tree::FLAG_FALLEN})
    {
        tree->m_treeFlags = flags;
        tree->OnDamageEvent(5.0f, Varn::IdString("fire"), 0);
        EXPECT_NE(0, tree->m_treeFlags & Tarvik::Tree::FLAG_BURNING) << flags;
        EXPECT_FLOAT_EQ(12.0f, tree->m_burnTimer);
        EXPECT_FLOAT_EQ(4.0f, tree->m_changeMeshTimer);
    }
    EXPECT_TRUE(
        m_world->GetEffectManager()->HasEffect(Varn::Entity(tree->GetEntity()), Varn::IdString("tree_fire")));
    EXPECT_EQ(1u, Listed(Tarvik::BehaviourManager::TREE_BURNING));
    EXPECT_EQ(1u, Listed(Tarvik::BehaviourManager::TREE_MESH_CHANGE));

    // Burning, burned or influenced trees do not catch fire again; other
    // damage types never set one alight.
    for (const uint16_t flags : {Tarvik::Tree::FLAG_BURNED, Tarvik::Tree::FLAG_INFLUENCED})
    {
        tree->m_treeFlags = flags;
        tree->OnDamageEvent(5.0f, Varn::IdString("fire"), 0);
        EXPECT_EQ(flags, tree->m_treeFlags);
    }
    tree->m_treeFlags = 0;
    tree->OnDamageEvent(5.0f, Varn::IdString("bullet"), 0);
    EXPECT_EQ(0, tree->m_treeFlags);

    int32_t lit = 0;
    for (int32_t i = 0; i < 2000; ++i)
    {
        tree->m_treeFlags = 0;
        tree->OnDamageEvent(1.0f, Varn::IdString(i % 2 == 0 ? "fire_probable" : "wreck_explosion"), 0);
        lit += (tree->m_treeFlags & Tarvik::Tree::FLAG_BURNING) != 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 300);
    EXPECT_LT(lit, 500);
}

TEST_F(TreeTest, ABurningTreeSpreadsOnceForEveryWholePeriodGatheredAndEndsBurned)
{
    Tarvik::Tree* tree = Plant("pine");
    Tarvik::Tree* neighbour = Plant("pine", TreeV3(2, 0, 0));
    ASSERT_NE(nullptr, tree);
    ASSERT_NE(nullptr, neighbour);
    m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.0f);
    m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
    m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.0f);
    tree->Ignite(1.0f);
    tree->m_spreadFireTimer = 0.1f;
    tree->UpdateFire(1.0f); // 0.1 < 1/3: no spread yet
    EXPECT_FLOAT_EQ(1.1f, tree->m_spreadFireTimer);
    const size_t before = m_world->GetBehaviourManager()->GetArenaUsed();
    tree->UpdateFire(0.01f); // 1.1 s gathered: three periods
    EXPECT_NEAR(0.1f + 0.01f, tree->m_spreadFireTimer, 1e-5f);
    EXPECT_GT(m_world->GetBehaviourManager()->GetArenaUsed(), before) << "fire events were sent";
    // The receiving trees hear of it at the next delivery; the burning one ignores it.
    m_world->GetBehaviourManager()->Update(0.0f);

    tree->m_burnTimer = 0.0f;
    tree->UpdateFire(0.5f);
    EXPECT_EQ(Tarvik::Tree::FLAG_BURNED,
              tree->m_treeFlags & (Tarvik::Tree::FLAG_BURNED | Tarvik::Tree::FLAG_BURNING));
    const float glow = tree->m_glowTimer;
    tree->UpdateFire(0.5f);
    EXPECT_FLOAT_EQ(glow - 0.5f, tree->m_glowTimer) << "the embers fade";
}

// A frequency so high that its period is lost in the timer's precision
// would spread for ever in one step: one step spreads at most its bound and
// drops what it gathered beyond.
TEST_F(TreeTest, ABurningStepSpreadsAtMostItsBound)
{
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.0f);
    m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
    m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.0f);
    tree->Ignite(1.0f);
    // Each spread sends the one event to the tree itself, in its own sphere.
    Tarvik::BehaviourManager& behaviours = *m_world->GetBehaviourManager();
    const size_t eventBytes = (sizeof(Tarvik::SpreadFireEvent) + 15) & ~size_t(15);
    const auto sent = [&] { return behaviours.GetArenaUsed() / eventBytes + behaviours.GetHeapEventCount(); };
    auto* definition = static_cast<Tarvik::TreeDef*>(tree->GetDefinition());
    definition->m_spreadFireFrequency = 10.0f;
    tree->m_spreadFireTimer = 0.35f;
    size_t before = sent();
    tree->UpdateFire(0.01f);
    EXPECT_EQ(3u, sent() - before) << "three whole periods of 0.1 s";

    definition->m_spreadFireFrequency = 100000.0f;
    tree->m_spreadFireTimer = 1.0f;
    before = sent();
    tree->UpdateFire(0.01f);
    EXPECT_EQ(static_cast<size_t>(Tarvik::Tree::MAX_FIRE_SPREADS_PER_STEP), sent() - before);
    EXPECT_FLOAT_EQ(0.01f, tree->m_spreadFireTimer) << "the rest is dropped";
}

// Frequencies are read from blueprints and downloaded content: one that is
// no number, infinite, negative or past a hundred a second is refused.
TEST_F(TreeTest, AnAbsurdSpreadFrequencyIsRefusedWhenTheDefinitionIsRead)
{
    const struct
    {
        const char* text;
        float frequency;
        bool refused;
    } cases[] = {
        {"2.5", 2.5f, false}, {"0", 0.0f, false},   {"100", 100.0f, false}, {"3e8", 3.0f, true},
        {"inf", 3.0f, true},  {"-inf", 3.0f, true}, {"nan", 3.0f, true},    {"-1", 3.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Tarvik::TreeDef definition;
        LogCapture log;
        VarnTest::ReadText(std::string("TreeDef\n{\n\tspread_fire_frequency \"") + c.text + "\"\n}\n",
                           definition);
        const std::string text = log.Take();
        EXPECT_FLOAT_EQ(c.frequency, definition.m_spreadFireFrequency);
        EXPECT_EQ(c.refused, text.find("spread_fire_frequency") != std::string::npos) << text;
    }
}

TEST_F(TreeTest, InfluenceTurnsATreeInfluencedAndItsEndLeavesItBurned)
{
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    // Ending an influence that never began only refreshes the material.
    tree->OnInfluenceEvent(TreeV3(), false);
    EXPECT_EQ(0, tree->m_treeFlags);
    tree->OnInfluenceEvent(TreeV3(), true);
    EXPECT_EQ(Tarvik::Tree::FLAG_INFLUENCED, tree->m_treeFlags);
    EXPECT_FLOAT_EQ(2.0f, tree->m_changeMeshTimer);
    tree->OnInfluenceEvent(TreeV3(), false);
    EXPECT_EQ(Tarvik::Tree::FLAG_BURNED, tree->m_treeFlags);
    tree->RemoveRoot();
    tree->OnInfluenceEvent(TreeV3(), true);
    EXPECT_EQ(Tarvik::Tree::FLAG_BURNED | Tarvik::Tree::FLAG_ROOT_REMOVED, tree->m_treeFlags)
        << "a tree whose root was removed ignores influence";
}

TEST_F(TreeTest, TheMaterialFollowsTheState)
{
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    const struct
    {
        uint16_t flags;
        float changeTimer;
        const char* material;
    } cases[] = {
        {0, -1.0f, "pine"},
        {Tarvik::Tree::FLAG_BURNING, 2.0f, "pine"},
        {Tarvik::Tree::FLAG_BURNING, 0.0f, "pine_burned"},
        {Tarvik::Tree::FLAG_BURNED, 3.0f, "pine_burned"},
        {Tarvik::Tree::FLAG_BURNED | Tarvik::Tree::FLAG_INFLUENCED, -1.0f, "pine_influenced"},
    };
    for (const auto& c : cases)
    {
        tree->m_treeFlags = c.flags;
        tree->m_changeMeshTimer = c.changeTimer;
        EXPECT_EQ(Varn::IdString(c.material), tree->GetMaterialByState()) << c.flags << " " << c.changeTimer;
    }
}

// The renderer draws a renderable without its own "cGlowFactor" with the
// effects' neutral 1: every tree writes its own, 0 unless its embers glow.
TEST_F(TreeTest, EveryTreeWritesItsGlowAndOnlyABurnedOneGlows)
{
    Tarvik::Tree* tree = Plant("pine");
    ASSERT_NE(nullptr, tree);
    Varn::RenderableProxy* proxy =
        m_world->GetGraphicsProxyManager()->CreateMeshProxy(Varn::Entity(tree->GetEntity()), Varn::IdString("pine.mesh"));
    ASSERT_NE(nullptr, proxy);
    const auto glow = [proxy]() -> float
    {
        uint32_t count = 0;
        const float* value = proxy->GetCustomParams().Find(0xFF, Varn::IdString("cGlowFactor").GetValue(), count);
        return value != nullptr && count == 1 ? *value : -1.0f;
    };
    const struct
    {
        uint16_t flags;
        float glowTimer;
        float expected;
    } cases[] = {
        {0, 0.0f, 0.0f},
        {Tarvik::Tree::FLAG_BURNING, 12.0f, 0.0f},
        {Tarvik::Tree::FLAG_BURNED, 6.0f, 0.5f},
        {Tarvik::Tree::FLAG_BURNED, 30.0f, 1.0f},
        {Tarvik::Tree::FLAG_BURNED, -1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        tree->m_treeFlags = c.flags;
        tree->m_glowTimer = c.glowTimer;
        tree->SetProxyConstants(*proxy);
        EXPECT_FLOAT_EQ(c.expected, glow()) << c.flags << " " << c.glowTimer;
    }
}

TEST_F(TreeTest, DestroyingWritesTheVariantAndByteZeroOnlyForGravity)
{
    Varn::EventManager* events = m_world->GetEventManager();
    const struct
    {
        const char* kind;
        uint16_t flags;
        const char* variant;
        uint32_t byte;
    } cases[] = {{"gravity", 0, "default", 0},
                 {"explosion", Tarvik::Tree::FLAG_BURNED, "burned", 2},
                 {"fire", Tarvik::Tree::FLAG_INFLUENCED, "influenced", 2}};
    for (const auto& c : cases)
    {
        Tarvik::Tree* tree = Plant("pine");
        ASSERT_NE(nullptr, tree);
        tree->m_treeFlags = c.flags;
        events->Clear(Tarvik::DestroyRequestRecord::CHANNEL);
        tree->OnDestroyEvent(Varn::IdString(c.kind));
        tree->OnDestroyEvent(Varn::IdString(c.kind)); // once only
        std::vector<Tarvik::DestroyRequestRecord> written;
        Varn::ForEachEventRecord<Tarvik::DestroyRequestRecord>(
            *events, Tarvik::DestroyRequestRecord::CHANNEL,
            [&written](const Tarvik::DestroyRequestRecord& record) { written.push_back(record); });
        ASSERT_EQ(1u, written.size()) << c.kind;
        EXPECT_EQ(tree->GetEntity(), written[0].entity);
        EXPECT_EQ(Varn::IdString(c.variant).GetValue(), written[0].key) << c.kind;
        EXPECT_EQ(c.byte, written[0].flags & 0xFF) << c.kind;
        EXPECT_NE(0, tree->m_treeFlags & Tarvik::Tree::FLAG_DESTROYED);
        EXPECT_EQ(nullptr, m_world->GetPhysics()->GetObject(tree->GetEntity()));
        EXPECT_TRUE(tree->m_rootMade);
    }
}
} // namespace
