#pragma once
// The requests of the game's save packages: the user's "playerinfo" (settings
// and campaign progress) and "config" (configuration lines). Each only queues
// the request; the answer comes as SaveLoadCompletedMsg.
#include "tarvik/core/save/SaveRequestProcessor.h"

namespace Tarvik
{
namespace SaveUtils
{
extern const char* const PLAYER_INFO_PACKAGE;
extern const char* const CONFIG_PACKAGE;

void LoadPlayerInfo(SaveRequestProcessor& processor, const Varn::UserWithAttributes& user);
void LoadConfig(SaveRequestProcessor& processor, const Varn::UserWithAttributes& user,
                boost::promise<boost::shared_future<Varn::SaveResult>> reply =
                    boost::promise<boost::shared_future<Varn::SaveResult>>());
} // namespace SaveUtils
} // namespace Tarvik
