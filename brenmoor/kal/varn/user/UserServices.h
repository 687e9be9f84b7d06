#pragma once
// The container of the platform's user services: achievements, leaderboards,
// presence, highlight clips, the network connection and the workshop. The
// application creates it at start-up (after the store service has started),
// updates it once per platform update and destroys it before the store
// service stops. Without a platform application id it holds no service.
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/user/Achievements.h"
#include "varn/user/ClipRecorder.h"
#include "varn/user/DownloadableContent.h"
#include "varn/user/Leaderboards.h"
#include "varn/user/NetworkConnection.h"
#include "varn/user/Presence.h"
#include "varn/user/Workshop.h"

namespace Varn
{
class UserServices : public RefCounter
{
public:
    // The services for the current application's platform application id;
    // none when it is 0 (or there is no application).
    UserServices();
    // Destroys the services in the order they were made.
    ~UserServices() override;
    UserServices(const UserServices&) = delete;
    UserServices& operator=(const UserServices&) = delete;

    // The leaderboards', the clip recorder's and the workshop's periodic
    // work, for those present.
    void Update();

    // The services of the current application's container. Null means "no
    // such service": the application runs without a platform application id,
    // has no container (before InitServices, after its shut-down) or there is
    // no application; callers test for it.
    static Achievements* GetAchievements();
    static Leaderboards* GetLeaderboards();
    static Presence* GetPresence();
    static ClipRecorder* GetClipRecorder();
    static NetworkConnection* GetNetworkConnection();
    static Workshop* GetWorkshop();
    static DownloadableContent* GetDownloadableContent();

private:
    // The current application's container, or null.
    static UserServices* Current();
    // A service of the current application's container, or null.
    template <class Service>
    static Service* FromCurrent(UniquePtr<Service> UserServices::*member)
    {
        UserServices* services = Current();
        return services != nullptr ? (services->*member).get() : nullptr;
    }

    UniquePtr<Achievements> m_achievements;
    UniquePtr<Leaderboards> m_leaderboards;
    UniquePtr<ClipRecorder> m_clipRecorder;
    UniquePtr<Presence> m_presence;
    UniquePtr<NetworkConnection> m_networkConnection;
    UniquePtr<Workshop> m_workshop;
    UniquePtr<DownloadableContent> m_downloadableContent;
};
} // namespace Varn
