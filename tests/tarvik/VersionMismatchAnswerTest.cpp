// labels: unit
// The answer "no" to the popup of a save made by a newer version: the
// campaign's checkpoint is cleared from the disk, so that it does not come
// back with the same popup on the next continue.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/base/MemoryStream.h"
#include "varn/save/FileBasedSave.h"
#include "varn/save/win32/HomeDir.h"

#include <boost/thread/future.hpp>

#include <sys/stat.h>

#include <string>

namespace
{
bool CheckpointOnDisk(const char* campaign)
{
    struct stat info;
    return lstat((std::string(Varn::GetHomeDirectory().c_str()) + "/" + campaign).c_str(), &info) == 0;
}

TEST(VersionMismatchAnswer, NoClearsTheCampaignsCheckpointFromTheDisk)
{
    Tarvik::PlayerInfoCollection players;
    Varn::User user;
    user.id = "local";
    user.name = "Local";
    Tarvik::PlayerInfo leading(user, true);
    leading.SetCurrentCampaignName("mismatch_campaign");
    players.Lock().AddPlayer(leading);
    players.Unlock();

    Varn::IntrusivePtr<Varn::NamedMemoryStream> checkpoint(
        new Varn::NamedMemoryStream("mismatch_campaign.game"));
    checkpoint->Write("newer", 5);
    ASSERT_EQ(
        Varn::SaveResult::STATUS_SUCCESS,
        Varn::SaveInterface::StorePackage("mismatch_campaign", {checkpoint}, 2, Varn::UserWithAttributes())
            .get()
            .status);
    ASSERT_TRUE(CheckpointOnDisk("mismatch_campaign"));

    Tarvik::ListenServerState server(players, Tarvik::MissionUrl("sample"), false);
    const std::string before = VarnTest::LogText();
    server.OnVersionMismatchAnswer("button_no");
    EXPECT_FALSE(CheckpointOnDisk("mismatch_campaign"));
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("could not be cleared"));
    const Varn::SaveResult loaded =
        Varn::SaveInterface::LoadPackage("mismatch_campaign", 2, Varn::UserWithAttributes()).get();
    EXPECT_TRUE(loaded.streams.empty());
}
} // namespace
