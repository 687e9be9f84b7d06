#pragma once
// A store client whose answers the test scripts: what it holds, which
// requests fail (an I/O failure in the answer) or are refused (handle 0), and
// a journal of the calls that change something. Installed for its lifetime.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "varn/compat/store/StoreClient.h"

namespace VarnTest
{
class FakeStore : public Varn::StoreClient
{
public:
    FakeStore() { Install(this); }
    ~FakeStore() override { Install(nullptr); }

    // ---- Account ----
    uint64_t userId = 76561;
    std::map<uint64_t, std::string> names{{76561, "Player One"}};
    std::set<uint64_t> namesPending;
    std::string language = "german";
    bool overlay = false;
    std::vector<std::string> overlayPages;

    uint64_t GetUserId() override { return userId; }
    Varn::UtfString GetPersonaName(uint64_t id) override
    {
        auto found = names.find(id);
        return found != names.end() ? Varn::UtfString(found->second.c_str()) : Varn::UtfString();
    }
    bool RequestUserInformation(uint64_t id, bool) override { return namesPending.count(id) != 0; }
    Varn::UtfString GetUiLanguage() override { return language.c_str(); }
    bool IsOverlayEnabled() override { return overlay; }
    void ActivateOverlay(const Varn::UtfString& dialog) override { overlayPages.push_back(dialog.c_str()); }
    void ActivateOverlayToWebPage(const Varn::UtfString& page) override
    {
        overlayPages.push_back(page.c_str());
    }

    // ---- Statistics ----
    uint64_t gameId = 0;
    std::map<std::string, bool> achieved;
    std::map<std::string, int32_t> stats;
    std::vector<std::string> journal;

    bool RequestCurrentStats() override
    {
        journal.push_back("RequestCurrentStats");
        return true;
    }
    // Answers the stats request.
    void DeliverStats(int32_t result = Varn::STORE_RESULT_OK)
    {
        Varn::StoreStatsReceived received;
        received.gameId = gameId;
        received.result = result;
        PostNotification(received);
        RunCallbacks();
    }
    bool GetAchievement(const Varn::UtfString& name, bool& value) override
    {
        value = achieved[name.c_str()];
        return true;
    }
    bool SetAchievement(const Varn::UtfString& name) override
    {
        achieved[name.c_str()] = true;
        journal.push_back(std::string("SetAchievement ") + name.c_str());
        return true;
    }
    bool IndicateAchievementProgress(const Varn::UtfString& name, uint32_t current, uint32_t maximum) override
    {
        journal.push_back(std::string("Progress ") + name.c_str() + " " + std::to_string(current) + "/" +
                          std::to_string(maximum));
        return true;
    }
    bool GetStat(const Varn::UtfString& name, int32_t& value) override
    {
        auto found = stats.find(name.c_str());
        if (found == stats.end())
            return false;
        value = found->second;
        return true;
    }
    bool SetStat(const Varn::UtfString& name, int32_t value) override
    {
        stats[name.c_str()] = value;
        journal.push_back(std::string("SetStat ") + name.c_str() + " " + std::to_string(value));
        return true;
    }
    bool StoreStats() override
    {
        journal.push_back("StoreStats");
        return true;
    }

    // ---- Leaderboards ----
    struct Board
    {
        std::string name;
        bool found = true;
        // The board's own entry count, and the entries a download returns.
        int32_t total = 0;
        std::vector<Varn::StoreLeaderboardEntry> entries;
    };
    std::vector<Board> boards;
    bool refuseRequests = false;
    bool downloadIoFailure = false;
    int32_t failingUploads = 0;
    std::vector<std::string> findCalls;
    std::vector<int64_t> uploadedScores;
    std::vector<int64_t> uploadedDetails;
    // type, start, end of each download.
    std::vector<std::vector<int32_t>> downloads;

    Varn::StoreCallHandle FindOrCreateLeaderboard(const Varn::UtfString& name, int32_t sortMethod,
                                                  int32_t) override
    {
        findCalls.push_back(std::string(name.c_str()) + " " + std::to_string(sortMethod));
        if (refuseRequests)
            return 0;
        Varn::StoreLeaderboardFound found;
        for (size_t i = 0; i < boards.size(); ++i)
        {
            if (boards[i].name == name.c_str() && boards[i].found)
            {
                found.found = true;
                found.board = i + 1;
            }
        }
        const Varn::StoreCallHandle handle = NewCallHandle();
        PostResult(handle, found, false);
        return handle;
    }
    Varn::UtfString GetLeaderboardName(uint64_t board) override
    {
        return board >= 1 && board <= boards.size() ? Varn::UtfString(boards[board - 1].name.c_str())
                                                    : Varn::UtfString();
    }
    int32_t GetLeaderboardEntryCount(uint64_t board) override
    {
        return board >= 1 && board <= boards.size() ? boards[board - 1].total : 0;
    }
    Varn::StoreCallHandle DownloadLeaderboardEntries(uint64_t board, int32_t type, int32_t start,
                                                     int32_t end) override
    {
        downloads.push_back({type, start, end});
        if (refuseRequests)
            return 0;
        Varn::StoreScoresDownloaded downloaded;
        downloaded.board = board;
        downloaded.entries = board;
        downloaded.count = static_cast<int32_t>(boards[board - 1].entries.size());
        const Varn::StoreCallHandle handle = NewCallHandle();
        PostResult(handle, downloaded, downloadIoFailure);
        return handle;
    }
    bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, Varn::StoreLeaderboardEntry& entry,
                                       int64_t* details, int32_t) override
    {
        const std::vector<Varn::StoreLeaderboardEntry>& list = boards[entries - 1].entries;
        if (index < 0 || static_cast<size_t>(index) >= list.size())
            return false;
        entry = list[static_cast<size_t>(index)];
        details[0] = entry.score / 10;
        return true;
    }
    Varn::StoreCallHandle UploadLeaderboardScore(uint64_t board, int32_t, int64_t score,
                                                 const int64_t* details, int32_t) override
    {
        uploadedScores.push_back(score);
        uploadedDetails.push_back(details[0]);
        Varn::StoreScoreUploaded uploaded;
        uploaded.board = board;
        uploaded.score = score;
        uploaded.success = failingUploads == 0;
        if (failingUploads > 0)
            --failingUploads;
        const Varn::StoreCallHandle handle = NewCallHandle();
        PostResult(handle, uploaded, false);
        return handle;
    }

    // ---- Workshop ----
    struct Item
    {
        Varn::StoreItemDetails details;
        uint64_t subscriptions = 0;
        bool detailsFail = false;
        bool previewFail = false;
        std::string preview;
        int32_t vote = 0;
    };
    std::map<uint64_t, Item> items;
    // The ids a search returns, in order (duplicates allowed).
    std::vector<uint64_t> searchResults;
    bool searchIoFailure = false;
    std::set<uint64_t> subscribed;
    std::set<uint64_t> installed;
    std::map<uint64_t, std::string> folders;
    std::set<uint64_t> releasedQueries;
    uint64_t lastQuery = 0;
    std::map<uint64_t, std::vector<uint64_t>> queries;

    uint32_t GetNumSubscribedItems() override { return static_cast<uint32_t>(subscribed.size()); }
    uint32_t GetSubscribedItems(uint64_t* ids, uint32_t max) override
    {
        uint32_t written = 0;
        for (uint64_t id : subscribed)
        {
            if (written < max)
                ids[written++] = id;
        }
        return written;
    }
    uint32_t GetItemState(uint64_t id) override
    {
        return (subscribed.count(id) ? Varn::STORE_ITEM_SUBSCRIBED : 0u) |
               (installed.count(id) ? uint32_t(Varn::STORE_ITEM_INSTALLED) : 0u);
    }
    bool GetItemInstallInfo(uint64_t id, uint64_t*, char* folder, uint32_t size, uint32_t*) override
    {
        auto found = folders.find(id);
        if (found == folders.end() || found->second.size() + 1 > size)
            return false;
        std::copy(found->second.c_str(), found->second.c_str() + found->second.size() + 1, folder);
        return true;
    }
    uint64_t CreateQueryAllRequest(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        queries[++lastQuery] = searchResults;
        return lastQuery;
    }
    uint64_t CreateQueryDetailsRequest(const uint64_t* ids, uint32_t count) override
    {
        queries[++lastQuery] = std::vector<uint64_t>(ids, ids + count);
        return lastQuery;
    }
    bool AddRequiredTag(uint64_t, const Varn::UtfString&) override { return true; }
    Varn::StoreCallHandle SendQueryRequest(uint64_t query) override
    {
        if (refuseRequests)
            return 0;
        Varn::StoreQueryCompleted completed;
        completed.query = query;
        completed.returned = static_cast<uint32_t>(queries[query].size());
        completed.matching = completed.returned;
        const Varn::StoreCallHandle handle = NewCallHandle();
        PostResult(handle, completed, searchIoFailure && queries[query] == searchResults);
        return handle;
    }
    bool GetQueryResult(uint64_t query, uint32_t index, Varn::StoreItemDetails& details) override
    {
        const std::vector<uint64_t>& ids = queries[query];
        if (index >= ids.size())
            return false;
        details = items[ids[index]].details;
        details.itemId = ids[index];
        return true;
    }
    bool GetQueryStatistic(uint64_t query, uint32_t, uint32_t, uint64_t& value) override
    {
        value = items[queries[query].at(0)].subscriptions;
        return true;
    }
    bool ReleaseQueryRequest(uint64_t query) override
    {
        releasedQueries.insert(query);
        return true;
    }
    Varn::StoreCallHandle RequestItemDetails(uint64_t id, uint32_t) override
    {
        Varn::StoreItemDetailsResult result;
        result.details = items[id].details;
        result.details.itemId = id;
        const Varn::StoreCallHandle handle = NewCallHandle();
        PostResult(handle, result, items[id].detailsFail);
        return handle;
    }
    Varn::StoreCallHandle SubscribeItem(uint64_t id) override
    {
        subscribed.insert(id);
        return NewCallHandle();
    }
    Varn::StoreCallHandle UnsubscribeItem(uint64_t id) override
    {
        subscribed.erase(id);
        return NewCallHandle();
    }
    Varn::StoreCallHandle GetUserItemVote(uint64_t id) override
    {
        Varn::StoreUserVote vote;
        vote.itemId = id;
        vote.votedUp = items[id].vote == 1;
        vote.votedDown = items[id].vote == 2;
        vote.skipped = items[id].vote == 3;
        const Varn::StoreCallHandle handle = NewCallHandle();
        PostResult(handle, vote, false);
        return handle;
    }
    Varn::StoreCallHandle DownloadPreview(uint64_t file, uint32_t) override
    {
        Varn::StorePreviewDownloaded downloaded;
        downloaded.file = file;
        downloaded.size = static_cast<int32_t>(items[file].preview.size());
        const Varn::StoreCallHandle handle = NewCallHandle();
        PostResult(handle, downloaded, items[file].previewFail);
        return handle;
    }
    int32_t ReadPreview(uint64_t file, void* buffer, int32_t size, uint32_t, int32_t) override
    {
        const std::string& bytes = items[file].preview;
        const size_t count = std::min(bytes.size(), static_cast<size_t>(size));
        std::copy(bytes.data(), bytes.data() + count, static_cast<char*>(buffer));
        return static_cast<int32_t>(count);
    }

    int32_t createResult = Varn::STORE_RESULT_OK;
    bool needsLegalAgreement = false;
    Varn::StoreCallHandle CreateItem(uint32_t, int32_t) override
    {
        Varn::StoreItemCreated created;
        created.result = createResult;
        created.itemId = 77;
        created.needsLegalAgreement = needsLegalAgreement;
        const Varn::StoreCallHandle handle = NewCallHandle();
        PostResult(handle, created, false);
        return handle;
    }
    Varn::StoreCallHandle SetUserItemVote(uint64_t id, bool up) override
    {
        Varn::StoreVoteSet set;
        set.itemId = id;
        set.result = Varn::STORE_RESULT_OK;
        set.voteUp = up;
        const Varn::StoreCallHandle handle = NewCallHandle();
        PostResult(handle, set, false);
        return handle;
    }

    // Delivers until nothing more arrives (chained requests included).
    void Pump()
    {
        for (int i = 0; i < 8; ++i)
            RunCallbacks();
    }
};
} // namespace VarnTest
