#include "varn/user/steam/WorkshopSteam.h"

#include <cstdio>

#include "varn/base/Errors.h"
#include "varn/compat/store/WorkshopFolder.h"
#include "varn/user/steam/WorkshopItemDescriptionSteam.h"

namespace Varn
{
namespace
{
// The largest install folder path the store hands out.
constexpr uint32_t FOLDER_BUFFER_SIZE = 1024;
// All matching types of a search.
constexpr uint32_t MATCH_ALL = 0xFFFFFFFFu;

void LogLine(const UtfString& text, int32_t line)
{
    if (enable_logs)
        Log(text.c_str(), VARN_SOURCE, line);
}

UtfString IdText(uint64_t id)
{
    return UtfString::Format("%llu", static_cast<unsigned long long>(id));
}
} // namespace

WorkshopSteam::WorkshopSteam(uint32_t appId)
    : m_onInstalled([this](const StoreItemInstalled& notification)
                    { OnWorkshopItemInstalled(notification); }),
      m_appId(appId),
      m_create([this](const StoreItemCreated& result, bool io) { OnItemCreated(result, io); }),
      m_search([this](const StoreQueryCompleted& result, bool io) { OnSearchItems(result, io); }),
      m_vote([this](const StoreVoteSet& result, bool io) { OnVoteSet(result, io); }), m_searchPage(1),
      m_searchQuery(0), m_searching(false), m_resultsReceived(false)
{
}

WorkshopSteam::~WorkshopSteam()
{
    m_search.Cancel();
    m_create.Cancel();
    m_vote.Cancel();
    m_onItemCreated = nullptr;
    m_onItemInstalled = nullptr;
    m_onSearchDone = nullptr;
    m_onDownloaded = nullptr;
}

void WorkshopSteam::CreateItem(ItemCreatedCallback callback)
{
    StoreClient* store = StoreClient::Get();
    m_create.Arm(store != nullptr ? store->CreateItem(m_appId, 0) : 0);
    m_onItemCreated = std::move(callback);
}

void WorkshopSteam::OnItemCreated(const StoreItemCreated& result, bool /*ioFailure*/)
{
    uint64_t itemId = 0;
    switch (result.result)
    {
    case STORE_RESULT_OK:
    {
        itemId = result.itemId;
        StoreClient* store = StoreClient::Get();
        if (result.needsLegalAgreement && store != nullptr && store->IsOverlayEnabled())
            store->ActivateOverlayToWebPage(
                UtfString::Format("store://items/%lld", static_cast<long long>(itemId)));
        break;
    }
    case 24:
        LogLine("The user creating the item is currently banned in the community.", 205);
        break;
    case 16:
        LogLine("The operation took longer than expected, have the user retry the create process...", 209);
        break;
    case 21:
        LogLine("The user is not currently logged into Steam.", 213);
        break;
    default:
        break;
    }
    if (m_onItemCreated)
        m_onItemCreated(result.result, itemId, result.needsLegalAgreement);
}

void WorkshopSteam::ScanSubscribedItems(ItemInstalledCallback callback)
{
    m_onItemInstalled = std::move(callback);
    StoreClient* store = StoreClient::Get();
    const uint32_t count = store != nullptr ? store->GetNumSubscribedItems() : 0;
    if (count == 0)
        return;
    m_subscribedIds.assign(count, 0);
    const uint32_t written = store->GetSubscribedItems(m_subscribedIds.data(), count);
    m_subscribedIds.resize(std::min(written, count));
    for (uint64_t id : m_subscribedIds)
        AddSubscribedItem(id);
}

void WorkshopSteam::AddSubscribedItem(uint64_t itemId)
{
    StoreClient* store = StoreClient::Get();
    if (FindItem(itemId) != nullptr || store == nullptr)
        return;
    if ((store->GetItemState(itemId) & STORE_ITEM_INSTALLED) == 0)
        return;
    uint64_t sizeOnDisk = 0;
    uint32_t timeStamp = 0;
    char folder[FOLDER_BUFFER_SIZE] = {};
    if (!store->GetItemInstallInfo(itemId, &sizeOnDisk, folder, FOLDER_BUFFER_SIZE, &timeStamp))
        return;
    folder[FOLDER_BUFFER_SIZE - 1] = 0;
    // Another player's content: mounted only once it has passed the check.
    UtfString reason;
    if (!WorkshopFolder::Check(UtfString(folder), reason, nullptr))
    {
        LogLine("Workshop item " + IdText(itemId) + " is not mounted (" + reason + ")", __LINE__);
        return;
    }
    if (m_onItemInstalled)
        m_onItemInstalled(UtfString(folder));
    UniquePtr<WorkshopItemDescription> description = MakeUnique<WorkshopItemDescriptionSteam>(itemId);
    WorkshopItemDescriptionSteam* added = static_cast<WorkshopItemDescriptionSteam*>(description.get());
    if (AddItem(description))
        added->RequestDetails();
}

void WorkshopSteam::OnWorkshopItemInstalled(const StoreItemInstalled& notification)
{
    if (notification.appId != m_appId)
        return;
    AddSubscribedItem(notification.itemId);
    if (m_onDownloaded)
        m_onDownloaded(notification.itemId);
}

void WorkshopSteam::SearchItems(UtfString tag, uint32_t queryKind, SearchDoneCallback callback)
{
    if (m_searching)
    {
        LogLine("Already in search mode. Wait for results!!!", 537);
        return;
    }
    ClearSearchResults();
    m_searching = true;
    m_searchFailed = false;
    StoreClient* store = StoreClient::Get();
    m_searchQuery = store != nullptr
                        ? store->CreateQueryAllRequest(queryKind, MATCH_ALL, m_appId, m_appId, m_searchPage)
                        : 0;
    StoreCallHandle sent = 0;
    if (m_searchQuery != 0)
    {
        store->AddRequiredTag(m_searchQuery, tag);
        sent = store->SendQueryRequest(m_searchQuery);
    }
    m_onSearchDone = std::move(callback);
    m_search.Arm(sent);
    if (!m_search.IsPending())
    {
        // Refused: completed, with an error, on the next update.
        LogLine("OnSearchItems failed", __LINE__);
        if (m_searchQuery != 0)
            store->ReleaseQueryRequest(m_searchQuery);
        m_searchFailed = true;
        m_resultsReceived = true;
    }
}

void WorkshopSteam::OnSearchItems(const StoreQueryCompleted& result, bool ioFailure)
{
    StoreClient* store = StoreClient::Get();
    if (ioFailure || store == nullptr)
    {
        // Completed with an error on the next update, so later searches work.
        LogLine("OnSearchItems failed", 420);
        if (store != nullptr)
            store->ReleaseQueryRequest(result.query);
        m_searchFailed = true;
        m_resultsReceived = true;
        return;
    }
    LogLine(UtfString::Format("OnSearchItems items %u", result.matching), 424);
    for (uint32_t index = 0; index < result.returned; ++index)
    {
        UniquePtr<WorkshopItemDescription> description = MakeUnique<WorkshopItemDescriptionSteam>(0);
        if (!description)
            break;
        StoreItemDetails details;
        if (!store->GetQueryResult(result.query, index, details))
        {
            LogLine("Could not get details from GetQueryUGCResult in OnSearchItems method", 453);
            continue;
        }
        description->id = details.itemId;
        WorkshopItemDescriptionSteam* added = static_cast<WorkshopItemDescriptionSteam*>(description.get());
        if (AddSearchResult(description))
            added->RequestDetails();
        else
            LogLine("Item : " + IdText(details.itemId) + " already exist", 447);
    }
    store->ReleaseQueryRequest(result.query);
    m_resultsReceived = true;
}

void WorkshopSteam::Update()
{
    if (!m_searching || !m_resultsReceived)
        return;
    for (WorkshopItemDescription* description : m_resultOrder)
    {
        if (!description->IsSettled())
            return;
    }
    for (WorkshopItemDescription* description : m_resultOrder)
        m_searchFailed = m_searchFailed || description->HasFailed();
    m_searching = false;
    m_resultsReceived = false;
    // The callback may start the next search at once.
    SearchDoneCallback done = std::move(m_onSearchDone);
    m_onSearchDone = nullptr;
    if (done)
        done();
}

void WorkshopSteam::DownloadItem(uint64_t itemId, DownloadedCallback callback)
{
    StoreClient* store = StoreClient::Get();
    if (store != nullptr)
        store->SubscribeItem(itemId);
    const uint32_t state = store != nullptr ? store->GetItemState(itemId) : 0;
    m_onDownloaded = std::move(callback);
    // Installed and up to date: the installed notification follows, nothing to fetch.
    if ((state & STORE_ITEM_INSTALLED) != 0 && (state & STORE_ITEM_NEEDS_UPDATE) == 0)
        return;
    if (store != nullptr && store->DownloadItem(itemId, true))
        LogLine("Starting to download : " + IdText(itemId), 481);
    else
        LogLine("SteamUGC()->DownloadItem failed with item " + IdText(itemId), 485);
}

void WorkshopSteam::UnsubscribeItem(uint64_t itemId)
{
    if (StoreClient* store = StoreClient::Get())
        store->UnsubscribeItem(itemId);
    m_items.erase(itemId);
}

void WorkshopSteam::VoteItem(uint64_t itemId, bool voteUp)
{
    StoreClient* store = StoreClient::Get();
    m_vote.Arm(store != nullptr ? store->SetUserItemVote(itemId, voteUp) : 0);
}

void WorkshopSteam::OnVoteSet(const StoreVoteSet& result, bool ioFailure)
{
    // A vote the store refused is no success either.
    if (ioFailure || result.result != STORE_RESULT_OK)
        LogLine("Could not vote.", 505);
    else
        LogLine("Vote success on item : " + IdText(result.itemId) +
                    " . Your vote : " + (result.voteUp ? "1" : "0"),
                509);
}

bool WorkshopSteam::GetDownloadProgress(uint64_t itemId, uint64_t* downloaded, uint64_t* total)
{
    StoreClient* store = StoreClient::Get();
    return store != nullptr && store->GetItemDownloadInfo(itemId, downloaded, total);
}
} // namespace Varn
