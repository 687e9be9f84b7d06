// labels: unit
// A player's campaign progress: the records and their defaults, the
// campaign names, the per-campaign streams of "playerinfo" (checked against
// the text in tests/data/campaign), and how saved progress follows the
// campaigns and patches installed.
#include "CampaignSupport.h"
#include "support/LogCapture.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/Statistics.h"
#include "varn/save/SaveInterface.h"

#include <string>

namespace
{
using CampaignTest::CampaignDbFixture;
using Tarvik::CampaignFlow;
using Tarvik::CampaignsProgress;
using Tarvik::MissionRule;
using Tarvik::SingleCampaignProgress;
using Names = Varn::Vector<Varn::UtfString>;

std::string StreamText(const Varn::SavePackage& package, const char* name)
{
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::Find(package, name);
    return stream == nullptr ? std::string("(none)") : VarnTest::Contents(*stream);
}

std::string Written(const CampaignsProgress& progress, const char* name)
{
    Varn::SavePackage package;
    EXPECT_TRUE(progress.WriteCampaignStreams(package));
    return StreamText(package, name);
}

std::string Finished(const SingleCampaignProgress& progress)
{
    std::string text;
    for (const Tarvik::MissionProgress* mission : progress.missionsProgress)
        text += std::string(mission->name.c_str()) + (mission->finished ? "+ " : "- ");
    return text;
}

template <class T>
T* AddReward(Tarvik::Rewards& list, const char* name, int16_t price, bool bought = false)
{
    T* reward = Tarvik::NewReward<T>();
    reward->name = name;
    reward->price = price;
    reward->bought = bought;
    list.Add(reward);
    return reward;
}

MissionRule* AddMission(CampaignFlow& flow, const char* name, int16_t points, int16_t skill,
                        const char* unlocks = nullptr)
{
    MissionRule* rule = Varn::MakeUnique<MissionRule>().release();
    rule->name = name;
    rule->reward_points = points;
    rule->skill_reward_points = skill;
    if (unlocks != nullptr)
    {
        Varn::SharedPtr<Tarvik::RewardInfo> info = Varn::MakeShared<Tarvik::RewardInfo>();
        info->name = unlocks;
        rule->RewardsInfo.push_back(info);
    }
    flow.MissionInfos.push_back(rule);
    return rule;
}

TEST(CampaignProgressTest, FreshRecordsAndTheCampaignNames)
{
    const SingleCampaignProgress fresh;
    EXPECT_EQ("no_name", fresh.GetCampaignName());
    EXPECT_EQ("PATCH_VER_DEFAULT", fresh.GetPatchVersion());
    EXPECT_EQ("NO_MISSION_IN_PROGRESS", fresh.missionInProgress);
    EXPECT_TRUE(fresh.difficulty.empty());
    EXPECT_TRUE(fresh.missionsProgress.empty());
    EXPECT_TRUE(fresh.rewards.GetRewards(Tarvik::ALL_REWARD_KINDS).empty());
    EXPECT_EQ(0, fresh.rewards.reward_points);
    EXPECT_EQ(0, fresh.rewards.skill_reward_points);
    const Tarvik::MissionProgress mission;
    EXPECT_EQ("error", mission.GetName());
    EXPECT_FALSE(mission.finished);

    SingleCampaignProgress story;
    story.AddMissionProgress("intro", false);
    story.SetMissionInProgress("intro");
    EXPECT_EQ("intro", story.missionInProgress);
    story.ResetMissionInProgress();
    EXPECT_EQ("NO_MISSION_IN_PROGRESS", story.missionInProgress);
    EXPECT_FALSE(story.IsMissionFinished("nowhere"));
    story.MarkMissionFinished("nowhere");
    EXPECT_EQ("intro- ", Finished(story));

    CampaignsProgress progress;
    progress.AddOfficialCampaignName("main_story");
    progress.AddOfficialCampaignName("main_story");
    progress.AddUserCampaignName("main_story");
    progress.AddUserCampaignName("mine");
    EXPECT_EQ((Names{"main_story"}), progress.GetOfficialCampaignNames());
    EXPECT_EQ((Names{"main_story", "mine"}), progress.GetUserCampaignNames());
    EXPECT_EQ((Names{"main_story", "mine"}), progress.GetCampaignNames());
    progress.AddCampaign("main_story");
    EXPECT_TRUE(progress.HasCampaignProgress("main_story"));
    EXPECT_EQ(nullptr, progress.GetCampaignProgress("Main_Story"));
}

// A progress with missions, rewards of two kinds and a keeper of two
// missions and "global".
CampaignsProgress StoryProgress()
{
    CampaignsProgress progress;
    SingleCampaignProgress& story = progress.AddCampaign("main_story");
    story.AddMissionProgress("story_south_africa", true);
    story.AddMissionProgress("story_canada", false);
    story.SetMissionInProgress("story_canada");
    story.difficulty = "hard";
    AddReward<Tarvik::TowerUnlock>(story.rewards.tower, "tower_laser", 3, true)->unlocked = true;
    AddReward<Tarvik::FasterGhost>(story.rewards.player, "ghost", 2)->add_speed = 5;
    story.rewards.reward_points = 4;
    story.rewards.skill_reward_points = -3;
    for (const char* mission : {"story_south_africa", "story_canada"})
    {
        Tarvik::Statistics played(mission);
        played.AddKill("units/alien/tower_ground_laser", "player/blue/projectiles/player_emp_lvl1",
                       "air_unit", 2);
        played.AddTowerSold(1);
        played.SetScore(1000.0f);
        story.statistics.UpdateStatistics({&played}, played);
    }
    progress.AddUserCampaign("my_campaign");
    return progress;
}

// Compares the text with the fixture file; a text that differs is kept in
// the temporary home for a look (or to replace the fixture when the format
// changed on purpose).
void ExpectFixtureText(const char* file, const std::string& text)
{
    if (CampaignTest::FixtureText(file) == text)
        return;
    const std::string kept = VarnTest::TempHome() + "/" + file;
    VarnTest::WriteFile(kept, text);
    ADD_FAILURE() << "the text differs from tests/data/campaign/" << file << "; written: " << kept;
}

TEST(CampaignProgressTest, TheStreamsMatchTheirCheckedInTextAndReadBackEqual)
{
    const CampaignsProgress progress = StoryProgress();
    Varn::SavePackage package;
    ASSERT_TRUE(progress.WriteCampaignStreams(package));
    ExpectFixtureText("main_story_progress.kvp", StreamText(package, "main_story"));
    ExpectFixtureText("fresh_progress.kvp", StreamText(package, "my_campaign"));

    CampaignsProgress read;
    read.AddOfficialCampaignName("main_story");
    read.AddUserCampaignName("my_campaign");
    ASSERT_TRUE(read.ReadCampaignStreams(package));
    ASSERT_EQ(2u, read.GetCount());
    const SingleCampaignProgress* story = read.GetCampaignProgress("main_story");
    ASSERT_NE(nullptr, story);
    EXPECT_EQ("story_south_africa+ story_canada- ", Finished(*story));
    EXPECT_EQ(3u, story->statistics.GameStatistics.size());
    EXPECT_EQ(5, static_cast<const Tarvik::FasterGhost*>(story->rewards.FindReward("ghost"))->add_speed);
    EXPECT_EQ(Written(progress, "main_story"), Written(read, "main_story"));
    EXPECT_EQ(Written(progress, "my_campaign"), Written(read, "my_campaign"));
}

TEST(CampaignProgressTest, MissingStreamsAndMissingProgress)
{
    CampaignsProgress read;
    read.AddOfficialCampaignName("main_story");
    read.AddOfficialCampaignName("dlc_1");
    Varn::SavePackage package;
    ASSERT_TRUE(StoryProgress().WriteCampaignStreams(package));
    LogCapture logs;
    ASSERT_TRUE(read.ReadCampaignStreams(package));
    EXPECT_NE(std::string::npos, logs.Take().find("There is no such stream : dlc_1"));
    EXPECT_EQ(nullptr, read.GetCampaignProgress("dlc_1"));
    EXPECT_NE(nullptr, read.GetCampaignProgress("main_story"));

    // A name without progress still gets its stream, empty.
    LogCapture more;
    EXPECT_EQ("", Written(read, "dlc_1"));
    EXPECT_NE(std::string::npos, more.Take().find("No such progress!!! dlc_1"));
}

TEST(CampaignProgressTest, CopiesAreDeepAndAssigningOverKeepsStatistics)
{
    const CampaignsProgress source = StoryProgress();
    CampaignsProgress copy;
    copy.AddCampaign("stale");
    copy = source;
    EXPECT_EQ(nullptr, copy.GetCampaignProgress("stale"));
    copy.GetCampaignProgress("main_story")->MarkMissionFinished("story_canada");
    copy.GetCampaignProgress("main_story")->rewards.FindReward("ghost")->bought = true;
    EXPECT_FALSE(source.GetCampaignProgress("main_story")->IsMissionFinished("story_canada"));
    EXPECT_FALSE(source.GetCampaignProgress("main_story")->rewards.FindReward("ghost")->bought);
    EXPECT_EQ(source.GetCampaignNames(), copy.GetCampaignNames());

    // A campaign reset: a fresh record assigned over the old one.
    SingleCampaignProgress& story = *copy.GetCampaignProgress("main_story");
    story = SingleCampaignProgress();
    EXPECT_TRUE(story.missionsProgress.empty());
    EXPECT_EQ("NO_MISSION_IN_PROGRESS", story.missionInProgress);
    EXPECT_EQ(3u, story.statistics.GameStatistics.size());
}

// The story campaign and its patch, a survival campaign and a campaign of
// user content in the databases.
class CampaignUpdateTest : public CampaignDbFixture
{
protected:
    void SetUp() override
    {
        CampaignDbFixture::SetUp();
        CampaignFlow story;
        story.campaign_name = "main_story";
        AddMission(story, "A", 1, 10, "tower_old");
        AddMission(story, "B", 2, 20);
        AddReward<Tarvik::TowerUnlock>(story.rewards.tower, "tower_old", 3);
        story.rewards.reward_points = 5;
        m_campaigns->AddCampaign(story);

        CampaignFlow patch;
        patch.campaign_name = "main_story";
        AddMission(patch, "A", 100, 1000, "tower_new");
        AddMission(patch, "B", 200, 2000);
        AddMission(patch, "C", 300, 3000);
        AddReward<Tarvik::TowerUnlock>(patch.rewards.tower, "tower_new", 3);
        AddReward<Tarvik::FasterGhost>(patch.rewards.player, "ghost", 7);
        AddReward<Tarvik::LongerLaserFence>(patch.rewards.core, "fence", 9, true);
        patch.rewards.reward_points = 50;
        patch.rewards.skill_reward_points = 60;
        m_patches->AddPatch(patch);

        CampaignFlow survival;
        survival.campaign_name = "main_survival";
        AddMission(survival, "S1", 0, 0);
        m_campaigns->AddCampaign(survival);

        CampaignFlow mine;
        mine.campaign_name = "my_campaign";
        mine.is_user_content = true;
        AddMission(mine, "M1", 0, 0);
        m_campaigns->AddCampaign(mine);
    }

    // A saved story record from before the patch: A finished, tower bought.
    void SaveOldStory(CampaignsProgress& progress)
    {
        SingleCampaignProgress& story = progress.AddCampaign("main_story");
        story.InitFromCampaign(*m_campaigns->FindFlow("main_story"));
        story.MarkMissionFinished("A");
        story.rewards.SetRewardUnlocked("tower_old", true);
        story.rewards.reward_points = 4;
        story.SetMissionInProgress("B");
        story.difficulty = "hard";
    }
};

TEST_F(CampaignUpdateTest, EveryCampaignGetsProgressUnderItsKindOfName)
{
    CampaignsProgress progress;
    progress.UpdateFromCampaignsDb();
    EXPECT_EQ((Names{"main_story", "main_survival"}), progress.GetOfficialCampaignNames());
    EXPECT_EQ((Names{"my_campaign"}), progress.GetUserCampaignNames());
    // Made from the unpatched campaign, then patched at once.
    const SingleCampaignProgress* story = progress.GetCampaignProgress("main_story");
    ASSERT_NE(nullptr, story);
    EXPECT_EQ("A- B- C- ", Finished(*story));
    EXPECT_EQ("PATCH_VER_1.1", story->GetPatchVersion());
    EXPECT_EQ(50, story->rewards.reward_points);
    EXPECT_EQ(60, story->rewards.skill_reward_points);
    EXPECT_TRUE(story->rewards.FindReward("fence")->bought);
    const SingleCampaignProgress* survival = progress.GetCampaignProgress("main_survival");
    EXPECT_EQ("S1- ", Finished(*survival));
    EXPECT_EQ("PATCH_VER_DEFAULT", survival->GetPatchVersion());
}

TEST_F(CampaignUpdateTest, OnlySurvivalCampaignsGainNewMissions)
{
    CampaignsProgress progress;
    progress.UpdateFromCampaignsDb();
    progress.GetCampaignProgress("main_survival")->MarkMissionFinished("S1");
    CampaignFlow more;
    more.campaign_name = "main_survival";
    AddMission(more, "S2", 0, 0);
    m_campaigns->AddCampaign(more);
    CampaignFlow mineMore;
    mineMore.campaign_name = "my_campaign";
    mineMore.is_user_content = true;
    AddMission(mineMore, "M2", 0, 0);
    m_campaigns->AddCampaign(mineMore);

    LogCapture logs;
    progress.UpdateFromCampaignsDb();
    EXPECT_EQ("S1+ S2- ", Finished(*progress.GetCampaignProgress("main_survival")));
    EXPECT_EQ("M1- ", Finished(*progress.GetCampaignProgress("my_campaign")));
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos,
              text.find("New mission in campaign : main_survival. Adding new mission : S2"));
    EXPECT_NE(std::string::npos, text.find("Campaign is already patched : main_story"));
}

TEST_F(CampaignUpdateTest, APatchKeepsWhatThePlayerFinishedAndBought)
{
    CampaignsProgress progress;
    SaveOldStory(progress);
    SingleCampaignProgress& story = *progress.GetCampaignProgress("main_story");
    // Bought before the patch: one the patch still has (a tower unlock, paid
    // from reward points), an upgrade (paid from skill points), one bought
    // by default, and one the patch dropped.
    AddReward<Tarvik::TowerUnlock>(story.rewards.tower, "tower_new", 3, true);
    AddReward<Tarvik::FasterGhost>(story.rewards.player, "ghost", 7, true);
    AddReward<Tarvik::LongerLaserFence>(story.rewards.core, "fence", 9, true);
    story.rewards.FindReward("tower_old")->bought = true;
    story.AddMissionProgress("dropped", true);
    Tarvik::Statistics played("A");
    story.statistics.UpdateStatistics({&played}, played);

    LogCapture logs;
    progress.UpdateFromCampaignsDb();
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos, text.find("Checking patch status for the campaign : main_story"));
    EXPECT_NE(std::string::npos, text.find("Patching campaign : main_story"));
    // "dropped" and "tower_old" are gone from the patch.
    size_t errors = 0;
    for (size_t at = text.find("Critical error when patching old save!!!"); at != std::string::npos;
         at = text.find("Critical error when patching old save!!!", at + 1))
        ++errors;
    EXPECT_EQ(2u, errors);

    EXPECT_EQ("A+ B- C- ", Finished(story));
    EXPECT_TRUE(story.rewards.FindReward("tower_new")->unlocked);
    EXPECT_TRUE(story.rewards.FindReward("tower_new")->bought);
    EXPECT_TRUE(story.rewards.FindReward("ghost")->bought);
    EXPECT_TRUE(story.rewards.FindReward("fence")->bought);
    EXPECT_EQ(nullptr, story.rewards.FindReward("tower_old"));
    // 50 + A's 100 - the tower's 3; 60 + A's 1000 - the ghost's 7.
    EXPECT_EQ(147, story.rewards.reward_points);
    EXPECT_EQ(1053, story.rewards.skill_reward_points);
    EXPECT_EQ("PATCH_VER_1.1", story.GetPatchVersion());
    EXPECT_EQ("main_story", story.GetCampaignName());
    EXPECT_EQ("B", story.missionInProgress);
    EXPECT_EQ("hard", story.difficulty);
    EXPECT_EQ(2u, story.statistics.GameStatistics.size());

    // A second run changes nothing.
    const std::string before = Written(progress, "main_story");
    progress.UpdateFromCampaignsDb();
    EXPECT_EQ(before, Written(progress, "main_story"));
}

TEST_F(CampaignUpdateTest, AResetRecordIsPatchedAgainAndLogsNeedTheSwitch)
{
    CampaignsProgress progress;
    SaveOldStory(progress);
    progress.UpdateFromCampaignsDb();
    SingleCampaignProgress& story = *progress.GetCampaignProgress("main_story");
    // The reset builds the record from the campaign as it is found (the
    // patch), at the default patch level.
    SingleCampaignProgress fresh;
    fresh.InitFromCampaign(*m_campaigns->GetCampaignFlow("main_story"));
    story = fresh;
    EXPECT_EQ("PATCH_VER_DEFAULT", story.GetPatchVersion());

    const bool logs = Varn::enable_logs;
    Varn::enable_logs = false;
    testing::internal::CaptureStdout();
    progress.UpdateFromCampaignsDb();
    const std::string quiet = testing::internal::GetCapturedStdout();
    Varn::enable_logs = logs;
    EXPECT_EQ("", quiet);
    EXPECT_EQ("A- B- C- ", Finished(story));
    EXPECT_EQ("PATCH_VER_1.1", story.GetPatchVersion());
    EXPECT_EQ(50, story.rewards.reward_points);
    EXPECT_EQ(60, story.rewards.skill_reward_points);
    EXPECT_FALSE(story.rewards.FindReward("ghost")->bought);
    EXPECT_TRUE(story.rewards.FindReward("fence")->bought);
}

// A start without sign-in plays its mission in the story as the installed
// campaigns have it: the dummy's story record holds the patched campaign's
// rewards (the spaceship looks its upgrades up there), and the other
// campaigns are there too.
TEST_F(CampaignUpdateTest, DummyPlayersStartWithTheInstalledCampaigns)
{
    Tarvik::EnterGameplayStateMsg message(Tarvik::MissionUrl("B"));
    message.AddDummyPlayers(2);
    Tarvik::PlayerInfoCollection& players = message.m_players.Lock();
    const Tarvik::PlayerInfo* lead = players.GetLeadingPlayer();
    ASSERT_NE(nullptr, lead);
    EXPECT_EQ("dummyPlayer0", lead->GetUserId());
    EXPECT_EQ("main_story", lead->GetCurrentCampaignName());
    EXPECT_EQ("B", lead->GetCurrentMissionName());
    const SingleCampaignProgress* story = lead->GetCampaignProgress("main_story");
    ASSERT_NE(nullptr, story);
    EXPECT_EQ("B", story->missionInProgress);
    EXPECT_EQ("PATCH_VER_1.1", story->GetPatchVersion());
    EXPECT_EQ("A- B- C- ", Finished(*story));
    ASSERT_NE(nullptr, story->rewards.FindReward("ghost"));
    EXPECT_FALSE(story->rewards.FindReward("ghost")->bought);
    EXPECT_TRUE(story->rewards.FindReward("fence")->bought);
    EXPECT_NE(nullptr, lead->GetCampaignProgress("main_survival"));
    EXPECT_TRUE(message.m_carriesPlayers);
    message.m_players.Unlock();
}
} // namespace
