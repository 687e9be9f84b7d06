// The engine's automatic shader parameters: the table of names, the values
// the data source gives from light records, passes, projectors and its
// clock, their writing into a program's constants after Ogre's update, and
// the rewriting of the engine's names in scripts.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "varn/graphics/renderer/AutoParamDataSource.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreFrustum.h>
#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreScriptCompiler.h>
#include <OgreTechnique.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace Varn;

TEST(AutoParamTableTest, RowsNamesCountsAndExtras)
{
    std::set<std::string> names;
    size_t reals = 0;
    size_t integers = 0;
    for (uint32_t type = 0; type < AUTO_PARAM_ROW_COUNT; ++type)
    {
        const AutoParamRow* row = GetAutoParamRow(type);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, type);
        names.insert(row->name);
        EXPECT_EQ(FindAutoParamRow(row->name), row);
        reals += row->extra == AutoParamExtra::REAL ? 1 : 0;
        integers += row->extra == AutoParamExtra::INTEGER ? 1 : 0;
    }
    EXPECT_EQ(names.size(), 134u);
    EXPECT_EQ(reals, 17u);
    EXPECT_EQ(integers, 52u);
    EXPECT_EQ(GetAutoParamRow(134), nullptr);
    EXPECT_EQ(FindAutoParamRow("World_Matrix"), nullptr);
    struct Case
    {
        uint32_t type;
        const char* name;
        uint32_t count;
        AutoParamExtra extra;
    };
    const Case cases[] = {
        {0, "world_matrix", 16, AutoParamExtra::NONE},
        {4, "world_matrix_array_3x4", 12, AutoParamExtra::NONE},
        {36, "surface_glow", 1, AutoParamExtra::NONE},
        {41, "light_diffuse_colour", 4, AutoParamExtra::INTEGER},
        {78, "camera_position", 3, AutoParamExtra::NONE},
        {81, "texture_near_far_clip_distance", 2, AutoParamExtra::INTEGER},
        {91, "time_0_x", 4, AutoParamExtra::REAL},
        {106, "frame_time", 1, AutoParamExtra::REAL},
        {107, "fps", 1, AutoParamExtra::NONE},
        {121, "animation_parametric", 4, AutoParamExtra::INTEGER},
        {132, "light_custom", 4, AutoParamExtra::INTEGER},
        {133, "alpha_reject_value", 1, AutoParamExtra::NONE},
    };
    for (const Case& c : cases)
    {
        const AutoParamRow* row = FindAutoParamRow(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->type, c.type) << c.name;
        EXPECT_EQ(row->elementCount, c.count) << c.name;
        EXPECT_EQ(row->extra, c.extra) << c.name;
    }
    uint32_t type = 0;
    uint32_t extra = 0;
    ASSERT_TRUE(DecodeEngineAutoParam(EncodeEngineAutoParam(80, 7), type, extra));
    EXPECT_EQ(type, 80u);
    EXPECT_EQ(extra, 7u);
    EXPECT_FALSE(DecodeEngineAutoParam(3, type, extra));
}

class AutoParamDataSourceTest : public ::testing::Test
{
protected:
    AutoParamDataSourceTest()
    {
        m_lights[0].kind = LIGHT_RECORD_DIRECTIONAL;
        const float direction[3] = {0.0f, -1.0f, 0.0f};
        std::copy(direction, direction + 3, m_lights[0].direction);
        const float diffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        std::copy(diffuse, diffuse + 4, m_lights[0].diffuse);
        m_lights[1].kind = LIGHT_RECORD_POINT;
        const float position[3] = {1.0f, 2.0f, 3.0f};
        std::copy(position, position + 3, m_lights[1].position);
        const float attenuation[4] = {10.0f, 1.0f, 0.5f, 0.25f};
        std::copy(attenuation, attenuation + 4, m_lights[1].attenuation);
        const float diffuse1[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        std::copy(diffuse1, diffuse1 + 4, m_lights[1].diffuse);
        m_lights[2].kind = LIGHT_RECORD_SPOT;
        const float spot[4] = {0.9f, 0.8f, 2.0f, 1.0f};
        std::copy(spot, spot + 4, m_lights[2].spotParams);
        m_source.reset(new AutoParamDataSource());
        Ogre::MaterialManager::getSingleton().initialise();
    }

    // Projectors (frustums) keep vertex data: a system-memory buffer manager
    // that outlives the root.
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> m_buffers{new Ogre::DefaultHardwareBufferManager()};
    VarnTest::HeadlessOgre m_ogre;
    LightRecord m_lights[3];
    std::unique_ptr<AutoParamDataSource> m_source;
};

TEST_F(AutoParamDataSourceTest, LightsFromRecords)
{
    AutoParamDataSource& source = *m_source;
    EXPECT_FALSE(source.HasLightList());
    EXPECT_EQ(source.GetLightDiffuseColour(0), Ogre::ColourValue(0, 0, 0, 0));
    source.SetLights(m_lights, 2);
    EXPECT_TRUE(source.HasLightList());
    EXPECT_EQ(source.GetLightCountValue(), 2.0f);
    EXPECT_EQ(source.GetLightNumber(5), 5.0f);
    // A directional light's position is its reversed direction, w = 0.
    EXPECT_EQ(source.GetLightAs4DVector(0), Ogre::Vector4(0, 1, 0, 0));
    EXPECT_EQ(source.GetLightAs4DVector(1), Ogre::Vector4(1, 2, 3, 1));
    EXPECT_EQ(source.GetLightDiffuseColourWithPower(0), Ogre::ColourValue(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(source.GetLightAttenuation(1), Ogre::Vector4(10, 1, 0.5f, 0.25f));
    EXPECT_EQ(source.GetSpotlightParams(1), Ogre::Vector4(1, 0, 0, 1));
    // Index 2 is past the count: the default record, whatever the array holds.
    EXPECT_EQ(source.GetLightDiffuseColour(2), Ogre::ColourValue(0, 0, 0, 0));
    EXPECT_EQ(source.GetLightAs4DVector(2), Ogre::Vector4(0, 0, 0, 1));
    EXPECT_EQ(source.GetLightAttenuation(2), Ogre::Vector4(0, 0, 0, 0));
    source.SetLights(m_lights, 3);
    EXPECT_EQ(source.GetSpotlightParams(2), Ogre::Vector4(0.9f, 0.8f, 2.0f, 1.0f));
}

TEST_F(AutoParamDataSourceTest, PassValuesAndProjectors)
{
    AutoParamDataSource& source = *m_source;
    EXPECT_EQ(source.GetAlphaRejectValue(), 0.0f);
    EXPECT_EQ(source.GetSurfaceGlow(), 1.0f);
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("auto", Ogre::RGN_DEFAULT);
    Ogre::Pass* pass = material->createTechnique()->createPass();
    pass->setAlphaRejectValue(128);
    PassValues values;
    values.outlineColour = Ogre::ColourValue(1, 0, 0, 1);
    values.dissolveColour = Ogre::ColourValue(0, 1, 0, 0.5f);
    values.glow = 4.0f;
    values.shadowOcclusion = 0.25f;
    SetPassValues(*pass, values);
    source.setCurrentPass(pass);
    EXPECT_EQ(source.GetAlphaRejectValue(), 0.5f);
    EXPECT_EQ(source.GetSurfaceOutlineColour(), Ogre::ColourValue(1, 0, 0, 1));
    EXPECT_EQ(source.GetSurfaceDissolveColour(), Ogre::ColourValue(0, 1, 0, 0.5f));
    EXPECT_EQ(source.GetSurfaceGlow(), 4.0f);
    EXPECT_EQ(source.GetSurfaceShadowOcclusion(), 0.25f);

    // No projector, and an index past the eight: zeros and the identity.
    for (size_t index : {size_t(0), size_t(8)})
    {
        EXPECT_EQ(source.GetTextureFocalParams(index), Ogre::Vector4(0, 0, 0, 0));
        EXPECT_EQ(source.GetTextureNearFarClipDistance(index), Ogre::Vector2(0, 0));
        EXPECT_EQ(source.GetTextureInverseProjectionMatrix(index), Ogre::Matrix4::IDENTITY);
    }
    Ogre::Frustum projector;
    projector.setFOVy(Ogre::Degree(90));
    projector.setAspectRatio(2.0f);
    projector.setNearClipDistance(0.5f);
    projector.setFarClipDistance(50.0f);
    source.SetTextureProjector(&projector, 1);
    source.SetTextureProjector(&projector, 8);
    const Ogre::Vector4 focal = source.GetTextureFocalParams(1);
    EXPECT_NEAR(focal.x, 0.5f, 1e-5f);
    EXPECT_NEAR(focal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(focal.z, 2.0f, 1e-5f);
    EXPECT_NEAR(focal.w, 1.0f, 1e-5f);
    EXPECT_EQ(source.GetTextureNearFarClipDistance(1), Ogre::Vector2(0.5f, 50.0f));
    EXPECT_EQ(source.GetTextureFocalParams(8), Ogre::Vector4(0, 0, 0, 0));
    const Ogre::Matrix4 product =
        projector.getProjectionMatrix() * source.GetTextureInverseProjectionMatrix(1);
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(product[r][c], r == c ? 1.0f : 0.0f, 1e-4f);
    // A projector that changed is inverted anew.
    const Ogre::Matrix4 before = source.GetTextureInverseProjectionMatrix(1);
    projector.setFOVy(Ogre::Degree(45));
    EXPECT_NE(source.GetTextureInverseProjectionMatrix(1), before);
    source.setCurrentPass(nullptr);
    material.reset();
}

TEST_F(AutoParamDataSourceTest, TimeRows)
{
    AutoParamDataSource& source = *m_source;
    source.SetTime(5.0f);
    float value[16];
    ASSERT_EQ(source.GetEngineValue(AUTO_TIME, 0, 2.0f, value), 1u);
    EXPECT_EQ(value[0], 10.0f);
    struct Case
    {
        const char* name;
        float period;
        float expected;
    };
    const Case cases[] = {
        {"time_0_x", 2.0f, 1.0f},
        {"time_0_x", 3.0f, 2.0f},
        {"time_0_1", 2.0f, 0.5f},
        {"time_0_2pi", 2.0f, Ogre::Math::PI},
        {"sintime_0_1", 4.0f, std::sin(0.25f)},
        {"costime_0_2pi", 4.0f, std::cos(Ogre::Math::HALF_PI)},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(source.GetEngineValue(FindAutoParamRow(c.name)->type, 0, c.period, value), 4u) << c.name;
        EXPECT_NEAR(value[0], c.expected, 1e-5f) << c.name;
    }
    ASSERT_EQ(source.GetEngineValue(FindAutoParamRow("time_0_x_packed")->type, 0, 2.0f, value), 4u);
    EXPECT_EQ(value[0], 1.0f);
    EXPECT_NEAR(value[1], std::sin(1.0f), 1e-6f);
    EXPECT_NEAR(value[2], std::cos(1.0f), 1e-6f);
    // Rows the engine leaves to Ogre give nothing.
    EXPECT_EQ(source.GetEngineValue(AUTO_WORLD_MATRIX, 0, 0.0f, value), 0u);
    EXPECT_EQ(source.GetEngineValue(AUTO_FRAME_TIME, 0, 1.0f, value), 0u);
}

TEST_F(AutoParamDataSourceTest, EngineRowsAreWrittenIntoTheConstants)
{
    AutoParamDataSource& source = *m_source;
    source.SetLights(m_lights, 2);
    source.SetTime(5.0f);
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("written", Ogre::RGN_DEFAULT);
    Ogre::Pass* pass = material->createTechnique()->createPass();
    PassValues values;
    values.glow = 3.0f;
    values.outlineColour = Ogre::ColourValue(0.1f, 0.2f, 0.3f, 0.4f);
    SetPassValues(*pass, values);
    source.setCurrentPass(pass);

    // A program's constants: glow (float), outline (vec4), a light colour
    // array of two, a time value and a light's colour.
    Ogre::GpuNamedConstantsPtr named(new Ogre::GpuNamedConstants());
    const auto define =
        [&](const char* name, Ogre::GpuConstantType type, size_t index, size_t size, size_t array)
    {
        Ogre::GpuConstantDefinition def;
        def.constType = type;
        def.physicalIndex = index;
        def.logicalIndex = index;
        def.elementSize = size;
        def.arraySize = array;
        def.variability = Ogre::GPV_GLOBAL;
        named->map.emplace(name, def);
    };
    define("glow", Ogre::GCT_FLOAT1, 0, 1, 1);
    define("outline", Ogre::GCT_FLOAT4, 4, 4, 1);
    define("lightColours", Ogre::GCT_FLOAT4, 8, 4, 2);
    define("time", Ogre::GCT_FLOAT1, 16, 1, 1);
    define("lightColour", Ogre::GCT_FLOAT4, 20, 4, 1);
    named->floatBufferSize = 24;
    Ogre::GpuProgramParameters params;
    params._setNamedConstants(named);
    ASSERT_GE(params.getFloatConstantList().size(), 24u);
    params.setNamedAutoConstant("glow", Ogre::GpuProgramParameters::ACT_CUSTOM,
                                EncodeEngineAutoParam(AUTO_SURFACE_GLOW, 0));
    params.setNamedAutoConstant("outline", Ogre::GpuProgramParameters::ACT_CUSTOM,
                                EncodeEngineAutoParam(AUTO_SURFACE_OUTLINE_COLOUR, 0));
    params.setNamedAutoConstant("lightColours", Ogre::GpuProgramParameters::ACT_LIGHT_DIFFUSE_COLOUR_ARRAY,
                                2);
    params.setNamedAutoConstantReal("time", Ogre::GpuProgramParameters::ACT_TIME_0_X, 2.0f);
    params.setNamedAutoConstant("lightColour", Ogre::GpuProgramParameters::ACT_LIGHT_DIFFUSE_COLOUR, 3);

    // The world rows read the matrices last given, whatever renderable
    // comes after them.
    const Ogre::Affine3 world(Ogre::Vector3(1, 2, 3), Ogre::Quaternion::IDENTITY);
    source.SetWorldMatrices(&world, 1);
    source.SetCurrentRenderable(nullptr);
    EXPECT_EQ(source.getWorldMatrix(), world);
    EXPECT_EQ(source.GetWorldMatrix(), world);

    // Only the rows of the given variability.
    source.UpdateEngineAutoParams(params, Ogre::GPV_PER_OBJECT);
    EXPECT_EQ(*params.getFloatPointer(0), 0.0f);
    source.UpdateEngineAutoParams(params, Ogre::GPV_ALL);
    const float* f = params.getFloatPointer(0);
    EXPECT_EQ(f[0], 3.0f);
    EXPECT_EQ(std::vector<float>(f + 4, f + 8), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(std::vector<float>(f + 8, f + 16), (std::vector<float>{1, 0.5f, 0.25f, 1, 0, 1, 0, 1}));
    EXPECT_EQ(f[16], 1.0f);
    // Light 3 of two: the default record.
    EXPECT_EQ(std::vector<float>(f + 20, f + 24), (std::vector<float>{0, 0, 0, 0}));
    source.setCurrentPass(nullptr);
    material.reset();
}

TEST(AutoParamScriptTest, EngineNamesBecomeCustomBindings)
{
    VarnTest::HeadlessOgre ogre;
    Ogre::ScriptCompiler compiler;
    Ogre::AbstractNodeListPtr nodes(new Ogre::AbstractNodeList());
    auto* object = new Ogre::ObjectAbstractNode(nullptr);
    object->cls = "default_params";
    nodes->push_back(Ogre::AbstractNodePtr(object));
    const auto addProperty = [&](std::vector<std::string> words)
    {
        auto* prop = new Ogre::PropertyAbstractNode(object);
        prop->name = "param_named_auto";
        for (const std::string& word : words)
        {
            auto* atom = new Ogre::AtomAbstractNode(prop);
            atom->value = word;
            prop->values.push_back(Ogre::AbstractNodePtr(atom));
        }
        object->children.push_back(Ogre::AbstractNodePtr(prop));
    };
    addProperty({"glow", "surface_glow"});
    addProperty({"focal", "texture_focal_params", "3"});
    addProperty({"wvp", "worldviewproj_matrix"});
    addProperty({"bad", "texture_focal_params", "-1"});
    addProperty({"unknown", "no_such_row"});
    RewriteEngineAutoParams(&compiler, nodes);

    std::vector<std::string> lines;
    for (const Ogre::AbstractNodePtr& child : object->children)
    {
        const auto& prop = static_cast<const Ogre::PropertyAbstractNode&>(*child);
        std::string line;
        for (const Ogre::AbstractNodePtr& value : prop.values)
            line += value->getValue() + " ";
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {
        "glow custom " + std::to_string(EncodeEngineAutoParam(AUTO_SURFACE_GLOW, 0)) + " ",
        "focal custom " + std::to_string(EncodeEngineAutoParam(AUTO_TEXTURE_FOCAL_PARAMS, 3)) + " ",
        "wvp worldviewproj_matrix ",
        "unknown no_such_row ",
    };
    EXPECT_EQ(lines, expected);
}
} // namespace
