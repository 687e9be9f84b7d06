// A player's unit windows on the HUD design fixture, with a camera looking
// down: the grid of unit cells, only the own player's windows, the glide
// after a moving path start (creep, cruise, ease, snap), the jump that hides
// a window, clear spots in either corner order, the give-up after the last
// placement pass, removals, and the tower markers while windows show.
#include <gtest/gtest.h>

#include "HudWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/hud/HudPathUnits.h"
#include "tarvik/gameplay/hud/HudWorldView.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiTextLine.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Tarvik::HudPathUnits;
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

const char* const UNIT_BLUEPRINTS = R"(
EntityBlueprint
{
	name "units/ground/small_buggy"
	HealthComp
	{
		health "50"
		max_health "50"
	}
}
EntityBlueprint
{
	name "units/ground/tank"
	HealthComp
	{
		health "400"
		max_health "400"
	}
}
EntityBlueprint
{
	name "units/air/drone"
}
)";

class HudPathUnitsTest : public VarnTest::HudWorldTest
{
protected:
    void SetUp() override
    {
        HudWorldTest::SetUp();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), UNIT_BLUEPRINTS));
        AddCamera(AddPlayer("one"), 0.0f, 0.0f, 50.0f);
        AddPlayer("two");
        m_world->GetHudManager()->SetWorld(m_world.get());
    }
    void TearDown() override
    {
        m_element = nullptr;
        HudWorldTest::TearDown();
    }
    HudPathUnits& Make()
    {
        m_element = new HudPathUnits(m_world->GetHudManager(), m_groups[0], m_world.get(), &Controller(0),
                                     PlayerId(0));
        return *m_element;
    }
    uint64_t PlayerId(size_t index) const { return m_world->GetPlayers()[index]->GetInfo().id; }
    // A window's anchor at the point, for the player, over one path with the
    // units.
    uint32_t Open(const Vec3& at, const std::vector<std::pair<const char*, uint32_t>>& units,
                  size_t player = 0)
    {
        const uint32_t anchor = MakeEntity(at, 0.0f).id;
        const Varn::IdString path(("path" + std::to_string(anchor)).c_str());
        for (const auto& unit : units)
            m_units[path][Varn::IdString(unit.first)] = unit.second;
        Deliver(*m_element,
                new Tarvik::CreateUnitWindowMsg(anchor, &m_units, {path}, PlayerId(player), nullptr));
        return anchor;
    }
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_element->Update(0.033f, 0.033f);
    }
    Vec2 Pixel(const Vec3& at) const
    {
        Vec2 fractions;
        const Varn::CameraProxy* camera = Tarvik::FindPlayerCamera(m_world.get(), &Controller(0));
        EXPECT_TRUE(camera != nullptr && Tarvik::ProjectToView(*camera, at, fractions));
        return Vec2(fractions.x * 1920.0f, fractions.y * 1080.0f);
    }
    void MoveAnchor(uint32_t anchor, const Vec3& to)
    {
        Tarvik::NodeCompound node(m_world.get(), anchor);
        node.SetPosition(to);
        node.UpdateTransform();
    }
    Varn::GuiItem* Item(uint32_t anchor, const char* suffix = "") const
    {
        return m_groups[0]->GetItem(Varn::UtfString((std::to_string(anchor) + suffix).c_str()));
    }
    static Vec2 Offset(const Varn::GuiItem* item) { return item != nullptr ? item->m_offset : Vec2(-1, -1); }

    Tarvik::CreateUnitWindowMsg::UnitsByPath m_units;
    Varn::IntrusivePtr<HudPathUnits> m_element;
};

TEST_F(HudPathUnitsTest, WindowsListTheUnitsInAGridHeaviestFirst)
{
    Make();
    struct Case
    {
        std::vector<std::pair<const char*, uint32_t>> units;
        int32_t columns;
        int32_t rows;
    } const cases[] = {
        {{{"units/ground/small_buggy", 3}, {"units/ground/tank", 0}, {"units/air/drone", 2}}, 2, 2},
        {{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}}, 3, 2},
        {{{"units/ground/tank", 7}}, 1, 1},
    };
    for (const Case& c : cases)
    {
        const uint32_t anchor = Open(Vec3(5.0f, 5.0f, 0.0f), c.units);
        const HudPathUnits::Window* window = m_element->FindWindow(anchor);
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(c.columns, window->columns);
        EXPECT_EQ(c.rows, window->rows);
        Varn::GuiItem* item = Item(anchor);
        ASSERT_EQ(window->window, item);
        EXPECT_TRUE(item->IsVisible());
        EXPECT_EQ(Vec2(60.0f * c.columns, 60.0f * c.rows), item->GetSize());
        EXPECT_NE(nullptr, Item(anchor, "_line"));
        EXPECT_NE(nullptr, Item(anchor, "_dot"));
        auto* cells = dynamic_cast<Varn::GuiGroup*>(item);
        ASSERT_NE(nullptr, cells);
        for (size_t i = 0; i < window->units.size(); ++i)
        {
            Varn::GuiItem* cell = cells->GetItem(window->units[i].blueprint.GetString());
            ASSERT_NE(nullptr, cell) << i;
            EXPECT_EQ(
                Vec2(60.0f * static_cast<float>(i % c.columns), 60.0f * static_cast<float>(i / c.columns)),
                cell->m_offset);
        }
    }

    // No health goes first, then the highest maximum; a count below 1 is
    // unknown; an icon that does not exist is the missing one.
    const HudPathUnits::Window& first = m_element->GetWindows().begin()->second;
    ASSERT_EQ(3u, first.units.size());
    const struct
    {
        const char* blueprint;
        const char* label;
        const char* icon;
    } expected[] = {
        {"units/air/drone", "2", "hud/unit_icons/missing_icon"},
        {"units/ground/tank", "??", "hud/unit_icons/missing_icon"},
        {"units/ground/small_buggy", "3", "hud/unit_icons/small_buggy"},
    };
    auto* cells = dynamic_cast<Varn::GuiGroup*>(first.window);
    ASSERT_NE(nullptr, cells);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(first.units[i].blueprint == Varn::IdString(expected[i].blueprint)) << i;
        Varn::GuiItem* cell = cells->GetItem(expected[i].blueprint);
        ASSERT_NE(nullptr, cell);
        auto* label = dynamic_cast<Varn::GuiTextLine*>(Tarvik::FindHudChild(cell, "label"));
        auto* image = dynamic_cast<Varn::GuiImage*>(Tarvik::FindHudChild(cell, "image"));
        ASSERT_TRUE(label != nullptr && image != nullptr);
        EXPECT_EQ(Varn::UtfString(expected[i].label), label->GetContent()) << i;
        ASSERT_TRUE(image->GetMaterial()) << i;
        EXPECT_EQ(Varn::UtfString(expected[i].icon), image->GetMaterial()->GetName()) << i;
    }
}

TEST_F(HudPathUnitsTest, OnlyTheOwnPlayersMessagesMakeWindowsButAnyShowsTheTowerMarkers)
{
    Make();
    Tarvik::TowerManager& towers = *m_world->GetTowerManager();
    const uint32_t seen = MakeEntity(Vec3(0, 0, 0)).id;
    const uint32_t away = MakeEntity(Vec3(500, 0, 0)).id;
    const uint32_t unmarked = MakeEntity(Vec3(2, 2, 0)).id;
    towers.AddTower(seen).SetSavedDefName("tower_ground_basic");
    towers.AddTower(away).SetSavedDefName("tower_ground_basic");
    towers.AddTower(unmarked).SetSavedDefName("tower_no_marker");
    Tick();
    EXPECT_EQ(0u, m_element->GetTowerMarkerCount()) << "no windows, no tower markers";

    Open(Vec3(5, 5, 0), {{"units/ground/tank", 2}}, 1);
    Open(Vec3(6, 6, 0), {}, 0);
    EXPECT_TRUE(m_element->GetWindows().empty()) << "the other player's, and one without units";
    EXPECT_TRUE(m_element->AreWindowsActive());
    Tick();
    ASSERT_EQ(2u, m_element->GetTowerMarkerCount());
    ASSERT_NE(nullptr, m_element->GetTowerMarker(seen));
    EXPECT_TRUE(m_element->GetTowerMarker(seen)->IsVisible());
    ASSERT_NE(nullptr, m_element->GetTowerMarker(away));
    EXPECT_FALSE(m_element->GetTowerMarker(away)->IsVisible()) << "off screen";
    EXPECT_EQ(nullptr, m_element->GetTowerMarker(unmarked));

    // A changed definition makes the marker again; a tower gone loses it.
    Varn::GuiItem* before = m_element->GetTowerMarker(seen);
    towers.RemoveEntity(away);
    Tick();
    EXPECT_EQ(1u, m_element->GetTowerMarkerCount());
    EXPECT_EQ(before, m_element->GetTowerMarker(seen));

    Open(Vec3(5, 5, 0), {{"units/ground/tank", 2}});
    ASSERT_EQ(1u, m_element->GetWindows().size());
    Deliver(*m_element, new Tarvik::RemoveAllUnitWindowsMsg());
    EXPECT_FALSE(m_element->AreWindowsActive());
    EXPECT_TRUE(m_element->GetWindows().empty());
    EXPECT_EQ(0u, m_element->GetTowerMarkerCount());
    Tick();
    EXPECT_EQ(0u, m_element->GetTowerMarkerCount());
}

TEST_F(HudPathUnitsTest, AWindowCreepsThenGlidesThenSnapsShortOfItsTarget)
{
    Make();
    const uint32_t anchor = Open(Vec3(0, 0, 0), {{"units/ground/tank", 1}});
    Tick();
    ASSERT_TRUE(m_element->GetMotions().empty()) << "a window born beside its dot snaps at once";
    const Vec2 settled = Offset(Item(anchor));
    // Still camera and anchor: nothing is placed again.
    Tick(3);
    EXPECT_TRUE(m_element->GetMotions().empty());
    EXPECT_EQ(settled, Offset(Item(anchor)));

    // The path start moves about 300 pixels: less than the jump distance.
    Vec3 to(0, 0, 0);
    while ((Pixel(to) - Pixel(Vec3(0, 0, 0))).Length() < 300.0f)
        to.x += 0.5f;
    MoveAnchor(anchor, to);
    std::vector<float> steps;
    Vec2 last = settled;
    for (int tick = 0; tick < 400; ++tick)
    {
        Tick();
        const Vec2 now = Offset(Item(anchor));
        steps.push_back((now - last).Length());
        last = now;
        ASSERT_TRUE(Item(anchor)->IsVisible()) << tick;
        if (m_element->GetMotions().empty())
            break;
    }
    ASSERT_TRUE(m_element->GetMotions().empty()) << "the glide ends";
    ASSERT_GT(steps.size(), 12u);
    // Creeping at a tenth of a pixel: the first updates move by at most one.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_LE(steps[i], 1.0f) << i;
    float fastest = 0.0f;
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        fastest = std::max(fastest, steps[i]);
    EXPECT_NEAR(40.0f, fastest, 1.5f) << "the cruise";
    EXPECT_LT(steps[steps.size() - 2], 40.0f) << "slowing near the end";
    EXPECT_LT(steps.back(), 70.0f) << "the snap";
    const HudPathUnits::Window& window = *m_element->FindWindow(anchor);
    const Vec2 short_ = window.target - Offset(Item(anchor));
    EXPECT_NEAR(25.0f, short_.Length(), 1.5f) << "stops 25 pixels short";
}

TEST_F(HudPathUnitsTest, AWindowFarFromItsDotJumpsHiddenAndShowsAtItsNextPlacement)
{
    Make();
    const uint32_t anchor = Open(Vec3(0, 0, 0), {{"units/ground/tank", 1}, {"units/air/drone", 1}});
    Tick();
    ASSERT_TRUE(Item(anchor)->IsVisible());
    EXPECT_GT(m_element->GetJumpDistance(), 400.0f);
    Vec3 to(0, 0, 0);
    while ((Pixel(to) - Pixel(Vec3(0, 0, 0))).Length() < m_element->GetJumpDistance() + 100.0f)
        to.y -= 0.5f;
    MoveAnchor(anchor, to);
    Tick();
    const HudPathUnits::Window& window = *m_element->FindWindow(anchor);
    for (const char* suffix : {"", "_line", "_dot"})
        EXPECT_FALSE(Item(anchor, suffix)->IsVisible()) << suffix;
    EXPECT_LT((Offset(Item(anchor)) - window.target).Length(), 26.5f) << "at its target";

    MoveAnchor(anchor, to + Vec3(0.5f, 0, 0));
    Tick();
    for (const char* suffix : {"", "_line", "_dot"})
        EXPECT_TRUE(Item(anchor, suffix)->IsVisible()) << suffix;
}

TEST_F(HudPathUnitsTest, ClearSpotsInEitherCornerOrderKeepWindowsOff)
{
    // A path start near the left edge: its window stands right of it.
    Make();
    Vec3 at(0, 0, 0);
    while (Pixel(at).x > 150.0f)
        at.x -= 0.5f;
    const uint32_t free = Open(at, {{"units/ground/tank", 1}});
    Tick();
    const Vec2 place = m_element->FindWindow(free)->target;
    // A spot over the window's left edge.
    const Vec2 a = Vec2(place.x / 1920.0f, (place.y + 20.0f) / 1080.0f);
    const Vec2 b = Vec2((place.x + 10.0f) / 1920.0f, (place.y + 40.0f) / 1080.0f);
    struct Case
    {
        const char* what;
        Vec2 corner;
        Vec2 extent;
    } const cases[] = {
        {"top left first", a, b - a},
        {"extent up and left", b, a - b},
    };
    for (const Case& c : cases)
    {
        Make();
        Deliver(*m_element, new Tarvik::CreateClearSpotMsg(c.corner.x, c.corner.y, c.extent.x, c.extent.y));
        ASSERT_EQ(1u, m_element->GetClearSpots().size());
        const HudPathUnits::Rect spot = m_element->GetClearSpots()[0];
        EXPECT_NEAR(place.x, spot.min.x, 0.01f) << c.what;
        EXPECT_NEAR(place.y + 40.0f, spot.max.y, 0.01f) << c.what;
        const uint32_t anchor = Open(at, {{"units/ground/tank", 1}});
        Tick();
        const HudPathUnits::Window& window = *m_element->FindWindow(anchor);
        const Vec2 end = window.target + window.size;
        const bool overlaps = std::min(end.x, spot.max.x) > std::max(window.target.x, spot.min.x) &&
                              std::min(end.y, spot.max.y) > std::max(window.target.y, spot.min.y);
        EXPECT_FALSE(overlaps) << c.what;
        EXPECT_NE(place, window.target) << c.what;
        EXPECT_TRUE(Item(anchor)->IsVisible()) << c.what;
    }

    // With no free place left the window hides after the last pass.
    m_config->Set("tag_max_deep", "2");
    Make();
    Deliver(*m_element, new Tarvik::CreateClearSpotMsg(0.0f, 0.0f, 1.0f, 1.0f));
    const uint32_t anchor = Open(Vec3(0, 0, 0), {{"units/ground/tank", 1}});
    Tick();
    EXPECT_FALSE(Item(anchor)->IsVisible());
    EXPECT_FALSE(Item(anchor, "_dot")->IsVisible());
}

TEST_F(HudPathUnitsTest, WindowsGoAtTheUpdateAfterTheirRemovalOrTheirAnchor)
{
    Make();
    const uint32_t removed = Open(Vec3(0, 0, 0), {{"units/ground/tank", 1}});
    const uint32_t gone = Open(Vec3(-10, 0, 0), {{"units/ground/tank", 1}});
    const uint32_t kept = Open(Vec3(10, 0, 0), {{"units/ground/tank", 1}});
    Tick();
    ASSERT_EQ(3u, m_element->GetWindows().size());

    Deliver(*m_element, new Tarvik::RemoveUnitWindowMsg(kept, PlayerId(1)));
    Deliver(*m_element, new Tarvik::RemoveUnitWindowMsg(removed, PlayerId(0)));
    m_world->DestroyEntity(Varn::Entity(gone));
    EXPECT_NE(nullptr, Item(removed)) << "queued until the update";
    Tick();
    ASSERT_EQ(1u, m_element->GetWindows().size());
    EXPECT_NE(nullptr, m_element->FindWindow(kept));
    for (uint32_t anchor : {removed, gone})
        for (const char* suffix : {"", "_line", "_dot"})
            EXPECT_EQ(nullptr, Item(anchor, suffix)) << anchor << suffix;
}

TEST(HudPathUnitsLine, TheLineEndsAtTheCornerNearestTheDot)
{
    const Vec2 at(100, 100);
    const Vec2 size(120, 60);
    const struct
    {
        Vec2 dot;
        int32_t count;
        Vec2 expected;
    } cases[] = {
        {Vec2(50, 50), 2, Vec2(105, 105)},   // top left
        {Vec2(300, 50), 4, Vec2(195, 105)},  // top right
        {Vec2(50, 300), 1, Vec2(105, 135)},  // bottom left
        {Vec2(300, 300), 2, Vec2(195, 135)}, // bottom right
        {Vec2(160, 130), 2, Vec2(195, 135)}, // no corner strictly nearest
        {Vec2(300, 300), 3, Vec2(105, 105)}, // an odd count above one
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, HudPathUnits::AttachmentPoint(at, size, c.dot, c.count))
            << c.dot.x << "," << c.dot.y;
}
} // namespace
