#include "varn/user/SignIn.h"

#include <algorithm>
#include <atomic>

#include "varn/application/ApplicationAbstract.h"
#include "varn/user/steam/SignInSteam.h"

namespace Varn
{
namespace
{
std::atomic<uint64_t> g_nextDefaultUser{0};
std::atomic<SignIn*> g_signIn{nullptr};
} // namespace

SignIn* SignIn::Instance()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       ApplicationAbstract* application = ApplicationAbstract::GetCurrent();
                       if (application == nullptr || !application->GetDescription().HasSteamAppId())
                           return;
                       // Lives for the process; destroyed at exit without telling anyone.
                       static SignInSteam service;
                       g_signIn.store(&service, std::memory_order_release);
                   });
    return g_signIn.load(std::memory_order_acquire);
}

void SignIn::AddInstanceListener(SignInListener* listener)
{
    if (SignIn* service = Instance())
        service->AddListener(listener);
}

void SignIn::RemoveInstanceListener(SignInListener* listener)
{
    if (SignIn* service = g_signIn.load(std::memory_order_acquire))
        service->RemoveListener(listener);
}

DefaultSignIn::DefaultSignIn() = default;

DefaultSignIn::~DefaultSignIn() = default;

void DefaultSignIn::GetUsers(Vector<User>& users)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    users = m_users;
}

User DefaultSignIn::MakeNewUser(const Vector<User>& /*users*/)
{
    User user;
    user.id = UtfString::Format(
        "%llu", static_cast<unsigned long long>(g_nextDefaultUser.fetch_add(1, std::memory_order_relaxed)));
    return user;
}

int32_t DefaultSignIn::SignInUser(const SignInRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    User user = FindUserById(m_users, request.userId);
    if (!user.id.empty())
    {
        // A known user signs in again: it moves to the end with exactly the
        // request's controllers.
        m_users.erase(std::find_if(m_users.begin(), m_users.end(),
                                   [&user](const User& held) { return held.id == user.id; }));
        user.controllers.clear();
    }
    else
        user = MakeNewUser(m_users);
    for (const ControllerId& controller : request.controllers)
    {
        if (std::find(user.controllers.begin(), user.controllers.end(), controller) == user.controllers.end())
            user.controllers.push_back(controller);
    }
    if (FindUserById(m_users, user.id).id.empty())
        m_users.push_back(user);
    return 0;
}

int32_t DefaultSignIn::AssignControllers(const SignInRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Vector<ControllerId> controllers;
    for (const ControllerId& controller : request.controllers)
    {
        if (std::find(controllers.begin(), controllers.end(), controller) == controllers.end())
            controllers.push_back(controller);
    }
    const auto held = std::find_if(m_users.begin(), m_users.end(),
                                   [&request](const User& user) { return !request.userId.empty() && user.id == request.userId; });
    if (held != m_users.end())
    {
        held->controllers = controllers;
        return 0;
    }
    User user = MakeNewUser(m_users);
    user.controllers = controllers;
    m_users.push_back(user);
    return 0;
}

void DefaultSignIn::AddListener(SignInListener* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.push_back(listener);
}

void DefaultSignIn::RemoveListener(SignInListener* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}
} // namespace Varn
