#pragma once
// A workshop item description that fills itself from the store: once asked
// for its details it asks for the preview picture, the player's vote and the
// statistics, and raises one arrival flag per answer (also for a failed one).
#include "varn/compat/store/StoreClient.h"
#include "varn/user/WorkshopItemDescription.h"

namespace Varn
{
class WorkshopItemDescriptionSteam : public WorkshopItemDescription
{
public:
    // Details older than this are fetched again.
    static constexpr uint32_t DETAILS_MAX_AGE_SECONDS = 60;

    // Subscribes to persona changes (the author's name may come later).
    explicit WorkshopItemDescriptionSteam(uint64_t id);
    // Cancels its pending calls and its subscription.
    ~WorkshopItemDescriptionSteam() override;

    void RequestDetails();

    bool IsComplete() const override { return detailsReceived && previewReceived && statisticsReceived; }
    bool HasFailed() const override { return m_failed; }
    bool IsSettled() const override;

    bool detailsReceived;
    bool previewReceived;
    bool statisticsReceived;

private:
    void OnUGCDetailsResult(const StoreItemDetailsResult& result, bool ioFailure);
    void OnPreviewFileDownload(const StorePreviewDownloaded& result, bool ioFailure);
    void OnItemVote(const StoreUserVote& result, bool ioFailure);
    void OnDetails(const StoreQueryCompleted& result, bool ioFailure);
    void OnPersonaStateChange(const StorePersonaChange& change);
    void LogLine(const char* text, int32_t line);

    StoreCallSlot<StoreItemDetailsResult> m_details;
    StoreCallSlot<StorePreviewDownloaded> m_preview;
    StoreCallSlot<StoreUserVote> m_vote;
    StoreCallSlot<StoreQueryCompleted> m_statistics;
    StoreSubscription<StorePersonaChange> m_personaChange;
    // A request failed or the store refused one: its answer never comes.
    bool m_failed;
};
} // namespace Varn
