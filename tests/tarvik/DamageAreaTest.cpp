// labels: unit
// Damage patterns at work: an explosion area's fall-off with the distance to
// the victim's shape, an area's ticks, the entity hit directly left out, a
// burn refreshed instead of a second area, a shock wave that hits each
// victim once as it passes, the screen wave of "emp" capped at three
// quarters of a victim's health, and an area whose visual blueprint is not
// loaded still acting where it was started.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "tarvik/HealthTestSupport.h"
#include "tarvik/gameplay/HealthManager.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/math/Random.h"

#include <string>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

const char* const AREA_BLUEPRINTS = R"(
EntityBlueprint
{
	name "fx/area"
}
EntityBlueprint
{
	name "fx/ring"
}
)";

Tarvik::DamagePattern Pattern(const std::string& text)
{
    Tarvik::DamagePattern pattern;
    EXPECT_TRUE(VarnTest::ReadText("DamagePattern\n{\n" + text + "}\n", pattern)) << text;
    return pattern;
}

class DamageAreaTest : public testing::Test
{
protected:
    // A unit of 1000 health whose 2-unit box stands at the position.
    Varn::Entity Victim(const Vec3& at, float health = 1000.0f)
    {
        const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(health), at);
        w.Body(unit, at, Vec3(2, 2, 2));
        return unit;
    }
    float Lost(Varn::Entity unit, float from = 1000.0f) const { return from - w.HealthOf(unit); }

    VarnTest::HealthWorld w{AREA_BLUEPRINTS};
};

TEST_F(DamageAreaTest, AnExplosionFallsOffWithTheSquareOfTheDistanceToTheVictimsSurface)
{
    // Box surfaces 5 units from the centre, at the centre, and out of reach.
    const Varn::Entity mid = Victim(Vec3(6, 0, 0));
    const Varn::Entity near = Victim(Vec3(0, 0, 0));
    const Varn::Entity edge = Victim(Vec3(0, 11, 0));
    w.Settle();
    w.m_health->ApplyDamagePattern(Varn::Entity(), Vec3(0, 0, 0), Pattern(R"(
	Damage { value "100" }
	Area { type "explosion" radius "10" area_effect "fx/area" }
)"),
                                   1.0f, 1, nullptr);
    w.m_health->Update(0.1f, 0.1f, 0);
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_NEAR(75.0f, Lost(mid), 1e-2f);
    EXPECT_NEAR(100.0f, Lost(near), 1e-2f);
    EXPECT_EQ(0.0f, Lost(edge));
    EXPECT_TRUE(w.m_health->GetHealthMemMgr().GetAreas().empty()) << "an area of no duration ticks once";
}

TEST_F(DamageAreaTest, ALastingAreaTicksAtOnceThenEveryFifthOfASecondAndSparesTheDirectTarget)
{
    const Varn::Entity hit = Victim(Vec3(1, 0, 0));
    const Varn::Entity bystander = Victim(Vec3(0, 2, 0));
    w.Settle();
    w.m_health->ApplyDamagePattern(hit, Vec3(0, 0, 0), Pattern(R"(
	Damage { value "10" }
	Area { duration "1" radius "5" area_effect "fx/area" }
)"),
                                   1.0f, 1, nullptr);
    const Varn::Entity centre = w.m_health->GetHealthMemMgr().GetAreas().at(0)->m_target;
    EXPECT_TRUE(w.m_world->IsEntityAlive(centre));
    int frames = 0;
    while (!w.m_health->GetHealthMemMgr().GetAreas().empty() && frames < 100)
    {
        w.m_health->Update(0.1f, 0.1f, 0);
        ++frames;
    }
    // The last tick's damage is dealt by the next damage step.
    w.m_health->Update(0.1f, 0.1f, 0);
    // Ticks at 0.1, 0.3, 0.5, 0.7, 0.9 and 1.1 s, each a fifth of 10.
    EXPECT_NEAR(6 * 2.0f, Lost(bystander), 1e-3f);
    EXPECT_EQ(10.0f, Lost(hit)) << "only the direct hit";
    EXPECT_FALSE(w.m_world->IsEntityAlive(centre)) << "the centre goes with the area";
}

TEST_F(DamageAreaTest, ABurningTargetHitAgainOnlyBurnsLongerAndStartsNoArea)
{
    const Varn::Entity hit = Victim(Vec3(1, 0, 0));
    w.Settle();
    const Tarvik::DamagePattern burn = Pattern(R"(
	TimeDamage { value "10" duration "2" type "fire" }
	Area { duration "1" radius "5" area_effect "fx/area" }
)");
    w.m_health->ApplyDamagePattern(hit, Vec3(0, 0, 0), burn, 1.0f, 1, nullptr);
    auto& store = w.m_health->GetHealthMemMgr();
    ASSERT_EQ(1u, store.GetAreas().size());
    w.m_health->Update(0.5f, 0.5f, 0);
    w.m_health->ApplyDamagePattern(hit, Vec3(0, 0, 0), burn, 1.0f, 1, nullptr);
    EXPECT_EQ(1u, store.GetAreas().size()) << "no second area";
    ASSERT_EQ(1u, store.GetPendingDamage().size()) << "no second burn";
    EXPECT_FLOAT_EQ(2.0f, store.GetPendingDamage()[0]->m_window);
    EXPECT_EQ(0.0f, store.GetPendingDamage()[0]->m_elapsed);
}

TEST_F(DamageAreaTest, AShockWaveHitsEachVictimOnceAsItPassesAndEndsTheFrameAfterItsRadius)
{
    const Varn::Entity close = Victim(Vec3(5, 0, 0));
    const Varn::Entity far = Victim(Vec3(0, 25, 0));
    const Varn::Entity outside = Victim(Vec3(0, -40, 0));
    w.Settle();
    w.m_health->ApplyDamagePattern(Varn::Entity(), Vec3(0, 0, 0), Pattern(R"(
	Damage { value "10" }
	ShockWave { speed "10" radius "30" effect "fx/ring" }
)"),
                                   1.0f, 1, nullptr);
    int frames = 0;
    float closeAfterFirst = 0.0f;
    while (!w.m_health->GetHealthMemMgr().GetWaves().empty() && frames < 100)
    {
        w.m_health->Update(1.0f, 1.0f, 0);
        if (++frames == 1)
            closeAfterFirst = Lost(close);
    }
    EXPECT_EQ(0.0f, closeAfterFirst) << "a wave's hits are dealt by the next damage step";
    EXPECT_EQ(10.0f, Lost(close));
    EXPECT_EQ(10.0f, Lost(far));
    EXPECT_EQ(0.0f, Lost(outside));
    EXPECT_EQ(4, frames) << "radius 30 reached in the third frame, the wave ends in the fourth";
}

TEST_F(DamageAreaTest, AnEmpWaveTakesAtMostThreeQuartersOfAVictimsHealthOneHitInFour)
{
    std::vector<Varn::Entity> victims;
    for (int i = 0; i < 40; ++i)
    {
        const float angle = 6.2831853f * static_cast<float>(i) / 40.0f;
        victims.push_back(w.Unit(VarnTest::HealthWorld::Health(100.0f),
                                 Vec3(10.0f * std::cos(angle), 10.0f * std::sin(angle), 0)));
    }
    w.Settle();
    Varn::Random::GetEngine().seed(1234u);
    w.m_health->ApplyDamagePattern(Varn::Entity(), Vec3(0, 0, 0), Pattern(R"(
	Damage { value "1000" type "emp" }
	ShockWave { speed "20" radius "20" effect "fx/ring" }
)"),
                                   1.0f, 1, nullptr);
    w.m_health->Update(1.0f, 1.0f, 0);
    // The hits are queued; the damage step of the next frame deals them.
    const auto& pending = w.m_health->GetHealthMemMgr().GetPendingDamage();
    ASSERT_EQ(victims.size(), pending.size()) << "each victim once";
    int capped = 0;
    for (const Tarvik::DamageInstance* record : pending)
    {
        if (record->m_amount == 75.0f)
            ++capped;
        else
            EXPECT_EQ(1000.0f, record->m_amount);
    }
    EXPECT_GT(capped, 3);
    EXPECT_LT(capped, 20);
    // The same seed draws the same hits.
    Varn::Random::GetEngine().seed(1234u);
    int again = 0;
    for (int i = 0; i < 40; ++i)
        again += Varn::Math::RandomUnitFloat(Varn::Random::GetEngine()) > 0.75f ? 1 : 0;
    EXPECT_EQ(again, capped);
}

TEST_F(DamageAreaTest, AnAreaWhoseVisualIsNotLoadedStillActsAndIsLoggedOnce)
{
    const Varn::Entity near = Victim(Vec3(2, 0, 0));
    w.Settle();
    const Tarvik::DamagePattern pattern = Pattern(R"(
	Damage { value "10" }
	Area { radius "5" area_effect "fx/missing" }
)");
    const uint32_t entities = w.m_world->GetEntitiesState()->GetEntityCount();
    LogCapture log;
    w.m_health->ApplyDamagePattern(Varn::Entity(), Vec3(0, 0, 0), pattern, 1.0f, 1, nullptr);
    w.m_health->ApplyDamagePattern(Varn::Entity(), Vec3(0, 0, 0), pattern, 1.0f, 1, nullptr);
    EXPECT_EQ(entities, w.m_world->GetEntitiesState()->GetEntityCount()) << "nothing is created";
    w.m_health->Update(0.1f, 0.1f, 0);
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(20.0f, Lost(near));
    const std::string text = log.Take();
    const size_t first = text.find("fx/missing");
    ASSERT_NE(std::string::npos, first) << text;
    EXPECT_EQ(std::string::npos, text.find("fx/missing", first + 1)) << text;
}
} // namespace
