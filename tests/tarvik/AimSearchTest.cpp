// labels: unit
// The aim service's target search in a game world with Bullet bodies: range
// bounds, type priority, nearest and farthest ties, the sort by distance, the
// pickers, line of sight and the sampled ballistic arc past walls.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/TurretManager.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "varn/HashString.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/GameComponents.h"

#include <string>
#include <vector>

namespace
{
using Tarvik::AimSearchParams;
using Tarvik::AimSearchResult;
using Tarvik::AimService;
using Tarvik::TeamComp;
using Tarvik::TurretManager;
using Tarvik::TypeComp;
using AimVec3 = Varn::Math::Vector3<float>;

const char* const AIM_BLUEPRINTS = R"(
EntityBlueprint
{
	name "units/aim_target"
	HealthComp
	{
		health "100"
		max_health "100"
	}
}
)";

constexpr uint64_t GROUND = uint64_t(1) << 3;
constexpr uint64_t AIR = uint64_t(1) << 7;

class AimSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"world", "world_blocker", "chunk", "chunk_builder", "ground_unit"})
            Varn::Physics::GroupIdFromName(Varn::UtfString(name));
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), AIM_BLUEPRINTS));
        m_world = m_maker.Make();
        m_aim = m_world->GetAimService();
        ASSERT_NE(nullptr, m_aim);
    }

    // A target at the point: health (unless told), a type and a team.
    uint32_t Target(const AimVec3& at, uint64_t types, uint32_t team = 4, bool health = true)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity =
            health
                ? m_world->CreateRootEntityFromBlueprint(Varn::HashString("units/aim_target"), transform, 0)
                : m_world->CreateRootNodeEntity(transform);
        m_world->GetEntitiesState()->Add<TypeComp>(entity)->m_types = types;
        m_world->GetEntitiesState()->Add<TeamComp>(entity)->m_team = team;
        return entity.id;
    }

    // A static box of the group; the entity owns it (a new id when none).
    void Wall(const AimVec3& centre, const AimVec3& size, const char* group = "world",
              uint32_t entity = 0xFFFFFFFFu)
    {
        if (entity == 0xFFFFFFFFu)
            entity = m_nextBody++;
        Varn::Physics& physics = *m_world->GetPhysics();
        ASSERT_NE(nullptr, physics.CreateObject(
                               entity, PhysicsTest::MakeBox(size.x, size.y, size.z),
                               Varn::Physics::GroupIdFromName(Varn::UtfString(group)),
                               Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(), centre,
                               Varn::Math::Quaternion<float>(), AimVec3(1, 1, 1), 0xFFFFFFFFu));
    }

    AimSearchParams Params(int32_t selection, std::vector<uint32_t> filter) const
    {
        AimSearchParams params;
        params.minRange = 5.0f;
        params.maxRange = 20.0f;
        params.selection = selection;
        params.excludedTeams = 2;
        for (uint32_t bit : filter)
            params.typeFilter.push_back(bit);
        return params;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    AimService* m_aim = nullptr;
    uint32_t m_nextBody = 900000;
};

TEST_F(AimSearchTest, TheTypeFilterRanksByItsOrder)
{
    Varn::Vector<uint32_t> filter;
    filter.push_back(7); // air first
    filter.push_back(3); // then ground
    const struct
    {
        uint64_t a;
        uint64_t b;
        bool matches; // a
        bool outranks;
    } cases[] = {
        {AIR, GROUND, true, true},           {GROUND, AIR, true, false},    {GROUND, 0, true, true},
        {0, GROUND, false, false},           {GROUND, GROUND, true, false}, {AIR | GROUND, AIR, true, false},
        {uint64_t(1) << 9, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
        EXPECT_EQ(c.matches, AimService::TypeMatches(filter, c.a));
        EXPECT_EQ(c.outranks, AimService::TypeOutranks(filter, c.a, c.b));
    }
}

// Candidates along X from the origin: bounds strict, the better type first
// whatever the order, ties to the first (nearest) or the last (farthest).
TEST_F(AimSearchTest, SelectBestTargetPrefersTypeThenDistance)
{
    struct Candidate
    {
        float x;
        uint64_t types;
        uint32_t team;
        bool health;
    };
    struct Case
    {
        const char* name;
        int32_t selection;
        std::vector<Candidate> candidates;
        int chosen; // index, -1 for none
    };
    const Case cases[] = {
        {"exactly at both bounds", 1, {{5, GROUND, 4, true}, {20, GROUND, 4, true}}, -1},
        {"nearest of one type", 1, {{10, GROUND, 4, true}, {5.5f, GROUND, 4, true}}, 1},
        {"the better type, far, first", 1, {{10, AIR, 4, true}, {6, GROUND, 4, true}}, 0},
        {"the better type, far, last", 1, {{6, GROUND, 4, true}, {10, AIR, 4, true}}, 1},
        {"nearest tie keeps the first", 1, {{8, GROUND, 4, true}, {8, GROUND, 4, true}}, 0},
        {"farthest of one type", 2, {{8, GROUND, 4, true}, {12, GROUND, 4, true}, {9, GROUND, 4, true}}, 1},
        {"farthest tie takes the last", 2, {{8, GROUND, 4, true}, {8, GROUND, 4, true}}, 1},
        {"no health record", 1, {{8, GROUND, 4, false}}, -1},
        {"excluded team", 1, {{8, GROUND, 2, true}, {12, GROUND, 4, true}}, 1},
        {"type not listed", 1, {{8, uint64_t(1) << 9, 4, true}}, -1},
        // A better type out of range still sends the limit back to the
        // maximum; without a health record it changes nothing.
        {"better type out of range", 1, {{6, GROUND, 4, true}, {25, AIR, 4, true}, {10, GROUND, 4, true}}, 2},
        {"better type without health",
         1,
         {{6, GROUND, 4, true}, {25, AIR, 4, false}, {10, GROUND, 4, true}},
         0},
        {"farthest, better type out of range",
         2,
         {{12, GROUND, 4, true}, {2, AIR, 4, true}, {8, GROUND, 4, true}},
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Varn::Vector<uint32_t> ids;
        for (const Candidate& candidate : c.candidates)
            ids.push_back(
                Target(AimVec3(candidate.x, 0, 0), candidate.types, candidate.team, candidate.health));
        AimSearchResult result;
        m_aim->SelectBestTarget(Params(c.selection, {7, 3}), ids, result, false);
        if (c.chosen < 0)
        {
            EXPECT_EQ(0xFFFFFFFFu, result.entity);
            EXPECT_EQ(0u, result.type);
            continue;
        }
        EXPECT_EQ(ids[static_cast<size_t>(c.chosen)], result.entity);
        EXPECT_FLOAT_EQ(c.candidates[static_cast<size_t>(c.chosen)].x, result.distance);
        EXPECT_EQ(c.candidates[static_cast<size_t>(c.chosen)].types, result.type);
    }
}

TEST_F(AimSearchTest, SortByDistancePutsTheUnplacedLastAndPickersWalkIt)
{
    Varn::Vector<uint32_t> ids;
    ids.push_back(777777); // no components: no position
    const uint32_t b = Target(AimVec3(3, 0, 0), GROUND);
    const uint32_t c = Target(AimVec3(0, 1, 0), GROUND);
    ids.push_back(b);
    ids.push_back(c);
    m_aim->SortByDistance(ids, AimVec3(0, 0, 0));
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(c, ids[0]);
    EXPECT_EQ(b, ids[1]);
    EXPECT_EQ(777777u, ids[2]);

    // With the test off the far or near end comes back without a ray.
    uint32_t picked = 0;
    Varn::Vector<uint32_t> placed;
    placed.push_back(b);
    placed.push_back(c);
    EXPECT_TRUE(m_aim->PickFarthestVisible(placed, AimVec3(0, 0, 0), false, picked));
    EXPECT_EQ(b, picked);
    EXPECT_TRUE(m_aim->PickNearestBallistic(placed, AimVec3(0, 0, 0), 1.0f, false, picked));
    EXPECT_EQ(c, picked);
    Varn::Vector<uint32_t> none;
    EXPECT_FALSE(m_aim->PickFarthestBallistic(none, AimVec3(0, 0, 0), 1.0f, true, picked));

    // A wall before the farther one: the visible pick falls back to the nearer.
    Wall(AimVec3(2, 0, 0), AimVec3(0.5f, 4, 4));
    EXPECT_TRUE(m_aim->PickFarthestVisible(placed, AimVec3(0, 0, 0), true, picked));
    EXPECT_EQ(c, picked);
    EXPECT_FLOAT_EQ(-1.0f, m_aim->GetTargetDistance(b, AimVec3(0, 0, 0), 0.0f, 10.0f, true));
    EXPECT_FLOAT_EQ(3.0f, m_aim->GetTargetDistance(b, AimVec3(0, 0, 0), 0.0f, 10.0f, false));
}

// A 45-degree shot to a target 40 units away on the ground: a low wall
// halfway is passed over, a tall one is hit, a wall of a group that does
// not block is ignored.
TEST_F(AimSearchTest, BallisticSamplingPassesOverLowWallsOnly)
{
    const struct
    {
        const char* name;
        const char* group;
        float height; // 0: no wall
        bool path;
    } cases[] = {
        {"open ground", "world", 0.0f, true},
        {"low wall", "world", 2.0f, true},
        {"tall wall", "world", 60.0f, false},
        {"tall blocker", "world_blocker", 60.0f, false},
        {"tall wall of units", "ground_unit", 60.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_world = nullptr;
        m_world = m_maker.Make();
        m_aim = m_world->GetAimService();
        const uint32_t target = Target(AimVec3(40, 0, 0), GROUND);
        if (c.height > 0.0f)
            Wall(AimVec3(20, 0, c.height / 2), AimVec3(1, 20, c.height), c.group);
        EXPECT_EQ(c.path, m_aim->HasBallisticPath(target, 1.0f, AimVec3(0, 0, 0)));
    }
}

// The first body a ray meets answers when its type and team pass.
TEST_F(AimSearchTest, RaycastTargetReturnsTheFirstBodyThatPasses)
{
    const uint32_t unit = Target(AimVec3(10, 0, 0), GROUND);
    Wall(AimVec3(10, 0, 0), AimVec3(2, 2, 2), "ground_unit", unit);
    Varn::Vector<uint32_t> ground;
    ground.push_back(3);
    Varn::Vector<uint32_t> air;
    air.push_back(7);
    const AimVec3 origin(0, 0, 0);
    const AimVec3 x(1, 0, 0);
    EXPECT_EQ(unit, m_aim->RaycastTarget(origin, x, 1.0f, 30.0f, ground, 2));
    EXPECT_EQ(0xFFFFFFFFu, m_aim->RaycastTarget(origin, x, 1.0f, 30.0f, air, 2));
    EXPECT_EQ(0xFFFFFFFFu, m_aim->RaycastTarget(origin, x, 1.0f, 30.0f, ground, 4));
    EXPECT_EQ(0xFFFFFFFFu, m_aim->RaycastTarget(origin, x, 14.0f, 30.0f, ground, 2));
}

// The sphere search reads the index the excluded teams pick.
TEST_F(AimSearchTest, SphereSearchQueriesTheTurretIndexOfTheTeams)
{
    const uint32_t near = Target(AimVec3(8, 0, 0), GROUND);
    const uint32_t far = Target(AimVec3(15, 0, 0), GROUND);
    TurretManager* turrets = m_world->GetTurretManager();
    ASSERT_NE(nullptr, turrets);
    turrets->GetCandidateOctree(1).Insert(near, AimVec3(8, 0, 0));
    turrets->GetCandidateOctree(1).Insert(far, AimVec3(15, 0, 0));
    AimSearchParams params = Params(1, {3});
    uint32_t entity = 0;
    float distance = 0.0f;
    // Team 2 excluded: the first index, which is empty.
    EXPECT_FALSE(m_aim->FindTargetInSphere(params, entity, distance, true));
    EXPECT_EQ(0xFFFFFFFFu, entity);
    params.excludedTeams = 1;
    EXPECT_TRUE(m_aim->FindTargetInSphere(params, entity, distance, true));
    EXPECT_EQ(near, entity);
    EXPECT_FLOAT_EQ(8.0f, distance);
}
} // namespace
