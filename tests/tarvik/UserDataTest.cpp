// labels: unit
// Loading the signed-in user's "playerinfo" and "config" packages: the
// players they make, the presets fitted to the controller, the second
// player, the configuration applied, packages that cannot be read, and the
// stores that a later sign-in reads back.
#include "SignInSupport.h"

#include "tarvik/app/SaveRequestMsgs.h"
#include "tarvik/core/save/SaveUtils.h"

#include "varn/save/win32/HomeDir.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <sys/stat.h>

#include <boost/thread/future.hpp>

#include <fstream>

namespace
{
using SignInTest::SignInFixture;
using Tarvik::PlayerInfo;
using Varn::ControllerId;

template <class T>
void WriteRecord(Varn::StreamRegistry::StreamList& package, const char* name, T& record)
{
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(package, name);
    Varn::TextSerializer serializer(*stream, Varn::Serializer::MODE_WRITE, false);
    ASSERT_TRUE(serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<T>(), &record));
}

void WriteText(Varn::StreamRegistry::StreamList& package, const char* name, const std::string& text)
{
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(package, name);
    stream->Write(text.data(), static_cast<int32_t>(text.size()));
}

void Store(const char* name, const Varn::StreamRegistry::StreamList& package)
{
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS,
              Varn::SaveInterface::StorePackage(name, package, 2, Varn::UserWithAttributes()).get().status);
}

std::string PackagePath(const char* name)
{
    return std::string(Varn::GetHomeDirectory().c_str()) + "/" + name;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Runs the processor of the state until the reply came; its result.
Varn::SaveResult Await(SignInTest::SteppedSignInState& state,
                       boost::future<boost::shared_future<Varn::SaveResult>> reply)
{
    EXPECT_TRUE(VarnTest::Eventually(
        [&]
        {
            state.Tick();
            return reply.is_ready();
        }));
    return reply.is_ready() ? reply.get().get() : Varn::SaveResult();
}

class UserDataTest : public SignInFixture
{
protected:
    // Signs the fake's user in on the device and ticks until the state left.
    std::unique_ptr<SignInTest::SteppedSignInState> SignIn(const ControllerId& device,
                                                           uint32_t playerCount = 1)
    {
        auto state = MakeState(false, device, playerCount);
        state->Begin();
        EXPECT_TRUE(TickUntilLeft(*state));
        return state;
    }
    PlayerInfo Leading()
    {
        m_players.Lock();
        const PlayerInfo* leading = m_players.GetLeadingPlayer();
        PlayerInfo copy = leading != nullptr ? *leading : PlayerInfo();
        m_players.Unlock();
        return copy;
    }
};

TEST_F(UserDataTest, AFirstStartHasNoProfileAndLeavesOneTickAfterTheReset)
{
    // The start-up work is held, so the loads finish while the state waits.
    boost::promise<void> work;
    SignInTest::SteppedSignInState state(m_players, work.get_future().share(), 1, false,
                                         ControllerId::Keyboard(), m_services);
    state.Begin();
    ASSERT_TRUE(VarnTest::Eventually(
        [&state]
        {
            state.Tick();
            return state.GetPendingLoads() == 0;
        }));
    EXPECT_TRUE(state.HasNoProfile());
    EXPECT_EQ(1u, m_players.GetCount()) << "the player is made from nothing";
    state.Tick();
    EXPECT_EQ(0, state.Leaves()) << "not before the start-up work is done";
    EXPECT_TRUE(state.HasNoProfile());
    work.set_value();
    ASSERT_TRUE(VarnTest::Eventually(
        [&state]
        {
            state.Tick();
            return !state.HasNoProfile();
        }));
    EXPECT_EQ(0, state.Leaves()) << "the tick that resets the profile does not leave";
    state.Tick();
    EXPECT_EQ(1, state.Leaves());
    const PlayerInfo leading = Leading();
    EXPECT_EQ(m_signIn.m_next.id, leading.GetUserId());
    EXPECT_TRUE(leading.IsLeading());
}

TEST_F(UserDataTest, TheSavedPresetIsFittedToTheControllerThatSignedIn)
{
    struct Case
    {
        const char* label;
        ControllerId device;
        Tarvik::ControllerPreset saved;
        Tarvik::ControllerPreset expected;
    };
    const ControllerId pad(Varn::CONTROLLER_PAD, 0);
    const Case cases[] = {
        {"pad user with a keyboard preset", pad, Tarvik::KEYBOARD, Tarvik::PAD1},
        {"pad user with the second keyboard preset", pad, Tarvik::KEYBOARD2, Tarvik::PAD1},
        {"pad user with a pad preset", pad, Tarvik::PAD2, Tarvik::PAD2},
        {"keyboard user with a pad preset", ControllerId::Keyboard(), Tarvik::PAD1, Tarvik::KEYBOARD},
        {"mouse user with the second pad preset", ControllerId::Mouse(), Tarvik::PAD2, Tarvik::KEYBOARD},
        {"keyboard user with a keyboard preset", ControllerId::Keyboard(), Tarvik::KEYBOARD2,
         Tarvik::KEYBOARD2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PlayerInfo saved(m_signIn.m_next, true);
        saved.current_controller_preset = c.saved;
        saved.camera_shake = false;
        Varn::StreamRegistry::StreamList package;
        WriteRecord(package, "player_info", saved);
        Store("playerinfo", package);
        SignIn(c.device);
        const PlayerInfo leading = Leading();
        EXPECT_EQ(c.expected, leading.current_controller_preset);
        EXPECT_FALSE(leading.camera_shake) << "the saved settings were read";
    }
}

TEST_F(UserDataTest, TwoPlayersAddTheFirstDummyOnPadZeroWithTheLeadersSettings)
{
    PlayerInfo saved(m_signIn.m_next, true);
    saved.health_bars = Tarvik::HEALTH_BAR_UNITS | Tarvik::HEALTH_BAR_TOWERS;
    saved.camera_shake = false;
    saved.laser_autoaim = false;
    Varn::StreamRegistry::StreamList package;
    WriteRecord(package, "player_info", saved);
    Varn::Vector<Varn::UtfString> campaigns{"main_story", "side_story"};
    Varn::Vector<Varn::UtfString> userCampaigns{"my_campaign"};
    WriteRecord(package, "campaign_list", campaigns);
    WriteRecord(package, "user_campaign_list", userCampaigns);
    Store("playerinfo", package);

    auto state = SignIn(ControllerId::Keyboard(), 2);
    EXPECT_FALSE(state->HasNoProfile());
    m_players.Lock();
    ASSERT_EQ(2u, m_players.GetCount());
    const PlayerInfo leader = *m_players.GetPlayer(0);
    const PlayerInfo dummy = *m_players.GetPlayer(1);
    m_players.Unlock();
    EXPECT_TRUE(leader.IsLeading());
    // The campaigns named are known; without their streams they have no
    // progress.
    const Varn::Vector<Varn::UtfString> known{"main_story", "side_story", "my_campaign"};
    EXPECT_EQ(known, leader.GetCampaignsProgress().GetCampaignNames());
    EXPECT_EQ(nullptr, leader.GetCampaignProgress("side_story"));
    EXPECT_EQ(nullptr, leader.GetCampaignProgress("my_campaign"));
    EXPECT_EQ("dummyPlayer0", dummy.GetUserId());
    EXPECT_EQ("dummyPlayer0", dummy.GetUser().name);
    EXPECT_FALSE(dummy.IsLeading());
    ASSERT_EQ(1u, dummy.GetDevices().size());
    EXPECT_EQ(ControllerId(Varn::CONTROLLER_PAD, 0), dummy.GetDevices()[0]);
    EXPECT_EQ(leader.health_bars, dummy.health_bars);
    EXPECT_EQ(saved.health_bars, dummy.health_bars);
    EXPECT_FALSE(dummy.camera_shake);
    EXPECT_FALSE(dummy.laser_autoaim);
}

TEST_F(UserDataTest, TheSavedConfigurationIsInForceBeforeTheStateLeaves)
{
    Varn::StreamRegistry::StreamList package;
    WriteText(package, "config.cfg", "set mouse_sensitivity \"2.5\"\nset user_data_test_key \"seven\"\n");
    Store("config", package);
    SignIn(ControllerId::Keyboard());
    Varn::UtfString value;
    EXPECT_TRUE(m_config->GetString("user_data_test_key", value, Varn::UtfString()));
    EXPECT_EQ("seven", value);
}

TEST_F(UserDataTest, AnswersForOtherUsersOrWithAFailedStatusLeaveThePendingCount)
{
    auto state = MakeState(false, ControllerId::Keyboard());
    state->Begin();
    state->Tick();
    ASSERT_EQ(1u, state->GetSignInPhase());
    const int32_t pending = state->GetPendingLoads();
    ASSERT_EQ(2, pending);

    struct Case
    {
        const char* label;
        const char* user;
        int32_t status;
    };
    const Case cases[] = {
        {"another user's load", "somebody", Varn::SaveResult::STATUS_SUCCESS},
        {"a failed load", nullptr, Varn::SaveResult::STATUS_FAILURE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        boost::promise<Varn::SaveResult> result;
        Varn::SaveResult answer;
        answer.status = c.status;
        result.set_value(answer);
        Varn::User user = state->GetUser();
        if (c.user != nullptr)
            user.id = c.user;
        Varn::IntrusivePtr<Tarvik::SaveLoadCompletedMsg> message(new Tarvik::SaveLoadCompletedMsg(
            result.get_future().share(), Varn::UserWithAttributes(user), "playerinfo"));
        state->OnSaveLoadCompleted(*message);
        EXPECT_EQ(pending, state->GetPendingLoads());
    }
    // The failed one is asked for again and comes back empty: play goes on.
    ASSERT_TRUE(TickUntilLeft(*state));
}

TEST_F(UserDataTest, AnUnreadablePackageIsSetAsideAndThePlayerStartsAfresh)
{
    struct Case
    {
        const char* label;
        // Makes the package on disk.
        void (*make)();
    };
    const Case cases[] = {
        {"damaged text",
         []
         {
             Varn::StreamRegistry::StreamList package;
             WriteText(package, "player_info", "PlayerInfo\n{\n\tcamera_shake \"0\"\n");
             Store("playerinfo", package);
         }},
        {"a damaged campaign stream",
         []
         {
             Varn::StreamRegistry::StreamList package;
             PlayerInfo saved;
             saved.camera_shake = false;
             WriteRecord(package, "player_info", saved);
             Varn::Vector<Varn::UtfString> campaigns{"main_story"};
             WriteRecord(package, "campaign_list", campaigns);
             WriteText(package, "main_story", "SingleCampaignProgress\n{\n\tDifficulty \"hard");
             Store("playerinfo", package);
         }},
        {"a failed load",
         []
         {
             // A stream that is no file cannot be read: the load fails.
             const std::string package = PackagePath("playerinfo");
             ASSERT_EQ(0, mkdir(package.c_str(), 0700));
             ASSERT_EQ(0, mkfifo((package + "/player_info").c_str(), 0600));
         }},
    };
    // What an earlier run set aside is never overwritten: the new one goes
    // beside it.
    const std::string earlier = PackagePath("playerinfo.unreadable");
    const std::string aside = PackagePath("playerinfo.unreadable.2");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::system(("rm -rf '" + earlier + "' '" + aside + "'").c_str());
        ASSERT_EQ(0, mkdir(earlier.c_str(), 0700));
        std::ofstream(earlier + "/player_info") << "earlier";
        c.make();
        auto state = SignIn(ControllerId::Keyboard());
        EXPECT_TRUE(Exists(aside)) << "what could not be read stays on disk";
        EXPECT_EQ("earlier", VarnTest::ReadFile(earlier + "/player_info"));
        const PlayerInfo leading = Leading();
        EXPECT_EQ(m_signIn.m_next.id, leading.GetUserId());
        EXPECT_TRUE(leading.camera_shake) << "an empty profile";
        EXPECT_EQ(nullptr, leading.GetCampaignProgress("main_story"));
    }
    std::system(("rm -rf '" + earlier + "' '" + aside + "'").c_str());
}

TEST_F(UserDataTest, WhatIsStoredIsWhatTheNextSignInReads)
{
    // A state that waits for a key sends the stores.
    auto sender = MakeState(false);
    sender->Begin();
    PlayerInfo saved(m_signIn.m_next, true);
    saved.current_controller_preset = Tarvik::KEYBOARD;
    saved.camera_shake = false;
    saved.health_bars = Tarvik::HEALTH_BAR_TOWERS;
    Tarvik::SingleCampaignProgress& story = saved.GetCampaignsProgress().AddCampaign("main_story");
    story.missionInProgress = "sample";
    story.AddMissionProgress("intro", true);
    story.rewards.reward_points = 7;
    saved.GetCampaignsProgress().AddUserCampaign("my_campaign").difficulty = "hard";
    // Names that cannot be files of their own in the package.
    saved.GetCampaignsProgress().AddCampaign("../escaped");
    saved.GetCampaignsProgress().AddUserCampaign("player_info");
    saved.GetCampaignsProgress().AddUserCampaign(".varn_save_tmp.1.1");
    m_config->Set("user_data_test_key", "kept");

    Tarvik::SaveReply playerReply;
    Tarvik::SaveReply configReply;
    auto playerStored = playerReply.get_future();
    auto configStored = configReply.get_future();
    ASSERT_TRUE(Tarvik::SaveUtils::StorePlayerInfo(*sender, saved, std::move(playerReply)));
    ASSERT_TRUE(Tarvik::SaveUtils::StoreConfig(*sender, Varn::UserWithAttributes(m_signIn.m_next),
                                               std::move(configReply)));
    EXPECT_EQ(Varn::SaveResult::STATUS_SUCCESS, Await(*sender, std::move(playerStored)).status);
    EXPECT_EQ(Varn::SaveResult::STATUS_SUCCESS, Await(*sender, std::move(configStored)).status);
    sender.reset();
    for (const char* stream :
         {"player_info", "campaign_list", "user_campaign_list", "main_story", "my_campaign"})
        EXPECT_TRUE(Exists(PackagePath("playerinfo") + "/" + stream)) << stream;
    EXPECT_FALSE(Exists(PackagePath("escaped"))) << "a campaign name is no path";
    EXPECT_FALSE(Exists(PackagePath("playerinfo") + "/.varn_save_tmp.1.1"));
    EXPECT_TRUE(Exists(PackagePath("config") + "/config.cfg"));

    m_config->Clear();
    auto state = SignIn(ControllerId::Keyboard());
    EXPECT_FALSE(state->HasNoProfile());
    const PlayerInfo leading = Leading();
    EXPECT_EQ(Tarvik::KEYBOARD, leading.current_controller_preset);
    EXPECT_FALSE(leading.camera_shake);
    EXPECT_EQ(Tarvik::HEALTH_BAR_TOWERS, leading.health_bars);
    const Tarvik::SingleCampaignProgress* read = leading.GetCampaignProgress("main_story");
    ASSERT_NE(nullptr, read);
    EXPECT_EQ("sample", read->missionInProgress);
    EXPECT_TRUE(read->IsMissionFinished("intro"));
    EXPECT_EQ(7, read->rewards.reward_points);
    ASSERT_NE(nullptr, leading.GetCampaignProgress("my_campaign"));
    EXPECT_EQ("hard", leading.GetCampaignProgress("my_campaign")->difficulty);
    const Varn::Vector<Varn::UtfString> official{"main_story", "../escaped"};
    const Varn::Vector<Varn::UtfString> user{"my_campaign", "player_info", ".varn_save_tmp.1.1"};
    EXPECT_EQ(official, leading.GetCampaignsProgress().GetOfficialCampaignNames());
    EXPECT_EQ(user, leading.GetCampaignsProgress().GetUserCampaignNames());
    Varn::UtfString value;
    EXPECT_TRUE(m_config->GetString("user_data_test_key", value, Varn::UtfString()));
    EXPECT_EQ("kept", value);
}

TEST_F(UserDataTest, WithSavesDisabledTheRepliesComeAtOnceAndNothingIsStored)
{
    auto sender = MakeState(false);
    sender->Begin();
    m_config->Set("disable_save", "1");
    Tarvik::SaveReply reply;
    auto stored = reply.get_future();
    ASSERT_TRUE(
        Tarvik::SaveUtils::StorePlayerInfo(*sender, PlayerInfo(m_signIn.m_next, true), std::move(reply)));
    ASSERT_TRUE(stored.is_ready());
    EXPECT_EQ(Varn::SaveResult::STATUS_SUCCESS, stored.get().get().status);
    EXPECT_EQ(0u, sender->GetSaves().GetPendingCount());
    EXPECT_FALSE(Exists(PackagePath("playerinfo")));
}

TEST_F(UserDataTest, AProfileItsSaveCannotKeepIsRefusedAndTheSavedOneStays)
{
    auto sender = MakeState(false);
    sender->Begin();
    PlayerInfo good(m_signIn.m_next, true);
    good.camera_shake = false;
    Tarvik::SaveReply first;
    auto stored = first.get_future();
    ASSERT_TRUE(Tarvik::SaveUtils::StorePlayerInfo(*sender, good, std::move(first)));
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS, Await(*sender, std::move(stored)).status);
    const std::string before = VarnTest::ReadFile(PackagePath("playerinfo") + "/player_info");

    for (const char* difficulty : {"say \"hard\"", "two\nlines", "a//b"})
    {
        SCOPED_TRACE(difficulty);
        PlayerInfo odd(m_signIn.m_next, true);
        odd.GetCampaignsProgress().AddCampaign("main_story").difficulty = difficulty;
        Tarvik::SaveReply reply;
        auto refused = reply.get_future();
        EXPECT_FALSE(Tarvik::SaveUtils::StorePlayerInfo(*sender, odd, std::move(reply)));
        ASSERT_TRUE(refused.is_ready());
        EXPECT_EQ(Varn::SaveResult::STATUS_FAILURE, refused.get().get().status);
        EXPECT_EQ(0u, sender->GetSaves().GetPendingCount());
    }
    EXPECT_EQ(before, VarnTest::ReadFile(PackagePath("playerinfo") + "/player_info"));
    EXPECT_FALSE(Exists(PackagePath("playerinfo") + "/main_story"));
}
} // namespace
