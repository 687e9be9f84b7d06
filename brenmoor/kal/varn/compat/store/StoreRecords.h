#pragma once
// The records the store service hands to the user services: the answers to
// their asynchronous requests (call results) and the notifications they
// subscribe to. Each record names its kind; a call-result slot or a
// subscription takes only records of its own kind.
#include <cstdint>

#include "varn/UtfString.h"

namespace Varn
{
enum StoreRecordKind : int32_t
{
    STORE_KIND_STATS_RECEIVED = 1101,
    STORE_KIND_STATS_STORED = 1102,
    STORE_KIND_ACHIEVEMENT_STORED = 1103,
    STORE_KIND_PERSONA_CHANGE = 2001,
    STORE_KIND_LEADERBOARD_FOUND = 2101,
    STORE_KIND_SCORES_DOWNLOADED = 2102,
    STORE_KIND_SCORE_UPLOADED = 2103,
    STORE_KIND_ITEM_INSTALLED = 2201,
    STORE_KIND_ITEM_CREATED = 2202,
    STORE_KIND_QUERY_COMPLETED = 2203,
    STORE_KIND_ITEM_DETAILS = 2204,
    STORE_KIND_PREVIEW_DOWNLOADED = 2205,
    STORE_KIND_USER_VOTE = 2206,
    STORE_KIND_VOTE_SET = 2207,
};

// Result codes carried by the records.
constexpr int32_t STORE_RESULT_OK = 1;
constexpr int32_t STORE_RESULT_FAIL = 2;
constexpr int32_t STORE_RESULT_FILE_NOT_FOUND = 9;
// Some values were refused and the stored ones kept.
constexpr int32_t STORE_RESULT_INVALID_PARAM = 8;

// Bits of the persona-change flags.
constexpr int32_t STORE_PERSONA_NAME_CHANGED = 0x0001;
constexpr int32_t STORE_PERSONA_NAME_FIRST_SET = 0x0400;

// Bits of an item's state.
constexpr uint32_t STORE_ITEM_SUBSCRIBED = 1;
constexpr uint32_t STORE_ITEM_INSTALLED = 4;
constexpr uint32_t STORE_ITEM_NEEDS_UPDATE = 8;
constexpr uint32_t STORE_ITEM_DOWNLOADING = 16;

// The statistic of a details query that counts the unique subscribers.
constexpr uint32_t STORE_STATISTIC_UNIQUE_SUBSCRIPTIONS = 3;

struct StoreStatsReceived
{
    static constexpr int32_t KIND = STORE_KIND_STATS_RECEIVED;
    uint64_t gameId = 0;
    int32_t result = 0;
    uint64_t userId = 0;
};

struct StoreStatsStored
{
    static constexpr int32_t KIND = STORE_KIND_STATS_STORED;
    uint64_t gameId = 0;
    int32_t result = 0;
};

struct StoreAchievementStored
{
    static constexpr int32_t KIND = STORE_KIND_ACHIEVEMENT_STORED;
    uint64_t gameId = 0;
    UtfString name;
};

struct StorePersonaChange
{
    static constexpr int32_t KIND = STORE_KIND_PERSONA_CHANGE;
    uint64_t userId = 0;
    int32_t flags = 0;
};

struct StoreLeaderboardFound
{
    static constexpr int32_t KIND = STORE_KIND_LEADERBOARD_FOUND;
    uint64_t board = 0;
    bool found = false;
};

struct StoreScoresDownloaded
{
    static constexpr int32_t KIND = STORE_KIND_SCORES_DOWNLOADED;
    uint64_t board = 0;
    uint64_t entries = 0;
    int32_t count = 0;
};

struct StoreScoreUploaded
{
    static constexpr int32_t KIND = STORE_KIND_SCORE_UPLOADED;
    bool success = false;
    uint64_t board = 0;
    int64_t score = 0;
    // The board now holds this score for the user (it beat the kept one).
    bool changed = false;
    int32_t globalRank = 0;
};

// One entry of a downloaded board.
struct StoreLeaderboardEntry
{
    uint64_t userId = 0;
    int32_t globalRank = 0;
    int64_t score = 0;
    int32_t detailCount = 0;
};

struct StoreItemInstalled
{
    static constexpr int32_t KIND = STORE_KIND_ITEM_INSTALLED;
    uint32_t appId = 0;
    uint64_t itemId = 0;
};

struct StoreItemCreated
{
    static constexpr int32_t KIND = STORE_KIND_ITEM_CREATED;
    int32_t result = 0;
    uint64_t itemId = 0;
    bool needsLegalAgreement = false;
};

struct StoreQueryCompleted
{
    static constexpr int32_t KIND = STORE_KIND_QUERY_COMPLETED;
    uint64_t query = 0;
    int32_t result = 0;
    uint32_t returned = 0;
    uint32_t matching = 0;
};

// What is published about one workshop item.
struct StoreItemDetails
{
    uint64_t itemId = 0;
    int32_t result = 0;
    UtfString title;
    UtfString description;
    uint64_t ownerId = 0;
    uint32_t timeCreated = 0;
    uint32_t timeUpdated = 0;
    uint64_t previewFile = 0;
    int32_t fileSize = 0;
    float score = 0.0f;
};

struct StoreItemDetailsResult
{
    static constexpr int32_t KIND = STORE_KIND_ITEM_DETAILS;
    StoreItemDetails details;
};

struct StorePreviewDownloaded
{
    static constexpr int32_t KIND = STORE_KIND_PREVIEW_DOWNLOADED;
    int32_t result = 0;
    uint64_t file = 0;
    int32_t size = 0;
};

struct StoreUserVote
{
    static constexpr int32_t KIND = STORE_KIND_USER_VOTE;
    uint64_t itemId = 0;
    int32_t result = 0;
    bool votedUp = false;
    bool votedDown = false;
    bool skipped = false;
};

struct StoreVoteSet
{
    static constexpr int32_t KIND = STORE_KIND_VOTE_SET;
    uint64_t itemId = 0;
    int32_t result = 0;
    bool voteUp = false;
};
} // namespace Varn
