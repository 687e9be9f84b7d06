// labels: unit
// What scripts do with effects through the effect service: attach them at
// once or later by message, attach the groups an entity's blueprint
// declares, detach and destroy them. Blueprint names, entity ids (by their
// generation) and delays are checked: anything else does nothing or answers
// INVALID_ID.
#include <gtest/gtest.h>

#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/WorldTestSupport.h"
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

#include <string>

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
} // namespace
