// labels: display
// The simulated water on Ogre's OpenGL 3+ render system: a solver over a
// 24 x 12 pond makes its texture and binds it by the render commands it
// posts (run here as the rendering state runs them), uploads its heights
// through the scene packet, and the data's water material draws the pond
// seen from above. The flat pond is one colour; a splash shows in the
// material's pixels around it while water the waves have not reached keeps
// the flat colour. The pictures go to water_pictures/ in the build folder.
#include <gtest/gtest.h>

#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/GameWorldSupport.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/gameplay/water/ShallowWaterResolver.h"
#include "varn/cms/Router.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <boost/thread/future.hpp>

#include <Ogre.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using WaterV3 = Varn::Math::Vector3<float>;

constexpr int32_t POND_W = 24;
constexpr int32_t POND_H = 12;
// Ten pixels a world unit.
constexpr int32_t WIDTH = POND_W * 10;
constexpr int32_t HEIGHT = POND_H * 10;

// Stands where the rendering state stands: it keeps the render commands
// the solver posts to every state's nodes, for the test to run on its own
// (render) thread.
class RenderCommandProbe : public Varn::Cms::Node
{
public:
    RenderCommandProbe()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::QueueRenderCommandMsg>(), [this](Varn::Cms::Message& message)
                        { functions.push_back(static_cast<Tarvik::QueueRenderCommandMsg&>(message).m_function); });
    }
    std::vector<Tarvik::RenderingStateFunction> functions;
};

struct Rgb
{
    int r, g, b;
};

class WaterPictureTest : public ::testing::Test
{
protected:
    WaterPictureTest() : m_ogre("water-picture", Ogre::ColourValue::Black, WIDTH, HEIGHT) {}

    void SetUp() override
    {
        m_dir = VarnTest::MakeTempDir("water-picture");
        const std::string materials = VARN_TEST_DATA_DIR "/../../data/data/materials/";
        for (const char* file : {"water.material", "water.program", "water_surface_vp.glsl",
                                 "water_surface_fp.glsl", "debug.program", "debug_vp.glsl", "debug_fp.glsl"})
            std::filesystem::copy_file(materials + file, m_dir + "/" + file);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("water_pictures");
        groups.addResourceLocation(m_dir, "FileSystem", "water_pictures");
        groups.initialiseResourceGroup("water_pictures");
        m_material = Ogre::MaterialManager::getSingleton().getByName("water/surface", "water_pictures");
        ASSERT_TRUE(m_material);
        m_material->load();

        // The pond's surface in world units from its origin, as the level's
        // water plane lies, seen straight down over its whole extent.
        Ogre::SceneManager& scene = *m_ogre.Scene();
        m_surface = scene.createManualObject("water_surface");
        m_surface->begin("water/surface", Ogre::RenderOperation::OT_TRIANGLE_LIST, "water_pictures");
        for (int32_t y = 0; y <= POND_H; ++y)
            for (int32_t x = 0; x <= POND_W; ++x)
                m_surface->position(float(x), float(y), 0.0f);
        for (int32_t y = 0; y < POND_H; ++y)
            for (int32_t x = 0; x < POND_W; ++x)
            {
                const uint32_t a = uint32_t(y * (POND_W + 1) + x);
                const uint32_t b = a + uint32_t(POND_W + 1);
                m_surface->triangle(a, a + 1, b + 1);
                m_surface->triangle(a, b + 1, b);
            }
        m_surface->end();
        scene.getRootSceneNode()->attachObject(m_surface);
        m_camera = scene.getCamera("camera");
        m_camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
        m_camera->setOrthoWindow(float(POND_W), float(POND_H));
        m_camera->setAspectRatio(float(WIDTH) / float(HEIGHT));
        m_camera->getParentSceneNode()->setPosition(POND_W / 2.0f, POND_H / 2.0f, 20.0f);

        m_world = m_maker.Make();
        m_router->RegisterNode(m_world.get());
        m_router->RegisterNode(m_probe.get());
    }
    void TearDown() override
    {
        RunRenderCommands();
        m_router->UnregisterNode(m_probe.get());
        m_router->UnregisterNode(m_world.get());
        m_world = nullptr;
        if (m_surface != nullptr)
            m_ogre.Scene()->destroyManualObject(m_surface);
        m_material.reset();
        Ogre::MaterialManager::getSingleton().removeAll();
    }

    // The posted render commands, run as the render thread runs them.
    void RunRenderCommands()
    {
        m_router->Update(0.0f);
        std::vector<Tarvik::RenderingStateFunction> taken;
        taken.swap(m_probe->functions);
        for (const Tarvik::RenderingStateFunction& function : taken)
            function(m_rendering);
    }

    // One game frame whose packet carries the solver's upload, then the
    // picture drawn with it.
    void UploadAndDraw(Tarvik::ShallowWaterResolver& solver, const char* picture)
    {
        Varn::GraphicsScene& scene = *m_world->GetGraphicsScene();
        Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
        scene.SetRenderThreadDriven(true);
        Varn::GraphicsIncomingState& packet = scene.GetWriteState();
        proxies.BeginIncomingState(packet);
        solver.SyncTexture();
        proxies.FinishIncomingState();
        scene.SwapIncomingState();
        ASSERT_TRUE(scene.ProcessIncomingState());
        scene.ReleaseIncomingState(packet);
        EXPECT_EQ(size_t(POND_W * POND_H), Tarvik::SynchronizeWaterDataCmd::GetLastUploadTexels());
        m_ogre.Root()->renderOneFrame();
        const std::string folder = VARN_TEST_BINARY_DIR "/water_pictures";
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + picture + ".png";
        ASSERT_TRUE(VarnTest::SaveWindowPng(*m_ogre.Window(), path));
        std::printf("picture: %s\n", path.c_str());
        m_rgb.assign(size_t(WIDTH) * HEIGHT * 3, 0);
        Ogre::PixelBox box(WIDTH, HEIGHT, 1, Ogre::PF_BYTE_RGB, m_rgb.data());
        m_ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, WIDTH, HEIGHT), box, Ogre::RenderTarget::FB_BACK);
    }

    // The colour drawn at the middle of the world cell (x, y).
    Rgb At(int32_t x, int32_t y) const
    {
        const int32_t px = x * 10 + 5;
        const int32_t py = HEIGHT - 1 - (y * 10 + 5);
        const unsigned char* p = &m_rgb[(size_t(py) * WIDTH + size_t(px)) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
    static int Distance(const Rgb& a, const Rgb& b)
    {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }

    VarnTest::StockGlOgre m_ogre;
    Varn::EngineMaterialTranslators m_translators;
    std::string m_dir;
    Ogre::MaterialPtr m_material;
    Ogre::ManualObject* m_surface = nullptr;
    Ogre::Camera* m_camera = nullptr;
    std::vector<unsigned char> m_rgb;
    Tarvik::RenderingState m_rendering;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<RenderCommandProbe> m_probe{new RenderCommandProbe()};
};

TEST_F(WaterPictureTest, ASplashShowsInTheWaterAroundItAndTheFlatSurfaceStaysOneColour)
{
    Tarvik::SimulationParams params;
    params.m_gridResolution = 1.0f;
    params.m_size = Varn::Math::Vector2<float>(float(POND_W), float(POND_H));
    params.m_data.resize(size_t(POND_W * POND_H));
    // Water in cells 2..22 x 2..10.
    const Varn::Vector<Varn::Math::Aabb<float>> water(
        1, Varn::Math::Aabb<float>(WaterV3(12.5f, 6.5f, 0), WaterV3(10.0f, 4.0f, 1)));
    Tarvik::ShallowWaterResolver solver;
    ASSERT_TRUE(solver.Initialise(m_world.get(), params, water));
    solver.QueueRenderSetup();
    RunRenderCommands();

    // The texture the render commands made, where the game's renderer binds
    // the shared "water_data" for the material.
    const Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().getByName(
        "water_buffer_0", "shallow_water_solver_resources");
    ASSERT_TRUE(texture);
    EXPECT_EQ(uint32_t(POND_W), texture->getWidth());
    EXPECT_EQ(uint32_t(POND_H), texture->getHeight());
    EXPECT_EQ(Ogre::PF_FLOAT32_RGBA, texture->getFormat());
    EXPECT_EQ(texture, m_rendering.GetCompositorFrame(0)->GetValue("water_data"));
    m_material->getTechnique(0)->getPass(0)->getTextureUnitState(0)->setTexture(texture);

    UploadAndDraw(solver, "flat");
    // The material's flat colour (0.08, 0.25, 0.55) everywhere.
    const Rgb flat = At(12, 6);
    EXPECT_NEAR(20, flat.r, 3);
    EXPECT_NEAR(64, flat.g, 3);
    EXPECT_NEAR(140, flat.b, 3);
    for (int32_t y = 0; y < POND_H; ++y)
        for (int32_t x = 0; x < POND_W; ++x)
            ASSERT_LE(Distance(flat, At(x, y)), 3) << x << " " << y;
    const std::vector<unsigned char> flatPicture = m_rgb;

    // A splash off the middle, east (the grid step the render commands set
    // puts it there: the material's default would draw it two thirds of the
    // way), and a few steps for its waves to start out.
    solver.ApplyImpulse(2.0f, WaterV3(16, 6, 0), 1.0f);
    for (int32_t i = 0; i < 3; ++i)
        solver.Step(1.0f / 30.0f).get();
    UploadAndDraw(solver, "splash");
    int changed = 0;
    for (int32_t y = 3; y <= 9; ++y)
        for (int32_t x = 13; x <= 19; ++x)
            changed += Distance(flat, At(x, y)) > 20 ? 1 : 0;
    EXPECT_GE(changed, 12) << "the cells around the splash";
    // The trough at the splash is darker than the flat water.
    const Rgb trough = At(16, 6);
    EXPECT_LT(trough.r + trough.g + trough.b, flat.r + flat.g + flat.b - 30);
    // Far west the waves have not come yet, nor onto the dry rim.
    for (const auto& cell : {std::make_pair(3, 3), std::make_pair(4, 8), std::make_pair(0, 0)})
        EXPECT_LE(Distance(flat, At(cell.first, cell.second)), 3) << cell.first << " " << cell.second;
    EXPECT_NE(flatPicture, m_rgb);
}
} // namespace
