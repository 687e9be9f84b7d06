// labels: unit
// What scripts do with effects through the effect service: attach them at
// once or later by message, attach the groups an entity's blueprint
// declares, detach and destroy them. Blueprint names, entity ids (by their
// generation) and delays are checked: anything else does nothing or answers
// INVALID_ID.
#include <gtest/gtest.h>

#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "varn/app/config/Config.h"
#include "varn/entity/component/ComponentRecords.h"

#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/service/EffectService.h"

#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
const char* const SERVICE_BLUEPRINTS = R"(
EntityBlueprint
{
	name "unit"
	EffectDescComp
	{
		Effects
		{
			EffectDesc
			{
				group "burn"
				RandomEffectVec
				{
					RandomEffect
					{
						blueprint "fx/fire"
					}
				}
			}
			EffectDesc
			{
				group "burn"
				enabled "0"
				RandomEffectVec
				{
				}
			}
			EffectDesc
			{
				group "burn"
				RandomEffectVec
				{
					RandomEffect
					{
						blueprint "fx/smoke"
					}
				}
			}
			EffectDesc
			{
				group "later"
				delay "0.5"
				offset
				{
					x "5"
					y "0"
					z "0"
				}
				RandomEffectVec
				{
					RandomEffect
					{
						blueprint "fx/smoke"
					}
				}
			}
		}
	}
}
EntityBlueprint
{
	name "spawner"
	EffectDescComp
	{
		Effects
		{
			EffectDesc
			{
				group "sparks"
				offset "5 0 0"
				RandomEffectVec
				{
					RandomEffect
					{
						blueprint "fx/spark"
						always_up "1"
					}
				}
			}
			EffectDesc
			{
				group "sparks"
				RandomEffectVec
				{
				}
			}
			EffectDesc
			{
				group "sparks"
				offset "0 0 2"
				RandomEffectVec
				{
					RandomEffect
					{
						blueprint "fx/spark"
					}
				}
			}
			EffectDesc
			{
				group "sparks"
				delay "0.5"
				offset "0 0 9"
				RandomEffectVec
				{
					RandomEffect
					{
						blueprint "fx/spark"
					}
				}
			}
			EffectDesc
			{
				group "beam"
				RandomEffectVec
				{
					RandomEffect
					{
						blueprint "fx/spark"
						bone "wing"
					}
				}
			}
		}
	}
}
EntityBlueprint
{
	name "fx/spark"
}
EntityBlueprint
{
	name "fx/fire"
}
EntityBlueprint
{
	name "fx/smoke"
}
)";

class EffectServiceTest : public VarnTest::LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        // The settings the managers read and watch, and the component
        // types the blueprints name.
        m_config = Varn::Config::Acquire();
        Varn::RegisterEntityTypes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), SERVICE_BLUEPRINTS));
        VarnTest::LuaBridgeFixture::SetUp();
        m_router.RegisterNode(m_world.get());
        m_service = Varn::IntrusivePtr<Tarvik::EffectService>(new Tarvik::EffectService(m_world.get()));
        m_world->RegisterNode(m_service.get());
        Tarvik::EffectService::RegisterLua(*m_manager->GetLua());
        luabind::globals(L())["EffectService"] = m_service.get();
        luabind::globals(L())["INVALID_ID"] = Varn::Entity::INVALID_ID;
        // An entity that names "unit" as its blueprint without having been
        // made from it: none of the blueprint's effects are on it yet.
        m_unit = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        m_world->GetEntitiesState()->GetOrAdd<Varn::BlueprintComp>(m_unit)->m_blueprint = "unit";
        m_world->GetNodeManager()->Update();
        luabind::globals(L())["unit"] = m_unit.id;
        m_router.Update(0.0f);
    }
    void TearDown() override
    {
        m_service = nullptr;
        VarnTest::LuaBridgeFixture::TearDown();
        m_config = nullptr;
        Varn::Config::Release();
    }

    uint32_t Number(const std::string& expression)
    {
        const luabind::object value = Eval("return " + expression);
        return luabind::type(value) == LUA_TNUMBER ? luabind::object_cast<uint32_t>(value) : 12345u;
    }
    uint32_t Count(const char* blueprint)
    {
        return m_world->GetEffectManager()->CountEffects(m_unit, Varn::IdString(blueprint));
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::Cms::Router m_router;
    Varn::IntrusivePtr<Tarvik::EffectService> m_service;
    Varn::Entity m_unit;
};

TEST_F(EffectServiceTest, AttachEffectAnswersTheEffectOrInvalidIdForWhatItCannotUse)
{
    ASSERT_EQ(0u, Count("fx/fire"));
    const uint32_t made = Number("EffectService:AttachEffect(unit, 'fx/fire')");
    EXPECT_TRUE(m_world->IsEntityAlive(Varn::Entity(made)));
    EXPECT_EQ(1u, Count("fx/fire"));
    EXPECT_EQ(1u, Number("EffectService:HasEffect(unit, 'fx/fire') and 1 or 0"));

    const struct
    {
        const char* call;
    } refused[] = {
        {"EffectService:AttachEffect(unit, 'fx/typo')"},
        {"EffectService:AttachEffect(unit, '')"},
        {"EffectService:AttachEffect(unit, 'unit_less')"},
        {"EffectService:AttachEffect(777, 'fx/fire')"},
        // The unit's id with another generation.
        {"EffectService:AttachEffect(unit + 65536, 'fx/fire')"},
        // No skeleton, so no bone.
        {"EffectService:AttachEffect(unit, 'fx/fire', 'wing')"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Varn::Entity::INVALID_ID, Number(c.call)) << c.call;
    EXPECT_EQ(1u, Count("fx/fire"));
}

TEST_F(EffectServiceTest, DelayedAttachmentsArriveByMessageAndNotForADeadEntity)
{
    Run("EffectService:AttachDelayedEffect(unit, 'fx/smoke', 0)");
    EXPECT_EQ(1u, Count("fx/smoke")) << "a delay of 0 attaches in the same call";
    Run("EffectService:AttachDelayedEffect(unit, 'fx/fire', 0.5)");
    EXPECT_EQ(0u, Count("fx/fire"));
    m_router.Update(0.25f);
    EXPECT_EQ(0u, Count("fx/fire"));
    m_router.Update(0.3f);
    EXPECT_EQ(1u, Count("fx/fire"));

    // Made from the blueprint: its enabled descriptions at once, the one
    // with a delay half a second later at the entity's origin (its offset
    // does not travel with the message).
    const Varn::Entity born =
        m_world->CreateRootEntityFromBlueprint(Varn::HashString("unit"), Varn::Math::Transform(), 0);
    Tarvik::EffectManager& manager = *m_world->GetEffectManager();
    EXPECT_EQ(1u, manager.CountEffects(born, Varn::IdString("fx/fire")));
    EXPECT_EQ(1u, manager.CountEffects(born, Varn::IdString("fx/smoke"))) << "the disabled one is left out";
    m_router.Update(0.25f);
    EXPECT_EQ(1u, manager.CountEffects(born, Varn::IdString("fx/smoke")));
    m_router.Update(0.3f);
    ASSERT_EQ(2u, manager.CountEffects(born, Varn::IdString("fx/smoke")));
    const Varn::Node* late = m_world->GetNode(manager.GetEffects(born)->back().entity);
    ASSERT_NE(nullptr, late);
    EXPECT_FLOAT_EQ(0.0f, late->GetPosition().x);

    // A group goes through a message whatever its delay, 0 included.
    Run("EffectService:AttachDelayedEffects(unit, 'burn', 0)");
    EXPECT_EQ(1u, Count("fx/fire"));
    m_router.Update(0.0f);
    EXPECT_EQ(2u, Count("fx/fire"));

    // Not numbers, not at all.
    Run("EffectService:AttachDelayedEffect(unit, 'fx/fire', 0/0)\n"
        "EffectService:AttachDelayedEffect(unit, 'fx/fire', math.huge)\n"
        "EffectService:AttachDelayedEffects(unit, 'burn', -math.huge)");
    m_router.Update(1.0f);
    EXPECT_EQ(2u, Count("fx/fire"));

    Run("EffectService:AttachDelayedEffect(unit, 'fx/fire', 0.5)");
    m_world->DestroyEntity(m_unit);
    m_router.Update(1.0f);
    EXPECT_EQ(nullptr, m_world->GetEffectManager()->GetEffects(m_unit)) << "the entity died meanwhile";
}

TEST_F(EffectServiceTest, AGroupStopsAtAnEmptyPickButTheBehavioursFormGoesOn)
{
    // The second description of "burn" is disabled and empty: the Lua form
    // does not consult the flag and stops there.
    Run("EffectService:AttachEffects(unit, 'burn')");
    EXPECT_EQ(1u, Count("fx/fire"));
    EXPECT_EQ(0u, Count("fx/smoke"));
    const Varn::Vector<Tarvik::EffectManager::Effect>* effects =
        m_world->GetEffectManager()->GetEffects(m_unit);
    ASSERT_NE(nullptr, effects);
    EXPECT_EQ(Varn::IdString("burn"), effects->front().tag);

    const Tarvik::EffectDescComp* descs = m_maker.GetBlueprints()
                                              ->FindByHash(Varn::HashString("unit"))
                                              ->FindComponent<Tarvik::EffectDescComp>();
    ASSERT_NE(nullptr, descs);
    m_service->AttachEffects(m_unit.id, descs->m_effects, Varn::IdString("burn"), Varn::IdString());
    EXPECT_EQ(2u, Count("fx/fire"));
    EXPECT_EQ(1u, Count("fx/smoke")) << "the first and the third";

    // A script naming a dead entity or no blueprint at all is refused quietly.
    Run("EffectService:AttachEffects(777, 'burn')\nEffectService:AttachEffects(unit, 'nothing')");
    EXPECT_EQ(2u, Count("fx/fire"));
}

TEST_F(EffectServiceTest, DetachAndDestroyTakeOnlyWhatTheirNamesMatch)
{
    Run("fire = EffectService:AttachEffect(unit, 'fx/fire')\n"
        "EffectService:AttachEffect(unit, 'fx/fire')\n"
        "smoke = EffectService:AttachEffect(unit, 'fx/smoke')\n"
        "EffectService:AttachEffects(unit, 'burn')");
    ASSERT_EQ(3u, Count("fx/fire"));
    Run("EffectService:DestroyEffectsByAttachment(unit, 'no_such_bone')\n"
        "EffectService:DestroyEffect(unit, 'fx/typo')\n"
        "EffectService:DetachEffect(unit, 'fx/typo')");
    EXPECT_EQ(3u, Count("fx/fire"));

    Run("EffectService:DestroyEffect(unit, 'fx/fire')");
    EXPECT_EQ(2u, Count("fx/fire"));
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(Number("fire")))) << "the older one";
    Run("EffectService:DestroyEffectsByType(unit, 'burn')");
    EXPECT_EQ(1u, Count("fx/fire"));
    Run("EffectService:DetachEffect(unit, 'fx/smoke')");
    EXPECT_EQ(0u, Count("fx/smoke"));
    EXPECT_TRUE(m_world->IsEntityAlive(Varn::Entity(Number("smoke")))) << "a detached effect lives on";
    Run("EffectService:DestroyEffectsByBlueprint(unit, 'fx/fire')");
    EXPECT_EQ(0u, Count("fx/fire"));
}
// A spawner standing at (10, 20, 0), turned a quarter about z, whose
// blueprint has the "sparks" group.
class EffectSpawnTest : public EffectServiceTest
{
protected:
    void SetUp() override
    {
        EffectServiceTest::SetUp();
        Varn::Math::Transform at;
        at.position = Vec3(10.0f, 20.0f, 0.0f);
        at.orientation = Quat(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f));
        m_spawner = m_world->CreateRootNodeEntity(at);
        m_world->GetEntitiesState()->GetOrAdd<Varn::BlueprintComp>(m_spawner)->m_blueprint = "spawner";
        m_world->GetNodeManager()->Update();
        luabind::globals(L())["spawner"] = m_spawner.id;
    }
    using Vec3 = Varn::Math::Vector3<float>;
    using Quat = Varn::Math::Quaternion<float>;

    // The free-standing entities of the blueprint, lowest first, then by x.
    std::vector<Varn::Math::Transform> Spawned(const char* blueprint)
    {
        Varn::Vector<Varn::Entity> all;
        m_world->GetEntitiesState()->GetAllEntities(all);
        std::vector<Varn::Math::Transform> found;
        for (const Varn::Entity entity : all)
        {
            const Varn::BlueprintComp* named = m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(entity);
            const Varn::Node* node = m_world->GetNode(entity);
            if (named != nullptr && node != nullptr && named->m_blueprint == blueprint)
                found.push_back(node->GetTransform());
        }
        std::sort(found.begin(), found.end(),
                  [](const Varn::Math::Transform& a, const Varn::Math::Transform& b) {
                      return a.position.z < b.position.z ||
                             (a.position.z == b.position.z && a.position.x < b.position.x);
                  });
        return found;
    }
    static void ExpectAt(const Varn::Math::Transform& t, const Vec3& p, const char* what)
    {
        EXPECT_NEAR(p.x, t.position.x, 1e-4f) << what;
        EXPECT_NEAR(p.y, t.position.y, 1e-4f) << what;
        EXPECT_NEAR(p.z, t.position.z, 1e-4f) << what;
    }

    Varn::Entity m_spawner;
};

TEST_F(EffectSpawnTest, SpawnEffectStandsFreeAtTheEntityOrAnswersInvalidId)
{
    const uint32_t made = Number("EffectService:SpawnEffect(spawner, 'fx/spark')");
    ASSERT_TRUE(m_world->IsEntityAlive(Varn::Entity(made)));
    EXPECT_FALSE(m_service->HasEffect(m_spawner.id, "fx/spark")) << "not recorded as the spawner's effect";
    const std::vector<Varn::Math::Transform> spawned = Spawned("fx/spark");
    ASSERT_EQ(1u, spawned.size());
    ExpectAt(spawned[0], Vec3(10.0f, 20.0f, 0.0f), "at the spawner");
    EXPECT_NEAR(std::sqrt(0.5f), spawned[0].orientation.z, 1e-4f);

    const char* refused[] = {
        "EffectService:SpawnEffect(spawner, 'fx/typo')",
        "EffectService:SpawnEffect(spawner + 65536, 'fx/spark')",
        "EffectService:SpawnEffect(INVALID_ID, 'fx/spark')",
        "EffectService:SpawnEffect(spawner, 'fx/spark', 'wing')",
        "EffectService:SpawnEffect(spawner, 'fx/spark', '')",
    };
    for (const char* call : refused)
        EXPECT_EQ(Varn::Entity::INVALID_ID, Number(call)) << call;
    EXPECT_EQ(1u, Spawned("fx/spark").size());
}

TEST_F(EffectSpawnTest, AGroupIsPlacedByItsOffsetsSkipsEmptyPicksAndDelaysWithoutOffset)
{
    Run("EffectService:SpawnEffects(spawner, 'sparks')");
    std::vector<Varn::Math::Transform> spawned = Spawned("fx/spark");
    ASSERT_EQ(2u, spawned.size()) << "the empty pick is passed over, the delayed one waits";
    // The offset turns with the spawner; "always_up" keeps its orientation,
    // the other takes the description's (the identity).
    ExpectAt(spawned[0], Vec3(10.0f, 25.0f, 0.0f), "always up");
    EXPECT_NEAR(std::sqrt(0.5f), spawned[0].orientation.z, 1e-4f);
    ExpectAt(spawned[1], Vec3(10.0f, 20.0f, 2.0f), "raised");
    EXPECT_NEAR(1.0f, spawned[1].orientation.w, 1e-4f);

    // The delayed one arrives where the spawner stands by then.
    m_world->GetNode(m_spawner)->SetPosition(Vec3(-4.0f, 0.0f, 0.0f));
    m_world->GetNodeManager()->Update();
    m_router.Update(0.25f);
    EXPECT_EQ(2u, Spawned("fx/spark").size());
    m_router.Update(0.3f);
    spawned = Spawned("fx/spark");
    ASSERT_EQ(3u, spawned.size());
    ExpectAt(spawned[0], Vec3(-4.0f, 0.0f, 0.0f), "delayed");

    // A bone the spawner's missing skeleton lacks, another group, nobody.
    Run("EffectService:SpawnEffects(spawner, 'beam')\n"
        "EffectService:SpawnEffects(spawner, 'none')\n"
        "EffectService:SpawnEffects(777, 'sparks')");
    m_router.Update(1.0f);
    EXPECT_EQ(3u, Spawned("fx/spark").size());
}

TEST_F(EffectSpawnTest, ADelayOfZeroSpawnsAtOnceButTheGroupFormAlwaysPosts)
{
    Run("EffectService:SpawnDelayedEffect(spawner, 'fx/spark', 0)");
    EXPECT_EQ(1u, Spawned("fx/spark").size()) << "in the same call";
    Run("EffectService:SpawnDelayedEffect(spawner, 'fx/spark', 0.5)\n"
        "EffectService:SpawnDelayedEffect(spawner, 'fx/spark', 0/0)\n"
        "EffectService:SpawnDelayedEffect(spawner, 'fx/typo', 0.5)\n"
        "EffectService:SpawnDelayedEffect(spawner, 'fx/spark', 'wing', 0.5)");
    m_router.Update(0.25f);
    EXPECT_EQ(1u, Spawned("fx/spark").size());
    m_router.Update(0.3f);
    EXPECT_EQ(2u, Spawned("fx/spark").size()) << "only the well-formed delayed one";

    Run("EffectService:SpawnDelayedEffects(spawner, 'sparks', 0)");
    EXPECT_EQ(2u, Spawned("fx/spark").size()) << "a group goes through a message, a delay of 0 too";
    m_router.Update(0.0f);
    EXPECT_EQ(4u, Spawned("fx/spark").size());

    // Posted for an entity that dies before it arrives: nothing.
    Run("EffectService:SpawnDelayedEffect(spawner, 'fx/spark', 0.5)");
    m_world->DestroyEntity(m_spawner);
    m_router.Update(1.0f);
    EXPECT_EQ(4u, Spawned("fx/spark").size()) << "neither this one nor the group's delayed one";
}

TEST_F(EffectSpawnTest, AStretchedEntityReachesFromTheFirstEntityToTheSecond)
{
    Varn::Math::Transform there;
    there.position = Vec3(10.0f, 28.0f, 0.0f);
    const Varn::Entity target = m_world->CreateRootNodeEntity(there);
    m_world->GetNodeManager()->Update();
    luabind::globals(L())["target"] = target.id;
    Run("EffectService:SpawnDelayedEffects(spawner, target, 'fx/spark')");
    const std::vector<Varn::Math::Transform> spawned = Spawned("fx/spark");
    ASSERT_EQ(1u, spawned.size());
    ExpectAt(spawned[0], Vec3(10.0f, 20.0f, 0.0f), "from the first");
    EXPECT_NEAR(2.0f, spawned[0].scale.x, 1e-4f) << "8 units apart";
    EXPECT_EQ(1.0f, spawned[0].scale.y);
    EXPECT_EQ(1.0f, spawned[0].scale.z);
    const Vec3 forward = spawned[0].orientation * Vec3(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(1.0f, forward.y, 1e-4f) << "facing the second";
    EXPECT_FALSE(m_service->HasEffect(m_spawner.id, "fx/spark"));

    Run("EffectService:SpawnDelayedEffects(spawner, 777, 'fx/spark')\n"
        "EffectService:SpawnDelayedEffects(spawner, target, 'fx/typo')");
    EXPECT_EQ(1u, Spawned("fx/spark").size());
}
} // namespace
