// The run-time health record: armour factors, damage after armour, damage,
// regeneration, health gifts and the destruction state's flags.
#include <gtest/gtest.h>

#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/component/HealthInstance.h"

#include <string>

namespace
{
using Tarvik::HealthComp;
using Tarvik::HealthInstance;

HealthInstance MakeHealthRecord(const HealthComp& health)
{
    return HealthInstance(nullptr, nullptr, Varn::Entity(7), health);
}

TEST(HealthRecordTest, ArmourDamageTypesAndThresholdsShapeTheDamageTaken)
{
    struct Case
    {
        const char* what;
        const char* listed;       // the one damage type taken, or null
        const char* armourType;   // an armour entry, or null
        float armour;
        float threshold;
        bool immortal;
        const char* damageType;
        float amount;
        float expected;
    };
    const Case cases[] = {
        {"listed type with armour", "health_fire", "health_fire", 0.5f, 0, false, "health_fire", 10, 5},
        {"type not listed", "health_fire", "health_fire", 0.5f, 0, false, "health_ice", 10, 0},
        {"listed type, no armour entry", "health_fire", "health_ice", 0.5f, 0, false, "health_fire", 10, 10},
        {"\"default\" armour", nullptr, "default", 2.0f, 0, false, "health_ice", 10, 20},
        {"own armour before default", nullptr, "health_ice", 3.0f, 0, false, "health_ice", 10, 30},
        {"no armour", nullptr, nullptr, 0, 0, false, "health_ice", 10, 10},
        {"below the threshold", nullptr, nullptr, 0, 5, false, "x", 4.9f, 0},
        {"at the threshold", nullptr, nullptr, 0, 5, false, "x", 5, 5},
        {"immortal", nullptr, "default", 2.0f, 0, true, "x", 10, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HealthComp health;
        health.m_health = 100;
        health.m_maxHealth = 100;
        if (c.listed != nullptr)
            health.m_damageVec.push_back(Varn::IdString(c.listed));
        if (c.armourType != nullptr)
            health.m_armorMap[Varn::IdString(c.armourType)] = c.armour;
        health.m_minDamageThreshold = c.threshold;
        health.m_isImmortal = c.immortal;
        const HealthInstance record = MakeHealthRecord(health);
        EXPECT_FLOAT_EQ(c.expected, record.GetDamageAfterArmor(c.amount, Varn::IdString(c.damageType)));
        EXPECT_FLOAT_EQ(100 - c.expected, record.GetHealthAfterDamage(c.amount, Varn::IdString(c.damageType)));
    }
}

TEST(HealthRecordTest, FlagsComeFromTheComponentAndIdsStayNull)
{
    HealthComp health;
    health.m_isManual = true;
    health.m_isImmortal = true;
    health.m_isFlammable = true;
    HealthInstance record = MakeHealthRecord(health);
    EXPECT_EQ(HealthInstance::FLAG_MANUAL | HealthInstance::FLAG_IMMORTAL | HealthInstance::FLAG_FLAMMABLE,
              record.m_flags);
    record.ClearFlag(HealthInstance::FLAG_IMMORTAL);
    record.SetFlag(HealthInstance::FLAG_DEAD);
    EXPECT_FALSE(record.HasFlag(HealthInstance::FLAG_IMMORTAL));
    EXPECT_EQ(0u, record.m_statisticType.GetValue());
    EXPECT_NE(Varn::IdString(""), record.m_healthbarMaterial);

    HealthComp back;
    record.WriteBack(back);
    EXPECT_TRUE(back.m_isDead);
    EXPECT_FALSE(back.m_isImmortal);
    EXPECT_TRUE(back.m_isFlammable);
}

TEST(HealthRecordTest, DamageClampsAndRegenerationWaitsItsCooldown)
{
    HealthComp health;
    health.m_health = 150;
    health.m_maxHealth = 200;
    health.m_regeneration = 10;
    health.m_regenerationCooldown = 1;
    HealthInstance record = MakeHealthRecord(health);
    record.ApplyDamage(500);
    EXPECT_EQ(0.0f, record.m_health);
    record.ApplyDamage(-20);
    EXPECT_FLOAT_EQ(20, record.m_health);
    // The cooldown first, then 10 % of 200 per second.
    EXPECT_FALSE(record.UpdateRegeneration(0.5f));
    EXPECT_FLOAT_EQ(20, record.m_health);
    EXPECT_TRUE(record.UpdateRegeneration(0.5f));
    EXPECT_NEAR(30, record.m_health, 1e-3);
    EXPECT_TRUE(record.UpdateRegeneration(1.0f));
    EXPECT_NEAR(50, record.m_health, 1e-3);
    record.ApplyDamage(-1000);
    EXPECT_EQ(200.0f, record.m_health);
    EXPECT_FALSE(record.UpdateRegeneration(5.0f));
}

TEST(HealthRecordTest, GiftsOfPercentagesAndUnitsStopAtTheMaximum)
{
    HealthComp health;
    health.m_health = 50;
    health.m_maxHealth = 200;
    struct Case
    {
        float percent;
        bool answer;
        float after;
    };
    const Case percentages[] = {{10, true, 70}, {90, true, 200}, {-5, true, 50}};
    for (const Case& c : percentages)
    {
        HealthInstance record = MakeHealthRecord(health);
        EXPECT_EQ(c.answer, record.AddPercentageOfMaximum(c.percent)) << c.percent;
        EXPECT_FLOAT_EQ(c.after, record.m_health) << c.percent;
    }
    HealthComp full = health;
    full.m_health = 200;
    HealthInstance atMaximum = MakeHealthRecord(full);
    EXPECT_FALSE(atMaximum.AddPercentageOfMaximum(10));
    EXPECT_FALSE(atMaximum.AddUnitsUpToMaximum(10));

    HealthComp nearly = health;
    nearly.m_health = 190;
    HealthInstance record = MakeHealthRecord(nearly);
    EXPECT_TRUE(record.AddUnitsUpToMaximum(25));
    EXPECT_FLOAT_EQ(200, record.m_health);
}

TEST(HealthRecordTest, HealthIsGivenAtMostOncePerHalfSecond)
{
    Tarvik::SetLogicTime(10.0f);
    HealthComp health;
    health.m_health = 50;
    health.m_maxHealth = 200;
    health.m_onHealthGivePercentage = 10;
    HealthInstance record = MakeHealthRecord(health);
    float gained = -1;
    EXPECT_FALSE(record.GiveHealth(gained));
    Tarvik::SetLogicTime(10.5f);
    EXPECT_TRUE(record.GiveHealth(gained));
    EXPECT_FLOAT_EQ(20, gained);
    Tarvik::SetLogicTime(10.9f);
    EXPECT_FALSE(record.GiveHealth(gained));
    EXPECT_FLOAT_EQ(70, record.m_health);
    Tarvik::SetLogicTime(11.0f);
    EXPECT_TRUE(record.GiveHealth(gained));
    Tarvik::SetLogicTime(0.0f);
}

TEST(HealthRecordTest, TheDestructionStateTracksTheLevelsAndItsSwitches)
{
    HealthComp health;
    health.m_overrideOnlyFirstSubmesh = true;
    Varn::IntrusivePtr<Tarvik::DestructionLevel> level(new Tarvik::DestructionLevel());
    level->m_health = 0;
    level->m_name = "burning";
    health.m_destructionLevels.push_back(level);
    HealthInstance record = MakeHealthRecord(health);
    Tarvik::DestructionLevelTracker state(nullptr, &record, health);
    using State = Tarvik::DestructionLevelTracker;
    EXPECT_EQ(State::FLAG_ENABLED | State::FLAG_EFFECTS | State::FLAG_ZERO_LEVEL | State::FLAG_FIRST_SUBMESH_ONLY,
              state.m_flags);
    ASSERT_EQ(1u, state.m_entries.size());
    EXPECT_EQ(0x1 | 0x4, state.m_entries[0].m_flags);
    EXPECT_EQ(Varn::IdString("burning").GetValue(), state.m_entries[0].m_nameHash);
    EXPECT_EQ(3, level->GetRefCount());
    state.Disable();
    state.DisableEffects();
    EXPECT_EQ(State::FLAG_ZERO_LEVEL | State::FLAG_FIRST_SUBMESH_ONLY, state.m_flags);
    state.Enable();
    EXPECT_NE(0, state.m_flags & State::FLAG_ENABLED);
}

TEST(HealthRecordTest, ALevelsNameCanBeReadBackFromItsHash)
{
    // A name no other code registers: the tracker alone makes it readable,
    // as the scripts told of the level read it.
    HealthComp health;
    Varn::IntrusivePtr<Tarvik::DestructionLevel> level(new Tarvik::DestructionLevel());
    level->m_health = 50;
    level->m_name = "health_record_test_cracked";
    health.m_destructionLevels.push_back(level);
    HealthInstance record = MakeHealthRecord(health);
    Tarvik::DestructionLevelTracker state(nullptr, &record, health);
    ASSERT_EQ(1u, state.m_entries.size());
    EXPECT_STREQ("health_record_test_cracked", Varn::IdString(state.m_entries[0].m_nameHash).GetString());
}
} // namespace
