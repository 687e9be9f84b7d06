// labels: unit
// What ammunition hits do on a physics scene: a dissipating shot spends what
// it kills and deals the rest further on, a boss stops a counted one; a
// beam's damage ramp on one target and its limit of blocking targets; a
// bomb's fuse; where flak bursts and which way its decal faces.
#include "tarvik/AmmoSceneSupport.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/ammo/BeamInstance.h"

#include "varn/entity/EventManager.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/math/Orientation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using Tarvik::AmmoInstance;
using Vec3 = Varn::Math::Vector3<float>;

const char* const OUTCOME_BLUEPRINTS = R"(
EntityBlueprint
{
	name "piercer"
	AmmoComp
	{
		damage "100"
		definition "ProjectileAmmoDef"
		{
			distribution "dissipation"
			DamagePattern
			{
				Damage
				{
					value "100"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "counted_piercer"
	AmmoComp
	{
		damage "100"
		dissipation_count "3"
		definition "ProjectileAmmoDef"
		{
			distribution "dissipation"
			dissipation_count "3"
			DamagePattern
			{
				Damage
				{
					value "100"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "ramp_beam"
	BeamComp
	{
		definition "BeamAmmoDef"
		{
			range "10"
			diameter "0"
			max_hits "2"
			damage_factor_increase "1"
			damage_factor_decrease "0.5"
			damage_factor_max "3"
			DamagePattern
			{
				Damage
				{
					value "10"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "bomb"
	AmmoComp
	{
		definition "BombAmmoDef"
		{
			explosion_delay "2"
			ShockWavePattern
			{
				power "5"
				radius "8"
			}
		}
	}
}
EntityBlueprint
{
	name "scorch"
	DecalDescComp
	{
		RandomDecalVec
		{
			Decal
			{
				blueprint "scorch_mark"
				scale "2"
			}
		}
	}
}
EntityBlueprint
{
	name "flak"
	AmmoComp
	{
		definition "FlakAmmoDef"
		{
			dispersion "0"
			on_decal_hit_effect "scorch"
		}
	}
}
)";

class HitOutcomeTest : public VarnTest::AmmoScene
{
protected:
    HitOutcomeTest() : AmmoScene(OUTCOME_BLUEPRINTS) {}
    void PrepareDefinitions() override
    {
        for (const char* name : {"piercer", "counted_piercer"})
            Definition(name).m_collision3d = 0xFFFFFFFFu;
        Varn::EntityBlueprints& blueprints = *m_maker.GetBlueprints();
        blueprints.GetState()
            ->Get<Tarvik::BeamComp>(blueprints.Find("ramp_beam")->GetId())
            ->m_definition->m_collision3d = 0xFFFFFFFFu;
    }

    uint64_t TypeBit(const char* name)
    {
        return uint64_t(1) << (Tarvik::TypeIds::GetId(Varn::UtfString(name)) & 63u);
    }
    void SetTypes(Varn::Entity entity, uint64_t types)
    {
        m_world->GetEntitiesState()->GetOrAdd<Tarvik::TypeComp>(entity)->m_types = types;
    }
};

TEST_F(HitOutcomeTest, ADissipatingShotSpendsWhatItKillsAndDealsTheRestToTheNext)
{
    const Varn::Entity first = Unit(Vec3(10, 0, 0), 4, 30.0f);
    const Varn::Entity second = Unit(Vec3(20, 0, 0), 4, 100.0f);
    AmmoInstance& shot = Spawn("piercer");
    SetTeam(shot.GetEntity(), 2);
    const uint32_t entity = shot.GetEntity();
    FlyTo(shot, Vec3(6, 0, 0));
    EXPECT_FALSE(Alive(first.id));
    ASSERT_TRUE(Alive(entity));
    EXPECT_FLOAT_EQ(70.0f, shot.GetDamage());
    // The next hit is dealt at 70 of the pattern's 100; the unit it cannot
    // kill stops the shot.
    PublishDestroyed();
    FlyTo(shot, Vec3(14, 0, 0));
    EXPECT_FLOAT_EQ(30.0f, Health(second));
    EXPECT_FALSE(Alive(entity));
}

TEST_F(HitOutcomeTest, ACountedDissipatingShotStopsAtABossItKills)
{
    struct Case
    {
        const char* type;
        bool flies;
    };
    const Case cases[] = {{"ground_unit", true}, {"boss_ground_primary", false}};
    float y = 0.0f;
    for (const Case& c : cases)
    {
        y += 20.0f;
        const Varn::Entity unit = Unit(Vec3(10, y, 0), 4, 10.0f);
        SetTypes(unit, TypeBit(c.type));
        AmmoInstance& shot = Spawn("counted_piercer", Vec3(0, y, 0));
        SetTeam(shot.GetEntity(), 2);
        FlyTo(shot, Vec3(6, y, 0));
        EXPECT_FALSE(Alive(unit.id)) << c.type;
        EXPECT_EQ(c.flies, Alive(shot.GetEntity())) << c.type;
        EXPECT_EQ(c.flies ? 2 : 0, shot.GetDissipationCount()) << c.type;
    }
}

TEST_F(HitOutcomeTest, ABeamOnOneTargetRampsItsFactorAndDamagesAtMostItsMaxHits)
{
    const Varn::Entity near = Unit(Vec3(10, 0, 0), 4, 1000.0f);
    const Varn::Entity middle = Unit(Vec3(15, 0, 0), 4, 1000.0f);
    const Varn::Entity far = Unit(Vec3(20, 0, 0), 4, 1000.0f);
    Varn::Math::Transform at;
    const Varn::Entity entity = m_world->CreateRootEntityFromBlueprint(Varn::HashString("ramp_beam"), at, 0);
    auto* beam = static_cast<Tarvik::BeamInstance*>(m_ammo->GetAmmo(entity.id));
    ASSERT_NE(nullptr, beam);
    SetTeam(entity.id, 2);
    // Two seconds of frames of a tenth: the first finds the target, each
    // further one climbs by 0.1 (one frame less of climbing than of firing).
    float dealt = 0.0f;
    float factor = 1.0f;
    for (int frame = 0; frame < 20; ++frame)
    {
        dealt += 10.0f * 0.1f * factor;
        Frame(0.1f);
        factor = std::min(3.0f, factor + 0.1f);
    }
    EXPECT_NEAR(2.9f, beam->GetCurrentDamageFactor(), 1e-3f);
    EXPECT_EQ(near.id, beam->GetLastTarget());
    EXPECT_NEAR(1000.0f - dealt, Health(near), 0.01f);
    EXPECT_NEAR(1000.0f - dealt, Health(middle), 0.01f) << "the second blocking target shares the factor";
    EXPECT_FLOAT_EQ(1000.0f, Health(far)) << "past the beam's two blocking hits";
}

TEST_F(HitOutcomeTest, ABombGoesOffOnTheFrameItsFuseReachesTheDelay)
{
    AmmoInstance& bomb = Spawn("bomb", Vec3(3, 4, 0));
    const uint32_t entity = bomb.GetEntity();
    Varn::EventManager& events = *m_world->GetEventManager();
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.5f);
    EXPECT_TRUE(Alive(entity));
    // A shot without a team is neutral.
    const Tarvik::TeamComp* team = m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(Varn::Entity(entity));
    ASSERT_NE(nullptr, team);
    EXPECT_EQ(1u, team->m_team);
    EXPECT_EQ(0u, events.GetSize(105));
    Frame(0.5f);
    EXPECT_FALSE(Alive(entity));
    EXPECT_EQ(nullptr, m_ammo->GetAmmo(entity));
    // Its shock wave at the bomb: an instant one (no speed).
    ASSERT_EQ(20u, events.GetSize(105));
    uint64_t bytes = 0;
    const float* record = static_cast<const float*>(events.BeginRead(105, bytes));
    EXPECT_FLOAT_EQ(3.0f, record[0]);
    EXPECT_FLOAT_EQ(4.0f, record[1]);
    EXPECT_FLOAT_EQ(8.0f, record[4]);
    events.EndRead(105);
}

TEST_F(HitOutcomeTest, FlakBurstsAtItsTargetsBodyFacingUpOrAtItsNodeFacingTheNodesUp)
{
    const Varn::Entity body = Unit(Vec3(5, 5, 2), 4, 50.0f);
    m_world->GetNode(body)->SetOrientation(Varn::Math::AxisAngleDegrees(Vec3(1, 0, 0), 90.0f));
    Varn::Math::Transform turned;
    turned.position = Vec3(-5, 0, 3);
    turned.orientation = Varn::Math::AxisAngleDegrees(Vec3(1, 0, 0), 90.0f);
    const Varn::Entity bare = m_world->CreateRootNodeEntity(turned);
    m_world->GetNode(bare)->UpdateAndGetDerivedPosition();
    const Varn::Entity gone = m_world->CreateRootNodeEntity(turned);
    m_world->DestroyEntity(gone);

    const struct
    {
        Varn::Entity target;
        bool bursts;
        Vec3 point;
        Vec3 up;
    } cases[] = {
        {body, true, Vec3(5, 5, 2), Vec3(0, 0, 1)},
        {bare, true, Vec3(-5, 0, 3), Vec3(0, -1, 0)},
        {gone, false, Vec3::ZERO, Vec3::ZERO},
        {Varn::Entity(), false, Vec3::ZERO, Vec3::ZERO},
    };
    for (const auto& c : cases)
    {
        Vec3 point;
        Vec3 up;
        ASSERT_EQ(c.bursts, m_ammo->FindFlakBurst(c.target.id, point, up)) << c.target.id;
        if (!c.bursts)
            continue;
        EXPECT_NEAR(0.0f, (point - c.point).Length(), 1e-4f) << c.target.id;
        EXPECT_NEAR(0.0f, (up - c.up).Length(), 1e-4f) << c.target.id;
    }

    // A burst leaves its decal and the flak goes at once.
    ListenToDecals();
    AmmoInstance& flak = Spawn("flak");
    flak.Launch(Varn::Entity::INVALID_ID, body.id, nullptr);
    const uint32_t entity = flak.GetEntity();
    Frame();
    EXPECT_FALSE(Alive(entity));
    EXPECT_EQ(1u, DecalCalls("DecalManager.AddDecal"));
}
} // namespace
