#include "varn/user/Leaderboards.h"

#include "varn/base/Errors.h"
#include "varn/user/SignIn.h"

namespace Varn
{
LeaderboardEntry::LeaderboardEntry()
    : rank(0), userName("ERROR_NAME"), isLocalUser(false), score(0), details(0), extra{0, 0, 0}, userId(0)
{
}

const LeaderboardEntry& LeaderboardEntry::Default()
{
    static const LeaderboardEntry entry;
    return entry;
}

Leaderboards::Leaderboards() : m_state(LEADERBOARD_STATE_NOTHING_REQUESTED) {}

Leaderboards::~Leaderboards()
{
    SignIn::RemoveInstanceListener(this);
}

void Leaderboards::RegisterLeaderboard(UtfString name, int32_t sortFlag, UtfString /*displayText*/)
{
    if (m_sorting.count(name) == 0)
        m_sorting[name] = sortFlag;
}

int32_t Leaderboards::GetSorting(UtfString name) const
{
    auto found = m_sorting.find(name);
    if (found != m_sorting.end())
        return found->second;
    if (enable_logs)
        Log(("Leaderbords::GetSorting : no such leaderboard ID " + name).c_str(),
            "kal/varn/user/Leaderboards", 36);
    return 0;
}
} // namespace Varn
