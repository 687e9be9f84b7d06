// labels: display
// The game's compositor passes drawing on OpenGL 3+ (Xvfb and Mesa's
// software renderer) over a scene a test program draws into a G-buffer (a
// grey ground and a white cube turned on it, colour and depth): the ambient
// occlusion darkens the crease where the cube stands and not the open
// ground, FXAA gives the cube's slanted edges values between its two
// colours, the temporal pass only keeps its first frame and softens the
// still edges over the next frames, a moving camera fills its motion
// target, and the texture bindings the next pass sees are those before each
// pass. The pictures go to game_pass_pictures/ in the build folder.
#include <gtest/gtest.h>

#include "support/StockGlOgre.h"
#include "support/TestPaths.h"
#include "tarvik/app/SceneParamsApplication.h"
#include "tarvik/graphics/PostProcessParams.h"
#include "tarvik/graphics/compositor/CompositorPassFXAA.h"
#include "tarvik/graphics/compositor/GFSDK_HBAOPass.h"
#include "tarvik/graphics/compositor/GFSDK_TXAAPass.h"
#include "tarvik/graphics/compositor/PassQuadStep.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/OgreCompositorRenderSystem.h"
#include "varn/graphics/compositor/pass/CompositorPassClear.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"
#include "varn/graphics/renderer/RenderContext.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <Ogre.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Varn::CompositorPassCustomDesc;
using Varn::IdString;
using Varn::IntrusivePtr;

constexpr uint32_t GAME_PASS_SIZE = 64;

// Draws the test scene into the G-buffer, seen from the eye the test sets.
class GamePassScene : public Varn::CompositorPass
{
public:
    GamePassScene() : CompositorPass(&m_quadDesc) {}
    void Setup(Varn::CompositorNode* node, Varn::CompositorRenderTarget* target) override
    {
        CompositorPass::Setup(node, target);
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        m_step.Setup("test_game_pass_scene", whole, {}, node, target);
    }
    void CreateViewport() override { m_step.CreateViewport(); }
    void Execute(const Varn::CompositorFrame* frame) override
    {
        m_step.SetVector("eye", Ogre::Vector4(eye.x, eye.y, eye.z, 0.0f));
        m_step.Execute(frame);
    }

    Ogre::Vector3 eye = Ogre::Vector3::ZERO;

private:
    Varn::CompositorPassQuadDesc m_quadDesc;
    Tarvik::PassQuadStep m_step;
};

// Sets (before) or reads (after) a forced texture of the render context.
class GamePassProbe : public Varn::CompositorPass
{
public:
    GamePassProbe() : CompositorPass(&m_quadDesc) {}
    void Execute(const Varn::CompositorFrame*) override
    {
        Varn::RenderContext* context = GetRenderContext();
        if (context == nullptr)
            return;
        if (set)
            context->GetForcedTexture(5) = texture;
        else
            seen = context->GetForcedTexture(5);
    }

    bool set = false;
    Ogre::TexturePtr texture;
    Ogre::TexturePtr seen;

private:
    Varn::CompositorPassQuadDesc m_quadDesc;
};

struct GamePassRgba
{
    int r, g, b, a;
};

class GamePassPictureTest : public ::testing::Test
{
protected:
    GamePassPictureTest()
        : m_ogre("game-pass-picture", Ogre::ColourValue::Black, GAME_PASS_SIZE, GAME_PASS_SIZE)
    {
        try
        {
            m_ogre.Root()->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        }
        catch (const Ogre::Exception&)
        {
            // Loaded already by an earlier test of the process.
        }
        m_translators.reset(new Varn::EngineMaterialTranslators());
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/../../data/data/materials", "FileSystem",
                                   Ogre::RGN_DEFAULT);
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/materials/game_passes", "FileSystem",
                                   Ogre::RGN_DEFAULT);
        groups.initialiseResourceGroup(Ogre::RGN_DEFAULT);
        m_system.reset(
            new Varn::OgreCompositorRenderSystem(*m_ogre.Root(), *m_ogre.Root()->getRenderSystem()));

        m_camera.reset(new Ogre::Camera("main_camera", nullptr));
        m_camera->setNearClipDistance(0.5f);
        m_camera->setFarClipDistance(50.0f);
        m_camera->setFOVy(Ogre::Degree(90.0f));
        m_camera->setAspectRatio(1.0f);
        MoveEye(Ogre::Vector3::ZERO);
        m_frame.AddCamera(m_camera.get());
    }
    ~GamePassPictureTest() override
    {
        m_scene = nullptr;
        m_node = nullptr;
        m_graph = nullptr;
        m_system.reset();
        Ogre::MaterialManager::getSingleton().removeAll();
    }

    void MoveEye(const Ogre::Vector3& eye)
    {
        m_camera->setCustomViewMatrix(true, Ogre::Affine3(-eye, Ogre::Quaternion::IDENTITY));
        if (m_scene)
            m_scene->eye = eye;
    }

    // A graph of one node: the scene in "gbuffer" (colour, normal, depth),
    // then the pass under test into "out" (its inputs: the G-buffer's colour
    // and depth), between two probes.
    void Build(const IntrusivePtr<Varn::CompositorPass>& pass)
    {
        m_graph = new Varn::CompositorGraph(IdString("game_passes"), m_system.get(), nullptr);
        m_node = m_graph->AddNode(IdString("passes"), nullptr);
        m_graph->AddContext(IdString(), IdString("passes"));
        Varn::CompositorRenderTargetDesc gbuffer("gbuffer", 1.0f, 1.0f, 1);
        gbuffer.AddTexture("albedo", Ogre::PF_A8R8G8B8);
        gbuffer.AddTexture("normals", Ogre::PF_FLOAT16_RGBA);
        gbuffer.AddTexture("depth", Ogre::PF_DEPTH);
        m_node->AddTarget(gbuffer);
        Varn::CompositorRenderTargetDesc out("out", 1.0f, 1.0f, 0);
        out.AddTexture("out", Ogre::PF_A8R8G8B8);
        m_node->AddTarget(out);
        Varn::CompositorRenderTargetDesc probeTarget("probe", 4.0f, 4.0f, "probe", Ogre::PF_A8R8G8B8);
        m_node->AddTarget(probeTarget);

        m_node->AddPass(IdString("gbuffer"), new Varn::CompositorPassClear(Varn::CompositorPassClearDesc()));
        m_scene = new GamePassScene();
        m_node->AddPass(IdString("gbuffer"), m_scene);
        m_before = new GamePassProbe();
        m_before->set = true;
        m_after = new GamePassProbe();
        m_node->AddPass(IdString("probe"), m_before);
        m_node->AddPass(IdString("out"), pass);
        m_node->AddPass(IdString("probe"), m_after);
        ASSERT_TRUE(m_graph->Finalize(float(GAME_PASS_SIZE), float(GAME_PASS_SIZE)));
        m_before->texture = m_node->GetRenderTarget(IdString("probe"))->GetTexture(0);
    }

    static CompositorPassCustomDesc Desc(const char* type)
    {
        CompositorPassCustomDesc desc;
        desc.m_typeName = type;
        desc.m_properties.PutValue("camera", "main_camera");
        desc.SetInput(0, IdString("gbuffer"), 0);
        desc.SetInput(1, IdString("gbuffer"), 2);
        return desc;
    }

    void Render() { m_graph->Render(m_frame, 0.0f); }

    std::vector<uint8_t> Read(const char* target, const std::string& picture)
    {
        std::vector<uint8_t> rgba(GAME_PASS_SIZE * GAME_PASS_SIZE * 4);
        Ogre::PixelBox box(GAME_PASS_SIZE, GAME_PASS_SIZE, 1, Ogre::PF_BYTE_RGBA, rgba.data());
        m_node->GetRenderTarget(IdString(target))->GetTexture(0)->getBuffer()->blitToMemory(box);
        const std::string folder = VARN_TEST_BINARY_DIR "/game_pass_pictures";
        std::system(("mkdir -p " + folder).c_str());
        Ogre::Image image;
        image.loadDynamicImage(rgba.data(), GAME_PASS_SIZE, GAME_PASS_SIZE, 1, Ogre::PF_BYTE_RGBA);
        image.save(folder + "/" + picture + ".png");
        return rgba;
    }

    static GamePassRgba At(const std::vector<uint8_t>& rgba, uint32_t x, uint32_t y)
    {
        const uint8_t* p = &rgba[(y * GAME_PASS_SIZE + x) * 4];
        return GamePassRgba{p[0], p[1], p[2], p[3]};
    }

    // Where the camera at the origin puts a point of the scene (pixels from
    // the top left).
    static void Pixel(const Ogre::Vector3& point, uint32_t& x, uint32_t& y)
    {
        x = static_cast<uint32_t>((point.x / -point.z * 0.5f + 0.5f) * GAME_PASS_SIZE);
        y = static_cast<uint32_t>((0.5f - point.y / -point.z * 0.5f) * GAME_PASS_SIZE);
    }

    // Pixels whose red lies strictly between the two colours of the scene's
    // cube and ground (none in the scene itself).
    static int CountBetween(const std::vector<uint8_t>& rgba)
    {
        int count = 0;
        for (uint32_t y = 0; y < GAME_PASS_SIZE; ++y)
            for (uint32_t x = 0; x < GAME_PASS_SIZE; ++x)
            {
                const int r = At(rgba, x, y).r;
                if (r > 70 && r < 245)
                    ++count;
            }
        return count;
    }

    VarnTest::StockGlOgre m_ogre;
    std::unique_ptr<Varn::EngineMaterialTranslators> m_translators;
    std::unique_ptr<Varn::OgreCompositorRenderSystem> m_system;
    std::unique_ptr<Ogre::Camera> m_camera;
    IntrusivePtr<Varn::CompositorGraph> m_graph;
    IntrusivePtr<Varn::CompositorNode> m_node;
    IntrusivePtr<GamePassScene> m_scene;
    IntrusivePtr<GamePassProbe> m_before;
    IntrusivePtr<GamePassProbe> m_after;
    Varn::CompositorFrame m_frame{nullptr};
};

TEST_F(GamePassPictureTest, OcclusionDarkensTheCreaseAndNotTheOpenGround)
{
    IntrusivePtr<Tarvik::GFSDK_HBAOPass> pass(new Tarvik::GFSDK_HBAOPass(Desc("ambient_occlusion")));
    Build(pass);
    Render();
    Read("gbuffer", "occlusion_scene");
    const std::vector<uint8_t> ao = Read("out", "occlusion");
    EXPECT_EQ(1u, pass->GetDrawCount());
    // On the ground just in front of the cube's nearest corner, where it
    // meets the ground, against open ground to the side at the same depth.
    const float corner = 0.5f * (std::cos(Ogre::Math::PI / 6.0f) + std::sin(Ogre::Math::PI / 6.0f));
    uint32_t x = 0;
    uint32_t y = 0;
    Pixel(Ogre::Vector3(0.0f, -2.0f, -4.0f + corner + 0.1f), x, y);
    const GamePassRgba crease = At(ao, x, y);
    Pixel(Ogre::Vector3(2.5f, -2.0f, -4.0f + corner + 0.1f), x, y);
    const GamePassRgba open = At(ao, x, y);
    const GamePassRgba sky = At(ao, 32, 4);
    EXPECT_LT(crease.r + 40, open.r) << "crease " << crease.r << ", open " << open.r;
    EXPECT_GT(open.r, 200);
    EXPECT_EQ(255, sky.r);
    EXPECT_EQ(m_before->texture, m_after->seen) << "the bindings the next pass sees";
}

TEST_F(GamePassPictureTest, FxaaGivesTheAliasedEdgesIntermediateValues)
{
    Varn::CompositorPassQuadDesc quad;
    quad.m_material = "fxaa";
    quad.SetInput(0, IdString("gbuffer"), 0);
    Build(new Tarvik::CompositorPassFXAA(Desc("anti_aliasing"), quad));
    Render();
    const std::vector<uint8_t> scene = Read("gbuffer", "fxaa_scene");
    const std::vector<uint8_t> smoothed = Read("out", "fxaa");
    EXPECT_EQ(0, CountBetween(scene));
    EXPECT_GT(CountBetween(smoothed), 10);
    // Away from edges the picture stays as it was.
    EXPECT_EQ(At(scene, 4, 60).r, At(smoothed, 4, 60).r);
}

// The final picture is graded by the post-processing set the game fills
// every frame, which the quad links because its program reads the constant.
TEST_F(GamePassPictureTest, TheFinalBlitIsGradedByThePostProcessingSet)
{
    Tarvik::CreatePostProcessParams();
    Ogre::GpuSharedParametersPtr post = Tarvik::FindPostProcessParams(Tarvik::POST_SHARED_PARAMS);
    ASSERT_TRUE(post);
    Tarvik::FindPostProcessParams(Tarvik::BLOOM_SHARED_PARAMS)
        ->setNamedConstant("cBloomParams", Ogre::Vector4(0.0f, 1.0f, 0.0f, 0.0f));
    Varn::CompositorPassQuadDesc quad;
    quad.m_material = "compositor/blit_ao";
    quad.SetInput(0, IdString("gbuffer"), 0);
    quad.SetInput(1, IdString("gbuffer"), 0);
    Build(new Varn::CompositorPassQuad(quad));
    Render();
    const std::vector<uint8_t> scene = Read("gbuffer", "graded_scene");
    const std::vector<uint8_t> neutral = Read("out", "graded_neutral");
    // Visibility is the scene's own red here: the cube stays white.
    const GamePassRgba ground = At(neutral, 4, 60);
    EXPECT_NEAR(At(scene, 4, 60).r * At(scene, 4, 60).r / 255, ground.r, 2);

    post->setNamedConstant("cPostParams", Ogre::Vector4(0.0f, 1.0f, 0.25f, 0.0f));
    Render();
    const GamePassRgba brighter = At(Read("out", "graded_brighter"), 4, 60);
    EXPECT_NEAR(ground.r + 64, brighter.r, 2);
    post->setNamedConstant("cPostParams", Ogre::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    Render();
    EXPECT_NEAR(128, At(Read("out", "graded_flat"), 4, 60).r, 2) << "no contrast: mid grey";
}

// A level's bloom and tone mapping reach the final blit through the scene
// values the render side applies: the white cube glows onto the dark ground
// and sky around it above its threshold, and the tone mapping lifts the dark
// ground by the level's exposure and white scale, only while it is on.
TEST_F(GamePassPictureTest, TheLevelsBloomAndToneMappingShapeTheFinalPicture)
{
    // As at the game's start: the sets exist before any pass links them.
    Tarvik::CreatePostProcessParams();
    Varn::CompositorPassQuadDesc quad;
    quad.m_material = "compositor/blit_ao";
    quad.SetInput(0, IdString("gbuffer"), 0);
    quad.SetInput(1, IdString("gbuffer"), 0);
    Build(new Varn::CompositorPassQuad(quad));
    auto show = [this](const Tarvik::SceneParams& params, const std::string& picture)
    {
        Tarvik::ApplySceneParamsToFrame(m_frame, params, Tarvik::GetOgreSceneResources());
        Render();
        return Read("out", picture);
    };
    Tarvik::SceneParams plain;
    plain.m_bloomParams.m_scale = 0.0f;
    const std::vector<uint8_t> base = show(plain, "level_plain");
    const GamePassRgba ground = At(base, 4, 60);
    ASSERT_NEAR(16, ground.r, 2) << "the ground's grey times its own visibility";

    // Glow: the cube's white lies above the threshold, the ground's grey below.
    Tarvik::SceneParams glowing = plain;
    glowing.m_bloomParams.m_scale = 1.0f;
    glowing.m_bloomParams.m_threshold = 0.5f;
    const std::vector<uint8_t> glow = show(glowing, "level_bloom");
    int lit = 0;
    for (uint32_t y = 0; y < GAME_PASS_SIZE; ++y)
        for (uint32_t x = 0; x < GAME_PASS_SIZE; ++x)
            if (At(base, x, y).r < 200 && At(glow, x, y).r > At(base, x, y).r + 3)
                ++lit;
    EXPECT_GT(lit, 20) << "dark pixels around the cube glow";
    EXPECT_EQ(ground.r, At(glow, 4, 60).r) << "far from the cube nothing glows";
    glowing.m_bloomParams.m_threshold = 1.0f;
    EXPECT_EQ(base, show(glowing, "level_bloom_above_white")) << "nothing lies above a threshold of 1";

    // Exposure 4, white scale 2, no bias, gamma 1: g -> 4g (1 + g) / (1 + 4g).
    Tarvik::SceneParams mapped = plain;
    mapped.m_toneMappingParams.m_exposure = 4.0f;
    mapped.m_toneMappingParams.m_whiteScale = 2.0f;
    mapped.m_toneMappingParams.m_exposureBias = 1.0f;
    mapped.m_toneMappingParams.m_gamma = 1.0f;
    EXPECT_EQ(base, show(mapped, "level_tone_off")) << "values without the switch change nothing";
    mapped.m_toneMappingParams.m_enabled = true;
    const float g = ground.r / 255.0f;
    EXPECT_NEAR(255.0f * 4.0f * g * (1.0f + g) / (1.0f + 4.0f * g),
                At(show(mapped, "level_tone_on"), 4, 60).r, 2.0f);
}

// The final picture's program leaves out the bloom and the tone mapping a
// level turns off: for every combination of the two, the variant the game
// chooses draws the pixels of the full program, and a level that turns
// either on still gets it.
TEST_F(GamePassPictureTest, TheFinalPictureVariantsDrawThePixelsOfTheFullProgram)
{
    Tarvik::CreatePostProcessParams();
    Varn::CompositorPassQuadDesc quad;
    quad.m_material = Tarvik::FINAL_PICTURE_MATERIAL;
    quad.SetInput(0, IdString("gbuffer"), 0);
    quad.SetInput(1, IdString("gbuffer"), 0);
    // The passes copy the material as it is when they are made.
    auto show = [&](const char* program, const Tarvik::SceneParams& params, const std::string& picture)
    {
        Tarvik::UseFinalPictureProgram(program);
        Build(new Varn::CompositorPassQuad(quad));
        Tarvik::ApplySceneParamsToFrame(m_frame, params, Tarvik::GetOgreSceneResources());
        Render();
        return Read("out", picture);
    };
    struct Case
    {
        const char* name;
        bool bloom;
        bool tone;
        const char* program;
    };
    const Case cases[] = {{"plain", false, false, "compositor/blit_ao_plain_fp"},
                          {"bloom", true, false, "compositor/blit_ao_bloom_fp"},
                          {"tone", false, true, "compositor/blit_ao_tone_fp"},
                          {"both", true, true, "compositor/blit_ao_fp"}};
    Tarvik::SceneParams plain;
    plain.m_bloomParams.m_scale = 0.0f;
    const std::vector<uint8_t> base = show("compositor/blit_ao_fp", plain, "variant_reference_plain");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tarvik::SceneParams params = plain;
        params.m_bloomParams.m_scale = c.bloom ? 1.0f : 0.0f;
        params.m_bloomParams.m_threshold = 0.5f;
        params.m_toneMappingParams.m_enabled = c.tone;
        params.m_toneMappingParams.m_exposure = 4.0f;
        params.m_toneMappingParams.m_whiteScale = 2.0f;
        params.m_toneMappingParams.m_exposureBias = 1.0f;
        params.m_toneMappingParams.m_gamma = 1.0f;
        EXPECT_STREQ(c.program, Tarvik::FinalPictureProgram(params));
        const std::vector<uint8_t> full =
            show("compositor/blit_ao_fp", params, std::string("variant_full_") + c.name);
        EXPECT_EQ(full, show(Tarvik::FinalPictureProgram(params), params, std::string("variant_") + c.name));
        EXPECT_EQ(c.bloom || c.tone, full != base) << "the level's settings show";
        if (c.bloom || c.tone)
        {
            EXPECT_NE(full, show("compositor/blit_ao_plain_fp", params, std::string("variant_left_out_") + c.name))
                << "the plain variant leaves them out";
        }
    }
    // Last drawn with the plain variant.
    EXPECT_TRUE(Tarvik::UseFinalPictureProgram("compositor/blit_ao_fp"));
    EXPECT_FALSE(Tarvik::UseFinalPictureProgram("compositor/blit_ao_fp")) << "already in use";
    EXPECT_FALSE(Tarvik::UseFinalPictureProgram("compositor/no_such_fp"));
}

TEST_F(GamePassPictureTest, TemporalPassKeepsItsFirstFrameThenSoftensStillEdges)
{
    IntrusivePtr<Tarvik::GFSDK_TXAAPass> pass(new Tarvik::GFSDK_TXAAPass(Desc("anti_aliasing")));
    Build(pass);
    Render();
    const std::vector<uint8_t> scene = Read("gbuffer", "txaa_scene");
    EXPECT_EQ(scene, Read("out", "txaa_first")) << "no resolve in the first frame";
    EXPECT_EQ(scene, Read("TXAAFeedbackTarget", "txaa_first_feedback"));
    EXPECT_EQ(1u, pass->GetFrameCount());
    EXPECT_EQ(m_before->texture, m_after->seen);

    for (int frame = 0; frame < 8; ++frame)
        Render();
    const std::vector<uint8_t> softened = Read("out", "txaa_still");
    EXPECT_GT(CountBetween(softened), 10);
    EXPECT_EQ(Read("out", "txaa_still_again"), Read("TXAAFeedbackTarget", "txaa_still_feedback"));
    // Flat ground far from any edge keeps its grey.
    EXPECT_NEAR(At(scene, 4, 60).r, At(softened, 4, 60).r, 2);
}

TEST_F(GamePassPictureTest, MovingCameraFillsTheMotionTarget)
{
    IntrusivePtr<Tarvik::GFSDK_TXAAPass> pass(new Tarvik::GFSDK_TXAAPass(Desc("anti_aliasing")));
    Build(pass);
    Render();
    Render();
    const auto motionAt = [this](uint32_t x, uint32_t y)
    {
        std::vector<float> rg(GAME_PASS_SIZE * GAME_PASS_SIZE * 2);
        Ogre::PixelBox box(GAME_PASS_SIZE, GAME_PASS_SIZE, 1, Ogre::PF_FLOAT32_GR, rg.data());
        m_node->GetRenderTarget(IdString("TXAAMotionVectors"))->GetTexture(0)->getBuffer()->blitToMemory(box);
        return Ogre::Vector2(rg[(y * GAME_PASS_SIZE + x) * 2], rg[(y * GAME_PASS_SIZE + x) * 2 + 1]);
    };
    // Still: no motion.
    EXPECT_LT(motionAt(32, 50).length(), 0.05f);
    // The camera moves 0.25 to the right: the ground a pixel shows was
    // further right in the picture before.
    MoveEye(Ogre::Vector3(0.25f, 0.0f, 0.0f));
    Render();
    Read("out", "txaa_moving");
    const Ogre::Vector2 ground = motionAt(4, 60);
    EXPECT_GT(ground.x, 1.0f);
    EXPECT_NEAR(0.0f, ground.y, 0.2f);
    // The ground 2 below the eye at the bottom row's depth: 0.25 across is
    // 0.25 / distance of the half-width.
    EXPECT_EQ(3u, pass->GetFrameCount());
}
} // namespace
