#include <gtest/gtest.h>
#include "MoveUnitRig.h"
#include "engine/NavLevelFixtures.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/MoveServiceJumps.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/math/Bezier.h"

#include <cfloat>
#include <memory>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using MoveRig::Call;
using MoveRig::Vec3;
using Tarvik::MovementComp;
using Strings = std::vector<std::string>;

constexpr uint32_t WALK = 1;
constexpr uint32_t JUMP_OVER = 2;
constexpr uint32_t JUMP = 4;
constexpr uint32_t LANDING = 8;
constexpr uint32_t CRAWL_START = 16;
constexpr uint32_t CRAWL_END = 32;

constexpr uint32_t FOLLOW = MovementComp::MOVE_PATH_FOLLOW;

void SetRoute(MovementComp& m, const std::vector<std::pair<Vec3, uint32_t>>& points, uint16_t index = 0)
{
    m.m_pathPoints.clear();
    for (const auto& point : points)
    {
        Tarvik::PathPoint p;
        p.m_position = point.first;
        p.m_kind = point.second;
        m.m_pathPoints.push_back(p);
    }
    m.m_currentPathPoint = index;
    m.m_types |= FOLLOW;
    m.UpdateTargetOnPath();
}

class PathFollowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*rig.maker.GetBlueprints(),
                                                "EntityBlueprint\n{\n\tname \"units/test/walker\"\n"
                                                "\tMovementComp\n\t{\n\t\tspeed \"4\"\n\t\tcurrent_speed \"4\"\n"
                                                "\t\tjump_speed \"10\"\n\t}\n}\n"));
    }

    // A ground unit at the position, made from the walker blueprint.
    uint32_t Walker(const Vec3& position)
    {
        const uint32_t unit = rig.Unit(position);
        rig.world->GetEntitiesState()->GetOrAdd<Varn::BlueprintComp>(Varn::Entity(unit))->m_blueprint =
            Varn::UtfString("units/test/walker");
        MovementComp& m = rig.Movement(unit);
        m.m_speed = 4.0f;
        m.m_currentSpeed = 4.0f;
        m.m_jumpSpeed = 10.0f;
        return unit;
    }
    // Path following at the position, as one frame of the unit.
    void Follow(uint32_t unit, const Vec3& position)
    {
        rig.NodeOf(unit)->SetPosition(position);
        Tarvik::MoveSystem::UnitFrame frame = rig.Frame(unit);
        rig.moves->PathFollow(frame);
    }

    MoveRig::Rig rig;
};

TEST_F(PathFollowTest, AnEmptyRouteStopsTheUnitEveryFrameAndTellsNobody)
{
    const uint32_t unit = Walker(Vec3(0, 0, 0));
    MovementComp& m = rig.Movement(unit);
    m.m_types = FOLLOW;
    for (int frame = 0; frame < 2; ++frame)
    {
        m.m_velocity = Vec3(3, 0, 0);
        Follow(unit, Vec3(0, 0, 0));
        EXPECT_EQ(Vec3(0, 0, 0), m.m_velocity);
        EXPECT_EQ(FOLLOW, m.m_types);
    }
    EXPECT_EQ(Strings{}, rig.Take());
}

TEST_F(PathFollowTest, TheEndOfARouteStopsTheUnitAndOnlyAGroundUnitReportsIt)
{
    struct Case
    {
        const char* type;
        bool reported;
    } cases[] = {{"ground_unit", true}, {"air_unit", false}};
    for (const Case& c : cases)
    {
        const uint32_t unit = rig.Unit(Vec3(0, 0, 0), c.type);
        MovementComp& m = rig.Movement(unit);
        SetRoute(m, {{Vec3(1, 0, 0), WALK}}, 1);
        m.m_types |= MovementComp::MOVE_WANDER_2D | MovementComp::MOVE_SEPARATION | MovementComp::MOVE_FLOOR_CHECK;
        m.m_velocity = Vec3(1, 0, 0);
        m.m_steeringForce = Vec3(0, 2, 0);
        Follow(unit, Vec3(1, 0, 0));
        EXPECT_EQ(MovementComp::MOVE_FLOOR_CHECK, m.m_types) << c.type;
        EXPECT_EQ(Vec3(0, 0, 0), m.m_velocity) << c.type;
        EXPECT_EQ(Vec3(0, 0, 0), m.m_steeringForce) << c.type;
        EXPECT_EQ(c.reported ? Strings{Call("Arrived", unit)} : Strings{}, rig.Take()) << c.type;
    }
}

TEST_F(PathFollowTest, ALoopingRouteStartsAgainWithoutAReport)
{
    const uint32_t unit = Walker(Vec3(0, 0, 0));
    MovementComp& m = rig.Movement(unit);
    SetRoute(m, {{Vec3(20, 0, 0), WALK}, {Vec3(40, 0, 0), WALK}}, 2);
    m.m_pathLoop = true;
    Follow(unit, Vec3(0, 0, 0));
    EXPECT_EQ(0u, m.m_currentPathPoint);
    EXPECT_EQ(FOLLOW, m.m_types & FOLLOW);
    EXPECT_EQ(Strings{}, rig.Take());
}

TEST_F(PathFollowTest, ATargetEntityHoldsTheUnitUntilItIsGone)
{
    const uint32_t unit = Walker(Vec3(0, 0, 0));
    const uint32_t target = rig.Unit(Vec3(5, 5, 0));
    MovementComp& m = rig.Movement(unit);
    SetRoute(m, {{Vec3(1, 0, 0), WALK}, {Vec3(30, 0, 0), WALK}});
    m.m_targetEntity = static_cast<int32_t>(target);
    Follow(unit, Vec3(0, 0, 0));
    EXPECT_EQ(0u, m.m_currentPathPoint);
    EXPECT_EQ(Vec3(0, 0, 0), m.m_steeringForce);

    rig.world->DestroyEntity(Varn::Entity(target));
    Follow(unit, Vec3(0, 0, 0));
    EXPECT_EQ(-1, m.m_targetEntity);
    EXPECT_EQ(1u, m.m_currentPathPoint);
    // The seek force towards the first point: 4 x 4 x 1.2 along x.
    EXPECT_NEAR(19.2f, m.m_steeringForce.x, 1e-4f);
}

TEST_F(PathFollowTest, APointIsPassedWithinTheRadiusOfTheUnitsWay)
{
    struct Case
    {
        bool updateOrientation;
        float distance;
        uint16_t index;
    } cases[] = {{true, 3.9f, 1}, {true, 4.1f, 0}, {false, 0.4f, 1}, {false, 0.6f, 0}};
    for (const Case& c : cases)
    {
        const uint32_t unit = Walker(Vec3(0, 0, 0));
        MovementComp& m = rig.Movement(unit);
        SetRoute(m, {{Vec3(c.distance, 0, 0), WALK}, {Vec3(c.distance + 20, 0, 0), WALK}});
        m.m_updateOrientation = c.updateOrientation;
        Follow(unit, Vec3(0, 0, 0));
        EXPECT_EQ(c.index, m.m_currentPathPoint) << c.updateOrientation << " " << c.distance;
    }
}

TEST_F(PathFollowTest, ALandingSkipsTheNextPointWithinFive)
{
    struct Case
    {
        float next;
        uint16_t index;
        Vec3 target;
    } cases[] = {{3.0f, 2, Vec3(30, 0, 0)}, {7.0f, 1, Vec3(20, 0, 0)}};
    for (const Case& c : cases)
    {
        const uint32_t unit = Walker(Vec3(0, 0, 0));
        MovementComp& m = rig.Movement(unit);
        SetRoute(m,
                 {{Vec3(0, 0, 0), LANDING}, {Vec3(c.next, 0, 0), WALK}, {Vec3(20, 0, 0), WALK},
                  {Vec3(30, 0, 0), WALK}});
        m.m_jumping = true;
        Follow(unit, Vec3(0.5f, 0, 0));
        EXPECT_EQ(c.index, m.m_currentPathPoint) << c.next;
        EXPECT_EQ(c.target, m.m_targetPosition) << c.next;
        EXPECT_EQ(0u, m.m_types & FOLLOW) << c.next;
        EXPECT_TRUE(m.m_jumping) << c.next;
        EXPECT_EQ(Strings{Call("JumpLanded", unit)}, rig.Take()) << c.next;
    }
}

// A jump or a landing near the end of a route never reads past the route:
// the unit finishes it and arrives once.
TEST_F(PathFollowTest, ARouteEndingAtAJumpOrALandingIsFinished)
{
    const Vec3 untouched(99, 99, 99);
    struct Case
    {
        const char* name;
        std::vector<std::pair<Vec3, uint32_t>> route;
        uint16_t start;
        bool jumping;
        const char* first;
        uint16_t index;
        Vec3 target;
    };
    const Case cases[] = {
        {"landing last", {{Vec3(-8, 0, 0), WALK}, {Vec3(0, 0, 0), LANDING}}, 1, true, "JumpLanded", 2, Vec3(0, 0, 0)},
        {"landing and a near point", {{Vec3(0, 0, 0), LANDING}, {Vec3(2, 0, 0), WALK}}, 0, true, "JumpLanded", 2,
         Vec3(2, 0, 0)},
        {"landing and a far point", {{Vec3(0, 0, 0), LANDING}, {Vec3(8, 0, 0), WALK}}, 0, true, "JumpLanded", 1,
         Vec3(8, 0, 0)},
        {"jump last", {{Vec3(-8, 0, 0), WALK}, {Vec3(0, 0, 0), JUMP}}, 1, false, nullptr, 2, untouched},
        {"jump over without its landing",
         {{Vec3(-2, 0, 0), WALK}, {Vec3(1, 0, 0), JUMP_OVER}, {Vec3(3, 0, 5), JUMP}}, 0, false, nullptr, 2,
         untouched},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Walker(Vec3(0, 0, 0));
        MovementComp& m = rig.Movement(unit);
        SetRoute(m, c.route, c.start);
        m.m_jumping = c.jumping;
        m.m_targetPosition = untouched;
        Follow(unit, Vec3(0, 0, 0));
        EXPECT_EQ(c.first != nullptr ? Strings{Call(c.first, unit)} : Strings{}, rig.Take()) << c.name;
        EXPECT_EQ(c.index, m.m_currentPathPoint) << c.name;
        EXPECT_EQ(c.target, m.m_targetPosition) << c.name;

        // The script gives a landed unit back; it walks to the end and arrives.
        if (c.jumping)
            Tarvik::FinishUnitJump(rig.world.get(), unit);
        Vec3 at(0, 0, 0);
        for (int frame = 0; frame < 4 && (m.m_types & FOLLOW) != 0; ++frame)
        {
            if (m.m_currentPathPoint < m.m_pathPoints.size())
                at = m.m_pathPoints[m.m_currentPathPoint].m_position;
            Follow(unit, at);
        }
        EXPECT_EQ(0u, m.m_types & FOLLOW) << c.name;
        EXPECT_EQ(Strings{Call("Arrived", unit)}, rig.Take()) << c.name;
        EXPECT_FALSE(m.m_jumping) << c.name;
    }
}

TEST_F(PathFollowTest, JumpStartAimsAtTheRoutesLastPointWhenTheRouteEndsSooner)
{
    const uint32_t unit = Walker(Vec3(0, 0, 0));
    MovementComp& m = rig.Movement(unit);
    SetRoute(m, {{Vec3(0, 0, 0), WALK}, {Vec3(2, 0, 0), JUMP}, {Vec3(6, 0, 2), LANDING}}, 1);
    m.m_jumping = true;
    Tarvik::StartUnitJump(rig.world.get(), unit);
    EXPECT_EQ(Vec3(6, 0, 2), m.m_targetPosition);

    // Not jumping: back on the path at the unit's own speed, still turning.
    m.m_jumping = false;
    m.m_types = MovementComp::MOVE_ROTATE_TO_TARGET;
    m.m_speed = 4.0f;
    m.m_currentSpeed = 3.0f;
    m.m_updateOrientation = true;
    Tarvik::StartUnitJump(rig.world.get(), unit);
    EXPECT_EQ(MovementComp::MOVE_ROTATE_TO_TARGET | FOLLOW, m.m_types);
    EXPECT_EQ(4.0f, m.m_speed);
    EXPECT_EQ(3.0f, m.m_currentSpeed);
    EXPECT_TRUE(m.m_updateOrientation);
}

// Jump start, the script's JumpStart, the landing, the script's
// JumpFinished, the end of the route.
TEST_F(PathFollowTest, AJumpHandsTheUnitToItsScriptAndBack)
{
    const uint32_t unit = Walker(Vec3(0, 0, 0));
    MovementComp& m = rig.Movement(unit);
    SetRoute(m, {{Vec3(2, 0, 0), WALK}, {Vec3(6, 0, 0), JUMP}, {Vec3(12, 0, 0), LANDING}, {Vec3(30, 0, 0), WALK}});
    m.m_types |= MovementComp::MOVE_FLOOR_CHECK;
    m.m_velocity = Vec3(4, 0, 0);

    Follow(unit, Vec3(0, 0, 0));
    EXPECT_EQ(Strings{Call("JumpReady", unit)}, rig.Take());
    EXPECT_TRUE(m.m_jumping);
    EXPECT_EQ(1u, m.m_currentPathPoint);
    EXPECT_EQ(MovementComp::MOVE_FLOOR_CHECK | MovementComp::MOVE_ROTATE_TO_TARGET, m.m_types);
    EXPECT_EQ(Vec3(12, 0, 0), m.m_targetPosition);
    EXPECT_EQ(Vec3(0, 0, 0), m.m_velocity);

    Tarvik::StartUnitJump(rig.world.get(), unit);
    EXPECT_EQ(MovementComp::MOVE_FLOOR_CHECK | FOLLOW, m.m_types);
    EXPECT_EQ(10.0f, m.m_speed);
    EXPECT_EQ(10.0f, m.m_currentSpeed);
    EXPECT_FALSE(m.m_updateOrientation);
    EXPECT_EQ(Vec3(30, 0, 0), m.m_targetPosition);

    // Within 6 of the take-off while jumping: on to the landing.
    Follow(unit, Vec3(5, 0, 0));
    EXPECT_EQ(2u, m.m_currentPathPoint);
    Follow(unit, Vec3(11.5f, 0, 0));
    EXPECT_EQ(Strings{Call("JumpLanded", unit)}, rig.Take());
    EXPECT_EQ(3u, m.m_currentPathPoint);

    m.m_curveParameter = 0.25f;
    Tarvik::FinishUnitJump(rig.world.get(), unit);
    EXPECT_FALSE(m.m_jumping);
    EXPECT_TRUE(m.m_updateOrientation);
    EXPECT_EQ(4.0f, m.m_speed);
    EXPECT_EQ(4.0f, m.m_currentSpeed);
    EXPECT_EQ(1.0f, m.m_curveParameter);
    EXPECT_EQ(Vec3(30, 0, 0), m.m_currentTarget);
    EXPECT_EQ(FOLLOW, m.m_types & FOLLOW);

    Follow(unit, Vec3(29, 0, 0));
    Follow(unit, Vec3(29, 0, 0));
    EXPECT_EQ(Strings{Call("Arrived", unit)}, rig.Take());
}

// A jumping unit turns no tighter than its landing's radius: flying by a
// point it seeks a little off, it must still go on to its landing, and soon
// (long before a held flight is set down).
TEST_F(PathFollowTest, AJumpingUnitThatFliesByAPointItSeeksGoesOnAndLands)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<Vec3, uint32_t>> route;
        bool curves;
        uint16_t index;
        Vec3 at;
        Vec3 landing;
    };
    const Case cases[] = {
        // The curve's point halfway from the take-off to the landing is
        // (0, 0, 4); the landing stays more than 3 off while the unit circles.
        {"a point of its curve",
         {{Vec3(-20, 0, 0), WALK},
          {Vec3(-10, 0, 0), WALK},
          {Vec3(-4, 0, 8), JUMP},
          {Vec3(4, 0, 0), LANDING},
          {Vec3(30, 0, 0), WALK}},
         true,
         3,
         Vec3(1.2f, 0, 4),
         Vec3(4, 0, 0)},
        // The landing within 6: the take-off must be passed within 0.5.
        {"its take-off, the landing near",
         {{Vec3(0, 0, 3), JUMP}, {Vec3(3, 0, 0), LANDING}, {Vec3(20, 0, 0), WALK}},
         false,
         0,
         Vec3(-1.2f, 0, 3),
         Vec3(3, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t unit = Walker(c.at);
        MovementComp& m = rig.Movement(unit);
        SetRoute(m, c.route, c.index);
        if (c.curves)
        {
            Varn::Math::Bezier curve;
            for (size_t i = 0; i + 1 < c.route.size(); ++i)
                curve.AddCurve(c.route[i].first, c.route[i].first, c.route[i + 1].first,
                               c.route[i + 1].first);
            m.m_pathCurve = curve;
            m.m_curveParameter = 0.5f;
            m.UpdateTargetOnPath();
        }
        // In flight, going sideways past the point it seeks.
        m.m_jumping = true;
        Tarvik::StartUnitJump(rig.world.get(), unit);
        m.m_velocity = Vec3(0, 10, 0);
        rig.moves->AddUnit(unit);
        int landedAt = -1;
        Vec3 landedOn;
        rig.scripts->hook = [&](const std::string& name, uint32_t entity)
        {
            if (name != "JumpLanded" || entity != unit)
                return;
            landedOn = rig.NodeOf(unit)->GetPosition();
            Tarvik::FinishUnitJump(rig.world.get(), entity);
        };
        Strings calls;
        const float dt = 1.0f / 30.0f;
        for (int frame = 0; frame < 300 && calls.size() < 2; ++frame)
        {
            rig.moves->Update(dt, dt, 0);
            for (const std::string& call : rig.Take())
            {
                calls.push_back(call);
                if (call == Call("JumpLanded", unit))
                    landedAt = frame;
            }
        }
        rig.scripts->hook = nullptr;
        EXPECT_EQ((Strings{Call("JumpLanded", unit), Call("Arrived", unit)}), calls);
        EXPECT_GE(landedAt, 0);
        EXPECT_LT(landedAt, 30) << "the flight was held, not landed";
        EXPECT_LT((landedOn - c.landing).Length(), 1.0f);
        EXPECT_FALSE(m.m_jumping);
        rig.world->DestroyEntity(Varn::Entity(unit));
    }
}

// A unit turns no tighter than its seek lets it: a point of the small radius
// (a take-off, a crawl's ends) that comes up beside it, within that turn, is
// one it would circle for good; it counts as reached.
TEST_F(PathFollowTest, AUnitThatComesUpBesideASmallRadiusPointDoesNotCircleIt)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<Vec3, uint32_t>> route;
        Vec3 at;
        Vec3 velocity;
        const char* told;
    };
    const Case cases[] = {
        // The apex more than 10 on: a point behind the unit is not passed by
        // the way's own rule, so only its turn can take it there.
        {"a take-off, its apex far",
         {{Vec3(-10, 0, 0), WALK},
          {Vec3(0, 0, 0), JUMP_OVER},
          {Vec3(10, 0, 8), JUMP},
          {Vec3(20, 0, 8), LANDING},
          {Vec3(40, 0, 8), WALK}},
         Vec3(-0.3f, 1.0f, 0),
         Vec3(4, 0, 0),
         "JumpReady"},
        {"a take-off on its left, coming up across the way",
         {{Vec3(-10, 0, 0), WALK},
          {Vec3(0, 0, 0), JUMP_OVER},
          {Vec3(10, 0, 8), JUMP},
          {Vec3(20, 0, 8), LANDING},
          {Vec3(40, 0, 8), WALK}},
         Vec3(0.9f, 0.3f, 0),
         Vec3(0, 4, 0),
         "JumpReady"},
        {"a crawl's end",
         {{Vec3(-10, 0, 0), WALK}, {Vec3(0, 0, 0), CRAWL_END}, {Vec3(30, 0, 0), WALK}},
         Vec3(-0.3f, 1.0f, 0),
         Vec3(4, 0, 0),
         "Arrived"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t unit = Walker(c.at);
        MovementComp& m = rig.Movement(unit);
        SetRoute(m, c.route, 1);
        m.m_velocity = c.velocity;
        rig.NodeOf(unit)->SetOrientation(Varn::Math::LookRotation(c.velocity));
        rig.moves->AddUnit(unit);
        Strings calls;
        const float dt = 1.0f / 30.0f;
        for (int frame = 0; frame < 900 && calls.empty(); ++frame)
        {
            rig.moves->Update(dt, dt, 0);
            for (const std::string& call : rig.Take())
                calls.push_back(call);
        }
        EXPECT_EQ(Strings{Call(c.told, unit)}, calls)
            << "still " << (rig.NodeOf(unit)->GetPosition() - c.route[1].first).Length()
            << " off the point after 30 s";
        EXPECT_GE(m.m_currentPathPoint, 2u);
        rig.world->DestroyEntity(Varn::Entity(unit));
    }
}

TEST_F(PathFollowTest, AJumpOverAnObstacleAimsAtTheLandingTwoPointsOn)
{
    const uint32_t unit = Walker(Vec3(0, 0, 0));
    MovementComp& m = rig.Movement(unit);
    SetRoute(m, {{Vec3(1, 0, 0), WALK},
                 {Vec3(3, 0, 0), JUMP_OVER},
                 {Vec3(8, 0, 3), JUMP},
                 {Vec3(13, 0, 0), LANDING},
                 {Vec3(40, 0, 0), WALK}});
    Follow(unit, Vec3(0, 0, 0));
    EXPECT_EQ(Strings{Call("JumpReady", unit)}, rig.Take());
    EXPECT_TRUE(m.m_jumping);
    EXPECT_EQ(Vec3(13, 0, 0), m.m_targetPosition);
    EXPECT_EQ(MovementComp::MOVE_ROTATE_TO_TARGET, m.m_types);
    // The walk went on past the take-off (within the jump's radius of 6) to the apex.
    EXPECT_EQ(2u, m.m_currentPathPoint);
}

TEST_F(PathFollowTest, ACrawlIsToldToTheFormationMembersBehindTheLeaderOrToTheUnitAlone)
{
    const bool ownsDb = Tarvik::FormationDb::GetInstance() == nullptr;
    Tarvik::FormationDb::CreateInstance()->Add(Varn::MakeShared<Tarvik::FormationDef>(
        Varn::UtfString("trio"),
        Varn::Vector<Varn::Math::Vector2<float>>{{0, 0}, {-2, 1}, {-2, -1}}));
    Tarvik::FormationData formations;
    const uint32_t leader = Walker(Vec3(0, 0, 0));
    const uint32_t second = Walker(Vec3(-2, 2, 0));
    const uint32_t third = Walker(Vec3(-2, -2, 0));
    const uint32_t alone = Walker(Vec3(0, 50, 0));
    const Varn::UtfString name("crawlers");
    formations.CreateFormation(name, Varn::UtfString("trio"), leader, Varn::Entity::INVALID_ID,
                               Tarvik::Formation::KIND_GROUND);
    formations.AddToFormation(name, second, 1);
    formations.AddToFormation(name, third, 2);
    rig.Send(new Tarvik::RegisterFormationsMsg(&formations));

    const auto route = [](float y) -> std::vector<std::pair<Vec3, uint32_t>> {
        return {{Vec3(3, y, 0), CRAWL_START}, {Vec3(20, y, 0), CRAWL_END}, {Vec3(40, y, 0), WALK}};
    };
    SetRoute(rig.Movement(leader), route(0));
    SetRoute(rig.Movement(alone), route(50));

    // Within 6 of the crawl start; then on it.
    Follow(leader, Vec3(0, 0, 0));
    Follow(alone, Vec3(0, 50, 0));
    EXPECT_EQ((Strings{Call("CrawlStart", second), Call("CrawlStart", third), Call("CrawlStart", alone)}),
              rig.Take());
    for (const uint32_t unit : {leader, second, third, alone})
        EXPECT_TRUE(rig.Movement(unit).m_crawling) << unit;
    Follow(leader, Vec3(3, 0, 0));
    Follow(alone, Vec3(3, 50, 0));
    EXPECT_EQ(Strings{}, rig.Take());
    EXPECT_EQ(1u, rig.Movement(leader).m_currentPathPoint);

    // Within 1 of the crawl end.
    Follow(leader, Vec3(19.5f, 0, 0));
    Follow(alone, Vec3(19.5f, 50, 0));
    EXPECT_EQ((Strings{Call("CrawlEnd", second), Call("CrawlEnd", third), Call("CrawlEnd", alone)}), rig.Take());
    for (const uint32_t unit : {leader, second, third, alone})
        EXPECT_FALSE(rig.Movement(unit).m_crawling) << unit;

    rig.Send(new Tarvik::RegisterFormationsMsg(nullptr));
    if (ownsDb)
        Tarvik::FormationDb::DestroyInstance();
}

TEST_F(PathFollowTest, AlongACurveTheTargetSlidesByTheStepOfTheUnitsWay)
{
    struct Case
    {
        uint32_t types;
        bool jumping;
        float parameter;
    } cases[] = {{0, false, 0.15f}, {MovementComp::MOVE_JUMP, false, 0.3f}, {MovementComp::MOVE_JUMP, true, 0.6f}};
    for (const Case& c : cases)
    {
        const uint32_t unit = Walker(Vec3(0, 0, 0));
        MovementComp& m = rig.Movement(unit);
        for (int i = 0; i < 4; ++i)
        {
            const float x = 30.0f + 10.0f * static_cast<float>(i);
            m.m_pathCurve.AddCurve(Vec3(x, 0, 0), Vec3(x + 10.0f / 3.0f, 0, 0), Vec3(x + 10, 0, 0),
                                   Vec3(x + 20.0f / 3.0f, 0, 0));
        }
        SetRoute(m, {{Vec3(0, 0, 0), WALK}, {Vec3(10, 0, 0), WALK}, {Vec3(40, 0, 0), WALK}, {Vec3(60, 0, 0), WALK}},
                 2);
        m.m_types |= c.types;
        m.m_jumping = c.jumping;
        m.m_curveParameter = 0.1f;
        m.m_currentTarget = Vec3(1, 0, 0);
        Follow(unit, Vec3(0, 0, 0));
        EXPECT_NEAR(c.parameter, m.m_curveParameter, 1e-6f) << c.types << " " << c.jumping;
        EXPECT_EQ(2u, m.m_currentPathPoint);
        EXPECT_NEAR(40.0f + 10.0f * c.parameter, m.m_currentTarget.x, 1e-3f);
    }
}

TEST_F(PathFollowTest, BezierFlightMeasuresItsCurveFromTheUnitAndEndsPastIt)
{
    struct Case
    {
        float start;
        float length;
    } cases[] = {{0.0f, 10.0f}, {-5.0f, 15.0f}};
    for (const Case& c : cases)
    {
        const uint32_t unit = rig.Unit(Vec3(c.start, 0, 0), "air_unit");
        MovementComp& m = rig.Movement(unit);
        m.m_pathCurve.AddCurve(Vec3(0, 0, 0), Vec3(10.0f / 3.0f, 0, 0), Vec3(10, 0, 0), Vec3(20.0f / 3.0f, 0, 0));
        m.m_types = MovementComp::MOVE_FOLLOW_BEZIER;
        m.m_currentSpeed = 2.0f;
        m.m_velocity = Vec3(1, 1, 0);
        Tarvik::MoveSystem::UnitFrame frame = rig.Frame(unit, 0.5f);
        rig.moves->FollowBezier(frame);
        EXPECT_NEAR(c.length, m.m_curveLength, 1e-3f);
        EXPECT_NEAR(1.0f, m.m_curveParameter, 1e-6f);
        EXPECT_EQ(Vec3(0, 0, 0), m.m_velocity);
        // Towards the point at a tenth of the curve's whole length.
        EXPECT_NEAR(2.0f, m.m_steeringForce.x, 1e-5f);
        EXPECT_NEAR(0.0f, m.m_steeringForce.y, 1e-6f);

        m.m_curveParameter = c.length + 0.01f;
        rig.moves->FollowBezier(frame);
        EXPECT_EQ(0u, m.m_types);
        EXPECT_EQ(Vec3(0, 0, 0), m.m_steeringForce);
    }
    // Nothing to fly: the flight ends at once.
    const uint32_t bare = rig.Unit(Vec3(0, 0, 0), "air_unit");
    rig.Movement(bare).m_types = MovementComp::MOVE_FOLLOW_BEZIER;
    Tarvik::MoveSystem::UnitFrame frame = rig.Frame(bare);
    rig.moves->FollowBezier(frame);
    EXPECT_EQ(0u, rig.Movement(bare).m_types);
}

TEST_F(PathFollowTest, StartMoveGivesTheUnitItsBlueprintsMovementAndMovesIt)
{
    const uint32_t unit = rig.Unit(Vec3(0, 0, 0));
    rig.world->GetEntitiesState()->GetOrAdd<Varn::BlueprintComp>(Varn::Entity(unit))->m_blueprint =
        Varn::UtfString("units/test/walker");
    rig.Movement(unit).m_speed = 1.0f;
    Tarvik::StartUnitMove(rig.world.get(), unit);
    EXPECT_EQ(4.0f, rig.Movement(unit).m_speed);
    EXPECT_EQ(10.0f, rig.Movement(unit).m_jumpSpeed);
    EXPECT_TRUE(rig.moves->HasUnit(unit));

    // Without a blueprint there is nothing to start.
    const uint32_t bare = rig.Unit(Vec3(0, 0, 0));
    Tarvik::StartUnitMove(rig.world.get(), bare);
    EXPECT_FALSE(rig.moves->HasUnit(bare));
}

// The ledge level: a unit walks up to the foot of the ledge, jumps onto it
// and walks on to the end of its route, its script taking over at the jump
// as a unit script does.
class PathFollowLedgeTest : public NavLevel::NavLevelFixture
{
protected:
    void SetUp() override
    {
        NavLevel::NavLevelFixture::SetUp();
        m_rig.reset(new MoveRig::Rig());
        // The level's boxes go into the game world's physics.
        physics = m_rig->world->GetPhysics();
        Ledge(4.0f);
    }
    void TearDown() override
    {
        physics = nullptr;
        m_rig.reset();
        NavLevel::NavLevelFixture::TearDown();
    }

    std::unique_ptr<MoveRig::Rig> m_rig;
};

TEST_F(PathFollowLedgeTest, AUnitWalksItsRouteOverTheLedgeAndArrivesOnce)
{
    MoveRig::Rig& rig = *m_rig;
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*rig.maker.GetBlueprints(),
                                            "EntityBlueprint\n{\n\tname \"units/test/walker\"\n"
                                            "\tMovementComp\n\t{\n\t\tspeed \"4\"\n\t\tcurrent_speed \"4\"\n\t}\n}\n"));
    const uint32_t unit = rig.Unit(Vec3(36, 10, 0));
    rig.world->GetEntitiesState()->GetOrAdd<Varn::BlueprintComp>(Varn::Entity(unit))->m_blueprint =
        Varn::UtfString("units/test/walker");
    MovementComp& m = rig.Movement(unit);
    m.m_speed = 4.0f;
    m.m_currentSpeed = 4.0f;
    m.m_jumpSpeed = 10.0f;
    m.m_types = MovementComp::MOVE_FLOOR_CHECK;
    SetRoute(m, {{Vec3(30, 10, 0), WALK},
                 {Vec3(26, 10, 0), WALK},
                 {Vec3(22, 10, 0), JUMP},
                 {Vec3(16, 10, 4), LANDING},
                 {Vec3(6, 10, 4), WALK}});
    rig.moves->AddUnit(unit);
    rig.scripts->hook = [&rig](const std::string& name, uint32_t entity)
    {
        if (name == "JumpReady")
            Tarvik::StartUnitJump(rig.world.get(), entity);
        else if (name == "JumpLanded")
            Tarvik::FinishUnitJump(rig.world.get(), entity);
    };

    Strings calls;
    int arrivedAt = -1;
    const float dt = 1.0f / 30.0f;
    for (int frame = 0; frame < 450 && arrivedAt < 0; ++frame)
    {
        rig.moves->Update(dt, dt, 0);
        for (const std::string& call : rig.Take())
        {
            calls.push_back(call);
            if (call == Call("Arrived", unit))
                arrivedAt = frame;
        }
    }
    ASSERT_GE(arrivedAt, 0) << "the unit never arrived";
    // A while longer: nothing more is reported.
    for (int frame = 0; frame < 60; ++frame)
    {
        rig.moves->Update(dt, dt, 0);
        for (const std::string& call : rig.Take())
            calls.push_back(call);
    }
    // The jump start turns the unit to its take-off point; facing it, the
    // turn ends once.
    EXPECT_EQ((Strings{Call("JumpReady", unit), Call("RotateToTargetEnd", unit), Call("JumpLanded", unit),
                       Call("Arrived", unit)}),
              calls);
    const Vec3 at = rig.NodeOf(unit)->GetPosition();
    EXPECT_NEAR(4.0f, at.z, 0.75f);
    EXPECT_LT((at - Vec3(6, 10, 4)).Length(), 4.5f);
    EXPECT_FALSE(m.m_jumping);
    EXPECT_EQ(4.0f, m.m_speed);
}
} // namespace
