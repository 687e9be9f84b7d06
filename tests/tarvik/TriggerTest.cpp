// The trigger behaviour in a game world: its box from the entity's scale,
// the entities of the target types reported as they come in and go out, and
// the ways an entity leaves without a message.
#include <gtest/gtest.h>

#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Trigger.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using VarnTest::Hash;

const char* const TRIGGER_BLUEPRINTS = R"(
EntityBlueprint
{
	name "trigger_box"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "TriggerDef"
			{
				target "trigger_test_ground|trigger_test_air"
			}
		}
	}
}
EntityBlueprint
{
	name "small_thing"
}
)";

class TriggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), TRIGGER_BLUEPRINTS));
        m_world = m_maker.Make();
        m_router->RegisterNode(m_world->GetLuaManager());
        m_world->GetLuaManager()->Varn::Cms::Node::RegisterHandler(
            Varn::GetTypeId<Tarvik::TriggerMsg>(),
            [this](Varn::Cms::Message& message)
            {
                const auto& trigger = static_cast<Tarvik::TriggerMsg&>(message);
                m_messages.push_back((trigger.m_flag == Tarvik::TriggerMsg::FOUND ? "in " : "out ") +
                                     std::to_string(trigger.m_objectId) + " @" +
                                     std::to_string(trigger.m_triggerId));
            });
    }
    void TearDown() override { m_router->UnregisterNode(m_world->GetLuaManager()); }

    Varn::Entity Make(const char* blueprint, const Varn::Math::Vector3<float>& position, float scale = 1.0f)
    {
        Varn::Math::Transform transform;
        transform.position = position;
        transform.scale = Varn::Math::Vector3<float>(scale, scale, scale);
        return m_world->CreateRootEntityFromBlueprint(Hash(blueprint), transform, 0);
    }
    // A small entity (a box 0.1 across) of the named unit type ("" for one without a TypeComp).
    Varn::Entity Unit(const char* type, const Varn::Math::Vector3<float>& position)
    {
        const Varn::Entity unit = Make("small_thing", position);
        m_world->GetBoundsMemMgr()->GetOrCreateBounds(unit).SetLocalAabb(
            Varn::Math::Aabb<float>({0, 0, 0}, {0.05f, 0.05f, 0.05f}));
        if (type[0] != '\0')
            m_world->GetEntitiesState()->GetOrAdd<Tarvik::TypeComp>(unit)->m_types =
                uint64_t(1) << Tarvik::TypeIds::GetId(Varn::UtfString(type));
        return unit;
    }
    // The engine's bounds and octree, the behaviours, then the messages' delivery.
    std::vector<std::string> Step()
    {
        m_world->RunEnginePass(Tarvik::World::EnginePass::ENTITY_EVENTS, 0.1f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.1f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.1f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.1f);
        m_world->GetBehaviourManager()->Events(0);
        m_world->GetBehaviourManager()->Update(0.1f);
        m_router->Update(0.1f);
        return std::move(m_messages);
    }
    static std::string In(Varn::Entity unit, Varn::Entity trigger)
    {
        return "in " + std::to_string(unit.id) + " @" + std::to_string(trigger.id);
    }
    static std::string Out(Varn::Entity unit, Varn::Entity trigger)
    {
        return "out " + std::to_string(unit.id) + " @" + std::to_string(trigger.id);
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    std::vector<std::string> m_messages;
};

TEST_F(TriggerTest, TheBoxReachesFourTimesTheScaleAndReportsWhatStandsInItAtTheFirstStep)
{
    const Varn::Entity trigger = Make("trigger_box", {10, 10, 0});
    const Varn::Entity inside = Unit("trigger_test_ground", {13.9f, 10, 0});
    const Varn::Entity air = Unit("trigger_test_air", {10, 6.1f, 3.9f});
    const Varn::Entity beyond = Unit("trigger_test_ground", {10, 10, 4.2f});
    const Varn::Entity otherType = Unit("trigger_test_water", {10, 10, 0});
    Unit("", {10, 10, 0});
    std::vector<std::string> first = Step();
    std::sort(first.begin(), first.end());
    std::vector<std::string> expected{In(inside, trigger), In(air, trigger)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, first);
    EXPECT_TRUE(Step().empty());

    // Twice the scale, twice every edge.
    const Varn::Entity large = Make("trigger_box", {10, 10, 0}, 2.0f);
    const std::vector<std::string> found = Step();
    EXPECT_EQ(3u, found.size());
    for (const Varn::Entity unit : {inside, air, beyond})
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), In(unit, large))) << unit.id;
    (void)otherType;
}

TEST_F(TriggerTest, LosingTheTypeComponentIsLeavingButDyingOrChangingTypeInsideIsNot)
{
    const Varn::Entity trigger = Make("trigger_box", {0, 0, 0});
    const Varn::Entity stays = Unit("trigger_test_ground", {1, 0, 0});
    const Varn::Entity loses = Unit("trigger_test_ground", {0, 1, 0});
    const Varn::Entity dies = Unit("trigger_test_ground", {0, 0, 1});
    ASSERT_EQ(3u, Step().size());

    // A type that no longer matches keeps an entity inside while it has a TypeComp.
    m_world->GetEntitiesState()->Get<Tarvik::TypeComp>(stays)->m_types = 0;
    m_world->GetEntitiesState()->RemoveComponent(loses, VarnTest::IndexOf<Tarvik::TypeComp>());
    m_world->DestroyEntity(dies);
    EXPECT_EQ((std::vector<std::string>{Out(loses, trigger)}), Step());
    EXPECT_TRUE(Step().empty());

    // Walking out is leaving; an entity in and out between two steps is never seen.
    m_world->GetNode(stays)->SetPosition({20, 0, 0});
    m_world->GetNode(stays)->UpdateFromParent(1);
    EXPECT_EQ((std::vector<std::string>{Out(stays, trigger)}), Step());
    const Varn::Entity passing = Unit("trigger_test_ground", {0, 0, 0});
    m_world->GetNode(passing)->SetPosition({0, 30, 0});
    m_world->GetNode(passing)->UpdateFromParent(1);
    EXPECT_TRUE(Step().empty());
}
} // namespace
