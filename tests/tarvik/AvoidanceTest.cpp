#include <gtest/gtest.h>
#include "MoveUnitRig.h"
#include "engine/PhysicsTestSupport.h"
#include "tarvik/gameplay/HealthManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/CollisionGroupNames.h"
#include "varn/entity/EventManager.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using MoveRig::Call;
using MoveRig::Vec3;
using Tarvik::MovementComp;
using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

constexpr float PI = 3.14159265f;

class AvoidanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"world", "world_blocker", "ground_unit", "laser_fence", "core", "destructible",
                                 "chunk", "chunk_builder"})
            Varn::Physics::GroupIdFromName(Varn::UtfString(name));
    }

    // A static box of the group for the entity (a new id when none).
    void Box(const char* group, const Vec3& centre, const Vec3& size, uint32_t entity = 0,
             const Varn::Math::Quaternion<float>& turn = Varn::Math::Quaternion<float>())
    {
        if (entity == 0)
            entity = m_nextEntity++;
        m_boxes.push_back(entity);
        Varn::Physics& physics = *rig.world->GetPhysics();
        ASSERT_NE(nullptr, physics.CreateObject(entity, PhysicsTest::MakeBox(size.x, size.y, size.z),
                                                Varn::Physics::GroupIdFromName(Varn::UtfString(group)),
                                                Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(),
                                                centre, turn, Vec3(1, 1, 1), 0xFFFFFFFFu));
    }
    void ClearBoxes()
    {
        for (const uint32_t entity : m_boxes)
            rig.world->GetPhysics()->DestroyObjects(entity);
        m_boxes.clear();
    }
    // A world slab 10 x 10 x 1 sloping up along x by the angle, its top
    // surface through (5, 0, 1.5): where the straight-on feeler meets it.
    void Slope(float degrees)
    {
        const float a = degrees * PI / 180.0f;
        const Vec3 normal(-std::sin(a), 0.0f, std::cos(a));
        Box("world", Vec3(5, 0, 1.5f) - normal * 0.5f, Vec3(10, 10, 1), 0,
            Varn::Math::Quaternion<float>(std::cos(-a / 2), 0, std::sin(-a / 2), 0));
    }
    // A unit at the origin going along x, feeling straight ahead next (a
    // 14-long ray from (0, 0, 1.5) without bounds).
    uint32_t Mover(uint32_t team, uint32_t types = 0)
    {
        const uint32_t unit = rig.Unit(Vec3(0, 0, 0));
        rig.world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(Varn::Entity(unit))->m_team = team;
        MovementComp& m = rig.Movement(unit);
        m.m_types = types | MovementComp::MOVE_WALL_AVOIDANCE;
        m.m_velocity = Vec3(3, 0, 0);
        m.m_speed = 3.0f;
        m.m_currentSpeed = 2.0f;
        m.m_facingReached = true;
        m.m_rayIndex = 2;
        return unit;
    }
    // A ground unit of the team standing with its body across x = near.
    uint32_t Standing(uint32_t team, float nearX)
    {
        const uint32_t unit = rig.Unit(Vec3(nearX + 1, 0, 0));
        rig.world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(Varn::Entity(unit))->m_team = team;
        Box("ground_unit", Vec3(nearX + 1, 0, 1), Vec3(2, 2, 2), unit);
        return unit;
    }
    void Feel(uint32_t unit, float dt = 0.1f)
    {
        Tarvik::MoveSystem::UnitFrame frame = rig.Frame(unit, dt);
        rig.moves->WallAvoidance(frame, nullptr);
    }
    void Floor(uint32_t unit)
    {
        Tarvik::MoveSystem::UnitFrame frame = rig.Frame(unit);
        rig.moves->FloorCheck(frame);
    }
    // The bytes of an event channel, which is then emptied.
    Bytes Channel(uint32_t channel)
    {
        Varn::EventManager& events = *rig.world->GetEventManager();
        uint64_t size = 0;
        const uint8_t* data = static_cast<const uint8_t*>(events.BeginRead(channel, size));
        Bytes bytes(data, data + (data != nullptr ? size : 0));
        events.EndRead(channel);
        events.Clear(channel);
        return bytes;
    }
    template <class... Words>
    static Bytes Record(Words... words)
    {
        Bytes bytes;
        for (uint32_t word : {static_cast<uint32_t>(words)...})
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
        return bytes;
    }
    static uint32_t Bits(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    MoveRig::Rig rig;
    uint32_t m_nextEntity = 5000;
    std::vector<uint32_t> m_boxes;
};

// The push of a steered unit: the avoidance direction (2 v + s turned by -30
// degrees for the straight-on feeler: (1.732, -1)) times k times 10000.
TEST_F(AvoidanceTest, AWalkableSlopeIsIgnoredAndSteeperOnesAndWallsPush)
{
    struct Case
    {
        float degrees;
        float k;
    } cases[] = {{30.0f, 0.0f}, {60.0f, std::sin(60.0f * PI / 180.0f)}, {90.0f, 1.0f}};
    for (const Case& c : cases)
    {
        ClearBoxes();
        if (c.degrees < 90.0f)
            Slope(c.degrees);
        else
            Box("world", Vec3(6.5f, 0, 3), Vec3(1, 10, 6));
        const uint32_t unit = Mover(4);
        Feel(unit);
        const MovementComp& m = rig.Movement(unit);
        EXPECT_EQ(0, m.m_rayIndex);
        EXPECT_NEAR(std::sqrt(3.0f) * c.k * 10000.0f, m.m_steeringForce.x, 2.0f) << c.degrees;
        EXPECT_NEAR(-c.k * 10000.0f, m.m_steeringForce.y, 2.0f) << c.degrees;
        EXPECT_EQ(0.0f, m.m_steeringForce.z);
    }
}

TEST_F(AvoidanceTest, UnitsAndFencesPushOnlyAcrossTeamsAndWithTheFramesLength)
{
    // An enemy of team 2 and a friend of team 4 ahead; a fence has no team.
    struct Case
    {
        const char* what;
        float scale;
    } cases[] = {{"enemy", 0.1f * 10000.0f * 2.0f}, {"friend", 0.0f}, {"fence", 0.1f * 10000.0f * 2.0f}};
    for (const Case& c : cases)
    {
        ClearBoxes();
        const std::string what = c.what;
        if (what == "fence")
            Box("laser_fence", Vec3(6.5f, 0, 2), Vec3(1, 10, 4));
        else
            Standing(what == "enemy" ? 2 : 4, 6.0f);
        const uint32_t unit = Mover(4);
        Feel(unit);
        const MovementComp& m = rig.Movement(unit);
        EXPECT_NEAR(std::sqrt(3.0f) * c.scale, m.m_steeringForce.x, 0.5f) << c.what;
        EXPECT_NEAR(-c.scale, m.m_steeringForce.y, 0.5f) << c.what;
    }
}

// Out of control, a close hit is a crash: into an enemy ground unit the
// crashing unit asks to be destroyed (channel 102), into a wall or a fence
// its script hears of the impact; the feeler never steers it. Close is below
// 45 % of the 14-long feeler.
TEST_F(AvoidanceTest, AnOutOfControlUnitCrashesIntoWhatItHitsCloseEnough)
{
    struct Case
    {
        const char* what;
        float at;
        bool impact;
        bool destroyed;
    } cases[] = {{"fence", 0.4f, true, false},  {"fence", 0.5f, false, false},   {"wall", 0.4f, true, false},
                 {"enemy", 0.4f, false, true},  {"enemy", 0.5f, false, false},   {"friend", 0.4f, false, false}};
    for (const Case& c : cases)
    {
        ClearBoxes();
        const std::string what = c.what;
        const float nearX = 14.0f * c.at;
        if (what == "fence")
            Box("laser_fence", Vec3(nearX + 0.25f, 0, 2), Vec3(0.5f, 10, 4));
        else if (what == "wall")
            Box("world", Vec3(nearX + 0.25f, 0, 2), Vec3(0.5f, 10, 4));
        else
            Standing(what == "enemy" ? 2 : 4, nearX);
        for (const uint32_t types : {MovementComp::MOVE_FORCED_SEEK, MovementComp::MOVE_WANDER_2D})
        {
            const uint32_t unit = Mover(4, types);
            Feel(unit);
            const std::string label = what + " at " + std::to_string(c.at) + " types " + std::to_string(types);
            EXPECT_EQ(c.impact ? Strings{Call("Impact", unit)} : Strings{}, rig.Take()) << label;
            EXPECT_EQ(c.destroyed ? Record(unit, Varn::IdString("wreck").GetValue(), 3) : Bytes{},
                      Channel(Tarvik::DestroyRequestRecord::CHANNEL))
                << label;
            EXPECT_EQ(Vec3(0, 0, 0), rig.Movement(unit).m_steeringForce) << label;
        }
    }
}

TEST_F(AvoidanceTest, TheFeelerTurnsInTurnAndRestsWhileTheUnitTurnsInPlace)
{
    // Only the feeler ahead left (index 1: from (5, 0, 1.5), turned +30
    // degrees, 7 long) meets the wall.
    Box("world", Vec3(9, 3, 3), Vec3(6, 1, 6));
    const uint32_t unit = Mover(4);
    MovementComp& m = rig.Movement(unit);
    m.m_facingReached = false;
    Feel(unit);
    EXPECT_EQ(2, m.m_rayIndex);
    m.m_facingReached = true;
    std::vector<bool> pushed;
    for (int frame = 0; frame < 3; ++frame)
    {
        m.m_steeringForce = Vec3(0, 0, 0);
        Feel(unit);
        pushed.push_back(m.m_steeringForce.Length() > 1.0f);
    }
    EXPECT_EQ((std::vector<bool>{false, true, false}), pushed);
    EXPECT_EQ(2, m.m_rayIndex);
}

TEST_F(AvoidanceTest, TheFloorCheckLandsADescendingUnitAndSnapsOthersToTheFloor)
{
    Box("world", Vec3(0, 0, -0.5f), Vec3(20, 20, 1));
    Box("world_blocker", Vec3(40, 0, -0.5f), Vec3(20, 20, 1));

    // The floor 1.5 below the sweep's start: a descending unit lands.
    const uint32_t falling = rig.Unit(Vec3(0, 0, -0.5f));
    MovementComp& down = rig.Movement(falling);
    down.m_types = MovementComp::MOVE_DOWNWARD | MovementComp::MOVE_FLOOR_CHECK | MovementComp::MOVE_SEEK;
    down.m_updateOrientation = false;
    down.m_velocity = Vec3(0, 0, -3);
    down.m_steeringForce = Vec3(0, 0, -2);
    Floor(falling);
    EXPECT_EQ(MovementComp::MOVE_SEEK, down.m_types);
    EXPECT_TRUE(down.m_updateOrientation);
    EXPECT_EQ(Vec3(0, 0, 0), down.m_velocity);
    EXPECT_EQ(Vec3(0, 0, 0), down.m_steeringForce);
    EXPECT_NEAR(0.0f, rig.NodeOf(falling)->GetPosition().z, 1e-3f);

    struct Case
    {
        const char* name;
        Vec3 start;
        float z;
    } cases[] = {{"on the world", Vec3(2, 3, 0.8f), 0.0f},
                 {"too high", Vec3(2, 3, 1.2f), 1.2f},
                 {"on a blocker", Vec3(40, 3, 0.8f), 0.8f}};
    for (const Case& c : cases)
    {
        const uint32_t unit = rig.Unit(c.start);
        rig.Movement(unit).m_types = MovementComp::MOVE_FLOOR_CHECK;
        Floor(unit);
        EXPECT_NEAR(c.z, rig.NodeOf(unit)->GetPosition().z, 1e-3f) << c.name;
        EXPECT_NEAR(c.start.x, rig.NodeOf(unit)->GetPosition().x, 1e-6f) << c.name;
        EXPECT_EQ(MovementComp::MOVE_FLOOR_CHECK, rig.Movement(unit).m_types) << c.name;
    }
    EXPECT_EQ(Bytes{}, Channel(101));

    // In the move system's own frame, which writes its working transform
    // back to the node at its end, the snap holds: a ground unit that
    // stopped above the floor, or sunk into it, stands on it.
    for (const float z : {0.8f, -0.3f})
    {
        const uint32_t unit = rig.Unit(Vec3(4, -3, z));
        rig.Movement(unit).m_types = MovementComp::MOVE_FLOOR_CHECK;
        rig.moves->AddUnit(unit);
        rig.moves->Update(0.1f, 0.1f, 0);
        EXPECT_NEAR(0.0f, rig.NodeOf(unit)->GetPosition().z, 1e-3f) << "from " << z;
    }
}

// Out of control or slowing over a drop of more than 3, a unit becomes a
// falling wreck once; a wreck is never snapped to the floor.
TEST_F(AvoidanceTest, AUnitOverADropBecomesAWreckOnceAndIsNotSnapped)
{
    Box("world", Vec3(0, 0, -10.5f), Vec3(20, 20, 1));
    for (const uint32_t types : {MovementComp::MOVE_FORCED_SEEK, MovementComp::MOVE_WANDER_2D,
                                 MovementComp::MOVE_SLOW_DOWN})
    {
        const uint32_t unit = rig.Unit(Vec3(1, 2, 0));
        MovementComp& m = rig.Movement(unit);
        m.m_types = types | MovementComp::MOVE_FLOOR_CHECK;
        m.m_velocity = Vec3(1.5f, -2.0f, 0.25f);
        Floor(unit);
        EXPECT_EQ(MovementComp::MOVE_WRECK, m.m_types) << types;
        EXPECT_EQ(Record(unit, Bits(1.5f), Bits(-2.0f), Bits(0.25f), 0, Bits(400.0f),
                         Varn::IdString("wreck_falling_down").GetValue()),
                  Channel(101))
            << types;

        // Falling on: no second request; close to the floor: not snapped.
        Floor(unit);
        rig.NodeOf(unit)->SetPosition(Vec3(1, 2, -9.2f));
        Floor(unit);
        EXPECT_EQ(Bytes{}, Channel(101)) << types;
        EXPECT_NEAR(-9.2f, rig.NodeOf(unit)->GetPosition().z, 1e-6f) << types;
    }
    // A unit in control over the same drop stays what it is.
    const uint32_t steady = rig.Unit(Vec3(1, 2, 0));
    rig.Movement(steady).m_types = MovementComp::MOVE_FLOOR_CHECK;
    Floor(steady);
    EXPECT_EQ(MovementComp::MOVE_FLOOR_CHECK, rig.Movement(steady).m_types);
    EXPECT_EQ(Bytes{}, Channel(101));
}
// The feeler's group names keep an id once found; a name no data registered
// yet is found as soon as it is registered, whenever that is.
TEST(CollisionGroupNameTest, ANameRegisteredAfterAMissIsFoundAndKept)
{
    const char* const name = "avoidance_test_late_group";
    const Tarvik::CollisionGroupName late(name);
    uint8_t id = 0xEE;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_FALSE(late.Find(id));
        EXPECT_EQ(id, 0xEE);
        EXPECT_EQ(late.Bit(), 0u);
    }
    if (Varn::Physics::GetGroupCount() >= Varn::Physics::MAX_COLLISION_GROUPS)
        GTEST_SKIP() << "every collision group id is taken in this process";
    const uint8_t registered = Varn::Physics::GroupIdFromName(Varn::UtfString(name));
    ASSERT_TRUE(late.Find(id));
    EXPECT_EQ(id, registered);
    EXPECT_TRUE(late.Is(registered));
    EXPECT_FALSE(late.Is(static_cast<uint8_t>(registered + 1)));
    EXPECT_EQ(late.Bit(), registered < 32 ? 1u << registered : 0u);
    // Registering more names changes nothing for a name found.
    Varn::Physics::GroupIdFromName(Varn::UtfString("world"));
    EXPECT_TRUE(late.Is(registered));
}
} // namespace
