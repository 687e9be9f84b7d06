// labels: unit
// The effect manager's records of attached effects and its budget: which
// transient effects are made whole, stripped of their looks or not at all,
// which count against the effects density, the order in which the oldest
// lose their looks, the cap on lights shining close together and the
// limits file that sets priorities and distances.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "varn/entity/component/ComponentRecords.h"

#include "tarvik/gameplay/EffectLimits.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/World.h"

#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/LightProxy.h"

#include <string>
#include <vector>

namespace
{
using P = Varn::Math::Vector3<float>;

const char* const BUDGET_BLUEPRINTS = R"(
EntityBlueprint
{
	name "carrier"
}
EntityBlueprint
{
	name "fx/a"
	RenderableDescComp
	{
		mesh "cube.mesh"
	}
	LifeTimeComp
	{
		time "30"
		enabled "1"
	}
}
EntityBlueprint
{
	name "fx/b"
	RenderableDescComp
	{
		mesh "cube.mesh"
	}
	LifeTimeComp
	{
		time "30"
		enabled "1"
	}
}
EntityBlueprint
{
	name "fx/near"
	RenderableDescComp
	{
		mesh "cube.mesh"
	}
	LifeTimeComp
	{
		time "30"
		enabled "1"
	}
}
EntityBlueprint
{
	name "fx/teamed"
	RenderableDescComp
	{
		mesh "cube.mesh"
	}
	TeamComp
	{
		team "4"
	}
	LifeTimeComp
	{
		time "30"
		enabled "1"
	}
}
EntityBlueprint
{
	name "fx/lamp"
	LightComp
	{
		type "0"
		lightRange "20"
		diffuse
		{
			x "1"
			y "1"
			z "1"
			w "1"
		}
	}
	LifeTimeComp
	{
		time "30"
		enabled "1"
	}
}
EntityBlueprint
{
	name "fx/permanent"
	RenderableDescComp
	{
		mesh "cube.mesh"
	}
}
EntityBlueprint
{
	name "fx/either"
	RandomBlueprintComp
	{
		Blueprints
		{
			Blueprint
			{
				blueprint "fx/b"
			}
		}
	}
}
)";

// Priorities 0 and 2 at 100 units; "fx/near" only where it is itself seen;
// "fx/lamp" tracked with priority 1.
const char* const BUDGET_LIMITS = R"(
zero "0 100"
{
	fx/b ""
}
two "2 100"
{
	fx/a ""
	fx/teamed ""
}
seen "3 0"
{
	fx/near ""
}
lights "1 100"
{
	fx/lamp ""
}
)";

class ScopedSetting
{
public:
    ScopedSetting(const char* key, const char* value) : m_key(key)
    {
        Varn::Config::Instance()->GetString(key, m_old, "");
        Varn::Config::Instance()->Set(key, value);
    }
    ~ScopedSetting() { Varn::Config::Instance()->Set(m_key.c_str(), m_old); }

private:
    std::string m_key;
    Varn::UtfString m_old;
};

Varn::MemoryStream BudgetText(const char* text)
{
    Varn::MemoryStream stream;
    stream.Write(text, static_cast<int32_t>(std::char_traits<char>::length(text)));
    stream.Seek(0, 0);
    return stream;
}

class EffectBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings the managers read and watch, and the component
        // types the blueprints name.
        m_config = Varn::Config::Acquire();
        Varn::RegisterEntityTypes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BUDGET_BLUEPRINTS));
        m_world = m_maker.Make();
        Varn::MemoryStream limits = BudgetText(BUDGET_LIMITS);
        ASSERT_TRUE(effects().LoadLimits(limits));
        // The default camera at the origin looks along -Z.
        m_camera =
            m_world->GetGraphicsProxyManager()->CreateCameraProxy(Spawn(P(0, 0, 0)), Varn::UtfString("view"));
        m_carrier = Spawn(P(0, 0, -20), "carrier");
    }
    void TearDown() override
    {
        m_world = nullptr;
        m_config = nullptr;
        Varn::Config::Release();
    }

    Tarvik::EffectManager& effects() { return *m_world->GetEffectManager(); }

    Varn::Entity Spawn(const P& position, const char* blueprint = nullptr)
    {
        Varn::Math::Transform transform;
        transform.position = position;
        const Varn::Entity entity =
            blueprint != nullptr
                ? m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0)
                : m_world->CreateRootNodeEntity(transform);
        m_world->GetNodeManager()->Update();
        return entity;
    }

    // A free effect at the position.
    Varn::Entity Free(const char* blueprint, const P& position)
    {
        Varn::Math::Transform transform;
        transform.position = position;
        return effects().SpawnEffect(Varn::IdString(blueprint), transform);
    }

    bool HasLooks(Varn::Entity effect) const
    {
        return m_world->GetGraphicsProxyManager()->GetRenderableProxy(effect) != nullptr;
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::CameraProxy* m_camera = nullptr;
    Varn::Entity m_carrier;
};

TEST_F(EffectBudgetTest, TheLimitsFileSortsItsRecordsUnsignedAndTheLaterNodeWins)
{
    Tarvik::EffectLimitTable table;
    Varn::MemoryStream text = BudgetText("a \"2 5\"\n{\n x \"\"\n}\n"
                                         "b \"\"\n{\n y \"\"\n}\n"
                                         "c \"1 2 3\"\n{\n z \"\"\n}\n"
                                         "d \"0 7.5\"\n{\n x \"\"\n}\n"
                                         "e \"many 3\"\n{\n w \"\"\n}\n");
    ASSERT_TRUE(table.Read(text));
    ASSERT_EQ(5u, table.GetRecords().size());
    // 0, 2, then the three that keep -1 (empty, three words, not a number).
    EXPECT_EQ(0, table.GetRecords()[0]->priority);
    EXPECT_EQ(2, table.GetRecords()[1]->priority);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(-1, table.GetRecords()[i]->priority) << i;
    ASSERT_NE(nullptr, table.Find(Varn::HashString("x")));
    EXPECT_FLOAT_EQ(7.5f, table.Find(Varn::HashString("x"))->distance) << "the later node wins";
    EXPECT_FLOAT_EQ(0.0f, table.Find(Varn::HashString("y"))->distance);
    EXPECT_FLOAT_EQ(3.0f, table.Find(Varn::HashString("w"))->distance) << "only the priority is refused";
    EXPECT_EQ(nullptr, table.Find(Varn::HashString("fx/none")));

    Varn::MemoryStream broken = BudgetText("a \"1 2\"\n{\n");
    LogCapture log;
    EXPECT_FALSE(effects().LoadLimits(broken));
}

TEST_F(EffectBudgetTest, TheOldestOfTheLowestPriorityLoseTheirLooksFirst)
{
    ScopedSetting density("g_effects_density", "custom");
    ScopedSetting custom("effects_limits", "1");
    effects().OnDensityChanged();
    ASSERT_EQ(1, effects().GetEffectsLimit());
    const Varn::Entity a = Free("fx/a", P(0, 0, -10));
    const Varn::Entity b = Free("fx/b", P(0, 0, -10));
    const Varn::Entity c = Free("fx/a", P(0, 0, -10));
    const Varn::Entity d = Free("fx/b", P(0, 0, -10));
    for (const Varn::Entity e : {a, b, c, d})
    {
        ASSERT_TRUE(m_world->IsEntityAlive(e));
        EXPECT_TRUE(effects().IsLimited(e));
        EXPECT_TRUE(HasLooks(e));
    }

    effects().Update(0.1f, 0.1f, 0);
    EXPECT_EQ(1u, effects().GetTrackedCount());
    EXPECT_TRUE(effects().IsLimited(c)) << "C stays";
    EXPECT_TRUE(HasLooks(c));
    for (const Varn::Entity e : {a, b, d})
    {
        EXPECT_FALSE(effects().IsLimited(e));
        EXPECT_FALSE(HasLooks(e));
        EXPECT_TRUE(m_world->IsEntityAlive(e)) << "an evicted effect lives on by its life time";
    }
}

TEST_F(EffectBudgetTest, TheDensityChoosesTheLimitAndCustomTakesItsOwnKey)
{
    {
        ScopedSetting density("g_effects_density", "low");
        EXPECT_EQ(30, effects().GetEffectsLimit()) << "the watch applies every change";
    }
    ScopedSetting custom("effects_limits", "5");
    ScopedSetting density("g_effects_density", "custom");
    EXPECT_EQ(5, effects().GetEffectsLimit());
    std::vector<Varn::Entity> made;
    for (int i = 0; i < 6; ++i)
        made.push_back(Free("fx/b", P(0, 0, -10)));
    effects().Update(0.1f, 0.1f, 0);
    EXPECT_EQ(5u, effects().GetTrackedCount());
    EXPECT_FALSE(effects().IsLimited(made[0])) << "the oldest goes";
    EXPECT_TRUE(effects().IsLimited(made[5]));
    {
        LogCapture log;
        ScopedSetting unknown("g_effects_density", "extreme");
        EXPECT_EQ(300, effects().GetEffectsLimit()) << "an unknown level takes the default row";
    }
}

TEST_F(EffectBudgetTest, AnUnseenTransientEffectIsMadeWithoutItsLooksOrNotAtAll)
{
    struct Case
    {
        const char* blueprint;
        P position;
        bool made;
        bool looks;
        bool tracked;
    };
    const Case cases[] = {
        {"fx/a", P(0, 0, -10), true, true, true},
        // Behind the camera: the renderable goes; nothing else is left of "fx/a".
        {"fx/a", P(0, 0, 200), false, false, false},
        {"fx/teamed", P(0, 0, 200), true, false, false},
        // Distance 0: seen only where the point itself is in view.
        {"fx/near", P(0, 0, -10), true, true, true},
        {"fx/near", P(0, 3000, -10), false, false, false},
        // Without a life time an effect is always made whole and never counted.
        {"fx/permanent", P(0, 0, 200), true, true, false},
        {"fx/unknown", P(0, 0, -10), false, false, false},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const Varn::Entity effect = Free(c.blueprint, c.position);
        EXPECT_EQ(c.made, effect.IsValid()) << c.blueprint << " " << c.position.z;
        if (!effect.IsValid())
            continue;
        EXPECT_EQ(c.looks, HasLooks(effect)) << c.blueprint << " " << c.position.z;
        EXPECT_EQ(c.tracked, effects().IsLimited(effect)) << c.blueprint << " " << c.position.z;
    }
}

TEST_F(EffectBudgetTest, AnUnknownBlueprintIsReportedOnceAndMakesNothing)
{
    LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(Free("fx/typo", P(0, 0, -10)).IsValid());
        Varn::Entity out;
        EXPECT_FALSE(effects().CreateEffect(out, m_carrier, Varn::IdString("fx/typo"), Varn::IdString(),
                                            Varn::IdString(), Varn::Math::Transform(), 0));
        EXPECT_FALSE(out.IsValid());
    }
    const std::string text = log.Take();
    size_t reports = 0;
    for (size_t at = text.find("no effect blueprint fx/typo"); at != std::string::npos;
         at = text.find("no effect blueprint fx/typo", at + 1))
        ++reports;
    EXPECT_EQ(1u, reports) << text;
    EXPECT_EQ(nullptr, effects().GetEffects(m_carrier));
    // Blueprint 0 is no effect at all: nothing is made and nothing reported.
    {
        LogCapture none;
        Varn::Entity out;
        EXPECT_FALSE(effects().CreateEffect(out, m_carrier, Varn::IdString(), Varn::IdString(),
                                            Varn::IdString(), Varn::Math::Transform(), 0));
        EXPECT_FALSE(out.IsValid());
        const std::string quiet = none.Take();
        EXPECT_EQ(std::string::npos, quiet.find("no effect blueprint")) << quiet;
    }
    // A random blueprint makes the one it picks.
    const Varn::Entity picked = Free("fx/either", P(0, 0, -10));
    ASSERT_TRUE(picked.IsValid());
    EXPECT_TRUE(effects().IsLimited(picked)) << "the picked blueprint's record applies";
}

TEST_F(EffectBudgetTest, NearbyTrackedLightsBeyondTheLimitFadeOutOldestFirst)
{
    // Lights limit 2 (the default): the fourth light within half its range
    // makes the oldest fade.
    ASSERT_EQ(2, effects().GetLightsLimit());
    std::vector<Varn::Entity> lamps;
    for (int i = 0; i < 3; ++i)
        lamps.push_back(Free("fx/lamp", P(float(i), 0, -10)));
    for (const Varn::Entity lamp : lamps)
        EXPECT_TRUE(effects().IsInLightOctree(lamp));
    const Varn::Entity fourth = Free("fx/lamp", P(0, 1, -10));
    ASSERT_TRUE(fourth.IsValid());
    EXPECT_TRUE(effects().IsInLightOctree(fourth));
    int left = 0;
    for (const Varn::Entity lamp : lamps)
        left += effects().IsInLightOctree(lamp) ? 1 : 0;
    EXPECT_EQ(2, left);
    // The one that left fades to black within 0.1 s, and its light goes.
    Varn::Entity faded;
    for (const Varn::Entity lamp : lamps)
        if (!effects().IsInLightOctree(lamp))
            faded = lamp;
    ASSERT_TRUE(faded.IsValid());
    ASSERT_NE(nullptr, m_world->GetAffectorManager()->FindEntityAffectors(faded));
    m_world->GetAffectorManager()->Update(0.05f, *m_world);
    const Varn::LightProxy* light = m_world->GetGraphicsProxyManager()->GetLightProxy(faded);
    ASSERT_NE(nullptr, light);
    EXPECT_NEAR(0.5f, light->GetDiffuseColor().x, 1e-4f);
    m_world->GetAffectorManager()->Update(0.1f, *m_world);
    EXPECT_EQ(nullptr, m_world->GetGraphicsProxyManager()->GetLightProxy(faded));
    // A light without a particle system never schedules an end-of-life fade.
    EXPECT_TRUE(effects().GetLightFades().empty());
}

TEST_F(EffectBudgetTest, RemovalsTakeTheOlderRecordOrAllAndDeadEffectsLeaveAtTheNextEvents)
{
    const Varn::Entity first =
        effects().CreateEffect(m_carrier, Varn::IdString("fx/permanent"), Varn::IdString(),
                               Varn::IdString("glow"), Varn::Math::Transform(), 0);
    const Varn::Entity second =
        effects().CreateEffect(m_carrier, Varn::IdString("fx/permanent"), Varn::IdString(),
                               Varn::IdString("smoke"), Varn::Math::Transform(), 0);
    const Varn::Entity third =
        effects().CreateEffect(m_carrier, Varn::IdString("fx/permanent"), Varn::IdString(),
                               Varn::IdString("glow"), Varn::Math::Transform(), 0);
    ASSERT_TRUE(third.IsValid());
    EXPECT_EQ(m_carrier, effects().FindParent(second));

    effects().RemoveEffect(m_carrier, Varn::IdString("fx/permanent"));
    EXPECT_FALSE(m_world->IsEntityAlive(first)) << "the older one";
    EXPECT_EQ(2u, effects().CountEffects(m_carrier, Varn::IdString("fx/permanent")));
    effects().RemoveTaggedEffects(m_carrier, Varn::IdString("glow"));
    EXPECT_FALSE(m_world->IsEntityAlive(third));
    EXPECT_TRUE(m_world->IsEntityAlive(second));

    // Detached: alive where it stood, no longer the carrier's.
    Varn::Math::Transform offset;
    offset.position = P(1, 2, 3);
    const Varn::Entity hung = effects().CreateEffect(m_carrier, Varn::IdString("fx/permanent"),
                                                     Varn::IdString(), Varn::IdString(), offset, 0);
    m_world->GetNodeManager()->Update();
    effects().DetachEffect(m_carrier, Varn::IdString("fx/permanent"));
    EXPECT_FALSE(m_world->IsEntityAlive(second) && effects().FindParent(second) == m_carrier);
    effects().DetachEffect(m_carrier, Varn::IdString("fx/permanent"));
    EXPECT_FALSE(effects().HasEffect(m_carrier, Varn::IdString("fx/permanent")));
    ASSERT_TRUE(m_world->IsEntityAlive(hung));
    const P at = m_world->GetNode(hung)->GetDerivedPosition();
    EXPECT_NEAR(1.0f, at.x, 1e-4f);
    EXPECT_NEAR(-17.0f, at.z, 1e-4f);

    // An effect that dies by itself is listed until the next events.
    const Varn::Entity dying =
        effects().CreateEffect(m_carrier, Varn::IdString("fx/permanent"), Varn::IdString(), Varn::IdString(),
                               Varn::Math::Transform(), 0);
    m_world->DestroyEntity(dying);
    EXPECT_TRUE(effects().HasEffect(m_carrier, Varn::IdString("fx/permanent")));
    m_world->RunEnginePass(Tarvik::World::EnginePass::ENTITY_EVENTS, 0.0f);
    effects().Events(0);
    EXPECT_FALSE(effects().HasEffect(m_carrier, Varn::IdString("fx/permanent")));
}

TEST_F(EffectBudgetTest, SavedEffectsLeaveOutTheNoSaveSetAndComeBackFromTheComponent)
{
    const Varn::Entity kept =
        effects().CreateEffect(m_carrier, Varn::IdString("fx/permanent"), Varn::IdString("wing"),
                               Varn::IdString("glow"), Varn::Math::Transform(), 0);
    EXPECT_FALSE(kept.IsValid()) << "a bone asks for a skeleton";
    const Varn::Entity shown =
        effects().CreateEffect(m_carrier, Varn::IdString("fx/permanent"), Varn::IdString(),
                               Varn::IdString("glow"), Varn::Math::Transform(), 0);
    const Varn::Entity unsaved =
        effects().CreateEffect(m_carrier, Varn::IdString("fx/permanent"), Varn::IdString(), Varn::IdString(),
                               Varn::Math::Transform(), 0);
    m_world->AddNoSaveEntity(unsaved);

    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    effects().SaveEffects(*state);
    const Tarvik::EffectComp* saved = state->Get<Tarvik::EffectComp>(m_carrier);
    ASSERT_NE(nullptr, saved);
    ASSERT_EQ(1u, saved->m_effects.size());
    EXPECT_EQ(shown.id, saved->m_effects[0].m_id);
    EXPECT_EQ(Varn::IdString("glow"), saved->m_effects[0].m_type);

    // Loaded again: the records return under a new parent, the component goes.
    const Varn::Vector<Tarvik::EffectComp::Effect> records = saved->m_effects;
    const Varn::Entity restored = Spawn(P(0, 0, -30));
    state->GetOrAdd<Tarvik::EffectComp>(restored)->m_effects = records;
    effects().RegisterFromStore(restored, *state, Varn::Component<Tarvik::EffectDescComp>::s_type.index);
    EXPECT_EQ(nullptr, state->Get<Tarvik::EffectComp>(restored));
    EXPECT_EQ(restored, effects().FindParent(shown));
    EXPECT_TRUE(effects().HasEffect(restored, Varn::IdString("fx/permanent")));
}
} // namespace
