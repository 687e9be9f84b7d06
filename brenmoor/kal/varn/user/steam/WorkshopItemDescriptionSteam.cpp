#include "varn/user/steam/WorkshopItemDescriptionSteam.h"

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
const char* const WORKSHOP_SOURCE = "kal/varn/user/steam/WorkshopSteam";
} // namespace

WorkshopItemDescriptionSteam::WorkshopItemDescriptionSteam(uint64_t id_)
    : WorkshopItemDescription(id_), detailsReceived(false), previewReceived(false), statisticsReceived(false),
      m_details([this](const StoreItemDetailsResult& result, bool io) { OnUGCDetailsResult(result, io); }),
      m_preview([this](const StorePreviewDownloaded& result, bool io) { OnPreviewFileDownload(result, io); }),
      m_vote([this](const StoreUserVote& result, bool io) { OnItemVote(result, io); }),
      m_statistics([this](const StoreQueryCompleted& result, bool io) { OnDetails(result, io); }),
      m_personaChange([this](const StorePersonaChange& change) { OnPersonaStateChange(change); }),
      m_failed(false)
{
}

WorkshopItemDescriptionSteam::~WorkshopItemDescriptionSteam() = default;

bool WorkshopItemDescriptionSteam::IsSettled() const
{
    return IsComplete() ||
           (m_failed && !m_details.IsPending() && !m_preview.IsPending() && !m_statistics.IsPending());
}

void WorkshopItemDescriptionSteam::LogLine(const char* text, int32_t line)
{
    if (enable_logs)
        Log(text, WORKSHOP_SOURCE, line);
}

void WorkshopItemDescriptionSteam::RequestDetails()
{
    StoreClient* store = StoreClient::Get();
    m_details.Arm(store != nullptr ? store->RequestItemDetails(id, DETAILS_MAX_AGE_SECONDS) : 0);
    if (!m_details.IsPending())
    {
        // Refused: no answer will come.
        detailsReceived = true;
        m_failed = true;
    }
}

void WorkshopItemDescriptionSteam::OnUGCDetailsResult(const StoreItemDetailsResult& result, bool ioFailure)
{
    detailsReceived = true;
    StoreClient* store = StoreClient::Get();
    if (ioFailure || store == nullptr)
    {
        m_failed = true;
        LogLine("OnUGCDetailsResult failed.", 61);
        return;
    }
    const StoreItemDetails& details = result.details;
    store->RequestUserInformation(details.ownerId, true);
    authorName = store->GetPersonaName(details.ownerId);
    description = details.description;
    title = details.title;
    score = details.score;
    timeCreated = details.timeCreated;
    timeUpdated = details.timeUpdated;
    fileSize = details.fileSize;
    ownerId = details.ownerId;

    // An item without a preview picture has nothing to download.
    if (details.previewFile != 0)
        m_preview.Arm(store->DownloadPreview(details.previewFile, 0));
    if (!m_preview.IsPending())
    {
        previewReceived = true;
        m_failed = m_failed || details.previewFile != 0;
    }
    m_vote.Arm(store->GetUserItemVote(id));
    const uint64_t query = store->CreateQueryDetailsRequest(&id, 1);
    m_statistics.Arm(query != 0 ? store->SendQueryRequest(query) : 0);
    if (!m_statistics.IsPending())
    {
        if (query != 0)
            store->ReleaseQueryRequest(query);
        statisticsReceived = true;
        m_failed = true;
    }
}

void WorkshopItemDescriptionSteam::OnPreviewFileDownload(const StorePreviewDownloaded& result, bool ioFailure)
{
    previewReceived = true;
    StoreClient* store = StoreClient::Get();
    if (ioFailure || store == nullptr)
    {
        m_failed = true;
        LogLine("OnPreviewFileDownload failed.", 37);
        return;
    }
    if (result.size < 0 || !AllocatePreview(static_cast<uint32_t>(result.size)))
    {
        m_failed = true;
        LogLine("OnPreviewFileDownload file size mismatch.", 51);
        return;
    }
    const int32_t read =
        previewSize == 0 ? 0 : store->ReadPreview(result.file, previewData, result.size, 0, 0);
    if (read == result.size)
        LogLine("OnPreviewFileDownload success.", 47);
    else
        LogLine("OnPreviewFileDownload file size mismatch.", 51);
}

void WorkshopItemDescriptionSteam::OnItemVote(const StoreUserVote& result, bool ioFailure)
{
    if (ioFailure)
    {
        LogLine("OnItemVote failed.", 121);
        return;
    }
    if (result.votedUp)
        userVote = WORKSHOP_VOTE_UP;
    else if (result.votedDown)
        userVote = WORKSHOP_VOTE_DOWN;
    else if (result.skipped)
        userVote = WORKSHOP_VOTE_SKIPPED;
}

void WorkshopItemDescriptionSteam::OnDetails(const StoreQueryCompleted& result, bool ioFailure)
{
    statisticsReceived = true;
    StoreClient* store = StoreClient::Get();
    if (ioFailure || store == nullptr)
    {
        m_failed = true;
        LogLine("OnDetails failed.", 99);
        return;
    }
    const bool read =
        store->GetQueryStatistic(result.query, 0, STORE_STATISTIC_UNIQUE_SUBSCRIPTIONS, subscriptions);
    store->ReleaseQueryRequest(result.query);
    LogLine(read ? "GetQueryUGCStatistic success." : "GetQueryUGCStatistic failed.", read ? 109 : 113);
}

void WorkshopItemDescriptionSteam::OnPersonaStateChange(const StorePersonaChange& change)
{
    if ((change.flags & (STORE_PERSONA_NAME_CHANGED | STORE_PERSONA_NAME_FIRST_SET)) == 0 ||
        change.userId != ownerId)
        return;
    if (StoreClient* store = StoreClient::Get())
        authorName = store->GetPersonaName(change.userId);
}
} // namespace Varn
