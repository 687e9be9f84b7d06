// labels: unit
// The deferred lights pass on a recording render context: the unit sphere it
// draws point lights with, the projection remapped to its viewport, and what
// it binds and draws for the lights of its camera (the clear before a first
// point light, the states of each light kind, the shadow-receiving material
// only where a shadow map exists, the G-buffer units, and the refusals).
#include <gtest/gtest.h>

#include "PassRecording.h"
#include "TechniqueFixture.h"
#include "support/LogCapture.h"

#include "varn/graphics/LightRecord.h"
#include "varn/graphics/compositor/pass/CompositorPassDeferredLights.h"

#include <OgreCamera.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
using namespace Varn;
using VarnTest::CompositorLog;
using VarnTest::Lines;

TEST(DeferredLightsGeometryTest, TheUnitSphereHas256VerticesAnd1440Indices)
{
    const auto sphere = CompositorPassDeferredLights::BuildSphere(1.0f, 15, 15);
    ASSERT_EQ(sphere.vertices.size(), 256u * 8u);
    ASSERT_EQ(sphere.indices.size(), 1440u);
    // Every ring but the last emits six indices per vertex, its last vertex
    // (the seam's copy) too: 16 vertices x 6 per ring.
    EXPECT_EQ(sphere.indices[0], 16);
    EXPECT_EQ(sphere.indices[1], 0);
    EXPECT_EQ(sphere.indices[2], 15);
    EXPECT_EQ(sphere.indices[15 * 6], 31);
    EXPECT_EQ(sphere.indices[16 * 6 + 1], 16);
    uint16_t highest = 0;
    for (uint16_t index : sphere.indices)
        highest = std::max(highest, index);
    EXPECT_EQ(highest, 255);
    for (size_t v = 0; v < 256; ++v)
    {
        const float* p = &sphere.vertices[v * 8];
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-5f) << v;
        // The normal is the position: the sphere has radius 1.
        EXPECT_NEAR(p[3], p[0], 1e-5f);
        EXPECT_NEAR(p[4], p[1], 1e-5f);
    }
    // The top pole, the seam's texture coordinates.
    EXPECT_FLOAT_EQ(sphere.vertices[1], 1.0f);
    EXPECT_FLOAT_EQ(sphere.vertices[15 * 8 + 6], 1.0f);
    EXPECT_FLOAT_EQ(sphere.vertices[255 * 8 + 7], 1.0f);
}

TEST(DeferredLightsGeometryTest, PointLightVolumeIsScaledByRangeAndPlacedOnTheLight)
{
    LightRecord light;
    light.position[0] = 1.0f;
    light.position[1] = 2.0f;
    light.position[2] = 3.0f;
    light.attenuation[0] = 2.0f;
    const Ogre::Matrix4 world = CompositorPassDeferredLights::MakePointLightWorld(light);
    const Ogre::Matrix4 expected(2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1);
    EXPECT_EQ(world, expected);
}

TEST(DeferredLightsGeometryTest, ProjectionIsRemappedIntoThePassViewport)
{
    VarnTest::TechniqueFixture fixture;
    Ogre::DefaultHardwareBufferManager buffers;
    Ogre::Camera camera("remap", nullptr);
    camera.setNearClipDistance(1.0f);
    camera.setFarClipDistance(100.0f);
    const Ogre::Matrix4 projection = camera.getProjectionMatrix();
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const Ogre::Matrix4 same =
        CompositorPassDeferredLights::RemapProjection(projection, Ogre::Vector3::ZERO, whole);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(same[r][c], projection[r][c], 1e-5f);

    // The right half of the target: the centre of the view lands at x 0.5 of
    // clip space, its left edge at 0; y is untouched.
    const float rightHalf[4] = {0.5f, 0.0f, 0.5f, 1.0f};
    const Ogre::Matrix4 half =
        CompositorPassDeferredLights::RemapProjection(projection, Ogre::Vector3::ZERO, rightHalf);
    const Ogre::Vector4 centre = half * Ogre::Vector4(0.0f, 0.0f, -10.0f, 1.0f);
    EXPECT_NEAR(centre.x / centre.w, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y / centre.w, 0.0f, 1e-5f);
    const Ogre::Vector4 edge = projection * Ogre::Vector4(0.0f, 0.0f, -10.0f, 1.0f);
    Ogre::Vector4 left = projection.inverse() * Ogre::Vector4(-edge.w, 0.0f, edge.z, edge.w);
    left = half * left;
    EXPECT_NEAR(left.x / left.w, 0.0f, 1e-4f);

    // A texel offset moves an orthographic picture by that much of the
    // target, against it; a perspective one (w row 0 0 -1 0) keeps it.
    const Ogre::Matrix4 keptPerspective =
        CompositorPassDeferredLights::RemapProjection(projection, Ogre::Vector3(0.25f, 0.0f, 0.0f), whole);
    EXPECT_NEAR(keptPerspective[0][2], projection[0][2], 1e-5f);
    camera.setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    const Ogre::Matrix4 shifted = CompositorPassDeferredLights::RemapProjection(
        camera.getProjectionMatrix(), Ogre::Vector3(0.25f, 0.0f, 0.0f), whole);
    const Ogre::Vector4 moved = shifted * Ogre::Vector4(0.0f, 0.0f, -10.0f, 1.0f);
    EXPECT_NEAR(moved.x / moved.w, -0.5f, 1e-5f);
}

LightRecord MakeLight(uint32_t id, uint32_t kind, float range, float x)
{
    LightRecord light;
    light.entityId = id;
    light.kind = kind;
    light.attenuation[0] = range;
    light.position[0] = x;
    light.ambient[0] = 1.0f;
    light.ambient[3] = 1.0f;
    return light;
}

class DeferredLightsPassTest : public ::testing::Test
{
protected:
    DeferredLightsPassTest()
    {
        m_fixture.LoadDataMaterials();
        m_camera.setNearClipDistance(1.0f);
        m_frameCamera = &m_frame.AddCamera(&m_camera);
    }

    // A graph with the pass drawing into "lit", after the targets named.
    CompositorPassDeferredLights* Build(int32_t gbufferSurfaces, bool linearDepth, bool shadowPass = false)
    {
        if (gbufferSurfaces > 0)
            m_graph.AddTarget("gbuffer", gbufferSurfaces);
        if (linearDepth)
            m_graph.AddTarget("linear_depth", 1);
        m_graph.AddTarget("lit", 1);
        if (shadowPass)
        {
            m_graph.AddTarget("shadow_map", 1);
            auto desc = std::make_unique<CompositorPassShadowDesc>();
            desc->m_parentCamera = "main_camera";
            m_graph.AddPass("shadow_map", new VarnTest::RecordingPass(m_log, std::move(desc)));
        }
        CompositorPassDeferredLightsDesc desc;
        desc.m_camera = IdString("main_camera");
        IntrusivePtr<CompositorPassDeferredLights> pass = new CompositorPassDeferredLights(desc);
        m_graph.AddPass("lit", pass);
        EXPECT_TRUE(m_graph.Finalize());
        m_log.clear();
        return pass.get();
    }

    VarnTest::TechniqueFixture m_fixture;
    Ogre::DefaultHardwareBufferManager m_buffers;
    CompositorLog m_log;
    VarnTest::PassGraph m_graph{m_log};
    Ogre::Camera m_camera{"main_camera", nullptr};
    CompositorFrame m_frame{nullptr};
    CompositorCamera* m_frameCamera = nullptr;
};

TEST_F(DeferredLightsPassTest, SetUpMakesTheLightMaterialsTheSphereAndTheStates)
{
    CompositorPassDeferredLights* pass = Build(4, true);
    // The first pair reads the linear depth; the "_normals" pair is for a
    // G-buffer whose normals carry the view distance.
    struct Expected
    {
        const Ogre::MaterialPtr& material;
        const char* name;
        const char* vertexProgram;
        const char* fragmentProgram;
    };
    for (const Expected& e :
         {Expected{pass->GetLightMaterial(), "deferred_light", "deferred_light_vp", "deferred_light_fp"},
          Expected{pass->GetShadowLightMaterial(), "deferred_shadow_light", "deferred_light_fullscreen_vp",
                   "deferred_light_shadow_fp"},
          Expected{pass->GetNormalsLightMaterial(), "deferred_light_normals", "deferred_light_vp",
                   "deferred_light_normals_fp"},
          Expected{pass->GetNormalsShadowLightMaterial(), "deferred_shadow_light_normals",
                   "deferred_light_fullscreen_vp", "deferred_light_shadow_normals_fp"}})
    {
        ASSERT_TRUE(e.material) << e.name;
        EXPECT_EQ(e.material->getName(), e.name);
        EXPECT_EQ(e.material->getGroup(), "DfShResources") << e.name;
        const Ogre::Pass* light = e.material->getTechnique(0)->getPass(0);
        EXPECT_EQ(light->getVertexProgramName(), e.vertexProgram) << e.name;
        EXPECT_EQ(light->getFragmentProgramName(), e.fragmentProgram) << e.name;
    }

    ASSERT_NE(pass->GetSphereVertexData(), nullptr);
    EXPECT_EQ(pass->GetSphereVertexData()->vertexCount, 256u);
    EXPECT_EQ(pass->GetSphereVertexData()->vertexDeclaration->getVertexSize(0), 32u);
    EXPECT_EQ(pass->GetSphereIndexData()->indexCount, 1440u);
    EXPECT_EQ(pass->GetFullScreenOperation().vertexData->vertexCount, 3u);
    EXPECT_EQ(pass->GetFullScreenOperation().vertexData->vertexDeclaration->getElementCount(), 0u);
    EXPECT_FALSE(pass->GetFullScreenOperation().useIndexes);

    EXPECT_TRUE(pass->GetPointBlendState()->desc.IsBlendingEnabled());
    EXPECT_EQ(pass->GetPointRasterizerState()->desc.cullingMode, Ogre::CULL_ANTICLOCKWISE);
    EXPECT_EQ(pass->GetPointDepthStencilState()->desc.depthCompare, Ogre::CMPF_GREATER_EQUAL);
    EXPECT_EQ(pass->GetPointDepthStencilState()->desc.depthWrite, 0);
    EXPECT_FALSE(pass->GetDirectionalBlendState()->desc.IsBlendingEnabled());
    EXPECT_EQ(pass->GetDirectionalRasterizerState()->desc.cullingMode, Ogre::CULL_NONE);
    EXPECT_EQ(pass->GetDirectionalDepthStencilState()->desc.depthTest, 0);

    // A second pass takes over the registered materials.
    CompositorPassDeferredLightsDesc desc;
    IntrusivePtr<CompositorPassDeferredLights> second = new CompositorPassDeferredLights(desc);
    m_graph.AddPass("lit", second);
    EXPECT_EQ(second->GetLightMaterial(), pass->GetLightMaterial());
}

TEST_F(DeferredLightsPassTest, LightsDrawInListOrderWithTheStatesOfTheirKind)
{
    struct Case
    {
        const char* name;
        std::vector<LightRecord> lights;
        std::vector<std::string> expected;
    };
    // Blend factors as Ogre numbers them: one 0, zero 1.
    const std::string point = "draw v256 i0+1440 start0 world 2,2,2 at 1,0,0";
    const std::string full = "draw v3 start0 world 1,1,1 at 0,0,0";
    const Case cases[] = {
        {"no lights", {}, {}},
        // A first directional light replaces the colour: no clear; a point
        // light after it adds. The driver is handed the first light alone.
        {"directional first",
         {MakeLight(1, LIGHT_RECORD_DIRECTIONAL, 0.0f, 0.0f), MakeLight(2, LIGHT_RECORD_POINT, 2.0f, 1.0f)},
         {"blend 0,1 write4", "depth 00 cmp1 stencil0 pass0 ref0", full, "submit", "blend 0,0 write4",
          "depth 10 cmp6 stencil0 pass0 ref0", point}},
        // A first point light: the colour is cleared to opaque black first.
        {"point first",
         {MakeLight(2, LIGHT_RECORD_POINT, 2.0f, 1.0f)},
         {"clear 1 1.000000", "blend 0,0 write4", "depth 10 cmp6 stencil0 pass0 ref0", point, "submit"}},
        // A directional light after others adds to them: it does not wipe
        // out what they lit (its triangle keeps the world matrix before it).
        {"second directional",
         {MakeLight(1, LIGHT_RECORD_DIRECTIONAL, 0.0f, 0.0f), MakeLight(2, LIGHT_RECORD_POINT, 2.0f, 1.0f),
          MakeLight(3, LIGHT_RECORD_DIRECTIONAL, 0.0f, 0.0f)},
         {"blend 0,1 write4", "depth 00 cmp1 stencil0 pass0 ref0", full, "submit", "blend 0,0 write4",
          "depth 10 cmp6 stencil0 pass0 ref0", point, "depth 00 cmp1 stencil0 pass0 ref0",
          "draw v3 start0 world 2,2,2 at 1,0,0"}},
    };
    CompositorPassDeferredLights* pass = Build(4, true);
    for (const Case& c : cases)
    {
        m_frameCamera->ClearLights();
        for (const LightRecord& light : c.lights)
            m_frameCamera->AddLight(light);
        m_log.clear();
        m_graph.Render(m_frame);
        EXPECT_EQ(Lines(m_log, {"clear", "blend", "depth", "draw", "submit"}), c.expected) << c.name;
        EXPECT_EQ(pass->GetBatchCount(), c.lights.size()) << c.name;
    }
}

TEST_F(DeferredLightsPassTest, GBufferUnitsAndItsRefusals)
{
    m_frameCamera->AddLight(MakeLight(1, LIGHT_RECORD_DIRECTIONAL, 0.0f, 0.0f));
    struct Case
    {
        const char* name;
        int32_t surfaces;
        bool linearDepth;
        bool binds;
        // What unit 1 shows: the linear depth, or nothing when the normals'
        // w holds the distance (never the depth surface); the fragment
        // program that reads it.
        const char* depth;
        const char* program;
    };
    // The G-buffer binds with or without the emissive surface between the
    // normals and the depth. Two surfaces is a G-buffer short of its depth,
    // and binds nothing.
    for (const Case& c :
         {Case{"three surfaces", 3, true, true, "texture 1 linear_depth_0", "program 1 deferred_light_fp"},
          Case{"four surfaces", 4, true, true, "texture 1 linear_depth_0", "program 1 deferred_light_fp"},
          Case{"two surfaces", 2, true, false, "", "program 1 deferred_light_fp"},
          Case{"no linear depth", 3, false, true, "", "program 1 deferred_light_normals_fp"},
          Case{"no linear depth, four surfaces", 4, false, true, "", "program 1 deferred_light_normals_fp"},
          Case{"no gbuffer", 0, true, false, "", "program 1 deferred_light_fp"}})
    {
        CompositorLog log;
        VarnTest::PassGraph graph(log);
        if (c.surfaces > 0)
            graph.AddTarget("gbuffer", c.surfaces);
        if (c.linearDepth)
            graph.AddTarget("linear_depth", 1);
        graph.AddTarget("lit", 1);
        CompositorPassDeferredLightsDesc desc;
        desc.m_camera = IdString("main_camera");
        graph.AddPass("lit", new CompositorPassDeferredLights(desc));
        ASSERT_TRUE(graph.Finalize());
        log.clear();
        LogCapture capture;
        graph.Render(m_frame);
        const std::vector<std::string> textures = Lines(log, {"texture"});
        const bool refused = capture.Take().find("CompositorPassDeferredLights requires 'gbuffer' input with "
                                                 "specific texture order: diffuse, normal, [emissive,] depth") !=
                             std::string::npos;
        EXPECT_EQ(refused, !c.binds) << c.name;
        if (c.binds)
        {
            std::vector<std::string> expected = {"texture 0 gbuffer_1", c.depth, "texture 2 gbuffer_0"};
            if (*c.depth == 0)
                expected.erase(expected.begin() + 1);
            ASSERT_GE(textures.size(), expected.size()) << c.name;
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(textures[i].rfind(expected[i], 0), 0u) << c.name << ": " << textures[i];
            if (*c.depth == 0)
            {
                EXPECT_EQ(Lines(log, {"texture 1"}).size(), 0u) << c.name;
            }
        }
        else
            EXPECT_TRUE(textures.empty()) << c.name;
        const std::vector<std::string> programs = Lines(log, {"program 1"});
        ASSERT_EQ(programs.size(), 1u) << c.name;
        EXPECT_EQ(programs[0], c.program) << c.name;
        // The lights are drawn all the same.
        EXPECT_EQ(Lines(log, {"draw"}).size(), 1u) << c.name;
    }
}

TEST_F(DeferredLightsPassTest, ShadowedLightsTakeTheShadowMaterialOnlyWithAShadowMap)
{
    Ogre::Camera shadowCamera("shadow_cam", nullptr);
    LightRecord sun = MakeLight(7, LIGHT_RECORD_DIRECTIONAL, 0.0f, 0.0f);
    m_frameCamera->AddShadowCamera(7, &shadowCamera);

    for (const bool withShadowPass : {false, true})
    {
        CompositorLog log;
        VarnTest::PassGraph graph(log);
        graph.AddTarget("gbuffer", 4);
        graph.AddTarget("linear_depth", 1);
        graph.AddTarget("lit", 1);
        if (withShadowPass)
        {
            graph.AddTarget("shadow_map", 1);
            auto desc = std::make_unique<CompositorPassShadowDesc>();
            desc->m_parentCamera = "main_camera";
            graph.AddPass("shadow_map", new VarnTest::RecordingPass(log, std::move(desc)));
        }
        CompositorPassDeferredLightsDesc desc;
        desc.m_camera = IdString("main_camera");
        graph.AddPass("lit", new CompositorPassDeferredLights(desc));
        ASSERT_TRUE(graph.Finalize());
        m_frameCamera->ClearLights();
        m_frameCamera->AddLight(sun);
        log.clear();
        graph.Render(m_frame);
        const std::vector<std::string> programs = Lines(log, {"program"});
        ASSERT_EQ(programs.size(), 2u);
        EXPECT_EQ(programs[0],
                  withShadowPass ? "program 0 deferred_light_fullscreen_vp" : "program 0 deferred_light_vp");
        EXPECT_EQ(programs[1],
                  withShadowPass ? "program 1 deferred_light_shadow_fp" : "program 1 deferred_light_fp");
        const std::vector<std::string> textures = Lines(log, {"texture 3"});
        EXPECT_EQ(textures.size(), withShadowPass ? 1u : 0u);
        EXPECT_EQ(m_frameCamera->GetLight(0)->shadowCamera, withShadowPass ? &shadowCamera : nullptr);
    }
}

TEST_F(DeferredLightsPassTest, AMissingCameraIsLoggedAndNothingIsDrawn)
{
    CompositorPassDeferredLights* pass = Build(4, true);
    CompositorFrame empty(nullptr);
    LogCapture capture;
    m_graph.Render(empty);
    EXPECT_NE(capture.Take().find("Camera main_camera could not be found."), std::string::npos);
    EXPECT_TRUE(Lines(m_log, {"draw", "clear", "target"}).empty());
    EXPECT_EQ(pass->GetBatchCount(), 0u);
}
} // namespace
