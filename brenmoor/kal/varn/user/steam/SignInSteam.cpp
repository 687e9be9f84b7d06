#include "varn/user/steam/SignInSteam.h"

#include "varn/application/ApplicationAbstract.h"
#include "varn/compat/store/StoreClient.h"

namespace Varn
{
User SignInSteam::MakeNewUser(const Vector<User>& users)
{
    User user;
    user.id = UtfString::Format("%zu", users.size());
    if (!users.empty())
        user.name = "guest";
    else if (StoreClient* store = StoreClient::Get())
        user.name = store->GetPersonaName(store->GetUserId());
    return user;
}

LocaleSteam::LocaleSteam()
{
    language = "english";
    ApplicationAbstract* application = ApplicationAbstract::GetCurrent();
    StoreClient* store = StoreClient::Get();
    if (application != nullptr && application->GetDescription().HasSteamAppId() && store != nullptr)
        language = store->GetUiLanguage();
}
} // namespace Varn
