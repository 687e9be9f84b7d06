// labels: unit
// The armours against hostile shells in a game world: the active armour's
// cooldown, searches and choice, its muzzles and beam; the EMP armour's
// damage to every shell in range; the lightning beam's looks; the missing
// player of a screen-space armour; the core shield's flash and the damage it
// passes on to the core; the laser armour's switch events and the defence
// lightning's choice on the player's screen.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/behaviour/ActiveArmor.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/CoreShield.h"
#include "tarvik/gameplay/behaviour/DefenseLightningAmor.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "varn/cms/Router.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using VarnTest::Hash;

constexpr uint32_t ARMOUR_PLAYER_TEAM = 2;
constexpr uint32_t ARMOUR_ENEMY_TEAM = 4;

const char* const ARMOUR_BLUEPRINTS = R"(
EntityBlueprint
{
	name "armoured_unit"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "ActiveArmorDef"
			{
				radius "20"
				type "armour_test_shell"
				beam_blueprint "armour_beam"
				fire_blueprint "armour_fire"
				hit_blueprint "armour_hit"
				Muzzles
				{
					ActiveArmorMuzzle
					{
						attachment "muzzle_a"
					}
					ActiveArmorMuzzle
					{
						attachment "muzzle_b"
					}
					ActiveArmorMuzzle
					{
						attachment "muzzle_c"
					}
				}
			}
		}
	}
}
EntityBlueprint
{
	name "emp_field"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "EmpArmorDef"
			{
				radius "20"
				type "armour_test_shell"
			}
		}
	}
}
EntityBlueprint
{
	name "laser_ship"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "GravityHoleArmorDef"
			{
				radius "20"
				cooldown_time "1"
				type "armour_test_shell"
				beam_blueprint "armour_beam"
				fire_blueprint "armour_fire"
				hit_blueprint "armour_hit"
			}
		}
	}
}
EntityBlueprint
{
	name "lightning_ship"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "DefenseLightningArmorDef"
			{
				type "armour_test_shell"
			}
		}
	}
}
EntityBlueprint
{
	name "watchful_ship"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "DefenseLightningArmorDef"
			{
				radius "0.5"
				priority_radius "0.02"
				priority_angle "30"
				cooldown_time "1"
				type "armour_test_shell"
				beam_blueprint "armour_beam"
				hit_blueprint "armour_hit"
			}
		}
	}
}
EntityBlueprint
{
	name "screen_armour"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "ActiveArmorDef"
			{
				collision_type "screenspace"
				type "armour_test_shell"
			}
		}
	}
}
EntityBlueprint
{
	name "screen_emp"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "EmpArmorDef"
			{
				collision_type "screenspace"
				type "armour_test_shell"
			}
		}
	}
}
EntityBlueprint
{
	name "shield_shell"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "CoreShieldDef"
			{
			}
		}
	}
}
EntityBlueprint
{
	name "armour_beam"
}
EntityBlueprint
{
	name "armour_fire"
}
EntityBlueprint
{
	name "armour_hit"
}
EntityBlueprint
{
	name "plain"
}
)";

class ArmourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), ARMOUR_BLUEPRINTS));
        m_world = m_maker.Make();
        m_system = new Tarvik::EntitySystem(m_world.get());
        m_router->RegisterNode(m_world.get());
        m_router->RegisterNode(m_system.get());
        m_router->RegisterNode(m_world->GetLuaManager());
        m_world->GetLuaManager()->Varn::Cms::Node::RegisterHandler(
            Varn::GetTypeId<Tarvik::ActivateActiveArmorMsg>(),
            [this](Varn::Cms::Message& message)
            {
                const auto& armour = static_cast<Tarvik::ActivateActiveArmorMsg&>(message);
                m_messages.push_back(std::to_string(armour.GetEntityId()) + " got " +
                                     std::to_string(armour.GetDestroyedEntity()));
            });
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_world->GetLuaManager());
        m_router->UnregisterNode(m_system.get());
        m_router->UnregisterNode(m_world.get());
    }

    Varn::Entity Spawn(const char* blueprint, const Vec3& at = Vec3(0, 0, 0), uint32_t team = ARMOUR_PLAYER_TEAM)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = m_world->CreateRootEntityFromBlueprint(Hash(blueprint), transform, 0);
        m_world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(entity)->m_team = team;
        return entity;
    }
    // A shot in flight of the ammunition kind (artillery unless told).
    Varn::Entity Shell(const Vec3& at, uint32_t team = ARMOUR_ENEMY_TEAM, const char* type = "armour_test_shell",
                       Varn::IntrusivePtr<Tarvik::AmmoDef> definition = new Tarvik::ArtilleryAmmoDef())
    {
        const Varn::Entity shell = Spawn("plain", at, team);
        if (type != nullptr)
            m_world->GetEntitiesState()->GetOrAdd<Tarvik::TypeComp>(shell)->m_types =
                uint64_t(1) << Tarvik::TypeIds::GetId(Varn::UtfString(type));
        Tarvik::AmmoComp ammo;
        ammo.m_definition = definition;
        EXPECT_NE(nullptr, m_world->GetAmmoManager()->AddAmmo(shell.id, &ammo, nullptr, nullptr));
        return shell;
    }
    Tarvik::HealthInstance* GiveHealth(Varn::Entity entity, float health, float empFactor = 1.0f)
    {
        Tarvik::HealthComp comp;
        comp.m_health = health;
        comp.m_maxHealth = health;
        if (empFactor != 1.0f)
            comp.m_armorMap[Varn::IdString("emp_field")] = empFactor;
        return m_world->GetHealthManager()->CreateRecord(entity, comp);
    }
    template <class T>
    T* Find(Varn::Entity entity, const char* definition) const
    {
        return dynamic_cast<T*>(m_world->GetBehaviourManager()->FindBehaviour(entity.id, Hash(definition)));
    }
    // The live entities made from the blueprint since the test began, in creation order.
    std::vector<Varn::Entity> MadeFrom(const char* blueprint) const
    {
        return VarnTest::LiveEntitiesOf(*m_world, blueprint);
    }
    std::string Got(Varn::Entity armour, Varn::Entity shell) const
    {
        return std::to_string(armour.id) + " got " + std::to_string(shell.id);
    }
    std::vector<std::string> TakeMessages() { return std::move(m_messages); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<Tarvik::EntitySystem> m_system;
    std::vector<std::string> m_messages;
};

TEST_F(ArmourTest, AShotIsFollowedByTheCooldownThenSearchesComeEveryTenthOfASecond)
{
    const Varn::Entity unit = Spawn("armoured_unit");
    Tarvik::ActiveArmor* armour = Find<Tarvik::ActiveArmor>(unit, "ActiveArmorDef");
    ASSERT_NE(nullptr, armour);
    const Varn::Entity shell = Shell({8, 0, 0});

    armour->Update(0.05f);
    EXPECT_TRUE(TakeMessages().empty()) << "the first search waits a tenth of a second";
    armour->Update(0.05f);
    EXPECT_EQ(std::vector<std::string>{Got(unit, shell)}, TakeMessages());
    EXPECT_EQ(1u, armour->m_muzzleIndex) << "the first shot uses the second muzzle";

    // Without a skeleton the muzzles are the unit itself: the beam is four
    // units long, so 8 units away it is stretched twice.
    const std::vector<Varn::Entity> beams = MadeFrom("armour_beam");
    ASSERT_EQ(1u, beams.size());
    const Varn::Node* beam = m_world->GetNode(beams[0]);
    ASSERT_NE(nullptr, beam);
    EXPECT_FLOAT_EQ(2.0f, beam->GetScale().x);
    EXPECT_FLOAT_EQ(1.0f, beam->GetScale().y);
    EXPECT_EQ(Vec3(0, 0, 0), beam->GetPosition());
    const std::vector<Varn::Entity> hits = MadeFrom("armour_hit");
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ(Vec3(8, 0, 0), m_world->GetNode(hits[0])->GetPosition());
    EXPECT_EQ(1u, MadeFrom("armour_fire").size());

    // The shell is removed through the entity system.
    m_router->Update(0.0f);
    m_system->Update(0.0f, 0.0f, 0);
    EXPECT_FALSE(m_world->IsEntityAlive(shell));
    m_world->GetAmmoManager()->RemoveAmmo(shell.id);

    // Ten seconds of rest with a target in range, then a shot at once; the
    // muzzles go on in turn.
    const Varn::Entity next = Shell({5, 5, 0});
    std::vector<uint32_t> muzzles;
    for (int shot = 0; shot < 3; ++shot)
    {
        for (int step = 0; step < 19; ++step)
            armour->Update(0.5f);
        EXPECT_TRUE(TakeMessages().empty()) << "shot " << shot;
        armour->Update(0.5f);
        EXPECT_EQ(std::vector<std::string>{Got(unit, next)}, TakeMessages()) << "shot " << shot;
        muzzles.push_back(armour->m_muzzleIndex);
    }
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), muzzles);

    // Nothing in range once the cooldown is over: the search happens, and
    // the next one a tenth of a second later.
    m_world->GetNode(next)->SetPosition(Vec3(50, 0, 0));
    m_world->GetNode(next)->Update();
    armour->Update(10.0f);
    EXPECT_TRUE(TakeMessages().empty());
    m_world->GetNode(next)->SetPosition(Vec3(5, 0, 0));
    m_world->GetNode(next)->Update();
    armour->Update(0.0625f);
    EXPECT_TRUE(TakeMessages().empty());
    armour->Update(0.0625f);
    EXPECT_EQ(std::vector<std::string>{Got(unit, next)}, TakeMessages());
}

TEST_F(ArmourTest, TheNearestHostileArtilleryShellOfTheListedTypesStrictlyInsideTheRadiusIsChosen)
{
    const Varn::Entity unit = Spawn("armoured_unit");
    Tarvik::ActiveArmor* armour = Find<Tarvik::ActiveArmor>(unit, "ActiveArmorDef");
    ASSERT_NE(nullptr, armour);
    Shell({2, 0, 0}, ARMOUR_PLAYER_TEAM);                                                 // own team
    Shell({0, 3, 0}, ARMOUR_ENEMY_TEAM, "armour_test_shell", new Tarvik::ProjectileAmmoDef()); // not artillery
    Shell({4, 0, 0}, ARMOUR_ENEMY_TEAM, "armour_test_other");                             // another type
    Shell({0, 5, 0}, ARMOUR_ENEMY_TEAM, nullptr);                                         // no type
    Shell({20, 0, 0});                                                             // on the radius
    const Varn::Entity chosen = Shell({0, 0, 12});
    Shell({0, 15, 0});

    armour->Update(0.1f);
    EXPECT_EQ(std::vector<std::string>{Got(unit, chosen)}, TakeMessages());
}

TEST_F(ArmourTest, TheEmpFieldDamagesEveryHostileShellInRangeInOneStepButNotThoseImmuneToIt)
{
    const Varn::Entity field = Spawn("emp_field");
    Tarvik::EmpArmor* emp = Find<Tarvik::EmpArmor>(field, "EmpArmorDef");
    ASSERT_NE(nullptr, emp);
    std::vector<Varn::Entity> doomed;
    for (int i = 0; i < 5; ++i)
    {
        doomed.push_back(Shell({float(i), 2, 0}));
        GiveHealth(doomed.back(), 50.0f);
    }
    const Varn::Entity halfArmoured = Shell({0, -5, 0});
    GiveHealth(halfArmoured, 10.0f, 0.5f);
    const Varn::Entity emptyHalfArmoured = Shell({0, -6, 0});
    GiveHealth(emptyHalfArmoured, 0.0f, 0.5f);
    const Varn::Entity immune = Shell({0, -7, 0});
    Tarvik::HealthInstance* immuneHealth = GiveHealth(immune, 10.0f, 0.0f);
    const Varn::Entity friendly = Shell({0, -8, 0}, ARMOUR_PLAYER_TEAM);
    GiveHealth(friendly, 10.0f);

    emp->Update(0.0f);
    std::vector<std::string> expected;
    for (const Varn::Entity shell : doomed)
        expected.push_back(Got(field, shell));
    expected.push_back(Got(field, halfArmoured));
    std::vector<std::string> messages = TakeMessages();
    std::sort(messages.begin(), messages.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, messages);

    // Damage that meets an immunity leaves the health as it was, even an
    // infinite amount.
    m_world->GetHealthManager()->QueueDamage(immune.id, std::numeric_limits<float>::infinity(),
                                             Varn::IdString("emp_field"));
    m_world->GetHealthManager()->Update(0.1f, 0.1f, 0);
    m_world->GetHealthManager()->Events(1);
    for (const Varn::Entity shell : doomed)
        EXPECT_FALSE(m_world->IsEntityAlive(shell)) << shell.id;
    EXPECT_FALSE(m_world->IsEntityAlive(halfArmoured)) << "ten times the largest float is infinite";
    EXPECT_TRUE(m_world->IsEntityAlive(emptyHalfArmoured));
    EXPECT_TRUE(m_world->IsEntityAlive(friendly));
    ASSERT_TRUE(m_world->IsEntityAlive(immune));
    EXPECT_EQ(10.0f, immuneHealth->m_health);
}

TEST_F(ArmourTest, AScreenSpaceArmourWithoutItsPlayerLogsAndEndsTheStep)
{
    struct Case
    {
        const char* blueprint;
        const char* definition;
        const char* report;
    };
    const Case cases[] = {
        {"screen_armour", "ActiveArmorDef", "tarvik/gameplay/behaviour/ActiveArmor:179 - player"},
        {"screen_emp", "EmpArmorDef", "tarvik/gameplay/behaviour/ActiveArmor:452 - player"},
    };
    Shell({1, 0, 0});
    for (const Case& c : cases)
    {
        const Varn::Entity unit = Spawn(c.blueprint);
        Tarvik::ActiveArmor* armour = Find<Tarvik::ActiveArmor>(unit, c.definition);
        ASSERT_NE(nullptr, armour) << c.blueprint;
        LogCapture logs;
        armour->Update(0.1f);
        armour->Update(0.1f);
        const std::string text = logs.Take();
        const size_t first = text.find(c.report);
        EXPECT_NE(std::string::npos, first) << c.blueprint << ": " << text;
        EXPECT_NE(std::string::npos, text.find(c.report, first + 1)) << c.blueprint << ": every step";
        EXPECT_TRUE(TakeMessages().empty()) << c.blueprint;
    }
}

TEST_F(ArmourTest, TheLightningBeamFlaresInItsMiddleThirdAndFadesInItsLastThenGoes)
{
    struct Sample
    {
        float x;
        float glow;
        float alpha;
    };
    const Sample samples[] = {
        {0.0f, 1.0f, 1.0f},   {0.3333f, 1.0f, 1.0f}, {0.5f, 1.0f + 10.0f * 0.5001f * 0.5001f, 1.0f},
        {0.6665f, 1.0f + 10.0f * 0.9996f * 0.9996f, 1.0f}, {0.6666f, 1.0f, 1.0f}, {0.8333f, 1.0f, 1.0f - 0.5001f},
        {1.0f, 1.0f, 0.0f},
    };
    for (const Sample& s : samples)
    {
        float glow = 0.0f;
        float alpha = 0.0f;
        Tarvik::LightningArmorFx::BeamLook(s.x, 10.0f, glow, alpha);
        EXPECT_NEAR(s.glow, glow, 1e-3f) << s.x;
        EXPECT_NEAR(s.alpha, alpha, 1e-3f) << s.x;
    }

    // A laser armour's shot: the beam's constants over its 0.2 s, the flash's 0.05 s.
    const Varn::Entity ship = Spawn("laser_ship");
    Tarvik::GravityHoleArmor* laser = Find<Tarvik::GravityHoleArmor>(ship, "GravityHoleArmorDef");
    ASSERT_NE(nullptr, laser);
    Shell({6, 0, 0});
    laser->Update(0.1f);
    ASSERT_EQ(1u, TakeMessages().size());
    const std::vector<Varn::Entity> beams = MadeFrom("armour_beam");
    const std::vector<Varn::Entity> flashes = MadeFrom("armour_fire");
    ASSERT_EQ(1u, beams.size());
    ASSERT_EQ(1u, flashes.size());
    EXPECT_FLOAT_EQ(3.0f, m_world->GetNode(beams[0])->GetScale().y);
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    const Varn::MeshRenderableProxy* beam = proxies->CreateMeshProxy(beams[0], Varn::IdString("beam"));
    const Varn::MeshRenderableProxy* flash = proxies->CreateMeshProxy(flashes[0], Varn::IdString("flash"));
    auto constant = [](const Varn::RenderableProxy* proxy, const char* name)
    {
        uint32_t count = 0;
        const float* value = proxy->GetCustomParams().Find(0xFF, Varn::IdString(name).GetValue(), count);
        return value != nullptr ? *value : -1.0f;
    };

    float peak = 0.0f;
    float peakAt = 0.0f;
    float elapsed = 0.0f;
    bool flashGone = false;
    while (m_world->IsEntityAlive(beams[0]) && elapsed < 1.0f)
    {
        m_world->GetAffectorManager()->Update(0.001f, *m_world);
        elapsed += 0.001f;
        if (!m_world->IsEntityAlive(beams[0]))
            break;
        if (constant(beam, "cGlowFactor") > peak)
        {
            peak = constant(beam, "cGlowFactor");
            peakAt = elapsed;
        }
        if (elapsed > 0.135f && elapsed < 0.2f)
        {
            EXPECT_EQ(1.0f, constant(beam, "cGlowFactor")) << elapsed;
        }
        if (elapsed > 0.0505f && !flashGone)
        {
            EXPECT_EQ(0.0f, constant(flash, "cAlpha"));
            flashGone = true;
        }
    }
    EXPECT_NEAR(11.0f, peak, 0.5f);
    EXPECT_NEAR(0.133f, peakAt, 0.002f);
    EXPECT_NEAR(0.2f, elapsed, 0.003f) << "gone just after its lifetime";
    EXPECT_TRUE(m_world->IsEntityAlive(flashes[0])) << "the flash lives by its own blueprint";
    EXPECT_TRUE(flashGone);
}

TEST_F(ArmourTest, AHitFlashesTheCoreShieldAndPassesItsDamageToTheCore)
{
    const Varn::Entity core = Spawn("plain");
    Tarvik::HealthInstance* coreHealth = GiveHealth(core, 100.0f);
    const Varn::Entity shieldEntity = Spawn("shield_shell");
    m_world->GetOwnershipManager()->GetOwnershipMemMgr().SetOwner(core, shieldEntity);
    Tarvik::CoreShield* shield = Find<Tarvik::CoreShield>(shieldEntity, "CoreShieldDef");
    ASSERT_NE(nullptr, shield);
    const Varn::MeshRenderableProxy* proxy =
        m_world->GetGraphicsProxyManager()->CreateMeshProxy(shieldEntity, Varn::IdString("shield"));
    const Varn::Node* node = m_world->GetNode(shieldEntity);
    auto alphaWritten = [&]()
    {
        uint32_t count = 0;
        const float* value = proxy->GetCustomParams().Find(0xFF, Varn::IdString("cAlpha").GetValue(), count);
        return value != nullptr ? *value : -1.0f;
    };

    // The hit arrives as the health manager's event.
    m_world->GetBehaviourManager()->SendEvent(
        shieldEntity.id,
        m_world->GetBehaviourManager()->NewEvent<Tarvik::DamageEvent>(10.0f, Varn::IdString("plasma"), 1));
    m_world->GetBehaviourManager()->Update(0.125f);
    EXPECT_EQ(1.0f, shield->m_alpha) << "fully visible after an eighth of a second";
    EXPECT_EQ(1.0f, alphaWritten());
    EXPECT_NEAR(0.96f + 0.04f * std::cos(0.875f * 0.875f * 1.5707964f), node->GetScale().x, 1e-6f);
    EXPECT_EQ(core.id, shield->m_owner);
    m_world->GetHealthManager()->Update(0.125f, 0.125f, 0);
    m_world->GetHealthManager()->Events(1);
    EXPECT_EQ(90.0f, coreHealth->m_health);

    // Area damage flashes the shell without reaching the core.
    shield->OnDamage(30.0f, Varn::IdString("plasma"), Tarvik::CoreShield::AREA_DAMAGE_KIND);
    m_world->GetHealthManager()->Update(0.125f, 0.125f, 0);
    m_world->GetHealthManager()->Events(1);
    EXPECT_EQ(90.0f, coreHealth->m_health);
    EXPECT_EQ(1.0f, shield->m_hitTimer);
    shield->Update(0.0f);
    EXPECT_EQ(1.0f, shield->m_alpha) << "a hit during a flash keeps the opacity";
    EXPECT_NEAR(0.96f, node->GetScale().x, 1e-6f) << "shrunk again";

    // The timeline after that hit: visible a second, back to full size, then fading.
    std::vector<float> alphas;
    for (int step = 1; step <= 12; ++step)
    {
        shield->Update(0.125f);
        alphas.push_back(shield->m_alpha);
        if (step == 8)
        {
            EXPECT_FLOAT_EQ(1.0f, node->GetScale().x) << "full size when the flash ends";
        }
    }
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1, 1, 1, 1, 0.6875f, 0.375f, 0.0625f, 0, 0}), alphas);
    EXPECT_FALSE(shield->m_visible);
    EXPECT_EQ(0.0f, alphaWritten());
}
TEST_F(ArmourTest, TheDefenceLightningRestsUntilItsPlayerBoughtTheUpgrade)
{
    const Varn::Entity ship = Spawn("lightning_ship");
    Tarvik::DefenseLightningArmor* lightning = Find<Tarvik::DefenseLightningArmor>(ship, "DefenseLightningArmorDef");
    ASSERT_NE(nullptr, lightning);
    EXPECT_FALSE(lightning->m_bought) << "nobody flies the ship";
    lightning->Update(1.0f);
    EXPECT_EQ(0.0f, lightning->m_fireTimer) << "not even the timers run";

    Varn::User user;
    user.id = "pilot";
    user.name = "pilot";
    Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
    Tarvik::PlayerControllerCompound* controller = player->GetGameController();
    controller->BindEntity(Varn::Entity());
    ASSERT_NE(nullptr, controller->GetPlayerControllerComp());
    controller->GetPlayerControllerComp()->m_controlledEnt = ship;
    Tarvik::PlayerInfo& info = player->GetInfo();
    info.SetCurrentCampaignName(Varn::UtfString("story"));
    Tarvik::SingleCampaignProgress& progress = info.GetCampaignsProgress().AddCampaign(Varn::UtfString("story"));
    Tarvik::DefenseLightning* upgrade = Tarvik::NewReward<Tarvik::DefenseLightning>();
    progress.rewards.player.Add(upgrade);
    lightning->OnStart();
    EXPECT_FALSE(lightning->m_bought) << "offered, not bought";
    upgrade->bought = true;
    lightning->OnStart();
    EXPECT_TRUE(lightning->m_bought);
    upgrade->bought = false;
    lightning->OnStart();
    EXPECT_TRUE(lightning->m_bought) << "a start never takes the upgrade back";

    // Bought, flown, but without a camera to look through: the search waits.
    Shell({1, 0, 0});
    lightning->Update(0.25f);
    EXPECT_EQ(0.25f, lightning->m_fireTimer);
    EXPECT_EQ(0.0f, lightning->m_scanTimer) << "the search was due";
    EXPECT_TRUE(TakeMessages().empty());

    // A bought lightning on a ship nobody flies reports the missing player.
    const Varn::Entity stray = Spawn("lightning_ship");
    Tarvik::DefenseLightningArmor* strayLightning =
        Find<Tarvik::DefenseLightningArmor>(stray, "DefenseLightningArmorDef");
    ASSERT_NE(nullptr, strayLightning);
    strayLightning->m_bought = true;
    LogCapture logs;
    strayLightning->Update(0.25f);
    EXPECT_NE(std::string::npos, logs.Take().find("tarvik/gameplay/behaviour/DefenseLightningAmor:89 - player"));
    EXPECT_TRUE(TakeMessages().empty());
}
TEST_F(ArmourTest, TheLaserArmourFollowsItsSwitchEventsAndSaysWhenItChangesAndWhatItStrikes)
{
    const Varn::Entity ship = Spawn("laser_ship");
    Tarvik::GravityHoleArmor* armour = Find<Tarvik::GravityHoleArmor>(ship, "GravityHoleArmorDef");
    ASSERT_NE(nullptr, armour);
    ASSERT_TRUE(armour->m_active) << "a new laser armour is on";
    const Varn::Entity shell = Shell({4, 0, 0});
    Tarvik::BehaviourManager* behaviours = m_world->GetBehaviourManager();
    const std::string off = "Laser armour switched off for " + std::to_string(ship.id);
    const std::string on = "Laser armour switched on for " + std::to_string(ship.id);
    // The script's events reach the armour as the manager steps.
    const auto fire = [&](const char* event, float dt)
    {
        behaviours->SendEvent(ship.id, behaviours->NewEventByName(event));
        behaviours->Update(dt);
    };

    LogCapture offLogs;
    fire("DeactiveSpacehipLaserArmorEvent", 0.25f);
    fire("DeactiveSpacehipLaserArmorEvent", 0.25f);
    EXPECT_FALSE(armour->m_active);
    EXPECT_TRUE(TakeMessages().empty()) << "off, with a shell in range";
    EXPECT_EQ(0.5f, armour->m_fireTimer) << "its timers keep running";
    std::string text = offLogs.Take();
    const size_t first = text.find(off);
    EXPECT_NE(std::string::npos, first) << text;
    EXPECT_EQ(std::string::npos, text.find(off, first + 1)) << "a repeated switch is no news: " << text;
    EXPECT_EQ(std::string::npos, text.find("strikes")) << text;

    LogCapture onLogs;
    fire("ActiveSpacehipLaserArmorEvent", 0.25f);
    EXPECT_TRUE(armour->m_active);
    EXPECT_EQ(std::vector<std::string>{Got(ship, shell)}, TakeMessages()) << "the cooldown ran out meanwhile";
    text = onLogs.Take();
    const size_t switched = text.find(on);
    EXPECT_NE(std::string::npos, switched) << text;
    const std::string strike =
        "Laser armour strikes shot " + std::to_string(shell.id) + " for " + std::to_string(ship.id);
    EXPECT_NE(std::string::npos, text.find(strike, switched)) << text;
}

TEST_F(ArmourTest, TheDefenceLightningStrikesTheShotHeadingAtTheShipBeforeANearerOneElseTheNearest)
{
    const Varn::Entity ship = Spawn("watchful_ship");
    GiveHealth(ship, 100.0f);
    Tarvik::DefenseLightningArmor* lightning =
        Find<Tarvik::DefenseLightningArmor>(ship, "DefenseLightningArmorDef");
    ASSERT_NE(nullptr, lightning);
    // The pilot looks straight down at the ship from above.
    Varn::User user;
    user.id = "pilot";
    user.name = "pilot";
    Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
    Tarvik::PlayerControllerCompound* controller = player->GetGameController();
    controller->BindEntity(Varn::Entity());
    ASSERT_NE(nullptr, controller->GetPlayerControllerComp());
    controller->GetPlayerControllerComp()->m_controlledEnt = ship;
    controller->SetSpaceshipCompound(Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(
        new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false)));
    const Varn::Entity eye = Spawn("plain", {0, 0, 40});
    Varn::CameraProxy* camera =
        m_world->GetGraphicsProxyManager()->CreateCameraProxy(eye, Varn::UtfString("eye"));
    ASSERT_NE(nullptr, camera);
    camera->SetFov(1.0f);
    camera->SetAspectRatio(1.0f);
    camera->SetNearClip(0.5f);
    camera->SetFarClip(500.0f);
    controller->SetCameraEntity(eye);
    lightning->SwitchOn();

    // Headings as the shots' forward axes: a quarter turn about Z flies
    // along +Y, across the line from the ship.
    const float half = 0.70710678f;
    const Varn::Math::Quaternion<float> sideways(half, 0.0f, 0.0f, half);
    const auto aim = [&](Varn::Entity shot, const Varn::Math::Quaternion<float>& heading)
    {
        m_world->GetNode(shot)->SetOrientation(heading);
        m_world->GetNode(shot)->Update();
    };
    const Varn::Entity near = Shell({3, 0, 0});
    aim(near, sideways);
    const Varn::Entity farther = Shell({-7, 0, 0});
    aim(farther, Varn::Math::Quaternion<float>()); // along +X, at the ship

    const std::string by = " for " + std::to_string(ship.id);
    LogCapture headingLogs;
    lightning->Update(0.1f);
    EXPECT_EQ(std::vector<std::string>{Got(ship, farther)}, TakeMessages());
    EXPECT_NE(std::string::npos,
              headingLogs.Take().find("Defence lightning strikes shot " + std::to_string(farther.id) + by +
                                      ", heading at the ship"));
    ASSERT_EQ(1u, MadeFrom("armour_beam").size());
    EXPECT_FLOAT_EQ(7.0f * 0.25f, m_world->GetNode(MadeFrom("armour_beam")[0])->GetScale().x)
        << "the beam reaches from the ship to the shot";

    // Turned away from the ship, the farther shot is only farther: the
    // nearest is struck once the cooldown is over.
    aim(farther, sideways);
    LogCapture nearestLogs;
    lightning->Update(0.5f);
    EXPECT_TRUE(TakeMessages().empty()) << "cooling down";
    lightning->Update(0.5f);
    EXPECT_EQ(std::vector<std::string>{Got(ship, near)}, TakeMessages());
    EXPECT_NE(std::string::npos, nearestLogs.Take().find("Defence lightning strikes shot " +
                                                         std::to_string(near.id) + by + ", the nearest"));
}
} // namespace
