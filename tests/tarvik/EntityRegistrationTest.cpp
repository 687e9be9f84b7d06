// labels: unit
// The game world's registration of entities by component mask: what an
// entity made from a blueprint keeps in the store, random blueprints, child
// entities and their teams, blueprint cycles through children, hit boxes,
// physics entity groups, destruction order and the registration of an
// entity whose components are already in the store.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"

#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/WorldRegistration.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <set>
#include <string>
#include <vector>

namespace
{
using VarnTest::Hash;
using VarnTest::IndexOf;
using VarnTest::MaskOf;

const char* const BLUEPRINTS = R"(
EntityBlueprint
{
	name "plain"
	TeamComp
	{
		team "3"
	}
	TypeComp
	{
		type "ground_unit|tower"
	}
	AIComp
	{
	}
}
EntityBlueprint
{
	name "soldier"
	HealthComp
	{
		health "40"
		max_health "50"
	}
	TypeComp
	{
		type "ground_unit"
	}
	MarkerComp
	{
	}
}
EntityBlueprint
{
	name "pick_plain"
	RandomBlueprintComp
	{
		Blueprints
		{
			Blueprint
			{
				blueprint "plain"
			}
		}
	}
}
EntityBlueprint
{
	name "pick_random"
	RandomBlueprintComp
	{
		Blueprints
		{
			Blueprint
			{
				blueprint "pick_plain"
			}
		}
	}
}
EntityBlueprint
{
	name "pick_nothing"
	RandomBlueprintComp
	{
	}
}
EntityBlueprint
{
	name "pick_unknown"
	RandomBlueprintComp
	{
		Blueprints
		{
			Blueprint
			{
				blueprint "no_such_blueprint"
			}
		}
	}
}
EntityBlueprint
{
	name "squad"
	TeamComp
	{
		team "2"
	}
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "plain"
				offset "1 0 0"
			}
			ChildDesc
			{
				blueprint "soldier"
			}
			ChildDesc
			{
				blueprint "plain"
				bone "no_skeleton_here"
			}
		}
	}
}
EntityBlueprint
{
	name "neutral_squad"
	TeamComp
	{
		team "0"
	}
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "plain"
			}
		}
	}
}
EntityBlueprint
{
	name "sparks"
	ParticleDescComp
	{
		name "sparks"
	}
}
EntityBlueprint
{
	name "cycle_a"
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "cycle_b"
			}
		}
	}
}
EntityBlueprint
{
	name "cycle_b"
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "cycle_a"
			}
		}
	}
}
)";

class EntityRegistrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_game.Make();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), BLUEPRINTS));
        m_state = m_world->GetEntitiesState();
        m_ai = new Tarvik::AISystem(m_world.get());
        m_world->SetAISystem(m_ai.get());
    }
    void TearDown() override { m_world->SetAISystem(nullptr); }

    Varn::Entity Make(const char* blueprint, uint64_t exclude = 0)
    {
        return m_world->CreateRootEntityFromBlueprint(Hash(blueprint), Varn::Math::Transform(), exclude);
    }
    std::string BlueprintOf(Varn::Entity entity) const
    {
        const Varn::BlueprintComp* named = m_state->Get<Varn::BlueprintComp>(entity);
        return named != nullptr ? named->m_blueprint.c_str() : "(none)";
    }
    std::vector<Varn::Entity> Owned(Varn::Entity owner) const
    {
        Varn::Vector<Varn::Entity> owned;
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(owner, owned, true);
        return std::vector<Varn::Entity>(owned.begin(), owned.end());
    }

    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
    Varn::IntrusivePtr<Tarvik::AISystem> m_ai;
};

TEST_F(EntityRegistrationTest, UnmanagedComponentsAreCopiedWithTheBlueprintName)
{
    const Varn::Entity plain = Make("plain");
    EXPECT_EQ(MaskOf<Tarvik::TeamComp>() | MaskOf<Tarvik::TypeComp>() | MaskOf<Tarvik::AIComp>() |
                  MaskOf<Varn::BlueprintComp>(),
              m_state->GetComponentMask(plain));
    EXPECT_EQ("plain", BlueprintOf(plain));
    EXPECT_EQ(3u, m_state->Get<Tarvik::TeamComp>(plain)->m_team);
    EXPECT_NE(nullptr, m_world->GetNode(plain));
    // The AIComp made it an AI entity.
    EXPECT_TRUE(m_ai->GetRegistered().Contains(plain.id));

    // Excluded types stay out, BlueprintComp included.
    const Varn::Entity bare = Make("plain", MaskOf<Varn::BlueprintComp>() | MaskOf<Tarvik::TeamComp>());
    EXPECT_EQ(MaskOf<Tarvik::TypeComp>() | MaskOf<Tarvik::AIComp>(), m_state->GetComponentMask(bare));
}

TEST_F(EntityRegistrationTest, ManagedComponentsGoToTheirManagers)
{
    VarnTest::CallTrace trace;
    const Varn::Entity soldier = Make("soldier");
    // Health and marker are managed: not in the store, but registered.
    EXPECT_EQ(MaskOf<Tarvik::TypeComp>() | MaskOf<Varn::BlueprintComp>(), m_state->GetComponentMask(soldier));
    ASSERT_NE(nullptr, m_world->FindHealth(soldier));
    EXPECT_FLOAT_EQ(40.0f, m_world->FindHealth(soldier)->m_health);
    EXPECT_TRUE(trace.Has("HudManager.blueprint MarkerComp " + std::to_string(soldier.id)));
    // Health and a type: a unit for the turrets and the AI.
    EXPECT_EQ(std::vector<uint32_t>{soldier.id},
              std::vector<uint32_t>(m_world->GetTurretManager()->GetHealthTypeEntities().begin(),
                                    m_world->GetTurretManager()->GetHealthTypeEntities().end()));
    EXPECT_EQ(1u, m_ai->GetUnits().size());
}

TEST_F(EntityRegistrationTest, UnknownAndBrokenBlueprintsLeaveOnlyTheNode)
{
    struct Case
    {
        const char* blueprint;
        const char* logged;
    };
    const Case cases[] = {{"no_such_blueprint", "no entity blueprint"},
                          {"pick_nothing", "has an empty RandomBlueprintComp"},
                          {"pick_unknown", "picked the unknown blueprint no_such_blueprint"}};
    for (const Case& c : cases)
    {
        LogCapture logs;
        const Varn::Entity entity = Make(c.blueprint);
        EXPECT_NE(nullptr, m_world->GetNode(entity)) << c.blueprint;
        EXPECT_EQ(0u, m_state->GetComponentMask(entity)) << c.blueprint;
        EXPECT_NE(std::string::npos, logs.Take().find(c.logged)) << c.blueprint;
    }
}

TEST_F(EntityRegistrationTest, RandomBlueprintIsChosenOnce)
{
    EXPECT_EQ("plain", BlueprintOf(Make("pick_plain")));
    // The pick is itself random: it is used as it is, without a second choice.
    const Varn::Entity twice = Make("pick_random");
    EXPECT_EQ("pick_plain", BlueprintOf(twice));
    EXPECT_EQ(0u, m_state->GetComponentMask(twice) & MaskOf<Tarvik::TeamComp>());
}

TEST_F(EntityRegistrationTest, ChildrenAreOwnedAndTakeTheParentsTeam)
{
    const uint32_t groupsBefore = Tarvik::World::GetPhysicsEntityGroupCounter();
    const Varn::Entity squad = Make("squad");
    const std::vector<Varn::Entity> children = Owned(squad);
    ASSERT_EQ(3u, children.size());
    EXPECT_EQ(0u, m_state->GetComponentMask(squad) & MaskOf<Tarvik::ChildDescComp>());
    EXPECT_EQ("plain", BlueprintOf(children[0]));
    EXPECT_EQ("soldier", BlueprintOf(children[1]));
    for (const Varn::Entity child : children)
    {
        ASSERT_NE(nullptr, m_state->Get<Tarvik::TeamComp>(child));
        EXPECT_EQ(2u, m_state->Get<Tarvik::TeamComp>(child)->m_team);
        // Without a skeleton the bone child is a plain child node.
        ASSERT_NE(nullptr, m_world->GetNode(child));
        EXPECT_EQ(m_world->GetNode(squad), m_world->GetNode(child)->m_parent);
    }
    // The first child sits at its offset from the parent.
    EXPECT_FLOAT_EQ(1.0f, m_world->GetNode(children[0])->GetDerivedPosition().x);
    // An owner: a new physics entity group, recorded for it.
    EXPECT_EQ(groupsBefore + 1, Tarvik::World::GetPhysicsEntityGroupCounter());
    EXPECT_EQ(groupsBefore + 1, m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetEntityGroup(squad));

    // A team of 0 leaves the children's own team.
    const std::vector<Varn::Entity> neutral = Owned(Make("neutral_squad"));
    ASSERT_EQ(1u, neutral.size());
    EXPECT_EQ(3u, m_state->Get<Tarvik::TeamComp>(neutral[0])->m_team);
    // Owning nothing hands out no group.
    const uint32_t groups = Tarvik::World::GetPhysicsEntityGroupCounter();
    Make("plain");
    EXPECT_EQ(groups, Tarvik::World::GetPhysicsEntityGroupCounter());
}

TEST_F(EntityRegistrationTest, ChildCycleIsCutWithALogLine)
{
    LogCapture logs;
    const Varn::Entity a = Make("cycle_a");
    const std::vector<Varn::Entity> owned = Owned(a);
    ASSERT_EQ(1u, owned.size());
    EXPECT_EQ("cycle_b", BlueprintOf(owned[0]));
    EXPECT_NE(std::string::npos, logs.Take().find("leads back to an entity being made"));
}

TEST_F(EntityRegistrationTest, DestroyingAnOwnerDestroysItsChildrenFirst)
{
    VarnTest::CallTrace trace;
    const Varn::Entity squad = Make("squad");
    const std::vector<Varn::Entity> children = Owned(squad);
    m_world->DestroyEntity(squad);
    std::vector<std::string> expected;
    for (const Varn::Entity child : children)
        expected.push_back("EffectManager.RemoveEntityEffects " + std::to_string(child.id));
    expected.push_back("EffectManager.RemoveEntityEffects " + std::to_string(squad.id));
    EXPECT_EQ(expected, trace.Matching("EffectManager.RemoveEntityEffects"));
    for (const Varn::Entity child : children)
        EXPECT_FALSE(m_world->IsEntityAlive(child));
    EXPECT_FALSE(m_world->IsEntityAlive(squad));
}

TEST_F(EntityRegistrationTest, RegisterEntityMovesHealthAndKeepsMarkerAndTower)
{
    VarnTest::CallTrace trace;
    const Varn::Entity entity = m_world->CreateEntity();
    m_state->GetOrAdd<Tarvik::HealthComp>(entity)->m_health = 7.0f;
    m_state->GetOrAdd<Tarvik::MarkerComp>(entity);
    m_state->GetOrAdd<Tarvik::TowerComp>(entity);
    m_state->GetOrAdd<Tarvik::TypeComp>(entity);
    m_state->GetOrAdd<Varn::NodeCullerComp>(entity);
    m_world->RegisterEntity(entity, nullptr);

    const uint64_t mask = m_state->GetComponentMask(entity);
    EXPECT_NE(0u, mask & MaskOf<Tarvik::MarkerComp>());
    EXPECT_NE(0u, mask & MaskOf<Tarvik::TowerComp>());
    EXPECT_EQ(0u, mask & MaskOf<Tarvik::HealthComp>());
    ASSERT_NE(nullptr, m_world->FindHealth(entity));
    EXPECT_FLOAT_EQ(7.0f, m_world->FindHealth(entity)->m_health);
    EXPECT_NE(nullptr, m_world->GetNode(entity));
    EXPECT_TRUE(trace.Has("TurretManager.AddTarget " + std::to_string(entity.id)));
    EXPECT_TRUE(trace.Has("TowerManager.store TowerComp " + std::to_string(entity.id)));
    // No node culler system is set: tolerated.
    EXPECT_EQ(1u, m_ai->GetUnits().size());
}

// A particle system that the entity's store and its blueprint both name is
// shown once, not by two systems on the same spot; one that only the
// blueprint names comes from the blueprint.
TEST_F(EntityRegistrationTest, AParticleSystemOfTheStoreAndTheBlueprintIsShownOnce)
{
    const Varn::EntityBlueprint* blueprint = m_game.GetBlueprints()->Find(Varn::UtfString("sparks"));
    ASSERT_NE(nullptr, blueprint);
    const Varn::Vector<Varn::ParticleRenderableProxy*>& proxies =
        m_world->GetGraphicsProxyManager()->GetParticleProxies();
    const size_t before = proxies.size();
    const Varn::Entity stored = m_world->CreateEntity();
    m_state->GetOrAdd<Varn::ParticleDescComp>(stored)->m_name = Varn::IdString("sparks");
    m_world->RegisterEntity(stored, blueprint);
    EXPECT_EQ(before + 1, proxies.size());

    const Varn::Entity bare = m_world->CreateEntity();
    m_world->RegisterEntity(bare, blueprint);
    EXPECT_EQ(before + 2, proxies.size());
}

TEST(HitBoxTest, MeshesAreNamedAfterTheBonesUntilTheFirstMissingOne)
{
    Tarvik::AnimatedCollisionComp collision;
    collision.m_skeleton = "units/walker";
    collision.m_collisionGroup = 9;
    collision.m_excludedBones.push_back("tail");
    Varn::Vector<Varn::UtfString> bones;
    bones.push_back("arm");
    bones.push_back("tail");
    bones.push_back("leg");
    // arm_h3 is absent, so arm_h4 is never looked at; no "_c" mesh of arm
    // exists; the excluded tail's are never looked up.
    const std::set<std::string> loaded = {"units/arm_h1.nxs", "units/arm_h2.nxs", "units/arm_h4.nxs",
                                          "units/tail_h1.nxs", "units/leg_c1.nxs"};
    std::vector<std::string> asked;
    Varn::PhysicsDescComp desc;
    const uint32_t added = Tarvik::AddHitBoxObjects(desc, collision, bones, 17,
                                                    [&](const Varn::UtfString& mesh)
                                                    {
                                                        asked.push_back(mesh.c_str());
                                                        return loaded.count(mesh.c_str()) != 0;
                                                    });
    ASSERT_EQ(3u, added);
    ASSERT_EQ(3u, desc.m_objects.size());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(4, desc.m_objects[i].m_createFlags);
        EXPECT_EQ(17, desc.m_objects[i].m_groupId);
        EXPECT_EQ("arm", std::string(desc.m_objects[i].m_associatedBone.c_str()));
        ASSERT_EQ(1u, desc.m_objects[i].m_shapes.size());
    }
    EXPECT_EQ(9, desc.m_objects[2].m_groupId);
    EXPECT_EQ("leg", std::string(desc.m_objects[2].m_associatedBone.c_str()));
    EXPECT_EQ((std::vector<std::string>{"units/arm_h1.nxs", "units/arm_h2.nxs", "units/arm_h3.nxs",
                                        "units/leg_h1.nxs", "units/arm_c1.nxs", "units/leg_c1.nxs",
                                        "units/leg_c2.nxs"}),
              asked);

    // A skeleton name without "/" is the folder itself.
    collision.m_skeleton = "walker";
    asked.clear();
    Varn::PhysicsDescComp none;
    Tarvik::AddHitBoxObjects(none, collision, bones, 17,
                             [&](const Varn::UtfString& mesh)
                             {
                                 asked.push_back(mesh.c_str());
                                 return false;
                             });
    EXPECT_EQ("walker/arm_h1.nxs", asked.front());
}
} // namespace
