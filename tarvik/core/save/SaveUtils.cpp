#include "tarvik/core/save/SaveUtils.h"

namespace Tarvik
{
namespace SaveUtils
{
const char* const PLAYER_INFO_PACKAGE = "playerinfo";
const char* const CONFIG_PACKAGE = "config";

void LoadPlayerInfo(SaveRequestProcessor& processor, const Varn::UserWithAttributes& user)
{
    processor.Load(PLAYER_INFO_PACKAGE, user);
}

void LoadConfig(SaveRequestProcessor& processor, const Varn::UserWithAttributes& user,
                boost::promise<boost::shared_future<Varn::SaveResult>> reply)
{
    processor.Load(CONFIG_PACKAGE, user, std::move(reply));
}
} // namespace SaveUtils
} // namespace Tarvik
