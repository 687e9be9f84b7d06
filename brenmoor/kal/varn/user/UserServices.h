#pragma once
// The container of the platform's user services. The application creates it
// at start-up and updates it once per platform update; each service it holds
// is updated there in turn.
#include "varn/RefCounter.h"

namespace Varn
{
class UserServices : public RefCounter
{
public:
    UserServices();
    ~UserServices() override;
    UserServices(const UserServices&) = delete;
    UserServices& operator=(const UserServices&) = delete;

    // Runs the periodic work of the services present; none is present yet.
    void Update();
};
} // namespace Varn
