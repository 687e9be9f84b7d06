#pragma once
// The desktop leaderboards service over the store: for every registered
// board three data objects (top of the board, around the player, friends),
// each finding its board, downloading its view and, for the top one,
// uploading the player's scores.
#include "varn/UniquePtr.h"
#include "varn/compat/store/StoreClient.h"
#include "varn/container/Map.h"
#include "varn/user/Leaderboards.h"

namespace Varn
{
// One view of one board.
class LeaderboardDataSteam
{
public:
    static constexpr uint32_t MAX_ENTRIES = 10;
    // Sends of one score before it is given up.
    static constexpr int32_t MAX_UPLOAD_ATTEMPTS = 3;

    LeaderboardDataSteam();
    // Cancels its pending calls and its subscription.
    virtual ~LeaderboardDataSteam();

    // requestType 0 global, 1 around the user, 2 friends.
    virtual void Request(int32_t requestType, int32_t rangeStart);

    // Sets the name and, while the board is not found, asks the store for it.
    void Init(const UtfString& name, int32_t sortFlag);
    // Queues the score and sends it once the board is found; a send that
    // fails is logged and sent again by RetryUpload, up to MAX_UPLOAD_ATTEMPTS.
    void Upload(const LeaderboardScore& score);
    // Sends the next queued score when none is awaiting its answer.
    void RetryUpload();
    void ResetEntries();

    int32_t GetState() const { return m_state; }
    uint64_t GetHandle() const { return m_handle; }
    const LeaderboardEntry* GetEntries() const { return m_entries; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetTotal() const { return m_total; }

private:
    void OnFindLeaderboard(const StoreLeaderboardFound& result, bool ioFailure);
    void OnScoresDownloaded(const StoreScoresDownloaded& result, bool ioFailure);
    void OnScoreUploaded(const StoreScoreUploaded& result, bool ioFailure);
    void OnPersonaStateChange(const StorePersonaChange& change);
    void SendUpload();

    StoreCallSlot<StoreLeaderboardFound> m_find;
    StoreCallSlot<StoreScoresDownloaded> m_download;
    StoreCallSlot<StoreScoreUploaded> m_upload;
    StoreSubscription<StorePersonaChange> m_personaChange;
    StoreLeaderboardEntry m_platformEntries[MAX_ENTRIES];
    int64_t m_platformDetails[MAX_ENTRIES];
    int32_t m_state;
    LeaderboardEntry m_entries[MAX_ENTRIES];
    uint32_t m_count;
    uint32_t m_total;
    UtfString m_name;
    uint64_t m_handle;
    // Scores not yet confirmed by the store, oldest first, and the sends of the first.
    Vector<LeaderboardScore> m_uploads;
    int32_t m_uploadAttempts;
};

class LeaderboardDataSteamGlobal : public LeaderboardDataSteam
{
};

class LeaderboardDataSteamAroundUser : public LeaderboardDataSteam
{
};

class LeaderboardDataSteamFriends : public LeaderboardDataSteam
{
};

class LeaderboardsSteam : public Leaderboards
{
public:
    LeaderboardsSteam();
    ~LeaderboardsSteam() override;

    void RequestFriendsScores(UtfString name) override;
    void CancelRequests() override {}
    // Sends again the uploads that failed; the service turns to "not found"
    // when the current board's top view has no board.
    void Update() override;
    void RequestScores(UtfString name, int32_t view) override;
    const LeaderboardEntry* GetEntries(int32_t view) override;
    // Scores keep their 64 bits. Unregistered boards are ignored.
    void UploadScore(const User& user, UtfString name, int32_t mode, const LeaderboardScore* score) override;
    int32_t GetRequestState(int32_t view) override;
    void RegisterLeaderboard(UtfString name, int32_t sortFlag, UtfString displayText) override;
    void SetPlatformText(UtfString /*text*/) override {}
    void ResetPlatformState() override {}
    uint32_t GetEntryCount(int32_t view) override;
    void ShowUserProfile(uint64_t userId, int32_t value, UtfString text) override;
    uint32_t GetTotalEntryCount(int32_t view) override;
    void ReleaseAll() override;

    // The data object behind a view of the current (or, for view 3, the
    // secondary) board; null for a board that is not registered.
    LeaderboardDataSteam* Select(int32_t view) const;

private:
    using Table = Map<UtfString, UniquePtr<LeaderboardDataSteam>>;
    static LeaderboardDataSteam* Find(const Table& table, const UtfString& name);

    Table m_global;
    Table m_aroundUser;
    Table m_friends;
    UtfString m_currentBoard;
    UtfString m_secondaryBoard;
};
} // namespace Varn
