#pragma once
// The store service of this system: one local user and the files of
// StoreFiles.h under a store directory ("store/" in the home directory).
//
// - The user: signed in from the start, named after the system account, with
//   an id derived from the account's user id (the same on every run).
// - The language: from LANG ("de_DE.UTF-8" -> "german"), "english" otherwise.
// - Achievements and statistics: read on request, kept in memory, written
//   when stored (only when something changed).
// - Leaderboards: one file per board; each player has one entry, the best
//   score by the board's order. Friends are the user alone.
// - Workshop items: the folders under workshop/ are what other players
//   published. Subscribing to one copies its folder, once it has passed the
//   folder check (WorkshopFolder), into installed/<id>/ a slice at every
//   platform update, with the bytes copied so far as its download progress;
//   the copy is reported installed when it is complete. An item whose copy
//   is there already is installed at once.
// - The network is always there; there is no overlay.
//
// Every file is written the way saves are (temporary file, flush, rename).
// The operations may be called from any thread; answers come through
// RunCallbacks.
#include <mutex>

#include "varn/compat/store/StoreClient.h"
#include "varn/compat/store/StoreFiles.h"
#include "varn/compat/store/WorkshopFolder.h"
#include "varn/container/Map.h"

namespace Varn
{
class LocalStore : public StoreClient
{
public:
    // Items of a search page.
    static constexpr uint32_t SEARCH_PAGE_SIZE = 50;
    // Bytes an item's copy advances at each platform update.
    static constexpr int64_t COPY_BYTES_PER_UPDATE = 64 * 1024;
    // Preview pictures larger than this are refused.
    static constexpr int32_t MAX_PREVIEW_SIZE = 8 * 1024 * 1024;

    // directory: where the store keeps its files (made when first written).
    LocalStore(uint32_t appId, const UtfString& directory);
    ~LocalStore() override;

    // The store of the application: made for the application id in the
    // home directory's "store" and installed, with a log line naming the
    // signed-in user. False when one is already running.
    static bool Start(uint32_t appId);
    // Withdraws and destroys the store Start made (nothing when none).
    static void Shutdown();

    // The language for a LANG value ("fr_FR.UTF-8" -> "french").
    static UtfString LanguageFromLocale(const char* locale);

    const UtfString& GetDirectory() const { return m_directory; }

    uint64_t GetUserId() override;
    UtfString GetPersonaName(uint64_t userId) override;
    bool RequestUserInformation(uint64_t userId, bool nameOnly) override;
    UtfString GetUiLanguage() override;

    bool RequestCurrentStats() override;
    bool GetAchievement(const UtfString& name, bool& achieved) override;
    bool SetAchievement(const UtfString& name) override;
    bool IndicateAchievementProgress(const UtfString& name, uint32_t current, uint32_t maximum) override;
    bool GetStat(const UtfString& name, int32_t& value) override;
    bool SetStat(const UtfString& name, int32_t value) override;
    bool StoreStats() override;

    StoreCallHandle FindOrCreateLeaderboard(const UtfString& name, int32_t sortMethod,
                                            int32_t displayType) override;
    UtfString GetLeaderboardName(uint64_t board) override;
    int32_t GetLeaderboardEntryCount(uint64_t board) override;
    StoreCallHandle DownloadLeaderboardEntries(uint64_t board, int32_t requestType, int32_t rangeStart,
                                               int32_t rangeEnd) override;
    bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, StoreLeaderboardEntry& entry,
                                       int64_t* details, int32_t maxDetails) override;
    StoreCallHandle UploadLeaderboardScore(uint64_t board, int32_t method, int64_t score,
                                           const int64_t* details, int32_t detailCount) override;

    StoreCallHandle CreateItem(uint32_t appId, int32_t fileType) override;
    uint32_t GetNumSubscribedItems() override;
    uint32_t GetSubscribedItems(uint64_t* ids, uint32_t maxEntries) override;
    uint32_t GetItemState(uint64_t itemId) override;
    bool GetItemInstallInfo(uint64_t itemId, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                            uint32_t* timeStamp) override;
    uint64_t CreateQueryAllRequest(uint32_t queryKind, uint32_t matchingType, uint32_t creatorAppId,
                                   uint32_t consumerAppId, uint32_t page) override;
    uint64_t CreateQueryDetailsRequest(const uint64_t* ids, uint32_t count) override;
    bool AddRequiredTag(uint64_t query, const UtfString& tag) override;
    StoreCallHandle SendQueryRequest(uint64_t query) override;
    bool GetQueryResult(uint64_t query, uint32_t index, StoreItemDetails& details) override;
    bool GetQueryStatistic(uint64_t query, uint32_t index, uint32_t statistic, uint64_t& value) override;
    bool ReleaseQueryRequest(uint64_t query) override;
    StoreCallHandle RequestItemDetails(uint64_t itemId, uint32_t maxAgeSeconds) override;
    StoreCallHandle SubscribeItem(uint64_t itemId) override;
    StoreCallHandle UnsubscribeItem(uint64_t itemId) override;
    bool DownloadItem(uint64_t itemId, bool highPriority) override;
    bool GetItemDownloadInfo(uint64_t itemId, uint64_t* downloaded, uint64_t* total) override;
    StoreCallHandle SetUserItemVote(uint64_t itemId, bool voteUp) override;
    StoreCallHandle GetUserItemVote(uint64_t itemId) override;
    StoreCallHandle DownloadPreview(uint64_t file, uint32_t priority) override;
    int32_t ReadPreview(uint64_t file, void* buffer, int32_t size, uint32_t offset, int32_t action) override;
    // A slice of every item copy in progress.
    void AdvanceWork() override;

private:
    struct Board
    {
        StoreBoard data;
        // The board's file could not be read: it is never written over.
        bool unreadable = false;
    };
    struct Query
    {
        bool all = false;
        uint32_t kind = 0;
        uint32_t page = 1;
        Vector<UtfString> tags;
        Vector<uint64_t> ids;
        Vector<StoreItemDetails> results;
        Vector<uint64_t> subscriptions;
    };
    struct Item
    {
        StoreItemDescription description;
        StoreItemDetails details;
    };
    // The copy of a subscribed item's folder into its installed folder.
    struct Copy
    {
        Vector<WorkshopFolder::Entry> entries;
        size_t next = 0;
        int64_t offset = 0;
        int64_t copied = 0;
        int64_t total = 0;
    };

    // Under m_stateMutex.
    bool LoadWorkshopState();
    bool SaveWorkshopState();
    UtfString ItemFolder(uint64_t itemId) const;
    // The item's description and details; false when the folder has no
    // readable description.
    bool ReadItem(uint64_t itemId, Item& item);
    Vector<uint64_t> ListItemIds();
    bool IsInstalled(uint64_t itemId);
    UtfString InstalledFolder(uint64_t itemId) const;
    // Starts the copy of a subscribed item that is not installed (nothing
    // when one runs); false when its folder fails the check.
    bool StartCopy(uint64_t itemId);
    // Copies up to `budget` bytes; true when the copy has ended, done or failed.
    bool AdvanceCopy(uint64_t itemId, Copy& copy, int64_t& budget, bool& failed);
    void DropCopy(uint64_t itemId);
    bool SaveBoard(const StoreBoard& board);
    // The board's entries in rank order.
    Vector<StoreBoardEntry> Ranked(const Board& board) const;

    uint32_t m_appId;
    UtfString m_directory;
    uint64_t m_userId;
    UtfString m_userName;

    std::mutex m_stateMutex;
    StoreStatValues m_stats;
    bool m_statsLoaded;
    bool m_statsDirty;
    Vector<UtfString> m_newlyAchieved;
    // Board handle - 1 -> board.
    Vector<Board> m_boards;
    // Download handle -> the entries it returned, with their details; only the
    // latest few are kept.
    Map<uint64_t, Vector<std::pair<StoreLeaderboardEntry, int64_t>>> m_downloads;
    uint64_t m_lastDownload;
    StoreWorkshopState m_workshop;
    bool m_workshopLoaded;
    Map<uint64_t, Query> m_queries;
    uint64_t m_lastQuery;
    Map<uint64_t, Vector<uint8_t>> m_previews;
    Map<uint64_t, Copy> m_copies;
};
} // namespace Varn
