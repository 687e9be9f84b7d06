// labels: display
// Text in the sample styles drawn by the GUI render pass on Ogre's OpenGL 3+
// render system: "arial" (DejaVu Sans rasterised by FreeType) filled,
// with a gradient, a shadow and a stroke, in capitals, with an inline image,
// in Latin, Greek and Cyrillic and with CJK the font lacks; "title_df" as a
// distance field with and without glow; a wrapped box centred on its point.
// The picture goes to the tests' build directory as gui_text_styles.png. Pixel checks: the ink of every item
// stays inside its laid-out bounds (widened only by its effect copies) and reaches their edges, the shadow
// lies at its angle and distance, the box's lines are centred, missing code points draw as the glyph layout
// measured them with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Overlay/OgreOverlaySystem.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GuiDataMaterials.h"
#include "GuiFonts.h"
#include "GuiFrameCapture.h"
#include "GuiSupport.h"
#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/font/Font.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneStateHostImp.h"
#include "varn/gui/GuiTextLine.h"

namespace
{
using namespace Varn;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

// A rectangle of pixels: x0, y0 inside, x1, y1 just outside.
struct PixelRect
{
    int x0, y0, x1, y1;

    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    PixelRect Grown(int left, int top, int right, int bottom) const
    {
        return PixelRect{std::max(0, x0 - left), std::max(0, y0 - top), std::min(WIDTH, x1 + right),
                         std::min(HEIGHT, y1 + bottom)};
    }
};

class GuiTextPictureTest : public ::testing::Test
{
protected:
    GuiTextPictureTest()
        : m_ogre("gui-text-picture", Ogre::ColourValue::Black, WIDTH, HEIGHT),
          m_overlays(VarnTest::OverlaysWithSystemFonts()), m_materials(*m_ogre.Root())
    {
        for (const char* name : {"gui/no_texture", "gui/stencil_no_texture", "gui/test/halves"})
            m_materials.Load(name);
        GuiManager::CreateInstance();
        MemoryStream sizes;
        VarnTest::FillStream(
            sizes, VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) +
                                      "/../../data/data_startup/materials/scripts/gui_metadata.ini"));
        GuiManager::Instance()->GetMetaCache().Load(sizes);
        VarnTest::LoadGuiFonts(m_materials);
        m_scene.reset(new GuiScene(true));
        m_scene->SetScreenSize(Math::Vector2<float>(WIDTH, HEIGHT));
        m_pass.reset(new GuiRenderPass(m_ogre.Scene()));
    }
    ~GuiTextPictureTest() override
    {
        m_pass.reset();
        m_scene.reset();
        GuiManager::DestroyInstance();
        FontManager::DestroyInstance();
    }

    GuiGroup* Instantiate(const char* file, const char* id)
    {
        return VarnTest::InstantiateFixture(*m_scene, file, id);
    }

    // One frame through the triple-buffered host, as the game hands it to
    // the render thread; the picture stays in the build tree to be looked at.
    void Draw(const char* picture)
    {
        m_rgb = VarnTest::DrawGuiFrame(*m_scene, m_host, *m_pass, m_ogre, WIDTH, HEIGHT,
                                       std::string(VARN_TEST_BINARY_DIR) + "/" + picture);
        ASSERT_EQ(m_rgb.size(), size_t(WIDTH) * HEIGHT * 3);
    }

    const uint8_t* At(int x, int y) const { return m_rgb.data() + (y * WIDTH + x) * 3; }
    bool Lit(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return std::max({p[0], p[1], p[2]}) > 48;
    }
    bool White(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
    bool Red(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return p[0] > 200 && p[1] < 50 && p[2] < 50;
    }

    // The pixels of a rectangle in an item's local units (the root is as
    // large as the window, and its transform ends in device coordinates).
    static PixelRect OnScreen(const GuiItem& item, float x0, float y0, float x1, float y1)
    {
        const Math::Vector2<float> a = item.TransformToScreen(Math::Vector2<float>(x0, y0));
        const Math::Vector2<float> b = item.TransformToScreen(Math::Vector2<float>(x1, y1));
        const auto px = [](float x) { return static_cast<int>(std::lround((x + 1.0f) * 0.5f * WIDTH)); };
        const auto py = [](float y) { return static_cast<int>(std::lround((1.0f - y) * 0.5f * HEIGHT)); };
        return PixelRect{std::min(px(a.x), px(b.x)), std::min(py(a.y), py(b.y)), std::max(px(a.x), px(b.x)),
                         std::max(py(a.y), py(b.y))};
    }
    static PixelRect LaidOut(const GuiItem& item)
    {
        const float* bounds = item.GetBounds();
        return OnScreen(item, bounds[0], bounds[1], bounds[2], bounds[3]);
    }

    // The smallest rectangle holding every lit pixel of the area.
    PixelRect Ink(const PixelRect& area) const
    {
        PixelRect ink{WIDTH, HEIGHT, 0, 0};
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x)
                if (Lit(x, y))
                    ink = PixelRect{std::min(ink.x0, x), std::min(ink.y0, y), std::max(ink.x1, x + 1),
                                    std::max(ink.y1, y + 1)};
        return ink;
    }

    // Every lit pixel near the item lies in its laid-out bounds widened by
    // what its effect copies add on each side (and one pixel of filtering).
    // Returns the bounds on the screen.
    PixelRect ExpectInkInside(const char* path, int left, int top, int right, int bottom)
    {
        SCOPED_TRACE(path);
        const GuiItem* item = m_root->GetItem(path);
        EXPECT_NE(item, nullptr);
        if (item == nullptr)
            return PixelRect{0, 0, 0, 0};
        const PixelRect bounds = LaidOut(*item);
        EXPECT_LT(bounds.x0, bounds.x1);
        const PixelRect allowed = bounds.Grown(left + 1, top + 1, right + 1, bottom + 1);
        const PixelRect near = bounds.Grown(16, 16, 16, 16);
        int outside = 0;
        for (int y = near.y0; y < near.y1; ++y)
            for (int x = near.x0; x < near.x1; ++x)
                if (Lit(x, y) && !allowed.Contains(x, y) && outside++ == 0)
                    ADD_FAILURE() << "lit pixel at " << x << "," << y << " outside " << allowed.x0 << ","
                                  << allowed.y0 << " - " << allowed.x1 << "," << allowed.y1;
        EXPECT_EQ(outside, 0);
        return bounds;
    }

    // As above, and the ink of a text line comes within a third of a line of
    // each edge of its bounds: the glyphs fill what layout measured.
    void ExpectInkInBounds(const char* path, int left, int top, int right, int bottom)
    {
        SCOPED_TRACE(path);
        const PixelRect bounds = ExpectInkInside(path, left, top, right, bottom);
        const PixelRect ink = Ink(bounds);
        const int slack = (bounds.y1 - bounds.y0) / 3;
        EXPECT_LE(ink.x0, bounds.x0 + slack);
        EXPECT_LE(ink.y0, bounds.y0 + slack);
        EXPECT_GE(ink.x1, bounds.x1 - slack);
        EXPECT_GE(ink.y1, bounds.y1 - slack);
    }

    // Lit pixels of one area that differ from those of the same area moved
    // by (dx, 0).
    int InkDifferences(const PixelRect& area, int dx) const
    {
        int differences = 0;
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x)
                differences += Lit(x, y) != Lit(x + dx, y) ? 1 : 0;
        return differences;
    }

    VarnTest::StockGlOgre m_ogre;
    std::unique_ptr<Ogre::OverlaySystem> m_overlays;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiScene> m_scene;
    std::unique_ptr<GuiRenderPass> m_pass;
    GuiStateHostMultithreaded m_host;
    std::vector<uint8_t> m_rgb;
    GuiGroup* m_root = nullptr;
};

TEST_F(GuiTextPictureTest, SampleStylesStayInTheirBounds)
{
    m_root = Instantiate("text_styles_screen.gui", "text_styles_screen");
    ASSERT_NE(m_root, nullptr);
    auto* image = dynamic_cast<GuiTextLine*>(m_root->GetItem("image"));
    ASSERT_NE(image, nullptr);
    image->SetText("Image <img=\"gui/test/halves\"> inline");
    Draw("gui_text_styles.png");
    EXPECT_EQ(m_pass->GetSkippedRecordCount(), 0u);

    ExpectInkInBounds("fill", 0, 0, 0, 0);
    ExpectInkInBounds("gradient", 0, 0, 0, 0);
    ExpectInkInBounds("shadow", 0, 0, 4, 4); // 6 units at 135 degrees: (4, 4) rounded
    ExpectInkInBounds("stroke", 2, 2, 2, 2);
    ExpectInkInBounds("capitals", 0, 0, 0, 0);
    ExpectInkInBounds("image", 0, 0, 0, 0);
    ExpectInkInBounds("scripts", 0, 0, 0, 0);
    ExpectInkInBounds("cjk", 0, 0, 0, 0);
    ExpectInkInBounds("distance_field", 0, 0, 0, 0);
    ExpectInkInBounds("glow", 0, 0, 0, 0);

    // The gradient runs from yellow at the top of the characters to red at
    // their bottom: green fades down the ink.
    const PixelRect gradient = Ink(LaidOut(*m_root->GetItem("gradient")));
    const auto green = [&](int y)
    {
        int sum = 0, count = 0;
        for (int x = gradient.x0; x < gradient.x1; ++x)
            if (Lit(x, y))
            {
                sum += At(x, y)[1];
                ++count;
            }
        return count > 0 ? sum / count : -1;
    };
    EXPECT_GT(green(gradient.y0 + 1), green(gradient.y1 - 2) + 80);
    // The inline image: the left half of the atlas cell red, the right blue.
    const GuiRenderBatch& picture = image->GetBatches().back();
    ASSERT_EQ(picture.m_vertices.size(), 4u);
    const PixelRect cell =
        OnScreen(*image, picture.m_bounds[0], picture.m_bounds[1], picture.m_bounds[2], picture.m_bounds[3]);
    EXPECT_EQ(cell.x1 - cell.x0, 64);
    const int middle = (cell.y0 + cell.y1) / 2;
    EXPECT_TRUE(Red(cell.x0 + 8, middle));
    const uint8_t* blue = At(cell.x1 - 8, middle);
    EXPECT_TRUE(blue[2] > 200 && blue[0] < 50 && blue[1] < 50);
}

TEST_F(GuiTextPictureTest, ShadowBoxAndMissingCodePoints)
{
    m_root = Instantiate("text_styles_screen.gui", "text_styles_screen");
    ASSERT_NE(m_root, nullptr);
    Draw("gui_text_styles.png");

    // The shadow (red) is the text (white) moved by 6 units at 135 degrees:
    // (4, 4) after rounding. Of all moves, that one puts the most red pixels
    // on a white one.
    const PixelRect shadow = LaidOut(*m_root->GetItem("shadow")).Grown(0, 0, 6, 6);
    int bestDx = 0, bestDy = 0, bestHits = -1, red = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx)
        {
            int hits = 0;
            red = 0;
            for (int y = shadow.y0; y < shadow.y1; ++y)
                for (int x = shadow.x0; x < shadow.x1; ++x)
                    if (Red(x, y))
                    {
                        ++red;
                        hits += White(x - dx, y - dy) ? 1 : 0;
                    }
            if (hits > bestHits)
            {
                bestHits = hits;
                bestDx = dx;
                bestDy = dy;
            }
        }
    EXPECT_GT(red, 200);
    EXPECT_EQ(bestDx, 4);
    EXPECT_EQ(bestDy, 4);
    EXPECT_GT(bestHits, red * 3 / 4);

    // The box: every lit pixel inside it, its lines (the tops of its glyph
    // quads) centred on the box's middle, and the block of lines centred
    // vertically.
    const GuiItem* box = m_root->GetItem("box");
    ASSERT_NE(box, nullptr);
    ExpectInkInside("box", 0, 0, 0, 0);
    std::vector<float> lineTops;
    for (const GuiRenderBatch& batch : box->GetBatches())
        for (size_t quad = 3; quad < batch.m_vertices.size(); quad += 4)
            if (std::find(lineTops.begin(), lineTops.end(), batch.m_vertices[quad].y) == lineTops.end())
                lineTops.push_back(batch.m_vertices[quad].y);
    ASSERT_GE(lineTops.size(), 2u);
    const float h = 28.0f;
    const PixelRect whole = OnScreen(*box, 0.0f, 0.0f, 480.0f, 200.0f);
    const int middleX = (whole.x0 + whole.x1) / 2;
    const int middleY = (whole.y0 + whole.y1) / 2;
    for (float top : lineTops)
    {
        const PixelRect ink = Ink(OnScreen(*box, 0.0f, top, 480.0f, top + h));
        EXPECT_NEAR((ink.x0 + ink.x1) / 2, middleX, 4) << "line at " << top;
    }
    const float blockTop = *std::min_element(lineTops.begin(), lineTops.end());
    const float blockBottom = *std::max_element(lineTops.begin(), lineTops.end()) + h;
    EXPECT_NEAR(OnScreen(*box, 0.0f, blockTop, 480.0f, blockBottom).y0 +
                    OnScreen(*box, 0.0f, blockTop, 480.0f, blockBottom).y1,
                2 * middleY, 2);

    // CJK the font lacks draws as "@", the glyph layout measured it with:
    // the same size and the same pixels as "@@@" 300 units to the right.
    const GuiItem* cjk = m_root->GetItem("cjk");
    const GuiItem* measured = m_root->GetItem("cjk_measured");
    ASSERT_TRUE(cjk && measured);
    EXPECT_EQ(cjk->GetSize().x, measured->GetSize().x);
    const PixelRect area = LaidOut(*cjk).Grown(2, 2, 2, 2);
    EXPECT_GT(Ink(area).x1, Ink(area).x0);
    EXPECT_EQ(InkDifferences(area, 300), 0);
}
} // namespace
