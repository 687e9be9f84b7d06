// labels: unit
// The road of a kill: damage that empties a unit's health becomes a destroy
// request, the request plays the unit's destroy pattern (explosion, the
// pattern's own damage) and removes it, and the kill pays the players and
// counts in their statistics (the sample's wave units by the money of their
// blueprints); a unit made from a blueprint during play plays its
// blueprint's pattern too. A request outliving its entity is dropped,
// and a destroy pattern naming a blueprint that is not loaded creates
// nothing and says so once.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "tarvik/GameProcess.h"
#include "tarvik/HealthTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/entity/game/DestroyPattern.h"

#include <string>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

// The player's kills of the victim kind by the owner's source; 0 when none.
uint32_t KillCount(const Tarvik::Statistics* statistics, const Varn::UtfString& owner,
                   const Varn::UtfString& source, const Varn::UtfString& victim)
{
    const auto& table = statistics->GetKillStatistic().KillsByPlayer;
    const auto byOwner = table.find(owner);
    if (byOwner == table.end())
        return 0;
    const auto bySource = byOwner->second.find(source);
    if (bySource == byOwner->second.end())
        return 0;
    const auto byVictim = bySource->second.find(victim);
    return byVictim == bySource->second.end() ? 0u : byVictim->second;
}

const char* const DESTROY_BLUEPRINTS = R"(
EntityBlueprint
{
	name "fx/boom"
}
EntityBlueprint
{
	name "units/spawned"
	HealthComp
	{
		health "10"
		max_health "10"
	}
	DestroyComp
	{
		DestroyPatterns
		{
			entry
			{
				key "default"
				value
				{
					explosion_effect "fx/boom"
				}
			}
		}
	}
}
)";

class DestroyRequestTest : public testing::Test
{
protected:
    // A "default" destroy pattern exploding into the effect, with an area of
    // 10 damage and radius 5 when asked.
    void GiveDestroyPattern(Varn::Entity entity, const char* effect, bool area = false)
    {
        struct NothingLoaded : Tarvik::LoadedResourceLookup
        {
            bool IsMeshLoaded(uint32_t) const override { return false; }
            bool IsPhysicsMeshLoaded(uint32_t) const override { return false; }
        };
        Tarvik::DestroyComp* destroy = w.m_world->GetEntitiesState()->GetOrAdd<Tarvik::DestroyComp>(entity);
        ASSERT_NE(nullptr, destroy);
        Tarvik::DestroyPattern pattern;
        pattern.m_explosionEffect = Varn::IdString(effect);
        if (area)
        {
            Varn::IntrusivePtr<Tarvik::DamagePattern> damage(new Tarvik::DamagePattern());
            ASSERT_TRUE(VarnTest::ReadText(
                "DamagePattern\n{\n\tDamage { value \"10\" }\n\tArea { radius \"5\" }\n}\n", *damage));
            pattern.m_damagePattern = damage;
        }
        destroy->m_destroyPatterns[Varn::IdString("default")] = pattern;
        destroy->RebuildCache(Vec3(), nullptr, NothingLoaded());
    }
    size_t CountEntitiesOf(const char* blueprint) const
    {
        Varn::Vector<Varn::Entity> all;
        w.m_world->GetEntitiesState()->GetAllEntities(all);
        size_t count = 0;
        for (const Varn::Entity entity : all)
        {
            const Varn::BlueprintComp* named =
                w.m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(entity);
            count += named != nullptr && named->m_blueprint == Varn::UtfString(blueprint) ? 1 : 0;
        }
        return count;
    }
    static Varn::IntrusivePtr<Varn::RefCounter> Owner(uint64_t player)
    {
        return Varn::IntrusivePtr<Varn::RefCounter>(
            new Tarvik::DamageOwner(player, Varn::IdString("plasma"), 7, Varn::Entity::INVALID_ID,
                                    Varn::IdString("units/player/ship")));
    }
    Tarvik::HealthComp Killable(const char* statistic) const
    {
        Tarvik::HealthComp health = VarnTest::HealthWorld::Health(10.0f, 100.0f);
        health.m_statisticType = Varn::IdString(statistic);
        return health;
    }

    VarnTest::HealthWorld w{DESTROY_BLUEPRINTS};
};

TEST_F(DestroyRequestTest, AKillExplodesDamagesAroundRemovesAndPaysEveryPlayerOnce)
{
    Tarvik::Player* first = w.AddPlayer("first");
    Tarvik::Player* second = w.AddPlayer("second");
    const Varn::Entity unit = w.Unit(Killable("alien"), Vec3(0, 0, 0));
    w.Team(unit, 4);
    GiveDestroyPattern(unit, "fx/boom", true);
    const Varn::Entity neighbour = w.Unit(VarnTest::HealthWorld::Health(100.0f), Vec3(2, 0, 0));
    w.Body(neighbour, Vec3(2, 0, 0), Vec3(1, 1, 1));
    w.Settle();

    w.m_health->QueueDamage(unit.id, 50.0f, Varn::IdString("plasma"), Owner(Tarvik::DamageOwner::NO_PLAYER));
    w.m_health->QueueDamage(unit.id, 50.0f, Varn::IdString("plasma"), Owner(Tarvik::DamageOwner::NO_PLAYER));
    w.Frame(0.1f);
    EXPECT_FALSE(w.m_world->IsEntityAlive(unit));
    EXPECT_EQ(1u, CountEntitiesOf("fx/boom"));
    // 100 over two players, times the multiplayer factor 0.7.
    EXPECT_FLOAT_EQ(35.0f, VarnTest::HealthWorld::MoneyOf(first));
    EXPECT_FLOAT_EQ(35.0f, VarnTest::HealthWorld::MoneyOf(second));
    // A tower's kill (no player) counts for both.
    for (const Tarvik::Player* player : {first, second})
        EXPECT_EQ(1u,
                  KillCount(player->GetStatistics(), Varn::UtfString("units/player/ship"),
                                                        Varn::UtfString("plasma"), Varn::UtfString("alien")));
    // The pattern's area (team 1) reaches the neighbour at the next steps.
    w.Frame(0.1f);
    w.Frame(0.1f);
    EXPECT_EQ(90.0f, w.HealthOf(neighbour));
}

TEST_F(DestroyRequestTest, OnePlayerTakesTheWholeRewardAndOnlyTheKillerCountsTheKill)
{
    Tarvik::Player* first = w.AddPlayer("first");
    w.Frame(0.0f);
    const Varn::Entity alone = w.Unit(Killable("alien"));
    w.m_health->QueueDamage(alone.id, 50.0f, Varn::IdString("plasma"), Owner(first->GetInfo().id));
    w.Frame(0.1f);
    EXPECT_FLOAT_EQ(100.0f, VarnTest::HealthWorld::MoneyOf(first));

    Tarvik::Player* second = w.AddPlayer("second");
    const Varn::Entity unit = w.Unit(Killable("alien"));
    const Varn::Entity prop = w.Unit(Killable("prop"));
    w.m_health->QueueDamage(unit.id, 50.0f, Varn::IdString("plasma"), Owner(second->GetInfo().id));
    w.m_health->QueueDamage(prop.id, 50.0f, Varn::IdString("plasma"), Owner(second->GetInfo().id));
    w.Frame(0.1f);
    const Varn::UtfString ship("units/player/ship");
    const Varn::UtfString plasma("plasma");
    EXPECT_EQ(1u, KillCount(first->GetStatistics(), ship, plasma, Varn::UtfString("alien")));
    EXPECT_EQ(1u, KillCount(second->GetStatistics(), ship, plasma, Varn::UtfString("alien")));
    EXPECT_EQ(0u, KillCount(second->GetStatistics(), ship, plasma, Varn::UtfString("prop")));
    EXPECT_EQ(1u, second->GetStatistics()->GetEventCount(Varn::UtfString("props_destroyed")));
    EXPECT_EQ(0u, first->GetStatistics()->GetEventCount(Varn::UtfString("props_destroyed")));
    // Damage without an owner counts nowhere, but still pays.
    const Varn::Entity nobody = w.Unit(Killable("alien"));
    w.m_health->QueueDamage(nobody.id, 50.0f, Varn::IdString("plasma"));
    w.Frame(0.1f);
    EXPECT_EQ(1u, KillCount(second->GetStatistics(), ship, plasma, Varn::UtfString("alien")));
}

TEST_F(DestroyRequestTest, ARequestForAnEntityOfAnotherGenerationIsDropped)
{
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(10.0f));
    // The same index under another generation: an entity that died before.
    const uint32_t stale[3] = {unit.id ^ (1u << 16), Varn::IdString("default").GetValue(), 3};
    std::memcpy(w.Events().BeginWrite(102, 12), stale, 12);
    w.Events().EndWrite(102);
    w.m_health->Events(1);
    EXPECT_TRUE(w.m_world->IsEntityAlive(unit));
    EXPECT_EQ(0u, w.PendingBytes(102));
}

TEST_F(DestroyRequestTest, APatternNamingAnUnloadedBlueprintCreatesNothingAndSaysSoOnce)
{
    LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(10.0f));
        GiveDestroyPattern(unit, "fx/not_loaded");
        const uint32_t before = w.m_world->GetEntitiesState()->GetEntityCount();
        w.m_health->DestroyEntity(unit, Varn::IdString("default"), true, true);
        EXPECT_FALSE(w.m_world->IsEntityAlive(unit));
        EXPECT_EQ(before - 1, w.m_world->GetEntitiesState()->GetEntityCount());
    }
    const std::string text = log.Take();
    const size_t first = text.find("fx/not_loaded");
    ASSERT_NE(std::string::npos, first) << text;
    EXPECT_EQ(std::string::npos, text.find("fx/not_loaded", first + 1)) << text;
}

// The sample's wave units, made from their blueprints as the waves make
// them: a kill by the player's shot pays the player the unit's money.
TEST_F(DestroyRequestTest, TheSampleWaveUnitsPayTheirKiller)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(
        *w.m_maker.GetBlueprints(),
        VarnTest::ReadFile(VarnTest::GameDataDir() + "/data/entities/units.ent")));
    Tarvik::Player* killer = w.AddPlayer("killer");
    w.Frame(0.0f);
    struct Case
    {
        const char* blueprint;
        float reward;
    };
    float money = 0.0f;
    for (const Case& c : {Case{"units/ground/small_buggy", 25.0f}, Case{"units/air/small_drone", 30.0f},
                          Case{"units/air/sample_transport", 60.0f}})
    {
        SCOPED_TRACE(c.blueprint);
        Varn::Math::Transform at;
        const Varn::Entity unit =
            w.m_world->CreateRootEntityFromBlueprint(Varn::IdString(c.blueprint).GetValue(), at, 0);
        ASSERT_TRUE(w.m_world->IsEntityAlive(unit));
        w.Settle();
        w.m_health->QueueDamage(unit.id, 10000.0f, Varn::IdString("plasma"), Owner(killer->GetInfo().id));
        w.Frame(0.1f);
        money += c.reward;
        EXPECT_FLOAT_EQ(money, VarnTest::HealthWorld::MoneyOf(killer));
    }
}
} // namespace

TEST_F(DestroyRequestTest, AUnitMadeFromItsBlueprintDuringPlayExplodesByItsBlueprintsPattern)
{
    // Its DestroyComp is a copy of the blueprint's, whose patterns nothing
    // resolves: unresolved, the kill would find no pattern at all.
    Varn::Math::Transform at;
    const Varn::Entity unit =
        w.m_world->CreateRootEntityFromBlueprint(Varn::IdString("units/spawned").GetValue(), at, 0);
    ASSERT_TRUE(w.m_world->IsEntityAlive(unit));
    const Tarvik::DestroyComp* destroy = w.m_world->GetEntitiesState()->Get<Tarvik::DestroyComp>(unit);
    ASSERT_NE(nullptr, destroy);
    EXPECT_TRUE(destroy->FindCached(Varn::IdString("melee")));
    w.Settle();

    w.m_health->QueueDamage(unit.id, 100.0f, Varn::IdString("melee"), Owner(Tarvik::DamageOwner::NO_PLAYER));
    w.Frame(0.1f);
    EXPECT_FALSE(w.m_world->IsEntityAlive(unit));
    EXPECT_EQ(1u, CountEntitiesOf("fx/boom"));
}
