#include "varn/user/NetworkConnection.h"

#include "varn/Allocator.h"
#include "varn/UniquePtr.h"
#include "varn/base/Errors.h"
#include "varn/user/SignIn.h"

namespace Varn
{
NetworkConnection::NetworkConnection() : m_connectionState(0), m_onSignInScreen(false), m_checkPending(false)
{
}

NetworkConnection::~NetworkConnection()
{
    SignIn::RemoveInstanceListener(this);
}

NetworkConnectionDefault::NetworkConnectionDefault() : m_listener(nullptr), m_ownsListener(true) {}

NetworkConnectionDefault::~NetworkConnectionDefault()
{
    ReleaseListener();
}

void NetworkConnectionDefault::NotifyListener()
{
    if (m_listener == nullptr)
    {
        if (enable_logs)
            Log("No network listener", VARN_SOURCE, __LINE__);
        return;
    }
    m_listener->Notify(0);
    ReleaseListener();
}

void NetworkConnectionDefault::SetListener(NetworkListener* listener, bool owns)
{
    ReleaseListener();
    m_listener = listener;
    m_ownsListener = owns;
}

void NetworkConnectionDefault::ReleaseListener()
{
    // An owned listener came from the engine's default allocator.
    if (m_listener != nullptr && m_ownsListener)
        detail::DestroyAndDeallocate(m_listener, AllocatorCore::Instance());
    m_listener = nullptr;
}

void NetworkConnectionDefault::SetOnlineRestrictionHandler(OnlineRestrictionHandler /*handler*/) {}

void NetworkConnectionDefault::OnPlatformEvent() {}
} // namespace Varn
