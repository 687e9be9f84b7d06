// labels: unit
// The contact damage dealer in a game world: the damage of its contacts by
// relative speed, the groups it ignores (always or while it stands), the
// one-dies rule, definitions it refuses, and the script notice of its death.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/ContactDamageDealer.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

const char* const CONTACT_DAMAGE_BLUEPRINTS = R"(
EntityBlueprint
{
	name "ram"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "ContactDamageDealerDef"
			{
				contact_damage_type "velocity_linear"
				min_damage "20"
				max_damage "60"
				min_velocity_threshold "10"
				max_velocity_threshold "30"
				filter_out_collision_mask "contact_test_ghost"
				filter_out_collision_mask_if_standing "contact_test_standing"
				one_dies_collision_mask "contact_test_fragile"
			}
		}
	}
}
EntityBlueprint
{
	name "spike"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "ContactDamageDealerDef"
			{
			}
		}
	}
}
EntityBlueprint
{
	name "flat_ram"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "ContactDamageDealerDef"
			{
				contact_damage_type "velocity_linear"
				min_velocity_threshold "10"
				max_velocity_threshold "10"
			}
		}
	}
}
)";

class ContactDamageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), CONTACT_DAMAGE_BLUEPRINTS));
        m_world = m_maker.Make();
        m_plain = Varn::Physics::GroupIdFromName(Varn::UtfString("contact_test_plain"));
        m_ghost = Varn::Physics::GroupIdFromName(Varn::UtfString("contact_test_ghost"));
        m_standing = Varn::Physics::GroupIdFromName(Varn::UtfString("contact_test_standing"));
        m_fragile = Varn::Physics::GroupIdFromName(Varn::UtfString("contact_test_fragile"));
    }

    // An entity of the blueprint (a plain node without one) with a body of
    // radius 1 moving at the velocity, and health when given.
    Varn::Entity Body(const char* blueprint, const Vec3& at, const Vec3& velocity, float health)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = blueprint != nullptr
                                        ? m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint),
                                                                                 transform, 0)
                                        : m_world->CreateRootNodeEntity(transform);
        Varn::Physics& physics = *m_world->GetPhysics();
        Varn::SharedPtr<Varn::PhysicsSphereShape> sphere = Varn::MakeShared<Varn::PhysicsSphereShape>();
        sphere->m_r = 1.0f;
        Varn::PhysicsObject* body =
            physics.CreateObject(entity.id, sphere, m_plain, Varn::PhysicsObject::CREATE_DYNAMIC,
                                 physics.GetDefaultMaterial(), at, Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
        EXPECT_NE(nullptr, body);
        if (body != nullptr)
            body->SetLinearVelocity(velocity);
        if (health > 0.0f)
        {
            Tarvik::HealthComp record;
            record.m_health = health;
            record.m_maxHealth = health;
            m_world->GetHealthMemMgr()->Create(entity, record);
        }
        return entity;
    }
    Tarvik::ContactDamageDealer* Dealer(Varn::Entity entity) const
    {
        return dynamic_cast<Tarvik::ContactDamageDealer*>(
            m_world->GetBehaviourManager()->FindBehaviour(entity.id, Varn::HashString("ContactDamageDealerDef")));
    }
    // The dealer touches the other entity's shape of the group at the point
    // between them; the damage is applied by the next health step.
    void Touch(Tarvik::ContactDamageDealer& dealer, Varn::Entity other, uint8_t group)
    {
        dealer.OnContact(m_plain, other.id, group, Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(-1, 0, 0));
        m_world->GetHealthManager()->Update(0.0f, 0.0f, 0);
        m_world->GetHealthManager()->Events(1);
    }
    float Health(Varn::Entity entity) const
    {
        const Tarvik::HealthInstance* record = m_world->FindHealth(entity);
        return record != nullptr ? record->m_health : -1.0f;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    uint8_t m_plain = 0;
    uint8_t m_ghost = 0;
    uint8_t m_standing = 0;
    uint8_t m_fragile = 0;
};

TEST_F(ContactDamageTest, DamageGrowsWithTheRelativeSpeedBetweenTheThresholds)
{
    struct Case
    {
        const char* blueprint;
        float ownSpeed;
        float otherSpeed;
        float damage;
    };
    // The ram: thresholds 10 and 30, damage 20 to 60; the spike keeps the
    // defaults, 100 at any speed.
    const Case cases[] = {
        {"ram", 5, 0, 0},   {"ram", 10, 0, 20},  {"ram", 20, 0, 40}, {"ram", 50, 0, 60},
        {"ram", 0, -20, 40}, {"ram", 20, 20, 0}, {"spike", 0, 0, 100}, {"spike", 35, 0, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.blueprint) + " at " + std::to_string(c.ownSpeed) + " against " +
                     std::to_string(c.otherSpeed));
        const Varn::Entity dealer = Body(c.blueprint, Vec3(0, 0, 0), Vec3(c.ownSpeed, 0, 0), 0.0f);
        const Varn::Entity victim = Body(nullptr, Vec3(2, 0, 0), Vec3(c.otherSpeed, 0, 0), 1000.0f);
        Tarvik::ContactDamageDealer* behaviour = Dealer(dealer);
        ASSERT_NE(nullptr, behaviour);
        Touch(*behaviour, victim, m_plain);
        EXPECT_NEAR(1000.0f - c.damage, Health(victim), 1e-3f);
        EXPECT_FALSE(behaviour->m_destroyRequested);
    }
}

TEST_F(ContactDamageTest, IgnoredGroupsAndGroupsIgnoredWhileStanding)
{
    // Standing: the victim runs into the ram at 20.
    const Varn::Entity standing = Body("ram", Vec3(0, 0, 0), Vec3(0, 0, 0), 0.0f);
    const Varn::Entity victim = Body(nullptr, Vec3(2, 0, 0), Vec3(-20, 0, 0), 1000.0f);
    Tarvik::ContactDamageDealer* still = Dealer(standing);
    ASSERT_NE(nullptr, still);
    Touch(*still, victim, m_standing);
    EXPECT_FLOAT_EQ(1000.0f, Health(victim)) << "a standing ram ignores that group";
    Touch(*still, victim, m_ghost);
    EXPECT_FLOAT_EQ(1000.0f, Health(victim)) << "always ignored";
    Touch(*still, victim, m_plain);
    EXPECT_FLOAT_EQ(960.0f, Health(victim)) << "other groups are hit";

    // Moving, the ram hits the standing group but never the ignored one.
    const Varn::Entity moving = Body("ram", Vec3(10, 0, 0), Vec3(20, 0, 0), 0.0f);
    const Varn::Entity target = Body(nullptr, Vec3(12, 0, 0), Vec3(0, 0, 0), 1000.0f);
    Tarvik::ContactDamageDealer* running = Dealer(moving);
    ASSERT_NE(nullptr, running);
    Touch(*running, target, m_ghost);
    EXPECT_FLOAT_EQ(1000.0f, Health(target));
    Touch(*running, target, m_standing);
    EXPECT_FLOAT_EQ(960.0f, Health(target));

    // Without a body on either side nothing happens.
    const Varn::Entity bodiless = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    Tarvik::HealthComp record;
    record.m_health = record.m_maxHealth = 50.0f;
    m_world->GetHealthMemMgr()->Create(bodiless, record);
    Touch(*running, bodiless, m_plain);
    EXPECT_FLOAT_EQ(50.0f, Health(bodiless));
}

TEST_F(ContactDamageTest, OneDiesContactKillsTheDealerOnlyWhenTheOtherSurvives)
{
    // The other dies of the hit (40 against 30): the ram lives on.
    const Varn::Entity ram = Body("ram", Vec3(0, 0, 0), Vec3(20, 0, 0), 80.0f);
    const Varn::Entity weak = Body(nullptr, Vec3(2, 0, 0), Vec3(0, 0, 0), 30.0f);
    Tarvik::ContactDamageDealer* dealer = Dealer(ram);
    ASSERT_NE(nullptr, dealer);
    Touch(*dealer, weak, m_fragile);
    EXPECT_FALSE(m_world->IsEntityAlive(weak));
    EXPECT_FLOAT_EQ(80.0f, Health(ram));
    EXPECT_FALSE(dealer->m_destroyRequested);

    // The other survives: the ram takes its whole health, the other still
    // takes the hit, and the ram deals nothing after that.
    const Varn::Entity strong = Body(nullptr, Vec3(2, 2, 0), Vec3(0, 0, 0), 100.0f);
    Touch(*dealer, strong, m_fragile);
    EXPECT_FLOAT_EQ(60.0f, Health(strong));
    EXPECT_FLOAT_EQ(0.0f, Health(ram));
    EXPECT_TRUE(dealer->m_destroyRequested);
    Touch(*dealer, strong, m_plain);
    EXPECT_FLOAT_EQ(60.0f, Health(strong));

    // A ram without a health record of its own still hits, and stops.
    const Varn::Entity bare = Body("ram", Vec3(20, 0, 0), Vec3(20, 0, 0), 0.0f);
    const Varn::Entity wall = Body(nullptr, Vec3(22, 0, 0), Vec3(0, 0, 0), 100.0f);
    Tarvik::ContactDamageDealer* bareDealer = Dealer(bare);
    ASSERT_NE(nullptr, bareDealer);
    Touch(*bareDealer, wall, m_fragile);
    EXPECT_FLOAT_EQ(60.0f, Health(wall));
    EXPECT_TRUE(bareDealer->m_destroyRequested);
}

TEST_F(ContactDamageTest, EqualVelocityThresholdsAreRefused)
{
    LogCapture logs;
    const Varn::Entity flat = Body("flat_ram", Vec3(0, 0, 0), Vec3(20, 0, 0), 0.0f);
    EXPECT_EQ(nullptr, Dealer(flat));
    EXPECT_NE(std::string::npos, logs.Take().find("different min_velocity_threshold and max_velocity_threshold"));

    // A definition that reaches a dealer anyway (an old save) deals nothing
    // rather than dividing by zero.
    Tarvik::ContactDamageDealerDef definition;
    definition.m_contactDamageType = Tarvik::ContactDamageDealerDef::DAMAGE_VELOCITY_LINEAR;
    definition.m_minVelocityThreshold = definition.m_maxVelocityThreshold = 10.0f;
    EXPECT_FALSE(definition.Validate().m_ok);
    EXPECT_EQ(0.0f, Tarvik::ContactDamageDealer::ComputeDamage(definition, 10.0f));
    definition.m_contactDamageType = Tarvik::ContactDamageDealerDef::DAMAGE_CONST;
    EXPECT_TRUE(definition.Validate().m_ok) << "constant damage has no slope to lose";
}

TEST_F(ContactDamageTest, ADeadDealerWithAScriptPostsTheDestroyNotice)
{
    Varn::EventManager& events = *m_world->GetEventManager();
    const auto notices = [&events]()
    {
        std::vector<Tarvik::DestroyMsg> found;
        uint64_t bytes = 0;
        const void* data = events.BeginRead(Tarvik::DestroyMsg::CHANNEL, bytes);
        for (uint64_t at = 0; data != nullptr && at + sizeof(Tarvik::DestroyMsg) <= bytes;
             at += sizeof(Tarvik::DestroyMsg))
        {
            Tarvik::DestroyMsg notice;
            std::memcpy(&notice, static_cast<const char*>(data) + at, sizeof(notice));
            found.push_back(notice);
        }
        events.EndRead(Tarvik::DestroyMsg::CHANNEL);
        return found;
    };
    const Varn::IdString kind("melee");

    const Varn::Entity scripted = Body("spike", Vec3(0, 0, 0), Vec3(0, 0, 0), 10.0f);
    const Varn::Entity unscripted = Body("spike", Vec3(5, 0, 0), Vec3(0, 0, 0), 10.0f);
    const Varn::Entity healthless = Body("spike", Vec3(10, 0, 0), Vec3(0, 0, 0), 0.0f);
    m_world->GetLuaManager()->AddEntityFromDesc(scripted.id, Tarvik::LuaDescComp());
    m_world->GetLuaManager()->AddEntityFromDesc(healthless.id, Tarvik::LuaDescComp());
    for (const Varn::Entity entity : {scripted, unscripted, healthless})
        ASSERT_NE(nullptr, Dealer(entity));
    EXPECT_TRUE(Dealer(scripted)->HandlesOwnDestruction());

    Dealer(scripted)->OnDestroyEvent(kind);
    EXPECT_TRUE(notices().empty()) << "still alive";

    for (const Varn::Entity entity : {scripted, unscripted})
        m_world->FindHealth(entity)->SetFlag(Tarvik::HealthInstance::FLAG_DEAD);
    for (const Varn::Entity entity : {scripted, unscripted, healthless})
        Dealer(entity)->OnDestroyEvent(kind);
    const std::vector<Tarvik::DestroyMsg> posted = notices();
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(scripted.id, posted[0].m_entityId);
    EXPECT_EQ(kind, posted[0].m_damageType);
    EXPECT_FLOAT_EQ(100.0f, posted[0].m_damagePercentage);
}
} // namespace
