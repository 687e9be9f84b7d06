// labels: unit
// The game's statistics records: the kill table and its sums, the named
// events and mission figures with their merge, the freezing of a won
// mission's record, the keeper's filing of finished missions, the scoring
// defaults and the mission score.
#include <gtest/gtest.h>

#include "support/RecordSerialization.h"

#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/stats/Statistics.h"

#include <cfloat>
#include <cmath>

namespace
{
using Tarvik::BuildingsStatistic;
using Tarvik::KillStatistic;
using Tarvik::Statistics;
using Tarvik::StatisticsInfo;
using Tarvik::StatisticsKeeper;

const char* const LASER = "units/alien/tower_ground_laser";
const char* const EMP = "player/blue/projectiles/player_emp_lvl1";
const char* const PLASMA = "player/blue/projectiles/player_plasma_ball_lvl1";

TEST(StatisticsTest, KillsAreCountedByOwnerSourceAndVictimAndSummedExactly)
{
    KillStatistic kills;
    EXPECT_STREQ("kill_statistic", kills.GetName().c_str());
    EXPECT_EQ(KillStatistic::KIND, kills.GetKind());
    for (int i = 0; i < 3; ++i)
        kills.AddKill(LASER, EMP, "air_unit", 1);
    ASSERT_EQ(1u, kills.KillsByPlayer.size());
    ASSERT_EQ(1u, kills.KillsByPlayer[LASER].size());
    EXPECT_EQ(3u, kills.KillsByPlayer[LASER][EMP]["air_unit"]);

    // Another weapon of the same attacker: a second entry under it.
    kills.AddKill(LASER, PLASMA, "ground_unit", 2);
    kills.AddKill(LASER, PLASMA, "air_unit_big", 4);
    kills.AddKill("units/alien/tower_air_basic", PLASMA, "air_unit", 5);
    EXPECT_EQ(2u, kills.KillsByPlayer[LASER].size());

    EXPECT_EQ(9u, kills.CountKillsBySource(LASER));
    EXPECT_EQ(9, kills.GetKillsByOwner(LASER));
    EXPECT_EQ(0u, kills.CountKillsBySource("units/alien/tower_flak"));
    EXPECT_EQ(11u, kills.CountKillsByWeapon(PLASMA));
    EXPECT_EQ(11, kills.GetKillsBySource(PLASMA));
    EXPECT_EQ(0u, kills.CountKillsByWeapon("player/blue/projectiles/player_plasma_ball"));
    // A kind that only begins with the text does not count.
    EXPECT_EQ(8u, kills.CountKillsOfKind("air_unit"));
    EXPECT_EQ(8, kills.GetKillsByVictimType("air_unit"));
    EXPECT_EQ(0u, kills.CountKillsOfKind("air"));

    // Merging adds entry by entry; the source is left as it was.
    KillStatistic target;
    target.AddKill(LASER, EMP, "air_unit", 10);
    kills.MergeInto(target);
    EXPECT_EQ(13u, target.KillsByPlayer[LASER][EMP]["air_unit"]);
    EXPECT_EQ(5u, target.KillsByPlayer["units/alien/tower_air_basic"][PLASMA]["air_unit"]);
    EXPECT_EQ(3u, kills.KillsByPlayer[LASER][EMP]["air_unit"]);
    // Counts wrap, as 32-bit numbers do.
    target.AddKill(LASER, EMP, "air_unit", UINT32_MAX);
    EXPECT_EQ(12u, target.KillsByPlayer[LASER][EMP]["air_unit"]);
}

TEST(StatisticsTest, EventsCountByNameAndTheShorthandsShareTheirCounters)
{
    BuildingsStatistic events;
    EXPECT_STREQ("buildings_statistic", events.GetName().c_str());
    EXPECT_EQ(FLT_MAX, events.score_multiplier);
    EXPECT_EQ(100.0f, events.m_coreHealth);
    EXPECT_EQ(0u, events.GetEventCount("tower_sold"));

    events.AddEvent("tower_sold", 3);
    EXPECT_EQ(3u, events.Buildings.at("tower_sold"));
    events.AddEvent("tower_sold", 2);
    events.AddTowerSold(1);
    EXPECT_EQ(6u, events.GetTowerSoldCount());

    struct Shorthand
    {
        void (BuildingsStatistic::*add)(uint32_t);
        uint32_t (BuildingsStatistic::*count)() const;
        const char* name;
    };
    const Shorthand shorthands[] = {
        {&BuildingsStatistic::AddDebrisCollect, &BuildingsStatistic::GetDebrisCollectCount, "debris_collect"},
        {&BuildingsStatistic::AddLaserFenceConnected, &BuildingsStatistic::GetLaserFenceConnectedCount,
         "laser_fence_connected"},
        {&BuildingsStatistic::AddLaserFenceDisconnected, &BuildingsStatistic::GetLaserFenceDisconnectedCount,
         "laser_fence_disconnected"},
        {&BuildingsStatistic::AddPlayerDeath, &BuildingsStatistic::GetPlayerDeathCount, "player_death"},
        {&BuildingsStatistic::AddTowerMoved, &BuildingsStatistic::GetTowerMovedCount, "tower_moved"},
    };
    for (const Shorthand& s : shorthands)
    {
        SCOPED_TRACE(s.name);
        (events.*s.add)(4);
        events.AddEvent(s.name, 1);
        EXPECT_EQ(5u, (events.*s.count)());
        EXPECT_EQ(5u, events.GetEventCount(s.name));
    }
    events.AddPropsDestroyed(2);
    EXPECT_EQ(2u, events.GetEventCount("props_destroyed"));

    // The multiplier keeps the smallest of the difficulties applied.
    for (float multiplier : {1.2f, 0.8f, 1.2f})
        events.ApplyScoreMultiplier(multiplier);
    EXPECT_EQ(0.8f, events.score_multiplier);
}

TEST(StatisticsTest, MergingKeepsTheBestScoreAndTheLongerPairOfTimes)
{
    BuildingsStatistic source;
    source.score = 900.0f;
    source.time_in_ghost = 10.0f;
    source.time_in_fighter = 20.0f;
    source.last_intermission = 4;
    source.core_regeneration = 0.5f;
    source.score_multiplier = 0.5f;
    source.intermission_survival_time_skip = 3.0f;
    source.m_coreHealth = 0.25f;
    source.AddEvent("tower_sold", 2);
    source.AddEvent("units/alien/tower_ground_basic", 1);

    BuildingsStatistic target;
    target.SetName("kept");
    target.score = 1200.0f;
    target.time_in_ghost = 25.0f;
    target.time_in_fighter = 4.0f;
    target.last_intermission = 2;
    target.AddEvent("tower_sold", 5);
    source.MergeInto(target);
    EXPECT_EQ(1200.0f, target.score);
    EXPECT_EQ(10.0f, target.time_in_ghost);
    EXPECT_EQ(20.0f, target.time_in_fighter);
    EXPECT_EQ(4, target.last_intermission);
    EXPECT_EQ(7u, target.GetTowerSoldCount());
    EXPECT_EQ(1u, target.GetEventCount("units/alien/tower_ground_basic"));
    // What a merge never takes over.
    EXPECT_EQ(0.0f, target.core_regeneration);
    EXPECT_EQ(FLT_MAX, target.score_multiplier);
    EXPECT_EQ(0.0f, target.intermission_survival_time_skip);
    EXPECT_EQ(100.0f, target.m_coreHealth);
    EXPECT_STREQ("kept", target.GetName().c_str());

    // A better score is taken; a shorter pair of times is not.
    source.score = 1500.0f;
    source.time_in_ghost = 1.0f;
    source.time_in_fighter = 1.0f;
    source.MergeInto(target);
    EXPECT_EQ(1500.0f, target.score);
    EXPECT_EQ(10.0f, target.time_in_ghost);
}

TEST(StatisticsTest, AWonMissionsRecordStopsItsTimesButKeepsCounting)
{
    Statistics unnamed;
    EXPECT_STREQ("statistics", unnamed.GetName().c_str());
    EXPECT_EQ(Statistics::KIND, unnamed.GetKind());

    Statistics record("story_south_africa");
    record.AddTimeInFighter(2.0f);
    record.AddGhostTime(3.0f);
    record.AddFighterTime(1.0f);
    EXPECT_EQ(3.0f, record.GetBuildingsStatistic().time_in_fighter);
    EXPECT_EQ(3.0f, record.GetBuildingsStatistic().time_in_ghost);

    record.SetCoreHealthFraction(0.75f);
    record.SetLaserFenceLength(42.0f);
    record.SetScore(1234.0f);
    record.Freeze();
    EXPECT_TRUE(record.IsFinished());
    record.AddTimeInFighter(5.0f);
    record.AddTimeInGhost(5.0f);
    EXPECT_EQ(3.0f, record.GetBuildingsStatistic().time_in_fighter);
    EXPECT_EQ(3.0f, record.GetBuildingsStatistic().time_in_ghost);
    // Counters, the core's regeneration and kills still count.
    record.AddTowerSold(1);
    record.AddEvent("tower_sold", 1);
    record.AddCoreRegeneration(0.25f);
    record.AddKill(LASER, EMP, "air_unit", 1);
    record.AddDebrisCollected(3);
    EXPECT_EQ(2u, record.GetEventCount("tower_sold"));
    EXPECT_EQ(3u, record.GetEventCount("debris_collect"));
    EXPECT_EQ(0.25f, record.GetBuildingsStatistic().core_regeneration);
    EXPECT_EQ(1u, record.GetKillStatistic().CountKillsOfKind("air_unit"));

    // A copy carries everything, the values no save keeps included, and is
    // a record of its own.
    Statistics copy(record);
    EXPECT_TRUE(copy.IsFinished());
    EXPECT_EQ(0.75f, copy.GetBuildingsStatistic().m_coreHealth);
    EXPECT_EQ(42.0f, copy.GetBuildingsStatistic().m_laserFenceLength);
    EXPECT_EQ(1234.0f, copy.GetBuildingsStatistic().score);
    copy.AddKill(LASER, EMP, "air_unit", 1);
    copy.AddTowerSold(1);
    EXPECT_EQ(1u, record.GetKillStatistic().CountKillsOfKind("air_unit"));
    EXPECT_EQ(2u, record.GetEventCount("tower_sold"));
}

Statistics Played(const char* mission, uint32_t kills, uint32_t sold, float score)
{
    Statistics record(mission);
    record.AddKill(LASER, EMP, "ground_unit", kills);
    record.AddTowerSold(sold);
    record.SetScore(score);
    return record;
}

TEST(StatisticsTest, TheKeeperFilesMissionsUnderTheirNamesAndGlobal)
{
    StatisticsKeeper keeper;
    const Statistics first = Played("m1", 2, 1, 500.0f);
    keeper.UpdateStatistics({&first}, first);
    ASSERT_EQ(2u, keeper.GameStatistics.size());
    EXPECT_STREQ("global", keeper.GameStatistics[0]->GetName().c_str());
    EXPECT_STREQ("m1", keeper.GameStatistics[1]->GetName().c_str());
    for (const Statistics* filed : keeper.GameStatistics)
    {
        EXPECT_EQ(2u, filed->GetKillStatistic().CountKillsOfKind("ground_unit"));
        EXPECT_EQ(1u, filed->GetEventCount("tower_sold"));
        EXPECT_EQ(500.0f, filed->GetBuildingsStatistic().score);
    }

    // The same mission again adds to its record and to "global"; another
    // mission gets a record of its own.
    const Statistics again = Played("m1", 3, 1, 400.0f);
    keeper.UpdateStatistics({&again}, again);
    const Statistics second = Played("m2", 1, 0, 900.0f);
    keeper.UpdateStatistics({&second}, second);
    ASSERT_EQ(3u, keeper.GameStatistics.size());
    EXPECT_EQ(6u, keeper.FindStatistics("global")->GetKillStatistic().CountKillsOfKind("ground_unit"));
    EXPECT_EQ(900.0f, keeper.FindStatistics("global")->GetBuildingsStatistic().score);
    EXPECT_EQ(5u, keeper.Find("m1")->GetKillStatistic().CountKillsOfKind("ground_unit"));
    EXPECT_EQ(500.0f, keeper.Find("m1")->GetBuildingsStatistic().score);
    EXPECT_EQ(2u, keeper.Find("m1")->GetEventCount("tower_sold"));
    EXPECT_EQ(1u, keeper.Find("m2")->GetKillStatistic().CountKillsOfKind("ground_unit"));
    EXPECT_EQ(nullptr, keeper.Find("M1"));
}

TEST(StatisticsTest, TwoPlayersKillsCountButOnlyTheLeadsEventsAreFiled)
{
    StatisticsKeeper keeper;
    const Statistics lead = Played("m1", 2, 1, 700.0f);
    const Statistics mate = Played("m1", 5, 9, 9000.0f);
    keeper.UpdateStatistics({&lead, &mate}, lead);
    ASSERT_EQ(2u, keeper.GameStatistics.size());
    for (const Statistics* filed : keeper.GameStatistics)
    {
        EXPECT_EQ(7u, filed->GetKillStatistic().CountKillsOfKind("ground_unit"));
        EXPECT_EQ(1u, filed->GetEventCount("tower_sold"));
        EXPECT_EQ(700.0f, filed->GetBuildingsStatistic().score);
    }

    // Filing the keeper's own record is safe.
    const Statistics* filed = keeper.GameStatistics[1];
    keeper.UpdateStatistics({filed}, *filed);
    EXPECT_EQ(14u, keeper.Find("m1")->GetKillStatistic().CountKillsOfKind("ground_unit"));
}

TEST(StatisticsTest, CopiedKeepersAreIndependentAndAssignmentAppends)
{
    StatisticsKeeper keeper;
    const Statistics played = Played("m1", 2, 1, 100.0f);
    keeper.UpdateStatistics({&played}, played);

    StatisticsKeeper copy(keeper);
    ASSERT_EQ(2u, copy.GameStatistics.size());
    copy.Find("m1")->AddKill(LASER, EMP, "ground_unit", 10);
    EXPECT_EQ(2u, keeper.Find("m1")->GetKillStatistic().CountKillsOfKind("ground_unit"));
    EXPECT_NE(keeper.GameStatistics[0], copy.GameStatistics[0]);

    // Assigning keeps the records already held.
    copy = keeper;
    EXPECT_EQ(4u, copy.GameStatistics.size());
    copy.AppendCopies(copy);
    EXPECT_EQ(8u, copy.GameStatistics.size());
    // The first record of a name is the one found.
    EXPECT_EQ(12u, copy.Find("m1")->GetKillStatistic().CountKillsOfKind("ground_unit"));
}

TEST(StatisticsTest, DefaultScoringParameters)
{
    const StatisticsInfo info;
    EXPECT_EQ(150000.0f, info.gold_medal_score);
    EXPECT_EQ(100000.0f, info.silver_medal_score);
    EXPECT_EQ(50000.0f, info.bronze_medal_score);
    EXPECT_EQ(5u, info.death_max_count);
    EXPECT_EQ(1000.0f, info.core_health_score);
    EXPECT_EQ(0.75f, info.core_health_score_gradation.y);
    EXPECT_EQ(10000.0f, info.debris_score_gradation.z);
}

TEST(StatisticsTest, TheMissionScore)
{
    struct Case
    {
        const char* name;
        bool survival;
        float coreHealth;
        float regenerated;
        uint32_t debris;
        uint32_t deaths;
        float ghost;
        float fighter;
        float multiplier;
        int32_t intermissions;
        float skipped;
        float score;
    };
    const Case cases[] = {
        // 50000 + 25 x 100 + 1000 x 100 x 0.5 + 40 + 5 x 10000.
        {"the worked example", false, 0.5f, 0.0f, 40, 0, 600.0f, 800.0f, 1.0f, 0, 0.0f, 152540.0f},
        {"more deaths than allowed give no death part", false, 0.5f, 0.0f, 40, 6, 600.0f, 800.0f, 1.0f, 0,
         0.0f, 102540.0f},
        {"regeneration counts as health lost", false, 0.5f, 0.25f, 0, 0, 1500.0f, 0.0f, 1.0f, 0, 0.0f,
         125000.0f},
        {"losing all of it gives no core part", false, 0.5f, 0.5f, 0, 5, 1500.0f, 0.0f, 1.0f, 0, 0.0f,
         50000.0f},
        {"the good time itself: weight 1, no bonus", false, 0.0f, 0.0f, 0, 5, 1000.0f, 500.0f, 1.0f, 0, 0.0f,
         50000.0f},
        {"halfway between good and bad", false, 0.0f, 0.0f, 0, 5, 2250.0f, 0.0f, 1.0f, 0, 0.0f, 25000.0f},
        {"the bad time", false, 0.0f, 0.0f, 0, 5, 3000.0f, 0.0f, 1.0f, 0, 0.0f, 0.0f},
        {"the multiplier", false, 0.0f, 0.0f, 0, 5, 2250.0f, 0.0f, 0.5f, 0, 0.0f, 12500.0f},
        // 3 x 10000 x 2 + 4 x 500 x 2 + 10 x 2 - 1 x 1000.
        {"survival", true, 0.2f, 0.0f, 10, 1, 100.0f, 0.0f, 2.0f, 3, 4.0f, 63020.0f},
    };
    const StatisticsInfo info;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Statistics player("m");
        player.AddCoreRegeneration(c.regenerated);
        player.AddDebrisCollect(c.debris);
        player.AddPlayerDeath(c.deaths);
        player.AddTimeInGhost(c.ghost);
        player.AddTimeInFighter(c.fighter);
        player.GetBuildingsStatistic().ApplyScoreMultiplier(c.multiplier);
        player.GetBuildingsStatistic().AddLastIntermission(c.intermissions);
        player.GetBuildingsStatistic().intermission_survival_time_skip = c.skipped;
        EXPECT_FLOAT_EQ(c.score,
                        Tarvik::ComputeMissionScore(player, info, c.survival, c.coreHealth, {&player}));
    }

    // Deaths and debris count over every player; the multiplier is the
    // evaluated player's.
    Statistics lead("m");
    lead.GetBuildingsStatistic().ApplyScoreMultiplier(1.0f);
    lead.AddTimeInGhost(3000.0f);
    Statistics mate("m");
    mate.AddDebrisCollect(7);
    mate.AddPlayerDeath(2);
    EXPECT_FLOAT_EQ(100000.0f * 0.5f + 7.0f + 30000.0f,
                    Tarvik::ComputeMissionScore(lead, info, false, 0.5f, {&lead, &mate}));
}

TEST(StatisticsTest, RecordsWriteTheirRegisteredFieldsAndReadBack)
{
    Tarvik::RegisterStatisticsTypes();
    Statistics record("story_canada");
    record.AddKill(LASER, EMP, "air_unit", 3);
    record.AddKill(LASER, PLASMA, "ground_unit", 1);
    record.AddTowerSold(2);
    record.GetBuildingsStatistic().ApplyScoreMultiplier(1.5f);
    record.GetBuildingsStatistic().AddLastIntermission(-2);
    record.SetScore(12.5f);
    record.SetCoreHealth(0.5f);
    record.Freeze();

    const std::string text = VarnTest::WriteText(record);
    for (const char* key : {"Statistic_1", "Statistic_2", "KillsByPlayer", "Buildings", "time_in_ghost",
                            "score_multiplier", "last_intermission", "\"story_canada\""})
        EXPECT_NE(std::string::npos, text.find(key)) << key;
    Statistics read;
    ASSERT_TRUE(VarnTest::ReadText(text, read));
    EXPECT_STREQ("story_canada", read.GetName().c_str());
    EXPECT_EQ(3u, read.GetKillStatistic().KillsByPlayer[LASER][EMP]["air_unit"]);
    EXPECT_EQ(1u, read.GetKillStatistic().CountKillsByWeapon(PLASMA));
    EXPECT_EQ(2u, read.GetEventCount("tower_sold"));
    EXPECT_EQ(1.5f, read.GetBuildingsStatistic().score_multiplier);
    EXPECT_EQ(-2, read.GetBuildingsStatistic().last_intermission);
    EXPECT_EQ(12.5f, read.GetBuildingsStatistic().score);
    // Run-time state is not saved.
    EXPECT_FALSE(read.IsFinished());
    EXPECT_EQ(100.0f, read.GetBuildingsStatistic().m_coreHealth);
    EXPECT_EQ(text, VarnTest::WriteText(read));
}
} // namespace
