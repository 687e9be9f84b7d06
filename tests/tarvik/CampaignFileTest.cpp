// labels: unit
// Campaign files and patches: the reading rules of the text, the two
// databases with their merge and lookup rules, the missions' leaderboards,
// and the campaigns refused at load.
#include "CampaignSupport.h"
#include "support/LogCapture.h"

#include "tarvik/core/rewards/Rewards.h"

namespace
{
using CampaignTest::CampaignDbFixture;
using CampaignTest::ReadFlow;
using Tarvik::CampaignFlow;
using Tarvik::MissionRule;
using Names = Varn::Vector<Varn::UtfString>;

class CampaignFileTest : public CampaignDbFixture
{
};

TEST_F(CampaignFileTest, TheReadingRulesOfACampaignFile)
{
    ASSERT_TRUE(LoadCampaign("rules.campaign"));
    const CampaignFlow* flow = m_campaigns->GetCampaignFlow("rules");
    ASSERT_NE(nullptr, flow);
    ASSERT_EQ(3u, flow->MissionInfos.size());
    const MissionRule& a = *flow->MissionInfos[0];
    const MissionRule& b = *flow->MissionInfos[1];
    const MissionRule& c = *flow->MissionInfos[2];

    // "|" lists: a split, two bars in a row, a bar at the end, a bar first,
    // an empty value.
    EXPECT_EQ((Names{"B", "C"}), a.next_mission);
    EXPECT_EQ((Names{"D", "", "E"}), b.next_mission);
    EXPECT_EQ((Names{"", "A"}), c.mission_requirement);
    EXPECT_TRUE(c.next_mission.empty());
    EXPECT_EQ("A", b.GetMissionRequirement(0));

    // An empty value keeps the default; missing keys do too.
    EXPECT_EQ("error", a.display_name);
    EXPECT_EQ("Second", b.display_name);
    EXPECT_EQ("error", c.display_name);
    EXPECT_EQ(2, a.reward_points);
    EXPECT_EQ(3, a.skill_reward_points);
    EXPECT_EQ(12.5f, a.attachment_position.x);
    EXPECT_EQ(-40.0f, a.attachment_position.y);
    ASSERT_EQ(1u, a.RewardsInfo.size());
    EXPECT_EQ("tower_laser", a.RewardsInfo[0]->name);
    ASSERT_EQ(1u, a.ThreatInfos.size());
    EXPECT_EQ(3.5f, a.ThreatInfos[0]->threat);

    // The board name is always the campaign's and the mission's.
    EXPECT_EQ("rules_A", a.GetLeaderboardName());
    EXPECT_EQ("rules_C", c.GetLeaderboardName());

    // Rewards named by key and by value read as their kind; a plain reward
    // does not enter the database.
    const Tarvik::CampaignRewards& rewards = flow->rewards;
    ASSERT_EQ(2u, rewards.tower.Upgrades.size());
    EXPECT_STREQ("TowerUnlock", rewards.tower.Upgrades[0]->GetTypeName());
    EXPECT_EQ(4, rewards.tower.Upgrades[0]->price);
    EXPECT_EQ(Tarvik::TowerUnlock::KIND, rewards.tower.Upgrades[1]->GetKind());
    EXPECT_EQ("tower_flak", rewards.tower.Upgrades[1]->name);
    EXPECT_EQ(nullptr, rewards.FindReward("plain"));
    const auto* shield = dynamic_cast<const Tarvik::CoreShieldUpgrade*>(rewards.FindReward("shield"));
    ASSERT_NE(nullptr, shield);
    EXPECT_EQ(250.0f, shield->add_health);
    const auto* regeneration =
        dynamic_cast<const Tarvik::FasterSpaceshipRegeneration*>(rewards.FindReward("regeneration"));
    ASSERT_NE(nullptr, regeneration);
    EXPECT_EQ(0.0f, regeneration->cooldown_modificator);
    EXPECT_EQ(0.5f, regeneration->regeneration_modificator);
    EXPECT_EQ(65535u, rewards.GetRewardPoints());
    EXPECT_EQ(7u, rewards.GetSkillRewardPoints());

    // A Vector3 given in part keeps the rest of its default.
    const Tarvik::StatisticsInfo& info = flow->statisticsInfo;
    EXPECT_EQ(0.5f, info.core_health_score_gradation.x);
    EXPECT_EQ(0.9f, info.core_health_score_gradation.y);
    EXPECT_EQ(1.0f, info.core_health_score_gradation.z);
    EXPECT_EQ(3u, info.death_max_count);
    EXPECT_EQ(150000.0f, info.gold_medal_score);
    // A mission's own parameters: only the first entry counts.
    EXPECT_EQ(90000.0f, flow->GetStatisticsInfo("C").gold_medal_score);
    EXPECT_EQ(150000.0f, flow->GetStatisticsInfo("A").gold_medal_score);
    EXPECT_EQ(150000.0f, flow->GetStatisticsInfo("nowhere").gold_medal_score);
    ASSERT_EQ(1u, flow->AdditionalCoords.size());
    EXPECT_EQ(2.0f, flow->AdditionalCoords[0].y);
}

TEST_F(CampaignFileTest, ListsWriteAsOneValueJoinedByBars)
{
    MissionRule rule;
    rule.next_mission = {"story_canada", "story_peru"};
    const std::string text = VarnTest::WriteText(rule);
    EXPECT_NE(std::string::npos, text.find("next_mission \"story_canada|story_peru\"")) << text;
    MissionRule read;
    ASSERT_TRUE(VarnTest::ReadText(text, read));
    EXPECT_EQ(rule.next_mission, read.next_mission);
}

TEST_F(CampaignFileTest, EmptyFilesAndValuesThatDoNotConvert)
{
    ASSERT_TRUE(LoadCampaign("empty.campaign"));
    const CampaignFlow* unnamed = m_campaigns->GetCampaignFlow("no_name");
    ASSERT_NE(nullptr, unnamed);
    EXPECT_TRUE(unnamed->MissionInfos.empty());
    EXPECT_TRUE(unnamed->rewards.GetRewards(Tarvik::ALL_REWARD_KINDS).empty());
    EXPECT_EQ(5u, unnamed->statisticsInfo.death_max_count);

    // A value that does not convert is logged; the campaign keeps what was
    // read before it.
    LogCapture logs;
    ASSERT_TRUE(LoadCampaign("bad_value.campaign"));
    EXPECT_NE(std::string::npos, logs.Take().find("Serialization error, field name: CampaignFlow"));
    EXPECT_NE(nullptr, m_campaigns->GetCampaignFlow("bad_value"));

    // Malformed text is refused whole.
    CampaignFlow broken;
    LogCapture more;
    EXPECT_FALSE(ReadFlow("CampaignFlow\n{\n\tcampaign_name \"x\"\n", broken));
    EXPECT_NE(std::string::npos, more.Take().find("malformed"));
}

TEST_F(CampaignFileTest, TwoFilesOfOneNameAndPatches)
{
    ASSERT_TRUE(LoadCampaign("story_part1.campaign"));
    ASSERT_TRUE(LoadCampaign("story_part2.campaign"));
    EXPECT_EQ(1u, m_campaigns->GetCount());
    const CampaignFlow* story = m_campaigns->GetCampaignFlow("story");
    ASSERT_NE(nullptr, story);
    ASSERT_EQ(2u, story->MissionInfos.size());
    EXPECT_EQ("first", story->MissionInfos[0]->name);
    EXPECT_EQ("second", story->MissionInfos[1]->name);
    // Everything else comes from the file read last.
    EXPECT_EQ(9, story->rewards.reward_points);

    // The patch replaces the campaign whole wherever it is looked up; a
    // patch alone is no campaign.
    ASSERT_TRUE(LoadPatch("story.campatch"));
    ASSERT_TRUE(LoadPatch("orphan.campatch"));
    const CampaignFlow* patched = m_campaigns->GetCampaignFlow("story");
    ASSERT_NE(nullptr, patched);
    ASSERT_EQ(1u, patched->MissionInfos.size());
    EXPECT_EQ("patched", patched->MissionInfos[0]->name);
    EXPECT_EQ(story, m_campaigns->FindFlow("story"));
    EXPECT_EQ(nullptr, m_campaigns->GetCampaignFlow("orphan"));
    EXPECT_NE(nullptr, Tarvik::CampaignsDb::PatchInstance()->FindFlow("orphan"));
    Tarvik::CampaignsDb::MissionList missions;
    ASSERT_TRUE(m_campaigns->GetCampaignMissions("story", missions));
    EXPECT_EQ((Names{"patched"}), missions);
}

TEST_F(CampaignFileTest, EveryMissionsBoardIsRegisteredOnce)
{
    ASSERT_TRUE(LoadCampaign("story_part1.campaign"));
    ASSERT_TRUE(LoadCampaign("story_part2.campaign"));
    const std::vector<std::string> boards{"story_first 1 Leaderboard.Name.",
                                          "story_second 1 Leaderboard.Name."};
    EXPECT_EQ(boards, m_boards.registered);
    EXPECT_EQ(1, m_boards.GetSorting("story_first"));

    // A campaign file loaded as a patch: the same board names, none
    // registered.
    ASSERT_TRUE(LoadPatch("story_part1.campaign"));
    EXPECT_EQ(boards, m_boards.registered);
    EXPECT_EQ("story_first", m_patches->FindFlow("story")->MissionInfos[0]->GetLeaderboardName());
}

TEST_F(CampaignFileTest, NamesThatCannotNameSavesAndUserContentOverBuiltInCampaigns)
{
    const char* const refused[] = {".", "..", "a/b", "a\\\\b", "../main_story"};
    for (const char* name : refused)
    {
        SCOPED_TRACE(name);
        CampaignFlow flow;
        ASSERT_TRUE(ReadFlow(std::string("CampaignFlow\n{\n\tcampaign_name \"") + name + "\"\n}\n", flow));
        LogCapture logs;
        EXPECT_FALSE(m_campaigns->AddCampaign(flow));
        EXPECT_NE(std::string::npos, logs.Take().find("cannot name the campaign's saves"));
    }
    CampaignFlow unnamed;
    unnamed.campaign_name = "";
    EXPECT_FALSE(m_campaigns->AddCampaign(unnamed));
    CampaignFlow tooLong;
    tooLong.campaign_name = Varn::UtfString(std::string(201, 'x').c_str());
    EXPECT_FALSE(m_campaigns->AddCampaign(tooLong));
    EXPECT_FALSE(m_patches->AddPatch(tooLong));
    CampaignFlow longest;
    longest.campaign_name = Varn::UtfString(std::string(200, 'x').c_str());
    EXPECT_TRUE(m_campaigns->AddCampaign(longest));
    CampaignFlow withNul;
    withNul.campaign_name = Varn::UtfString("a\0b", 3);
    EXPECT_FALSE(m_campaigns->AddCampaign(withNul));

    // User content never merges into a campaign of the game.
    ASSERT_EQ(10u, m_campaigns->GetBuiltInNames().size());
    EXPECT_EQ("main_story", m_campaigns->GetBuiltInNames()[0]);
    EXPECT_EQ("dlc_3_multiplayer", m_campaigns->GetBuiltInNames()[9]);
    CampaignFlow workshop;
    ASSERT_TRUE(
        ReadFlow("CampaignFlow\n{\n\tcampaign_name \"main_story\"\n\tMissionInfos\n\t{\n\t\tMissionRule\n"
                 "\t\t{\n\t\t\tname \"extra\"\n\t\t}\n\t}\n}\n",
                 workshop));
    workshop.is_user_content = true;
    EXPECT_FALSE(m_campaigns->AddCampaign(workshop));
    EXPECT_EQ(nullptr, m_campaigns->GetCampaignFlow("main_story"));
    workshop.campaign_name = "my_campaign";
    EXPECT_TRUE(m_campaigns->AddCampaign(workshop));
    EXPECT_TRUE(m_campaigns->GetCampaignFlow("my_campaign")->is_user_content);
}

TEST_F(CampaignFileTest, MultiplayerCampaignsByTheirNamesParts)
{
    const struct
    {
        const char* name;
        bool multiplayer;
    } cases[] = {{"main_story_multiplayer", true},
                 {"dlc_1_multiplayer", true},
                 {"multiplayer", true},
                 {"main_story", false},
                 {"main_multiplayers", false},
                 {"multiplayer2_x", false}};
    for (const auto& c : cases)
    {
        CampaignFlow flow;
        flow.campaign_name = c.name;
        EXPECT_EQ(c.multiplayer, flow.IsMultiplayer()) << c.name;
    }
}
} // namespace
