#pragma once
// The desktop workshop service over the store. An installed item's folder is
// checked (WorkshopFolder) before it is handed to the caller to mount.
#include "varn/compat/store/StoreClient.h"
#include "varn/user/Workshop.h"

namespace Varn
{
class WorkshopSteam : public Workshop
{
public:
    // Subscribes to the store's item-installed notification.
    explicit WorkshopSteam(uint32_t appId);
    ~WorkshopSteam() override;

    // Completes the search once every result's description has settled:
    // the completion callback (when one was given) runs and a new search is
    // accepted. A failed query completes at once, with no results.
    void Update() override;
    void CreateItem(ItemCreatedCallback callback) override;
    void ScanSubscribedItems(ItemInstalledCallback callback) override;
    // Describes an installed item and hands its folder to the install
    // callback, once the folder has passed the check.
    void AddSubscribedItem(uint64_t itemId) override;
    void SearchItems(UtfString tag, uint32_t queryKind, SearchDoneCallback callback) override;
    void DownloadItem(uint64_t itemId, DownloadedCallback callback) override;
    // Takes the item out of the installed items and destroys its description.
    void UnsubscribeItem(uint64_t itemId) override;
    void VoteItem(uint64_t itemId, bool voteUp) override;
    bool GetDownloadProgress(uint64_t itemId, uint64_t* downloaded, uint64_t* total) override;

    bool IsSearching() const { return m_searching; }

private:
    void OnWorkshopItemInstalled(const StoreItemInstalled& notification);
    void OnItemCreated(const StoreItemCreated& result, bool ioFailure);
    void OnSearchItems(const StoreQueryCompleted& result, bool ioFailure);
    void OnVoteSet(const StoreVoteSet& result, bool ioFailure);

    StoreSubscription<StoreItemInstalled> m_onInstalled;
    uint32_t m_appId;
    ItemCreatedCallback m_onItemCreated;
    ItemInstalledCallback m_onItemInstalled;
    SearchDoneCallback m_onSearchDone;
    DownloadedCallback m_onDownloaded;
    StoreCallSlot<StoreItemCreated> m_create;
    StoreCallSlot<StoreQueryCompleted> m_search;
    StoreCallSlot<StoreVoteSet> m_vote;
    Vector<uint64_t> m_subscribedIds;
    uint32_t m_searchPage;
    uint64_t m_searchQuery;
    bool m_searching;
    bool m_resultsReceived;
};
} // namespace Varn
