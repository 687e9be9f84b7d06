// labels: unit
// Units re-routed by their scripts: the first suitable path by name that
// leads to the wanted end, the fallback within 40 and the new wave asked of
// the mission flow, removal off the graph; and air paths made once from
// their splines, cut short of their target unless drawn past it.
#include <gtest/gtest.h>

#include "tarvik/PlannerUnitProbes.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/SparseGraph.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Tarvik::MovementComp;
using Tarvik::MovementIgnore;
using Tarvik::PathPlannerSingleData;
using Vec3 = Varn::Math::Vector3<float>;

const char* const NO_PATH = "THIS_SHOULD_NEVER_BE";
constexpr uint32_t END = 900;
constexpr uint32_t OTHER_END = 901;

Varn::SharedPtr<MovementIgnore> Rule(int32_t kind, uint32_t mask)
{
    Varn::SharedPtr<MovementIgnore> rule;
    switch (kind)
    {
    case MovementIgnore::KIND_JUMP_OVER:
        rule = Varn::MakeShared<Tarvik::MovementJumpOver>();
        break;
    case MovementIgnore::KIND_CRAWL_UNDER:
        rule = Varn::MakeShared<Tarvik::MovementCrawlUnder>();
        break;
    case MovementIgnore::KIND_DESTROY:
        rule = Varn::MakeShared<Tarvik::MovementDestroy>();
        break;
    default:
        rule = Varn::MakeShared<Tarvik::MovementPassThrough>();
        break;
    }
    rule->m_typeMask = mask;
    return rule;
}

class DynamicPathTest : public testing::Test, protected VarnTest::PlannerUnitWorld
{
protected:
    void SetUp() override
    {
        Start();
        ASSERT_FALSE(HasFatalFailure());
        // One walkable node of region 0 at (10, 10, 0); (30, 10, 0) is a
        // node outside every region; elsewhere there is no node.
        Varn::SparseGraph graph(false, 4);
        Varn::GraphNode walkable(0, Vec3(10, 10, 0), 4, 1.0f);
        walkable.m_regionId = 0;
        walkable.m_assigned = 1;
        graph.AddNode(walkable);
        Varn::GraphNode loose(1, Vec3(30, 10, 0), 4, 1.0f);
        loose.m_assigned = 1;
        graph.AddNode(loose);
        Varn::NavMesh* region = graph.CreateRegion(Vec3(10, 10, 0), Vec3(4, 4, 0), 0, 0, 4, 0, 0, 1.0f);
        region->m_nodes.push_back(0);
        graph.AddRegion(region);
        Varn::MemoryStream stream;
        ASSERT_TRUE(graph.Save(stream));
        stream.Seek(0, 0);
        const uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
        ASSERT_TRUE(m_world->GetGrid()->LoadGraph(stream, nullptr, groups, nullptr));
    }
    void TearDown() override
    {
        m_world->GetGrid()->DestroyGraph();
        Stop();
    }

    // A shown path of the wave through the points, ending at the end entity.
    PathPlannerSingleData* Path(const char* name, const char* wave, uint32_t end, const std::vector<Vec3>& points,
                                Tarvik::MovementRuleList rules = {})
    {
        PathPlannerSingleData* path = m_registry.AddPath(Varn::UtfString(name), 1, end, std::move(rules), {4}, 0,
                                                         false, PathPlannerSingleData::KIND_UNITS,
                                                         Varn::UtfString(wave));
        Varn::Vector<Tarvik::PathPlannerPathPointData> records;
        for (const Vec3& point : points)
            records.push_back(Tarvik::PathPlannerPathPointData(0, point, 0, 1, 0));
        path->SetPathPoints(records.data(), static_cast<uint32_t>(records.size()));
        path->m_shown = true;
        return path;
    }
    // The choice for a unit at the position.
    std::pair<bool, std::string> Choose(const Vec3& at, float maxDistance, const Tarvik::MovementRuleList& rules = {})
    {
        const uint32_t unit = Unit(at);
        Movement(unit).m_movementIgnoreTypes = rules;
        Varn::UtfString name(NO_PATH);
        const bool found = m_planner->ChooseDynamicPath(unit, name, END, maxDistance);
        return {found, name.c_str()};
    }
    // The route and wave messages of the log, in order.
    VarnTest::PlannerLog Rerouting()
    {
        VarnTest::PlannerLog kept;
        for (const std::string& line : TakeLog())
        {
            if (line.rfind("Update", 0) != 0)
                kept.push_back(line);
        }
        return kept;
    }
    static std::string Line(const std::string& what, uint32_t unit) { return what + " " + std::to_string(unit); }
};

TEST_F(DynamicPathTest, TheFirstUsableNameWinsNotTheNearestPath)
{
    Path("b_near", "w", END, {Vec3(50, 0, 0), Vec3(12, 10, 0)});
    Path("a_far", "w", END, {Vec3(40, 10, 0), Vec3(50, 10, 0)});
    // Not shown, a ghost, another end, or nowhere within the distance.
    Path("0_hidden", "w", END, {Vec3(10, 10, 0)})->m_shown = false;
    Path("0_ghost", "w", END, {Vec3(10, 10, 0)})->m_kind = PathPlannerSingleData::KIND_GHOST;
    Path("0_elsewhere", "w", OTHER_END, {Vec3(10, 10, 0)});
    Path("0_far_off", "w", END, {Vec3(100, 10, 0)});
    EXPECT_EQ(std::make_pair(true, std::string("a_far")), Choose(Vec3(10, 10, 0), 35.0f));
    // Within a shorter distance only the near one passes.
    EXPECT_EQ(std::make_pair(true, std::string("b_near")), Choose(Vec3(10, 10, 0), 20.0f));
}

TEST_F(DynamicPathTest, AUnitAndAPathMustShareACrossingOfEveryKindEitherUses)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        uint32_t unitMask;
        uint32_t pathMask;
        bool usable;
    };
    const Case cases[] = {
        {"path jumps, unit cannot", MovementIgnore::KIND_JUMP_OVER, 0, 0x4, false},
        {"unit jumps, path does not", MovementIgnore::KIND_JUMP_OVER, 0x4, 0, false},
        {"both jump the same", MovementIgnore::KIND_JUMP_OVER, 0x4, 0x4, true},
        {"the unit jumps more", MovementIgnore::KIND_JUMP_OVER, 0xC, 0x4, true},
        {"other jumps", MovementIgnore::KIND_JUMP_OVER, 0x8, 0x4, false},
        {"crawls", MovementIgnore::KIND_CRAWL_UNDER, 0x2, 0x2, true},
        {"destroys differently", MovementIgnore::KIND_DESTROY, 0x2, 0x1, false},
        {"passes through, unit cannot", MovementIgnore::KIND_PASS_THROUGH, 0, 0x10, false},
    };
    int32_t n = 0;
    for (const Case& c : cases)
    {
        // A fallback path of the same end, always usable, after it by name.
        const std::string name = "p" + std::to_string(n++);
        Path(name.c_str(), "w", END, {Vec3(12, 10, 0)},
             c.pathMask != 0 ? Tarvik::MovementRuleList{Rule(c.kind, c.pathMask)} : Tarvik::MovementRuleList{});
        const Tarvik::MovementRuleList unitRules =
            c.unitMask != 0 ? Tarvik::MovementRuleList{Rule(c.kind, c.unitMask)} : Tarvik::MovementRuleList{};
        const auto chosen = Choose(Vec3(10, 10, 0), 20.0f, unitRules);
        EXPECT_EQ(c.usable, chosen.first) << c.name;
        EXPECT_EQ(name, chosen.second) << c.name;
        m_registry.RemovePath(Varn::UtfString(name.c_str()), Varn::UtfString("w"));
    }
}

TEST_F(DynamicPathTest, WithoutAUsablePathTheNearestWithinFortyIsNamedButNotChosen)
{
    Path("DYNAMIC_PATH#1", "w", OTHER_END, {Vec3(10, 12, 0)});
    Path("a_beyond", "w", OTHER_END, {Vec3(10, 55, 0)});
    Path("b_near", "w", OTHER_END, {Vec3(10, 45, 0), Vec3(10, 30, 0)});
    Path("c_ghost", "w", OTHER_END, {Vec3(10, 11, 0)})->m_kind = PathPlannerSingleData::KIND_GHOST;
    // Shown or not, the fallback looks at every path, and the last one by
    // name that passes within 40 wins, however near the others pass.
    Path("d_hidden", "w", OTHER_END, {Vec3(10, 49, 0)})->m_shown = false;
    EXPECT_EQ(std::make_pair(false, std::string("d_hidden")), Choose(Vec3(10, 10, 0), 100.0f));
    m_registry.RemovePath(Varn::UtfString("d_hidden"), Varn::UtfString("w"));
    EXPECT_EQ(std::make_pair(false, std::string("b_near")), Choose(Vec3(10, 10, 0), 100.0f));
    EXPECT_EQ(std::make_pair(false, std::string(NO_PATH)), Choose(Vec3(10, -60, 0), 100.0f));
}

TEST_F(DynamicPathTest, AUnitMovesToTheChosenPathAndItsRunningWave)
{
    RunWaves({"w_a", "w_b"});
    Path("a", "w_a", END, {Vec3(12, 10, 0)});
    Path("b", "w_b", END, {Vec3(14, 10, 0)});

    // On no path: the removal names the placeholder.
    const uint32_t fresh = Unit(Vec3(10, 10, 0));
    Movement(fresh).m_types = MovementComp::MOVE_SPOT_MOVE | MovementComp::MOVE_WANDER_2D;
    Send(new Tarvik::CreateDynamicPathMsg(fresh, END, 20.0f));
    EXPECT_EQ(0x1104u, Movement(fresh).m_types);
    EXPECT_EQ((VarnTest::PlannerLog{Line(std::string("Remove ") + NO_PATH, fresh), Line("Add a", fresh),
                                    Line("Inject w_a", fresh)}),
              Rerouting());
    EXPECT_TRUE(m_registry.GetPath(Varn::UtfString("a"))->HasUnit(fresh));

    // On another path: it leaves that one.
    const uint32_t moved = Unit(Vec3(10, 10, 0));
    m_registry.AddUnitToPath(Varn::UtfString("b"), moved);
    Send(new Tarvik::CreateDynamicPathMsg(moved, END, 20.0f));
    EXPECT_EQ((VarnTest::PlannerLog{Line("Remove b", moved), Line("Add a", moved), Line("Inject w_a", moved)}),
              Rerouting());

    // Already on the chosen path: only a new route.
    Send(new Tarvik::CreateDynamicPathMsg(moved, END, 20.0f));
    EXPECT_EQ((VarnTest::PlannerLog{Line("Update a", moved)}), TakeLog());
}

TEST_F(DynamicPathTest, WithoutAUsablePathANewWaveIsAskedForOrTheUnitGoesOffTheGraph)
{
    RunWaves({"w_run", "w_cur"});
    Path("a_quiet", "w_stopped", OTHER_END, {Vec3(10, 45, 0)});
    Path("b_fallback", "w_run", OTHER_END, {Vec3(20, 10, 0)});
    Path("current", "w_cur", OTHER_END, {Vec3(90, 90, 0)});

    struct Case
    {
        const char* name;
        // The path the unit is on; null for none.
        const char* current;
        std::string wave;
    };
    const Case cases[] = {
        {"the fallback's running wave", nullptr, "w_run"},
        {"the current path's wave first", "current", "w_cur"},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Unit(Vec3(10, 10, 0));
        if (c.current != nullptr)
            m_registry.AddUnitToPath(Varn::UtfString(c.current), unit);
        Send(new Tarvik::CreateDynamicPathMsg(unit, END, 5.0f));
        EXPECT_EQ((VarnTest::PlannerLog{"NewWave " + c.wave + " " + std::to_string(unit) + " " + std::to_string(END)}),
                  TakeLog())
            << c.name;
    }
    // The fallback's wave is not running: the placeholder goes.
    m_registry.RemovePath(Varn::UtfString("b_fallback"), Varn::UtfString("w_run"));
    const uint32_t stranded = Unit(Vec3(10, 10, 0));
    Send(new Tarvik::CreateDynamicPathMsg(stranded, END, 5.0f));
    EXPECT_EQ((VarnTest::PlannerLog{std::string("NewWave ") + NO_PATH + " " + std::to_string(stranded) + " " +
                                    std::to_string(END)}),
              TakeLog());

    // Off the graph (no node, or a node of no region) the unit goes, or the
    // followers of its formation do.
    const uint32_t lost = Unit(Vec3(70, 70, 0));
    Send(new Tarvik::CreateDynamicPathMsg(lost, END, 5.0f));
    EXPECT_EQ((VarnTest::PlannerLog{Line("RemoveEntity", lost)}), TakeLog());
    const uint32_t leader = Unit(Vec3(30, 10, 0));
    const uint32_t second = Unit(Vec3(30, 10, 0));
    const uint32_t third = Unit(Vec3(30, 10, 0));
    Formation("lost_three", {leader, second, third});
    Send(new Tarvik::CreateDynamicPathMsg(leader, END, 5.0f));
    EXPECT_EQ((VarnTest::PlannerLog{Line("RemoveEntity", second), Line("RemoveEntity", third)}), TakeLog());
}

class DynamicPathAirTest : public DynamicPathTest
{
protected:
    void SetUp() override
    {
        DynamicPathTest::SetUp();
        m_nodes->RegisterHandler(Varn::GetTypeId<Tarvik::PathInfoDataMsg>(),
                                 [this](Varn::Cms::Message& message)
                                 { m_announced.push_back(static_cast<Tarvik::PathInfoDataMsg&>(message)); });
        Tarvik::SplineRecord line;
        line.m_points = {Vec3(0, 0, 20), Vec3(50, 0, 20), Vec3(100, 0, 20)};
        line.m_firstHandles = line.m_points;
        line.m_secondHandles = line.m_points;
        Tarvik::SplineLibrary::Instance().Remove(Varn::UtfString("air_line"));
        Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("air_line"), line);
        line.m_loop = true;
        Tarvik::SplineLibrary::Instance().Remove(Varn::UtfString("air_loop"));
        Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("air_loop"), line);
        Varn::Math::Transform at;
        at.position = Vec3(60, 3, 0);
        m_target = m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("probe_unit"), at, 0);
    }
    void TearDown() override
    {
        Tarvik::SplineLibrary::Instance().Remove(Varn::UtfString("air_line"));
        Tarvik::SplineLibrary::Instance().Remove(Varn::UtfString("air_loop"));
        DynamicPathTest::TearDown();
    }
    const PathPlannerSingleData& Create(const char* name, const char* spline, int32_t mode)
    {
        Send(new Tarvik::CreateAirPathMsg(Varn::UtfString(name), Varn::UtfString(spline), 3, m_target, mode));
        Deliver(0.0f);
        return *m_registry.GetPath(Varn::UtfString(name));
    }

    Varn::Entity m_target;
    std::vector<Tarvik::PathInfoDataMsg> m_announced;
};

TEST_F(DynamicPathAirTest, ModeFourKeepsTheWholeSplineOthersStopEightShortOfTheTarget)
{
    const PathPlannerSingleData& whole = Create("air_whole", "air_line", 4);
    const PathPlannerSingleData& cut = Create("air_cut", "air_line", 1);
    ASSERT_EQ(2u, m_announced.size());
    EXPECT_EQ(Vec3(0, 0, 20), whole.m_points.front().m_position);
    EXPECT_EQ(Vec3(100, 0, 20), whole.m_points.back().m_position);
    ASSERT_FALSE(cut.m_points.empty());
    ASSERT_LT(cut.m_points.size(), whole.m_points.size());
    // The cut path is the whole one up to the first sample within 8 of the
    // target in the ground plane.
    const Vec3 flatTarget(60, 3, 0);
    for (size_t i = 0; i <= cut.m_points.size(); ++i)
    {
        Vec3 flat = whole.m_points[i].m_position;
        flat.z = 0.0f;
        if (i < cut.m_points.size())
        {
            EXPECT_EQ(whole.m_points[i].m_position, cut.m_points[i].m_position) << i;
            EXPECT_GE((flat - flatTarget).Length(), 8.0f) << i;
        }
        else
        {
            EXPECT_LT((flat - flatTarget).Length(), 8.0f);
        }
    }
    for (const PathPlannerSingleData* path : {&whole, &cut})
    {
        EXPECT_EQ(1u, path->m_kind);
        EXPECT_EQ(Varn::Entity::INVALID_ID, path->m_start);
        EXPECT_EQ(Varn::Entity::INVALID_ID, path->m_target);
        EXPECT_EQ((Varn::Vector<int32_t>{3}), path->m_unitSizes);
        EXPECT_EQ(1u, path->m_owners.count(path->m_name));
        for (const Tarvik::PathPlannerPathPointData& point : path->m_points)
        {
            EXPECT_EQ(0, point.m_index);
            EXPECT_EQ(0, point.m_firstValue);
            EXPECT_EQ(1, point.m_flags);
            EXPECT_EQ(4, point.m_lastValue);
        }
    }
    const Tarvik::PathInfoDataMsg& announced = m_announced[1];
    EXPECT_STREQ("air_cut", announced.m_pathName.c_str());
    EXPECT_STREQ("air_line", announced.m_splineName.c_str());
    EXPECT_EQ(1, announced.m_pathType);
    ASSERT_EQ(cut.m_points.size(), announced.m_pathPoints.size());
    for (size_t i = 0; i < cut.m_points.size(); ++i)
    {
        EXPECT_EQ(cut.m_points[i].m_position, announced.m_pathPoints[i].m_point);
        EXPECT_EQ(1, announced.m_pathPoints[i].m_type);
        EXPECT_FALSE(announced.m_pathPoints[i].m_predicted);
    }
}

TEST_F(DynamicPathAirTest, AnAirPathIsMadeOnceAndALoopClosesOnlyItsAnnouncement)
{
    const PathPlannerSingleData& first = Create("air_once", "air_loop", 4);
    const size_t points = first.m_points.size();
    ASSERT_EQ(1u, m_announced.size());
    ASSERT_EQ(points + 1, m_announced[0].m_pathPoints.size());
    EXPECT_EQ(first.m_points.front().m_position, m_announced[0].m_pathPoints.back().m_point);
    // The same name again changes and announces nothing.
    const PathPlannerSingleData& again = Create("air_once", "air_line", 1);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(points, again.m_points.size());
    EXPECT_EQ(1u, m_announced.size());

    // A missing spline gives a path without points, announced empty.
    const PathPlannerSingleData& empty = Create("air_missing", "no_such_spline", 4);
    EXPECT_STREQ("air_missing", empty.m_name.c_str());
    EXPECT_TRUE(empty.m_points.empty());
    ASSERT_EQ(2u, m_announced.size());
    EXPECT_TRUE(m_announced[1].m_pathPoints.empty());
}
} // namespace
