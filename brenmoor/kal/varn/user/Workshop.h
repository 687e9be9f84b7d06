#pragma once
// The workshop service: the custom scenarios players publish. It lists the
// items the player subscribes to with the folders the game mounts, searches
// the published items (one search at a time) with a description of every
// result, and subscribes, downloads, unsubscribes, votes and creates items.
// Results reach callers through the callbacks they hand in.
#include <cstdint>
#include <functional>

#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/user/WorkshopItemDescription.h"

namespace Varn
{
class Workshop
{
public:
    using ItemCreatedCallback =
        std::function<void(int32_t result, uint64_t itemId, bool needsLegalAgreement)>;
    using ItemInstalledCallback = std::function<void(const UtfString& folder)>;
    using SearchDoneCallback = std::function<void()>;
    using DownloadedCallback = std::function<void(uint64_t itemId)>;

    Workshop();
    // Destroys every description of both tables.
    virtual ~Workshop();
    Workshop(const Workshop&) = delete;
    Workshop& operator=(const Workshop&) = delete;

    virtual void Update() = 0;
    virtual void CreateItem(ItemCreatedCallback callback) = 0;
    virtual void ScanSubscribedItems(ItemInstalledCallback callback) = 0;
    virtual void AddSubscribedItem(uint64_t itemId) = 0;
    virtual void SearchItems(UtfString tag, uint32_t queryKind, SearchDoneCallback callback) = 0;
    virtual void DownloadItem(uint64_t itemId, DownloadedCallback callback) = 0;
    virtual void UnsubscribeItem(uint64_t itemId) = 0;
    virtual void VoteItem(uint64_t itemId, bool voteUp) = 0;
    virtual bool GetDownloadProgress(uint64_t itemId, uint64_t* downloaded, uint64_t* total) = 0;
    // Taken (and true) unless the table already holds its id; a description
    // not taken stays with the caller.
    virtual bool AddItem(UniquePtr<WorkshopItemDescription>& description);
    virtual bool AddSearchResult(UniquePtr<WorkshopItemDescription>& description);

    WorkshopItemDescription* FindItem(uint64_t itemId) const;
    WorkshopItemDescription* FindSearchResult(uint64_t itemId) const;
    // The results in order of arrival; past the end (or on an empty list) an
    // empty item with id 0, never null.
    const WorkshopItemDescription* GetFirstSearchResult();
    const WorkshopItemDescription* GetNextSearchResult();
    void ClearItems();
    void ClearSearchResults();

    // The last completed search met an error (its query failed, or some
    // result could not be described); its results are what did arrive.
    bool HasSearchFailed() const { return m_searchFailed; }

protected:
    Map<uint64_t, UniquePtr<WorkshopItemDescription>> m_items;
    Map<uint64_t, UniquePtr<WorkshopItemDescription>> m_searchResults;
    Vector<WorkshopItemDescription*> m_resultOrder;
    size_t m_cursor;
    bool m_searchFailed;
};
} // namespace Varn
