// labels: unit
// The scene parameters a mission starts with: from a saved game's entries or
// from the level's ".game" file in the maps folder of the data version.
#include <gtest/gtest.h>

#include "support/MapData.h"
#include "support/RecordSerialization.h"

#include "tarvik/app/ListenServerState.h"
#include "tarvik/gameplay/SceneParams.h"

#include "varn/base/Errors.h"
#include "varn/entity/component/ComponentRecords.h"

#include <string>

namespace
{
using Tarvik::ListenServerState;
using Tarvik::MissionUrl;
using Tarvik::SceneParams;
using SceneParamsResult = Tarvik::ListenServerState::SceneParamsResult;
using VarnTest::MapData;

using Aabb = SceneParams::Aabb;
using Vec3 = Varn::Math::Vector3<float>;

// A level's scene file naming the folder it lies in, with its own "default"
// camera limits and a current box that loading replaces by them.
std::string LevelText(const char* sky, float defaultHalf)
{
    SceneParams params;
    params.m_skyBox = sky;
    params.m_cameraLimits[Varn::IdString("default")] = Aabb(Vec3(0, 0, 0), Vec3(defaultHalf, defaultHalf, 1));
    params.m_currentCameraLimits = Aabb(Vec3(5, 5, 5), Vec3(1, 1, 1));
    return VarnTest::WriteText(params);
}

class SceneParamsLoadTest : public testing::Test
{
protected:
    // The math records of the scene parameters, as the game registers them at start-up.
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }

    void SetUp() override
    {
        m_logs = Varn::enable_logs;
        Varn::enable_logs = true;
        MapData::SetDataVersion("3");
    }
    void TearDown() override { Varn::enable_logs = m_logs; }

    SceneParamsResult Load(const MissionUrl& url, ListenServerState::SaveEntries entries = {})
    {
        return ListenServerState::LoadSceneParams(url, entries);
    }

    static MissionUrl FromSave()
    {
        MissionUrl url("m", "story");
        url.SetFromSave(true);
        return url;
    }

    VarnTest::HeadlessOgre m_ogre;
    MapData m_data{"SceneParamsLoad"};
    bool m_logs = false;
};

TEST_F(SceneParamsLoadTest, TheLevelFileComesFromTheNewestVersionedFolderThatHoldsIt)
{
    m_data.Write("maps/m/game/m.game", LevelText("plain", 10));
    m_data.Write("maps_2/m/game/m.game", LevelText("two", 20));
    m_data.Write("maps_4/m/game/m.game", LevelText("four", 40));
    m_data.Write("maps_3/other/game/other.game", LevelText("other", 30));

    const struct
    {
        const char* version;
        const char* sky;
        float half;
    } cases[] = {{"3", "two", 20},     {"2", "two", 20},    {"1", "plain", 10}, {"0", "plain", 10},
                 {"abc", "plain", 10}, {"-2", "plain", 10}, {"5", "four", 40}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        MapData::SetDataVersion(c.version);
        const SceneParamsResult result = Load(MissionUrl("m"));
        EXPECT_EQ(c.sky, result.m_sceneParams.m_skyBox);
        EXPECT_EQ(c.version, result.m_version);
        // The "default" limits become the current ones.
        EXPECT_EQ(Vec3(c.half, c.half, 1), result.m_sceneParams.m_currentCameraLimits.halfExtent);
    }
}

TEST_F(SceneParamsLoadTest, ASavedGameKeepsItsSceneParamsItsLimitsAndItsVersionText)
{
    m_data.Write("maps_2/m/game/m.game", LevelText("level", 20));
    SceneParams saved;
    saved.m_skyBox = "saved";
    saved.m_currentCameraLimits = Aabb(Vec3(7, 7, 7), Vec3(2, 2, 2));
    const std::string savedText = VarnTest::WriteText(saved);

    const struct
    {
        const char* what;
        bool withVersion;
        const char* expectedVersion;
    } cases[] = {{"with version", true, "2\n"}, {"without version", false, "0"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ListenServerState::SaveEntries entries;
        MapData::AddEntry(entries, "story.game", savedText);
        if (c.withVersion)
            MapData::AddEntry(entries, "version", "2\n", false);
        const SceneParamsResult result = Load(FromSave(), entries);
        EXPECT_EQ("saved", result.m_sceneParams.m_skyBox);
        EXPECT_EQ(Vec3(7, 7, 7), result.m_sceneParams.m_currentCameraLimits.center);
        EXPECT_EQ(c.expectedVersion, result.m_version);
    }
}

TEST_F(SceneParamsLoadTest, ASaveWithoutItsGameEntryStartsLikeANewGame)
{
    m_data.Write("maps_2/m/game/m.game", LevelText("level", 20));
    ListenServerState::SaveEntries entries;
    SceneParams other;
    MapData::AddEntry(entries, "version", "1", false);
    MapData::AddEntry(entries, "other_campaign.game", VarnTest::WriteText(other));
    const SceneParamsResult result = Load(FromSave(), entries);
    EXPECT_EQ("level", result.m_sceneParams.m_skyBox);
    EXPECT_EQ("3", result.m_version);
    EXPECT_EQ(Vec3(20, 20, 1), result.m_sceneParams.m_currentCameraLimits.halfExtent);
    // Nothing but the saved bytes of the entries is touched.
    EXPECT_EQ(2u, entries.size());
}

TEST_F(SceneParamsLoadTest, ACorruptGameEntryIsLoggedAndTheLevelFileIsUsed)
{
    m_data.Write("maps_2/m/game/m.game", LevelText("level", 20));
    SceneParams saved;
    saved.m_skyBox = "saved";
    const std::string good = VarnTest::WriteText(saved);

    const struct
    {
        const char* what;
        std::string bytes;
        bool compressed;
    } cases[] = {
        {"cut short", MapData::Compress(good).substr(0, MapData::Compress(good).size() / 2), false},
        {"bad field text", "SceneParams\n{\n\tsky_box \"half\"\n\tcamera_far_clip \"far\"\n}\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ListenServerState::SaveEntries entries;
        MapData::AddEntry(entries, "story.game", c.bytes, c.compressed);
        MapData::AddEntry(entries, "version", "2", false);
        const std::string before = VarnTest::LogText();
        const SceneParamsResult result = Load(FromSave(), entries);
        EXPECT_NE(std::string::npos,
                  VarnTest::LogSince(before).find("Loading scene params from save entry story.game failed"));
        EXPECT_EQ("level", result.m_sceneParams.m_skyBox);
        EXPECT_EQ(Vec3(20, 20, 1), result.m_sceneParams.m_currentCameraLimits.halfExtent);
        // The version is still the save's: its data was made with it.
        EXPECT_EQ("2", result.m_version);
    }
}

TEST_F(SceneParamsLoadTest, AMissingLevelFileGivesTheDefaultsSilentlyAndABadOneIsLogged)
{
    const std::string before = VarnTest::LogText();
    const SceneParamsResult missing = Load(MissionUrl("nowhere"));
    EXPECT_EQ("", missing.m_sceneParams.m_skyBox);
    EXPECT_EQ(SceneParams::DefaultBounds().halfExtent,
              missing.m_sceneParams.m_currentCameraLimits.halfExtent);
    EXPECT_EQ("", VarnTest::LogSince(before));

    m_data.Write("maps/bad/game/bad.game", "SceneParams\n{\n\tsky_box \"kept\"\n\tlevel_hash \"many\"\n}\n");
    const std::string beforeBad = VarnTest::LogText();
    const SceneParamsResult bad = Load(MissionUrl("bad"));
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(beforeBad).find("Loading scene params maps/bad/game/bad.game failed."));
    EXPECT_EQ("kept", bad.m_sceneParams.m_skyBox);
}

TEST(SceneParamsSampleTest, TheSampleLevelsSceneFileReadsWhole)
{
    Varn::RegisterEntityTypes();
    VarnTest::HeadlessOgre ogre;
    MapData data("SampleScene", MapData::GameData());
    MapData::SetDataVersion("0");
    const std::string before = VarnTest::LogText();
    ListenServerState::SaveEntries none;
    const SceneParamsResult result = ListenServerState::LoadSceneParams(MissionUrl("sample"), none);
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("Loading scene params"));
    EXPECT_EQ("sample", result.m_sceneParams.m_levelName);
    EXPECT_EQ(60.0f, result.m_sceneParams.GetFogParams().m_start);
    EXPECT_EQ(300.0f, result.m_sceneParams.GetFogParams().m_end);
}
} // namespace
