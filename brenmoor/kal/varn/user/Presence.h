#pragma once
// The user's rich presence. The desktop shows none: PresenceDummy ignores it.
#include "varn/UtfString.h"
#include "varn/user/User.h"

namespace Varn
{
class Presence
{
public:
    virtual ~Presence() = default;
    // user: the signed-in user as the sign-in service knows it; text: a
    // presence key such as "MAIN_MENU".
    virtual void SetPresence(const User& user, UtfString text) = 0;
};

class PresenceDummy : public Presence
{
public:
    void SetPresence(const User& /*user*/, UtfString /*text*/) override {}
};
} // namespace Varn
