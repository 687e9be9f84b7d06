// labels: display
// The deferred lights pass on OpenGL 3+ (Xvfb and Mesa's software renderer):
// a G-buffer the test fills (a wall facing the camera 10 units away), lit by
// point lights (lit inside their range, dark beyond, each where it stands)
// and by directional lights (the colour replaced by the first, lit by the
// angle). The pictures go to deferred_lights_pictures/ in the build folder.
#include <gtest/gtest.h>

#include "support/StockGlOgre.h"
#include "support/TestPaths.h"

#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/LightRecord.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/OgreCompositorRenderSystem.h"
#include "varn/graphics/compositor/pass/CompositorPassDeferredLights.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <Ogre.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Varn;

constexpr uint32_t SIZE = 64;

// Stands for the graph's shadow pass: the deferred lights find the shadow
// map by it; the test fills the map itself.
class ShadowMapPass : public CompositorPass
{
public:
    ShadowMapPass() : CompositorPass(&m_shadowDesc) { m_shadowDesc.m_parentCamera = "main_camera"; }

private:
    CompositorPassShadowDesc m_shadowDesc;
};

struct Rgba
{
    int r, g, b, a;
};

class DeferredLightsPictureTest : public ::testing::Test
{
protected:
    // Without a linear depth target the lights take the view distance from
    // the normals' w.
    // With depthShadowMap the shadow map is held by its depth surface (the
    // first one, the lights' texture 0), over a small colour surface.
    explicit DeferredLightsPictureTest(bool linearDepth = true, bool depthShadowMap = false)
        : m_ogre("deferred-lights", Ogre::ColourValue::Black, SIZE, SIZE)
    {
        try
        {
            m_ogre.Root()->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        }
        catch (const Ogre::Exception&)
        {
            // Loaded already by an earlier test of the process.
        }
        m_translators.reset(new EngineMaterialTranslators());
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceGroupExists(CompositorPassDeferredLights::RESOURCE_GROUP))
            groups.createResourceGroup(CompositorPassDeferredLights::RESOURCE_GROUP, false);
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/../../data/data/materials/deferred", "FileSystem",
                                   CompositorPassDeferredLights::RESOURCE_GROUP);
        groups.initialiseResourceGroup(CompositorPassDeferredLights::RESOURCE_GROUP);

        m_system.reset(new OgreCompositorRenderSystem(*m_ogre.Root(), *m_ogre.Root()->getRenderSystem()));
        m_graph = new CompositorGraph(IdString("lights"), m_system.get(), nullptr);
        m_node = m_graph->AddNode(IdString("lighting"), nullptr);
        m_graph->AddContext(IdString(), IdString("lighting"));
        CompositorRenderTargetDesc gbuffer("gbuffer", 1.0f, 1.0f, 2);
        gbuffer.AddTexture("albedo", Ogre::PF_A8R8G8B8);
        gbuffer.AddTexture("normals", Ogre::PF_FLOAT16_RGBA);
        gbuffer.AddTexture("emissive", Ogre::PF_A8R8G8B8);
        gbuffer.AddTexture("depth", Ogre::PF_DEPTH);
        m_node->AddTarget(gbuffer);
        if (linearDepth)
            m_node->AddTarget(
                CompositorRenderTargetDesc("linear_depth", 1.0f, 1.0f, "linear", Ogre::PF_FLOAT32_R));
        // No depth buffer: the light volumes are not tested against one.
        CompositorRenderTargetDesc lit("lit", 1.0f, 1.0f, 0);
        lit.AddTexture("lit", Ogre::PF_A8R8G8B8);
        m_node->AddTarget(lit);
        if (depthShadowMap)
        {
            CompositorRenderTargetDesc shadow("shadow_map", 1.0f, 1.0f, 0);
            shadow.AddTexture("shadow_map_depth", Ogre::PF_DEPTH);
            shadow.AddTexture("shadow", Ogre::PF_R8);
            m_node->AddTarget(shadow);
        }
        else
        {
            m_node->AddTarget(
                CompositorRenderTargetDesc("shadow_map", 1.0f, 1.0f, "shadow", Ogre::PF_FLOAT32_R));
        }
        m_shadowFormat = depthShadowMap ? Ogre::PF_DEPTH32F : Ogre::PF_FLOAT32_R;
        m_node->AddPass(IdString("shadow_map"), new ShadowMapPass());
        CompositorPassDeferredLightsDesc desc;
        desc.m_camera = IdString("main_camera");
        m_pass = new CompositorPassDeferredLights(desc);
        m_node->AddPass(IdString("lit"), m_pass);
        EXPECT_TRUE(m_graph->Finalize(float(SIZE), float(SIZE)));

        m_camera = m_ogre.Scene()->createCamera("main_camera");
        m_camera->setNearClipDistance(1.0f);
        m_camera->setFarClipDistance(100.0f);
        m_camera->setFOVy(Ogre::Degree(90.0f));
        m_camera->setAspectRatio(1.0f);
        m_ogre.Scene()->getRootSceneNode()->createChildSceneNode()->attachObject(m_camera);
        m_frameCamera = &m_frame.AddCamera(m_camera);

        // A grey wall facing the camera at depth 10, its distance in one
        // place only: the linear depth, or the normals' w. The G-buffer's
        // depth surface says 30, where the point lights would find nothing.
        Fill("gbuffer", 0, Ogre::PF_FLOAT32_RGBA, {1.0f, 1.0f, 1.0f, 0.0f});
        Fill("gbuffer", 1, Ogre::PF_FLOAT32_RGBA, {0.0f, 0.0f, 1.0f, linearDepth ? 0.0f : 10.0f});
        if (linearDepth)
            Fill("linear_depth", 0, Ogre::PF_FLOAT32_R, {10.0f});
        Fill("gbuffer", 3, Ogre::PF_DEPTH32F, {0.5f + 0.5f * (101.0f - 2.0f * 100.0f / 30.0f) / 99.0f});
    }
    ~DeferredLightsPictureTest() override
    {
        m_pass = nullptr;
        m_node = nullptr;
        m_graph = nullptr;
        m_system.reset();
        Ogre::MaterialManager::getSingleton().removeAll();
    }

    void Fill(const char* target, int32_t surface, Ogre::PixelFormat format, const std::vector<float>& texel)
    {
        std::vector<float> data;
        for (uint32_t i = 0; i < SIZE * SIZE; ++i)
            data.insert(data.end(), texel.begin(), texel.end());
        Ogre::PixelBox box(SIZE, SIZE, 1, format, data.data());
        m_node->GetRenderTarget(IdString(target))->GetTexture(surface)->getBuffer()->blitFromMemory(box);
    }

    void ExpectTheShadowMapToDarkenWhatItHides();

    std::vector<uint8_t> Render(const std::string& picture)
    {
        m_graph->Render(m_frame, 0.0f);
        std::vector<uint8_t> rgba(SIZE * SIZE * 4);
        Ogre::PixelBox box(SIZE, SIZE, 1, Ogre::PF_BYTE_RGBA, rgba.data());
        const Ogre::TexturePtr& lit = m_node->GetRenderTarget(IdString("lit"))->GetTexture(0);
        lit->getBuffer()->getRenderTarget()->copyContentsToMemory(Ogre::Box(0, 0, SIZE, SIZE), box,
                                                                  Ogre::RenderTarget::FB_AUTO);
        const std::string folder = VARN_TEST_BINARY_DIR "/deferred_lights_pictures";
        std::system(("mkdir -p " + folder).c_str());
        Ogre::Image image;
        image.loadDynamicImage(rgba.data(), SIZE, SIZE, 1, Ogre::PF_BYTE_RGBA);
        image.save(folder + "/" + picture + ".png");
        return rgba;
    }

    // The pixel x, y from the top left.
    static Rgba At(const std::vector<uint8_t>& rgba, uint32_t x, uint32_t y)
    {
        const uint8_t* p = &rgba[(y * SIZE + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    static LightRecord Light(uint32_t kind, float x, float y, float z, float range, float r, float g, float b)
    {
        LightRecord light;
        light.entityId = 100 + kind;
        light.kind = kind;
        if (kind == LIGHT_RECORD_DIRECTIONAL)
        {
            const float length = std::sqrt(x * x + y * y + z * z);
            light.direction[0] = x / length;
            light.direction[1] = y / length;
            light.direction[2] = z / length;
        }
        else
        {
            light.position[0] = x;
            light.position[1] = y;
            light.position[2] = z;
        }
        light.attenuation[0] = range;
        light.attenuation[1] = 1.0f;
        light.ambient[0] = r;
        light.ambient[1] = g;
        light.ambient[2] = b;
        light.ambient[3] = 1.0f;
        return light;
    }

    VarnTest::StockGlOgre m_ogre;
    std::unique_ptr<EngineMaterialTranslators> m_translators;
    std::unique_ptr<OgreCompositorRenderSystem> m_system;
    IntrusivePtr<CompositorGraph> m_graph;
    IntrusivePtr<CompositorNode> m_node;
    IntrusivePtr<CompositorPassDeferredLights> m_pass;
    Ogre::PixelFormat m_shadowFormat = Ogre::PF_FLOAT32_R;
    Ogre::Camera* m_camera = nullptr;
    CompositorFrame m_frame{nullptr};
    CompositorCamera* m_frameCamera = nullptr;
};

class DeferredLightsFromNormalsPictureTest : public DeferredLightsPictureTest
{
protected:
    DeferredLightsFromNormalsPictureTest() : DeferredLightsPictureTest(false) {}
};

class DeferredLightsDepthShadowMapPictureTest : public DeferredLightsPictureTest
{
protected:
    DeferredLightsDepthShadowMapPictureTest() : DeferredLightsPictureTest(true, true) {}
};

TEST_F(DeferredLightsPictureTest, PointLightsLightTheirRangeAndNothingBeyond)
{
    // A white light just in front of the wall's centre, a red one up and to
    // the right: 5 units is 16 pixels at the wall.
    m_frameCamera->AddLight(Light(LIGHT_RECORD_POINT, 0.0f, 0.0f, -9.0f, 4.0f, 1.0f, 1.0f, 1.0f));
    m_frameCamera->AddLight(Light(LIGHT_RECORD_POINT, 5.0f, 5.0f, -9.0f, 3.0f, 1.0f, 0.0f, 0.0f));
    const std::vector<uint8_t> picture = Render("point_lights");
    EXPECT_EQ(m_pass->GetBatchCount(), 2u);

    // (1 - 1/4)^2 of the white light at the centre.
    const Rgba centre = At(picture, 32, 32);
    EXPECT_NEAR(centre.r, 143, 12);
    EXPECT_NEAR(centre.g, 143, 12);
    EXPECT_NEAR(centre.b, 143, 12);
    // Inside the range but further out: dimmer; beyond it: dark.
    const Rgba inside = At(picture, 32 + 6, 32);
    EXPECT_GT(inside.g, 8);
    EXPECT_LT(inside.g, centre.g);
    for (const auto& dark : {At(picture, 2, 2), At(picture, 32 - 16, 32), At(picture, 60, 60)})
    {
        EXPECT_EQ(dark.r, 0);
        EXPECT_EQ(dark.g, 0);
    }
    // The red light where it stands: right and up.
    const Rgba red = At(picture, 48, 16);
    EXPECT_GT(red.r, 100);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(At(picture, 16, 48).r, 0);
    // The cleared colour is opaque.
    EXPECT_EQ(At(picture, 2, 2).a, 255);
}

TEST_F(DeferredLightsPictureTest, DirectionalLightsReplaceTheColourAndLightByTheirAngle)
{
    // Whatever the target held goes: the first light is directional.
    Fill("lit", 0, Ogre::PF_FLOAT32_RGBA, {1.0f, 0.0f, 1.0f, 1.0f});
    Fill("gbuffer", 0, Ogre::PF_FLOAT32_RGBA, {0.4f, 0.4f, 0.4f, 0.0f});
    struct Case
    {
        const char* picture;
        float y;
        // The lit share of the light plus the ambient quarter.
        float share;
    };
    for (const Case& c : {Case{"directional_head_on", 0.0f, 1.25f}, Case{"directional_at_45", -1.0f, 0.957f}})
    {
        m_frameCamera->ClearLights();
        m_frameCamera->AddLight(Light(LIGHT_RECORD_DIRECTIONAL, 0.0f, c.y, -1.0f, 0.0f, 0.5f, 1.0f, 0.25f));
        const std::vector<uint8_t> picture = Render(c.picture);
        for (const Rgba& pixel : {At(picture, 1, 1), At(picture, 32, 32), At(picture, 62, 40)})
        {
            EXPECT_NEAR(pixel.r, 0.4f * 0.5f * c.share * 255.0f, 4.0f) << c.picture;
            EXPECT_NEAR(pixel.g, 0.4f * 1.0f * c.share * 255.0f, 4.0f) << c.picture;
            EXPECT_NEAR(pixel.b, 0.4f * 0.25f * c.share * 255.0f, 4.0f) << c.picture;
        }
    }

    // A point light after it adds to it.
    m_frameCamera->AddLight(Light(LIGHT_RECORD_POINT, 0.0f, 0.0f, -9.0f, 4.0f, 1.0f, 0.0f, 0.0f));
    const std::vector<uint8_t> both = Render("directional_and_point");
    EXPECT_GT(At(both, 32, 32).r, At(both, 2, 2).r + 40);
    EXPECT_EQ(At(both, 32, 32).g, At(both, 2, 2).g);
}

// Shared by the shadow map held in a colour surface and in its depth.
void DeferredLightsPictureTest::ExpectTheShadowMapToDarkenWhatItHides()
{
    // The shadow camera looks the way the view does, orthographic over the
    // wall; its map holds a near occluder over its top left quarter and is
    // clear elsewhere. A wall beyond the shadow camera's far plane is
    // shadowed where the occluder was drawn and lit where the map is clear.
    Ogre::Camera* shadowCamera = m_ogre.Scene()->createCamera("shadow_camera");
    shadowCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    shadowCamera->setOrthoWindow(20.0f, 20.0f);
    shadowCamera->setNearClipDistance(1.0f);
    m_ogre.Scene()->getRootSceneNode()->createChildSceneNode()->attachObject(shadowCamera);
    std::vector<float> depths(SIZE * SIZE, 1.0f);
    for (uint32_t y = 0; y < SIZE / 2; ++y)
        for (uint32_t x = 0; x < SIZE / 2; ++x)
            depths[y * SIZE + x] = 0.0f;
    Ogre::PixelBox box(SIZE, SIZE, 1, m_shadowFormat, depths.data());
    m_node->GetRenderTarget(IdString("shadow_map"))->GetTexture(0)->getBuffer()->blitFromMemory(box);

    LightRecord sun = Light(LIGHT_RECORD_DIRECTIONAL, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    m_frameCamera->AddLight(sun);
    m_frameCamera->AddShadowCamera(sun.entityId, shadowCamera);
    Fill("gbuffer", 0, Ogre::PF_FLOAT32_RGBA, {0.6f, 0.6f, 0.6f, 0.0f});
    struct Case
    {
        const char* picture;
        float farClip;
    };
    for (const Case& c : {Case{"shadowed_directional", 100.0f}, Case{"shadowed_beyond_far_plane", 5.0f}})
    {
        shadowCamera->setFarClipDistance(c.farClip);
        const std::vector<uint8_t> picture = Render(c.picture);
        EXPECT_EQ(m_frameCamera->GetLight(0)->shadowCamera, shadowCamera);

        // Lit: (1 + 1/4) x 0.6; in the shadow only the ambient quarter.
        const Rgba shadowed = At(picture, 12, 12);
        EXPECT_NEAR(shadowed.g, 0.6f * 0.25f * 255.0f, 4.0f) << c.picture;
        for (const Rgba& lit : {At(picture, 52, 12), At(picture, 12, 52), At(picture, 52, 52)})
            EXPECT_NEAR(lit.g, 0.6f * 1.25f * 255.0f, 4.0f) << c.picture;
    }
}

TEST_F(DeferredLightsPictureTest, AShadowedLightDarkensWhatItsShadowMapHides)
{
    ExpectTheShadowMapToDarkenWhatItHides();
}

// The game's shadow maps: the distances in the depth surface, texture 0.
TEST_F(DeferredLightsDepthShadowMapPictureTest, AShadowedLightDarkensWhatItsDepthHides)
{
    ExpectTheShadowMapToDarkenWhatItHides();
}
// The same wall and lights placed by the normals' w: the point light's
// falloff and the sun's share come out as from the linear depth.
TEST_F(DeferredLightsFromNormalsPictureTest, TheNormalsDistancePlacesTheLightsAsTheLinearDepthDoes)
{
    m_frameCamera->AddLight(Light(LIGHT_RECORD_DIRECTIONAL, 0.0f, 0.0f, -1.0f, 0.0f, 0.2f, 0.2f, 0.2f));
    m_frameCamera->AddLight(Light(LIGHT_RECORD_POINT, 0.0f, 0.0f, -9.0f, 4.0f, 1.0f, 1.0f, 1.0f));
    const std::vector<uint8_t> picture = Render("from_normals");
    // The sun's (1 + 1/4) x 0.2 everywhere, plus (1 - 1/4)^2 of the point
    // light at the centre; beyond the point light's range only the sun.
    EXPECT_NEAR(At(picture, 2, 2).g, 0.2f * 1.25f * 255.0f, 4.0f);
    EXPECT_NEAR(At(picture, 32, 32).g, 0.2f * 1.25f * 255.0f + 143.0f, 12.0f);
    EXPECT_NEAR(At(picture, 32 - 16, 32).g, At(picture, 2, 2).g, 1.0f);
    EXPECT_GT(At(picture, 32 + 6, 32).g, At(picture, 2, 2).g + 8);
}
} // namespace
