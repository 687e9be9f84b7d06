// labels: unit
// The health giver in a game world: its pulse interval (also after a save is
// restored), who it heals and what it tells the scripts, switching it off,
// its pace near large tanks, and a team it cannot search.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/HealthGiver.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

const char* const HEALTH_GIVER_BLUEPRINTS = R"(
EntityBlueprint
{
	name "medic"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "HealthGiverDef"
			{
				give_time "5"
				radius "10"
				effect "medic_glow"
			}
		}
	}
}
EntityBlueprint
{
	name "quiet_medic"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "HealthGiverDef"
			{
				give_time "1"
			}
		}
	}
}
EntityBlueprint
{
	name "patient"
	HealthComp
	{
		health "50"
		max_health "100"
		on_health_give_percentage "10"
		on_health_give_percentage_effect "patient_glow"
	}
	TypeComp
	{
		type "ground_unit"
	}
}
EntityBlueprint
{
	name "heavy_tank"
	HealthComp
	{
		health "50"
		max_health "100"
		on_health_give_percentage "10"
	}
	TypeComp
	{
		type "ground_unit_large"
	}
}
EntityBlueprint
{
	name "medic_glow"
}
EntityBlueprint
{
	name "patient_glow"
}
)";

class HealthGiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tarvik::SetLogicTime(0.0f);
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), HEALTH_GIVER_BLUEPRINTS));
        m_world = m_maker.Make();
        m_router->RegisterNode(m_world->GetLuaManager());
        Tarvik::LuaManager* lua = m_world->GetLuaManager();
        lua->Varn::Cms::Node::RegisterHandler(Varn::GetTypeId<Tarvik::HealEmitMsg>(),
                                              [this](Varn::Cms::Message& message)
                                              {
                                                  const auto& emit = static_cast<Tarvik::HealEmitMsg&>(message);
                                                  m_messages.push_back("emit " + std::to_string(emit.GetEntityId()));
                                              });
        lua->Varn::Cms::Node::RegisterHandler(Varn::GetTypeId<Tarvik::HealReceiveMsg>(),
                                              [this](Varn::Cms::Message& message)
                                              {
                                                  const auto& got = static_cast<Tarvik::HealReceiveMsg&>(message);
                                                  m_messages.push_back(
                                                      "receive " + std::to_string(got.GetEntityId()) + " from " +
                                                      std::to_string(got.GetHealerEntityId()) + " " +
                                                      std::to_string(static_cast<int>(got.GetHealValue())));
                                              });
    }
    void TearDown() override { m_router->UnregisterNode(m_world->GetLuaManager()); }

    Varn::Entity Spawn(const char* blueprint, const Vec3& at, uint32_t team)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
        if (team != 0)
            m_world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(entity)->m_team = team;
        return entity;
    }
    Tarvik::HealthGiver* Giver(Varn::Entity entity) const
    {
        return dynamic_cast<Tarvik::HealthGiver*>(
            m_world->GetBehaviourManager()->FindBehaviour(entity.id, Varn::HashString("HealthGiverDef")));
    }
    float Health(Varn::Entity entity) const { return m_world->FindHealth(entity)->m_health; }
    // The turret manager's unit octrees as the end of a step leaves them:
    // what a giver searches.
    void PlaceUnits() { m_world->GetTurretManager()->RebuildTargetOctrees(); }
    // One second of game: the clock, the behaviours, the messages.
    void Step()
    {
        PlaceUnits();
        Tarvik::AdvanceLogicTime(1.0f);
        m_world->GetBehaviourManager()->Update(1.0f);
        m_router->Update(0.0f);
    }
    // The steps, of count, after which the patient had gained health.
    std::vector<int> HealedSteps(Varn::Entity patient, int count)
    {
        std::vector<int> steps;
        for (int step = 1; step <= count; ++step)
        {
            const float before = Health(patient);
            Step();
            if (Health(patient) > before)
                steps.push_back(step);
        }
        return steps;
    }
    std::vector<std::string> TakeMessages() { return std::move(m_messages); }
    uint32_t Effects(Varn::Entity entity, const char* blueprint) const
    {
        return m_world->GetEffectManager()->CountEffects(entity, Varn::IdString(blueprint));
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    std::vector<std::string> m_messages;
};

TEST_F(HealthGiverTest, PulsesEveryFifthStepAlsoAfterARestore)
{
    const Varn::Entity medic = Spawn("medic", Vec3(0, 0, 0), 2);
    const Varn::Entity patient = Spawn("patient", Vec3(3, 0, 0), 2);
    ASSERT_NE(nullptr, Giver(medic));
    EXPECT_EQ((std::vector<int>{5, 10}), HealedSteps(patient, 11));
    EXPECT_FLOAT_EQ(70.0f, Health(patient));

    // Saved and read back onto a new giver: the interval comes from the
    // definition again, it does not run a pulse every step.
    Varn::EntitiesState saved;
    saved.Add<Varn::BlueprintComp>(medic)->m_blueprint = Varn::UtfString("medic");
    m_world->GetBehaviourManager()->SaveBehaviours(medic.id, saved);
    Tarvik::BehaviourComp* written = saved.Get<Tarvik::BehaviourComp>(medic);
    ASSERT_NE(nullptr, written);
    Tarvik::BehaviourComp read;
    ASSERT_TRUE(VarnTest::ReadText(VarnTest::WriteText(*written), read));
    m_world->DestroyEntity(medic);
    m_world->GetBehaviourManager()->RemoveBehaviours(medic.id);

    Varn::Math::Transform at;
    const Varn::Entity restored = m_world->CreateRootNodeEntity(at);
    Varn::EntitiesState& state = *m_world->GetEntitiesState();
    state.GetOrAdd<Varn::BlueprintComp>(restored)->m_blueprint = Varn::UtfString("medic");
    state.GetOrAdd<Tarvik::TeamComp>(restored)->m_team = 2;
    *state.GetOrAdd<Tarvik::BehaviourComp>(restored) = read;
    m_world->GetBehaviourManager()->Register(restored.id, state);
    ASSERT_NE(nullptr, Giver(restored));
    EXPECT_FLOAT_EQ(5.0f, Giver(restored)->m_interval);
    EXPECT_EQ((std::vector<int>{5, 10}), HealedSteps(patient, 11));
}

TEST_F(HealthGiverTest, APulseHealsTheWoundedOfItsTeamInRangeAndTellsTheScripts)
{
    const Varn::Entity medic = Spawn("medic", Vec3(0, 0, 0), 2);
    const Varn::Entity first = Spawn("patient", Vec3(3, 0, 0), 2);
    const Varn::Entity second = Spawn("patient", Vec3(0, 4, 0), 2);
    const Varn::Entity third = Spawn("patient", Vec3(-5, 0, 0), 2);
    const Varn::Entity enemy = Spawn("patient", Vec3(2, 2, 0), 4);
    const Varn::Entity far = Spawn("patient", Vec3(15, 0, 0), 2);
    const Varn::Entity healthy = Spawn("patient", Vec3(1, 1, 0), 2);
    m_world->FindHealth(healthy)->m_health = 100.0f;
    // The three wounded already show their gift effect.
    for (const Varn::Entity unit : {first, second, third})
    {
        Varn::Entity glow;
        ASSERT_TRUE(m_world->GetEffectManager()->CreateEffect(glow, unit, Varn::IdString("patient_glow"),
                                                              Varn::IdString(), Varn::IdString(),
                                                              Varn::Math::Transform(), 0));
    }
    Tarvik::SetLogicTime(1.0f);
    Tarvik::HealthGiver* giver = Giver(medic);
    ASSERT_NE(nullptr, giver);
    PlaceUnits();
    giver->Update(5.0f);
    m_router->Update(0.0f);

    for (const Varn::Entity unit : {first, second, third})
    {
        EXPECT_FLOAT_EQ(60.0f, Health(unit));
        EXPECT_EQ(1u, Effects(unit, "patient_glow")) << "no second gift effect";
    }
    EXPECT_FLOAT_EQ(50.0f, Health(enemy)) << "the other team is never searched";
    EXPECT_FLOAT_EQ(50.0f, Health(far));
    EXPECT_FLOAT_EQ(100.0f, Health(healthy));
    EXPECT_EQ(1u, Effects(medic, "medic_glow"));
    // One receive each, in the order the octree finds them, then the emit.
    const std::string from = " from " + std::to_string(medic.id) + " 10";
    std::vector<std::string> messages = TakeMessages();
    ASSERT_EQ(4u, messages.size());
    EXPECT_EQ("emit " + std::to_string(medic.id), messages.back());
    messages.pop_back();
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ((std::vector<std::string>{"receive " + std::to_string(first.id) + from,
                                        "receive " + std::to_string(second.id) + from,
                                        "receive " + std::to_string(third.id) + from}),
              messages);

    // A unit healed within its own gift window is not healed again, and a
    // pulse that heals nobody says nothing.
    PlaceUnits();
    giver->Update(5.0f);
    m_router->Update(0.0f);
    EXPECT_FLOAT_EQ(60.0f, Health(first));
    EXPECT_TRUE(TakeMessages().empty());

    // A wounded unit without its effect gets one; a giver without an effect
    // of its own heals without telling the scripts it did.
    const Varn::Entity fresh = Spawn("patient", Vec3(20, 20, 0), 2);
    const Varn::Entity quiet = Spawn("quiet_medic", Vec3(20, 21, 0), 2);
    Tarvik::SetLogicTime(2.0f);
    PlaceUnits();
    Giver(quiet)->Update(1.0f);
    m_router->Update(0.0f);
    EXPECT_FLOAT_EQ(60.0f, Health(fresh));
    EXPECT_EQ(1u, Effects(fresh, "patient_glow"));
    EXPECT_EQ((std::vector<std::string>{"receive " + std::to_string(fresh.id) + " from " +
                                        std::to_string(quiet.id) + " 10"}),
              TakeMessages());
}

TEST_F(HealthGiverTest, ADisabledGiverLosesItsPulses)
{
    const Varn::Entity medic = Spawn("medic", Vec3(0, 0, 0), 4);
    const Varn::Entity patient = Spawn("patient", Vec3(3, 0, 0), 4);
    Tarvik::HealthGiver* giver = Giver(medic);
    ASSERT_NE(nullptr, giver);
    giver->SetEnabled(false);
    EXPECT_TRUE(HealedSteps(patient, 6).empty());
    giver->SetEnabled(true);
    EXPECT_EQ((std::vector<int>{4}), HealedSteps(patient, 4)) << "the next full interval, step 10";
}

TEST_F(HealthGiverTest, NearALargeTankTheGiverTakesItsPaceAndASlowerOneIsNotHealed)
{
    const Varn::Entity medic = Spawn("medic", Vec3(0, 0, 0), 2);
    const Varn::Entity slow = Spawn("heavy_tank", Vec3(3, 0, 0), 2);
    m_world->GetEntitiesState()->GetOrAdd<Tarvik::MovementComp>(slow)->m_speed = 4.0f;
    Tarvik::MovementComp* pace = m_world->GetEntitiesState()->GetOrAdd<Tarvik::MovementComp>(medic);
    pace->m_speed = 6.0f;
    Tarvik::SetLogicTime(1.0f);
    PlaceUnits();
    Giver(medic)->Update(5.0f);
    EXPECT_FLOAT_EQ(50.0f, Health(slow));
    EXPECT_FLOAT_EQ(0.0f, pace->m_currentSpeed);

    struct Case
    {
        float distance;
        float acceleration;
        float expectedCurrentSpeed;
        float expectedAcceleration;
    };
    // A tank of speed 12: a third of it within 7.6, and half of that as the
    // acceleration of a giver that had none.
    const Case cases[] = {{7.0f, 0.0f, 4.0f, 2.0f}, {7.0f, 3.0f, 4.0f, 3.0f}, {8.0f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        const Varn::Entity tank = Spawn("heavy_tank", Vec3(-c.distance, 30, 0), 2);
        m_world->GetEntitiesState()->GetOrAdd<Tarvik::MovementComp>(tank)->m_speed = 12.0f;
        const Varn::Entity giver = Spawn("medic", Vec3(0, 30, 0), 2);
        Tarvik::MovementComp* own = m_world->GetEntitiesState()->GetOrAdd<Tarvik::MovementComp>(giver);
        own->m_speed = 6.0f;
        own->m_acceleration = c.acceleration;
        Tarvik::AdvanceLogicTime(1.0f);
        PlaceUnits();
        Giver(giver)->Update(5.0f);
        EXPECT_FLOAT_EQ(60.0f, Health(tank)) << "a faster tank is healed";
        EXPECT_FLOAT_EQ(c.expectedCurrentSpeed, own->m_currentSpeed);
        EXPECT_FLOAT_EQ(c.expectedAcceleration, own->m_acceleration);
        m_world->DestroyEntity(tank);
        m_world->DestroyEntity(giver);
    }
}

// Only the player's and the enemy's units can be searched: a giver of
// another team (or none) reports so at every pulse and heals nobody, and
// heals its side once it has one.
TEST_F(HealthGiverTest, AGiverOfAnotherTeamReportsEveryPulseUntilItHasASide)
{
    // Of no side: healed by no giver.
    const Varn::Entity patient = Spawn("patient", Vec3(3, 0, 0), 1);
    const Varn::Entity ally = Spawn("patient", Vec3(0, 3, 0), 2);
    for (const uint32_t team : {3u, 0u})
    {
        SCOPED_TRACE(team);
        const Varn::Entity medic = Spawn("quiet_medic", Vec3(0, 0, 0), team);
        Tarvik::HealthGiver* giver = Giver(medic);
        ASSERT_NE(nullptr, giver);
        const float before = Health(ally);
        PlaceUnits();
        LogCapture logs;
        giver->Update(1.0f);
        giver->Update(1.0f);
        const std::string text = logs.Take();
        const std::string report = "tarvik/gameplay/behaviour/HealthGiver:93 - octree";
        const size_t first = text.find(report);
        ASSERT_NE(std::string::npos, first) << text;
        EXPECT_NE(first, text.rfind(report)) << "reported at each pulse";
        EXPECT_FLOAT_EQ(50.0f, Health(patient));
        EXPECT_FLOAT_EQ(before, Health(ally));

        m_world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(medic)->m_team = 2;
        Tarvik::SetLogicTime(team == 3u ? 1.0f : 2.0f);
        PlaceUnits();
        giver->Update(1.0f);
        EXPECT_FLOAT_EQ(before + 10.0f, Health(ally)) << "healed once the giver is of the player's side";
        m_world->GetBehaviourManager()->RemoveBehaviours(medic.id);
        m_world->DestroyEntity(medic);
    }
}
} // namespace
