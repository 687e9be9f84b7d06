#pragma once
// The sign-in service: the users known to the running program, in sign-in
// order, each bound to the controllers that act for it, and the listeners of
// sign-in changes. One service serves the process (Instance). And the
// locale: the language of the platform's interface.
#include <mutex>

#include "varn/RefCounter.h"
#include "varn/user/User.h"

namespace Varn
{
class SignIn
{
public:
    virtual ~SignIn() = default;

    // A copy of every user, in list order.
    virtual void GetUsers(Vector<User>& users) = 0;
    // Signs a user in; returns 0.
    virtual int32_t SignInUser(const SignInRequest& request) = 0;
    // Gives the user of the request's id exactly the request's controllers
    // (it keeps its place in the list); an id no user has, the empty one
    // included, makes a new user for them. Returns 0.
    virtual int32_t AssignControllers(const SignInRequest& request) = 0;
    // 1 while a sign-in request is in progress, 0 when idle; the desktop
    // signs in at once, so it is always idle.
    virtual int32_t GetRequestState() { return 0; }
    // Unused by the desktop: 0.
    virtual int32_t GetPendingCount() { return 0; }
    // 1 while the platform's own sign-in interface is up, else 0; the
    // desktop has none, so it is never busy.
    virtual int32_t IsUiBusy() { return 0; }
    // Appended at the end; a listener added twice is held twice.
    virtual void AddListener(SignInListener* listener) = 0;
    // Removes the first entry for the listener; nothing when not held.
    virtual void RemoveListener(SignInListener* listener) = 0;

    // The process's service, made on the first call when the application's
    // description carries a platform application id; null otherwise.
    static SignIn* Instance();
    // AddListener on the instance (nothing without one).
    static void AddInstanceListener(SignInListener* listener);
    // RemoveListener on the instance when there is one; never makes it. The
    // services call it as they go, so no listener outlives its object.
    static void RemoveInstanceListener(SignInListener* listener);
};

class DefaultSignIn : public SignIn, public RefCounter
{
public:
    DefaultSignIn();
    ~DefaultSignIn() override;

    void GetUsers(Vector<User>& users) override;
    int32_t SignInUser(const SignInRequest& request) override;
    int32_t AssignControllers(const SignInRequest& request) override;
    void AddListener(SignInListener* listener) override;
    void RemoveListener(SignInListener* listener) override;

protected:
    // The user made for a request of an unknown id, before its controllers
    // are bound. Called under the lock; `users` is the list without it.
    virtual User MakeNewUser(const Vector<User>& users);

private:
    std::mutex m_mutex;
    Vector<User> m_users;
    Vector<SignInListener*> m_listeners;
};

class LocaleAbstract : public RefCounter
{
public:
    ~LocaleAbstract() override = default;

    UtfString language;
};
} // namespace Varn
