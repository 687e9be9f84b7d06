// labels: unit
// The scene parameters record (defaults, copies, reading a level's block)
// and how the render side takes it: fog modes, the two-player fog offset,
// GPU shared parameters and the sky box with its "_big.dds" variant.
#include <gtest/gtest.h>

#include "support/FakeRenderWindow.h"
#include "support/HeadlessOgre.h"
#include "support/NullTextureManager.h"
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/gameplay/SceneParams.h"
#include "tarvik/app/SceneParamsApplication.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/serialization/TextSerializer.h"

#include <OgreCommon.h>
#include <OgreGpuProgramParams.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace
{
using Tarvik::SceneParams;
using Vec3 = Varn::Math::Vector3<float>;
using Vec4 = Varn::Math::Vector4<float>;

class SceneParamsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
};

void ExpectCorners(const SceneParams::Aabb& box, const Vec3& low, const Vec3& high)
{
    EXPECT_EQ(low, box.GetMin());
    EXPECT_EQ(high, box.GetMax());
}

TEST_F(SceneParamsTest, DefaultsAndIndependentCopies)
{
    SceneParams params;
    ExpectCorners(params.m_boundingBox, Vec3(-400, -400, -100), Vec3(400, 400, 125));
    ExpectCorners(params.m_currentCameraLimits, Vec3(-400, -400, -100), Vec3(400, 400, 125));
    ExpectCorners(params.m_terrainLimits, Vec3(-400, -400, -100), Vec3(400, 400, 125));
    EXPECT_TRUE(params.m_shadowLimits.IsEmpty());
    ASSERT_EQ(1u, params.m_cameraLimits.size());
    ExpectCorners(params.GetCameraLimits(Varn::IdString("default")), Vec3(-400, -400, -100),
                  Vec3(400, 400, 125));
    EXPECT_FLOAT_EQ(1.0f, params.GetCameraInitialOrientation().w);
    EXPECT_FLOAT_EQ(0.1f, params.m_cameraNearClip);
    EXPECT_FLOAT_EQ(320.0f, params.m_cameraFarClip);
    EXPECT_FLOAT_EQ(76.0f, params.GetPlayerCameraOffset());
    EXPECT_FLOAT_EQ(100.0f, params.GetSplitScreenPlayerCameraOffset());
    EXPECT_EQ(Vec4(0.1f, 0.2f, 0.1f, 0.1f), params.GetWaterParams().m_color);
    EXPECT_EQ(Vec4(0, 100, -100, 1), params.GetInfluenceParams().m_specularViewPos);
    EXPECT_FLOAT_EQ(3.0f, params.GetToneMappingParams().m_exposure);
    EXPECT_FLOAT_EQ(0.5f, params.GetBloomParams().m_scale);
    EXPECT_STREQ("SceneParams", params.GetTypeName());

    params.m_skyBox = "sky.dds";
    params.m_cameraLimits[Varn::IdString("boss")] = SceneParams::Aabb(Vec3(1, 2, 3), Vec3(1, 1, 1));
    SceneParams copy(params);
    copy.m_cameraLimits.clear();
    copy.m_skyBox = "other.dds";
    EXPECT_EQ(0, copy.GetRefCount());
    EXPECT_EQ(2u, params.m_cameraLimits.size());
    EXPECT_EQ("sky.dds", params.GetSkyBox());
    ExpectCorners(params.GetCameraLimits(Varn::IdString("boss")), Vec3(0, 1, 2), Vec3(2, 3, 4));
    // A name the level lacks answers the current limits.
    ExpectCorners(params.GetCameraLimits(Varn::IdString("no_such_limits")), Vec3(-400, -400, -100),
                  Vec3(400, 400, 125));
}

TEST_F(SceneParamsTest, TheSampleLevelNamesItsCameraLimits)
{
    SceneParams params;
    ASSERT_TRUE(VarnTest::ReadText(
        VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/maps/sample/game/sample.game"), params));
    const SceneParams::Aabb* core = params.FindCameraLimits(Varn::IdString("core_area"));
    ASSERT_NE(nullptr, core);
    ExpectCorners(*core, Vec3(-60, -60, -10), Vec3(60, 60, 40));
    ASSERT_NE(nullptr, params.FindCameraLimits(Varn::IdString("default")));
    // Its near (south) side is the ground's edge.
    ExpectCorners(*params.FindCameraLimits(Varn::IdString("default")), Vec3(-400, -30, -100),
                  Vec3(400, 400, 125));
    EXPECT_EQ(nullptr, params.FindCameraLimits(Varn::IdString("no_such_limits")));
}

TEST_F(SceneParamsTest, ABlockReadFromALevelKeepsTheDefaultsOfMissingKeys)
{
    SceneParams written;
    written.m_skyBox = "skies/night.dds";
    written.m_fogParams.m_start = 50.0f;
    written.m_fogParams.m_color = Vec4(0.5f, 0.25f, 0.125f, 0.0f);
    written.m_levelHash = 0x123456789ull;
    written.m_cameraLimits[Varn::IdString("boss")] = SceneParams::Aabb(Vec3(1, 2, 3), Vec3(1, 1, 1));
    const std::string text = VarnTest::WriteText(written);
    for (const char* key :
         {"sky_box", "fog_params", "fog_start", "camera_limits", "level_hash", "water_params"})
        EXPECT_NE(std::string::npos, text.find(key)) << key << " in\n" << text;

    // The fog's start and the level hash left out of the block.
    std::string partial;
    size_t lineStart = 0;
    while (lineStart < text.size())
    {
        const size_t lineEnd = text.find('\n', lineStart);
        const std::string line = text.substr(lineStart, lineEnd - lineStart + 1);
        if (line.find("fog_start") == std::string::npos && line.find("level_hash") == std::string::npos)
            partial += line;
        lineStart = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    }
    SceneParams read;
    ASSERT_TRUE(VarnTest::ReadText(partial, read)) << partial;
    EXPECT_EQ("skies/night.dds", read.GetSkyBox());
    EXPECT_EQ(Vec4(0.5f, 0.25f, 0.125f, 0.0f), read.GetFogParams().m_color);
    EXPECT_FLOAT_EQ(0.0f, read.GetFogParams().m_start);
    EXPECT_EQ(0u, read.m_levelHash);
    EXPECT_FLOAT_EQ(20.0f, read.GetWaterParams().m_depth);
    ASSERT_EQ(2u, read.m_cameraLimits.size());
    ExpectCorners(read.GetCameraLimits(Varn::IdString("boss")), Vec3(0, 1, 2), Vec3(2, 3, 4));
}

TEST(SceneParamsApplication, FogIsLinearOnlyForADensityOfExactlyZero)
{
    const struct
    {
        float density;
        int32_t mode;
    } cases[] = {{0.0f, Ogre::FOG_LINEAR},
                 {-0.0f, Ogre::FOG_LINEAR},
                 {0.01f, Ogre::FOG_EXP},
                 {std::numeric_limits<float>::quiet_NaN(), Ogre::FOG_EXP}};
    for (const auto& test : cases)
    {
        Tarvik::FogParams fog;
        fog.m_density = test.density;
        fog.m_start = 50.0f;
        fog.m_end = 200.0f;
        fog.m_color = Vec4(0.2f, 0.3f, 0.4f, 0.0f);
        Varn::CompositorFrame frame(nullptr);
        SceneParams params;
        params.m_fogParams = fog;
        Tarvik::ApplySceneParamsToFrame(frame, params, Tarvik::SceneResources());
        const Varn::CompositorFrame::FogSettings& settings = frame.GetFog();
        EXPECT_EQ(test.mode, settings.mode) << test.density;
        EXPECT_FLOAT_EQ(50.0f, settings.start);
        EXPECT_FLOAT_EQ(200.0f, settings.end);
        EXPECT_EQ(Vec4(0.2f, 0.3f, 0.4f, 1.0f), settings.colour);
    }
}

TEST(SceneParamsApplication, TwoPlayersMoveTheFogOutByTheCameraOffsets)
{
    SceneParams params;
    params.m_fogParams.m_start = 50.0f;
    params.m_fogParams.m_end = 200.0f;
    const SceneParams two = Tarvik::SceneParamsForCompositor(params, true);
    EXPECT_FLOAT_EQ(74.0f, two.GetFogParams().m_start);
    EXPECT_FLOAT_EQ(224.0f, two.GetFogParams().m_end);
    // The record given is not changed, and one player keeps the fog.
    EXPECT_FLOAT_EQ(50.0f, params.GetFogParams().m_start);
    EXPECT_FLOAT_EQ(200.0f, Tarvik::SceneParamsForCompositor(params, false).GetFogParams().m_end);

    params.m_splitScreenPlayerCameraOffset = 60.0f;
    EXPECT_FLOAT_EQ(34.0f, Tarvik::SceneParamsForCompositor(params, true).GetFogParams().m_start);
}

// Resources by name: the files that open, and the textures made from them.
struct FakeResources
{
    std::set<std::string> files;
    std::vector<std::string> loaded;
    std::map<std::string, Ogre::GpuSharedParameters*> sets;

    Tarvik::SceneResources Get()
    {
        Tarvik::SceneResources resources;
        resources.streamOpens = [this](const Varn::UtfString& name)
        { return files.count(name.c_str()) != 0; };
        resources.loadCubeMap = [this](const Varn::UtfString& name)
        {
            loaded.push_back(name.c_str());
            return VarnTest::MakeNullTexture(name.c_str());
        };
        resources.findSharedParams = [this](const char* name) -> Ogre::GpuSharedParameters*
        {
            const auto found = sets.find(name);
            return found != sets.end() ? found->second : nullptr;
        };
        return resources;
    }
};

std::string TextureName(const Varn::CompositorFrame& frame, const char* slot)
{
    const Varn::CompositorFrame::Value value = frame.GetValue(slot);
    return value ? value->getName() : std::string("(none)");
}

TEST(SceneParamsApplication, SkyBoxTakesItsBigVariantWhenThereIsOne)
{
    EXPECT_EQ("skies/night_big.dds", Tarvik::BigSkyBoxName("skies/night.dds"));
    EXPECT_EQ("_big.dds", Tarvik::BigSkyBoxName("sky"));

    const struct
    {
        const char* skyBox;
        std::set<std::string> files;
        const char* skybox;
        const char* skyboxBig;
    } cases[] = {
        {"sky.dds", {"sky.dds", "sky_big.dds"}, "sky.dds", "sky_big.dds"},
        {"sky.dds", {"sky.dds"}, "sky.dds", "sky.dds"},
        // A missing sky box leaves what the frame had; the big one still counts.
        {"sky.dds", {}, "old", "old"},
        {"sky.dds", {"sky_big.dds"}, "old", "sky_big.dds"},
        {"", {"sky.dds", "_big.dds"}, "old", "old"},
    };
    for (const auto& test : cases)
    {
        FakeResources resources;
        resources.files = test.files;
        Varn::CompositorFrame frame(nullptr);
        frame.SetValue("skybox", VarnTest::MakeNullTexture("old"));
        frame.SetValue("skybox_big", VarnTest::MakeNullTexture("old"));
        SceneParams params;
        params.m_skyBox = test.skyBox;
        Tarvik::ApplySceneParamsToFrame(frame, params, resources.Get());
        EXPECT_EQ(test.skybox, TextureName(frame, "skybox")) << test.skyBox;
        EXPECT_EQ(test.skyboxBig, TextureName(frame, "skybox_big")) << test.skyBox;
    }
}

std::vector<float> Constant(const Ogre::GpuSharedParameters& set, const char* name, size_t count)
{
    const float* values = set.getFloatPointer(set.getConstantDefinition(name).physicalIndex);
    return std::vector<float>(values, values + count);
}

TEST(SceneParamsApplication, SharedParametersTakeTheRecordsValues)
{
    // Shared parameter sets mark their changes with the root's frame number.
    VarnTest::HeadlessOgre ogre;
    Ogre::GpuSharedParameters bloom("bloom_shared_params");
    bloom.addConstantDefinition("cBloomParams", Ogre::GCT_FLOAT4);
    Ogre::GpuSharedParameters water("water_shared_params");
    water.addConstantDefinition("cWaterColor", Ogre::GCT_FLOAT4);
    water.addConstantDefinition("cWaterDepth", Ogre::GCT_FLOAT1);
    water.addConstantDefinition("cWaterFlowDirection", Ogre::GCT_FLOAT2);
    water.addConstantDefinition("cWaterFoamColor", Ogre::GCT_FLOAT4);
    Ogre::GpuSharedParameters tone("tone_mapping_shared_params");
    tone.addConstantDefinition("cToneParams", Ogre::GCT_FLOAT4);
    tone.addConstantDefinition("cToneMapping", Ogre::GCT_FLOAT1);
    // "influence_shared_params" is not defined: skipped.

    FakeResources resources;
    resources.sets = {{"bloom_shared_params", &bloom},
                      {"water_shared_params", &water},
                      {"tone_mapping_shared_params", &tone}};
    SceneParams params;
    params.m_toneMappingParams.m_enabled = true;
    params.m_waterParams.m_depth = 12.0f;
    Varn::CompositorFrame frame(nullptr);
    Tarvik::ApplySceneParamsToFrame(frame, params, resources.Get());

    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.5f, 0.0f}), Constant(bloom, "cBloomParams", 4));
    EXPECT_EQ((std::vector<float>{0.1f, 0.2f, 0.1f, 0.1f}), Constant(water, "cWaterColor", 4));
    EXPECT_EQ((std::vector<float>{12.0f}), Constant(water, "cWaterDepth", 1));
    EXPECT_EQ((std::vector<float>{0.3f, 0.7f}), Constant(water, "cWaterFlowDirection", 2));
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}), Constant(water, "cWaterFoamColor", 4));
    // Exposure, white scale, exposure bias, gamma.
    EXPECT_EQ((std::vector<float>{3.0f, 6.0f, 1.5f, 0.7f}), Constant(tone, "cToneParams", 4));
    EXPECT_EQ((std::vector<float>{1.0f}), Constant(tone, "cToneMapping", 1));
}

TEST(SceneParamsApplication, TheRenderingStateAppliesTheSceneToBothFramesOfItsCompositor)
{
    Tarvik::RenderingState rendering;
    SceneParams params;
    params.m_fogParams.m_start = 50.0f;
    params.m_fogParams.m_end = 200.0f;
    rendering.SetScene(params, "two_players", Varn::IntrusivePtr<Varn::GraphicsScene>());
    ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
    const auto fogStarts = [](Tarvik::RenderingState& state)
    {
        return std::make_pair(state.GetCompositorFrame(0)->GetFog().start,
                              state.GetCompositorFrame(1)->GetFog().start);
    };
    EXPECT_EQ(std::make_pair(74.0f, 74.0f), VarnTest::OnRenderThread(rendering, fogStarts));

    rendering.QueueChangeCompositor(Varn::IdString("one_player"), params);
    EXPECT_EQ(std::make_pair(50.0f, 50.0f), VarnTest::OnRenderThread(rendering, fogStarts));

    // A texture given to the frames from outside passes to the frames of the
    // next set-up.
    VarnTest::OnRenderThread(rendering,
                             [](Tarvik::RenderingState& state)
                             {
                                 const_cast<Varn::CompositorFrame*>(state.GetCompositorFrame(0))
                                     ->SetValue("skybox", VarnTest::MakeNullTexture("sky"));
                                 return true;
                             });
    rendering.SetScene(params, "one_player", Varn::IntrusivePtr<Varn::GraphicsScene>());
    ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
    EXPECT_EQ(std::make_pair(std::string("sky"), std::string("sky")),
              VarnTest::OnRenderThread(rendering,
                                       [](Tarvik::RenderingState& state)
                                       {
                                           return std::make_pair(
                                               TextureName(*state.GetCompositorFrame(0), "skybox"),
                                               TextureName(*state.GetCompositorFrame(1), "skybox"));
                                       }));
}
} // namespace
