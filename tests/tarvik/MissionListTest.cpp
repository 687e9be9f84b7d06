// labels: unit
// The mission list of a campaign: entries in play order with their globe
// positions and points, the enemies read from each map's flow (formations,
// civilians, air transports, survival maps, missing files, flows without a
// "default" start, links that lead round), the placeholder entries, a
// second load of the same campaign, and the parallel read groups for 1, 4
// and 16 threads giving the same list.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/MapData.h"
#include "tarvik/MenuHarness.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentRecords.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Tarvik::MissionListEntry;
using Tarvik::MissionListManager;

std::string Units(const Varn::Vector<Tarvik::MissionUnitInfo>& units)
{
    std::string out;
    for (const Tarvik::MissionUnitInfo& info : units)
        out += std::string(out.empty() ? "" : " ") + info.unit.GetString() + "x" + std::to_string(info.count);
    return out;
}

class MissionListTest : public ::testing::Test
{
protected:
    // The campaign's globe points are math records.
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
    void SetUp() override
    {
        Tarvik::TarvikApp::SetDataVersion("1");
        m_data.reset(new VarnTest::MapData("MissionListTest", VarnTest::MenuFixturePath("menu")));
        Tarvik::CampaignsDb::CreateInstance();
        for (const char* file : {"menu/globe_tour.campaign", "menu/side_trip.campaign"})
        {
            Varn::MemoryStream stream;
            VarnTest::FillMenuStream(stream, VarnTest::ReadMenuFixture(file));
            Tarvik::CampaignFlow flow;
            ASSERT_TRUE(Tarvik::ReadCampaignFile(stream, file, flow));
            ASSERT_TRUE(Tarvik::CampaignsDb::Instance()->AddCampaign(flow));
        }
        Tarvik::FormationDb::CreateInstance()->Add(Varn::MakeShared<Tarvik::FormationDef>(
            "wedge", Varn::Vector<Varn::Math::Vector2<float>>(5, Varn::Math::Vector2<float>(0.0f, 0.0f))));
        m_blueprints = new Varn::EntityBlueprints();
        Varn::MemoryStream units;
        VarnTest::FillMenuStream(units, VarnTest::ReadMenuFixture("menu/units.ent"));
        ASSERT_TRUE(m_blueprints->LoadStream(units));
    }
    void TearDown() override
    {
        Tarvik::FormationDb::DestroyInstance();
        Tarvik::CampaignsDb::DestroyInstance();
        m_data.reset();
    }

    // The list of the campaign read with that many threads.
    std::string ReadAll(uint32_t threads, Varn::Vector<size_t>* groups = nullptr)
    {
        MissionListManager missions(m_blueprints.get());
        missions.SetHardwareThreads(threads);
        missions.LoadCampaign("globe_tour");
        missions.WaitUntilLoaded();
        if (groups != nullptr)
            *groups = missions.GetLastGroupSizes();
        std::string out;
        for (size_t i = 0; i < missions.GetCount(); ++i)
        {
            const MissionListEntry& entry = missions.GetEntry(i);
            out += std::string(entry.GetMissionName().c_str()) + ": [" + Units(entry.m_groundUnits) + "] [" + Units(entry.m_airUnits) +
                   "]" + (entry.m_survival != 0 ? " survival" : "") + "\n";
        }
        return out;
    }

    VarnTest::HeadlessOgre m_ogre;
    std::unique_ptr<VarnTest::MapData> m_data;
    Varn::IntrusivePtr<Varn::EntityBlueprints> m_blueprints;
};

TEST_F(MissionListTest, EntriesFollowThePlayOrderWithTheirGlobePositionsAndPoints)
{
    MissionListManager missions(m_blueprints.get());
    missions.LoadCampaign("globe_tour");
    missions.WaitUntilLoaded();
    ASSERT_EQ(missions.GetCount(), 6u);
    const struct
    {
        const char* name;
        float order;
        float x, y, z;
    } EXPECTED[] = {
        {"m1", 1.0f, 5.01f, 0.0f, 0.0f}, // latitude 0, longitude 0
        {"m2", 2.0f, 0.0f, 0.0f, 5.01f}, // latitude 90
        {"m3", 2.0f, 0.0f, 5.01f, 0.0f}, // longitude 90, the side branch
        {"m4", 3.0f, 2.505f, 2.505f, 3.5426f},
        {"m6", 5.0f, 2.4669f, -4.2729f, 0.8700f}, // a requirement the campaign lacks
        {"m5", 4.0f, -2.1694f, 3.7575f, -2.505f}, // the requirement cycle, reached last
    };
    for (size_t i = 0; i < 6; ++i)
    {
        const MissionListEntry& entry = missions.GetEntry(i);
        SCOPED_TRACE(EXPECTED[i].name);
        EXPECT_EQ(entry.GetMissionName(), EXPECTED[i].name);
        EXPECT_EQ(std::string(entry.m_mapPath.c_str()), std::string("maps/") + EXPECTED[i].name + "/game/" + EXPECTED[i].name);
        EXPECT_EQ(entry.m_order, EXPECTED[i].order);
        EXPECT_NEAR(entry.m_globePosition.x, EXPECTED[i].x, 1e-3f);
        EXPECT_NEAR(entry.m_globePosition.y, EXPECTED[i].y, 1e-3f);
        EXPECT_NEAR(entry.m_globePosition.z, EXPECTED[i].z, 1e-3f);
        EXPECT_EQ(entry.m_locked, 0);
    }
    EXPECT_EQ(missions.GetEntry(0).m_technologyPoints, 4.0f);
    EXPECT_EQ(missions.GetEntry(0).m_skillPoints, 2.0f);
    EXPECT_EQ(&missions.FindEntry("m3"), &missions.GetEntry(2));
}

TEST_F(MissionListTest, EnemiesAreCountedFromTheWavesTheFlowReaches)
{
    LogCapture log;
    const std::string list = ReadAll(4);
    // Ground and air lists by health: light 20, tank 100, the healthless
    // unit last; fighters 50 before the carrier 300. Tanks: a wedge of five
    // twice, three single ones and one more in the second wave. The
    // carrier brings the three light units it drops.
    EXPECT_EQ(list, "m1: [unit_lightx4 unit_tankx14 unit_plainx1] [air_fighterx2 air_carrierx3]\n"
                    "m2: [] [] survival\n"
                    "m3: [unit_lightx2] []\n"
                    "m4: [] []\n"
                    "m6: [unit_lightx6] []\n"
                    "m5: [] [air_fighterx2]\n");
    const std::string text = log.Take();
    EXPECT_NE(text.find("No logic file in map! Path: maps/m4/game/m4.logic"), std::string::npos);
    EXPECT_NE(text.find("No startpoint default in map: maps/m3/game/m3"), std::string::npos);
    EXPECT_NE(text.find("No health comp in entity: unit_plain"), std::string::npos);
    EXPECT_EQ(text.find("civilian"), std::string::npos);
}

TEST_F(MissionListTest, ReadGroupsOfEveryThreadCountGiveTheSameList)
{
    const struct
    {
        uint32_t threads;
        std::vector<size_t> groups;
    } CASES[] = {
        {1, {6}},
        {4, {3, 3}},
        {16, {1, 1, 1, 1, 1, 1}},
    };
    const std::string reference = ReadAll(1);
    for (const auto& c : CASES)
    {
        SCOPED_TRACE(c.threads);
        Varn::Vector<size_t> groups;
        EXPECT_EQ(ReadAll(c.threads, &groups), reference);
        EXPECT_EQ(std::vector<size_t>(groups.begin(), groups.end()), c.groups);
    }
    // 30 missions: one group, two of fifteen, ten of three; the first
    // groups take the remainder.
    const auto sizes = [](size_t count, uint32_t threads)
    {
        const Varn::Vector<size_t> found = MissionListManager::ReadGroupSizes(count, threads);
        return std::vector<size_t>(found.begin(), found.end());
    };
    EXPECT_EQ(sizes(30, 1), std::vector<size_t>{30});
    EXPECT_EQ(sizes(30, 4), (std::vector<size_t>{15, 15}));
    EXPECT_EQ(sizes(30, 16), std::vector<size_t>(10, 3));
    EXPECT_EQ(sizes(7, 8), (std::vector<size_t>{2, 2, 2, 1}));
    EXPECT_EQ(sizes(0, 8), std::vector<size_t>{});
    EXPECT_EQ(sizes(5, 0), std::vector<size_t>{5});
}

TEST_F(MissionListTest, PlaceholdersAndASecondLoadOfTheSameCampaign)
{
    MissionListManager missions(m_blueprints.get());
    for (MissionListEntry* placeholder : {&missions.GetEntry(0), &missions.FindEntry("m1")})
    {
        EXPECT_EQ(placeholder->m_mapPath, "error");
        EXPECT_EQ(placeholder->m_order, -1.0f);
        EXPECT_TRUE(placeholder->m_groundUnits.empty());
    }
    // The two placeholders are apart, and each keeps what is written into it.
    EXPECT_NE(&missions.GetEntry(7), &missions.FindEntry("nowhere"));
    missions.FindEntry("nowhere").m_locked = 1;
    EXPECT_EQ(missions.FindEntry("elsewhere").m_locked, 1);

    missions.LoadCampaign("globe_tour");
    missions.WaitUntilLoaded();
    missions.GetEntry(0).m_locked = 1;
    EXPECT_EQ(missions.GetEntry(6).m_mapPath, "error");
    missions.LoadCampaign("globe_tour");
    missions.WaitUntilLoaded();
    EXPECT_EQ(missions.GetEntry(0).m_locked, 1);

    missions.LoadCampaign("side_trip");
    missions.WaitUntilLoaded();
    EXPECT_EQ(missions.GetCount(), 2u);
    EXPECT_EQ(missions.GetEntry(0).m_locked, 0);
    missions.LoadCampaign("no_such_campaign");
    missions.WaitUntilLoaded();
    EXPECT_EQ(missions.GetCount(), 0u);
}
} // namespace
