#include "varn/user/UserServices.h"

#include "varn/application/ApplicationAbstract.h"
#include "varn/user/steam/AchievementsSteam.h"
#include "varn/user/steam/LeaderboardsSteam.h"
#include "varn/user/steam/WorkshopSteam.h"
#include "varn/user/win32/ClipRecorderWin32.h"

namespace Varn
{
UserServices::UserServices()
{
    ApplicationAbstract* application = ApplicationAbstract::GetCurrent();
    if (application == nullptr || !application->GetDescription().HasSteamAppId())
        return;
    const ApplicationDesc& desc = application->GetDescription();
    m_achievements = MakeUnique<AchievementsSteam>(desc.m_steamAppId);
    m_leaderboards = MakeUnique<LeaderboardsSteam>();
    m_clipRecorder = MakeUnique<ClipRecorderWin32>(desc);
    m_presence = MakeUnique<PresenceDummy>();
    m_networkConnection = MakeUnique<NetworkConnectionDefault>();
    m_workshop = MakeUnique<WorkshopSteam>(desc.m_steamAppId);
    m_downloadableContent = MakeUnique<DownloadableContent>();
}

UserServices::~UserServices()
{
    m_achievements.reset();
    m_leaderboards.reset();
    m_clipRecorder.reset();
    m_presence.reset();
    m_networkConnection.reset();
    m_workshop.reset();
    m_downloadableContent.reset();
}

void UserServices::Update()
{
    if (m_leaderboards)
        m_leaderboards->Update();
    if (m_clipRecorder)
        m_clipRecorder->Update();
    if (m_workshop)
        m_workshop->Update();
}

UserServices* UserServices::Current()
{
    ApplicationAbstract* application = ApplicationAbstract::GetCurrent();
    return application != nullptr ? application->GetUserServices().get() : nullptr;
}

Achievements* UserServices::GetAchievements()
{
    return FromCurrent(&UserServices::m_achievements);
}

Leaderboards* UserServices::GetLeaderboards()
{
    return FromCurrent(&UserServices::m_leaderboards);
}

Presence* UserServices::GetPresence()
{
    return FromCurrent(&UserServices::m_presence);
}

ClipRecorder* UserServices::GetClipRecorder()
{
    return FromCurrent(&UserServices::m_clipRecorder);
}

NetworkConnection* UserServices::GetNetworkConnection()
{
    return FromCurrent(&UserServices::m_networkConnection);
}

Workshop* UserServices::GetWorkshop()
{
    return FromCurrent(&UserServices::m_workshop);
}
} // namespace Varn

namespace Varn
{
DownloadableContent* UserServices::GetDownloadableContent()
{
    return FromCurrent(&UserServices::m_downloadableContent);
}
} // namespace Varn
