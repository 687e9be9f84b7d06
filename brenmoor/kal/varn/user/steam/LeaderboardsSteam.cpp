#include "varn/user/steam/LeaderboardsSteam.h"

#include "varn/base/Errors.h"

namespace Varn
{
LeaderboardDataSteam::LeaderboardDataSteam()
    : m_find([this](const StoreLeaderboardFound& result, bool io) { OnFindLeaderboard(result, io); }),
      m_download([this](const StoreScoresDownloaded& result, bool io) { OnScoresDownloaded(result, io); }),
      m_upload([this](const StoreScoreUploaded& result, bool io) { OnScoreUploaded(result, io); }),
      m_personaChange([this](const StorePersonaChange& change) { OnPersonaStateChange(change); }),
      m_platformEntries(), m_platformDetails(), m_state(LEADERBOARD_STATE_NOTHING_REQUESTED), m_count(0),
      m_total(0), m_handle(0), m_uploadAttempts(0)
{
}

LeaderboardDataSteam::~LeaderboardDataSteam()
{
    if (!m_uploads.empty() && enable_logs)
        Log(UtfString::Format("Leaderboard %s: %zu score(s) never reached the store", m_name.c_str(),
                              m_uploads.size())
                .c_str(),
            VARN_SOURCE, __LINE__);
}

void LeaderboardDataSteam::Init(const UtfString& name, int32_t sortFlag)
{
    m_name = name;
    if (m_handle != 0)
        return;
    StoreClient* store = StoreClient::Get();
    m_find.Arm(store != nullptr ? store->FindOrCreateLeaderboard(name, sortFlag != 0 ? 2 : 1, 1) : 0);
}

void LeaderboardDataSteam::OnFindLeaderboard(const StoreLeaderboardFound& result, bool ioFailure)
{
    StoreClient* store = StoreClient::Get();
    if (!result.found || ioFailure || store == nullptr)
        return;
    if (store->GetLeaderboardName(result.board) == m_name)
        m_handle = result.board;
    // Scores uploaded while the board was being found go now.
    RetryUpload();
}

void LeaderboardDataSteam::ResetEntries()
{
    for (LeaderboardEntry& entry : m_entries)
        entry = LeaderboardEntry();
    m_count = 0;
    m_total = 0;
}

void LeaderboardDataSteam::Request(int32_t requestType, int32_t rangeStart)
{
    if (m_handle == 0)
    {
        m_state = LEADERBOARD_STATE_NOT_FOUND;
        return;
    }
    m_state = LEADERBOARD_STATE_PENDING;
    ResetEntries();
    const int32_t rangeEnd = rangeStart + 10 - (requestType == 1 || requestType == 2 ? 1 : 0);
    StoreClient* store = StoreClient::Get();
    m_download.Arm(store != nullptr
                       ? store->DownloadLeaderboardEntries(m_handle, requestType, rangeStart, rangeEnd)
                       : 0);
}

void LeaderboardDataSteam::OnScoresDownloaded(const StoreScoresDownloaded& result, bool ioFailure)
{
    StoreClient* store = StoreClient::Get();
    if (store == nullptr)
    {
        m_state = LEADERBOARD_STATE_FAILED;
        return;
    }
    m_total = static_cast<uint32_t>(std::max(store->GetLeaderboardEntryCount(m_handle), 0));
    m_count = result.count < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(result.count), MAX_ENTRIES);
    for (uint32_t i = 0; i < m_count; ++i)
    {
        m_platformEntries[i] = StoreLeaderboardEntry();
        m_platformDetails[i] = 0;
        store->GetDownloadedLeaderboardEntry(result.entries, static_cast<int32_t>(i), m_platformEntries[i],
                                             &m_platformDetails[i], 1);
    }
    const uint64_t localUser = store->GetUserId();
    for (uint32_t i = 0; i < m_count; ++i)
    {
        const StoreLeaderboardEntry& source = m_platformEntries[i];
        if (store->RequestUserInformation(source.userId, true) && enable_logs)
            Log("LeaderboardDataSteam - data is being requested", "kal/varn/user/steam/LeaderboardsSteam",
                148);
        LeaderboardEntry& entry = m_entries[i];
        entry.userName = store->GetPersonaName(source.userId);
        entry.score = source.score;
        entry.rank = source.globalRank;
        entry.details = m_platformDetails[i];
        entry.userId = source.userId;
        entry.isLocalUser = source.userId == localUser;
    }
    m_state = ioFailure || result.board == 0 ? LEADERBOARD_STATE_FAILED : LEADERBOARD_STATE_READY;
}

void LeaderboardDataSteam::OnPersonaStateChange(const StorePersonaChange& change)
{
    if ((change.flags & (STORE_PERSONA_NAME_CHANGED | STORE_PERSONA_NAME_FIRST_SET)) == 0)
        return;
    StoreClient* store = StoreClient::Get();
    for (uint32_t i = 0; i < m_count && store != nullptr; ++i)
    {
        if (m_entries[i].userId == change.userId && m_entries[i].userName.empty())
            m_entries[i].userName = store->GetPersonaName(change.userId);
    }
}

void LeaderboardDataSteam::Upload(const LeaderboardScore& score)
{
    if (m_handle == 0 && !m_find.IsPending())
    {
        if (enable_logs)
            Log(("Leaderboard " + m_name + " was not found: the score is not uploaded").c_str(), VARN_SOURCE,
                __LINE__);
        return;
    }
    m_uploads.push_back(score);
    RetryUpload();
}

void LeaderboardDataSteam::RetryUpload()
{
    if (m_uploads.empty() || m_upload.IsPending() || m_handle == 0)
        return;
    SendUpload();
}

void LeaderboardDataSteam::SendUpload()
{
    StoreClient* store = StoreClient::Get();
    const LeaderboardScore& score = m_uploads.front();
    ++m_uploadAttempts;
    m_upload.Arm(store != nullptr ? store->UploadLeaderboardScore(m_handle, 1, score.score, &score.detail, 1)
                                  : 0);
    if (!m_upload.IsPending())
    {
        // Refused at once: answered as a failed upload.
        OnScoreUploaded(StoreScoreUploaded(), true);
    }
}

void LeaderboardDataSteam::OnScoreUploaded(const StoreScoreUploaded& result, bool ioFailure)
{
    if (m_uploads.empty())
        return;
    if (!ioFailure && result.success)
    {
        m_uploads.erase(m_uploads.begin());
        m_uploadAttempts = 0;
        RetryUpload();
        return;
    }
    const LeaderboardScore failed = m_uploads.front();
    if (m_uploadAttempts < MAX_UPLOAD_ATTEMPTS)
    {
        if (enable_logs)
            Log(UtfString::Format(
                    "Leaderboard %s: the upload of score %lld failed (attempt %d of %d); it is sent again",
                    m_name.c_str(), static_cast<long long>(failed.score), static_cast<int>(m_uploadAttempts),
                    static_cast<int>(MAX_UPLOAD_ATTEMPTS))
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return;
    }
    if (enable_logs)
        Log(UtfString::Format("Leaderboard %s: the upload of score %lld failed %d times; it is given up",
                              m_name.c_str(), static_cast<long long>(failed.score),
                              static_cast<int>(m_uploadAttempts))
                .c_str(),
            VARN_SOURCE, __LINE__);
    m_uploads.erase(m_uploads.begin());
    m_uploadAttempts = 0;
}

LeaderboardsSteam::LeaderboardsSteam() = default;

LeaderboardsSteam::~LeaderboardsSteam()
{
    ReleaseAll();
}

LeaderboardDataSteam* LeaderboardsSteam::Find(const Table& table, const UtfString& name)
{
    auto found = table.find(name);
    return found != table.end() ? found->second.get() : nullptr;
}

LeaderboardDataSteam* LeaderboardsSteam::Select(int32_t view) const
{
    switch (view)
    {
    case LEADERBOARD_VIEW_AROUND_USER:
        return Find(m_aroundUser, m_currentBoard);
    case LEADERBOARD_VIEW_FRIENDS:
        return Find(m_friends, m_currentBoard);
    case LEADERBOARD_VIEW_SECONDARY_FRIENDS:
        return Find(m_friends, m_secondaryBoard);
    default:
        return Find(m_global, m_currentBoard);
    }
}

void LeaderboardsSteam::RegisterLeaderboard(UtfString name, int32_t sortFlag, UtfString displayText)
{
    Leaderboards::RegisterLeaderboard(name, sortFlag, displayText);
    if (m_global.count(name) != 0)
        return;
    UniquePtr<LeaderboardDataSteam> global = MakeUnique<LeaderboardDataSteamGlobal>();
    UniquePtr<LeaderboardDataSteam> aroundUser = MakeUnique<LeaderboardDataSteamAroundUser>();
    UniquePtr<LeaderboardDataSteam> friends = MakeUnique<LeaderboardDataSteamFriends>();
    if (!global || !aroundUser || !friends)
        return;
    global->Init(name, sortFlag);
    aroundUser->Init(name, sortFlag);
    friends->Init(name, sortFlag);
    m_global[name] = std::move(global);
    m_aroundUser[name] = std::move(aroundUser);
    m_friends[name] = std::move(friends);
}

void LeaderboardsSteam::RequestScores(UtfString name, int32_t view)
{
    GetSorting(name);
    m_state = LEADERBOARD_STATE_PENDING;
    m_currentBoard = name;
    LeaderboardDataSteam* data = Select(
        view == LEADERBOARD_VIEW_AROUND_USER || view == LEADERBOARD_VIEW_FRIENDS ? view
                                                                                 : LEADERBOARD_VIEW_GLOBAL);
    // A board never registered has nothing to request: the view reports it
    // as not found.
    if (data == nullptr)
        return;
    if (view == LEADERBOARD_VIEW_AROUND_USER)
        data->Request(1, -5);
    else if (view == LEADERBOARD_VIEW_FRIENDS)
        data->Request(2, -5);
    else
        data->Request(0, 0);
}

void LeaderboardsSteam::RequestFriendsScores(UtfString name)
{
    m_secondaryBoard = name;
    if (LeaderboardDataSteam* data = Find(m_friends, name))
        data->Request(2, -5);
}

int32_t LeaderboardsSteam::GetRequestState(int32_t view)
{
    const LeaderboardDataSteam* data = Select(view);
    return data == nullptr || data->GetHandle() == 0 ? LEADERBOARD_STATE_NOT_FOUND : data->GetState();
}

const LeaderboardEntry* LeaderboardsSteam::GetEntries(int32_t view)
{
    const LeaderboardDataSteam* data = Select(view);
    if (data != nullptr && data->GetHandle() != 0 && data->GetState() == LEADERBOARD_STATE_READY)
        return data->GetEntries();
    return &LeaderboardEntry::Default();
}

uint32_t LeaderboardsSteam::GetEntryCount(int32_t view)
{
    const LeaderboardDataSteam* data = Select(view);
    return data != nullptr ? data->GetCount() : 0;
}

uint32_t LeaderboardsSteam::GetTotalEntryCount(int32_t view)
{
    const LeaderboardDataSteam* data = Select(view);
    return data != nullptr ? data->GetTotal() : 0;
}

void LeaderboardsSteam::UploadScore(const User& /*user*/, UtfString name, int32_t /*mode*/,
                                    const LeaderboardScore* score)
{
    if (score == nullptr || m_sorting.count(name) == 0)
        return;
    if (LeaderboardDataSteam* data = Find(m_global, name))
        data->Upload(*score);
}

void LeaderboardsSteam::Update()
{
    for (auto& entry : m_global)
        entry.second->RetryUpload();
    if (!m_currentBoard.empty() && GetRequestState(LEADERBOARD_VIEW_GLOBAL) == LEADERBOARD_STATE_NOT_FOUND)
        m_state = LEADERBOARD_STATE_NOT_FOUND;
}

void LeaderboardsSteam::ShowUserProfile(uint64_t userId, int32_t /*value*/, UtfString /*text*/)
{
    char address[512];
    std::snprintf(address, sizeof(address), "store://profiles/%lld", static_cast<long long>(userId));
    StoreClient* store = StoreClient::Get();
    if (store != nullptr && store->IsOverlayEnabled())
        store->ActivateOverlayToWebPage(address);
}

void LeaderboardsSteam::ReleaseAll()
{
    m_global.clear();
    m_aroundUser.clear();
    m_friends.clear();
}
} // namespace Varn
