#include "varn/user/User.h"

namespace Varn
{
User& User::operator=(const User& other)
{
    if (this != &other)
    {
        name = other.name;
        id = other.id;
        controllers = other.controllers;
    }
    platformHandle = other.platformHandle;
    flags = other.flags;
    return *this;
}

const User& User::Empty()
{
    static const User empty;
    return empty;
}

void SignInListener::OnUserSignedOut(const User& /*user*/, int32_t /*reason*/) {}

void SignInListener::OnUserControllerLost(const User& /*user*/, int32_t /*value*/) {}

const User& FindUserById(const Vector<User>& users, const UtfString& id)
{
    for (const User& user : users)
    {
        if (user.id == id)
            return user;
    }
    return User::Empty();
}

const User& FindUserByController(const Vector<User>& users, const ControllerId& controller)
{
    for (const User& user : users)
    {
        for (const ControllerId& held : user.controllers)
        {
            if (held == controller)
                return user;
        }
    }
    return User::Empty();
}

const User& GetUserAt(const Vector<User>& users, size_t index)
{
    return index < users.size() ? users[index] : User::Empty();
}
} // namespace Varn
