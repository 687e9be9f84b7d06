// Leaderboards against a scripted store: registration, the three views and
// their states, the 10-entry cut, the secondary board, names arriving later,
// and uploads that keep their full value and are sent again after a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FakeStore.h"
#include "support/TestEnv.h"
#include "varn/user/steam/LeaderboardsSteam.h"

namespace
{
using namespace Varn;

Varn::StoreLeaderboardEntry Entry(uint64_t user, int32_t rank, int64_t score)
{
    Varn::StoreLeaderboardEntry entry;
    entry.userId = user;
    entry.globalRank = rank;
    entry.score = score;
    entry.detailCount = 1;
    return entry;
}

struct Fixture
{
    VarnTest::FakeStore store;
    LeaderboardsSteam service;

    Fixture()
    {
        VarnTest::FakeStore::Board a;
        a.name = "A";
        a.total = 25;
        for (int32_t i = 0; i < 25; ++i)
            a.entries.push_back(Entry(1000 + i, i + 1, 500 - i));
        a.entries[3].userId = store.userId;
        store.boards.push_back(a);
        VarnTest::FakeStore::Board b;
        b.name = "B";
        b.total = 2;
        b.entries = {Entry(store.userId, 1, 70), Entry(2000, 2, 60)};
        store.boards.push_back(b);
    }
};

TEST(LeaderboardsTest, RegisteringTwiceKeepsTheFirstSortFlagAndFindsEachViewOnce)
{
    Fixture f;
    f.service.RegisterLeaderboard("A", 1, "shown");
    f.service.RegisterLeaderboard("A", 0, "again");
    EXPECT_EQ(1, f.service.GetSorting("A"));
    EXPECT_EQ((std::vector<std::string>{"A 2", "A 2", "A 2"}), f.store.findCalls);
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(0, f.service.GetSorting("nope"));
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find(
                  "kal/varn/user/Leaderboards:36 - Leaderbords::GetSorting : no such leaderboard ID nope"));
    f.service.RegisterLeaderboard("B", 0, "");
    EXPECT_EQ("B 1", f.store.findCalls.back());
}

TEST(LeaderboardsTest, ViewsMoveThroughTheirStatesAndADownloadIsCutToTenEntries)
{
    Fixture f;
    EXPECT_EQ(LEADERBOARD_STATE_NOTHING_REQUESTED, f.service.GetState());
    f.service.RegisterLeaderboard("A", 1, "");
    // Before the board is found: not found, and the default record.
    EXPECT_EQ(LEADERBOARD_STATE_NOT_FOUND, f.service.GetRequestState(LEADERBOARD_VIEW_GLOBAL));
    f.store.RunCallbacks();

    f.service.RequestScores("A", LEADERBOARD_VIEW_GLOBAL);
    EXPECT_EQ(LEADERBOARD_STATE_PENDING, f.service.GetState());
    EXPECT_EQ(LEADERBOARD_STATE_PENDING, f.service.GetRequestState(LEADERBOARD_VIEW_GLOBAL));
    const LeaderboardEntry* pending = f.service.GetEntries(LEADERBOARD_VIEW_GLOBAL);
    EXPECT_EQ("ERROR_NAME", pending->userName);
    EXPECT_EQ(0, pending->rank);
    EXPECT_EQ(0u, pending->userId);
    EXPECT_EQ(std::vector<int32_t>({0, 0, 10}), f.store.downloads.back());

    f.store.names[1001] = "second";
    f.store.RunCallbacks();
    EXPECT_EQ(LEADERBOARD_STATE_READY, f.service.GetRequestState(LEADERBOARD_VIEW_GLOBAL));
    EXPECT_EQ(10u, f.service.GetEntryCount(LEADERBOARD_VIEW_GLOBAL));
    EXPECT_EQ(25u, f.service.GetTotalEntryCount(LEADERBOARD_VIEW_GLOBAL));
    const LeaderboardEntry* entries = f.service.GetEntries(LEADERBOARD_VIEW_GLOBAL);
    EXPECT_EQ("second", entries[1].userName);
    EXPECT_EQ(2, entries[1].rank);
    EXPECT_EQ(499, entries[1].score);
    EXPECT_EQ(49, entries[1].details);
    EXPECT_FALSE(entries[1].isLocalUser);
    EXPECT_TRUE(entries[3].isLocalUser);
    EXPECT_EQ("Player One", entries[3].userName);

    // Around the player and friends ask for -5..4.
    f.service.RequestScores("A", LEADERBOARD_VIEW_AROUND_USER);
    f.service.RequestScores("A", LEADERBOARD_VIEW_FRIENDS);
    EXPECT_EQ(std::vector<int32_t>({1, -5, 4}), f.store.downloads[1]);
    EXPECT_EQ(std::vector<int32_t>({2, -5, 4}), f.store.downloads[2]);

    // A failed download.
    f.store.downloadIoFailure = true;
    f.service.RequestScores("A", LEADERBOARD_VIEW_GLOBAL);
    f.store.RunCallbacks();
    EXPECT_EQ(LEADERBOARD_STATE_FAILED, f.service.GetRequestState(LEADERBOARD_VIEW_GLOBAL));
    EXPECT_EQ("ERROR_NAME", f.service.GetEntries(LEADERBOARD_VIEW_GLOBAL)->userName);
}

TEST(LeaderboardsTest, ABoardTheStoreDoesNotFindEndsInNotFound)
{
    Fixture f;
    f.store.boards[0].found = false;
    f.service.RegisterLeaderboard("A", 1, "");
    f.store.RunCallbacks();
    f.service.RequestScores("A", LEADERBOARD_VIEW_GLOBAL);
    EXPECT_EQ(LEADERBOARD_STATE_PENDING, f.service.GetState());
    f.service.Update();
    EXPECT_EQ(LEADERBOARD_STATE_NOT_FOUND, f.service.GetState());
    EXPECT_TRUE(f.store.downloads.empty());
    LeaderboardScore score{100, 1};
    f.service.UploadScore(User(), "A", 1, &score);
    EXPECT_TRUE(f.store.uploadedScores.empty());
    // A name that was never registered selects no data object.
    f.service.RequestScores("never", LEADERBOARD_VIEW_GLOBAL);
    EXPECT_EQ(LEADERBOARD_STATE_NOT_FOUND, f.service.GetRequestState(LEADERBOARD_VIEW_GLOBAL));
    EXPECT_EQ(0u, f.service.GetEntryCount(LEADERBOARD_VIEW_GLOBAL));
}

TEST(LeaderboardsTest, TheSecondaryBoardIsReadThroughViewThree)
{
    Fixture f;
    f.service.RegisterLeaderboard("A", 1, "");
    f.service.RegisterLeaderboard("B", 1, "");
    f.store.RunCallbacks();
    f.service.RequestScores("A", LEADERBOARD_VIEW_FRIENDS);
    f.service.RequestFriendsScores("B");
    EXPECT_EQ(LEADERBOARD_STATE_PENDING, f.service.GetState());
    f.store.RunCallbacks();
    EXPECT_EQ(10u, f.service.GetEntryCount(LEADERBOARD_VIEW_FRIENDS));
    EXPECT_EQ(2u, f.service.GetEntryCount(LEADERBOARD_VIEW_SECONDARY_FRIENDS));
    EXPECT_EQ(70, f.service.GetEntries(LEADERBOARD_VIEW_SECONDARY_FRIENDS)[0].score);
    EXPECT_EQ(500, f.service.GetEntries(LEADERBOARD_VIEW_FRIENDS)[0].score);
    // Any other view is the top of the current board.
    EXPECT_EQ(f.service.Select(LEADERBOARD_VIEW_GLOBAL), f.service.Select(9));
}

TEST(LeaderboardsTest, ANameUnknownAtDownloadArrivesWithThePersonaChange)
{
    Fixture f;
    f.service.RegisterLeaderboard("B", 1, "");
    f.store.RunCallbacks();
    f.store.names.erase(2000);
    f.store.namesPending.insert(2000);
    const std::string before = VarnTest::LogText();
    f.service.RequestScores("B", LEADERBOARD_VIEW_GLOBAL);
    f.store.RunCallbacks();
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("LeaderboardDataSteam - data is being requested"));
    EXPECT_EQ("", f.service.GetEntries(LEADERBOARD_VIEW_GLOBAL)[1].userName);

    f.store.names[2000] = "late";
    f.store.names[f.store.userId] = "renamed";
    Varn::StorePersonaChange change;
    change.userId = 2000;
    change.flags = Varn::STORE_PERSONA_NAME_FIRST_SET;
    f.store.PostNotification(change);
    change.userId = f.store.userId;
    change.flags = Varn::STORE_PERSONA_NAME_CHANGED;
    f.store.PostNotification(change);
    f.store.RunCallbacks();
    EXPECT_EQ("late", f.service.GetEntries(LEADERBOARD_VIEW_GLOBAL)[1].userName);
    // A name already known is not refreshed.
    EXPECT_EQ("Player One", f.service.GetEntries(LEADERBOARD_VIEW_GLOBAL)[0].userName);
}

TEST(LeaderboardsTest, UploadsKeepTheirFullValueAndFailedOnesAreSentAgain)
{
    Fixture f;
    f.service.RegisterLeaderboard("A", 1, "");
    LeaderboardScore score{(int64_t(1) << 40) + 7, -(int64_t(1) << 35)};
    // Uploaded while the board is still being found: sent once it is.
    f.service.UploadScore(User(), "A", 1, &score);
    EXPECT_TRUE(f.store.uploadedScores.empty());
    f.store.failingUploads = 2;
    f.store.RunCallbacks();
    ASSERT_EQ(1u, f.store.uploadedScores.size());
    EXPECT_EQ(score.score, f.store.uploadedScores[0]);
    EXPECT_EQ(score.detail, f.store.uploadedDetails[0]);

    const std::string before = VarnTest::LogText();
    f.store.RunCallbacks();
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("(attempt 1 of 3); it is sent again"));
    f.service.Update();
    f.store.RunCallbacks();
    f.service.Update();
    f.store.RunCallbacks();
    EXPECT_EQ(3u, f.store.uploadedScores.size());
    f.service.Update();
    EXPECT_EQ(3u, f.store.uploadedScores.size());

    // Three failures in a row give the score up, logged.
    f.store.failingUploads = 3;
    f.service.UploadScore(User(), "A", 1, &score);
    for (int i = 0; i < 4; ++i)
    {
        f.store.RunCallbacks();
        f.service.Update();
    }
    EXPECT_EQ(6u, f.store.uploadedScores.size());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("failed 3 times; it is given up"));

    // An unregistered board: nothing sent, nothing logged.
    const std::string quiet = VarnTest::LogText();
    f.service.UploadScore(User(), "B", 1, &score);
    EXPECT_EQ(6u, f.store.uploadedScores.size());
    EXPECT_EQ("", VarnTest::LogSince(quiet));
}

TEST(LeaderboardsTest, ReleaseAllKeepsTheSortingAndRegisteringAgainMakesNewViews)
{
    Fixture f;
    f.service.RegisterLeaderboard("A", 1, "");
    f.service.ReleaseAll();
    EXPECT_EQ(nullptr, f.service.Select(LEADERBOARD_VIEW_GLOBAL));
    EXPECT_EQ(1, f.service.GetSorting("A"));
    f.service.RegisterLeaderboard("A", 0, "");
    EXPECT_EQ(1, f.service.GetSorting("A"));
    EXPECT_EQ(6u, f.store.findCalls.size());
    // A refused find leaves the board unfound.
    f.store.refuseRequests = true;
    f.service.RegisterLeaderboard("B", 1, "");
    f.store.RunCallbacks();
    f.service.RequestScores("B", LEADERBOARD_VIEW_GLOBAL);
    EXPECT_EQ(LEADERBOARD_STATE_NOT_FOUND, f.service.GetRequestState(LEADERBOARD_VIEW_GLOBAL));
}
} // namespace
