#pragma once
// A user known to the running program and the controllers that act for it,
// and the interface told of sign-in changes.
#include <cstdint>
#include <memory>

#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/input/InputEvent.h"

namespace Varn
{
class User
{
public:
    User() = default;
    User(const User& other) = default;
    // Copies name, id and controllers (not onto itself), shares the platform
    // handle and copies the flags.
    User& operator=(const User& other);
    ~User() = default;

    UtfString GetUserId() const { return id; }

    UtfString name;
    // Never empty for a user of the sign-in list; two users are the same user
    // when their ids are equal byte for byte.
    UtfString id;
    Vector<ControllerId> controllers;
    // The platform's user object; may be null.
    std::shared_ptr<void> platformHandle;
    uint32_t flags = 0;

    // The record that lookups finding nothing return: everything empty.
    static const User& Empty();
};

// What the game asks of the sign-in service.
struct SignInRequest
{
    Vector<ControllerId> controllers;
    // Platform options the desktop services do not read.
    uint32_t options[3] = {0, 0, 0};
    // Empty for a new user.
    UtfString userId;
};

// Told of sign-in changes; both notifications do nothing here.
class SignInListener : public RefCounter
{
public:
    ~SignInListener() override = default;
    virtual void OnUserSignedOut(const User& user, int32_t reason);
    virtual void OnUserControllerLost(const User& user, int32_t value);
};

// Lookups on a user list; each returns the user or User::Empty().
const User& FindUserById(const Vector<User>& users, const UtfString& id);
const User& FindUserByController(const Vector<User>& users, const ControllerId& controller);
const User& GetUserAt(const Vector<User>& users, size_t index);
} // namespace Varn
