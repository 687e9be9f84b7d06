// labels: display
// The sample level's panel (data/data/gui/hud/level_panel.gui) drawn both ways
// the game draws GUI: by the menu's scene-manager pass, and by the GUI
// renderable injector replayed by the compositor's render_gui pass. The two
// pictures agree; they go to gui_pass_pictures/ in the build folder.
#include <gtest/gtest.h>

#include "GuiDataMaterials.h"
#include "GuiFrameCapture.h"
#include "support/StockGlOgre.h"
#include "support/TestPaths.h"

#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/GuiRenderableInjector.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/OgreCompositorRenderSystem.h"
#include "varn/graphics/compositor/pass/CompositorPassRenderGui.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"

#include <Ogre.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Varn;

constexpr unsigned WIDTH = 640;
constexpr unsigned HEIGHT = 360;
const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/data";

class GuiPanelPictureTest : public ::testing::Test
{
protected:
    GuiPanelPictureTest()
        : m_ogre("gui-panel-picture", Ogre::ColourValue::Black, WIDTH, HEIGHT), m_materials(*m_ogre.Root())
    {
        for (const char* name : {"gui/default", "gui/no_texture", "gui/stencil_no_texture"})
            m_materials.Load(name);
        VarnTest::CreateGuiManagerWithDataSizes();
        MemoryStream stream;
        VarnTest::FillStream(stream, VarnTest::ReadFile(DATA + "/gui/hud/level_panel.gui"));
        EXPECT_EQ(GuiDatabase::Instance()->LoadFromStream(stream), "gui/hud/level_panel");
        std::system("mkdir -p " VARN_TEST_BINARY_DIR "/gui_pass_pictures");
        m_scene.reset(new GuiScene(true));
        m_scene->SetScreenSize(Math::Vector2<float>(WIDTH, HEIGHT));
        const GuiDef* definition = GuiDatabase::Instance()->GetDefinition("gui/hud/level_panel");
        EXPECT_NE(definition, nullptr);
        if (definition != nullptr)
        {
            EXPECT_NE(m_scene->CreateInstance(*definition, "gui/hud/level_panel", nullptr), nullptr);
        }
    }
    ~GuiPanelPictureTest() override
    {
        m_scene.reset();
        GuiManager::DestroyInstance();
    }

    // Through the compositor: the scene's frame into the injector, replayed
    // by a render_gui pass into the window's back buffer.
    std::vector<uint8_t> DrawThroughCompositor(const std::string& picture)
    {
        GuiRenderableInjector injector;
        EXPECT_TRUE(injector.Init(GuiRenderableInjector::DEFAULT_VERTEX_COUNT,
                                  GuiRenderableInjector::DEFAULT_INDEX_COUNT));
        OgreCompositorRenderSystem system(*m_ogre.Root(), *m_ogre.Root()->getRenderSystem());
        IntrusivePtr<CompositorGraph> graph = new CompositorGraph(IdString("gui"), &system, nullptr);
        IntrusivePtr<CompositorNode> node = graph->AddNode(IdString("gui_window"), nullptr);
        graph->AddContext(IdString(), IdString("gui_window"));
        node->AddFinalTarget(IdString("rt_final"), m_ogre.Window());
        IntrusivePtr<CompositorPassRenderGui> pass =
            new CompositorPassRenderGui(CompositorPassRenderGuiDesc());
        pass->SetInjector(&injector);
        node->AddPass(IdString("rt_final"), pass);
        EXPECT_TRUE(graph->Finalize(float(WIDTH), float(HEIGHT)));

        GuiSceneState state(0, AllocatorCore::Instance());
        m_scene->Update(0.0f, state);
        injector.Reset();
        injector.LockBuffers();
        injector.ProcessState(state, state, 0.0f);
        injector.UnlockBuffers();

        Ogre::RenderSystem* renderSystem = m_ogre.Root()->getRenderSystem();
        renderSystem->_setRenderTarget(m_ogre.Window());
        renderSystem->_setViewport(m_ogre.Window()->getViewport(0));
        renderSystem->clearFrameBuffer(Ogre::FBT_COLOUR | Ogre::FBT_DEPTH | Ogre::FBT_STENCIL,
                                       Ogre::ColourValue::Black);
        graph->Render(CompositorFrame(nullptr), 0.0f);
        EXPECT_GT(pass->GetBatchCount(), 0u);

        std::vector<uint8_t> rgb(size_t(WIDTH) * HEIGHT * 3);
        Ogre::PixelBox box(WIDTH, HEIGHT, 1, Ogre::PF_BYTE_RGB, rgb.data());
        m_ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, WIDTH, HEIGHT), box,
                                              Ogre::RenderTarget::FB_BACK);
        VarnTest::SaveWindowPng(*m_ogre.Window(),
                                VARN_TEST_BINARY_DIR "/gui_pass_pictures/" + picture + ".png");
        return rgb;
    }

    std::vector<int> At(const std::vector<uint8_t>& rgb, float designX, float designY) const
    {
        const unsigned x = static_cast<unsigned>(designX * WIDTH / 1920.0f);
        const unsigned y = static_cast<unsigned>(designY * HEIGHT / 1080.0f);
        const uint8_t* p = rgb.data() + (size_t(y) * WIDTH + x) * 3;
        return {p[0], p[1], p[2]};
    }

    VarnTest::StockGlOgre m_ogre;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiScene> m_scene;
};

TEST_F(GuiPanelPictureTest, TheCompositorDrawsThePanelAsTheMenuPassDoes)
{
    std::vector<uint8_t> menu;
    {
        GuiStateHostMultithreaded host;
        GuiRenderPass pass(m_ogre.Scene());
        menu = VarnTest::DrawGuiFrame(*m_scene, host, pass, m_ogre, WIDTH, HEIGHT,
                                      VARN_TEST_BINARY_DIR "/gui_pass_pictures/level_panel_menu_pass.png");
    }
    const std::vector<uint8_t> compositor = DrawThroughCompositor("level_panel_compositor");
    ASSERT_EQ(menu.size(), compositor.size());

    // The border, the background inside it, the window beside the panel.
    struct Point
    {
        const char* name;
        float x, y;
    };
    for (const Point& point :
         {Point{"border", 33, 100}, Point{"background", 300, 110}, Point{"outside", 900, 500}})
    {
        const std::vector<int> a = At(menu, point.x, point.y);
        const std::vector<int> b = At(compositor, point.x, point.y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[c], b[c], 3) << point.name << " channel " << c;
    }
    // The border is the panel's gold over black, the background dark blue.
    EXPECT_GT(At(compositor, 33, 100)[0], 150);
    EXPECT_LT(At(compositor, 300, 110)[0], 40);
    EXPECT_GT(At(compositor, 300, 110)[2], At(compositor, 300, 110)[0]);
    EXPECT_EQ(At(compositor, 900, 500), (std::vector<int>{0, 0, 0}));
}
} // namespace
