// The workshop service against a scripted store: the search lifecycle with
// duplicate results and failures, item descriptions and their arrival flags,
// installed items and the check of their folders, votes and unsubscribing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/FakeStore.h"
#include "support/TestEnv.h"
#include "varn/compat/store/WorkshopFolder.h"
#include "varn/user/steam/WorkshopItemDescriptionSteam.h"
#include "varn/user/steam/WorkshopSteam.h"

namespace
{
using namespace Varn;

constexpr uint32_t APP_ID = 731200;

struct Fixture
{
    VarnTest::FakeStore store;
    WorkshopSteam service{APP_ID};
    int searchesDone = 0;

    Fixture()
    {
        for (uint64_t id : {11u, 12u, 13u})
        {
            VarnTest::FakeStore::Item& item = store.items[id];
            item.details.title = UtfString::Format("Map %llu", static_cast<unsigned long long>(id)).c_str();
            item.details.description = "a map";
            item.details.ownerId = 500;
            item.details.previewFile = id;
            item.details.fileSize = 1234;
            item.details.score = 0.5f;
            item.preview = "PNG";
            item.subscriptions = id * 2;
        }
        store.names[500] = "author";
    }

    void Search()
    {
        service.SearchItems("Maps", 0, [this] { ++searchesDone; });
    }

    std::vector<uint64_t> ResultIds()
    {
        std::vector<uint64_t> ids;
        for (const WorkshopItemDescription* item = service.GetFirstSearchResult(); item->id != 0;
             item = service.GetNextSearchResult())
            ids.push_back(item->id);
        return ids;
    }
};

TEST(WorkshopTest, ASearchGathersDescribedResultsOnceEachAndCompletesOnTheNextUpdate)
{
    Fixture f;
    f.store.searchResults = {12, 11, 12, 13};
    const std::string before = VarnTest::LogText();
    f.Search();
    f.service.Update();
    EXPECT_EQ(0, f.searchesDone);
    f.store.RunCallbacks();
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Item : 12 already exist"));
    EXPECT_EQ((std::vector<uint64_t>{12, 11, 13}), f.ResultIds());
    // Details arrived, preview, vote and statistics still on their way.
    f.service.Update();
    EXPECT_EQ(0, f.searchesDone);
    f.Search();
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Already in search mode. Wait for results!!!"));
    f.store.Pump();
    f.service.Update();
    EXPECT_EQ(1, f.searchesDone);
    EXPECT_FALSE(f.service.HasSearchFailed());

    const WorkshopItemDescription* item = f.service.FindSearchResult(11);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("Map 11", item->title);
    EXPECT_EQ("author", item->authorName);
    EXPECT_EQ(1234, item->fileSize);
    EXPECT_EQ(22u, item->subscriptions);
    ASSERT_EQ(3u, item->previewSize);
    EXPECT_EQ("PNG", std::string(reinterpret_cast<const char*>(item->previewData), 3));
    // The second search queued while the first ran was dropped.
    f.service.Update();
    EXPECT_EQ(1, f.searchesDone);
}

TEST(WorkshopTest, AnEmptySearchCompletesAtTheNextUpdateAndPastTheEndIsTheEmptyItem)
{
    Fixture f;
    f.Search();
    f.store.RunCallbacks();
    EXPECT_EQ(0u, f.service.GetFirstSearchResult()->id);
    EXPECT_EQ("ERROR_WORKSHOP_ITEM_TITLE", f.service.GetFirstSearchResult()->title);
    EXPECT_EQ(0u, f.service.GetNextSearchResult()->id);
    f.service.Update();
    EXPECT_EQ(1, f.searchesDone);
    f.store.searchResults = {13};
    f.Search();
    f.store.Pump();
    f.service.Update();
    EXPECT_EQ(2, f.searchesDone);
    EXPECT_EQ(13u, f.service.GetFirstSearchResult()->id);
    EXPECT_EQ(0u, f.service.GetNextSearchResult()->id);
    EXPECT_EQ(0u, f.service.GetNextSearchResult()->id);
}

TEST(WorkshopTest, FailedSearchesCompleteWithAnErrorAndLaterSearchesWork)
{
    const struct
    {
        const char* what;
        bool queryFails;
        bool refused;
        bool detailsFail;
        bool previewFails;
    } cases[] = {{"query I/O failure", true, false, false, false},
                 {"query refused", false, true, false, false},
                 {"details fail", false, false, true, false},
                 {"preview fails", false, false, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.store.searchResults = {11, 12};
        f.store.searchIoFailure = c.queryFails;
        f.store.refuseRequests = c.refused;
        f.store.items[12].detailsFail = c.detailsFail;
        f.store.items[12].previewFail = c.previewFails;
        f.Search();
        f.store.Pump();
        f.service.Update();
        EXPECT_EQ(1, f.searchesDone);
        EXPECT_TRUE(f.service.HasSearchFailed());
        EXPECT_FALSE(f.service.IsSearching());
        EXPECT_FALSE(f.store.releasedQueries.empty());

        f.store.searchIoFailure = false;
        f.store.refuseRequests = false;
        f.store.items[12].detailsFail = false;
        f.store.items[12].previewFail = false;
        f.Search();
        f.store.Pump();
        f.service.Update();
        EXPECT_EQ(2, f.searchesDone);
        EXPECT_FALSE(f.service.HasSearchFailed());
        EXPECT_EQ((std::vector<uint64_t>{11, 12}), f.ResultIds());
    }
}

TEST(WorkshopTest, ASearchWithoutCallbackStillCompletes)
{
    Fixture f;
    f.service.SearchItems("Maps", 1, nullptr);
    f.store.Pump();
    f.service.Update();
    EXPECT_FALSE(f.service.IsSearching());
}

TEST(WorkshopTest, DescriptionsRaiseTheirFlagsAlsoOnFailureAndKeepTheirVote)
{
    VarnTest::FakeStore store;
    store.items[5].details.previewFile = 5;
    store.items[5].details.ownerId = 900;
    store.items[5].previewFail = true;
    store.items[5].vote = 0;
    store.namesPending.insert(900);
    WorkshopItemDescriptionSteam description(5);
    description.userVote = WORKSHOP_VOTE_DOWN;
    description.RequestDetails();
    store.Pump();
    EXPECT_TRUE(description.detailsReceived);
    EXPECT_TRUE(description.previewReceived);
    EXPECT_TRUE(description.statisticsReceived);
    EXPECT_TRUE(description.HasFailed());
    EXPECT_EQ(nullptr, description.previewData);
    // A vote answer with no flag set keeps the vote.
    EXPECT_EQ(WORKSHOP_VOTE_DOWN, description.userVote);
    // The author's name arrives later.
    EXPECT_EQ("", description.authorName);
    store.names[900] = "later";
    StorePersonaChange change;
    change.userId = 900;
    change.flags = STORE_PERSONA_NAME_CHANGED;
    store.PostNotification(change);
    store.RunCallbacks();
    EXPECT_EQ("later", description.authorName);

    // A details failure leaves the initial texts.
    store.items[6].detailsFail = true;
    WorkshopItemDescriptionSteam failed(6);
    failed.RequestDetails();
    store.Pump();
    EXPECT_TRUE(failed.detailsReceived);
    EXPECT_FALSE(failed.previewReceived);
    EXPECT_FALSE(failed.statisticsReceived);
    EXPECT_TRUE(failed.IsSettled());
    EXPECT_EQ("ERROR_WORKSHOP_ITEM_TITLE", failed.title);
    EXPECT_EQ("ERROR_WORKSHOP_ITEM_DESCRIPTION", failed.description);
    EXPECT_EQ("ERROR_WORKSHOP_ITEM_AUTHOR", failed.authorName);
}

// A folder holding an item description and the given files (relative paths).
std::string MakeItemFolder(const std::vector<std::string>& files)
{
    const std::string folder = VarnTest::MakeTempDir("item");
    std::string command = "cd '" + folder + "' && printf 'title \"t\"\\n' > item.kvp";
    for (const std::string& file : files)
        command += " && mkdir -p \"$(dirname '" + file + "')\" && echo x > '" + file + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
    return folder;
}

TEST(WorkshopTest, InstalledItemsAreMountedOnlyWhenTheirFolderPassesTheCheck)
{
    Fixture f;
    const std::string good = MakeItemFolder({"maps/level.kvp", "maps/script.lua", "textures/a.PNG"});
    const std::string bad = MakeItemFolder({"run.sh"});
    f.store.subscribed = {11, 12, 13};
    f.store.installed = {11, 12};
    f.store.folders[11] = good;
    f.store.folders[12] = bad;
    std::vector<std::string> mounted;
    const std::string before = VarnTest::LogText();
    f.service.ScanSubscribedItems([&](const UtfString& folder) { mounted.push_back(folder.c_str()); });
    EXPECT_EQ(std::vector<std::string>{good}, mounted);
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Workshop item 12 is not mounted (a kind of file "
                                              "the game does not read: "));
    ASSERT_NE(nullptr, f.service.FindItem(11));
    EXPECT_EQ(nullptr, f.service.FindItem(12));
    EXPECT_EQ(nullptr, f.service.FindItem(13));
    f.store.Pump();
    EXPECT_EQ("Map 11", f.service.FindItem(11)->title);

    // Installed later: described, mounted, and the download callback hears it.
    std::vector<uint64_t> downloaded;
    f.service.DownloadItem(13, [&](uint64_t id) { downloaded.push_back(id); });
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("SteamUGC()->DownloadItem failed with item 13"));
    f.store.installed.insert(13);
    f.store.folders[13] = good;
    StoreItemInstalled installed;
    installed.appId = APP_ID + 1;
    installed.itemId = 13;
    f.store.PostNotification(installed);
    installed.appId = APP_ID;
    f.store.PostNotification(installed);
    f.store.RunCallbacks();
    EXPECT_EQ(std::vector<uint64_t>{13}, downloaded);
    EXPECT_NE(nullptr, f.service.FindItem(13));

    // Unsubscribing takes out exactly the item asked for.
    f.service.UnsubscribeItem(13);
    EXPECT_EQ(nullptr, f.service.FindItem(13));
    EXPECT_NE(nullptr, f.service.FindItem(11));
    EXPECT_EQ(0u, f.store.subscribed.count(13));
}

TEST(WorkshopTest, TheFolderCheckRefusesWhatCouldLeaveTheFolderOrIsNoGameFile)
{
    const struct
    {
        const char* what;
        std::vector<std::string> files;
        const char* extra;
        bool accepted;
    } cases[] = {
        {"plain content", {"a/b/c.xml", "d.ogg"}, "", true},
        {"no description", {"a.kvp"}, "rm item.kvp", false},
        {"malformed description", {}, "printf 'title {' > item.kvp", false},
        {"symbolic link out", {}, "ln -s /etc/passwd passwd.txt", false},
        {"linked folder", {}, "ln -s / root", false},
        {"hard link", {"a.kvp"}, "ln a.kvp b.kvp", false},
        {"hidden file", {".hidden.kvp"}, "", false},
        {"no extension", {"README"}, "", false},
        {"library", {"lib/x.so"}, "", false},
        {"pipe", {}, "mkfifo pipe.ogg", false},
        {"deep nesting", {"1/2/3/4/5/6/7/8/9/a.kvp"}, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = MakeItemFolder(c.files);
        if (c.extra[0] != 0)
        {
            ASSERT_EQ(0, std::system(("cd '" + folder + "' && " + c.extra).c_str()));
        }
        UtfString reason;
        EXPECT_EQ(c.accepted, WorkshopFolder::Check(folder.c_str(), reason, nullptr)) << reason.c_str();
    }
}

TEST(WorkshopTest, VotesAndCreatedItemsAreReportedAsTheStoreAnswers)
{
    Fixture f;
    const std::string before = VarnTest::LogText();
    f.service.VoteItem(11, true);
    f.store.RunCallbacks();
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Vote success on item : 11 . Your vote : 1"));

    std::vector<std::string> created;
    const auto record = [&](int32_t code, uint64_t id, bool legal)
    { created.push_back(std::to_string(code) + " " + std::to_string(id) + " " + (legal ? "legal" : "-")); };
    f.store.needsLegalAgreement = true;
    f.service.CreateItem(record);
    f.store.RunCallbacks();
    EXPECT_TRUE(f.store.overlayPages.empty());
    f.store.overlay = true;
    f.service.CreateItem(record);
    f.store.RunCallbacks();
    ASSERT_EQ(1u, f.store.overlayPages.size());
    EXPECT_NE(std::string::npos, f.store.overlayPages[0].find("77"));
    f.store.createResult = 24;
    f.service.CreateItem(record);
    f.store.RunCallbacks();
    EXPECT_EQ((std::vector<std::string>{"1 77 legal", "1 77 legal", "24 0 legal"}), created);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(
                                     "The user creating the item is currently banned in the community."));
}
} // namespace
