#pragma once
// The achievements service: for every signed-in user the game's achievement
// records, evaluated once per game step; a platform variant mirrors unlocks,
// progress and the statistics behind counted progress to the platform.
#include <cstdint>

#include "varn/UniquePtr.h"
#include "varn/container/Map.h"
#include "varn/user/User.h"

namespace Varn
{
// The engine's achievement record; the game's kinds derive from it.
class Achievement
{
public:
    // Locked and tracked.
    static constexpr int32_t STATE_UNLOCKED = 0;
    static constexpr int32_t STATE_LOCKED = 1;
    // Reached, waiting to be reported to the platform.
    static constexpr int32_t STATE_REACHED = 2;

    Achievement(const UtfString& name, int32_t id, uint32_t threshold, bool statBacked);
    virtual ~Achievement() = default;

    // The game's kind checks its condition and may set STATE_REACHED.
    virtual void Check() = 0;
    // Adds the value to the progress (also once unlocked).
    virtual void Notify(int32_t value);

    // The statistic that mirrors the progress of a stat-backed record.
    UtfString GetStatName() const;

    // The platform's achievement name; the key of the record.
    UtfString name;
    int32_t id;
    uint32_t current;
    int32_t state;
    uint32_t threshold;
    bool statBacked;
    User owner;
};

// The records of one user, by name (byte order).
class UserAchievements
{
public:
    explicit UserAchievements(const User& user) : user(user) {}
    virtual ~UserAchievements() = default;

    User user;
    Map<UtfString, UniquePtr<Achievement>> records;
};

// Told when an unlock has reached the platform.
class RewardListener
{
public:
    virtual void Notify() = 0;
    virtual ~RewardListener() = default;
};

class Achievements : public SignInListener
{
public:
    Achievements();
    // Leaves the sign-in service's listeners, destroys every record and the
    // unlock listener.
    ~Achievements() override;

    // Files the record under the user (made owner). A name the user already
    // has leaves the record with the caller (false); otherwise it is taken.
    virtual bool AddAchievement(const User& user, UniquePtr<Achievement>& record);
    virtual void Update() = 0;
    // A last update before the records go: what is counted and unlocked is
    // stored without waiting for the next store.
    virtual void Flush() { Update(); }
    // Opens the platform's view of the achievements; false when the platform
    // has none to open, and the game shows its own page instead.
    virtual bool ShowAchievements() = 0;
    virtual void RequestUserStats(const User& user) = 0;
    // Destroys every user's records.
    virtual void Clear();
    virtual bool IsBusy() { return false; }
    virtual void OnTableRegistered() {}

    // Takes ownership (null allowed), destroying the listener held before.
    void SetUnlockListener(UniquePtr<RewardListener> listener);
    void ClearUnlockListener();
    // The user's first record, in name order, with this id; null when none.
    Achievement* FindAchievement(const User& user, int32_t id);

protected:
    // The user's records, made when missing.
    UserAchievements& GetOrAddUser(const User& user);

    // User id -> the user's records.
    Map<UtfString, UniquePtr<UserAchievements>> m_users;
    UniquePtr<RewardListener> m_unlockListener;
};
} // namespace Varn
