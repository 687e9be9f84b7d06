// labels: unit
// Quads, polylines (untextured and textured) and images: their geometry,
// materials, alpha and texture frames, with material resources that have no
// render engine behind them and texture sizes from the metadata cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/InstantLoader.h"
#include "support/TestEnv.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreMaterial.h>

namespace
{
using namespace Varn;

class GuiItemKindsTest : public ::testing::Test
{
protected:
    GuiItemKindsTest() : m_worker(new ResourceLoadWorker(1))
    {
        MaterialManager* materials = MaterialManager::CreateInstance(m_worker, new VarnTest::InstantLoader());
        for (const char* name :
             {"gui/no_texture", "gui/stencil_no_texture", "gui/default", "gui/wide", "gui/line"})
            materials->CreateResourceOfKind<Material>(name, nullptr, Ogre::MaterialPtr());
        GuiManager::CreateInstance();
        GuiMetaCache& cache = GuiManager::Instance()->GetMetaCache();
        cache.Set(IdString("gui/default"), Math::Vector2<float>(64, 32));
        cache.Set(IdString("gui/wide"), Math::Vector2<float>(256, 64));
        cache.Set(IdString("gui/line"), Math::Vector2<float>(16, 16));
        m_scene.reset(new GuiScene(false));
    }
    ~GuiItemKindsTest() override
    {
        m_scene.reset();
        GuiManager::DestroyInstance();
        MaterialManager::DestroyInstance();
        m_worker = nullptr;
    }

    GuiPolylineNoTexture Untextured(std::vector<GuiPoint> points, float width)
    {
        GuiPolylineNoTextureDef def("line");
        def.m_points.assign(points.begin(), points.end());
        def.m_width = width;
        GuiPolylineNoTexture line(def, "line", m_scene.get());
        line.RebuildGeometry();
        return line;
    }

    GuiPolyline Textured(std::vector<GuiPoint> points, float width, bool stretch)
    {
        GuiPolylineDef def("line");
        def.m_material = "gui/line";
        def.m_materialId = IdString("gui/line");
        def.m_points.assign(points.begin(), points.end());
        def.m_width = width;
        def.m_textureStretch = stretch;
        GuiPolyline line(def, "line", m_scene.get());
        line.RebuildGeometry();
        return line;
    }

    GuiImage Image(const char* material)
    {
        GuiImageDef def("image");
        def.m_material = material;
        def.m_materialId = IdString(material);
        def.m_color[0] = 1.0f;
        def.m_color[1] = 0.5f;
        def.m_color[2] = 0.25f;
        def.m_color[3] = 0.8f;
        return GuiImage(def, "image", m_scene.get());
    }

    IntrusivePtr<ResourceLoadWorker> m_worker;
    std::unique_ptr<GuiScene> m_scene;
};

void ExpectBounds(const GuiItem& item, float x0, float y0, float x1, float y1)
{
    EXPECT_NEAR(item.GetBounds()[0], x0, 1e-4f);
    EXPECT_NEAR(item.GetBounds()[1], y0, 1e-4f);
    EXPECT_NEAR(item.GetBounds()[2], x1, 1e-4f);
    EXPECT_NEAR(item.GetBounds()[3], y1, 1e-4f);
}

TEST_F(GuiItemKindsTest, QuadGeometryAndMaterialMode)
{
    GuiQuadDef def("quad");
    def.m_size[0] = 40;
    def.m_size[1] = 20;
    GuiQuad quad(def, "quad", m_scene.get());
    quad.RebuildGeometry();
    ASSERT_EQ(quad.GetBatches().size(), 1u);
    const GuiRenderBatch& batch = quad.GetBatches()[0];
    ASSERT_EQ(batch.m_vertices.size(), 4u);
    EXPECT_EQ(batch.m_vertices[2].x, 40.0f);
    EXPECT_EQ(batch.m_vertices[2].y, 20.0f);
    EXPECT_EQ(batch.m_vertices[2].u, 1.0f);
    EXPECT_EQ(std::vector<uint16_t>(batch.m_indices.begin(), batch.m_indices.end()),
              (std::vector<uint16_t>{1, 0, 2, 2, 0, 3}));
    ExpectBounds(quad, 0, 0, 40, 20);
    EXPECT_EQ(quad.GetMaterial()->GetName(), "gui/no_texture");
    EXPECT_EQ(batch.m_material, quad.GetMaterial());

    quad.SetMaterialMode(GUI_MATERIAL_MODE_STENCIL);
    EXPECT_EQ(quad.GetMaterial()->GetName(), "gui/stencil_no_texture");
    EXPECT_EQ(quad.GetBatches()[0].m_material->GetName(), "gui/stencil_no_texture");
    Set<IdString> materials;
    quad.CollectMaterials(materials);
    EXPECT_EQ(materials.count(IdString("gui/stencil_no_texture")), 1u);

    // A size of 0 still builds its corners; one beyond the float range draws as 0.
    quad.SetItemSize(Math::Vector2<float>(0, std::numeric_limits<float>::infinity()));
    quad.RebuildGeometry();
    for (const GuiVertex& vertex : quad.GetBatches()[0].m_vertices)
        EXPECT_TRUE(vertex.x == 0.0f && vertex.y == 0.0f);
    ExpectBounds(quad, 0, 0, 0, 0);
}

TEST_F(GuiItemKindsTest, PolylineJoinsEndsAndBounds)
{
    struct Case
    {
        const char* what;
        std::vector<GuiPoint> points;
        float width;
        std::vector<GuiPoint> expected; // left, right per point
        float bounds[4];
    } const cases[] = {
        {"straight", {{0, 0}, {100, 0}}, 10, {{0, -5}, {0, 5}, {100, -5}, {100, 5}}, {0, -5, 100, 5}},
        {"right turn",
         {{0, 0}, {100, 0}, {100, 100}},
         10,
         {{0, -5}, {0, 5}, {105, -5}, {95, 5}, {105, 100}, {95, 100}},
         {0, -5, 105, 100}},
        {"turning back",
         {{0, 0}, {100, 0}, {0, 0}},
         10,
         {{0, -5}, {0, 5}, {100, 0}, {100, 0}, {0, 5}, {0, -5}},
         {0, -5, 100, 5}},
        {"first point is the extreme",
         {{-50, 0}, {0, 0}},
         4,
         {{-50, -2}, {-50, 2}, {0, -2}, {0, 2}},
         {-50, -2, 0, 2}},
    };
    for (const Case& c : cases)
    {
        GuiPolylineNoTexture line = Untextured(c.points, c.width);
        ASSERT_EQ(line.GetBatches().size(), 1u) << c.what;
        const GuiRenderBatch& batch = line.GetBatches()[0];
        EXPECT_EQ(batch.m_primitiveType, GUI_PRIMITIVE_TRIANGLE_LIST) << c.what;
        ASSERT_EQ(batch.m_vertices.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_NEAR(batch.m_vertices[i].x, c.expected[i].x, 1e-3f) << c.what << " vertex " << i;
            EXPECT_NEAR(batch.m_vertices[i].y, c.expected[i].y, 1e-3f) << c.what << " vertex " << i;
            EXPECT_EQ(batch.m_vertices[i].u, 0.0f);
        }
        EXPECT_EQ(batch.m_indices.size(), 6 * (c.points.size() - 1)) << c.what;
        EXPECT_EQ(std::vector<uint16_t>(batch.m_indices.begin(), batch.m_indices.begin() + 6),
                  (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        ExpectBounds(line, c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]);
        EXPECT_NEAR(line.GetSize().x, c.bounds[2] - c.bounds[0], 1e-3f);
    }
}

TEST_F(GuiItemKindsTest, HairlinesAreLinesAndShortLinesDrawNothing)
{
    GuiPolylineNoTexture hair = Untextured({{0, 0}, {10, 0}, {10, 10}}, 1.0f);
    const GuiRenderBatch& lines = hair.GetBatches()[0];
    EXPECT_EQ(lines.m_primitiveType, GUI_PRIMITIVE_LINE_LIST);
    EXPECT_EQ(lines.m_vertices.size(), 3u);
    EXPECT_EQ(std::vector<uint16_t>(lines.m_indices.begin(), lines.m_indices.end()),
              (std::vector<uint16_t>{0, 1, 1, 2}));
    ExpectBounds(hair, 0, 0, 10, 10);

    GuiPolylineNoTexture wider = Untextured({{0, 0}, {10, 0}, {10, 10}}, 1.5f);
    EXPECT_EQ(wider.GetBatches()[0].m_vertices.size(), 6u);
    EXPECT_EQ(wider.GetBatches()[0].m_indices.size(), 12u);
    EXPECT_EQ(Textured({{0, 0}, {10, 0}}, 1.0f, false).GetBatches()[0].m_primitiveType,
              GUI_PRIMITIVE_TRIANGLE_LIST);

    // One point: no batch, bounds as they were.
    GuiPolylineNoTexture single = Untextured({{0, 0}, {10, 0}}, 2.0f);
    single.m_points.resize(1);
    single.RebuildGeometry();
    EXPECT_TRUE(single.GetBatches().empty());
    ExpectBounds(single, 0, -1, 10, 1);
}

TEST_F(GuiItemKindsTest, NonFiniteOrOversizedLinesDrawNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::string before = VarnTest::LogText();
    EXPECT_TRUE(Untextured({{0, 0}, {inf, 0}}, 2.0f).GetBatches().empty());
    EXPECT_TRUE(Untextured({{0, 0}, {10, 0}}, std::nanf("")).GetBatches().empty());
    EXPECT_NE(VarnTest::LogSince(before).find("not a finite number"), std::string::npos);
    std::vector<GuiPoint> many(GuiPolylineAbstract::MAX_POINTS + 1);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = GuiPoint{static_cast<float>(i), 0.0f};
    EXPECT_TRUE(Untextured(many, 2.0f).GetBatches().empty());
    many.pop_back();
    GuiPolylineNoTexture longest = Untextured(many, 2.0f);
    ASSERT_EQ(longest.GetBatches().size(), 1u);
    EXPECT_EQ(longest.GetBatches()[0].m_indices.back(), 65535);
}

TEST_F(GuiItemKindsTest, TexturedPolylineCoordinates)
{
    GuiPolyline repeat = Textured({{0, 0}, {100, 0}}, 10, false);
    const auto& v = repeat.GetBatches()[0].m_vertices;
    EXPECT_FLOAT_EQ(v[2].u, 0.0f);
    EXPECT_FLOAT_EQ(v[2].v, -10.0f);
    EXPECT_FLOAT_EQ(v[3].u, 1.0f);
    EXPECT_FLOAT_EQ(v[3].v, -10.0f);

    GuiPolyline stretched = Textured({{0, 0}, {100, 0}}, 10, true);
    EXPECT_FLOAT_EQ(stretched.GetBatches()[0].m_vertices[2].v, -1.0f);
    EXPECT_FLOAT_EQ(stretched.GetBatches()[0].m_vertices[3].u, 1.0f);
    GuiPolyline there = Textured({{0, 0}, {100, 0}, {100, 50}}, 10, true);
    EXPECT_FLOAT_EQ(there.GetBatches()[0].m_vertices[2].v, -1.0f);
    EXPECT_FLOAT_EQ(there.GetBatches()[0].m_vertices[4].v, 0.0f);

    // Width 0: nothing to see, and every number stays finite.
    GuiPolyline zero = Textured({{0, 0}, {100, 0}, {50, 50}}, 0, false);
    for (const GuiVertex& vertex : zero.GetBatches()[0].m_vertices)
        EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.u) &&
                    std::isfinite(vertex.v));
}

TEST_F(GuiItemKindsTest, ImageGeometryAlphaAndFrames)
{
    GuiImage image = Image("gui/wide");
    image.m_animAlpha = -0.3f;
    image.RebuildGeometry();
    EXPECT_EQ(image.GetSize().x, 256.0f);
    EXPECT_EQ(image.GetSize().y, 64.0f);
    ExpectBounds(image, 0, 0, 256, 64);
    const GuiRenderBatch& batch = image.GetBatches()[0];
    EXPECT_EQ(batch.m_vertices[2].x, 256.0f);
    EXPECT_EQ(batch.m_vertices[2].v, 1.0f);
    EXPECT_EQ(std::vector<uint16_t>(batch.m_indices.begin(), batch.m_indices.end()),
              (std::vector<uint16_t>{1, 0, 2, 2, 0, 3}));
    for (const GuiVertex& vertex : batch.m_vertices)
    {
        EXPECT_FLOAT_EQ(vertex.g, 0.5f);
        EXPECT_FLOAT_EQ(vertex.a, 0.5f);
    }
    image.m_animAlpha = 0.0f;
    const float red[4] = {0.0f, 0.0f, 0.0f, 0.8f};
    image.SetColor(red);
    image.ApplyAlpha(); // alpha only: the colour waits for a rebuild
    EXPECT_FLOAT_EQ(image.GetBatches()[0].m_vertices[0].a, 0.8f);
    EXPECT_FLOAT_EQ(image.GetBatches()[0].m_vertices[0].r, 1.0f);

    image.SetTextureFrame(3);
    EXPECT_EQ(image.GetBatches()[0].m_frame, 3);
    const std::string before = VarnTest::LogText();
    EXPECT_FALSE(image.SetMaterial(IdString("gui/unknown")));
    EXPECT_EQ(VarnTest::LogSince(before), "");
    EXPECT_EQ(image.GetMaterial()->GetName(), "gui/wide");
    EXPECT_TRUE(image.SetMaterial(IdString("gui/default")));
    EXPECT_EQ(image.GetSize().x, 64.0f);
    EXPECT_EQ(image.GetBatches()[0].m_frame, 3);
}

TEST_F(GuiItemKindsTest, ImageFallBacksAndUnknownSizes)
{
    std::string before = VarnTest::LogText();
    GuiImage missing = Image("gui/missing");
    EXPECT_NE(VarnTest::LogSince(before).find("gui/missing is not defined."), std::string::npos);
    EXPECT_EQ(missing.GetMaterial()->GetName(), "gui/default");

    // A frame set before there is a batch waits for the rebuild.
    missing.SetTextureFrame(2);
    EXPECT_TRUE(missing.GetBatches().empty());
    missing.RebuildGeometry();
    EXPECT_EQ(missing.GetBatches()[0].m_frame, 2);

    // No size known yet: empty bounds and size 0.
    MaterialManager::GetInstance()->CreateResourceOfKind<Material>("gui/unsized", nullptr,
                                                                   Ogre::MaterialPtr());
    GuiImage unsized = Image("gui/unsized");
    unsized.RebuildGeometry();
    EXPECT_EQ(unsized.GetSize().x, 0.0f);
    EXPECT_EQ(unsized.GetBounds()[2], GUI_EMPTY_BOUNDS_MAX);
    EXPECT_TRUE(unsized.GetBatches().empty());
}

TEST_F(GuiItemKindsTest, FactoriesMakeEachKind)
{
    GuiQuadDef quad("q");
    GuiImageDef image("i");
    image.m_materialId = IdString("gui/default");
    GuiPolylineDef line("p");
    GuiPolylineNoTextureDef flat("f");
    GuiManager* manager = GuiManager::Instance();
    EXPECT_NE(dynamic_cast<GuiQuad*>(manager->CreateItem(quad, "q", m_scene.get()).get()), nullptr);
    EXPECT_NE(dynamic_cast<GuiImage*>(manager->CreateItem(image, "i", m_scene.get()).get()), nullptr);
    EXPECT_NE(dynamic_cast<GuiPolyline*>(manager->CreateItem(line, "p", m_scene.get()).get()), nullptr);
    EXPECT_NE(dynamic_cast<GuiPolylineNoTexture*>(manager->CreateItem(flat, "f", m_scene.get()).get()),
              nullptr);
}

TEST_F(GuiItemKindsTest, MissingBuiltInMaterialDrawsNothing)
{
    MaterialManager::DestroyInstance();
    MaterialManager::CreateInstance(m_worker, new VarnTest::InstantLoader());
    const std::string before = VarnTest::LogText();
    GuiQuadDef def("quad");
    def.m_size[0] = 10;
    def.m_size[1] = 10;
    GuiQuad quad(def, "quad", m_scene.get());
    quad.RebuildGeometry();
    EXPECT_NE(VarnTest::LogSince(before).find("gui/no_texture is missing"), std::string::npos);
    EXPECT_FALSE(quad.GetMaterial());
    GuiSceneState state(0, AllocatorCore::Instance());
    quad.WriteRenderData(state, -1, true);
    for (const GuiRecord* record : state.GetRecords())
        for (const GuiRenderRecord& render : static_cast<const GuiItemRecord*>(record)->m_renders)
            EXPECT_EQ(render.m_pass, nullptr);
}
} // namespace
