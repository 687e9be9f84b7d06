// labels: unit
// The developer's start at a chosen mission: the leading player's progress
// of the named campaign is rewritten up to that mission, and nothing else.
#include "SignInSupport.h"

#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/OwnedRecords.h"

namespace
{
using SignInTest::SignInFixture;
using Tarvik::PlayerInfo;
using Tarvik::SingleCampaignProgress;

const char* const MISSIONS[] = {"A", "B", "C", "D"};
// Points of A, B, C and D: a distinct bit each, so a total names its missions.
const uint16_t POINTS[] = {1, 2, 4, 8};

class CampaignPresetTest : public SignInFixture
{
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        m_campaigns = Tarvik::CampaignsDb::CreateInstance();
        // story: A -> B -> C -> D, each mission unlocking reward "r" + its name.
        Tarvik::CampaignFlow flow;
        flow.campaign_name = "story";
        for (size_t i = 0; i < 4; ++i)
        {
            Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
            flow.MissionInfos.push_back(rule);
            rule->name = MISSIONS[i];
            if (i > 0)
                rule->mission_requirement.push_back(MISSIONS[i - 1]);
            if (i + 1 < 4)
                rule->next_mission.push_back(MISSIONS[i + 1]);
            Varn::SharedPtr<Tarvik::RewardInfo> reward = Varn::MakeShared<Tarvik::RewardInfo>();
            reward->name = Varn::UtfString("r") + MISSIONS[i];
            rule->RewardsInfo.push_back(reward);
            rule->reward_points = static_cast<int16_t>(POINTS[i]);
            rule->skill_reward_points = static_cast<int16_t>(POINTS[i] * 16);
        }
        m_campaigns->SetCampaignFlow(flow);
        m_state = MakeState(false);
    }
    void TearDown() override
    {
        m_state.reset();
        Tarvik::CampaignsDb::DestroyInstance();
        SignInFixture::TearDown();
    }

    // A leading player in campaign "other" with progress records of both
    // campaigns: D finished (its points counted), every reward locked.
    void AddPlayer(bool withStoryRecord)
    {
        Varn::User user;
        user.id = "preset_user";
        user.controllers.push_back(Varn::ControllerId::Keyboard());
        PlayerInfo player(user, true);
        player.SetCurrentCampaignName("other");
        for (const char* campaign : {"story", "other"})
        {
            if (!withStoryRecord && Varn::UtfString(campaign) == "story")
                continue;
            SingleCampaignProgress& progress = player.GetCampaignsProgress().AddCampaign(campaign);
            for (const char* mission : MISSIONS)
            {
                progress.AddMissionProgress(mission, false);
                Tarvik::BaseReward* reward = Tarvik::NewReward<Tarvik::CoreWeapon>();
                reward->name = Varn::UtfString("r") + mission;
                progress.rewards.core.Add(reward);
            }
            progress.MarkMissionFinished("D");
            progress.rewards.reward_points = static_cast<int16_t>(POINTS[3]);
            progress.rewards.skill_reward_points = static_cast<int16_t>(POINTS[3] * 16);
        }
        m_players.Lock();
        m_players.Clear();
        m_players.AddPlayer(player);
        m_players.Unlock();
    }
    const SingleCampaignProgress* Progress(const char* campaign, PlayerInfo& holder)
    {
        m_players.Lock();
        holder = *m_players.GetLeadingPlayer();
        m_players.Unlock();
        return holder.GetCampaignProgress(campaign);
    }
    // "1100" for A and B finished; the rewards likewise.
    static std::string Finished(const SingleCampaignProgress& progress)
    {
        std::string flags;
        for (const char* mission : MISSIONS)
            flags += progress.IsMissionFinished(mission) ? '1' : '0';
        return flags;
    }
    static std::string Unlocked(const SingleCampaignProgress& progress)
    {
        std::string flags;
        for (const Tarvik::BaseReward* reward : progress.rewards.core.Upgrades)
            flags += reward->unlocked ? '1' : '0';
        return flags;
    }

    Tarvik::CampaignsDb* m_campaigns = nullptr;
    std::unique_ptr<SignInTest::SteppedSignInState> m_state;
};

TEST_F(CampaignPresetTest, MissionsBeforeTheChosenOneAreFinishedAndTheRestAreNot)
{
    struct Case
    {
        const char* chosen;
        const char* finished;
        const char* unlocked;
        uint16_t points;
    };
    const Case cases[] = {
        // The rule leading to C (B) unlocks its rewards; C's own are locked;
        // D's points are taken back.
        {"C", "1100", "1100", 1 + 2},
        {"B", "1000", "1000", 1},
        // Nothing leads to the first mission: everything counts as played.
        {"A", "1111", "1111", 1 + 2 + 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        AddPlayer(true);
        m_config->Set("campaign_name", "story");
        m_config->Set("campaign_mission_name", c.chosen);
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE(run == 0 ? "first run" : "second run changes nothing");
            m_state->ApplyDeveloperCampaignStart();
            PlayerInfo holder;
            const SingleCampaignProgress* story = Progress("story", holder);
            ASSERT_NE(nullptr, story);
            EXPECT_EQ(c.finished, Finished(*story));
            EXPECT_EQ(c.unlocked, Unlocked(*story));
            // D was finished before and counted: choosing A keeps it and adds
            // A, B and C; otherwise D's points go.
            const uint16_t expected = Varn::UtfString(c.chosen) == "A" ? uint16_t(c.points + 8) : c.points;
            EXPECT_EQ(expected, story->rewards.reward_points);
            EXPECT_EQ(expected * 16, story->rewards.skill_reward_points);
        }
    }
}

TEST_F(CampaignPresetTest, OnlyTheNamedCampaignsRecordChanges)
{
    AddPlayer(true);
    m_config->Set("campaign_name", "story");
    m_config->Set("campaign_mission_name", "C");
    m_state->ApplyDeveloperCampaignStart();
    PlayerInfo holder;
    const SingleCampaignProgress* other = Progress("other", holder);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ("0001", Finished(*other)) << "the player's current campaign is another one";
    EXPECT_EQ("0000", Unlocked(*other));
    EXPECT_EQ(8, other->rewards.reward_points);
    EXPECT_EQ("1100", Finished(*Progress("story", holder)));
}

TEST_F(CampaignPresetTest, WithoutWhatItNeedsNothingChanges)
{
    struct Case
    {
        const char* label;
        const char* campaign;
        const char* mission;
        bool storyRecord;
    };
    const Case cases[] = {
        {"no mission key", "story", nullptr, true},
        {"no campaign key", nullptr, "C", true},
        {"an unknown campaign", "nowhere", "C", true},
        {"a mission the campaign lacks", "story", "Z", true},
        {"a player without a record of the campaign", "story", "C", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        m_config->Clear();
        if (c.campaign != nullptr)
            m_config->Set("campaign_name", c.campaign);
        if (c.mission != nullptr)
            m_config->Set("campaign_mission_name", c.mission);
        AddPlayer(c.storyRecord);
        m_state->ApplyDeveloperCampaignStart();
        PlayerInfo holder;
        const SingleCampaignProgress* story = Progress("story", holder);
        EXPECT_EQ(c.storyRecord, story != nullptr) << "no record is made";
        if (story != nullptr)
        {
            EXPECT_EQ("0001", Finished(*story));
            EXPECT_EQ(8, story->rewards.reward_points);
        }
        EXPECT_EQ("0001", Finished(*Progress("other", holder)));
    }
}

TEST_F(CampaignPresetTest, AMissionWithoutAProgressEntryEarnsNoPointsOnAnyRun)
{
    AddPlayer(true);
    m_players.Lock();
    PlayerInfo player = *m_players.GetLeadingPlayer();
    SingleCampaignProgress* story = player.GetCampaignProgress("story");
    // B was never played: it has no entry. The progress owns its entries.
    Varn::Vector<Tarvik::MissionProgress*> unplayed{story->missionsProgress[1]};
    story->missionsProgress.erase(story->missionsProgress.begin() + 1);
    Tarvik::DestroyOwned(unplayed);
    m_players.UpdatePlayer(player);
    m_players.Unlock();
    m_config->Set("campaign_name", "story");
    m_config->Set("campaign_mission_name", "C");
    for (int run = 0; run < 2; ++run)
    {
        m_state->ApplyDeveloperCampaignStart();
        PlayerInfo holder;
        EXPECT_EQ(1, Progress("story", holder)->rewards.reward_points) << "A's only, run " << run;
    }
}

TEST(CampaignFlowTest, PlayOrderIsBreadthFirstAndACircleEnds)
{
    Tarvik::CampaignFlow flow;
    auto add = [&flow](const char* name, Varn::Vector<Varn::UtfString> next, bool first)
    {
        Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
        flow.MissionInfos.push_back(rule);
        rule->name = name;
        rule->next_mission = next;
        if (!first)
            rule->mission_requirement.push_back("x");
    };
    add("B", {"D"}, false);
    add("A", {"B", "C", "missing"}, true);
    add("C", {"E"}, false);
    add("D", {}, false);
    add("E", {}, false);
    std::string order;
    for (const Tarvik::MissionRule* rule : flow.GetMissionsInOrder())
        order += rule->name.c_str();
    EXPECT_EQ("ABCDE", order);

    flow.MissionInfos[3]->next_mission.push_back("A");
    EXPECT_FALSE(flow.GetMissionsInOrder().empty()) << "the walk of a circle ends";
}
} // namespace
