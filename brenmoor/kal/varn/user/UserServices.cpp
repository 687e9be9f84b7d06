#include "varn/user/UserServices.h"

namespace Varn
{
UserServices::UserServices() = default;

UserServices::~UserServices() = default;

void UserServices::Update()
{
    // The leaderboard, clip-recorder and workshop services are updated here,
    // each when present; the container holds none of them yet.
}
} // namespace Varn
