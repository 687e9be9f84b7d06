// labels: unit
// Spots at the core and on the map: the rings searched and the candidate
// chosen, giving up without reserving anything, spots beside the way on
// alternating sides, the weapon-range window of a target, requests served
// for the formation's leader, markers shown and hidden, spots released with
// their unit, and the Lua move service's requests.
#include "tarvik/SpotWorldSupport.h"
#include "varn/entity/component/GameComponents.h"

#include "support/LogCapture.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/RenderableDescComp.h"

#include <cmath>
#include <string>

namespace
{
using SpotTest::Vec3;
using Tarvik::MovementComp;
using Tarvik::PathPlannerSystem;

constexpr uint32_t NONE = 0xFFFFFFFFu;
const Vec3 CORE(40, 24, 0);

float Heading(const Vec3& v)
{
    return std::atan2(v.y, v.x);
}

// The angle between two directions about z, in degrees.
float DegreesBetween(const Vec3& a, const Vec3& b)
{
    float d = Heading(a) - Heading(b);
    while (d > 3.14159265f)
        d -= 6.2831853f;
    while (d < -3.14159265f)
        d += 6.2831853f;
    return std::fabs(d) * 57.2957795f;
}

float Flat(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

class UnitSpotTest : public SpotTest::SpotWorld
{
protected:
    PathPlannerSystem::UnitSpots& Core() { return m_planner->GetSpotUnits(); }
    PathPlannerSystem::UnitSpots& Map() { return m_planner->GetArtillerySpotUnits(); }
    // The 19 candidates of a ring for the random offset the seed gives.
    static std::vector<Vec3> Ring(uint32_t seed, const Vec3& centre, float radius)
    {
        Varn::Random::GetEngine().seed(seed);
        const float offset = Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
        Varn::Random::GetEngine().seed(seed);
        std::vector<Vec3> ring;
        for (int32_t k = 1; k <= 19; ++k)
        {
            const float a = offset + 0.314f * static_cast<float>(k);
            ring.push_back(centre + Vec3(std::cos(a), std::sin(a), 0.0f) * radius);
        }
        return ring;
    }
};

TEST_F(UnitSpotTest, CoreRingsGrowByTheirNumberAndTheSearchGivesUpAfterTheTenth)
{
    // Rings 20, 21, 23, 26, 30, 35, 41, 48, 56, 65 (from 38 for units larger
    // than 8); a candidate keeps the clearance + 20 from the core point and
    // the clearance sums from other spots (here one spot of radius x on the
    // core point itself).
    struct Case
    {
        int32_t size;
        float blocker;
        float ring;
    };
    const Case cases[] = {{4, -1, 26}, {4, 25, 30}, {4, 40, 48}, {4, 60, 65}, {4, 62, 0},
                          {9, -1, 38}, {9, 40, 53}, {12, -1, 38}, {12, 60, 74}, {12, 80, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " blocker " << c.blocker);
        Core().clear();
        if (c.blocker >= 0)
            Core().push_back({CORE, c.blocker, 999, -1});
        const uint32_t unit = Unit(CORE + Vec3(0, 30, 0), c.size);
        const float clearance = static_cast<float>(std::min(std::max(c.size, 3), 10));
        Vec3 spot(-1, -1, -1);
        const bool found = m_planner->FindSpotAtCore(CORE, clearance, unit, CORE + Vec3(0, 30, 0), c.size, spot);
        const size_t before = c.blocker >= 0 ? 1 : 0;
        if (c.ring == 0)
        {
            EXPECT_FALSE(found);
            EXPECT_EQ(before, Core().size());
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_NEAR(c.ring, Flat(spot - CORE), 1e-3f);
        ASSERT_EQ(before + 1, Core().size());
        EXPECT_EQ(unit, Core().back().unit);
        EXPECT_FLOAT_EQ(clearance, Core().back().radius);
        EXPECT_EQ(-1, Core().back().marker);
    }
}

TEST_F(UnitSpotTest, TheCandidateFarthestFromTheUnitWinsButLargeUnitsTakeTheFirst)
{
    const Vec3 from = CORE + Vec3(100, 0, 0);
    for (const uint32_t seed : {3u, 11u, 29u})
    {
        SCOPED_TRACE(seed);
        Core().clear();
        const std::vector<Vec3> ring = Ring(seed, CORE, 26);
        size_t farthest = 0;
        for (size_t k = 1; k < ring.size(); ++k)
            if ((ring[k] - from).Length() > (ring[farthest] - from).Length())
                farthest = k;
        Vec3 spot;
        ASSERT_TRUE(m_planner->FindSpotAtCore(CORE, 4, Unit(from, 4), from, 4, spot));
        EXPECT_NEAR(ring[farthest].x, spot.x, 1e-3f);
        EXPECT_NEAR(ring[farthest].y, spot.y, 1e-3f);

        const std::vector<Vec3> large = Ring(seed, CORE, 38);
        ASSERT_TRUE(m_planner->FindSpotAtCore(CORE, 10, Unit(from, 10), from, 10, spot));
        EXPECT_NEAR(large.front().x, spot.x, 1e-3f);
        EXPECT_NEAR(large.front().y, spot.y, 1e-3f);
    }
}

TEST_F(UnitSpotTest, AFastUnitTakesNoCoreSpotWithinFifteenDegreesOfItsWay)
{
    // Standing far behind, the farthest candidates lie straight ahead (+x).
    const Vec3 from = CORE - Vec3(100, 0, 0);
    bool slowAhead = false;
    for (uint32_t seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE(seed);
        for (const float speed : {5.0f, 1.0f})
        {
            Core().clear();
            const uint32_t unit = Unit(from, 4);
            Movement(unit).m_velocity = Vec3(speed, 0, 0);
            Varn::Random::GetEngine().seed(seed);
            Vec3 spot;
            ASSERT_TRUE(m_planner->FindSpotAtCore(CORE, 4, unit, from, 4, spot));
            const float off = DegreesBetween(spot - CORE, Vec3(1, 0, 0));
            if (speed > 2.0f)
                EXPECT_GE(off, 15.0f);
            else
                slowAhead = slowAhead || off < 15.0f;
        }
    }
    EXPECT_TRUE(slowAhead);
}

TEST_F(UnitSpotTest, TheLeaderTakesACoreSpotForAMemberOnceAndLeavesItsPath)
{
    const uint32_t leader = Unit(CORE + Vec3(0, 30, 0));
    const uint32_t member = Unit(CORE + Vec3(4, 30, 0));
    Movement(member).m_formationLeader = leader;
    SetPath(leader, {CORE + Vec3(0, 40, 0), CORE});
    m_registry.AddPath(Varn::UtfString("wave"), 1, 2, {}, {4}, 0, false, 2, Varn::UtfString("w"));
    m_registry.AddUnitToPath(Varn::UtfString("wave"), leader);
    Take(Tarvik::PATH_UNIT_CHANNEL);

    Send(new Tarvik::FindSpotAtCoreMsg(member));
    ASSERT_EQ(1u, Core().size());
    EXPECT_EQ(leader, Core()[0].unit);
    const MovementComp& m = Movement(leader);
    EXPECT_EQ(MovementComp::MOVE_LOOK_FOR_SPOT | 0x248u, m.m_types);
    EXPECT_FLOAT_EQ(10.0f, m.m_separationWeight);
    EXPECT_FLOAT_EQ(0.1f, m.m_angleTurnRate);
    EXPECT_FLOAT_EQ(0.5f, m.m_angleTurnRateToleration);
    EXPECT_FLOAT_EQ(Core()[0].position.x, m.m_targetPosition.x);
    EXPECT_FLOAT_EQ(Core()[0].position.y, m.m_targetPosition.y);
    EXPECT_EQ((std::vector<uint32_t>{::HashString("wave"), 3, leader}), Take(Tarvik::PATH_UNIT_CHANNEL));
    EXPECT_EQ(MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_LOOK_FOR_SPOT, Movement(member).m_types);

    // Held already: nothing more.
    Send(new Tarvik::FindSpotAtCoreMsg(leader));
    EXPECT_EQ(1u, Core().size());
    EXPECT_TRUE(Take(Tarvik::PATH_UNIT_CHANNEL).empty());
}

TEST_F(UnitSpotTest, WithoutAFreeCoreSpotNothingIsReservedAndTheUnitKeepsItsPath)
{
    // One spot of radius 62 on the core point closes all ten rings.
    Core().push_back({CORE, 62.0f, 999, -1});
    const uint32_t unit = Unit(CORE + Vec3(0, 30, 0), 4);
    SetPath(unit, {CORE + Vec3(0, 40, 0), CORE});
    Movement(unit).m_targetPosition = CORE + Vec3(0, 40, 0);
    Take(Tarvik::PATH_UNIT_CHANNEL);
    LogCapture log;
    Send(new Tarvik::FindSpotAtCoreMsg(unit));
    EXPECT_NE(std::string::npos, log.Take().find("SHould not happen"));
    EXPECT_EQ(1u, Core().size());
    EXPECT_EQ(MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_LOOK_FOR_SPOT, Movement(unit).m_types);
    EXPECT_FLOAT_EQ(64.0f, Movement(unit).m_targetPosition.y);
    EXPECT_TRUE(Take(Tarvik::PATH_UNIT_CHANNEL).empty());
}

TEST_F(UnitSpotTest, MapSpotsWithADistanceLieBesideTheWayOnAlternatingSides)
{
    Ground();
    const Vec3 at(30, 24, 0);
    const uint32_t unit = Unit(at, 4);
    Movement(unit).m_velocity = Vec3(3, 0, 0);
    const Vec3 left(0.70710678f, 0.70710678f, 0);
    const Vec3 right(0.70710678f, -0.70710678f, 0);
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        Vec3 spot;
        ASSERT_TRUE(m_planner->FindSpotOnMap(at, 4, unit, at, 4, 10, spot, NONE));
        EXPECT_EQ(i + 1, m_planner->GetSpotCounter());
        ASSERT_EQ(i + 1, Map().size());
        // New spots go to the front.
        EXPECT_FLOAT_EQ(spot.x, Map().front().position.x);
        const Vec3 way = spot - at;
        EXPECT_LE(DegreesBetween(way, i % 2 == 0 ? left : right), 0.3f * 57.2957795f + 0.01f);
        EXPECT_GE(Flat(way), 16.0f - 1e-3f);
        for (size_t k = 1; k < Map().size(); ++k)
            EXPECT_GE((Map()[k].position - spot).Length(), 8.0f);
    }
}

TEST_F(UnitSpotTest, WithoutADistanceAMapSpotLiesAheadOnTheRingOfSix)
{
    Ground();
    const Vec3 at(30, 24, 0);
    const uint32_t unit = Unit(at, 4);
    Movement(unit).m_velocity = Vec3(0, -2, 0);
    for (uint32_t seed = 1; seed <= 4; ++seed)
    {
        SCOPED_TRACE(seed);
        Map().clear();
        Varn::Random::GetEngine().seed(seed);
        Vec3 spot;
        ASSERT_TRUE(m_planner->FindSpotOnMap(at, 4, unit, at, 4, 0, spot, NONE));
        EXPECT_NEAR(6.0f, Flat(spot - at), 1e-3f);
        EXPECT_LE(spot.y, at.y + 1e-4f);
        EXPECT_NEAR(0.0f, spot.z, 1.0f);
        EXPECT_EQ(-1, Map().front().marker);
    }
}

TEST_F(UnitSpotTest, AMapSpotNeedsGroundAFreeNodeAndAClearWay)
{
    const Vec3 at(30, 24, 0);
    const uint32_t unit = Unit(at, 4);
    Movement(unit).m_velocity = Vec3(3, 0, 0);
    const auto search = [&]
    {
        Map().clear();
        Vec3 spot;
        return m_planner->FindSpotOnMap(at, 4, unit, at, 4, 0, spot, NONE);
    };
    EXPECT_FALSE(search()) << "no ground";
    Ground();
    EXPECT_TRUE(search());

    for (const uint16_t flag : {0x2, 0x10, 0x20})
    {
        for (int32_t n = 0; n < Graph().GetNodeCount(); ++n)
            Graph().GetNode(n).m_flags = static_cast<uint16_t>(4 | flag);
        EXPECT_FALSE(search()) << "node flag " << flag;
    }
    for (int32_t n = 0; n < Graph().GetNodeCount(); ++n)
        Graph().GetNode(n).m_flags = 0x8;
    EXPECT_TRUE(search()) << "other flags are fine";

    // Every way out starts inside a destructible body.
    Box("destructible", at + Vec3(0, 0, 4), Vec3(3, 3, 3));
    EXPECT_FALSE(search()) << "blocked";
}

TEST_F(UnitSpotTest, AMapSpotWithATargetNeedsTheUnitWithinItsWeaponRangeWindow)
{
    Ground();
    // Ranges 10 to 50: the target must lie between 16 and 44 away.
    struct Case
    {
        float distance;
        bool found;
    };
    for (const Case c : {Case{30, true}, Case{15, false}, Case{45, false}})
    {
        SCOPED_TRACE(c.distance);
        Map().clear();
        m_listener->mapRequests.clear();
        const Vec3 at(20, 24, 0);
        const uint32_t unit = Unit(at, 4);
        Movement(unit).m_velocity = Vec3(3, 0, 0);
        Arm(unit, 10, 50);
        const uint32_t target = Make(at + Vec3(c.distance, 0, 0)).id;
        Send(new Tarvik::FindSpotOnMapMsg(unit, false, 10, target));
        if (c.found)
        {
            ASSERT_EQ(1u, Map().size());
            EXPECT_EQ(unit, Map()[0].unit);
            EXPECT_EQ(MovementComp::MOVE_LOOK_FOR_SPOT | 0x4248u, Movement(unit).m_types);
            EXPECT_FLOAT_EQ(11.0f, Movement(unit).m_separationWeight);
            EXPECT_FLOAT_EQ(Map()[0].position.x, Movement(unit).m_targetPosition.x);
            // The shooting-spot marker stands on the spot.
            ASSERT_TRUE(Alive(Map()[0].marker));
            Varn::Node* marker = m_world->GetNode(Varn::Entity(static_cast<uint32_t>(Map()[0].marker)));
            ASSERT_NE(nullptr, marker);
            EXPECT_FLOAT_EQ(Map()[0].position.x, marker->GetPosition().x);
            Deliver(0.2f);
            EXPECT_TRUE(m_listener->mapRequests.empty());
            continue;
        }
        EXPECT_TRUE(Map().empty());
        EXPECT_EQ(MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_LOOK_FOR_SPOT, Movement(unit).m_types);
        // Asked again a tenth of a second later (and again and again).
        const auto again = [&]
        {
            std::vector<Tarvik::FindSpotOnMapMsg> mine;
            for (const Tarvik::FindSpotOnMapMsg& request : m_listener->mapRequests)
                if (request.m_unitId == unit)
                    mine.push_back(request);
            m_listener->mapRequests.clear();
            return mine;
        };
        Deliver(0.05f);
        EXPECT_TRUE(again().empty());
        Deliver(0.06f);
        const std::vector<Tarvik::FindSpotOnMapMsg> requests = again();
        ASSERT_EQ(1u, requests.size());
        const Tarvik::FindSpotOnMapMsg& request = requests[0];
        EXPECT_FALSE(request.m_fromPathEnd);
        EXPECT_EQ(10, request.m_distance);
        EXPECT_EQ(target, request.m_targetId);
        Deliver(0.1f);
        EXPECT_EQ(1u, again().size());
    }
}

TEST_F(UnitSpotTest, AMapRequestIsServedForTheLeaderFromItsPathEndAndNeedsAPathEndOrATarget)
{
    Ground();
    const uint32_t leader = Unit(Vec3(20, 24, 0), 4);
    const uint32_t member = Unit(Vec3(16, 24, 0), 4);
    Movement(member).m_formationLeader = leader;
    Movement(leader).m_velocity = Vec3(3, 0, 0);
    const Vec3 end(50, 24, 0);
    SetPath(leader, {Vec3(20, 24, 0), end});

    // Neither from the path end nor with a target: ignored, never repeated.
    Send(new Tarvik::FindSpotOnMapMsg(member, false, 0, NONE));
    Deliver(0.2f);
    EXPECT_TRUE(Map().empty());
    EXPECT_TRUE(m_listener->mapRequests.empty());

    Send(new Tarvik::FindSpotOnMapMsg(member, true, 0, NONE));
    ASSERT_EQ(1u, Map().size());
    EXPECT_EQ(leader, Map()[0].unit);
    EXPECT_NEAR(6.0f, Flat(Map()[0].position - end), 1e-3f);
    EXPECT_EQ(MovementComp::MOVE_LOOK_FOR_SPOT | 0x4248u, Movement(leader).m_types);
    EXPECT_EQ(MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_LOOK_FOR_SPOT, Movement(member).m_types);
    // The leader holds a spot: nothing more.
    Send(new Tarvik::FindSpotOnMapMsg(leader, true, 0, NONE));
    EXPECT_EQ(1u, Map().size());
}

TEST_F(UnitSpotTest, ShowingSpotsMarksEverySpotAndHidingDestroysTheMarkers)
{
    const uint32_t unit = Unit(CORE, 4);
    Core().push_back({CORE + Vec3(26, 0, 0), 4.0f, unit, -1});
    Map().push_back({Vec3(10, 10, 0), 6.0f, unit, -1});
    m_planner->QueueCommand(PathPlannerSystem::CMD_SHOW_SPOTS, true);
    m_planner->Update(0.0f, 0.0f, 0);
    EXPECT_TRUE(m_planner->GetShowSpots());
    struct Expect
    {
        int32_t marker;
        const char* colour;
        Vec3 at;
        float scale;
    };
    for (const Expect& e : {Expect{Core()[0].marker, "color/red", Core()[0].position, 2.0f},
                            Expect{Map()[0].marker, "color/green", Map()[0].position, 3.0f}})
    {
        SCOPED_TRACE(e.colour);
        ASSERT_TRUE(Alive(e.marker));
        const Varn::Entity marker(static_cast<uint32_t>(e.marker));
        const Varn::RenderableDescComp* desc = m_world->GetEntitiesState()->Get<Varn::RenderableDescComp>(marker);
        ASSERT_NE(nullptr, desc);
        EXPECT_EQ(Varn::IdString("meshes/misc/circle.mesh"), desc->m_mesh);
        EXPECT_EQ(Varn::IdString(e.colour), desc->m_material);
        const Varn::Math::Transform t = m_world->GetNode(marker)->GetTransform();
        EXPECT_FLOAT_EQ(e.at.x, t.position.x);
        EXPECT_FLOAT_EQ(e.at.z + 1.0f, t.position.z);
        EXPECT_FLOAT_EQ(e.scale, t.scale.x);
        EXPECT_FLOAT_EQ(0.2f, t.scale.z);
    }
    // Shown again: the markers stay, none is added.
    const int32_t shown = Core()[0].marker;
    m_planner->OnShowSpotsCommand(true);
    EXPECT_EQ(shown, Core()[0].marker);

    m_planner->QueueCommand(PathPlannerSystem::CMD_SHOW_SPOTS, false);
    m_planner->Update(0.0f, 0.0f, 0);
    EXPECT_FALSE(Alive(shown));
    EXPECT_EQ(-1, Core()[0].marker);
    EXPECT_EQ(-1, Map()[0].marker);

    // Found while shown: marked at once.
    m_planner->OnShowSpotsCommand(true);
    Vec3 spot;
    ASSERT_TRUE(m_planner->FindSpotAtCore(CORE, 4, unit, CORE, 4, spot));
    EXPECT_TRUE(Alive(Core().back().marker));
}

TEST_F(UnitSpotTest, SpotsOfUnitsWithoutMovementGoWithTheirMarkersAndLeavingAPathIsAnnounced)
{
    const uint32_t kept = Unit(CORE, 4);
    const uint32_t gone = Unit(CORE + Vec3(0, 8, 0), 4);
    const int32_t keptMarker = static_cast<int32_t>(Make(CORE).id);
    const int32_t goneMarker = static_cast<int32_t>(Make(CORE).id);
    Core().push_back({CORE, 4.0f, gone, goneMarker});
    Core().push_back({CORE, 4.0f, kept, keptMarker});
    Map().push_back({CORE, 4.0f, gone, -1});
    m_world->GetEntitiesState()->RemoveComponent(Varn::Entity(gone), VarnTest::IndexOf<MovementComp>());
    m_planner->Update(0.0f, 0.0f, 0);
    ASSERT_EQ(1u, Core().size());
    EXPECT_EQ(kept, Core()[0].unit);
    EXPECT_TRUE(Alive(keptMarker));
    EXPECT_FALSE(Alive(goneMarker));
    EXPECT_TRUE(Map().empty());

    m_registry.AddPath(Varn::UtfString("wave"), 1, 2, {}, {4}, 0, false, 2, Varn::UtfString("w"));
    m_registry.AddUnitToPath(Varn::UtfString("wave"), kept);
    Take(Tarvik::PATH_UNIT_CHANNEL);
    Send(new Tarvik::FindAndRemoveUnitFromPathMsg(kept));
    Send(new Tarvik::FindAndRemoveUnitFromPathMsg(gone));
    EXPECT_EQ((std::vector<uint32_t>{::HashString("wave"), 3, kept, ::HashString("THIS_SHOULD_NEVER_BE"), 3, gone}),
              Take(Tarvik::PATH_UNIT_CHANNEL));
}

TEST_F(UnitSpotTest, TheMoveServiceAsksForMapAndArtillerySpots)
{
    Varn::IntrusivePtr<Tarvik::MoveService> service(new Tarvik::MoveService(m_world.get()));
    m_router->RegisterNode(service.get());
    service->FindSpot(41, 42);
    service->FindArtillerySpot(43, 44);
    m_router->UnregisterNode(service.get());
    ASSERT_EQ(1u, m_listener->mapRequests.size());
    const Tarvik::FindSpotOnMapMsg& map = m_listener->mapRequests[0];
    EXPECT_EQ(41u, map.m_unitId);
    EXPECT_FALSE(map.m_fromPathEnd);
    EXPECT_EQ(10, map.m_distance);
    EXPECT_EQ(42u, map.m_targetId);
    ASSERT_EQ(1u, m_listener->artilleryRequests.size());
    EXPECT_EQ(43u, m_listener->artilleryRequests[0].m_unitId);
    EXPECT_EQ(44u, m_listener->artilleryRequests[0].m_targetId);
}
} // namespace
