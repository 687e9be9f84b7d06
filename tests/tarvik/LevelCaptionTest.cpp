// labels: unit
// The level panel's lines: the mission's name from the first campaign that
// lists it, its description from the map's texts; and every sample level
// of the data has both.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/LevelCaption.h"
#include "tarvik/core/CampaignFlow.h"
#include "varn/UniquePtr.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/Dictionary.h"

#include <string>

namespace
{
class LevelCaptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ownDictionary = Varn::Dictionary::Instance() == nullptr;
        if (m_ownDictionary)
            Varn::Dictionary::CreateInstance();
    }

    void TearDown() override
    {
        if (m_ownDictionary)
            Varn::Dictionary::DestroyInstance();
    }

    static void Load(const std::string& csv, const char* source)
    {
        Varn::MemoryStream stream;
        if (!csv.empty())
            stream.Write(csv.data(), static_cast<int32_t>(csv.size()));
        stream.Seek(0, 0);
        ASSERT_EQ(0, Varn::Dictionary::Instance()->LoadCsv(stream, ";", source)) << source;
        ASSERT_TRUE(Varn::Dictionary::Instance()->SetLanguage("ENGLISH"));
    }

    static void AddMission(Tarvik::CampaignFlow& flow, const char* name, const char* displayName)
    {
        Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
        rule->name = name;
        rule->display_name = displayName;
        flow.MissionInfos.push_back(rule);
    }

    bool m_ownDictionary = false;
};

TEST_F(LevelCaptionTest, TheFirstCampaignThatListsTheMissionNamesItAndTheMapsTextsDescribeIt)
{
    Load("ID;ENGLISH;GERMAN\nraid_description;Tanks from the east.;Panzer von Osten.\n",
         "maps/raid/localizations.csv");
    Tarvik::CampaignFlow story;
    AddMission(story, "raid", "The raid");
    Tarvik::CampaignFlow coop;
    AddMission(coop, "raid", "The raid for two");
    AddMission(coop, "siege", "The siege");

    const struct
    {
        const char* what;
        Varn::Vector<const Tarvik::CampaignFlow*> campaigns;
        const char* mission;
        const char* name;
        const char* description;
    } cases[] = {
        {"the player's campaign first", {&story, &coop}, "raid", "The raid", "Tanks from the east."},
        {"another order", {&coop, &story}, "raid", "The raid for two", "Tanks from the east."},
        {"no campaign of the player", {nullptr, &coop}, "siege", "The siege", ""},
        {"in no campaign", {&story, &coop}, "test_map", "test_map", ""},
        {"no campaigns at all", {}, "raid", "raid", "Tanks from the east."},
    };
    for (const auto& c : cases)
    {
        const Tarvik::LevelCaption caption = Tarvik::FindLevelCaption(c.campaigns, c.mission);
        EXPECT_STREQ(c.name, caption.name.c_str()) << c.what;
        EXPECT_STREQ(c.description, caption.description.c_str()) << c.what;
    }
}

TEST_F(LevelCaptionTest, EverySampleLevelHasADescriptionThatFitsThePanel)
{
    const std::string maps = std::string(VARN_TEST_DATA_DIR) + "/../../data/data/maps/";
    for (const char* level : {"sample", "sample_assault", "sample_range", "sample_side", "sample_story", "sample_survival"})
    {
        const std::string csv = VarnTest::ReadFile(maps + level + "/localizations.csv");
        ASSERT_FALSE(csv.empty()) << level;
        Load(csv, level);
        const Tarvik::LevelCaption caption = Tarvik::FindLevelCaption({}, level);
        EXPECT_FALSE(caption.description.empty()) << level;
        // The panel's line holds about forty characters of its font.
        EXPECT_LE(caption.description.size(), 40u) << level;
    }
}
} // namespace
