// The user services container and the local store under it: no services
// without an application id, every service with one, and a first run that
// unlocks an achievement and uploads a score leaving files that a second run
// reads back.
#include <gtest/gtest.h>

#include <string>

#include "support/TestEnv.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/compat/store/LocalStore.h"
#include "varn/user/UserServices.h"
#include "varn/user/steam/AchievementsSteam.h"
#include "varn/user/steam/LeaderboardsSteam.h"
#include "varn/user/steam/WorkshopSteam.h"
#include "varn/user/win32/ClipRecorderWin32.h"

namespace
{
using namespace Varn;

TEST(UserServicesTest, WithoutAnApplicationIdTheContainerIsEmpty)
{
    EXPECT_EQ(nullptr, UserServices::GetAchievements());
    ApplicationAbstract application;
    EXPECT_EQ(nullptr, UserServices::GetLeaderboards());
    application.InitServices();
    EXPECT_EQ(nullptr, UserServices::GetAchievements());
    EXPECT_EQ(nullptr, UserServices::GetLeaderboards());
    EXPECT_EQ(nullptr, UserServices::GetPresence());
    EXPECT_EQ(nullptr, UserServices::GetClipRecorder());
    EXPECT_EQ(nullptr, UserServices::GetNetworkConnection());
    EXPECT_EQ(nullptr, UserServices::GetWorkshop());
    application.GetUserServices()->Update();
}

TEST(UserServicesTest, WithAnApplicationIdEveryServiceIsTheDesktopOne)
{
    ApplicationAbstract application;
    application.SetDescription(ApplicationDesc("Game", "1", 480, 0, 0));
    application.InitServices();
    EXPECT_NE(nullptr, dynamic_cast<AchievementsSteam*>(UserServices::GetAchievements()));
    EXPECT_NE(nullptr, dynamic_cast<LeaderboardsSteam*>(UserServices::GetLeaderboards()));
    EXPECT_NE(nullptr, dynamic_cast<PresenceDummy*>(UserServices::GetPresence()));
    EXPECT_NE(nullptr, dynamic_cast<ClipRecorderWin32*>(UserServices::GetClipRecorder()));
    EXPECT_NE(nullptr, dynamic_cast<NetworkConnectionDefault*>(UserServices::GetNetworkConnection()));
    EXPECT_NE(nullptr, dynamic_cast<WorkshopSteam*>(UserServices::GetWorkshop()));
    EXPECT_FALSE(UserServices::GetNetworkConnection()->IsOnlineRestricted());
    const std::string before = VarnTest::LogText();
    UserServices::GetPresence()->SetPresence(User::Empty(), "MAIN_MENU");
    application.GetUserServices()->Update();
    EXPECT_EQ("", VarnTest::LogSince(before));
}

class WinAchievement : public Achievement
{
public:
    WinAchievement() : Achievement("WIN_FIRST_MISSION", 1, 1, false) {}
    void Check() override
    {
        if (state == STATE_LOCKED && current >= threshold)
            state = STATE_REACHED;
    }
};

// One run of the game's services over the store in `directory`.
struct GameRun
{
    // Installed while the run lasts, before the services subscribe to it.
    struct Installer
    {
        explicit Installer(StoreClient* store) { StoreClient::Install(store); }
        ~Installer() { StoreClient::Install(nullptr); }
    };

    LocalStore store;
    Installer installer{&store};
    AchievementsSteam achievements{731200};
    LeaderboardsSteam leaderboards;
    Achievement* record = nullptr;
    double now = 0.0;
    User user;

    explicit GameRun(const std::string& directory) : store(731200, directory.c_str())
    {
        achievements.SetClock([this] { return now; });
        user.id = "0";
        UniquePtr<Achievement> made = MakeUnique<WinAchievement>();
        record = made.get();
        achievements.AddAchievement(user, made);
        achievements.RequestUserStats(user);
        leaderboards.RegisterLeaderboard("mission_1", 1, "Mission 1");
        store.RunCallbacks();
    }
};

TEST(UserServicesTest, AnUnlockAndAScoreOfOneRunAreThereInTheNext)
{
    const std::string directory = VarnTest::MakeTempDir("home") + "/store";
    {
        GameRun first(directory);
        ASSERT_TRUE(first.achievements.HasReceivedStats());
        first.record->current = 1;
        first.achievements.Update();
        EXPECT_EQ(Achievement::STATE_UNLOCKED, first.record->state);
        first.now += 3.0;
        first.achievements.Update();
        first.store.RunCallbacks();

        LeaderboardScore score{(int64_t(1) << 33) + 5, 12};
        first.leaderboards.UploadScore(first.user, "mission_1", 1, &score);
        first.store.RunCallbacks();
        // A worse score does not replace the kept one.
        LeaderboardScore worse{10, 0};
        first.leaderboards.UploadScore(first.user, "mission_1", 1, &worse);
        first.store.RunCallbacks();
    }
    const std::string stats = VarnTest::ReadFile(directory + "/stats.kvp");
    EXPECT_NE(std::string::npos, stats.find("WIN_FIRST_MISSION")) << stats;
    const std::string board = VarnTest::ReadFile(directory + "/leaderboards/mission_1.kvp");
    EXPECT_NE(std::string::npos, board.find("8589934597")) << board;

    GameRun second(directory);
    EXPECT_EQ(Achievement::STATE_UNLOCKED, second.record->state);
    second.leaderboards.RequestScores("mission_1", LEADERBOARD_VIEW_GLOBAL);
    second.store.RunCallbacks();
    ASSERT_EQ(LEADERBOARD_STATE_READY, second.leaderboards.GetRequestState(LEADERBOARD_VIEW_GLOBAL));
    ASSERT_EQ(1u, second.leaderboards.GetEntryCount(LEADERBOARD_VIEW_GLOBAL));
    const LeaderboardEntry& entry = second.leaderboards.GetEntries(LEADERBOARD_VIEW_GLOBAL)[0];
    EXPECT_EQ((int64_t(1) << 33) + 5, entry.score);
    EXPECT_EQ(12, entry.details);
    EXPECT_EQ(1, entry.rank);
    EXPECT_TRUE(entry.isLocalUser);
    EXPECT_EQ(second.store.GetPersonaName(second.store.GetUserId()), entry.userName);
    EXPECT_FALSE(entry.userName.empty());
}
} // namespace
