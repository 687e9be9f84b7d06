// labels: unit
// A campaign's statistics travel with its progress: the keeper's records go
// through the campaign streams into a "playerinfo" package on disk and come
// back equal; a damaged stream is a logged failure. A mission save's
// statistics streams read back as they were written.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"

#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/core/stats/Statistics.h"
#include "varn/save/FileBasedSave.h"

#include <string>

namespace
{
using Tarvik::CampaignsProgress;
using Tarvik::SingleCampaignProgress;
using Tarvik::Statistics;

Statistics Played(const char* mission, uint32_t kills, float score)
{
    Statistics record(mission);
    record.AddKill("units/alien/tower_ground_laser", "player/blue/projectiles/player_emp_lvl1", "air_unit",
                   kills);
    record.AddKill("player/blue/ship", "player/blue/projectiles/player_plasma_ball_lvl1", "ground_unit", 1);
    record.AddEvent("units/alien/tower_ground_basic", 2);
    record.AddTowerSold(1);
    record.AddTimeInFighter(30.5f);
    record.AddTimeInGhost(12.25f);
    record.GetBuildingsStatistic().ApplyScoreMultiplier(1.25f);
    record.SetScore(score);
    return record;
}

std::string Text(Varn::NamedMemoryStream* stream)
{
    return stream == nullptr ? std::string() : VarnTest::Contents(*stream);
}

class StatisticsSaveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Tarvik::RegisterStatisticsTypes();
        SingleCampaignProgress& story = m_progress.AddCampaign("main_story");
        const Statistics first = Played("story_south_africa", 3, 120000.0f);
        const Statistics second = Played("story_canada", 5, 90000.0f);
        story.statistics.UpdateStatistics({&first}, first);
        story.statistics.UpdateStatistics({&second}, second);
        m_directory = VarnTest::MakeTempDir("statistics_save") + "/playerinfo";
    }

    // Writes the campaign streams to the package folder and loads them back.
    Varn::SaveResult StoreAndLoad(const CampaignsProgress& progress)
    {
        Varn::SavePackage package;
        EXPECT_TRUE(progress.WriteCampaignStreams(package));
        EXPECT_EQ(Varn::SaveResult::STATUS_SUCCESS,
                  Varn::FileBasedSave::SaveFiles(m_directory.c_str(), package).status);
        return Varn::FileBasedSave::LoadFiles(m_directory.c_str());
    }

    CampaignsProgress m_progress;
    std::string m_directory;
};

TEST_F(StatisticsSaveTest, TheKeeperComesBackFromDiskEqual)
{
    const Varn::SaveResult loaded = StoreAndLoad(m_progress);
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS, loaded.status);

    CampaignsProgress read;
    read.AddOfficialCampaignName("main_story");
    ASSERT_TRUE(read.ReadCampaignStreams(loaded.streams));
    const SingleCampaignProgress* story = read.GetCampaignProgress("main_story");
    ASSERT_NE(nullptr, story);
    const Varn::Vector<Statistics*>& records = story->statistics.GameStatistics;
    ASSERT_EQ(3u, records.size());
    EXPECT_STREQ("global", records[0]->GetName().c_str());
    EXPECT_STREQ("story_south_africa", records[1]->GetName().c_str());
    EXPECT_STREQ("story_canada", records[2]->GetName().c_str());
    const Statistics* global = story->statistics.FindStatistics("global");
    EXPECT_EQ(8u, global->GetKillStatistic().CountKillsOfKind("air_unit"));
    EXPECT_EQ(2u, global->GetKillStatistic().CountKillsBySource("player/blue/ship"));
    EXPECT_EQ(4u, global->GetEventCount("units/alien/tower_ground_basic"));
    EXPECT_EQ(120000.0f, global->GetBuildingsStatistic().score);
    EXPECT_EQ(30.5f, global->GetBuildingsStatistic().time_in_fighter);
    EXPECT_EQ(90000.0f, story->statistics.FindStatistics("story_canada")->GetBuildingsStatistic().score);

    // Equal field by field: the progress read writes the same streams.
    Varn::SavePackage first;
    Varn::SavePackage again;
    ASSERT_TRUE(m_progress.WriteCampaignStreams(first));
    ASSERT_TRUE(read.WriteCampaignStreams(again));
    EXPECT_EQ(Text(Varn::StreamRegistry::Find(first, "main_story")),
              Text(Varn::StreamRegistry::Find(again, "main_story")));
    EXPECT_NE(std::string::npos,
              Text(Varn::StreamRegistry::Find(again, "main_story")).find("CampaignStatistics"));
}

TEST_F(StatisticsSaveTest, ADamagedStreamIsALoggedFailure)
{
    Varn::SaveResult loaded = StoreAndLoad(m_progress);
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS, loaded.status);
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::Find(loaded.streams, "main_story");
    ASSERT_NE(nullptr, stream);
    // Cut in the middle of the keeper: the braces no longer close.
    std::string text = Text(stream);
    const size_t cut = text.find("GameStatistics");
    ASSERT_NE(std::string::npos, cut);
    text.resize(cut + 30);
    stream->Clear();
    VarnTest::Fill(*stream, text);

    CampaignsProgress read;
    read.AddOfficialCampaignName("main_story");
    LogCapture logs;
    EXPECT_FALSE(read.ReadCampaignStreams(loaded.streams));
    EXPECT_NE(std::string::npos, logs.Take().find("main_story")) << "the log names the damaged stream";
}
} // namespace

namespace
{
// A mission save keeps the players' records as ".stats" (the leading
// player's) and "_second.stats" streams.
TEST(StatisticsStreamsTest, OneAndTwoPlayersRecordsRoundTrip)
{
    Tarvik::RegisterStatisticsTypes();
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<Statistics>();
    for (size_t players = 1; players <= 2; ++players)
    {
        SCOPED_TRACE(players);
        Varn::Vector<Statistics> records{Played("story_canada", 4, 700.0f),
                                         Played("story_canada", 1, 200.0f)};
        records.resize(players);
        records[0].AddPlayerDeath(2);
        Varn::SavePackage package;
        const char* const names[] = {"save_1.stats", "save_1_second.stats"};
        for (size_t i = 0; i < players; ++i)
            ASSERT_TRUE(Tarvik::SaveUtils::WriteRecordStream(package, names[i], type, &records[i]));
        EXPECT_EQ(players, package.size());
        for (size_t i = 0; i < players; ++i)
        {
            Statistics read("story_canada");
            ASSERT_TRUE(Tarvik::SaveUtils::ReadRecordStream(package, names[i], type, &read));
            EXPECT_EQ(VarnTest::WriteText(records[i]), VarnTest::WriteText(read));
            EXPECT_EQ(records[i].GetKillStatistic().CountKillsOfKind("air_unit"),
                      read.GetKillStatistic().CountKillsOfKind("air_unit"));
        }
    }
}
} // namespace
