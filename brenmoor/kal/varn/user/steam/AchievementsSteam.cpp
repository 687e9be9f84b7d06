#include "varn/user/steam/AchievementsSteam.h"

#include <chrono>

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

AchievementsSteam::AchievementsSteam(uint32_t appId)
    : m_onStatsReceived([this](const StoreStatsReceived& result) { OnUserStatsReceived(result); }),
      m_onStatsStored([this](const StoreStatsStored& result) { OnUserStatsStored(result); }),
      m_onAchievementStored([](const StoreAchievementStored&) {}), m_stats(nullptr), m_clock(&SteadySeconds),
      m_timerStart(SteadySeconds()), m_statsReceived(false), m_gameId(appId & 0xFFFFFFu),
      m_unlockStored(false)
{
}

AchievementsSteam::~AchievementsSteam()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_progress.clear();
}

uint32_t AchievementsSteam::Steps(uint32_t threshold)
{
    switch (threshold)
    {
    case 25:
        return 5;
    case 100:
    case 500:
    case 1000:
    case 2000:
        return 4;
    case 666:
    case 1500:
    case 3000:
    case 5000:
        return 6;
    case 10000:
        return 10;
    case 20000:
        return 20;
    default:
        return 2;
    }
}

void AchievementsSteam::SetClock(Clock clock)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_clock = clock ? std::move(clock) : Clock(&SteadySeconds);
    m_timerStart = m_clock();
}

double AchievementsSteam::TimerSeconds() const
{
    return m_clock() - m_timerStart;
}

uint32_t AchievementsSteam::GetMilestone(const UtfString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto found = m_progress.find(name);
    return found != m_progress.end() ? found->second : 0;
}

bool AchievementsSteam::AddAchievement(const User& user, UniquePtr<Achievement>& record)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!record)
        return false;
    const UtfString name = record->name;
    const uint32_t threshold = record->threshold;
    const bool taken = Achievements::AddAchievement(user, record);
    if (m_progress.count(name) == 0 && threshold >= 2)
        m_progress[name] = threshold / Steps(threshold);
    return taken;
}

void AchievementsSteam::RequestUserStats(const User& user)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    GetOrAddUser(user);
    m_stats = StoreClient::Get();
    if (m_stats != nullptr)
        m_stats->RequestCurrentStats();
    m_timerStart = m_clock();
    m_statsReceived = false;
}

void AchievementsSteam::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Achievements::Clear();
}

void AchievementsSteam::IndicateProgress(Achievement& record, bool notify)
{
    uint32_t& milestone = m_progress[record.name];
    if (notify && m_stats != nullptr)
        m_stats->IndicateAchievementProgress(record.name, milestone, record.threshold);
    milestone += record.threshold / Steps(record.threshold);
}

void AchievementsSteam::ReadBackStats()
{
    // What the game counted before the stored values first came is added
    // to them once; a later read-back (values the store refused) never
    // lowers what is counted.
    const bool first = !m_statsReceived;
    m_statsReceived = true;
    if (enable_logs)
        Log("Received stats and achievements from Steam", VARN_SOURCE, __LINE__);
    for (auto& user : m_users)
    {
        for (auto& entry : user.second->records)
        {
            Achievement& record = *entry.second;
            bool achieved = false;
            const bool known = m_stats->GetAchievement(record.name, achieved);
            if (record.statBacked)
            {
                int32_t value = 0;
                if (!m_stats->GetStat(record.GetStatName(), value))
                    value = 0;
                const uint32_t stored = static_cast<uint32_t>(value);
                if (first)
                {
                    const uint64_t sum = uint64_t(stored) + record.current;
                    record.current = sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
                }
                else if (stored > record.current)
                    record.current = stored;
                if (record.threshold >= 2)
                {
                    // Milestones already passed are caught up without
                    // notifications, in one step: the value comes from the
                    // store's file and may be anything.
                    const uint64_t step = record.threshold / Steps(record.threshold);
                    uint32_t& milestone = m_progress[record.name];
                    if (milestone <= record.current)
                    {
                        const uint64_t passed = (record.current - milestone) / step + 1;
                        const uint64_t next = milestone + passed * step;
                        milestone = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
                    }
                }
            }
            if (known && achieved)
                record.state = Achievement::STATE_UNLOCKED;
        }
    }
}

void AchievementsSteam::OnUserStatsReceived(const StoreStatsReceived& result)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_stats == nullptr || result.gameId != m_gameId)
        return;
    if (result.result == STORE_RESULT_OK)
        ReadBackStats();
    else if (enable_logs)
        Log("Reaqest steam stats failed", VARN_SOURCE, __LINE__);
}

void AchievementsSteam::OnUserStatsStored(const StoreStatsStored& result)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Some values were refused and put back: read them back.
    if (m_stats != nullptr && result.gameId == m_gameId && result.result == STORE_RESULT_INVALID_PARAM)
        ReadBackStats();
}

void AchievementsSteam::Update()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Step(TimerSeconds() > STORE_INTERVAL);
}

void AchievementsSteam::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Step(true);
}

void AchievementsSteam::Step(bool storeDue)
{
    for (auto& user : m_users)
    {
        for (auto& entry : user.second->records)
        {
            Achievement& record = *entry.second;
            record.Check();
            if (record.state == Achievement::STATE_REACHED)
            {
                if (m_statsReceived)
                {
                    if (m_stats != nullptr)
                        m_stats->SetAchievement(record.name);
                    record.state = Achievement::STATE_UNLOCKED;
                    m_unlockStored = true;
                }
            }
            else if (record.state == Achievement::STATE_LOCKED)
            {
                if (record.threshold >= 2 && record.current >= m_progress[record.name])
                    IndicateProgress(record, true);
                if (record.statBacked && storeDue && m_statsReceived && m_stats != nullptr)
                    m_stats->SetStat(record.GetStatName(), static_cast<int32_t>(record.current));
            }
        }
    }
    if (m_statsReceived && storeDue)
    {
        if (m_stats != nullptr)
            m_stats->StoreStats();
        m_timerStart = m_clock();
        if (m_unlockStored && m_unlockListener)
        {
            m_unlockStored = false;
            m_unlockListener->Notify();
        }
    }
}

bool AchievementsSteam::ShowAchievements()
{
    StoreClient* store = StoreClient::Get();
    if (store == nullptr || !store->IsOverlayEnabled())
        return false;
    store->ActivateOverlay("Achievements");
    return true;
}
} // namespace Varn
