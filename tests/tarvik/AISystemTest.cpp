// labels: unit
// The AI system in fixed steps on a game world: a formation in a camera's
// view that breaks up by distance and then by its timer, one whose leader
// dies, a kamikaze that tells its script once and whose turn speed stays
// bounded, the target search at the edge of its range and across type
// groups, and the assault's reach and its turning in place.
#include <gtest/gtest.h>

#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Transform.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Tarvik::AIComp;
using Tarvik::Behavior;
using Tarvik::MovementComp;
using V2 = Varn::Math::Vector2<float>;
using V3 = Varn::Math::Vector3<float>;

constexpr uint32_t NONE = Varn::Entity::INVALID_ID;
const Varn::UtfString GROUP("group_ai");

// The unit scripts' messages: "<Name> <entity>" each, in arrival order.
class ScriptProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")

    ScriptProbe()
    {
        Record<Tarvik::KamikazeMsg>("Kamikaze");
        Record<Tarvik::AssaultMoveEnabledMsg>("AssaultOn");
        Record<Tarvik::AssaultMoveDisabledMsg>("AssaultOff");
        Record<Tarvik::ArrivedMsg>("Arrived");
    }
    std::vector<std::string> calls;

private:
    template <class Msg>
    void Record(const char* name)
    {
        RegisterHandler(Varn::GetTypeId<Msg>(), [this, name](Varn::Cms::Message& message) {
            calls.push_back(std::string(name) + " " + std::to_string(static_cast<Msg&>(message).m_entityId));
        });
    }
};

uint64_t TypeMask(const char* name)
{
    return uint64_t(1) << Tarvik::TypeIds::GetId(Varn::UtfString(name));
}

class AISystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_ownsDb = Tarvik::FormationDb::GetInstance() == nullptr;
        Tarvik::FormationDb::CreateInstance()->Add(Varn::MakeShared<Tarvik::FormationDef>(
            Varn::UtfString("ai_line"), Varn::Vector<V2>{V2(0, 0), V2(-4, 2), V2(-4, -2)}));
        m_world = m_maker.Make();
        m_ai = new Tarvik::AISystem(m_world.get());
        m_router->RegisterNode(m_ai.get());
        m_router->RegisterNode(m_scripts.get());
        m_scripts->Send(Varn::GetTypeId<Varn::Cms::Node>(),
                        Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::RegisterFormationsMsg(&m_formations)));
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_scripts.get());
        m_router->UnregisterNode(m_ai.get());
        m_ai = nullptr;
        m_world = nullptr;
        if (m_ownsDb)
            Tarvik::FormationDb::DestroyInstance();
    }

    Varn::EntitiesState& State() { return *m_world->GetEntitiesState(); }
    uint32_t Unit(const V3& position, uint32_t team, const char* type, bool withAI = true)
    {
        Varn::Math::Transform transform;
        transform.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        State().GetOrAdd<MovementComp>(entity);
        State().GetOrAdd<Tarvik::TeamComp>(entity)->m_team = team;
        State().GetOrAdd<Tarvik::TypeComp>(entity)->m_types = TypeMask(type);
        if (withAI)
        {
            State().GetOrAdd<AIComp>(entity);
            m_ai->Register(entity.id);
        }
        return entity.id;
    }
    // An enemy of the player's side in the target table.
    uint32_t Target(const V3& position, const char* type = "ground_unit")
    {
        const uint32_t target = Unit(position, 2, type, false);
        m_ai->AddUnit(target);
        return target;
    }
    AIComp& AI(uint32_t entity) { return *State().Get<AIComp>(Varn::Entity(entity)); }
    MovementComp& Movement(uint32_t entity) { return *State().Get<MovementComp>(Varn::Entity(entity)); }
    Behavior& Give(uint32_t entity, uint32_t type)
    {
        AI(entity).m_behaviors.resize(1);
        Behavior& behaviour = AI(entity).m_behaviors[0];
        behaviour.m_type = type;
        behaviour.m_enemyType = TypeMask("ground_unit");
        return behaviour;
    }
    V3 Position(uint32_t entity) { return m_world->GetNode(Varn::Entity(entity))->GetPosition(); }
    void Step(float dt = 0.5f) { m_ai->Update(dt, dt, 0); }
    std::vector<std::string> Take()
    {
        m_router->Update(0.0f);
        std::vector<std::string> taken;
        taken.swap(m_scripts->calls);
        return taken;
    }
    // A camera at the origin looking along -Z.
    void Watch()
    {
        Varn::Math::Transform transform;
        const Varn::Entity eye = m_world->CreateRootNodeEntity(transform);
        m_world->GetGraphicsProxyManager()->CreateCameraProxy(eye, Varn::UtfString("view"));
    }
    std::vector<uint32_t> Slots()
    {
        std::vector<uint32_t> slots;
        if (const Tarvik::Formation* formation = m_formations.FindFormation(GROUP))
            for (const Tarvik::FormationSlot& slot : formation->GetSlots())
                slots.push_back(slot.entity);
        return slots;
    }
    void Form(uint32_t leader, uint32_t second, uint32_t third)
    {
        m_formations.CreateFormation(GROUP, Varn::UtfString("ai_line"), leader, NONE, Tarvik::Formation::KIND_AIR);
        m_formations.AddToFormation(GROUP, second, 1);
        m_formations.AddToFormation(GROUP, third, 2);
    }

    bool m_ownsDb = false;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Tarvik::AISystem> m_ai;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<ScriptProbe> m_scripts{new ScriptProbe()};
    Tarvik::FormationData m_formations;
};

TEST_F(AISystemTest, AChaseFormationInViewBreaksFirstByDistanceThenOneUnitPerTimerPeriod)
{
    Watch();
    const uint32_t leader = Unit(V3(0, 0, -20), 4, "air_unit");
    const uint32_t second = Unit(V3(0, 0, -20), 4, "air_unit");
    const uint32_t third = Unit(V3(0, 0, -20), 4, "air_unit");
    Form(leader, second, third);
    Behavior& chase = Give(leader, Behavior::TYPE_CHASE);
    chase.m_formationType = Behavior::FORMATION_BREAK;
    chase.m_minDistanceToBreakFormation = 50.0f;
    chase.m_breakFormationTimer = 1.0f;
    chase.m_breakFormationAngle = 30;
    Movement(leader).m_speed = 10.0f;
    Movement(leader).m_targetPosition = V3(100, 0, -20);

    // Far from its target the formation holds: followers sit in their slots.
    Step();
    Step();
    EXPECT_EQ((std::vector<uint32_t>{leader, second, third}), Slots());
    EXPECT_EQ(V3(-4, 2, -20), Position(second));
    EXPECT_EQ(V3(-4, -2, -20), Position(third));
    EXPECT_FALSE(AI(second).m_registered) << "a follower is held in its slot";

    // Near it, the highest follower leaves along the leader's heading.
    Movement(leader).m_targetPosition = V3(30, 0, -20);
    Step();
    EXPECT_EQ((std::vector<uint32_t>{leader, second, NONE}), Slots());
    EXPECT_FALSE(AI(leader).m_enabled);
    EXPECT_FLOAT_EQ(0.001f, Movement(third).m_angleTurnRate);
    EXPECT_FLOAT_EQ(30.0f, Movement(third).m_angleSpeed);
    EXPECT_EQ(V3(10, 0, -20), Movement(leader).m_targetPosition);

    // From then on the timer alone decides, however far the target is.
    Movement(leader).m_targetPosition = V3(1000, 0, -20);
    Step();
    EXPECT_EQ((std::vector<uint32_t>{leader, second, NONE}), Slots()) << "half a period";
    Step();
    EXPECT_EQ((std::vector<uint32_t>{leader, NONE, NONE}), Slots());
    Step();
    Step();
    EXPECT_TRUE(Slots().empty()) << "the lone leader leaves and the formation ends";
    EXPECT_FLOAT_EQ(0.001f, Movement(leader).m_angleTurnRate);
    EXPECT_FLOAT_EQ(30.0f, Movement(leader).m_angleSpeed);
}

TEST_F(AISystemTest, FollowersOfADeadLeaderActOnTheirOwnAndTheFormationEndsInTheSameStep)
{
    const uint32_t leader = Unit(V3(0, 0, 0), 4, "air_unit");
    const uint32_t second = Unit(V3(0, 0, 0), 4, "air_unit");
    const uint32_t third = Unit(V3(0, 0, 0), 4, "air_unit");
    Form(leader, second, third);
    Give(leader, Behavior::TYPE_CHASE);
    Step();
    ASSERT_FALSE(AI(second).m_registered);
    m_world->DestroyEntity(Varn::Entity(leader));
    Step();
    EXPECT_TRUE(AI(second).m_registered);
    EXPECT_TRUE(AI(third).m_registered);
    EXPECT_EQ(nullptr, m_formations.FindFormation(GROUP));
}

TEST_F(AISystemTest, AKamikazeTellsItsScriptsOnceAndItsTurnSpeedStaysBounded)
{
    const uint32_t diver = Unit(V3(0, 0, 50), 4, "air_unit");
    const uint32_t target = Target(V3(30, 0, 7));
    Behavior& dive = Give(diver, Behavior::TYPE_KAMIKAZE);
    dive.m_distanceToStart = 40.0f;
    Movement(diver).m_angleSpeed = 10.0f;

    Step();
    EXPECT_EQ(target, static_cast<uint32_t>(Movement(diver).m_targetEntity));
    EXPECT_FLOAT_EQ(12.5f, Movement(diver).m_angleSpeed);
    EXPECT_FLOAT_EQ(7.0f, Movement(diver).m_keepHeight) << "the height of a target without bounds";
    EXPECT_TRUE(AI(diver).m_behaviors[0].m_kamikazeOn);
    const uint32_t homing = MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
    EXPECT_EQ(homing, Movement(diver).m_types & homing);
    for (int step = 0; step < 200; ++step)
        Step();
    EXPECT_EQ((std::vector<std::string>{"Kamikaze " + std::to_string(diver)}), Take());
    EXPECT_FLOAT_EQ(Tarvik::AISystem::KAMIKAZE_MAX_ANGLE_SPEED, Movement(diver).m_angleSpeed);
}

TEST_F(AISystemTest, TheSearchRangeExcludesItsEdgeAndOtherTypeGroupsAreNeverSeen)
{
    const uint32_t hunter = Unit(V3(0, 0, 0), 4, "air_unit");
    Target(V3(1, 0, 0), "air_unit"); // nearest, but not a ground unit
    const uint32_t atEdge = Target(V3(50, 0, 0));
    const uint32_t far = Target(V3(0, 80, 0));
    Behavior& chase = Give(hunter, Behavior::TYPE_CHASE);
    Step(); // files the targets

    const struct
    {
        float range;
        uint32_t found;
    } cases[] = {{50.0f, NONE}, {50.001f, atEdge}, {0.0f, atEdge}, {10.0f, NONE}, {100.0f, atEdge}};
    for (const auto& c : cases)
    {
        chase.m_maxDistanceToTarget = c.range;
        EXPECT_EQ(c.found, m_ai->SelectTarget(chase, Movement(hunter), hunter)) << c.range;
    }
    // Without a physics object the hunter homes in and evades.
    EXPECT_EQ(MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT | MovementComp::MOVE_EVADE |
                  MovementComp::MOVE_SEPARATION_REGION,
              Movement(hunter).m_types);
    // A target that leaves the world leaves the table.
    m_world->DestroyEntity(Varn::Entity(atEdge));
    chase.m_maxDistanceToTarget = 0.0f;
    EXPECT_EQ(far, m_ai->SelectTarget(chase, Movement(hunter), hunter));
}

TEST_F(AISystemTest, AnAssaultInTheAirHoldsWithinReachAndFallsBackOnlyWellBeyondIt)
{
    const uint32_t unit = Unit(V3(0, 0, 0), 4, "air_unit");
    Behavior& assault = Give(unit, Behavior::TYPE_ASSAULT);
    assault.m_minDistanceToStop = 10.0f;
    Movement(unit).m_speed = 8.0f;
    const struct
    {
        float distance;
        bool homing;
        bool homingAfter;
        const char* message;
    } cases[] = {
        {40.0f, false, true, "AssaultOff"}, // more than 20 beyond the reach of 10
        {25.0f, false, false, nullptr},     // within 20 of it: it keeps holding
        {5.0f, false, false, nullptr},      // already holding
        {5.0f, true, false, "AssaultOn"},   // homing and in reach: it stops and circles
        {25.0f, true, true, nullptr},       // homing and out of reach: it keeps homing
    };
    for (const auto& c : cases)
    {
        const uint32_t target = Unit(V3(c.distance, 0, 30), 2, "ground_unit", false);
        MovementComp& movement = Movement(unit);
        movement.m_targetEntity = static_cast<int32_t>(target);
        movement.m_types = c.homing ? MovementComp::MOVE_HOMING_ENEMY : MovementComp::MOVE_NOISE;
        movement.m_currentSpeed = 3.0f;
        m_ai->UpdateAssault(assault, movement, unit, true, false);
        EXPECT_EQ(c.homingAfter, (movement.m_types & MovementComp::MOVE_HOMING_ENEMY) != 0) << c.distance;
        const std::vector<std::string> calls = Take();
        if (c.message == nullptr)
            EXPECT_TRUE(calls.empty()) << c.distance;
        else
            EXPECT_EQ((std::vector<std::string>{std::string(c.message) + " " + std::to_string(unit)}), calls);
        if (c.message != nullptr && std::string(c.message) == "AssaultOn")
        {
            EXPECT_EQ(0.0f, movement.m_currentSpeed);
            EXPECT_FLOAT_EQ(std::cos(-0.157f), movement.m_noiseRotation[0]);
            EXPECT_FLOAT_EQ(-std::sin(-0.157f), movement.m_noiseRotation[1]);
            EXPECT_GE(movement.m_noisePeriod, 2.5f);
            EXPECT_LE(movement.m_noisePeriod, 5.5f);
        }
        m_world->DestroyEntity(Varn::Entity(target));
    }
}

TEST_F(AISystemTest, AGroundAssaultTurnsTowardsItsTargetOnlyWhileItAllButStands)
{
    const uint32_t unit = Unit(V3(0, 0, 0), 4, "ground_unit");
    const Behavior& assault = Give(unit, Behavior::TYPE_ASSAULT);
    MovementComp& movement = Movement(unit);
    const struct
    {
        float speed;
        bool before;
        bool after;
    } cases[] = {{1.0f, false, true}, {3.0f, true, false}, {2.0f, false, false}, {2.0f, true, true}};
    for (const auto& c : cases)
    {
        movement.m_velocity = V3(c.speed, 0, 0);
        movement.m_types = c.before ? MovementComp::MOVE_ROTATE_TO_TARGET : 0;
        m_ai->UpdateAssault(assault, movement, unit, false, false);
        EXPECT_EQ(c.after, movement.m_types == MovementComp::MOVE_ROTATE_TO_TARGET) << c.speed;
    }
}
} // namespace
