#pragma once
// Whether the platform restricts online features, and the one listener of
// connection events. The desktop never restricts anything.
#include "varn/user/User.h"

namespace Varn
{
// Told of a connection event.
class NetworkListener
{
public:
    virtual void Notify(int32_t code) = 0;
    virtual ~NetworkListener() = default;
};

class NetworkConnection : public SignInListener
{
public:
    using OnlineRestrictionHandler = void (*)();

    NetworkConnection();
    ~NetworkConnection() override;

    virtual void NotifyListener() = 0;
    // Releases the current listener as ReleaseListener does, then holds the
    // new one; an owned listener is destroyed when it is let go.
    virtual void SetListener(NetworkListener* listener, bool owns) = 0;
    virtual void ReleaseListener() = 0;
    virtual int32_t GetConnectionState() { return m_connectionState; }
    virtual void SetOnlineRestrictionHandler(OnlineRestrictionHandler handler) = 0;
    virtual void OnPlatformEvent() = 0;
    virtual bool IsOnlineRestricted() { return false; }
    virtual bool IsOnlineRestrictionPending() { return false; }
    virtual bool IsCheckPending() { return m_checkPending; }
    virtual void StartCheck() {}
    // A notice the platform wants shown before online features open, and
    // showing it; platforms without one answer false and show nothing.
    virtual bool IsOnlineNoticePending() { return false; }
    virtual void ShowOnlineNotice() {}

    // The game's sign-in state sets it on entering its screen.
    void SetOnSignInScreen(bool onScreen) { m_onSignInScreen = onScreen; }

protected:
    int32_t m_connectionState;
    bool m_onSignInScreen;
    bool m_checkPending;
};

class NetworkConnectionDefault : public NetworkConnection
{
public:
    NetworkConnectionDefault();
    ~NetworkConnectionDefault() override;

    // Notifies the listener with code 0, then lets it go: at most once per
    // listener. Without one: logs "No network listener".
    void NotifyListener() override;
    void SetListener(NetworkListener* listener, bool owns) override;
    void ReleaseListener() override;
    void SetOnlineRestrictionHandler(OnlineRestrictionHandler handler) override;
    void OnPlatformEvent() override;

private:
    NetworkListener* m_listener;
    bool m_ownsListener;
};
} // namespace Varn
