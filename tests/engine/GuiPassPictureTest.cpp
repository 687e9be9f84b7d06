// labels: display
// The render_gui pass on OpenGL 3+ (Xvfb and Mesa's software renderer): a GUI
// state with a clip mask pushed into the stencil, items drawn where the
// stencil holds the mask's level, the mask popped again, and an item tested
// against the popped level, replayed through the GUI renderable injector
// into the window. The picture goes to gui_pass_pictures/ in the build
// folder.
#include <gtest/gtest.h>

#include "support/GuiPixels.h"
#include "support/StockGlOgre.h"
#include "support/TestPaths.h"

#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/GuiRenderableInjector.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/OgreCompositorRenderSystem.h"
#include "varn/graphics/compositor/pass/CompositorPassRenderGui.h"
#include "varn/gui/GuiRenderBatch.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <Ogre.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Varn;

constexpr uint32_t SIZE = 64;

struct Rgb
{
    int r, g, b;
};

class GuiPassPictureTest : public ::testing::Test
{
protected:
    GuiPassPictureTest()
        : m_ogre("gui-pass", Ogre::ColourValue::Black, SIZE, SIZE), m_state(0, AllocatorCore::Instance())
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
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/../../data/data/materials", "FileSystem",
                                   Ogre::RGN_DEFAULT);
        groups.initialiseResourceGroup(Ogre::RGN_DEFAULT);
        Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
        for (const char* name : {"gui/no_texture", "gui/stencil_no_texture"})
        {
            Ogre::MaterialPtr material = materials.getByName(name);
            material->load();
            m_materials.push_back(material);
        }

        EXPECT_TRUE(m_injector.Init(GuiRenderableInjector::DEFAULT_VERTEX_COUNT,
                                    GuiRenderableInjector::DEFAULT_INDEX_COUNT));
        m_system.reset(new OgreCompositorRenderSystem(*m_ogre.Root(), *m_ogre.Root()->getRenderSystem()));
        // No window for the graph: it presents nothing, the test reads the
        // back buffer.
        m_graph = new CompositorGraph(IdString("gui"), m_system.get(), nullptr);
        m_node = m_graph->AddNode(IdString("gui_window"), nullptr);
        m_graph->AddContext(IdString(), IdString("gui_window"));
        m_node->AddFinalTarget(IdString("rt_final"), m_ogre.Window());
        m_pass = new CompositorPassRenderGui(CompositorPassRenderGuiDesc());
        m_pass->SetInjector(&m_injector);
        m_node->AddPass(IdString("rt_final"), m_pass);
        EXPECT_TRUE(m_graph->Finalize(float(SIZE), float(SIZE)));
    }
    ~GuiPassPictureTest() override
    {
        m_pass = nullptr;
        m_node = nullptr;
        m_graph = nullptr;
        m_system.reset();
        m_materials.clear();
    }

    const Ogre::Pass* Pass(size_t material) const
    {
        return m_materials[material]->getTechnique(0)->getPass(0);
    }

    // A rectangle in GUI pixels (y down) in one colour.
    void Rectangle(float left, float top, float right, float bottom, const Ogre::ColourValue& colour,
                   size_t material = 0, int32_t frame = -1)
    {
        GuiRenderBatch batch = VarnTest::GuiRectangle(Pass(material), left, top, right, bottom, colour);
        batch.m_frame = frame;
        const int16_t nodes[3] = {m_node0, -1, -1};
        m_state.AddItemRecord(&batch, 1, nodes, false);
    }

    std::vector<uint8_t> Draw(const std::string& picture)
    {
        m_state.ResolveTransforms();
        m_state.ResolveAlphas();
        m_injector.Reset();
        m_injector.LockBuffers();
        m_injector.ProcessState(m_state, m_state, 0.0f);
        m_injector.UnlockBuffers();
        CompositorFrame frame(nullptr);
        m_graph->Render(frame, 0.0f);
        std::vector<uint8_t> rgb(SIZE * SIZE * 3);
        Ogre::PixelBox box(SIZE, SIZE, 1, Ogre::PF_BYTE_RGB, rgb.data());
        m_ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, SIZE, SIZE), box, Ogre::RenderTarget::FB_BACK);
        const std::string folder = VARN_TEST_BINARY_DIR "/gui_pass_pictures";
        std::system(("mkdir -p " + folder).c_str());
        Ogre::Image image;
        image.loadDynamicImage(rgb.data(), SIZE, SIZE, 1, Ogre::PF_BYTE_RGB);
        image.save(folder + "/" + picture + ".png");
        return rgb;
    }

    static Rgb At(const std::vector<uint8_t>& rgb, uint32_t x, uint32_t y)
    {
        const uint8_t* p = &rgb[(y * SIZE + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }

    VarnTest::StockGlOgre m_ogre;
    std::unique_ptr<EngineMaterialTranslators> m_translators;
    std::vector<Ogre::MaterialPtr> m_materials;
    GuiRenderableInjector m_injector;
    std::unique_ptr<OgreCompositorRenderSystem> m_system;
    IntrusivePtr<CompositorGraph> m_graph;
    IntrusivePtr<CompositorNode> m_node;
    IntrusivePtr<CompositorPassRenderGui> m_pass;
    GuiSceneState m_state;
    int16_t m_node0 = 0;
};

TEST_F(GuiPassPictureTest, MasksPushTestAndPopTheStencil)
{
    // GUI pixels to clip space, y down.
    m_state.WriteHeader(Math::Vector2<float>(float(SIZE), float(SIZE)),
                        VarnTest::GuiPixelProjection(SIZE, SIZE));
    m_node0 = static_cast<int16_t>(m_state.AddNode(Math::Matrix3(), 1.0f, -1));
    m_state.FrameStart();
    Rectangle(0, 0, SIZE, SIZE, Ogre::ColourValue(0.0f, 0.0f, 0.5f));
    // Push a mask over the middle: stencil 0 -> 1 there.
    m_state.SetReference(0);
    m_state.BeginMaskWrite();
    Rectangle(16, 16, 48, 48, Ogre::ColourValue::White, 1);
    m_state.EndMask();
    m_state.SetReference(1);
    // Red over everything, drawn only inside the mask.
    Rectangle(0, 0, SIZE, SIZE, Ogre::ColourValue::Red);
    // Pop the mask again: 1 -> 0.
    m_state.BeginMaskErase();
    Rectangle(16, 16, 48, 48, Ogre::ColourValue::White, 1);
    m_state.EndMask();
    // Tested against level 1, which no pixel holds now: nothing.
    m_state.SetReference(1);
    Rectangle(0, 0, SIZE, SIZE, Ogre::ColourValue::Green);
    // Without the stencil: a corner.
    m_state.DisableStencil();
    Rectangle(0, 0, 8, 8, Ogre::ColourValue(1.0f, 1.0f, 0.0f));

    const std::vector<uint8_t> picture = Draw("stencil_push_test_pop");
    const Rgb inside = At(picture, 32, 32);
    EXPECT_GT(inside.r, 240);
    EXPECT_LT(inside.g, 10);
    EXPECT_LT(inside.b, 10);
    for (const Rgb& outside : {At(picture, 10, 32), At(picture, 60, 60), At(picture, 32, 52)})
    {
        EXPECT_LT(outside.r, 10);
        EXPECT_LT(outside.g, 10);
        EXPECT_NEAR(outside.b, 128, 3);
    }
    const Rgb corner = At(picture, 2, 2);
    EXPECT_GT(corner.r, 240);
    EXPECT_GT(corner.g, 240);
    EXPECT_LT(corner.b, 10);
    // The mask itself wrote no colour, the popped level let no green through.
    EXPECT_EQ(m_injector.GetRenderableCount(), 6u);
    EXPECT_EQ(m_pass->GetBatchCount(), 6u);
}

TEST_F(GuiPassPictureTest, AFrameIndexDrawsThatFrameOfTheTextureAndMinusOneKeepsTheUnitsOwn)
{
    // A textured GUI material whose unit has three one-colour frames.
    Ogre::MaterialPtr frames =
        Ogre::MaterialManager::getSingleton().getByName("gui/base")->clone("test/gui_frames");
    Ogre::TextureUnitState* unit = frames->getTechnique(0)->getPass(0)->createTextureUnitState();
    const Ogre::ColourValue colours[3] = {Ogre::ColourValue::Red, Ogre::ColourValue::Green,
                                          Ogre::ColourValue::Blue};
    const char* names[3] = {"frame_red", "frame_green", "frame_blue"};
    for (size_t frame = 0; frame < 3; ++frame)
    {
        Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
            names[frame], Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 4, 4, 0, Ogre::PF_BYTE_RGBA);
        std::vector<uint8_t> texels;
        for (int i = 0; i < 16; ++i)
            for (float c : {colours[frame].r, colours[frame].g, colours[frame].b, 1.0f})
                texels.push_back(static_cast<uint8_t>(c * 255.0f));
        texture->getBuffer()->blitFromMemory(Ogre::PixelBox(4, 4, 1, Ogre::PF_BYTE_RGBA, texels.data()));
        if (frame == 0)
            unit->setTexture(texture);
        else
            unit->addFrameTextureName(names[frame]);
        unit->_setTexturePtr(texture, frame);
    }
    frames->load();
    m_materials.push_back(frames);

    m_state.WriteHeader(Math::Vector2<float>(float(SIZE), float(SIZE)),
                        VarnTest::GuiPixelProjection(SIZE, SIZE));
    m_node0 = static_cast<int16_t>(m_state.AddNode(Math::Matrix3(), 1.0f, -1));
    Rectangle(0, 0, 32, SIZE, Ogre::ColourValue::White, 2, 2);
    Rectangle(32, 0, SIZE, SIZE, Ogre::ColourValue::White, 2, -1);
    const std::vector<uint8_t> picture = Draw("texture_frames");
    const Rgb framed = At(picture, 16, 32);
    EXPECT_LT(framed.r, 10);
    EXPECT_GT(framed.b, 240);
    const Rgb own = At(picture, 48, 32);
    EXPECT_GT(own.r, 240);
    EXPECT_LT(own.b, 10);
}
} // namespace
