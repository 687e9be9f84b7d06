#pragma once
// The store service as the user services see it: the signed-on account,
// achievements and statistics, leaderboards and workshop items.
//
// Requests that take time return a call handle at once (0 when the request
// is refused); the answer arrives later as a call result, delivered to the
// slot that holds the handle. Notifications go to every subscription of
// their kind. Both are delivered only inside RunCallbacks, which the
// application's platform update calls, so they run on the thread of the
// running application state.
//
// One client is installed for the process (Install); the services reach it
// through Get. The operations of this base answer "nothing there" (refused
// handles, false, 0): a service works against it without a store, and a test
// client overrides what its case needs.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "varn/UtfString.h"
#include "varn/compat/store/StoreRecords.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

namespace Varn
{
using StoreCallHandle = uint64_t;
class StoreClient;

// A subscription to one kind of notification.
class StoreSubscriptionBase
{
public:
    StoreSubscriptionBase(const StoreSubscriptionBase&) = delete;
    StoreSubscriptionBase& operator=(const StoreSubscriptionBase&) = delete;
    // Leaves the client it is registered with, if it still is.
    virtual ~StoreSubscriptionBase();

    bool IsRegistered() const;

protected:
    explicit StoreSubscriptionBase(int32_t kind);
    // Registers with the installed client; nothing when none is installed.
    void Register();

private:
    friend class StoreClient;
    virtual void Run(const void* record) = 0;

    int32_t m_kind;
    // Set while registered; the client clears it when it goes first.
    StoreClient* m_client;
};

template <class Record>
class StoreSubscription : public StoreSubscriptionBase
{
public:
    using Handler = std::function<void(const Record&)>;
    // Registers at once with the installed client.
    explicit StoreSubscription(Handler handler)
        : StoreSubscriptionBase(Record::KIND), m_handler(std::move(handler))
    {
        Register();
    }

private:
    void Run(const void* record) override
    {
        if (m_handler)
            m_handler(*static_cast<const Record*>(record));
    }

    Handler m_handler;
};

// A pending-call slot: one call handle and the handler for its result.
class StoreCallSlotBase
{
public:
    StoreCallSlotBase(const StoreCallSlotBase&) = delete;
    StoreCallSlotBase& operator=(const StoreCallSlotBase&) = delete;
    // Cancels the handle it holds.
    virtual ~StoreCallSlotBase();

    // Cancels the handle held, then holds the new one and registers it with
    // the installed client; a refused handle (0) is held and not registered.
    void Arm(StoreCallHandle handle);
    void Cancel();
    StoreCallHandle GetHandle() const { return m_handle; }
    // A result is awaited.
    bool IsPending() const;

protected:
    explicit StoreCallSlotBase(int32_t kind);

private:
    friend class StoreClient;
    virtual void Run(const void* record, bool ioFailure) = 0;

    int32_t m_kind;
    StoreCallHandle m_handle;
    StoreClient* m_client;
};

template <class Record>
class StoreCallSlot : public StoreCallSlotBase
{
public:
    using Handler = std::function<void(const Record&, bool ioFailure)>;
    explicit StoreCallSlot(Handler handler) : StoreCallSlotBase(Record::KIND), m_handler(std::move(handler))
    {
    }

private:
    void Run(const void* record, bool ioFailure) override
    {
        if (m_handler)
            m_handler(*static_cast<const Record*>(record), ioFailure);
    }

    Handler m_handler;
};

class StoreClient
{
public:
    StoreClient();
    StoreClient(const StoreClient&) = delete;
    StoreClient& operator=(const StoreClient&) = delete;
    // Withdraws itself when installed; every subscription and slot still
    // registered is let go (it will not call back into a client that is gone).
    virtual ~StoreClient();

    // The installed client, or null.
    static StoreClient* Get();
    // Installs the client (null uninstalls); the caller keeps ownership.
    static void Install(StoreClient* client);

    // Advances what the client does over time (a step of each download),
    // then delivers what has arrived, in order of arrival. A call result goes to
    // the slot holding its handle (the slot is emptied before its handler
    // runs, so the handler may arm it again); results nobody holds are
    // dropped. Records posted by the handlers wait for the next call.
    void RunCallbacks();

    // ---- The signed-on account ----
    virtual uint64_t GetUserId() { return 0; }
    // The name of a user, the signed-on one among them; empty when unknown.
    virtual UtfString GetPersonaName(uint64_t /*userId*/) { return UtfString(); }
    // True while the name still has to be fetched (a persona change follows).
    virtual bool RequestUserInformation(uint64_t /*userId*/, bool /*nameOnly*/) { return false; }
    virtual UtfString GetUiLanguage() { return UtfString(); }
    virtual bool IsOverlayEnabled() { return false; }
    virtual void ActivateOverlay(const UtfString& /*dialog*/) {}
    virtual void ActivateOverlayToWebPage(const UtfString& /*address*/) {}

    // ---- Achievements and statistics ----
    // Answered by a StoreStatsReceived notification.
    virtual bool RequestCurrentStats() { return false; }
    virtual bool GetAchievement(const UtfString& /*name*/, bool& /*achieved*/) { return false; }
    virtual bool SetAchievement(const UtfString& /*name*/) { return false; }
    virtual bool IndicateAchievementProgress(const UtfString& /*name*/, uint32_t /*current*/,
                                             uint32_t /*maximum*/)
    {
        return false;
    }
    virtual bool GetStat(const UtfString& /*name*/, int32_t& /*value*/) { return false; }
    virtual bool SetStat(const UtfString& /*name*/, int32_t /*value*/) { return false; }
    // Answered by a StoreStatsStored notification.
    virtual bool StoreStats() { return false; }

    // ---- Leaderboards ----
    // sortMethod 1 ascending, 2 descending; displayType 1 numeric.
    virtual StoreCallHandle FindOrCreateLeaderboard(const UtfString& /*name*/, int32_t /*sortMethod*/,
                                                    int32_t /*displayType*/)
    {
        return 0;
    }
    virtual UtfString GetLeaderboardName(uint64_t /*board*/) { return UtfString(); }
    virtual int32_t GetLeaderboardEntryCount(uint64_t /*board*/) { return 0; }
    // requestType 0 global (ranks from rangeStart to rangeEnd), 1 around the
    // user (offsets from the user's rank), 2 the user's friends.
    virtual StoreCallHandle DownloadLeaderboardEntries(uint64_t /*board*/, int32_t /*requestType*/,
                                                       int32_t /*rangeStart*/, int32_t /*rangeEnd*/)
    {
        return 0;
    }
    virtual bool GetDownloadedLeaderboardEntry(uint64_t /*entries*/, int32_t /*index*/,
                                               StoreLeaderboardEntry& /*entry*/, int64_t* /*details*/,
                                               int32_t /*maxDetails*/)
    {
        return false;
    }
    // method 1 keeps the user's best score. Scores and details keep 64 bits.
    virtual StoreCallHandle UploadLeaderboardScore(uint64_t /*board*/, int32_t /*method*/, int64_t /*score*/,
                                                   const int64_t* /*details*/, int32_t /*detailCount*/)
    {
        return 0;
    }

    // ---- Workshop items ----
    virtual StoreCallHandle CreateItem(uint32_t /*appId*/, int32_t /*fileType*/) { return 0; }
    virtual uint32_t GetNumSubscribedItems() { return 0; }
    virtual uint32_t GetSubscribedItems(uint64_t* /*ids*/, uint32_t /*maxEntries*/) { return 0; }
    virtual uint32_t GetItemState(uint64_t /*itemId*/) { return 0; }
    // The folder is written zero-terminated into folderSize bytes.
    virtual bool GetItemInstallInfo(uint64_t /*itemId*/, uint64_t* /*sizeOnDisk*/, char* /*folder*/,
                                    uint32_t /*folderSize*/, uint32_t* /*timeStamp*/)
    {
        return false;
    }
    virtual uint64_t CreateQueryAllRequest(uint32_t /*queryKind*/, uint32_t /*matchingType*/,
                                           uint32_t /*creatorAppId*/, uint32_t /*consumerAppId*/,
                                           uint32_t /*page*/)
    {
        return 0;
    }
    virtual uint64_t CreateQueryDetailsRequest(const uint64_t* /*ids*/, uint32_t /*count*/) { return 0; }
    virtual bool AddRequiredTag(uint64_t /*query*/, const UtfString& /*tag*/) { return false; }
    virtual StoreCallHandle SendQueryRequest(uint64_t /*query*/) { return 0; }
    virtual bool GetQueryResult(uint64_t /*query*/, uint32_t /*index*/, StoreItemDetails& /*details*/)
    {
        return false;
    }
    virtual bool GetQueryStatistic(uint64_t /*query*/, uint32_t /*index*/, uint32_t /*statistic*/,
                                   uint64_t& /*value*/)
    {
        return false;
    }
    virtual bool ReleaseQueryRequest(uint64_t /*query*/) { return false; }
    virtual StoreCallHandle RequestItemDetails(uint64_t /*itemId*/, uint32_t /*maxAgeSeconds*/) { return 0; }
    virtual StoreCallHandle SubscribeItem(uint64_t /*itemId*/) { return 0; }
    virtual StoreCallHandle UnsubscribeItem(uint64_t /*itemId*/) { return 0; }
    virtual bool DownloadItem(uint64_t /*itemId*/, bool /*highPriority*/) { return false; }
    virtual bool GetItemDownloadInfo(uint64_t /*itemId*/, uint64_t* /*downloaded*/, uint64_t* /*total*/)
    {
        return false;
    }
    virtual StoreCallHandle SetUserItemVote(uint64_t /*itemId*/, bool /*voteUp*/) { return 0; }
    virtual StoreCallHandle GetUserItemVote(uint64_t /*itemId*/) { return 0; }
    // The preview picture of an item, by the handle its details name.
    virtual StoreCallHandle DownloadPreview(uint64_t /*file*/, uint32_t /*priority*/) { return 0; }
    // Bytes copied into the buffer.
    virtual int32_t ReadPreview(uint64_t /*file*/, void* /*buffer*/, int32_t /*size*/, uint32_t /*offset*/,
                                int32_t /*action*/)
    {
        return 0;
    }

    // ---- For the implementations ----
    // One step of the client's work in progress, at the start of RunCallbacks;
    // what it posts is delivered by that same call.
    virtual void AdvanceWork() {}
    // A fresh call handle (never 0).
    StoreCallHandle NewCallHandle();
    // Queues the answer of a request for the next RunCallbacks.
    template <class Record>
    void PostResult(StoreCallHandle handle, const Record& record, bool ioFailure)
    {
        Post(Record::KIND, handle, std::make_shared<Record>(record), ioFailure);
    }
    // Queues a notification for every subscription of its kind.
    template <class Record>
    void PostNotification(const Record& record)
    {
        Post(Record::KIND, 0, std::make_shared<Record>(record), false);
    }

private:
    friend class StoreSubscriptionBase;
    friend class StoreCallSlotBase;

    struct Pending
    {
        int32_t kind;
        StoreCallHandle handle;
        std::shared_ptr<const void> record;
        bool ioFailure;
    };

    void Post(int32_t kind, StoreCallHandle handle, std::shared_ptr<const void> record, bool ioFailure);
    void Register(StoreSubscriptionBase* subscription);
    void Unregister(StoreSubscriptionBase* subscription);
    void Register(StoreCallSlotBase* slot);
    void Unregister(StoreCallSlotBase* slot);

    std::mutex m_mutex;
    Vector<StoreSubscriptionBase*> m_subscriptions;
    Map<StoreCallHandle, StoreCallSlotBase*> m_slots;
    std::deque<Pending> m_pending;
    StoreCallHandle m_lastHandle;
};
} // namespace Varn
