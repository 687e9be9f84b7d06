// Achievements and statistics against a scripted store: milestones, unlocks
// that wait for the store's statistics, the timed store, and read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/FakeStore.h"
#include "support/TestEnv.h"
#include "varn/user/steam/AchievementsSteam.h"

namespace
{
using Varn::Achievement;
using Varn::AchievementsSteam;
using Varn::UniquePtr;

// Reaches its goal when its progress reaches the threshold.
class CountAchievement : public Achievement
{
public:
    CountAchievement(const char* name, int32_t id, uint32_t threshold, bool statBacked)
        : Achievement(name, id, threshold, statBacked)
    {
    }
    void Check() override
    {
        if (state == STATE_LOCKED && threshold > 0 && current >= threshold)
            state = STATE_REACHED;
    }
};

class CountingListener : public Varn::RewardListener
{
public:
    explicit CountingListener(int* count) : m_count(count) {}
    void Notify() override { ++*m_count; }

private:
    int* m_count;
};

Varn::User MakeUser(const char* id)
{
    Varn::User user;
    user.id = id;
    user.name = "someone";
    return user;
}

struct Fixture
{
    VarnTest::FakeStore store;
    AchievementsSteam service{42};
    double now = 100.0;
    Varn::User user = MakeUser("0");

    Fixture()
    {
        store.gameId = 42;
        service.SetClock([this] { return now; });
    }

    Achievement* Add(const char* name, int32_t id, uint32_t threshold, bool statBacked)
    {
        UniquePtr<Achievement> record = Varn::MakeUnique<CountAchievement>(name, id, threshold, statBacked);
        Achievement* raw = record.get();
        return service.AddAchievement(user, record) ? raw : nullptr;
    }

    std::vector<std::string> Progress() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : store.journal)
        {
            if (line.rfind("Progress", 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }
};

TEST(AchievementsTest, StepsGiveTheNumberOfProgressNotifications)
{
    const struct
    {
        uint32_t threshold;
        uint32_t steps;
    } cases[] = {{25, 5},   {50, 2},   {100, 4},  {500, 4},    {1000, 4},   {2000, 4},  {666, 6},
                 {1500, 6}, {3000, 6}, {5000, 6}, {10000, 10}, {20000, 20}, {17500, 2}, {0, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.steps, AchievementsSteam::Steps(c.threshold)) << c.threshold;
}

TEST(AchievementsTest, ProgressIsShownAtEachMilestoneWithTheMilestoneValue)
{
    Fixture f;
    Achievement* record = f.Add("KILLS", 1, 5000, false);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(833u, f.service.GetMilestone("KILLS"));
    f.service.RequestUserStats(f.user);
    f.store.DeliverStats();

    record->current = 832;
    f.service.Update();
    EXPECT_TRUE(f.Progress().empty());
    for (uint32_t current : {833u, 900u, 1700u, 2499u})
    {
        record->current = current;
        f.service.Update();
    }
    EXPECT_EQ((std::vector<std::string>{"Progress KILLS 833/5000", "Progress KILLS 1666/5000",
                                        "Progress KILLS 2499/5000"}),
              f.Progress());
}

TEST(AchievementsTest, SmallThresholdsHaveNoMilestonesAndUnknownThresholdsTwo)
{
    Fixture f;
    Achievement* once = f.Add("ONCE", 1, 1, false);
    Achievement* never = f.Add("ZERO", 2, 0, false);
    Achievement* odd = f.Add("ODD", 3, 17500, false);
    f.service.RequestUserStats(f.user);
    f.store.DeliverStats();
    EXPECT_EQ(0u, f.service.GetMilestone("ONCE"));
    EXPECT_EQ(0u, f.service.GetMilestone("ZERO"));
    EXPECT_EQ(8750u, f.service.GetMilestone("ODD"));

    never->current = 5;
    odd->current = 8750;
    f.service.Update();
    odd->current = 17499;
    f.service.Update();
    EXPECT_EQ(std::vector<std::string>{"Progress ODD 8750/17500"}, f.Progress());
    EXPECT_EQ(17500u, f.service.GetMilestone("ODD"));
    EXPECT_EQ(Achievement::STATE_LOCKED, never->state);
    once->current = 1;
    f.service.Update();
    EXPECT_EQ(Achievement::STATE_UNLOCKED, once->state);
    EXPECT_NE(f.store.journal.end(),
              std::find(f.store.journal.begin(), f.store.journal.end(), "SetAchievement ONCE"));
}

TEST(AchievementsTest, AReachedRecordWaitsForTheStatsThenUnlocksAndTheListenerHearsAfterTheStore)
{
    Fixture f;
    Achievement* record = f.Add("WIN", 7, 1, false);
    int notified = 0;
    f.service.SetUnlockListener(Varn::MakeUnique<CountingListener>(&notified));
    f.service.RequestUserStats(f.user);
    record->current = 1;
    f.service.Update();
    EXPECT_EQ(Achievement::STATE_REACHED, record->state);
    EXPECT_EQ(0, f.store.achieved.count("WIN"));

    // Stats of another game, or a failed request, change nothing.
    f.store.gameId = 43;
    f.store.DeliverStats();
    f.store.gameId = 42;
    f.store.DeliverStats(Varn::STORE_RESULT_FAIL);
    f.service.Update();
    EXPECT_EQ(Achievement::STATE_REACHED, record->state);

    f.store.DeliverStats();
    f.service.Update();
    EXPECT_EQ(Achievement::STATE_UNLOCKED, record->state);
    EXPECT_TRUE(f.store.achieved["WIN"]);
    EXPECT_EQ(0, notified);
    // Stored (and the listener told) once the timer has passed two seconds.
    f.now += 2.5;
    f.service.Update();
    EXPECT_EQ(1, notified);
    EXPECT_EQ("StoreStats", f.store.journal.back());
    f.now += 2.5;
    f.service.Update();
    EXPECT_EQ(1, notified);
}

TEST(AchievementsTest, StatisticsAreWrittenAndStoredAtMostEveryTwoSeconds)
{
    Fixture f;
    Achievement* record = f.Add("HITS", 1, 100, true);
    f.service.RequestUserStats(f.user);
    f.store.DeliverStats();
    record->current = 10;
    for (int step = 0; step < 90; ++step)
    {
        // Thirty steps a second for three seconds.
        f.now += 1.0 / 30.0;
        f.service.Update();
    }
    const auto count = [&](const std::string& line)
    { return std::count(f.store.journal.begin(), f.store.journal.end(), line); };
    EXPECT_EQ(1, count("StoreStats"));
    EXPECT_EQ(1, count("SetStat HITS_STAT 10"));
    EXPECT_EQ(10, f.store.stats["HITS_STAT"]);
}

TEST(AchievementsTest, NothingIsWrittenBeforeTheStatsArrive)
{
    Fixture f;
    Achievement* record = f.Add("HITS", 1, 100, true);
    record->current = 50;
    f.now += 10.0;
    f.service.Update();
    f.service.RequestUserStats(f.user);
    f.now += 10.0;
    f.service.Update();
    for (const std::string& line : f.store.journal)
        EXPECT_TRUE(line.rfind("SetStat", 0) != 0 && line != "StoreStats") << line;
}

TEST(AchievementsTest, ArrivingStatsMoveMilestonesSilentlyAndUnlockWhatThePlatformHolds)
{
    Fixture f;
    Achievement* hits = f.Add("HITS", 1, 5000, true);
    Achievement* won = f.Add("WON", 2, 1, false);
    Achievement* huge = f.Add("HUGE", 3, 1000, true);
    f.store.stats["HITS_STAT"] = 4000;
    // A hand-edited value of the store: caught up at once, not step by step.
    f.store.stats["HUGE_STAT"] = -1;
    f.store.achieved["WON"] = true;
    f.service.RequestUserStats(f.user);
    f.store.DeliverStats();
    EXPECT_TRUE(f.service.HasReceivedStats());
    EXPECT_EQ(4000u, hits->current);
    EXPECT_EQ(4165u, f.service.GetMilestone("HITS"));
    EXPECT_EQ(0xFFFFFFFFu, f.service.GetMilestone("HUGE"));
    EXPECT_EQ(0xFFFFFFFFu, huge->current);
    EXPECT_EQ(Achievement::STATE_UNLOCKED, won->state);
    EXPECT_TRUE(f.Progress().empty());

    // A refused store reads the values back.
    f.store.stats["HITS_STAT"] = 4200;
    Varn::StoreStatsStored stored;
    stored.gameId = 42;
    stored.result = Varn::STORE_RESULT_INVALID_PARAM;
    f.store.PostNotification(stored);
    f.store.RunCallbacks();
    EXPECT_EQ(4200u, hits->current);
}

TEST(AchievementsTest, WhatWasCountedBeforeTheStatsArrivedIsAddedOnceAndAFlushStoresIt)
{
    Fixture f;
    Achievement* hits = f.Add("HITS", 1, 10000, true);
    Achievement* won = f.Add("WON", 2, 1, false);
    f.store.stats["HITS_STAT"] = 4990;
    f.service.RequestUserStats(f.user);
    // The mission counts before the store answers.
    hits->Notify(12);
    won->state = Achievement::STATE_REACHED;
    f.service.Update();
    EXPECT_EQ(Achievement::STATE_REACHED, won->state) << "the unlock waits for the stats";
    f.store.DeliverStats();
    EXPECT_EQ(5002u, hits->current);
    // A second delivery does not add the mission's count again.
    f.store.DeliverStats();
    EXPECT_EQ(5002u, hits->current);
    // The last step before the records go stores at once, though no store is due.
    f.store.journal.clear();
    f.service.Flush();
    EXPECT_EQ(Achievement::STATE_UNLOCKED, won->state);
    const std::vector<std::string>& journal = f.store.journal;
    EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), "SetStat HITS_STAT 5002"));
    EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), "StoreStats"));
}

TEST(AchievementsTest, RecordsAreKeptPerUserOnceAndFoundById)
{
    Fixture f;
    ASSERT_NE(nullptr, f.Add("A", 1, 1, false));
    UniquePtr<Achievement> second = Varn::MakeUnique<CountAchievement>("A", 9, 1, false);
    EXPECT_FALSE(f.service.AddAchievement(f.user, second));
    ASSERT_TRUE(second);
    EXPECT_EQ(1, f.service.FindAchievement(f.user, 1)->id);
    EXPECT_EQ(f.user.id, f.service.FindAchievement(f.user, 1)->owner.id);
    EXPECT_EQ(nullptr, f.service.FindAchievement(f.user, 9));
    EXPECT_EQ(nullptr, f.service.FindAchievement(MakeUser("7"), 1));
    f.service.Clear();
    EXPECT_EQ(nullptr, f.service.FindAchievement(f.user, 1));
}

TEST(AchievementsTest, WithoutAStoreEverythingEvaluatesAndNothingIsCalled)
{
    AchievementsSteam service(42);
    UniquePtr<Achievement> record = Varn::MakeUnique<CountAchievement>("A", 1, 1, false);
    Achievement* raw = record.get();
    Varn::User user = MakeUser("0");
    service.AddAchievement(user, record);
    service.RequestUserStats(user);
    raw->current = 1;
    service.Update();
    EXPECT_EQ(Achievement::STATE_REACHED, raw->state);
    // Nothing to open them in: the game shows its own page.
    EXPECT_FALSE(service.ShowAchievements());
}

TEST(AchievementsTest, TheAchievementViewOpensOnlyWithTheOverlay)
{
    Fixture f;
    EXPECT_FALSE(f.service.ShowAchievements());
    EXPECT_TRUE(f.store.overlayPages.empty());
    f.store.overlay = true;
    EXPECT_TRUE(f.service.ShowAchievements());
    EXPECT_EQ(std::vector<std::string>{"Achievements"}, f.store.overlayPages);
}
} // namespace
