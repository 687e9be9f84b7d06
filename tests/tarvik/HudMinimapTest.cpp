// The minimap on the HUD design fixture: a level of 200 x 100 around the
// origin shown in a 200-pixel group from a 400 x 200 picture (map pixels
// 0..200 across, 50..150 down), markers, paths, footprints and pictures.
#include <gtest/gtest.h>

#include "../support/LogCapture.h"
#include "HudWorldSupport.h"
#include "PathGraphRig.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/GhostArea.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/hud/HudMinimap.h"
#include "tarvik/gameplay/system/path/PathGraph.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/AimVolume.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiSolidRing.h"
#include "varn/math/Transform.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Tarvik::HudMinimap;
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

class HudMinimapTest : public VarnTest::HudWorldTest
{
protected:
    void SetUp() override
    {
        HudWorldTest::SetUp();
        Tarvik::SceneParams& scene = m_world->GetSceneParams();
        scene.m_currentCameraLimits = Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(100, 50, 50));
        m_hud = m_world->GetHudManager();
        m_hud->SetWorld(m_world.get());
    }
    void TearDown() override
    {
        m_minimap = nullptr;
        HudWorldTest::TearDown();
    }
    HudMinimap& Make()
    {
        if (m_root->HasItem("MinimapsGroup"))
            m_root->RemoveItem("MinimapsGroup");
        m_minimap = new HudMinimap(m_hud, m_root, m_world.get());
        return *m_minimap;
    }
    static std::vector<Vec2> Points(const Varn::GuiItem* item)
    {
        const auto* line = dynamic_cast<const Varn::GuiPolylineAbstract*>(item);
        return line != nullptr ? std::vector<Vec2>(line->m_points.begin(), line->m_points.end())
                               : std::vector<Vec2>();
    }
    static Varn::IdString Id(const char* name) { return Varn::IdString(name); }
    void AddPath(Tarvik::PathGraph& graph, const char* name, const std::vector<Vec3>& points)
    {
        graph.AddPath(*PathGraphRig::Announcement(name, points));
        graph.IncludePath(Id(name));
    }
    // The entity's marker of that icon: made by the next update, placed
    // (and a tower's rings made) by the one after.
    void Mark(Varn::Entity entity, const char* icon)
    {
        Tarvik::MarkerComp marker;
        marker.m_iconPath = icon;
        m_hud->RegisterMarkerInfo(entity.id, marker);
        m_minimap->Update(0.0f, 0.0f);
        m_minimap->Update(0.0f, 0.0f);
    }
    void Move(Varn::Entity entity, const Vec3& to)
    {
        Tarvik::NodeCompound node(m_world.get(), entity.id);
        node.SetPosition(to);
        node.UpdateTransform();
    }

    Tarvik::HudManager* m_hud = nullptr;
    Varn::IntrusivePtr<HudMinimap> m_minimap;
};

void ExpectPoints(const std::vector<Vec2>& expected, const std::vector<Vec2>& got, const char* what)
{
    ASSERT_EQ(expected.size(), got.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(expected[i].x, got[i].x, 0.01f) << what << " point " << i;
        EXPECT_NEAR(expected[i].y, got[i].y, 0.01f) << what << " point " << i;
    }
}

// Where the item draws its local point in the map group.
Vec2 InMap(const Varn::GuiItem& item, const Vec2& local)
{
    const Varn::Math::Matrix3& t = item.GetTransform();
    return Vec2(t.m[0][0] * local.x + t.m[0][1] * local.y + t.m[0][2],
                t.m[1][0] * local.x + t.m[1][1] * local.y + t.m[1][2]);
}

void ExpectNear(const Vec2& expected, const Vec2& got, const char* what)
{
    EXPECT_NEAR(expected.x, got.x, 0.01f) << what;
    EXPECT_NEAR(expected.y, got.y, 0.01f) << what;
}

TEST_F(HudMinimapTest, TheLevelMapsOntoThePictureAndMarkersOnItsBorderShow)
{
    AddPlayer("one");
    Make();
    EXPECT_EQ(Vec2(200, 100), m_minimap->GetMapSize());
    EXPECT_EQ(Vec2(0, 50), m_minimap->GetMapOffset());
    EXPECT_EQ(Vec2(-100, -50), m_minimap->GetWorldOrigin());
    const struct
    {
        Vec3 world;
        Vec2 map;
    } cases[] = {{Vec3(0, 0, 0), Vec2(100, 100)},
                 {Vec3(-100, -50, 7), Vec2(0, 150)},
                 {Vec3(100, 50, 0), Vec2(200, 50)},
                 {Vec3(50, -25, 0), Vec2(150, 125)}};
    for (const auto& c : cases)
    {
        const Vec2 got = m_minimap->WorldToMap(c.world);
        EXPECT_NEAR(c.map.x, got.x, 1e-4f);
        EXPECT_NEAR(c.map.y, got.y, 1e-4f);
    }

    // A script marker: on the border it shows, outside it hides where it was.
    const Varn::Entity marked = MakeEntity(Vec3(100, 50, 0), 0.0f);
    Mark(marked, "marker_target");
    const HudMinimap::MinimapMarker* record = m_minimap->FindMarker(marked.id);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(1u, record->items.size());
    EXPECT_TRUE(record->items[0]->IsVisible());
    EXPECT_EQ(Vec2(200, 50), record->items[0]->m_offset);
    Move(marked, Vec3(150, 0, 0));
    m_minimap->Update(0.0f, 0.0f);
    EXPECT_FALSE(record->items[0]->IsVisible());
    EXPECT_EQ(Vec2(200, 50), record->items[0]->m_offset);

    // Hidden by its script, it goes; the destroyed entity leaves no record.
    m_hud->ChangeMarkerVisible(marked.id, false);
    m_minimap->Update(0.0f, 0.0f);
    EXPECT_FALSE(m_minimap->HasMarker(marked.id));
    m_hud->ChangeMarkerVisible(marked.id, true);
    m_minimap->Update(0.0f, 0.0f);
    ASSERT_TRUE(m_minimap->HasMarker(marked.id));
    m_minimap->RemoveEntityMarker(marked.id);
    EXPECT_FALSE(m_minimap->HasMarker(marked.id));
}

TEST_F(HudMinimapTest, PathsGetAPointWhereTheyComeBackAndForksAreDrawnOnce)
{
    AddPlayer("one");
    Make();
    Tarvik::PathGraph graph;
    // Leaves the map on the right and comes back.
    AddPath(graph, "out", {{-50, 0, 0}, {150, 0, 0}, {150, 30, 0}, {50, 0, 0}});
    m_minimap->SetPathGraph(&graph);
    ASSERT_EQ(1u, m_minimap->GetPathLines().size());
    const HudMinimap::PathLine& line = m_minimap->GetPathLines()[0];
    ExpectPoints({Vec2(50, 100), Vec2(200, 70), Vec2(150, 100)}, Points(line.record.items[0]), "out");
    ASSERT_EQ(2u, line.record.items.size()) << "with its start marker";
    EXPECT_EQ(Vec2(50, 100), line.record.items[1]->m_offset);

    // b forks off a at (0, 0): the branch is drawn once, from the fork.
    Tarvik::PathGraph forked;
    AddPath(forked, "a", {{-50, 0, 0}, {0, 0, 0}, {50, 0, 0}});
    AddPath(forked, "b", {{-50, 20, 0}, {0, 0, 0}, {0, 40, 0}});
    m_minimap->SetPathGraph(&forked);
    ASSERT_EQ(3u, m_minimap->GetPathLines().size());
    const Varn::Vector<HudMinimap::PathLine>& lines = m_minimap->GetPathLines();
    EXPECT_EQ(Id("a"), lines[0].pathId);
    ExpectPoints({Vec2(50, 100), Vec2(100, 100), Vec2(150, 100)}, Points(lines[0].record.items[0]), "a");
    EXPECT_EQ(Id("b"), lines[1].pathId);
    ExpectPoints({Vec2(100, 60)}, Points(lines[1].record.items[0]), "the branch");
    EXPECT_EQ(1u, lines[1].record.items.size()) << "a branch has no start marker";
    ExpectPoints({Vec2(50, 80)}, Points(lines[2].record.items[0]), "b stops where a's node begins");
}

TEST_F(HudMinimapTest, EveryRootIsDrawnAndOnlyLiveNonDynamicOnesGetAStartMarker)
{
    AddPlayer("one");
    Make();
    Tarvik::PathGraph graph;
    AddPath(graph, "p#1@TRANSPORT", {{-80, -40, 0}, {-60, -40, 0}});
    AddPath(graph, "p#2", {{-80, 0, 0}, {-60, 0, 0}});
    AddPath(graph, "p#3@DYNAMIC_PATH", {{-80, 40, 0}, {-60, 40, 0}});
    AddPath(graph, "p#4", {{40, 0, 0}, {60, 0, 0}});
    graph.MarkPathFinished(Varn::UtfString("p#2"));
    m_minimap->SetPathGraph(&graph);
    const struct
    {
        const char* path;
        int32_t kind;
        size_t items; // the line, and its start marker
    } cases[] = {{"p#1@TRANSPORT", HudMinimap::KIND_PATH_DROP, 2},
                 {"p#2", HudMinimap::KIND_PATH_GROUND, 1},
                 {"p#3@DYNAMIC_PATH", HudMinimap::KIND_PATH_GROUND, 1},
                 {"p#4", HudMinimap::KIND_PATH_GROUND, 2}};
    const Varn::Vector<HudMinimap::PathLine>& lines = m_minimap->GetPathLines();
    ASSERT_EQ(std::size(cases), lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const HudMinimap::PathLine& line = lines[i];
        EXPECT_EQ(Id(cases[i].path), line.pathId);
        EXPECT_EQ(cases[i].kind, line.record.kind) << cases[i].path;
        ASSERT_EQ(cases[i].items, line.record.items.size()) << cases[i].path;
        EXPECT_EQ(2u, Points(line.record.items[0]).size()) << cases[i].path << " is drawn";
    }
}

TEST_F(HudMinimapTest, ForksNestTwentyDeepAndLoopingPathsEnd)
{
    AddPlayer("one");
    Make();
    // Path k runs from its start through fork k - 1 to fork k: each fork
    // starts the next path's branch, one level deeper.
    Tarvik::PathGraph graph;
    const int paths = 23;
    const auto x = [](int k) { return -90.0f + 3.0f * static_cast<float>(k); };
    for (int k = 0; k < paths; ++k)
    {
        const std::string name = "deep" + std::to_string(k);
        std::vector<Vec3> points{{x(k), -40, 0}};
        if (k > 0)
            points.push_back({x(k - 1), 0, 0});
        points.push_back({x(k), 0, 0});
        points.push_back({x(k), 20, 0});
        AddPath(graph, name.c_str(), points);
    }
    LogCapture logs;
    m_minimap->SetPathGraph(&graph);
    const std::string text = logs.Take();
    size_t lines = 0;
    for (size_t at = text.find("Hud minimap too deep paths!! Not rendering deeper!!"); at != std::string::npos;
         at = text.find("Hud minimap too deep paths!! Not rendering deeper!!", at + 1))
        ++lines;
    EXPECT_EQ(1u, lines) << "one skipped branch";
    size_t branches = 0;
    for (const HudMinimap::PathLine& line : m_minimap->GetPathLines())
        if (line.start->m_position.y == 0.0f)
            ++branches;
    EXPECT_EQ(19u, branches) << "levels 2 to 20 drawn from their forks";

    // Two paths over the same points in opposite directions.
    Tarvik::PathGraph ring;
    AddPath(ring, "ring1", {{-50, 0, 0}, {-60, 0, 0}});
    AddPath(ring, "ring2", {{-60, 0, 0}, {-50, 0, 0}});
    m_minimap->SetPathGraph(&ring);
    ASSERT_FALSE(m_minimap->GetPathLines().empty());
    ExpectPoints({Vec2(50, 100), Vec2(40, 100)}, Points(m_minimap->GetPathLines()[0].record.items[0]), "ring");
}

TEST_F(HudMinimapTest, ThePictureIsTheLevelsVariantThenItsNameThenTheDefault)
{
    AddPlayer("one");
    AddMaterial("hud/minimaps/sample_one/42", 200, 200);
    AddMaterial("hud/minimaps/plain", 300, 100);
    AddMaterial("hud/minimaps/other", 100, 100);
    const struct
    {
        const char* minimapMaterial;
        const char* levelName;
        const char* expected;
        const char* shown;
    } cases[] = {
        {"", "sample one", "hud/minimaps/sample_one/42", "hud/minimaps/sample_one/42"},
        {"", "plain", "hud/minimaps/plain", "hud/minimaps/plain"},
        {"hud/minimaps/other", "plain", "hud/minimaps/other", "hud/minimaps/other"},
        {"", "missing", "hud/minimaps/missing", HudMinimap::DEFAULT_MATERIAL},
        {"", "", "", HudMinimap::DEFAULT_MATERIAL},
    };
    for (const auto& c : cases)
    {
        Tarvik::SceneParams& scene = m_world->GetSceneParams();
        scene.m_minimapMaterial = c.minimapMaterial;
        scene.m_levelName = c.levelName;
        scene.m_levelHash = 42;
        Make();
        EXPECT_EQ(std::string(c.expected), m_minimap->GetMapMaterial().c_str()) << c.levelName;
        const auto* image = dynamic_cast<const Varn::GuiImage*>(m_minimap->GetMapItem());
        ASSERT_NE(nullptr, image);
        ASSERT_TRUE(image->GetMaterial());
        EXPECT_EQ(std::string(c.shown), image->GetMaterial()->GetName().c_str()) << c.levelName;
        m_minimap = nullptr;
    }
}

TEST_F(HudMinimapTest, APictureWhoseSizeIsNotKnownYetIsLaidOutOnceItIs)
{
    AddPlayer("one");
    // Known to the materials, its size not yet to the GUI (still loading).
    AddMaterial("hud/minimaps/late", 400, 200);
    Varn::GuiManager::Instance()->GetMetaCache().Set(Varn::IdString("hud/minimaps/late"), Vec2(0, 0));
    m_world->GetSceneParams().m_minimapMaterial = "hud/minimaps/late";
    Make();
    EXPECT_TRUE(m_minimap->IsMapSizePending());
    EXPECT_EQ(Vec2(200, 200), m_minimap->GetMapSize()) << "the group's square meanwhile";
    Varn::GuiManager::Instance()->GetMetaCache().Set(Varn::IdString("hud/minimaps/late"), Vec2(400, 200));
    m_minimap->Update(0.0f, 0.0f);
    EXPECT_FALSE(m_minimap->IsMapSizePending());
    EXPECT_EQ(Vec2(200, 100), m_minimap->GetMapSize());
    EXPECT_EQ(Vec2(0, 50), m_minimap->GetMapOffset());
}

TEST_F(HudMinimapTest, AChangeOfPictureWaitsForTheMapToHideAndPrefersTheLevelsVariant)
{
    AddPlayer("one");
    AddMaterial("night/7", 200, 200);
    m_world->GetSceneParams().m_levelHash = 7;
    Make();
    {
        LogCapture logs;
        m_minimap->HandleMessage(*Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::ChangeMinimapMaterialMsg("none")));
        EXPECT_NE(std::string::npos, logs.Take().find("No material with name: noneexists, minimap do not change!!!"));
    }
    EXPECT_TRUE(m_minimap->GetMapMaterial().empty());

    // The variant exists only with the level's hash: accepted.
    m_minimap->HandleMessage(*Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::ChangeMinimapMaterialMsg("night")));
    EXPECT_EQ(std::string("night/7"), m_world->GetSceneParams().m_minimapMaterial.c_str());
    EXPECT_EQ(std::string("night/7"), m_minimap->GetListener().m_pendingMaterial.c_str());
    // Without a hide animation the map has hidden at once, and shows again.
    EXPECT_EQ(std::string("night/7"), m_minimap->GetMapMaterial().c_str());
    EXPECT_EQ(Vec2(200, 200), m_minimap->GetMapSize());
    EXPECT_TRUE(m_minimap->GetMapItem()->IsVisible());
}

TEST_F(HudMinimapTest, TowersNeedATypeAndFootprintsNeedEveryCornerRay)
{
    m_config->Set("hud_minimap_frustum", "1");
    Tarvik::PlayerControllerCompound& one = AddPlayer("one");
    Tarvik::PlayerControllerCompound& two = AddPlayer("two");
    AddCamera(one, 0.0f, 0.0f, 50.0f);
    // Looking along the ground: its upper corner rays never meet it.
    AddCamera(two, 0.0f, 0.0f, 50.0f, Varn::Math::Quaternion<float>(0.70710677f, 0.70710677f, 0.0f, 0.0f));
    Make();
    EXPECT_NE(nullptr, m_minimap->FindNamed("marker_player_0"));
    EXPECT_NE(nullptr, m_minimap->FindNamed("marker_player_1")) << "two players: the second marker";

    m_minimap->Update(0.0f, 0.0f);
    const HudMinimap::MinimapMarker* first = m_minimap->FindNamed("marker_frustrum_0");
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(1u, first->items.size());
    const std::vector<Vec2> footprint = Points(first->items[0]);
    ASSERT_EQ(5u, footprint.size()) << "a closed outline";
    EXPECT_EQ(footprint.front(), footprint.back());
    // The view's right top corner: right of and above the centre.
    EXPECT_GT(footprint[0].x, 100.0f);
    EXPECT_LT(footprint[0].y, 100.0f);
    EXPECT_EQ(std::trunc(footprint[0].x), footprint[0].x) << "whole pixels";
    const HudMinimap::MinimapMarker* second = m_minimap->FindNamed("marker_frustrum_1");
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(second->items.empty()) << "a missing ray ends the pass";

    // A tower without a type gets no marker; with one it does.
    Tarvik::TowerManager* towers = m_world->GetTowerManager();
    const Varn::Entity plain = MakeEntity(Vec3(10, 10, 0));
    towers->GetTowerMemMgr().GetOrCreate(plain.id, towers, m_world.get());
    const Varn::Entity typed = MakeEntity(Vec3(-10, 10, 0));
    towers->GetTowerMemMgr().GetOrCreate(typed.id, towers, m_world.get());
    Tarvik::NodeCompound(m_world.get(), typed.id).SetTypes("ground_defence");
    m_minimap->Update(0.0f, 0.0f);
    EXPECT_EQ(nullptr, m_minimap->FindTower(plain.id));
    const HudMinimap::MinimapMarker* marker = m_minimap->FindTower(typed.id);
    ASSERT_NE(nullptr, marker);
    EXPECT_EQ(HudMinimap::KIND_TOWER_GROUND, marker->kind);
    EXPECT_EQ(Vec2(90, 90), marker->items[0]->m_offset);

    // The air-defence type gives the air look, from the start or later.
    const auto look = [](const HudMinimap::MinimapMarker& record)
    {
        const auto* image = dynamic_cast<const Varn::GuiImage*>(record.items[0]);
        return image != nullptr && image->GetMaterial() ? std::string(image->GetMaterial()->GetName().c_str())
                                                        : std::string();
    };
    const Varn::Entity air = MakeEntity(Vec3(-10, -10, 0));
    towers->GetTowerMemMgr().GetOrCreate(air.id, towers, m_world.get());
    Tarvik::NodeCompound(m_world.get(), air.id).SetTypes("tower|aa_tower");
    Tarvik::NodeCompound(m_world.get(), typed.id).SetTypes("tower|aa_tower");
    m_minimap->Update(0.0f, 0.0f);
    for (const Varn::Entity tower : {air, typed})
    {
        const HudMinimap::MinimapMarker* record = m_minimap->FindTower(tower.id);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(HudMinimap::KIND_TOWER_AIR, record->kind);
        EXPECT_EQ("hud/minimap_tower_air", look(*record));
    }
}
// Lines made empty and given their points later, and range rings, draw
// where their points are: a line item made without points had no bounds
// and kept the collapsed transform of a new item (nothing drawn).
TEST_F(HudMinimapTest, LinesDrawAtTheirPointsAndRangeRingsRoundTheTower)
{
    m_config->Set("hud_minimap_frustum", "1");
    Tarvik::PlayerControllerCompound& one = AddPlayer("one");
    AddCamera(one, 0.0f, 0.0f, 50.0f);
    Make();
    Tarvik::PathGraph graph;
    AddPath(graph, "p", {{-50, 0, 0}, {0, 0, 0}, {0, 25, 0}});
    m_minimap->SetPathGraph(&graph);
    Tarvik::TowerManager* towers = m_world->GetTowerManager();
    const Varn::Entity a = MakeEntity(Vec3(10, -10, 0));
    const Varn::Entity b = MakeEntity(Vec3(40, -10, 0));
    for (const Varn::Entity tower : {a, b})
    {
        towers->GetTowerMemMgr().GetOrCreate(tower.id, towers, m_world.get());
        Tarvik::NodeCompound(m_world.get(), tower.id).SetTypes("ground_defence");
    }
    Tarvik::LaserFenceComp fence;
    fence.m_tower1 = a.id;
    fence.m_tower2 = b.id;
    const Varn::Entity fenceEntity = MakeEntity(Vec3(25, -10, 0));
    towers->SetLaserFence(fenceEntity.id, fence);
    m_minimap->Update(0.0f, 0.0f);

    ASSERT_EQ(1u, m_minimap->GetPathLines().size());
    const Varn::GuiItem* path = m_minimap->GetPathLines()[0].record.items[0];
    ExpectNear(Vec2(100, 75), InMap(*path, Points(path)[2]), "the path's end");
    ASSERT_NE(nullptr, m_minimap->FindFence(fenceEntity.id));
    const Varn::GuiItem* line = m_minimap->FindFence(fenceEntity.id)->items[0];
    ExpectNear(Vec2(110, 110), InMap(*line, Points(line)[0]), "the fence at tower a");
    const HudMinimap::MinimapMarker* footprint = m_minimap->FindNamed("marker_frustrum_0");
    ASSERT_NE(nullptr, footprint);
    ASSERT_EQ(1u, footprint->items.size());
    const Vec2 corner = Points(footprint->items[0])[0];
    ExpectNear(corner, InMap(*footprint->items[0], corner), "the footprint's corner");

    // A turret reaching 30 units (files give a quarter) from 4: the rings
    // centred on tower a's pixel, 30 and 31 map pixels wide.
    Varn::MemoryStream text;
    VarnTest::FillStream(text, R"(EntityBlueprint
{
	name "ringed_tower"
	TurretComp
	{
		Turrets
		{
			Turret
			{
				aim_volume "SphericalAimVolume"
				{
					range_min "1"
					range_max "7.5"
				}
			}
		}
	}
}
)");
    ASSERT_TRUE(m_world->GetEntityBlueprints()->LoadStream(text));
    Tarvik::ShowTowerRangeMsg* show = new Tarvik::ShowTowerRangeMsg();
    show->m_entity = a;
    show->m_towerDef = Varn::IntrusivePtr<Tarvik::TowerDef>(new Tarvik::TowerDef());
    show->m_towerDef->m_blueprint = Varn::IdString("ringed_tower");
    show->m_argument = 3;
    Deliver(*m_minimap, show);
    const HudMinimap::MinimapMarker* record = m_minimap->FindTower(a.id);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(3u, record->items.size()) << "the marker, the fill and the outline";
    const struct
    {
        const char* name;
        float radius;
        float inner;
    } rings[] = {{"range_%d_3", 30.0f, 4.0f}, {"putline_%d_3", 31.0f, 30.0f}};
    for (const auto& ring : rings)
    {
        const Varn::UtfString name = Varn::UtfString::Format(ring.name, static_cast<int>(a.id));
        const Varn::GuiItem* item = nullptr;
        for (const Varn::GuiItem* candidate : record->items)
            if (candidate->GetName() == name)
                item = candidate;
        ASSERT_NE(nullptr, item) << name.c_str();
        const auto* solid = dynamic_cast<const Varn::GuiSolidRing*>(item);
        ASSERT_NE(nullptr, solid);
        EXPECT_FLOAT_EQ(ring.radius, solid->GetRadius());
        EXPECT_FLOAT_EQ(ring.inner, solid->GetInnerRadius());
        ExpectNear(Vec2(110, 110), InMap(*item, Vec2(ring.radius, ring.radius)), name.c_str());
    }
}

// The ship's marker points the way the ship heads on the map (world y up
// the screen): its icon points up unturned, and the GUI turns clockwise.
TEST_F(HudMinimapTest, TheShipsMarkerPointsWhereTheShipHeads)
{
    AddPlayer("one");
    Make();
    const struct
    {
        float yawDegrees;
        float angle;
        const char* heading;
    } cases[] = {{0.0f, 0.0f, "along y: up"},
                 {-90.0f, 90.0f, "along x: right"},
                 {90.0f, -90.0f, "against x: left"},
                 {180.0f, 180.0f, "against y: down"},
                 {-45.0f, 45.0f, "up and right"}};
    for (const auto& c : cases)
    {
        Varn::Math::Transform at;
        at.position = Vec3(10, 20, 0);
        const float half = c.yawDegrees * 3.1415927f / 360.0f;
        at.orientation = Varn::Math::Quaternion<float>(std::cos(half), 0.0f, 0.0f, std::sin(half));
        const Varn::Entity ship = m_world->CreateRootNodeEntity(at);
        Controller(0).SetSpaceshipCompound(
            Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false)));
        m_minimap->Update(0.0f, 0.0f);
        const HudMinimap::MinimapMarker* marker = m_minimap->FindNamed("marker_player_0");
        ASSERT_NE(nullptr, marker);
        ASSERT_EQ(1u, marker->items.size());
        EXPECT_NEAR(c.angle, marker->items[0]->m_rotationAngle, 1e-3f) << c.heading;
        EXPECT_EQ(Vec2(110, 80), marker->items[0]->m_offset) << c.heading;
    }
}
// With tower ranges shown by the settings, a tower of one turret gets its
// fill ring in the range mask (drawn into the stencil) and its outline; a
// ghost area's zone marker gets rings of the area's radius.
TEST_F(HudMinimapTest, TowersShowTheirRangesByTheSettingsAndZonesTheirAreas)
{
    m_config->Set("hud_minimap_tower_ranges", "1");
    AddPlayer("one");
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_world->GetEntityBlueprints(), R"(EntityBlueprint
{
	name "area"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "GhostAreaDef"
			{
				radius "20"
			}
		}
	}
}
)"));
    Make();
    Tarvik::TowerManager* towers = m_world->GetTowerManager();
    const Varn::Entity armed = MakeEntity(Vec3(10, -10, 0));
    const Varn::Entity twoTurrets = MakeEntity(Vec3(-10, -10, 0));
    for (const Varn::Entity tower : {armed, twoTurrets})
    {
        towers->GetTowerMemMgr().GetOrCreate(tower.id, towers, m_world.get());
        Tarvik::NodeCompound(m_world.get(), tower.id).SetTypes("ground_defence");
    }
    Varn::SharedPtr<Tarvik::SphericalAimVolume> volume = Varn::MakeShared<Tarvik::SphericalAimVolume>();
    volume->m_rangeMin = 5.0f;
    volume->m_rangeMax = 30.0f;
    Varn::SharedPtr<Tarvik::Turret> turret = Varn::MakeShared<Tarvik::Turret>();
    turret->m_name = "gun";
    turret->m_aimVolume = volume;
    Tarvik::TurretMemMgr& turrets = m_world->GetTurretManager()->GetTurretMemMgr();
    ASSERT_NE(nullptr, turrets.AddTurret(armed.id, turret));
    Varn::SharedPtr<Tarvik::Turret> second = Varn::MakeShared<Tarvik::Turret>(*turret);
    second->m_name = "second";
    for (const auto& held : {turret, second})
        ASSERT_NE(nullptr, turrets.AddTurret(twoTurrets.id, held));

    Varn::Math::Transform at;
    at.position = Vec3(-50, 20, 0);
    const Varn::Entity area = m_world->CreateRootEntityFromBlueprint(Varn::HashString("area"), at, 0);
    Mark(area, "zone");

    const HudMinimap::MinimapMarker* record = m_minimap->FindTower(armed.id);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(3u, record->items.size()) << "the marker, the fill and the outline";
    const Varn::GuiItem* mask = Tarvik::FindHudChild(m_minimap->GetMinimapGroup(), "group.ranges.#MASK#");
    ASSERT_NE(nullptr, mask);
    for (const Varn::GuiItem* item : {record->items[1], record->items[2]})
    {
        const auto* ring = dynamic_cast<const Varn::GuiSolidRing*>(item);
        ASSERT_NE(nullptr, ring);
        const bool fill = item->GetParent() == mask;
        EXPECT_FLOAT_EQ(fill ? 30.0f : 31.0f, ring->GetRadius());
        EXPECT_FLOAT_EQ(fill ? 5.0f : 30.0f, ring->GetInnerRadius());
        EXPECT_EQ(fill ? Varn::GUI_MATERIAL_MODE_STENCIL : Varn::GUI_MATERIAL_MODE_NORMAL, ring->GetMaterialMode());
        ExpectNear(Vec2(110, 110), InMap(*item, Vec2(ring->GetRadius(), ring->GetRadius())), "a ring's centre");
    }
    EXPECT_TRUE(record->items[1]->GetParent() == mask || record->items[2]->GetParent() == mask);
    ASSERT_NE(nullptr, m_minimap->FindTower(twoTurrets.id));
    EXPECT_EQ(1u, m_minimap->FindTower(twoTurrets.id)->items.size()) << "two turrets: no rings";

    const HudMinimap::MinimapMarker* marked = m_minimap->FindMarker(area.id);
    ASSERT_NE(nullptr, marked);
    EXPECT_EQ(HudMinimap::KIND_ZONE, marked->kind);
    const auto* ghost = dynamic_cast<const Tarvik::GhostArea*>(
        m_world->GetBehaviourManager()->FindBehaviour(area.id, Varn::GetTypeId<Tarvik::GhostAreaDef>()));
    ASSERT_NE(nullptr, ghost);
    const float r = static_cast<const Tarvik::GhostAreaDef*>(ghost->GetDefinition())->m_radius;
    ASSERT_GT(r, 0.0f);
    const auto* inner = dynamic_cast<const Varn::GuiSolidRing*>(Tarvik::FindHudChild(marked->items[0], "inner"));
    const auto* outer = dynamic_cast<const Varn::GuiSolidRing*>(Tarvik::FindHudChild(marked->items[0], "outer"));
    ASSERT_TRUE(inner != nullptr && outer != nullptr);
    EXPECT_FLOAT_EQ(r, inner->GetRadius()) << "one map pixel a unit";
    EXPECT_FLOAT_EQ(r, outer->GetInnerRadius());
    EXPECT_FLOAT_EQ(r + 2.0f, outer->GetRadius());
    EXPECT_EQ(Vec2(50, 80), marked->items[0]->m_offset);
}
} // namespace
