#include "varn/compat/store/StoreClient.h"

#include <algorithm>
#include <atomic>

namespace Varn
{
namespace
{
std::atomic<StoreClient*> g_installed{nullptr};
} // namespace

StoreSubscriptionBase::StoreSubscriptionBase(int32_t kind) : m_kind(kind), m_client(nullptr) {}

StoreSubscriptionBase::~StoreSubscriptionBase()
{
    if (m_client != nullptr)
        m_client->Unregister(this);
}

bool StoreSubscriptionBase::IsRegistered() const
{
    return m_client != nullptr;
}

void StoreSubscriptionBase::Register()
{
    if (StoreClient* client = StoreClient::Get())
        client->Register(this);
}

StoreCallSlotBase::StoreCallSlotBase(int32_t kind) : m_kind(kind), m_handle(0), m_client(nullptr) {}

StoreCallSlotBase::~StoreCallSlotBase()
{
    Cancel();
}

void StoreCallSlotBase::Arm(StoreCallHandle handle)
{
    Cancel();
    m_handle = handle;
    if (handle == 0)
        return;
    if (StoreClient* client = StoreClient::Get())
        client->Register(this);
}

void StoreCallSlotBase::Cancel()
{
    if (m_client != nullptr)
        m_client->Unregister(this);
    m_handle = 0;
}

bool StoreCallSlotBase::IsPending() const
{
    return m_client != nullptr;
}

StoreClient::StoreClient() : m_lastHandle(0) {}

StoreClient::~StoreClient()
{
    StoreClient* self = this;
    g_installed.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (StoreSubscriptionBase* subscription : m_subscriptions)
        subscription->m_client = nullptr;
    for (auto& entry : m_slots)
        entry.second->m_client = nullptr;
    m_subscriptions.clear();
    m_slots.clear();
}

StoreClient* StoreClient::Get()
{
    return g_installed.load(std::memory_order_acquire);
}

void StoreClient::Install(StoreClient* client)
{
    g_installed.store(client, std::memory_order_release);
}

StoreCallHandle StoreClient::NewCallHandle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ++m_lastHandle;
}

void StoreClient::Post(int32_t kind, StoreCallHandle handle, std::shared_ptr<const void> record,
                       bool ioFailure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.push_back(Pending{kind, handle, std::move(record), ioFailure});
}

void StoreClient::RunCallbacks()
{
    AdvanceWork();
    std::deque<Pending> arrived;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        arrived.swap(m_pending);
    }
    for (const Pending& pending : arrived)
    {
        if (pending.handle != 0)
        {
            StoreCallSlotBase* slot = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto found = m_slots.find(pending.handle);
                if (found == m_slots.end() || found->second->m_kind != pending.kind)
                    continue;
                slot = found->second;
                m_slots.erase(found);
                slot->m_client = nullptr;
                slot->m_handle = 0;
            }
            slot->Run(pending.record.get(), pending.ioFailure);
            continue;
        }
        // A handler may end other subscriptions: each one is looked up again
        // before it runs.
        Vector<StoreSubscriptionBase*> receivers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (StoreSubscriptionBase* subscription : m_subscriptions)
            {
                if (subscription->m_kind == pending.kind)
                    receivers.push_back(subscription);
            }
        }
        for (StoreSubscriptionBase* receiver : receivers)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (std::find(m_subscriptions.begin(), m_subscriptions.end(), receiver) ==
                    m_subscriptions.end())
                    continue;
            }
            receiver->Run(pending.record.get());
        }
    }
}

void StoreClient::Register(StoreSubscriptionBase* subscription)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    subscription->m_client = this;
    m_subscriptions.push_back(subscription);
}

void StoreClient::Unregister(StoreSubscriptionBase* subscription)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = std::find(m_subscriptions.begin(), m_subscriptions.end(), subscription);
    if (found != m_subscriptions.end())
        m_subscriptions.erase(found);
    subscription->m_client = nullptr;
}

void StoreClient::Register(StoreCallSlotBase* slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    slot->m_client = this;
    m_slots[slot->m_handle] = slot;
}

void StoreClient::Unregister(StoreCallSlotBase* slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_slots.find(slot->m_handle);
    if (found != m_slots.end() && found->second == slot)
        m_slots.erase(found);
    slot->m_client = nullptr;
}
} // namespace Varn
