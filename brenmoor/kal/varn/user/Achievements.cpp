#include "varn/user/Achievements.h"

#include "varn/user/SignIn.h"

namespace Varn
{
Achievement::Achievement(const UtfString& name_, int32_t id_, uint32_t threshold_, bool statBacked_)
    : name(name_), id(id_), current(0), state(STATE_LOCKED), threshold(threshold_), statBacked(statBacked_)
{
}

void Achievement::Notify(int32_t value)
{
    current += static_cast<uint32_t>(value);
}

UtfString Achievement::GetStatName() const
{
    return UtfString::Format("%s_STAT", name.c_str());
}

Achievements::Achievements() = default;

Achievements::~Achievements()
{
    SignIn::RemoveInstanceListener(this);
    Achievements::Clear();
    m_unlockListener.reset();
}

UserAchievements& Achievements::GetOrAddUser(const User& user)
{
    UniquePtr<UserAchievements>& entry = m_users[user.id];
    if (!entry)
        entry = MakeUnique<UserAchievements>(user);
    return *entry;
}

bool Achievements::AddAchievement(const User& user, UniquePtr<Achievement>& record)
{
    if (!record)
        return false;
    record->owner = user;
    UserAchievements& records = GetOrAddUser(user);
    if (records.records.count(record->name) != 0)
        return false;
    const UtfString name = record->name;
    records.records[name] = std::move(record);
    return true;
}

void Achievements::Clear()
{
    m_users.clear();
}

void Achievements::SetUnlockListener(UniquePtr<RewardListener> listener)
{
    m_unlockListener = std::move(listener);
}

void Achievements::ClearUnlockListener()
{
    m_unlockListener.reset();
}

Achievement* Achievements::FindAchievement(const User& user, int32_t id)
{
    auto found = m_users.find(user.id);
    if (found == m_users.end())
        return nullptr;
    for (auto& entry : found->second->records)
    {
        if (entry.second->id == id)
            return entry.second.get();
    }
    return nullptr;
}
} // namespace Varn
