// labels: display
// The GUI render pass on Ogre's OpenGL 3+ render system with the data's GUI
// materials and programs: a hand-written frame with a clipping group, a
// group cut out by a mask, a textured atlas cell and a half-transparent quad
// is drawn to a window and checked pixel by pixel (the picture is written to
// the test's temporary directory). Also the metadata cache reading a size
// from a material once it has loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Ogre.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GuiDataMaterials.h"
#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/GuiSceneState.h"

namespace
{
using namespace Varn;

constexpr unsigned WIDTH = 160;
constexpr unsigned HEIGHT = 120;

struct Rgb
{
    int r, g, b;
};

void PrintTo(const Rgb& rgb, std::ostream* out)
{
    *out << "(" << rgb.r << ", " << rgb.g << ", " << rgb.b << ")";
}

// Ogre with the GUI materials of the sample data, the material manager on a
// load worker, and a render pass on the scene manager.
class GuiRenderPassTest : public ::testing::Test
{
protected:
    GuiRenderPassTest()
        : m_ogre("gui-render-pass", Ogre::ColourValue::Black, WIDTH, HEIGHT), m_materials(*m_ogre.Root())
    {
        m_pass.reset(new GuiRenderPass(m_ogre.Scene()));
    }
    ~GuiRenderPassTest() override { m_pass.reset(); }

    // The engine material of that name, loaded on this (the render) thread.
    IntrusivePtr<Material> Loaded(const char* name) { return m_materials.Load(name); }

    // A rectangle in clip coordinates (y up) with one colour.
    static GuiRenderBatch Rectangle(float x0, float y0, float x1, float y1,
                                    const IntrusivePtr<Material>& material, float r = 1, float g = 1,
                                    float b = 1, float a = 1)
    {
        GuiRenderBatch batch;
        const float corners[4][4] = {{x0, y1, 0, 0}, {x1, y1, 1, 0}, {x1, y0, 1, 1}, {x0, y0, 0, 1}};
        for (const auto& corner : corners)
        {
            GuiVertex vertex;
            vertex.x = corner[0];
            vertex.y = corner[1];
            vertex.r = r;
            vertex.g = g;
            vertex.b = b;
            vertex.a = a;
            vertex.u = corner[2];
            vertex.v = corner[3];
            batch.m_vertices.push_back(vertex);
        }
        for (uint16_t index : {1, 0, 2, 2, 0, 3})
            batch.m_indices.push_back(index);
        batch.SetMaterial(material);
        return batch;
    }

    void Item(GuiSceneState& state, const GuiRenderBatch& batch, int16_t parent, float alpha = 1.0f)
    {
        const int16_t node = static_cast<int16_t>(state.AddNode(Math::Matrix3(), alpha, parent));
        const int16_t nodes[3] = {node, -1, -1};
        state.AddItemRecord(&batch, 1, nodes, true);
    }

    std::vector<uint8_t> Draw(GuiSceneState& state, const char* picture)
    {
        state.ResolveTransforms();
        state.ResolveAlphas();
        m_pass->SetFrame(&state, nullptr, 1.0f);
        m_ogre.Root()->renderOneFrame();
        std::vector<uint8_t> rgb(WIDTH * HEIGHT * 3);
        Ogre::PixelBox box(WIDTH, HEIGHT, 1, Ogre::PF_BYTE_RGB, rgb.data());
        m_ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, WIDTH, HEIGHT), box,
                                              Ogre::RenderTarget::FB_BACK);
        VarnTest::SaveWindowPng(*m_ogre.Window(), VarnTest::TempHome() + "/" + picture);
        return rgb;
    }

    // The pixel at clip coordinates (x, y).
    static Rgb At(const std::vector<uint8_t>& rgb, float x, float y)
    {
        const unsigned px = static_cast<unsigned>((x + 1.0f) * 0.5f * WIDTH);
        const unsigned py = static_cast<unsigned>((1.0f - y) * 0.5f * HEIGHT);
        const uint8_t* p = rgb.data() + (py * WIDTH + px) * 3;
        return Rgb{p[0], p[1], p[2]};
    }

    VarnTest::StockGlOgre m_ogre;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiRenderPass> m_pass;
};

MATCHER_P3(IsRgb, r, g, b, "")
{
    return std::abs(arg.r - r) <= 2 && std::abs(arg.g - g) <= 2 && std::abs(arg.b - b) <= 2;
}

TEST_F(GuiRenderPassTest, ClipsMasksBlendsAndSamplesAtlasCells)
{
    const IntrusivePtr<Material> flat = Loaded("gui/no_texture");
    const IntrusivePtr<Material> stencil = Loaded("gui/stencil_no_texture");
    const IntrusivePtr<Material> halves = Loaded("gui/test/halves");
    ASSERT_TRUE(flat && stencil && halves);

    GuiSceneState state(0, AllocatorCore::Instance());
    state.WriteHeader(Math::Vector2<float>(WIDTH, HEIGHT), GuiMatrix4());
    state.FrameStart();
    const int16_t root = static_cast<int16_t>(state.AddNode(Math::Matrix3(), 1.0f, -1));

    // A group clipped to the top-left quarter, with a child covering it all.
    const GuiRenderBatch topLeft = Rectangle(-1, 0, 0, 1, stencil);
    state.SetReference(state.GetStencilLevel());
    state.BeginMaskWrite();
    Item(state, topLeft, root);
    state.EndMask();
    state.SetReference(state.GetStencilLevel());
    Item(state, Rectangle(-1, -1, 1, 1, flat, 1, 0, 0), root);
    state.BeginMaskErase();
    Item(state, topLeft, root);
    state.EndMask();
    state.DisableStencil();
    state.SetStencilLevel(0);

    // A group in the bottom-right quarter whose mask cuts a smaller square.
    const GuiRenderBatch bottomRight = Rectangle(0, -1, 1, 0, stencil);
    const GuiRenderBatch mask = Rectangle(0.25f, -0.75f, 0.75f, -0.25f, stencil);
    state.SetReference(state.GetStencilLevel());
    state.BeginMaskWrite();
    Item(state, bottomRight, root);
    state.SetReference(state.GetStencilLevel());
    state.BeginMaskWrite();
    Item(state, mask, root);
    state.EndMask();
    state.SetReference(state.GetStencilLevel());
    Item(state, Rectangle(-1, -1, 1, 1, flat, 0, 1, 0), root);
    state.BeginMaskErase();
    Item(state, mask, root);
    state.EndMask();
    state.BeginMaskErase();
    Item(state, bottomRight, root);
    state.EndMask();
    state.DisableStencil();
    state.SetStencilLevel(0);

    // Unclipped: an atlas cell (red left half, blue right half) in the
    // bottom-left corner, and white at alpha 0.5 (from its parent's node)
    // over the top-right quarter.
    Item(state, Rectangle(-1, -1, -0.5f, -0.5f, halves), root);
    const int16_t faded = static_cast<int16_t>(state.AddNode(Math::Matrix3(), 0.5f, root));
    Item(state, Rectangle(0, 0, 1, 1, flat), faded);

    const std::vector<uint8_t> rgb = Draw(state, "gui_render_pass.png");
    EXPECT_EQ(m_pass->GetSkippedRecordCount(), 0u);
    // The clip's edges: red inside the top-left quarter only.
    EXPECT_THAT(At(rgb, -0.9f, 0.9f), IsRgb(255, 0, 0));
    EXPECT_THAT(At(rgb, -0.05f, 0.05f), IsRgb(255, 0, 0));
    EXPECT_THAT(At(rgb, -0.9f, -0.05f), IsRgb(0, 0, 0));
    EXPECT_THAT(At(rgb, -0.25f, -0.25f), IsRgb(0, 0, 0));
    // The mask's cut-out: green inside the mask square only.
    EXPECT_THAT(At(rgb, 0.5f, -0.5f), IsRgb(0, 255, 0));
    EXPECT_THAT(At(rgb, 0.3f, -0.3f), IsRgb(0, 255, 0));
    EXPECT_THAT(At(rgb, 0.1f, -0.1f), IsRgb(0, 0, 0));
    EXPECT_THAT(At(rgb, 0.9f, -0.9f), IsRgb(0, 0, 0));
    // The atlas cell, whole and unclipped after the groups.
    EXPECT_THAT(At(rgb, -0.95f, -0.75f), IsRgb(255, 0, 0));
    EXPECT_THAT(At(rgb, -0.55f, -0.75f), IsRgb(0, 0, 255));
    // White at alpha 0.5 over black (red would show through had the clip
    // leaked to the right).
    const Rgb grey = At(rgb, 0.5f, 0.5f);
    EXPECT_NEAR(grey.r, 128, 2);
    EXPECT_NEAR(grey.g, 128, 2);
    EXPECT_NEAR(grey.b, 128, 2);
}

TEST_F(GuiRenderPassTest, AFramesFirstStencilTestSeesNoMaskOfTheFrameBefore)
{
    const IntrusivePtr<Material> flat = Loaded("gui/no_texture");
    const IntrusivePtr<Material> stencil = Loaded("gui/stencil_no_texture");
    ASSERT_TRUE(flat && stencil);

    // The first frame leaves its mask over the left half in the stencil.
    GuiSceneState masked(0, AllocatorCore::Instance());
    masked.WriteHeader(Math::Vector2<float>(WIDTH, HEIGHT), GuiMatrix4());
    masked.FrameStart();
    const int16_t root = static_cast<int16_t>(masked.AddNode(Math::Matrix3(), 1.0f, -1));
    const GuiRenderBatch left = Rectangle(-1, -1, 0, 1, stencil);
    masked.SetReference(0);
    masked.BeginMaskWrite();
    Item(masked, left, root);
    masked.EndMask();
    Draw(masked, "gui_stale_stencil_0.png");

    // The next one draws where the stencil holds level 0: everywhere.
    GuiSceneState next(0, AllocatorCore::Instance());
    next.WriteHeader(Math::Vector2<float>(WIDTH, HEIGHT), GuiMatrix4());
    next.FrameStart();
    const int16_t nextRoot = static_cast<int16_t>(next.AddNode(Math::Matrix3(), 1.0f, -1));
    const GuiRenderBatch whole = Rectangle(-1, -1, 1, 1, flat, 1, 0, 0);
    next.SetReference(0);
    Item(next, whole, nextRoot);
    const std::vector<uint8_t> rgb = Draw(next, "gui_stale_stencil_1.png");
    EXPECT_THAT(At(rgb, -0.5f, 0.0f), IsRgb(255, 0, 0));
    EXPECT_THAT(At(rgb, 0.5f, 0.0f), IsRgb(255, 0, 0));
}

TEST_F(GuiRenderPassTest, BlendsWithTheEarlierFrameUnlessRefreshed)
{
    const IntrusivePtr<Material> flat = Loaded("gui/no_texture");
    ASSERT_TRUE(flat);
    GuiSceneState earlier(1, AllocatorCore::Instance());
    GuiSceneState current(2, AllocatorCore::Instance());
    const GuiRenderBatch square = Rectangle(-0.2f, -0.2f, 0.2f, 0.2f, flat);
    Math::Matrix3 left;
    left.m[0][2] = -0.6f;
    Math::Matrix3 right;
    right.m[0][2] = 0.6f;
    earlier.AddNode(left, 1.0f, -1);
    current.AddNode(right, 1.0f, -1);
    earlier.ResolveTransforms();
    earlier.ResolveAlphas();
    current.ResolveTransforms();
    current.ResolveAlphas();
    for (bool refresh : {false, true})
    {
        current.Reset();
        current.AddNode(right, 1.0f, -1);
        const int16_t nodes[3] = {-1, 0, 0};
        current.AddItemRecord(&square, 1, nodes, refresh);
        current.ResolveTransforms();
        current.ResolveAlphas();
        m_pass->SetFrame(&current, &earlier, 0.5f);
        m_ogre.Root()->renderOneFrame();
        std::vector<uint8_t> rgb(WIDTH * HEIGHT * 3);
        Ogre::PixelBox box(WIDTH, HEIGHT, 1, Ogre::PF_BYTE_RGB, rgb.data());
        m_ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, WIDTH, HEIGHT), box,
                                              Ogre::RenderTarget::FB_BACK);
        // Half way between -0.6 and 0.6 is the centre; refreshed, it is at 0.6.
        EXPECT_THAT(At(rgb, 0.0f, 0.0f), refresh ? IsRgb(0, 0, 0) : IsRgb(255, 255, 255)) << refresh;
        EXPECT_THAT(At(rgb, 0.6f, 0.0f), refresh ? IsRgb(255, 255, 255) : IsRgb(0, 0, 0)) << refresh;
    }
}

TEST_F(GuiRenderPassTest, RecordsWithoutAPassDrawNothing)
{
    GuiSceneState state(0, AllocatorCore::Instance());
    state.WriteHeader(Math::Vector2<float>(WIDTH, HEIGHT), GuiMatrix4());
    const GuiRenderBatch unbound = Rectangle(-1, -1, 1, 1, nullptr);
    Item(state, unbound, -1);
    const std::vector<uint8_t> rgb = Draw(state, "gui_render_pass_unbound.png");
    EXPECT_EQ(m_pass->GetSkippedRecordCount(), 1u);
    EXPECT_EQ(m_pass->GetDrawCallCount(), 0u);
    EXPECT_THAT(At(rgb, 0.0f, 0.0f), IsRgb(0, 0, 0));
}

TEST_F(GuiRenderPassTest, MetadataCacheTakesTheSizeOfALoadedMaterial)
{
    GuiMetaCache cache;
    IntrusivePtr<Material> white = MaterialManager::GetInstance()->Create("gui/test/white");
    ASSERT_TRUE(white);
    ASSERT_FALSE(white->IsLoaded());
    Math::Vector2<float> size(-1, -1);
    const std::string before = VarnTest::LogText();
    // Still loading: logged, no size; the load has been requested.
    EXPECT_FALSE(cache.GetSize(IdString("gui/test/white"), size));
    EXPECT_NE(VarnTest::LogSince(before).find("ERROR while loading material: gui/test/white"),
              std::string::npos);
    EXPECT_EQ(size.x, -1.0f);
    ASSERT_TRUE(VarnTest::Eventually(
        [&]
        {
            m_materials.ProcessGpuTasks();
            return white->IsLoaded();
        }));
    // The material's texture is the whole atlas.
    EXPECT_TRUE(cache.GetSize(UtfString("gui/test/white"), size));
    EXPECT_EQ(size.x, 256.0f);
    EXPECT_EQ(size.y, 256.0f);
    EXPECT_TRUE(cache.Find(IdString("gui/test/white"), size));
}
TEST_F(GuiRenderPassTest, DistanceFieldTextTakesItsStyleConstants)
{
    // A text material on the data's distance-field programs, over the atlas
    // (opaque: every texel is well inside the edge).
    Ogre::MaterialPtr text =
        Ogre::MaterialManager::getSingleton().create("gui/test/df_text", Ogre::RGN_DEFAULT);
    Ogre::Pass* pass = text->getTechnique(0)->getPass(0);
    pass->setVertexProgram("gui_text_vp");
    pass->setFragmentProgram("gui_text_fp");
    pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
    pass->setDepthCheckEnabled(false);
    pass->setLightingEnabled(false);
    pass->createTextureUnitState("gui_atlas.png");
    IntrusivePtr<Material> material = Loaded("gui/test/df_text");
    ASSERT_TRUE(material);

    // Left: the edge at the default centre, so the glyph shows. Right: the
    // edge past every distance, so nothing shows. A bitmap-font style sets no
    // constants at all.
    IntrusivePtr<GuiTextStyleDef> shown(new GuiTextStyleDef());
    shown->SetFont("title_df");
    shown->m_smooth = 7.0f;
    IntrusivePtr<GuiTextStyleDef> hidden = GuiTextStyleDef::Clone(*shown);
    hidden->m_center = 1.5f;
    hidden->m_effectPass = true;
    GuiSceneState state(0, AllocatorCore::Instance());
    state.WriteHeader(Math::Vector2<float>(WIDTH, HEIGHT), GuiMatrix4());
    GuiRenderBatch left = Rectangle(-1, -1, 0, 1, material, 0, 1, 0);
    left.m_textStyle = shown;
    GuiRenderBatch right = Rectangle(0, -1, 1, 1, material, 0, 1, 0);
    right.m_textStyle = hidden;
    Item(state, left, -1);
    Item(state, right, -1);
    const std::vector<uint8_t> rgb = Draw(state, "gui_render_pass_df_text.png");
    EXPECT_EQ(m_pass->GetDrawCallCount(), 2u);
    EXPECT_THAT(At(rgb, -0.5f, 0.0f), IsRgb(0, 255, 0));
    EXPECT_THAT(At(rgb, 0.5f, 0.0f), IsRgb(0, 0, 0));

    // The last draw call's constants stay in the program's parameters.
    const Ogre::GpuProgramParametersSharedPtr parameters = pass->getFragmentProgramParameters();
    const auto constant = [&](const char* name)
    {
        const Ogre::GpuConstantDefinition* definition = parameters->_findNamedConstantDefinition(name);
        return definition != nullptr ? *parameters->getFloatPointer(definition->physicalIndex) : -1.0f;
    };
    EXPECT_FLOAT_EQ(constant("cCenter"), 1.5f);
    EXPECT_FLOAT_EQ(constant("cSmooth"), 7.0f);
    EXPECT_FLOAT_EQ(constant("cEffectPass"), 1.0f);
    EXPECT_FLOAT_EQ(constant("cGlowSize"), 1.0f);
}
} // namespace
