#pragma once
// The desktop sign-in service and locale, over the store service: the first
// user is named after the signed-on account, every further one "guest".
#include "varn/user/SignIn.h"

namespace Varn
{
class SignInSteam : public DefaultSignIn
{
protected:
    // Id: the number of users now in the list. Name: the account's name for
    // the first user (empty without a store), "guest" after it.
    User MakeNewUser(const Vector<User>& users) override;
};

class LocaleSteam : public LocaleAbstract
{
public:
    // "english", or with a platform application id the store's interface
    // language as it comes (an empty answer gives an empty language).
    LocaleSteam();
};
} // namespace Varn
