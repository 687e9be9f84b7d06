// labels: unit
// The gravity hole read from a blueprint: the radius its charges reach over
// the time charged, the rings the release fixes, and what the rings do to
// the enemy units and shots around the hole.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/HealthManager.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/GravityHole.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const char* const GRAVITY_HOLE_BLUEPRINTS = R"(
EntityBlueprint
{
	name "hole_of_three"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "GravityHoleDef"
			{
				tornado_lifetime "10"
				destroy_radius "1.5"
				gravity_charge
				{
					GravityCharge
					{
						unit_health "30"
						ProgressVec
						{
							Progress
							{
								end_time "2"
								end_radius "4"
							}
						}
					}
					GravityCharge
					{
						ProgressVec
						{
							Progress
							{
								start_time "5"
								end_time "6"
								end_radius "20"
							}
						}
					}
					GravityCharge
					{
						show_radius "1"
						ProgressVec
						{
							Progress
							{
								end_time "1"
								end_radius "9"
							}
						}
					}
				}
			}
		}
	}
}
EntityBlueprint
{
	name "hole_of_two_rings"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "GravityHoleDef"
			{
				tornado_lifetime "10"
				gravity_charge
				{
					GravityCharge
					{
						unit_health "100"
						ProgressVec
						{
							Progress
							{
								end_time "1"
								start_radius "5"
								end_radius "5"
							}
						}
					}
					GravityCharge
					{
						unit_health "40"
						ProgressVec
						{
							Progress
							{
								end_time "1"
								start_radius "12"
								end_radius "12"
							}
						}
					}
				}
			}
		}
	}
}
EntityBlueprint
{
	name "effects/projectiles_and_trails/enemy_cannon_bullet_small_parts_2"
	ParticleDescComp
	{
		name "small_sparks"
	}
}
EntityBlueprint
{
	name "cannon_shot"
	RenderableDescComp
	{
		mesh "cube.mesh"
	}
	MovementComp
	{
		speed "10"
	}
	TeamComp
	{
		team "4"
	}
	AmmoComp
	{
		definition "ProjectileAmmoDef"
		{
		}
	}
}
EntityBlueprint
{
	name "grunt"
	HealthComp
	{
		health "90"
		max_health "90"
	}
	TypeComp
	{
		type "ground_unit"
	}
	TeamComp
	{
		team "4"
	}
}
)";

class GravityHoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), GRAVITY_HOLE_BLUEPRINTS));
        m_world = m_maker.Make();
    }

    Varn::Entity Spawn(const char* blueprint, const Varn::Math::Vector3<float>& at = {0, 0, 0})
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity made = m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
        // Small bounds, so that the entity octree finds it.
        m_world->GetBoundsMemMgr()->GetOrCreateBounds(made).SetLocalAabb(
            Varn::Math::Aabb<float>({0, 0, 0}, {0.05f, 0.05f, 0.05f}));
        return made;
    }

    Tarvik::GravityHole* Hole(Varn::Entity entity) const
    {
        return static_cast<Tarvik::GravityHole*>(
            m_world->GetBehaviourManager()->FindBehaviour(entity.id, Varn::HashString("GravityHoleDef")));
    }

    // The two-ring hole on the players' side at (50, 50, 0), released after
    // a second's charge; null unless both rings stand.
    Tarvik::GravityHole* OpenTwoRings()
    {
        const Varn::Entity entity = Spawn("hole_of_two_rings", {50, 50, 0});
        m_world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(entity)->m_team = 2;
        Tarvik::GravityHole* hole = Hole(entity);
        if (hole == nullptr)
            return nullptr;
        hole->Update(1.0f);
        hole->Trigger(5);
        return hole->m_rings.size() == 2 ? hole : nullptr;
    }

    void RefreshOctree()
    {
        m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.0f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.0f);
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST(GravityHoleChargeTest, AProgressEntryGrowsItsRadiusFromItsStartTimeAndHoldsItAfterItsEnd)
{
    Tarvik::GravityHoleDef::GravityCharge charge;
    Tarvik::GravityHoleDef::GravityCharge::Progress entry;
    entry.m_endTime = 2.0f;
    entry.m_endRadius = 10.0f;
    charge.m_progress.push_back(entry);
    struct Case
    {
        float startTime;
        float t;
        float radius;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 5.0f},
        {0.0f, 3.0f, 10.0f},
        {0.0f, 0.0f, 0.0f},
        {1.0f, 0.5f, 0.0f}, // not started yet: no radius at all
        {1.0f, 1.5f, 5.0f},
    };
    for (const Case& c : cases)
    {
        charge.m_progress[0].m_startTime = c.startTime;
        EXPECT_FLOAT_EQ(c.radius, charge.RadiusAt(c.t)) << c.startTime << " at " << c.t;
    }
    // The largest of the active entries counts.
    Tarvik::GravityHoleDef::GravityCharge::Progress later = entry;
    later.m_startTime = 1.0f;
    later.m_endTime = 1.0f;
    later.m_endRadius = 7.0f;
    charge.m_progress[0].m_startTime = 0.0f;
    charge.m_progress.push_back(later);
    EXPECT_FLOAT_EQ(7.0f, charge.RadiusAt(1.0f));
    EXPECT_FLOAT_EQ(10.0f, charge.RadiusAt(2.5f));
}

TEST_F(GravityHoleTest, TheReleaseMakesOneRingPerChargeThatReachesAnythingInChargeOrder)
{
    const Varn::Entity entity = Spawn("hole_of_three");
    Tarvik::GravityHole* hole = Hole(entity);
    ASSERT_NE(nullptr, hole);
    EXPECT_EQ(Tarvik::GravityHole::STATE_OPENING, hole->m_state);
    hole->Update(1.0f);
    hole->Update(1.0f);
    EXPECT_EQ(1u, hole->m_radiusDisplays.size()) << "one display for the charge that shows its radius";

    // The laser's release reaches the hole through its behaviour manager.
    Tarvik::BehaviourManager* behaviours = m_world->GetBehaviourManager();
    behaviours->SendEvent(entity.id, behaviours->NewEvent<Tarvik::GravityHoleTiggeredEvent>(uint64_t(77)));
    behaviours->Update(0.0f);
    ASSERT_EQ(2u, hole->m_rings.size()) << "radii 4, 0 and 9 at 2 s";
    EXPECT_FLOAT_EQ(4.0f, hole->m_rings[0].radius);
    EXPECT_FLOAT_EQ(30.0f, hole->m_rings[0].unitHealth);
    EXPECT_FLOAT_EQ(9.0f, hole->m_rings[1].radius);
    EXPECT_EQ(Tarvik::GravityHole::STATE_ACTIVE, hole->m_state);
    EXPECT_EQ(uint64_t(77), hole->m_owner);
    EXPECT_FLOAT_EQ(10.0f, hole->m_remainingLife);
    EXPECT_EQ(0.0f, hole->UnitHealthAt(9.5f));
    EXPECT_EQ(30.0f, hole->UnitHealthAt(4.0f));

    // Its lifetime over, the hole destroys its own entity.
    hole->Update(10.5f);
    EXPECT_FALSE(m_world->IsEntityAlive(entity));
}

TEST_F(GravityHoleTest, AHoleReleasedBeforeAnyChargeStartedClosesAtOnce)
{
    const Varn::Entity entity = Spawn("hole_of_three");
    Tarvik::GravityHole* hole = Hole(entity);
    ASSERT_NE(nullptr, hole);
    hole->Trigger(1);
    EXPECT_TRUE(hole->m_rings.empty());
    EXPECT_EQ(Tarvik::GravityHole::STATE_CLOSING, hole->m_state);
    hole->Update(0.016f);
    EXPECT_FALSE(m_world->IsEntityAlive(entity));
}

TEST_F(GravityHoleTest, AUnitIsKilledWhereARingReachesItsHealthAndOnlyFeelsTheForceWhereNot)
{
    Tarvik::GravityHole* hole = OpenTwoRings();
    ASSERT_NE(nullptr, hole) << "rings of 5 and 12 around (50, 50, 0)";

    const Varn::Entity near = Spawn("grunt", {54, 50, 3});
    const Varn::Entity middle = Spawn("grunt", {50, 58, -2});
    const Varn::Entity far = Spawn("grunt", {50, 37, 0});
    const Varn::Entity friendly = Spawn("grunt", {51, 50, 0});
    m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(friendly)->m_team = 2;
    RefreshOctree();

    std::vector<std::string> calls;
    Tarvik::GameplayCallTrace::SetListener([&](const Varn::UtfString& call) { calls.push_back(call.c_str()); });
    hole->Update(1.0f); // the pull radius reaches the largest ring in a second
    Tarvik::GameplayCallTrace::SetListener(nullptr);
    m_world->GetHealthManager()->Update(0.1f, 0.1f, 0);
    m_world->GetHealthManager()->Events(1);

    EXPECT_FALSE(m_world->IsEntityAlive(near)) << "100 reaches health 90 at distance 4";
    EXPECT_TRUE(m_world->IsEntityAlive(middle)) << "only 40 reaches distance 8";
    EXPECT_TRUE(m_world->IsEntityAlive(far));
    EXPECT_TRUE(m_world->IsEntityAlive(friendly));
    EXPECT_EQ(std::vector<uint32_t>{middle.id}, std::vector<uint32_t>(hole->m_pulledUnits.begin(),
                                                                      hole->m_pulledUnits.end()));
    const std::string attached =
        "EffectService.AttachEffects(unsigned, const char*) " + std::to_string(middle.id) + " \"gravity_force\"";
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), attached));
    EXPECT_EQ(0u, hole->UnitHealthAt(13.0f));
}

TEST_F(GravityHoleTest, ACapturedEnemyShotLosesItsPartsAndFliesOnAsSparksOutOfTheAmmoManager)
{
    Tarvik::GravityHole* hole = OpenTwoRings();
    ASSERT_NE(nullptr, hole) << "rings of 5 and 12 around (50, 50, 0)";

    const Varn::Entity enemy = Spawn("cannon_shot", {58, 50, 0});
    const Varn::Entity trail = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    m_world->GetOwnershipManager()->GetOwnershipMemMgr().SetOwner(enemy, trail);
    const Varn::Entity friendly = Spawn("cannon_shot", {50, 56, 0});
    m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(friendly)->m_team = 2;
    const Varn::Entity beyond = Spawn("cannon_shot", {50, 63, 0});
    Tarvik::AmmoManager& ammo = *m_world->GetAmmoManager();
    Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
    for (const Varn::Entity shot : {enemy, friendly, beyond})
    {
        ASSERT_NE(nullptr, ammo.GetAmmo(shot.id));
        ASSERT_NE(nullptr, proxies.GetRenderableProxy(shot)) << "the shot is seen by its mesh";
    }

    hole->Update(0.1f);
    // The enemy's shot leaves the ammunition manager, its parts go, and it
    // is seen only as the small sparks now.
    EXPECT_EQ(nullptr, ammo.GetAmmo(enemy.id));
    EXPECT_TRUE(m_world->IsEntityAlive(enemy)) << "it flies on along its curve";
    EXPECT_FALSE(m_world->IsEntityAlive(trail));
    const Varn::ParticleRenderableProxy* sparks = proxies.GetParticleProxy(enemy);
    ASSERT_NE(nullptr, sparks);
    EXPECT_STREQ("small_sparks", sparks->GetTemplate().GetString());
    for (const Varn::RenderableProxy* proxy = proxies.GetRenderableProxy(enemy); proxy != nullptr;
         proxy = proxy->GetNext())
        EXPECT_EQ(Varn::RenderableProxy::TYPE_PARTICLE, proxy->GetRenderableType()) << "its mesh is gone";
    // A shot of the hole's own side, and one beyond the largest ring, are left alone.
    for (const Varn::Entity shot : {friendly, beyond})
    {
        EXPECT_NE(nullptr, ammo.GetAmmo(shot.id));
        EXPECT_EQ(nullptr, proxies.GetParticleProxy(shot));
    }
}
} // namespace
