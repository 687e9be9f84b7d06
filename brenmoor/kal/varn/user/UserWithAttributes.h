#pragma once
// The signed-in user together with the attributes that travel with a save
// request. The save back end takes a copy into each of its load and save
// tasks and reads none of it, so a plain copyable record is all it needs here;
// the sign-in service fills in who the user is.
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/user/User.h"

namespace Varn
{
struct UserWithAttributes
{
    UserWithAttributes() = default;
    explicit UserWithAttributes(const User& who) : user(who) {}

    // Whose package it is; the receivers of a load's answer pick out their
    // own request by its id.
    User user;
    // Attribute name -> value, in name order.
    Map<UtfString, UtfString> attributes;
};
} // namespace Varn
