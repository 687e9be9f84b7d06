// The local store: its files (well-formed and malformed), boards ranked and
// kept per player, workshop folders searched, subscribed and voted on, and
// answers delivered only through RunCallbacks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/compat/store/LocalStore.h"
#include "varn/compat/store/StoreFiles.h"

namespace
{
using namespace Varn;

MemoryStream Text(const std::string& text)
{
    MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    return stream;
}

void WriteFile(const std::string& path, const std::string& text)
{
    ASSERT_EQ(0, std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()));
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

TEST(LocalStoreTest, StoreFilesReadOnlyWhatIsWellFormed)
{
    const struct
    {
        const char* text;
        bool stats;
        bool board;
        bool item;
    } cases[] = {
        {"", true, true, true},
        {"achievements { A \"1\" B \"0\" } stats { S \"-2147483648\" }", true, false, false},
        {"achievements { A \"yes\" }", false, false, false},
        {"stats { S \"2147483648\" }", false, false, false},
        {"stats { S \"12abc\" }", false, false, false},
        // Names must read back as themselves when written unquoted.
        {"achievements { \" \tWIN\" \"1\" }", false, false, false},
        {"stats { \"#if\" \"1\" }", false, false, false},
        {"achievements { \"{A\" \"1\" }", false, false, false},
        {"stats { a/b \"3\" }", true, false, false},
        {"other { }", false, false, false},
        {"name \"b\" sort \"ascending\" entry { user \"5\" name \"x\" score \"-9\" detail \"1\" }", false,
         true, false},
        {"entry { user \"5\" score \"1\" } entry { user \"5\" score \"2\" }", false, false, false},
        {"entry { user \"0\" score \"1\" }", false, false, false},
        {"entry { score \"1\" }", false, false, false},
        {"sort \"sideways\"", false, false, false},
        {"title \"t\" owner \"18446744073709551615\" score \"0.5\" tags { tag \"Maps\" } preview \"p.png\"",
         false, false, true},
        {"preview \"../../etc/passwd\"", false, false, false},
        {"preview \"a/b.png\"", false, false, false},
        {"score \"nan\"", false, false, false},
        {"time_created \"4294967296\"", false, false, false},
        {"title { nested \"x\" }", false, false, false},
        {"tags { other \"x\" }", false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        StoreStatValues stats;
        StoreBoard board;
        StoreItemDescription item;
        MemoryStream a = Text(c.text), b = Text(c.text), d = Text(c.text);
        EXPECT_EQ(c.stats, StoreFiles::ReadStats(a, "t", stats));
        EXPECT_EQ(c.board, StoreFiles::ReadBoard(b, "t", board));
        EXPECT_EQ(c.item, StoreFiles::ReadItemDescription(d, "t", item));
    }
}

template <class Target>
bool WrittenAndRead(const Target& source, bool (*write)(const Target&, IOStream&),
                    bool (*read)(SeekableStream&, const UtfString&, Target&), Target& target)
{
    MemoryStream written;
    if (!write(source, written))
        return false;
    written.Seek(0, 0);
    return read(written, "t", target);
}

TEST(LocalStoreTest, FilesWrittenReadBackTheSame)
{
    StoreBoard board;
    board.name = "a b/../c";
    board.descending = false;
    board.entries.push_back(StoreBoardEntry{7, "seven \"quoted\"", INT64_MIN, INT64_MAX});
    StoreBoard read;
    ASSERT_TRUE(WrittenAndRead(board, &StoreFiles::WriteBoard, &StoreFiles::ReadBoard, read));
    EXPECT_EQ(board.name, read.name);
    EXPECT_FALSE(read.descending);
    ASSERT_EQ(1u, read.entries.size());
    EXPECT_EQ("seven 'quoted'", read.entries[0].name);
    EXPECT_EQ(INT64_MIN, read.entries[0].score);
    EXPECT_EQ(INT64_MAX, read.entries[0].detail);
    // A board's file name never leaves its directory.
    EXPECT_EQ("a%20b%2F%2E%2E%2Fc.kvp", StoreFiles::BoardFileName(board.name));
    EXPECT_EQ("%.kvp", StoreFiles::BoardFileName(""));

    StoreStatValues stats;
    stats.achievements["a/b"] = true;
    stats.stats["S"] = -3;
    StoreStatValues statsRead;
    ASSERT_TRUE(WrittenAndRead(stats, &StoreFiles::WriteStats, &StoreFiles::ReadStats, statsRead));
    EXPECT_EQ(stats.achievements, statsRead.achievements);
    EXPECT_EQ(stats.stats, statsRead.stats);
    // A name the file cannot hold is refused, not written as another.
    for (const char* name : {"two words", "", "#x", "}", "a//b", "say \"hi\""})
    {
        StoreStatValues bad;
        bad.stats[name] = 1;
        MemoryStream out;
        EXPECT_FALSE(StoreFiles::WriteStats(bad, out)) << name;
        EXPECT_FALSE(StoreFiles::IsStatName(name)) << name;
    }
}

struct Fixture
{
    std::string directory = VarnTest::MakeTempDir("store");
    LocalStore store{731200, directory.c_str()};

    Fixture() { StoreClient::Install(&store); }
    ~Fixture() { StoreClient::Install(nullptr); }

    void Item(uint64_t id, const std::string& description)
    {
        WriteFile(directory + "/workshop/" + std::to_string(id) + "/item.kvp", description);
    }
};

TEST(LocalStoreTest, AMalformedStatsFileIsRefusedAndNeverWrittenOver)
{
    Fixture f;
    WriteFile(f.directory + "/stats.kvp", "achievements { A \"maybe\" }");
    std::vector<int32_t> results;
    StoreSubscription<StoreStatsReceived> received([&](const StoreStatsReceived& r)
                                                   { results.push_back(r.result); });
    EXPECT_TRUE(f.store.RequestCurrentStats());
    EXPECT_TRUE(results.empty());
    f.store.RunCallbacks();
    EXPECT_EQ(std::vector<int32_t>{STORE_RESULT_FAIL}, results);
    EXPECT_FALSE(f.store.SetAchievement("A"));
    EXPECT_FALSE(f.store.StoreStats());
    EXPECT_EQ("achievements { A \"maybe\" }", VarnTest::ReadFile(f.directory + "/stats.kvp"));
}

TEST(LocalStoreTest, OnlyNamesTheStatsFileCanHoldAreSet)
{
    Fixture f;
    EXPECT_TRUE(f.store.RequestCurrentStats());
    f.store.RunCallbacks();
    EXPECT_TRUE(f.store.SetAchievement("WIN"));
    EXPECT_TRUE(f.store.SetStat("HITS", 4));
    EXPECT_FALSE(f.store.SetAchievement("two words"));
    EXPECT_FALSE(f.store.SetStat("#x", 1));
    EXPECT_TRUE(f.store.StoreStats());
    StoreStatValues stats;
    const std::string text = VarnTest::ReadFile(f.directory + "/stats.kvp");
    MemoryStream file = Text(text);
    ASSERT_TRUE(StoreFiles::ReadStats(file, "t", stats)) << text;
    EXPECT_EQ((Map<UtfString, bool>{{"WIN", true}}), stats.achievements);
    EXPECT_EQ((Map<UtfString, int32_t>{{"HITS", 4}}), stats.stats);
}

TEST(LocalStoreTest, BoardsKeepEachPlayersBestAndCutTheViewsFromTheRanking)
{
    Fixture f;
    std::string text = "name \"b\" sort \"descending\"\n";
    for (int i = 1; i <= 30; ++i)
        text += "entry { user \"" + std::to_string(i) + "\" name \"p" + std::to_string(i) + "\" score \"" +
                std::to_string(i * 10) + "\" }\n";
    WriteFile(f.directory + "/leaderboards/b.kvp", text);
    uint64_t board = 0;
    StoreCallSlot<StoreLeaderboardFound> find([&](const StoreLeaderboardFound& r, bool) { board = r.board; });
    find.Arm(f.store.FindOrCreateLeaderboard("b", 1, 1));
    f.store.RunCallbacks();
    ASSERT_NE(0u, board);
    EXPECT_EQ(30, f.store.GetLeaderboardEntryCount(board));
    EXPECT_EQ("p7", f.store.GetPersonaName(7));

    StoreScoresDownloaded last;
    StoreCallSlot<StoreScoresDownloaded> download([&](const StoreScoresDownloaded& r, bool) { last = r; });
    download.Arm(f.store.DownloadLeaderboardEntries(board, 0, 0, 10));
    f.store.RunCallbacks();
    ASSERT_EQ(10, last.count);
    StoreLeaderboardEntry entry;
    int64_t detail = 0;
    ASSERT_TRUE(f.store.GetDownloadedLeaderboardEntry(last.entries, 0, entry, &detail, 1));
    EXPECT_EQ(30u, entry.userId);
    EXPECT_EQ(1, entry.globalRank);

    // Around the user: nothing before the user has a score.
    download.Arm(f.store.DownloadLeaderboardEntries(board, 1, -5, 4));
    f.store.RunCallbacks();
    EXPECT_EQ(0, last.count);
    StoreScoreUploaded uploaded;
    StoreCallSlot<StoreScoreUploaded> upload([&](const StoreScoreUploaded& r, bool) { uploaded = r; });
    const int64_t details[1] = {3};
    upload.Arm(f.store.UploadLeaderboardScore(board, 1, 155, details, 1));
    f.store.RunCallbacks();
    EXPECT_TRUE(uploaded.success);
    EXPECT_TRUE(uploaded.changed);
    EXPECT_EQ(16, uploaded.globalRank);
    upload.Arm(f.store.UploadLeaderboardScore(board, 1, 100, details, 1));
    f.store.RunCallbacks();
    EXPECT_TRUE(uploaded.success);
    EXPECT_FALSE(uploaded.changed);
    download.Arm(f.store.DownloadLeaderboardEntries(board, 1, -5, 4));
    f.store.RunCallbacks();
    ASSERT_EQ(10, last.count);
    ASSERT_TRUE(f.store.GetDownloadedLeaderboardEntry(last.entries, 5, entry, &detail, 1));
    EXPECT_EQ(f.store.GetUserId(), entry.userId);
    EXPECT_EQ(155, entry.score);
    EXPECT_EQ(3, detail);
    download.Arm(f.store.DownloadLeaderboardEntries(board, 2, -5, 4));
    f.store.RunCallbacks();
    EXPECT_EQ(1, last.count);

    // A board whose file is malformed is not found, and its file stays.
    WriteFile(f.directory + "/leaderboards/bad.kvp", "entry {");
    bool found = true;
    StoreCallSlot<StoreLeaderboardFound> findBad([&](const StoreLeaderboardFound& r, bool)
                                                 { found = r.found; });
    findBad.Arm(f.store.FindOrCreateLeaderboard("bad", 2, 1));
    f.store.RunCallbacks();
    EXPECT_FALSE(found);
    EXPECT_EQ("entry {", VarnTest::ReadFile(f.directory + "/leaderboards/bad.kvp"));
}

TEST(LocalStoreTest, WorkshopFoldersAreSearchedSubscribedAndVotedOn)
{
    Fixture f;
    f.Item(3, "title \"old\" time_created \"100\" score \"0.9\" tags { tag \"Maps\" } preview \"p.png\"");
    WriteFile(f.directory + "/workshop/3/p.png", "PNGDATA");
    f.Item(4, "title \"new\" time_created \"200\" score \"0.1\" tags { tag \"Maps\" }");
    f.Item(5, "title \"other\" tags { tag \"Mods\" }");
    f.Item(6, "title {");
    WriteFile(f.directory + "/workshop/notanid/item.kvp", "title \"x\"");

    const auto search = [&](uint32_t kind)
    {
        const uint64_t query = f.store.CreateQueryAllRequest(kind, 0xFFFFFFFFu, 731200, 731200, 1);
        f.store.AddRequiredTag(query, "Maps");
        std::vector<uint64_t> ids;
        StoreCallSlot<StoreQueryCompleted> slot(
            [&](const StoreQueryCompleted& r, bool)
            {
                for (uint32_t i = 0; i < r.returned; ++i)
                {
                    StoreItemDetails details;
                    EXPECT_TRUE(f.store.GetQueryResult(r.query, i, details));
                    ids.push_back(details.itemId);
                }
                f.store.ReleaseQueryRequest(r.query);
            });
        slot.Arm(f.store.SendQueryRequest(query));
        f.store.RunCallbacks();
        return ids;
    };
    EXPECT_EQ((std::vector<uint64_t>{3, 4}), search(0));
    EXPECT_EQ((std::vector<uint64_t>{4, 3}), search(1));

    std::vector<uint64_t> installed;
    StoreSubscription<StoreItemInstalled> onInstalled([&](const StoreItemInstalled& n)
                                                      { installed.push_back(n.itemId); });
    EXPECT_EQ(0u, f.store.GetItemState(3));
    EXPECT_NE(0u, f.store.SubscribeItem(3));
    EXPECT_EQ(0u, f.store.SubscribeItem(6));
    f.store.RunCallbacks();
    EXPECT_EQ(std::vector<uint64_t>{3}, installed);
    EXPECT_EQ(STORE_ITEM_SUBSCRIBED | STORE_ITEM_INSTALLED, f.store.GetItemState(3));
    char folder[1024];
    ASSERT_TRUE(f.store.GetItemInstallInfo(3, nullptr, folder, sizeof(folder), nullptr));
    EXPECT_EQ(f.directory + "/installed/3", std::string(folder));
    EXPECT_FALSE(f.store.GetItemInstallInfo(3, nullptr, folder, 4, nullptr));

    bool voted = false;
    StoreCallSlot<StoreVoteSet> vote([&](const StoreVoteSet& r, bool)
                                     { voted = r.result == STORE_RESULT_OK; });
    vote.Arm(f.store.SetUserItemVote(4, false));
    f.store.RunCallbacks();
    EXPECT_TRUE(voted);

    // Preview bytes come through the download and the read.
    int32_t size = -1;
    StoreCallSlot<StorePreviewDownloaded> preview([&](const StorePreviewDownloaded& r, bool)
                                                  { size = r.size; });
    preview.Arm(f.store.DownloadPreview(3, 0));
    f.store.RunCallbacks();
    ASSERT_EQ(7, size);
    char bytes[8] = {};
    EXPECT_EQ(7, f.store.ReadPreview(3, bytes, 7, 0, 0));
    EXPECT_EQ("PNGDATA", std::string(bytes));

    // Another run of the store finds the subscription and the vote.
    LocalStore again(731200, f.directory.c_str());
    EXPECT_EQ(1u, again.GetNumSubscribedItems());
    StoreClient::Install(&again);
    bool down = false;
    StoreCallSlot<StoreUserVote> read([&](const StoreUserVote& r, bool) { down = r.votedDown; });
    read.Arm(again.GetUserItemVote(4));
    again.RunCallbacks();
    EXPECT_TRUE(down);
    EXPECT_NE(0u, again.UnsubscribeItem(3));
    EXPECT_EQ(0u, again.GetItemState(3));
    StoreClient::Install(&f.store);
}

// Subscribing copies another player's folder a slice at every update, with
// the bytes so far as progress, and reports it installed once, when whole.
TEST(LocalStoreTest, ASubscribedItemIsCopiedOverSeveralUpdatesThenInstalled)
{
    Fixture f;
    f.Item(9, "title \"big\" tags { tag \"Maps\" }");
    const std::string big(3 * LocalStore::COPY_BYTES_PER_UPDATE + 100, 'x');
    WriteFile(f.directory + "/workshop/9/maps/big.txt", big);
    std::vector<uint64_t> installed;
    StoreSubscription<StoreItemInstalled> onInstalled([&](const StoreItemInstalled& n)
                                                      { installed.push_back(n.itemId); });
    ASSERT_NE(0u, f.store.SubscribeItem(9));
    EXPECT_EQ(STORE_ITEM_SUBSCRIBED | STORE_ITEM_DOWNLOADING, f.store.GetItemState(9));
    EXPECT_TRUE(f.store.DownloadItem(9, true));
    uint64_t done = 0;
    uint64_t total = 0;
    std::vector<uint64_t> progress;
    int updates = 0;
    while (!f.store.GetItemDownloadInfo(9, &done, &total) && updates < 20)
    {
        progress.push_back(done);
        EXPECT_TRUE(installed.empty());
        f.store.RunCallbacks();
        ++updates;
    }
    EXPECT_EQ(4, updates);
    EXPECT_EQ(0u, progress.front());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(total, big.size());
    EXPECT_EQ(total, done);
    EXPECT_EQ(std::vector<uint64_t>{9}, installed);
    EXPECT_EQ(STORE_ITEM_SUBSCRIBED | STORE_ITEM_INSTALLED, f.store.GetItemState(9));
    EXPECT_EQ(big, VarnTest::ReadFile(f.directory + "/installed/9/maps/big.txt"));
    // Installed: nothing more to fetch, and subscribing again reports it at once.
    EXPECT_FALSE(f.store.DownloadItem(9, true));
    f.store.RunCallbacks();
    EXPECT_EQ(std::vector<uint64_t>{9}, installed);

    // A copy cut short by unsubscribing leaves nothing behind.
    f.Item(10, "title \"cut\"");
    WriteFile(f.directory + "/workshop/10/big.txt", big);
    ASSERT_NE(0u, f.store.SubscribeItem(10));
    f.store.RunCallbacks();
    EXPECT_FALSE(f.store.GetItemDownloadInfo(10, &done, &total));
    EXPECT_EQ(uint64_t(LocalStore::COPY_BYTES_PER_UPDATE), done);
    EXPECT_NE(0u, f.store.UnsubscribeItem(10));
    EXPECT_EQ(0u, f.store.GetItemState(10));
    EXPECT_EQ("", VarnTest::ReadFile(f.directory + "/installed/10.part/big.txt"));
    EXPECT_EQ("", VarnTest::ReadFile(f.directory + "/installed/10/big.txt"));
}

TEST(LocalStoreTest, AFolderThatFailsTheCheckIsNeverSubscribedAndACutCopyResumes)
{
    Fixture f;
    f.Item(11, "title \"linked\"");
    ASSERT_EQ(0, symlink("/etc/passwd", (f.directory + "/workshop/11/passwd.txt").c_str()));
    EXPECT_EQ(0u, f.store.SubscribeItem(11));
    EXPECT_EQ(0u, f.store.GetItemState(11));
    EXPECT_FALSE(f.store.DownloadItem(11, true));

    // A subscription whose copy never ended is copied again by the next run.
    f.Item(12, "title \"again\"");
    WriteFile(f.directory + "/workshop.kvp", "subscribed { 12 \"1\" }");
    WriteFile(f.directory + "/installed/12.part/stale.txt", "old");
    LocalStore again(731200, f.directory.c_str());
    StoreClient::Install(&again);
    EXPECT_EQ(STORE_ITEM_SUBSCRIBED | STORE_ITEM_DOWNLOADING, again.GetItemState(12));
    again.RunCallbacks();
    EXPECT_EQ(STORE_ITEM_SUBSCRIBED | STORE_ITEM_INSTALLED, again.GetItemState(12));
    EXPECT_EQ("", VarnTest::ReadFile(f.directory + "/installed/12/stale.txt"));
    EXPECT_NE("", VarnTest::ReadFile(f.directory + "/installed/12/item.kvp"));
    StoreClient::Install(&f.store);
}

TEST(LocalStoreTest, ASlotTakesOnlyItsOwnHandleAndACancelledResultIsDropped)
{
    Fixture f;
    int runs = 0;
    StoreCallSlot<StoreLeaderboardFound> slot([&](const StoreLeaderboardFound&, bool) { ++runs; });
    slot.Arm(f.store.FindOrCreateLeaderboard("x", 1, 1));
    // Arming again cancels the first handle: only the second answer arrives.
    slot.Arm(f.store.FindOrCreateLeaderboard("x", 1, 1));
    EXPECT_TRUE(slot.IsPending());
    f.store.RunCallbacks();
    EXPECT_EQ(1, runs);
    EXPECT_FALSE(slot.IsPending());
    slot.Arm(f.store.FindOrCreateLeaderboard("x", 1, 1));
    slot.Cancel();
    f.store.RunCallbacks();
    EXPECT_EQ(1, runs);
    // A refused request is held and never answered.
    slot.Arm(0);
    EXPECT_FALSE(slot.IsPending());
}

TEST(LocalStoreTest, SubscriptionsAndSlotsOutlivingTheirStoreAreLetGo)
{
    std::unique_ptr<LocalStore> store(new LocalStore(1, VarnTest::MakeTempDir("store").c_str()));
    StoreClient::Install(store.get());
    StoreSubscription<StorePersonaChange> subscription([](const StorePersonaChange&) {});
    StoreCallSlot<StoreLeaderboardFound> slot([](const StoreLeaderboardFound&, bool) {});
    slot.Arm(store->FindOrCreateLeaderboard("x", 1, 1));
    EXPECT_TRUE(subscription.IsRegistered());
    store.reset();
    EXPECT_EQ(nullptr, StoreClient::Get());
    EXPECT_FALSE(subscription.IsRegistered());
    EXPECT_FALSE(slot.IsPending());
}
} // namespace
