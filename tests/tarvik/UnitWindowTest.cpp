// labels: unit
// Unit windows during an intermission: placed about one margin inside where
// a path enters the screen, moved past clear spots, smoothed over the last
// five positions, one per group of paths and player, removed when their
// place goes and all at the end of the intermission.
#include <gtest/gtest.h>

#include "tarvik/PathGraphRig.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "varn/entity/EntitiesState.h"

#include <cmath>
#include <string>

namespace UnitWindowTestLocal
{
using PathGraphRig::FlatCamera;
using PathGraphRig::Vec2;
using PathGraphRig::Vec3;
using Tarvik::PathGraph;
using Tarvik::PathGraphNode;
using Tarvik::UnitWindowCandidate;

constexpr float MARGIN = 0.1f;

class UnitWindowTest : public testing::Test, protected PathGraphRig::Rig
{
protected:
    void SetUp() override
    {
        m_manager->SetScreenMargin(MARGIN);
        m_manager->GetGraph().SetScreenMargin(MARGIN);
    }
    // Announces and shows the paths, builds the graph and starts the
    // intermission.
    void Build(const std::vector<std::pair<std::string, std::vector<Vec3>>>& paths, bool withUnits = true)
    {
        if (withUnits)
            SendUnits(paths);
        for (const auto& path : paths)
        {
            Announce(path.first, path.second);
            Display(path.first, Tarvik::PATH_SHOWN);
        }
        for (size_t tick = 0; tick < paths.size() + 2; ++tick)
            Tick();
        ASSERT_TRUE(m_manager->GetGraph().IsBuilt());
        Tarvik::IntermissionStartMsg start;
        Send(start);
    }
    // Three buggies come along each path.
    void SendUnits(const std::vector<std::pair<std::string, std::vector<Vec3>>>& paths)
    {
        Tarvik::WavesInfoMsg waves;
        for (const auto& path : paths)
        {
            Tarvik::WaveInfo wave;
            wave.m_waveName = path.first.c_str();
            wave.AddUnits(Varn::IdString("units/buggy"), 3);
            waves.m_wavesInfo.push_back(wave);
        }
        Send(waves);
    }
    // The player whose HUD the rig holds.
    uint64_t Own() const { return m_player->GetInfo().id; }
    void View(uint64_t player, Vec2 offset = Vec2(0, 0))
    {
        m_manager->players.push_back(
            {player, PathGraphRig::OpenFrustum(), std::make_shared<FlatCamera>(offset)});
    }
    Vec3 AnchorPosition(size_t window) const
    {
        return Tarvik::NodeCompound(m_world.get(), m_manager->GetWindows()[window].anchor.id)
            .GetLocalPosition();
    }
};

// Along y = 50 from off screen (x < 0) onto it.
const std::vector<Vec3> STRAIGHT = {{-40, 50, 0}, {-20, 50, 0}, {15, 50, 0}, {35, 50, 0}, {60, 50, 0}};

TEST_F(UnitWindowTest, AWindowStandsOneMarginInsideWhereItsPathEntersTheScreen)
{
    Build({{"a", STRAIGHT}});
    View(Own());
    Tick();

    ASSERT_EQ(1u, m_manager->GetWindows().size());
    const Tarvik::PathGraphManager::UnitWindow& window = m_manager->GetWindows()[0];
    EXPECT_EQ(Own(), window.playerId);
    EXPECT_TRUE(Varn::IdString(("a" + std::to_string(Own())).c_str()) == window.key);
    // The path enters at screen x 0 (world x 0); the bisection stops within
    // a hundredth of the margin (0.1 of the screen, 10 units).
    const Vec3 position = AnchorPosition(0);
    EXPECT_NEAR(10.0f, position.x, 0.11f);
    EXPECT_FLOAT_EQ(50.0f, position.y);
    EXPECT_EQ(Varn::UtfString("misc/cube"),
              Tarvik::NodeCompound(m_world.get(), window.anchor.id).GetBlueprintName());

    // The HUD is told once, with the path's units.
    ASSERT_EQ(1u, PathUnits().GetWindows().size());
    EXPECT_EQ(window.anchor.id, PathUnits().GetWindows().begin()->first);
    Tick();
    EXPECT_EQ(1u, PathUnits().GetWindows().size());
    EXPECT_EQ(1u, m_manager->GetWindows().size());
}

TEST_F(UnitWindowTest, AClearSpotOverTheEntryMovesTheWindowAlongThePath)
{
    Build({{"a", STRAIGHT}});
    // Over the first visible node (15, 50): screen (0.15, 0.5).
    Tarvik::CreateClearSpotMsg spot(0.1f, 0.4f, 0.1f, 0.2f);
    Send(spot);
    ASSERT_EQ(1u, m_manager->GetClearSpots().size());
    EXPECT_FLOAT_EQ(0.2f, m_manager->GetClearSpots()[0].right);
    View(Own());
    Tick();

    ASSERT_EQ(1u, m_manager->GetWindows().size());
    // The segments touching the spot are passed; on the next one the
    // margin lies behind it, so the window stands at its near end.
    const Vec3 position = AnchorPosition(0);
    EXPECT_NEAR(35.0f, position.x, 0.01f);

    // A spot over the whole screen leaves no place within 11 nodes.
    Tarvik::CreateClearSpotMsg everything(0.0f, 0.0f, 1.0f, 1.0f);
    Send(everything);
    Tick();
    EXPECT_TRUE(m_manager->GetWindows().empty());
}

TEST_F(UnitWindowTest, TheAnchorMovesToTheMeanOfTheLastFivePositions)
{
    Build({{"a", STRAIGHT}});
    View(Own());
    for (int tick = 0; tick < 5; ++tick)
        Tick();
    ASSERT_EQ(1u, m_manager->GetWindows().size());
    EXPECT_EQ(4u, m_manager->GetWindows()[0].recentPositions.size());
    const float settled = AnchorPosition(0).x;

    // The camera moves 20 units: the place jumps by about as much, the
    // anchor by a fifth of it.
    const Vec2 moved(20, 0);
    Vec3 jumped(0, 0, 0);
    ASSERT_TRUE(m_manager->FindWindowPosition(m_manager->GetGraph().FindNode({35, 50, 0}), FlatCamera(moved),
                                              jumped));
    EXPECT_NEAR(30.0f, jumped.x, 0.11f);
    m_manager->players.clear();
    View(Own(), moved);
    Tick();
    ASSERT_EQ(1u, m_manager->GetWindows().size());
    EXPECT_NEAR(settled + (jumped.x - settled) / 5.0f, AnchorPosition(0).x, 1e-4f);
    EXPECT_EQ(4u, m_manager->GetWindows()[0].recentPositions.size());
}

TEST_F(UnitWindowTest, OneWindowPerGroupOfPathsAndPlayer)
{
    // a and b share the stretch on screen; c has its own.
    Build({{"a", STRAIGHT},
           {"b", {{-40, 70, 0}, {-20, 50, 0}, {15, 50, 0}, {35, 50, 0}, {60, 50, 0}}},
           {"c", {{-40, 20, 0}, {30, 20, 0}, {50, 20, 0}}}},
          false);
    Tarvik::WavesInfoMsg waves;
    for (const char* name : {"a", "b"})
    {
        Tarvik::WaveInfo wave;
        wave.m_waveName = name;
        wave.AddUnits(Varn::IdString("units/buggy"), 3);
        waves.m_wavesInfo.push_back(wave);
    }
    Send(waves);
    // The announcement starts a rebuild: 1 reset tick, 3 adding ticks.
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    Display("b", Tarvik::PATH_HIDDEN);
    View(Own());
    View(2, Vec2(0, 5));
    Tick();

    ASSERT_EQ(4u, m_manager->GetWindows().size()) << "paths a+b and c, for each of two players";
    EXPECT_EQ(Own(), m_manager->GetWindows()[0].playerId);
    EXPECT_EQ(2u, m_manager->GetWindows()[3].playerId);
    // This HUD shows only its player's windows, and c brings no units: one
    // window, with a's units only (b is hidden).
    ASSERT_EQ(1u, PathUnits().GetWindows().size());
    const Tarvik::HudPathUnits::Window& window = PathUnits().GetWindows().begin()->second;
    ASSERT_EQ(1u, window.units.size());
    EXPECT_TRUE(window.units[0].blueprint == Varn::IdString("units/buggy"));
    EXPECT_EQ(3u, window.units[0].count);
}

TEST_F(UnitWindowTest, DuplicateCandidatesKeepTheOneNearestThePathStart)
{
    PathGraph graph;
    // x runs along one path; y branches off and joins it again, so its
    // nodes carry the same names.
    graph.AddPath(*PathGraphRig::Announcement("x", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}));
    graph.AddPath(*PathGraphRig::Announcement("y", {{50, 50, 0}, {60, 50, 0}}));
    PathGraphNode* x1 = graph.FindNode({10, 0, 0});
    PathGraphNode* x3 = graph.FindNode({30, 0, 0});
    PathGraphNode* y0 = graph.FindNode({50, 50, 0});
    PathGraphNode* y1 = graph.FindNode({60, 50, 0});
    struct Case
    {
        const char* what;
        std::vector<UnitWindowCandidate> in;
        std::vector<UnitWindowCandidate> kept;
    };
    const UnitWindowCandidate x1p1{{10, 0, 0}, x1, 1};
    const UnitWindowCandidate x3p1{{30, 0, 0}, x3, 1};
    const UnitWindowCandidate x3p2{{30, 0, 0}, x3, 2};
    const UnitWindowCandidate y0p1{{50, 50, 0}, y0, 1};
    const UnitWindowCandidate y1p1{{60, 50, 0}, y1, 1};
    const Case cases[] = {
        {"downstream first", {x3p1, x1p1}, {x1p1}},
        {"upstream first", {x1p1, x3p1}, {x1p1}},
        {"other player", {x3p1, x1p1, x3p2}, {x1p1, x3p2}},
        {"other group", {x1p1, y1p1}, {x1p1, y1p1}},
        {"same node twice", {x1p1, x1p1}, {x1p1}},
        {"a group between others keeps its place", {x3p1, y1p1, x1p1}, {y1p1, x1p1}},
        {"later node of a group first", {y1p1, y0p1}, {y0p1}},
    };
    for (const Case& c : cases)
    {
        Varn::Vector<UnitWindowCandidate> list(c.in.begin(), c.in.end());
        PathGraph::RemoveDuplicateCandidates(list);
        ASSERT_EQ(c.kept.size(), list.size()) << c.what;
        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ(c.kept[i].node, list[i].node) << c.what;
            EXPECT_EQ(c.kept[i].playerId, list[i].playerId) << c.what;
        }
    }
}

TEST_F(UnitWindowTest, AWindowWithoutPlaceForOneTickIsRemovedAndMadeAgain)
{
    Build({{"a", STRAIGHT}});
    View(Own());
    Tick();
    ASSERT_EQ(1u, m_manager->GetWindows().size());
    const Varn::Entity first = m_manager->GetWindows()[0].anchor;

    m_manager->players.clear();
    Tick();
    EXPECT_TRUE(m_manager->GetWindows().empty());
    // The HUD removes a window at its next update.
    PathUnits().Update(0.033f, 0.033f);
    EXPECT_TRUE(PathUnits().GetWindows().empty()) << "RemoveUnitWindowMsg reached the HUD";
    EXPECT_FALSE(m_world->GetEntitiesState()->HasEntity(first));

    View(Own());
    Tick();
    ASSERT_EQ(1u, m_manager->GetWindows().size());
    EXPECT_NE(first.id, m_manager->GetWindows()[0].anchor.id);
    EXPECT_EQ(1u, PathUnits().GetWindows().size());
}

TEST_F(UnitWindowTest, WindowsLiveOnlyDuringTheIntermission)
{
    SendUnits({{"a", STRAIGHT}});
    Announce("a", STRAIGHT);
    Display("a", Tarvik::PATH_SHOWN);
    View(Own());
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    EXPECT_TRUE(m_manager->GetWindows().empty()) << "no window work outside an intermission";

    Tarvik::IntermissionStartMsg start;
    Send(start);
    Tick();
    ASSERT_EQ(1u, m_manager->GetWindows().size());
    const Varn::Entity anchor = m_manager->GetWindows()[0].anchor;

    Tarvik::IntermissionEndMsg end;
    Send(end);
    EXPECT_TRUE(m_manager->GetWindows().empty());
    EXPECT_FALSE(m_manager->IsIntermission());
    EXPECT_EQ(0u, m_manager->GetGraph().GetNodeCount());
    EXPECT_TRUE(m_manager->GetUnitsByPath().empty());
    EXPECT_FALSE(m_world->GetEntitiesState()->HasEntity(anchor));
    Tick();
    EXPECT_TRUE(PathUnits().GetWindows().empty()) << "RemoveAllUnitWindowsMsg reached the HUD";
    EXPECT_EQ(0u, m_manager->GetGraph().GetNodeCount()) << "no rebuild until the next announcement";
    EXPECT_TRUE(m_manager->IsKnownPath("a"));
}
} // namespace UnitWindowTestLocal
