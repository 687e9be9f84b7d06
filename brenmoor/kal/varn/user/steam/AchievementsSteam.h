#pragma once
// The desktop achievements service over the store's statistics: unlocks,
// progress notifications at milestones, and the integer statistics of
// stat-backed records, written and stored at most once per STORE_INTERVAL.
#include <functional>
#include <mutex>

#include "varn/compat/store/StoreClient.h"
#include "varn/container/Map.h"
#include "varn/user/Achievements.h"

namespace Varn
{
class AchievementsSteam : public Achievements
{
public:
    // Seconds between two stores of the statistics.
    static constexpr double STORE_INTERVAL = 2.0;
    // A monotonic clock in seconds.
    using Clock = std::function<double()>;

    // Subscribes to the store's statistics notifications.
    explicit AchievementsSteam(uint32_t appId);
    ~AchievementsSteam() override;

    bool AddAchievement(const User& user, UniquePtr<Achievement>& record) override;
    void Update() override;
    // A last step that stores whatever it counted and unlocked, due or not.
    void Flush() override;
    // Opens the platform's achievement view when it can be shown; true always.
    bool ShowAchievements() override;
    void RequestUserStats(const User& user) override;
    void Clear() override;

    // The number of progress notifications for a threshold.
    static uint32_t Steps(uint32_t threshold);

    // The store timer's clock (tests drive it by hand).
    void SetClock(Clock clock);
    bool HasReceivedStats() const { return m_statsReceived; }
    // The next milestone of a record (0 when it has none).
    uint32_t GetMilestone(const UtfString& name) const;

private:
    void OnUserStatsReceived(const StoreStatsReceived& result);
    void OnUserStatsStored(const StoreStatsStored& result);
    // Under m_mutex.
    void ReadBackStats();
    // One step over every record; with storeDue the statistics are stored.
    void Step(bool storeDue);
    void IndicateProgress(Achievement& record, bool notify);
    double TimerSeconds() const;

    StoreSubscription<StoreStatsReceived> m_onStatsReceived;
    StoreSubscription<StoreStatsStored> m_onStatsStored;
    StoreSubscription<StoreAchievementStored> m_onAchievementStored;
    StoreClient* m_stats;
    Clock m_clock;
    double m_timerStart;
    bool m_statsReceived;
    uint64_t m_gameId;
    Map<UtfString, uint32_t> m_progress;
    bool m_unlockStored;
    // The game step's Update and the store's notifications walk the same
    // records from different threads.
    mutable std::recursive_mutex m_mutex;
};
} // namespace Varn
