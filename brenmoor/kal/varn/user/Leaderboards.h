#pragma once
// The leaderboards service: named score boards, the upload of the player's
// result, and three views of a board for the menus (top, around the player,
// friends). The platform variant's requests are answered later, inside the
// platform update; callers poll the states.
#include <cstdint>

#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/user/User.h"

namespace Varn
{
// The states of the service and of each view.
enum LeaderboardState : int32_t
{
    LEADERBOARD_STATE_PENDING = 0,
    LEADERBOARD_STATE_FAILED = 1,
    LEADERBOARD_STATE_READY = 4,
    LEADERBOARD_STATE_NOTHING_REQUESTED = 6,
    LEADERBOARD_STATE_NOT_FOUND = 7,
};

// The views: 0 top of the board, 1 around the player, 2 friends (current
// board), 3 friends of the secondary board; any other value is 0.
enum LeaderboardView : int32_t
{
    LEADERBOARD_VIEW_GLOBAL = 0,
    LEADERBOARD_VIEW_AROUND_USER = 1,
    LEADERBOARD_VIEW_FRIENDS = 2,
    LEADERBOARD_VIEW_SECONDARY_FRIENDS = 3,
};

// One entry as callers read it.
struct LeaderboardEntry
{
    LeaderboardEntry();

    int32_t rank;
    UtfString userName;
    bool isLocalUser;
    int64_t score;
    int64_t details;
    int64_t extra[3];
    uint64_t userId;
    // Handed back to ShowUserProfile; empty on the desktop.
    UtfString userText;

    // The process's default entry: name "ERROR_NAME", everything else empty.
    static const LeaderboardEntry& Default();
};

// What UploadScore sends.
struct LeaderboardScore
{
    int64_t score = 0;
    int64_t detail = 0;
};

class Leaderboards : public SignInListener
{
public:
    Leaderboards();
    // Leaves the sign-in service's listeners.
    ~Leaderboards() override;

    virtual void RequestFriendsScores(UtfString name) = 0;
    virtual void CancelRequests() = 0;
    virtual void Update() = 0;
    virtual void RequestScores(UtfString name, int32_t view) = 0;
    virtual const LeaderboardEntry* GetEntries(int32_t view) = 0;
    virtual void UploadScore(const User& user, UtfString name, int32_t mode,
                             const LeaderboardScore* score) = 0;
    virtual int32_t GetRequestState(int32_t view) = 0;
    virtual int32_t GetState() { return m_state; }
    // Adds the name with its sort flag (non-zero: higher scores first) unless
    // it is already there; the display text is not kept.
    virtual void RegisterLeaderboard(UtfString name, int32_t sortFlag, UtfString displayText);
    virtual void SetPlatformText(UtfString text) = 0;
    virtual void ResetPlatformState() = 0;
    virtual uint32_t GetEntryCount(int32_t view) = 0;
    virtual void ShowUserProfile(uint64_t userId, int32_t value, UtfString text) = 0;
    virtual uint32_t GetTotalEntryCount(int32_t view) = 0;
    virtual void ReleaseAll() {}

    // The sort flag of a registered board; 0 (logged) for any other name.
    int32_t GetSorting(UtfString name) const;

protected:
    int32_t m_state;
    Map<UtfString, int32_t> m_sorting;
};
} // namespace Varn
