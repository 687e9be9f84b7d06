// labels: unit
// Bars, circle bars and solid rings: their vertices and indices against
// values worked out by hand, the size rules, when they rebuild, and the
// bars that have nothing to draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/InstantLoader.h"
#include "support/TestEnv.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSolidRing.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreMaterial.h>

namespace
{
using namespace Varn;

constexpr float TOLERANCE = 1e-4f;

// x, y, u, v of one vertex.
struct Expected
{
    float x, y, u, v;
};

void ExpectVertices(const GuiRenderBatch& batch, const std::vector<Expected>& expected, const char* what)
{
    ASSERT_EQ(batch.m_vertices.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const GuiVertex& v = batch.m_vertices[i];
        EXPECT_NEAR(v.x, expected[i].x, TOLERANCE) << what << " vertex " << i;
        EXPECT_NEAR(v.y, expected[i].y, TOLERANCE) << what << " vertex " << i;
        EXPECT_NEAR(v.u, expected[i].u, TOLERANCE) << what << " vertex " << i;
        EXPECT_NEAR(v.v, expected[i].v, TOLERANCE) << what << " vertex " << i;
    }
}

std::vector<uint16_t> Indices(const GuiRenderBatch& batch)
{
    return std::vector<uint16_t>(batch.m_indices.begin(), batch.m_indices.end());
}

void ExpectFiniteBounds(const GuiItem& item)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(item.GetBounds()[i])) << i;
    EXPECT_TRUE(std::isfinite(item.GetSize().x));
    EXPECT_TRUE(std::isfinite(item.GetSize().y));
}

class GuiGaugeTest : public ::testing::Test
{
protected:
    GuiGaugeTest() : m_worker(new ResourceLoadWorker(1))
    {
        MaterialManager* materials = MaterialManager::CreateInstance(m_worker, new VarnTest::InstantLoader());
        GuiManager::CreateInstance();
        GuiMetaCache& cache = GuiManager::Instance()->GetMetaCache();
        const struct
        {
            const char* name;
            float w, h;
        } sizes[] = {{"gui/default", 64, 32},  {"gui/wide", 200, 60},
                     {"gui/tall", 40, 100},    {"gui/narrow", 20, 100},
                     {"gui/tile", 64, 16},     {"gui/circle", 64, 128},
                     {"gui/no_texture", 1, 1}, {"gui/stencil_no_texture", 1, 1}};
        for (const auto& size : sizes)
        {
            IntrusivePtr<Material> material =
                materials->CreateResourceOfKind<Material>(size.name, nullptr, Ogre::MaterialPtr());
            materials->LoadAsync(IntrusivePtr<Resource>(material.get()));
            EXPECT_TRUE(VarnTest::Eventually([&] { return material->IsLoaded(); })) << size.name;
            cache.Set(IdString(size.name), Math::Vector2<float>(size.w, size.h));
        }
        m_scene.reset(new GuiScene(false));
    }
    ~GuiGaugeTest() override
    {
        m_scene.reset();
        GuiManager::DestroyInstance();
        MaterialManager::DestroyInstance();
        m_worker = nullptr;
    }

    std::unique_ptr<GuiBar> Bar(const char* material, const char* direction, const char* data,
                                const char* behavior = "clamp")
    {
        GuiBarDef def("bar");
        def.m_material = material;
        def.m_materialId = IdString(material);
        def.m_direction = ParseGuiBarDirection(direction);
        def.m_behavior = ParseGuiBarBehavior(behavior);
        def.m_data = data;
        return std::unique_ptr<GuiBar>(new GuiBar(def, "bar", m_scene.get()));
    }

    std::unique_ptr<GuiCircleBar> Circle(float angle, const char* material = "gui/circle")
    {
        GuiCircleBarDef def("circle");
        def.m_material = material;
        def.m_materialId = IdString(material);
        def.m_angle = angle;
        return std::unique_ptr<GuiCircleBar>(new GuiCircleBar(def, "circle", m_scene.get()));
    }

    std::unique_ptr<GuiSolidRing> Ring(float radius, float inner)
    {
        GuiSolidRingDef def("ring");
        def.m_radius = radius;
        def.m_innerRadius = inner;
        return std::unique_ptr<GuiSolidRing>(new GuiSolidRing(def, "ring", m_scene.get()));
    }

    IntrusivePtr<ResourceLoadWorker> m_worker;
    std::unique_ptr<GuiScene> m_scene;
};

TEST_F(GuiGaugeTest, BarSegmentsInEveryDirection)
{
    const float third = 200.0f / 3.0f;
    struct Case
    {
        const char* material;
        const char* direction;
        const char* data;
        Math::Vector2<float> size;
        std::vector<Expected> vertices;
    };
    const Case cases[] = {
        {"gui/wide",
         "right",
         "1 2",
         {200, 30},
         {{0, 30, 0, 0.5f},
          {third, 30, 1 / 3.0f, 0.5f},
          {third, 0, 1 / 3.0f, 0},
          {0, 0, 0, 0},
          {third, 30, 1 / 3.0f, 1},
          {200, 30, 1, 1},
          {200, 0, 1, 0.5f},
          {third, 0, 1 / 3.0f, 0.5f}}},
        {"gui/wide",
         "left",
         "1 2",
         {200, 30},
         {{2 * third, 30, 2 / 3.0f, 0.5f},
          {200, 30, 1, 0.5f},
          {200, 0, 1, 0},
          {2 * third, 0, 2 / 3.0f, 0},
          {0, 30, 0, 1},
          {2 * third, 30, 2 / 3.0f, 1},
          {2 * third, 0, 2 / 3.0f, 0.5f},
          {0, 0, 0, 0.5f}}},
        {"gui/tall",
         "down",
         "3 1",
         {20, 100},
         {{0, 75, 0, 0.75f},
          {20, 75, 0.5f, 0.75f},
          {20, 0, 0.5f, 0},
          {0, 0, 0, 0},
          {0, 100, 0.5f, 1},
          {20, 100, 1, 1},
          {20, 75, 1, 0.75f},
          {0, 75, 0.5f, 0.75f}}},
        {"gui/narrow", "up", "1", {20, 100}, {{0, 100, 0, 1}, {20, 100, 1, 1}, {20, 0, 1, 0}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<GuiBar> bar = Bar(c.material, c.direction, c.data);
        ASSERT_EQ(bar->GetBatches().size(), 1u) << c.direction;
        const GuiRenderBatch& batch = bar->GetBatches()[0];
        ExpectVertices(batch, c.vertices, c.direction);
        std::vector<uint16_t> indices;
        for (uint16_t b = 0; b < c.vertices.size(); b = uint16_t(b + 4))
            indices.insert(indices.end(),
                           {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 3), b});
        EXPECT_EQ(Indices(batch), indices) << c.direction;
        EXPECT_FLOAT_EQ(bar->GetSize().x, c.size.x) << c.direction;
        EXPECT_FLOAT_EQ(bar->GetSize().y, c.size.y) << c.direction;
        EXPECT_EQ(bar->GetBounds()[2], c.size.x);
        EXPECT_EQ(batch.m_frame, -1);
        for (const GuiVertex& v : batch.m_vertices)
            EXPECT_TRUE(v.r == 1 && v.g == 1 && v.b == 1 && v.a == 1) << c.direction;
    }
}

TEST_F(GuiGaugeTest, BarDataAndRepeatedTextures)
{
    // Repeat: the texture repeats once per unit of value.
    std::unique_ptr<GuiBar> tiled = Bar("gui/tile", "right", "2 3", "repeat");
    EXPECT_FLOAT_EQ(tiled->GetBarSize().x, 320.0f);
    EXPECT_FLOAT_EQ(tiled->GetBarSize().y, 8.0f);
    const auto& v = tiled->GetBatches()[0].m_vertices;
    EXPECT_NEAR(v[0].u, 0.0f, TOLERANCE);
    EXPECT_NEAR(v[1].u, 2.0f, TOLERANCE);
    EXPECT_NEAR(v[4].u, 2.0f, TOLERANCE);
    EXPECT_NEAR(v[5].u, 5.0f, TOLERANCE);

    // Two spaces give an empty middle value: no length, but its third of the rows.
    std::unique_ptr<GuiBar> gap = Bar("gui/wide", "right", "1  1");
    ASSERT_EQ(gap->GetValues().size(), 3u);
    EXPECT_EQ(gap->GetValues()[1], 0.0f);
    const auto& g = gap->GetBatches()[0].m_vertices;
    EXPECT_NEAR(g[4].x, g[5].x, TOLERANCE);
    EXPECT_NEAR(g[6].v, 1 / 3.0f, TOLERANCE);
    EXPECT_NEAR(g[4].v, 2 / 3.0f, TOLERANCE);
}

TEST_F(GuiGaugeTest, BarRebuildsOnlyForNewValues)
{
    std::unique_ptr<GuiBar> bar = Bar("gui/wide", "right", "1 2");
    bar->SetAlpha(0.5f);
    bar->ApplyAlpha();
    bar->SetValues(Vector<float>{1.0f, 2.0f});
    EXPECT_EQ(bar->GetBatches()[0].m_vertices[0].a, 0.5f);
    bar->SetValues(Vector<float>{1.0f, 3.0f});
    EXPECT_EQ(bar->GetBatches()[0].m_vertices[0].a, 1.0f);
    EXPECT_FLOAT_EQ(bar->GetTotal(), 4.0f);
    EXPECT_NEAR(bar->GetBatches()[0].m_vertices[1].x, 50.0f, TOLERANCE);
}

TEST_F(GuiGaugeTest, BarsWithNothingToShareDrawNothing)
{
    struct Case
    {
        const char* data;
        const char* behavior;
    };
    for (const Case& c : {Case{"", "clamp"}, Case{"0 0", "clamp"}, Case{"0 0", "repeat"},
                          Case{"2 -2", "clamp"}, Case{"nan 1", "clamp"}, Case{"inf 1", "repeat"}})
    {
        std::unique_ptr<GuiBar> bar = Bar("gui/wide", "left", c.data, c.behavior);
        bar->RebuildGeometry();
        ASSERT_EQ(bar->GetBatches().size(), 1u) << c.data;
        EXPECT_TRUE(bar->GetBatches()[0].m_vertices.empty()) << c.data;
        EXPECT_TRUE(bar->GetBatches()[0].m_indices.empty()) << c.data;
        ExpectFiniteBounds(*bar);
    }
    // A sum too large for its size stays finite.
    std::unique_ptr<GuiBar> huge = Bar("gui/wide", "right", "1e38 1e38", "repeat");
    ExpectFiniteBounds(*huge);
    for (const GuiVertex& v : huge->GetBatches()[0].m_vertices)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.u));
    // A bar that gets values later draws them.
    std::unique_ptr<GuiBar> bar = Bar("gui/wide", "right", "0 0");
    bar->SetData("1 1");
    EXPECT_EQ(bar->GetBatches()[0].m_vertices.size(), 8u);
}

TEST_F(GuiGaugeTest, CircleBarAtThreeTenths)
{
    std::unique_ptr<GuiCircleBar> circle = Circle(0.3f);
    EXPECT_FLOAT_EQ(circle->GetSize().x, 64.0f);
    EXPECT_FLOAT_EQ(circle->GetSize().y, 64.0f);
    ASSERT_EQ(circle->GetBatches().size(), 1u);
    const GuiRenderBatch& batch = circle->GetBatches()[0];
    const Expected full = {32, 32, 0.5f, 0.25f};
    const Expected none = {32, 32, 0.5f, 0.75f};
    ExpectVertices(batch,
                   {// octants 0 and 1: filled
                    full,
                    {32, 0, 0.5f, 0},
                    {64, 0, 0, 0},
                    full,
                    {64, 0, 0, 0},
                    {64, 32, 0, 0.25f},
                    // octant 2: split 40 % of the way down the right edge
                    full,
                    {64, 32, 0, 0.25f},
                    {64, 44.8f, 0, 0.35f},
                    none,
                    {64, 44.8f, 0, 0.85f},
                    {64, 64, 0, 1},
                    // octants 3 to 7: empty
                    none,
                    {64, 64, 0, 1},
                    {32, 64, 0.5f, 1},
                    none,
                    {32, 64, 0.5f, 1},
                    {0, 64, 1, 1},
                    none,
                    {0, 64, 1, 1},
                    {0, 32, 1, 0.75f},
                    none,
                    {0, 32, 1, 0.75f},
                    {0, 0, 1, 0.5f},
                    none,
                    {0, 0, 1, 0.5f},
                    {32, 0, 0.5f, 0.5f}},
                   "0.3");
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i < 27; ++i)
        indices.push_back(i);
    EXPECT_EQ(Indices(batch), indices);
    EXPECT_EQ(circle->GetBounds()[3], 64.0f);
}

TEST_F(GuiGaugeTest, CircleBarAnglesAndRebuilds)
{
    struct Case
    {
        float angle;
        size_t vertices;
        int filledCentres;
    };
    // Octant boundaries give whole octants; below 0 and above 1 clamp.
    for (const Case& c : {Case{0.25f, 24, 2}, Case{1.0f, 24, 8}, Case{1.7f, 24, 8}, Case{-0.5f, 27, 1},
                          Case{0.0f, 27, 1}, Case{std::numeric_limits<float>::quiet_NaN(), 24, 0}})
    {
        std::unique_ptr<GuiCircleBar> circle = Circle(c.angle);
        const GuiRenderBatch& batch = circle->GetBatches()[0];
        EXPECT_EQ(batch.m_vertices.size(), c.vertices) << c.angle;
        int filled = 0;
        for (const GuiVertex& v : batch.m_vertices)
            filled += v.x == 32 && v.y == 32 && v.v == 0.25f;
        EXPECT_EQ(filled, c.filledCentres) << c.angle;
    }
    std::unique_ptr<GuiCircleBar> circle = Circle(1.7f);
    EXPECT_EQ(circle->GetAngle(), 1.7f);
    circle->SetAlpha(0.5f);
    circle->SetAngle(1.7f);
    EXPECT_EQ(circle->GetBatches()[0].m_vertices[0].a, 1.0f);
    circle->SetAngle(0.3f);
    EXPECT_EQ(circle->GetBatches()[0].m_vertices[0].a, 0.5f);
    EXPECT_EQ(circle->GetBatches()[0].m_vertices.size(), 27u);
}

TEST_F(GuiGaugeTest, CircleBarWaitsForItsMaterial)
{
    MaterialManager::GetInstance()->CreateResourceOfKind<Material>("gui/later", nullptr, Ogre::MaterialPtr());
    std::unique_ptr<GuiCircleBar> circle = Circle(0.5f, "gui/later");
    EXPECT_TRUE(circle->GetBatches().empty());
}

TEST_F(GuiGaugeTest, RingGeometry)
{
    std::unique_ptr<GuiSolidRing> ring = Ring(50.0f, 40.0f);
    Math::Vector2<float> content;
    EXPECT_TRUE(ring->GetContentSize(content));
    EXPECT_FLOAT_EQ(content.x, 100.0f);
    EXPECT_TRUE(ring->GetBatches().empty());
    ring->RebuildGeometry();
    ASSERT_EQ(ring->GetBatches().size(), 1u);
    const GuiRenderBatch& batch = ring->GetBatches()[0];
    ASSERT_EQ(batch.m_vertices.size(), 188u);
    ASSERT_EQ(batch.m_indices.size(), 288u);
    EXPECT_EQ(batch.m_material->GetName(), "gui/no_texture");
    const float s = 0.1308997f;
    const Expected first[4] = {{50, 100, 0, 0},
                               {50 + 50 * std::sin(s), 50 + 50 * std::cos(s), 1, 0},
                               {50 + 40 * std::sin(s), 50 + 40 * std::cos(s), 1, 1},
                               {50, 90, 0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(batch.m_vertices[i].x, first[i].x, TOLERANCE) << i;
        EXPECT_NEAR(batch.m_vertices[i].y, first[i].y, TOLERANCE) << i;
        EXPECT_EQ(batch.m_vertices[i].u, first[i].u) << i;
        EXPECT_EQ(batch.m_vertices[i].v, first[i].v) << i;
    }
    EXPECT_NEAR(batch.m_vertices[1].x, 56.53f, 0.01f);
    EXPECT_NEAR(batch.m_vertices[1].y, 99.57f, 0.01f);
    // A quarter turn is the right-hand side; every outer vertex is on the circle.
    EXPECT_NEAR(batch.m_vertices[4 * 11 + 1].x, 100.0f, TOLERANCE);
    for (size_t i = 0; i < 188; i += 4)
        EXPECT_NEAR(std::hypot(batch.m_vertices[i].x - 50, batch.m_vertices[i].y - 50), 50.0f, TOLERANCE)
            << i;
    const std::vector<uint16_t> indices = Indices(batch);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<uint16_t>{185, 0, 3, 3, 186, 185}));
    EXPECT_FLOAT_EQ(ring->GetSize().x, 100.0f);
    EXPECT_EQ(ring->GetBounds()[3], 100.0f);
}

TEST_F(GuiGaugeTest, RingDiscsResizesAndStencilMode)
{
    std::unique_ptr<GuiSolidRing> disc = Ring(20.0f, 0.0f);
    disc->RebuildGeometry();
    const auto& v = disc->GetBatches()[0].m_vertices;
    for (size_t i = 2; i < 188; i += 4)
    {
        EXPECT_NEAR(v[i].x, 20.0f, TOLERANCE);
        EXPECT_NEAR(v[i].y, 20.0f, TOLERANCE);
    }
    disc->SetRadius(21.0f);
    EXPECT_FLOAT_EQ(disc->GetSize().x, 42.0f);
    disc->SetAlpha(0.25f);
    disc->SetRadius(21.0f);
    EXPECT_EQ(disc->GetBatches()[0].m_vertices[0].a, 1.0f);
    disc->SetInnerRadius(5.0f);
    EXPECT_EQ(disc->GetBatches()[0].m_vertices[0].a, 0.25f);
    EXPECT_NEAR(disc->GetBatches()[0].m_vertices[3].y, 26.0f, TOLERANCE);
    disc->SetMaterialMode(GUI_MATERIAL_MODE_STENCIL);
    EXPECT_EQ(disc->GetBatches()[0].m_material->GetName(), "gui/stencil_no_texture");

    // Radii out of the float range draw at 0.
    std::unique_ptr<GuiSolidRing> huge = Ring(std::numeric_limits<float>::infinity(), 1.0f);
    huge->RebuildGeometry();
    ExpectFiniteBounds(*huge);
    for (const GuiVertex& vertex : huge->GetBatches()[0].m_vertices)
        EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y));
}

TEST_F(GuiGaugeTest, FactoriesMakeTheGaugeKinds)
{
    GuiManager& manager = *GuiManager::Instance();
    GuiBarDef bar("b");
    bar.m_materialId = IdString("gui/wide");
    GuiCircleBarDef circle("c");
    circle.m_materialId = IdString("gui/circle");
    GuiSolidRingDef ring("r");
    EXPECT_NE(dynamic_cast<GuiBar*>(manager.CreateItem(bar, "b", m_scene.get()).get()), nullptr);
    EXPECT_NE(dynamic_cast<GuiCircleBar*>(manager.CreateItem(circle, "c", m_scene.get()).get()), nullptr);
    EXPECT_NE(dynamic_cast<GuiSolidRing*>(manager.CreateItem(ring, "r", m_scene.get()).get()), nullptr);
    GuiItemPtr clone = Bar("gui/wide", "up", "1 2")->Clone();
    EXPECT_EQ(static_cast<GuiBar&>(*clone).GetValues().size(), 2u);
    EXPECT_EQ(static_cast<GuiBar&>(*clone).m_direction, ParseGuiBarDirection("up"));
}
} // namespace
