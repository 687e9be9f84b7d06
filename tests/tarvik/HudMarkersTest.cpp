// A player's world markers: arrows at the screen border towards marked
// entities out of view, on the HUD design fixture and a camera looking down.
#include <gtest/gtest.h>

#include "HudWorldSupport.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/hud/HudMarkers.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/definition/GuiGroupDef.h"

namespace
{
using Tarvik::HudMarkers;
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

class HudMarkersTest : public VarnTest::HudWorldTest
{
protected:
    void SetUp() override
    {
        HudWorldTest::SetUp();
        AddCamera(AddPlayer("one"), 0.0f, 0.0f, 50.0f);
        m_world->GetHudManager()->SetWorld(m_world.get());
    }
    void TearDown() override
    {
        m_element = nullptr;
        HudWorldTest::TearDown();
    }
    HudMarkers& Make()
    {
        m_element = new HudMarkers(m_world->GetHudManager(), m_groups[0], m_world.get(), &Controller(0));
        return *m_element;
    }
    // A marked entity at the point.
    uint32_t Mark(const Vec3& at, uint32_t count, const char* material = "marker/red")
    {
        const Varn::Entity entity = MakeEntity(at, 0.0f);
        Tarvik::MarkerComp marker;
        marker.m_markerMaterial = Varn::IdString(material);
        marker.m_markerCount = count;
        m_world->GetHudManager()->RegisterMarkerInfo(entity.id, marker);
        return entity.id;
    }

    Varn::IntrusivePtr<HudMarkers> m_element;
};

TEST_F(HudMarkersTest, MarkersPointAtEntitiesOutOfViewFromTheBorder)
{
    Make();
    const uint32_t right = Mark(Vec3(200, 0, 0), 0);
    const uint32_t inView = Mark(Vec3(0, 0, 0), 0);
    const uint32_t always = Mark(Vec3(0, 0, 0), 0xFFFFFFFFu, "marker/gold");
    const uint32_t corner = Mark(Vec3(200, 112.5f, 0), 0);
    const uint32_t behind = Mark(Vec3(0, 0, 100), 0);
    const uint32_t behindRight = Mark(Vec3(400, 0, 100), 0);
    m_element->Update(0.0f, 0.0f);
    ASSERT_EQ(6u, m_element->GetMarkerCount());

    const struct
    {
        uint32_t entity;
        bool visible;
        Vec2 at;
        uint8_t alignment;
    } cases[] = {
        {right, true, Vec2(1920, 540), HudMarkers::RIGHT},
        {inView, false, Vec2(0, 0), 0},
        {always, true, Vec2(960, 540), HudMarkers::CENTER},
        {corner, true, Vec2(1920, 0), HudMarkers::TOP_RIGHT},
        {behind, false, Vec2(0, 0), 0},
        {behindRight, true, Vec2(1920, 540), HudMarkers::RIGHT},
    };
    for (const auto& c : cases)
    {
        Varn::GuiItem* item = m_element->GetMarkerItem(c.entity);
        ASSERT_NE(nullptr, item) << c.entity;
        EXPECT_EQ(c.visible, item->IsVisible()) << c.entity;
        if (!c.visible)
            continue;
        EXPECT_NEAR(c.at.x, item->m_offset.x, 0.5f) << c.entity;
        EXPECT_NEAR(c.at.y, item->m_offset.y, 0.5f) << c.entity;
        EXPECT_EQ(c.alignment, item->m_alignment) << c.entity;
    }
}

TEST_F(HudMarkersTest, ThePlayersHalfOfASplitScreenHoldsItsMarkers)
{
    // The second player's half: its markers' root takes the half's size and
    // the arrows stand at the half's own borders.
    Varn::GuiGroupDef half("half");
    half.m_size[0] = 960.0f;
    half.m_size[1] = 1080.0f;
    half.m_offset[0] = 960.0f;
    auto* group = static_cast<Varn::GuiGroup*>(m_root->CreateItem(half, "half", nullptr));
    m_element = new HudMarkers(m_world->GetHudManager(), group, m_world.get(), &Controller(0));
    const uint32_t right = Mark(Vec3(200, 0, 0), 0);
    const uint32_t left = Mark(Vec3(-200, 0, 0), 0);
    m_element->Update(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(960.0f, m_element->GetRootItem()->GetSize().x);
    EXPECT_FLOAT_EQ(1080.0f, m_element->GetRootItem()->GetSize().y);
    const struct
    {
        uint32_t entity;
        Vec2 at;
        uint8_t alignment;
    } cases[] = {{right, Vec2(960, 540), HudMarkers::RIGHT}, {left, Vec2(0, 540), HudMarkers::LEFT}};
    for (const auto& c : cases)
    {
        Varn::GuiItem* item = m_element->GetMarkerItem(c.entity);
        ASSERT_NE(nullptr, item);
        EXPECT_TRUE(item->IsVisible());
        EXPECT_NEAR(c.at.x, item->m_offset.x, 0.5f);
        EXPECT_NEAR(c.at.y, item->m_offset.y, 0.5f);
        EXPECT_EQ(c.alignment, item->m_alignment);
    }
}

TEST_F(HudMarkersTest, ProjectionMirrorsPointsBehindTheCameraAndClampsToTheBorder)
{
    Varn::CameraProxy& camera =
        *m_world->GetGraphicsProxyManager()->GetCameraProxy(Controller(0).GetCameraEntity());
    const Vec2 size(1920, 1080);
    bool off = true;
    Vec2 p = HudMarkers::Project(camera, Vec3(0, 0, 100), 0.0f, size, off);
    EXPECT_FALSE(off) << "straight behind: the centre";
    EXPECT_NEAR(960.0f, p.x, 0.01f);
    EXPECT_NEAR(540.0f, p.y, 0.01f);
    p = HudMarkers::Project(camera, Vec3(0, 0, 50), 0.0f, size, off);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "on the camera itself";
    p = HudMarkers::Project(camera, Vec3(10, 0, 100), 0.0f, size, off);
    EXPECT_GT(p.x, 960.0f) << "behind and right: the right half";
    p = HudMarkers::Project(camera, Vec3(-300, -40, 0), 0.0f, size, off);
    EXPECT_TRUE(off);
    EXPECT_FLOAT_EQ(0.0f, p.x);
    EXPECT_GT(p.y, 540.0f);
}

TEST_F(HudMarkersTest, CornersTakeTheCornerAlignments)
{
    const Vec2 size(1920, 1080);
    const Vec2 marker(32, 32);
    const struct
    {
        Vec2 at;
        uint8_t alignment;
    } cases[] = {
        {Vec2(0, 10), HudMarkers::TOP_LEFT},      {Vec2(0, 500), HudMarkers::LEFT},
        {Vec2(0, 1070), HudMarkers::BOTTOM_LEFT}, {Vec2(1920, 10), HudMarkers::TOP_RIGHT},
        {Vec2(1920, 1060), HudMarkers::BOTTOM_RIGHT}, {Vec2(10, 0), HudMarkers::TOP_LEFT},
        {Vec2(900, 0), HudMarkers::TOP},          {Vec2(1900, 0), HudMarkers::TOP_RIGHT},
        {Vec2(10, 1080), HudMarkers::BOTTOM_LEFT}, {Vec2(900, 1080), HudMarkers::BOTTOM},
        {Vec2(1900, 1080), HudMarkers::BOTTOM_RIGHT}, {Vec2(900, 500), HudMarkers::CENTER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.alignment, HudMarkers::ChooseAlignment(c.at, size, marker)) << c.at.x << "," << c.at.y;
}

TEST_F(HudMarkersTest, HiddenEntriesLoseTheirMarkersAndTheSwitchStopsThemAll)
{
    Make();
    const uint32_t entity = Mark(Vec3(200, 0, 0), 0);
    m_element->Update(0.0f, 0.0f);
    ASSERT_TRUE(m_element->HasMarker(entity));
    m_world->GetHudManager()->AddMarkerElement(m_element);
    m_world->GetHudManager()->ChangeMarkerVisible(entity, false);
    EXPECT_FALSE(m_element->HasMarker(entity));
    m_element->Update(0.0f, 0.0f);
    EXPECT_FALSE(m_element->HasMarker(entity)) << "not while hidden";
    m_world->GetHudManager()->ChangeMarkerVisible(entity, true);
    m_element->Update(0.0f, 0.0f);
    EXPECT_TRUE(m_element->HasMarker(entity)) << "a new one";

    m_config->Set(HudMarkers::ENABLED_KEY, "0");
    Make();
    m_element->Update(0.0f, 0.0f);
    EXPECT_EQ(0u, m_element->GetMarkerCount());
}
} // namespace
