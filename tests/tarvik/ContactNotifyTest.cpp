// labels: unit
// The game's physics contact callback in a game world: the four touch rules
// on pairs of bodies of the game's groups (owners, destructibles, chunks and
// wrecks), the trigger filters and the enter, stay and leave events, and the
// release of a body; then on the simulation itself, a destructor box that
// lands on a box with health and a body that falls through a trigger box
// with a script.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/component/DamageInstance.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/system/NodeCullerMsgs.h"
#include "tarvik/physics/CollisionGroups.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Strings = std::vector<std::string>;
constexpr float KILL = 3.4028235e+38f;

std::string Id(uint32_t entity)
{
    return std::to_string(entity);
}

// Records what reaches the scripts, by the receiver's node type.
class ScriptsProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
    explicit ScriptsProbe(Strings& out) : m_out(out)
    {
        Record<Tarvik::ImpactMsg>("impact");
        Record<Tarvik::ImpactWaterMsg>("water");
        Record<Tarvik::WreckGroundUnitTouchMsg>("wrecktouch");
        RegisterHandler(Varn::GetTypeId<Tarvik::TriggerMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& trigger = static_cast<Tarvik::TriggerMsg&>(message);
                            m_out.push_back("trigger " + Id(trigger.m_triggerId) + " " +
                                            Id(trigger.m_objectId) + " " + Id(trigger.m_flag));
                        });
    }

private:
    template <class Msg>
    void Record(const char* what)
    {
        RegisterHandler(
            Varn::GetTypeId<Msg>(), [this, what](Varn::Cms::Message& message)
            { m_out.push_back(std::string(what) + " " + Id(static_cast<Msg&>(message).m_entityId)); });
    }
    Strings& m_out;
};

class CullerProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("NodeCullerSystem")
    explicit CullerProbe(Strings& out) : m_out(out)
    {
        RegisterHandler(
            Varn::GetTypeId<Tarvik::ResolveTouchMsg>(), [this](Varn::Cms::Message& message)
            { m_out.push_back("resolve " + Id(static_cast<Tarvik::ResolveTouchMsg&>(message).m_entityId)); });
    }

private:
    Strings& m_out;
};

const char* const BEHAVING_BLUEPRINT = R"(
EntityBlueprint
{
	name "contact_test_behaving"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "TriggerDef"
			{
				target "cargo"
			}
		}
	}
}
)";

class ContactNotifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The groups go first: the callback looks their ids up as it attaches.
        Tarvik::RegisterCollisionGroups();
        for (const char* name :
             {"destructor", "destructible", "ground_unit", "air_unit", "chunk", "world", "world_blocker",
              "water", "wreck", "wreck_unit_ground", "core", "trigger_all"})
        {
            uint8_t id = 0;
            ASSERT_TRUE(Varn::Physics::FindGroupId(Varn::UtfString(name), id)) << name;
        }
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BEHAVING_BLUEPRINT));
        m_world = m_maker.Make();
        m_state = m_world->GetEntitiesState();
        for (Varn::Cms::Node* node : Nodes())
            m_router->RegisterNode(node);
    }
    void TearDown() override
    {
        for (Varn::Cms::Node* node : Nodes())
            m_router->UnregisterNode(node);
    }

    Tarvik::TarvikContactNotify& Notify() { return m_maker.GetContacts(); }
    // The world, the callback and the probes, on the test's router.
    std::vector<Varn::Cms::Node*> Nodes() { return {m_world.get(), &Notify(), &m_scripts, &m_culler}; }

    static uint8_t Group(const char* name) { return Varn::Physics::GroupIdFromName(Varn::UtfString(name)); }

    Varn::Entity Entity() { return m_world->CreateEntity(); }
    Varn::Entity Healthy()
    {
        const Varn::Entity entity = Entity();
        Tarvik::HealthComp health;
        health.m_health = 100.0f;
        health.m_maxHealth = 100.0f;
        EXPECT_NE(nullptr, m_world->GetHealthManager()->CreateRecord(entity, health));
        return entity;
    }
    // A box body of the entity in the group, moving at the velocity.
    Varn::PhysicsObject* Body(Varn::Entity entity, const char* group, const Vec3& velocity = Vec3(0, 0, 0))
    {
        Varn::Physics& physics = *m_world->GetPhysics();
        physics.LockWrite();
        Varn::PhysicsObject* body = physics.CreateObject(
            entity.id, PhysicsTest::MakeBox(1, 1, 1), Group(group), Varn::PhysicsObject::CREATE_DYNAMIC,
            physics.GetDefaultMaterial(), Vec3(10.0f * static_cast<float>(m_bodies++), 0, 20),
            Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu);
        if (body != nullptr)
            body->SetLinearVelocity(velocity);
        physics.UnlockWrite();
        EXPECT_NE(nullptr, body) << group;
        return body;
    }
    void Own(Varn::Entity owner, Varn::Entity owned)
    {
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().SetOwner(owner, owned);
    }
    Tarvik::MovementComp& Movement(Varn::Entity entity, uint32_t types, bool updateOrientation = true)
    {
        Tarvik::MovementComp& movement = *m_state->GetOrAdd<Tarvik::MovementComp>(entity);
        movement.m_types = types;
        movement.m_updateOrientation = updateOrientation;
        return movement;
    }
    // Movement that may destroy the cost types of the mask on its way.
    void Destroys(Varn::Entity entity, uint32_t mask, uint32_t types = Tarvik::MovementComp::MOVE_SEEK)
    {
        Varn::SharedPtr<Tarvik::MovementIgnore> rule = Varn::MakeShared<Tarvik::MovementIgnore>();
        rule->m_kind = Tarvik::MovementIgnore::KIND_DESTROY;
        rule->m_typeMask = mask;
        Movement(entity, types).m_movementIgnoreTypes.push_back(rule);
    }
    void Culler(Varn::Entity entity, uint32_t costTypes, bool bigChunk = false)
    {
        Varn::NodeCullerComp& culler = *m_state->GetOrAdd<Varn::NodeCullerComp>(entity);
        culler.m_costTypes = costTypes;
        culler.m_isBigChunk = bigChunk;
    }

    // One contact report of the pair, then the router's delivery: the kills
    // queued ("kill <entity>[ <type>]") and the messages posted, in order.
    Strings Touch(Varn::PhysicsObject* a, Varn::PhysicsObject* b)
    {
        Varn::PhysicsContactReport report;
        report.objectA = a;
        report.objectB = b;
        Notify().OnContact(&report, 1);
        return Delivered();
    }
    Strings Delivered()
    {
        Strings events;
        Varn::Vector<Tarvik::DamageInstance*>& pending =
            m_world->GetHealthManager()->GetHealthMemMgr().GetPendingDamage();
        for (size_t i = m_seenDamage; i < pending.size(); ++i)
        {
            EXPECT_EQ(KILL, pending[i]->m_amount);
            const std::string type =
                pending[i]->m_type.GetValue() == Varn::IdString("default").GetValue() ? " default" : "";
            events.push_back("kill " + Id(pending[i]->m_target.id) + type);
        }
        m_seenDamage = pending.size();
        m_router->Update(0.0f);
        events.insert(events.end(), m_messages.begin(), m_messages.end());
        m_messages.clear();
        return events;
    }
    // The callback's trigger records, then one simulation step's processing.
    Strings Triggers(std::initializer_list<Varn::PhysicsTriggerReport> reports)
    {
        const std::vector<Varn::PhysicsTriggerReport> list(reports);
        Notify().OnTrigger(list.data(), static_cast<uint32_t>(list.size()));
        Notify().ProcessTriggers();
        return Delivered();
    }
    static Varn::PhysicsTriggerReport Record(Varn::PhysicsObject* trigger, Varn::PhysicsObject* other,
                                             int32_t kind)
    {
        Varn::PhysicsTriggerReport report;
        report.trigger = trigger;
        report.other = other;
        report.kind = kind;
        return report;
    }
    // A trigger and two other entities, a body each.
    struct TriggerScene
    {
        Varn::Entity trigger, a, b;
        Varn::PhysicsObject *t, *ba, *bb;
    };
    TriggerScene MakeTriggerScene()
    {
        TriggerScene scene;
        scene.trigger = Entity();
        scene.a = Entity();
        scene.b = Entity();
        scene.t = Body(scene.trigger, "trigger_all");
        scene.ba = Body(scene.a, "world");
        scene.bb = Body(scene.b, "world");
        return scene;
    }
    static std::string Trig(Varn::Entity trigger, Varn::Entity other, int flag)
    {
        return "trigger " + Id(trigger.id) + " " + Id(other.id) + " " + std::to_string(flag);
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Strings m_messages;
    ScriptsProbe m_scripts{m_messages};
    CullerProbe m_culler{m_messages};
    size_t m_seenDamage = 0;
    int m_bodies = 0;
};

TEST_F(ContactNotifyTest, ADestructorKillsWhatHasHealthUnlessTheyShareAnOwnerChain)
{
    const Varn::Entity owner = Entity();
    const Varn::Entity top = Entity();
    const Varn::Entity destructor = Entity();
    Own(owner, destructor);
    Own(top, owner);
    const Varn::Entity own = Healthy();
    Own(destructor, own);
    const Varn::Entity sibling = Healthy();
    Own(top, sibling);
    const Varn::Entity stranger = Healthy();
    const Varn::Entity foreign = Healthy();
    Own(Entity(), foreign);
    const Varn::Entity healthless = Entity();
    Varn::PhysicsObject* d = Body(destructor, "destructor");

    const struct
    {
        Varn::Entity other;
        bool killed;
    } cases[] = {{owner, false},   {top, false},    {own, false},       {sibling, false},
                 {stranger, true}, {foreign, true}, {healthless, false}};
    for (const auto& c : cases)
    {
        Varn::PhysicsObject* o = Body(c.other, "world");
        const Strings expected = c.killed ? Strings{"kill " + Id(c.other.id)} : Strings{};
        EXPECT_EQ(expected, Touch(d, o)) << c.other.id;
        EXPECT_EQ(expected, Touch(o, d)) << c.other.id << ", the destructor second";
    }
    EXPECT_EQ(top.id, Notify().GetTopOwner(own.id));
    EXPECT_EQ(Varn::Entity::INVALID_ID, Notify().GetTopOwner(stranger.id));
}

TEST_F(ContactNotifyTest, DestructorsWithoutOwnersKillEachOtherAndACullingTopOwnerIsToldOfTheTouch)
{
    const Varn::Entity a = Healthy();
    const Varn::Entity b = Healthy();
    EXPECT_EQ((Strings{"kill " + Id(b.id)}), Touch(Body(a, "destructor"), Body(b, "destructor")));

    const Varn::Entity building = Entity();
    Culler(building, 1);
    const Varn::Entity destructor = Entity();
    Own(building, destructor);
    const Varn::Entity victim = Healthy();
    Varn::PhysicsObject* d = Body(destructor, "destructor");
    Varn::PhysicsObject* v = Body(victim, "ground_unit");
    const Strings expected{"kill " + Id(victim.id), "resolve " + Id(building.id)};
    EXPECT_EQ(expected, Touch(d, v));
    EXPECT_EQ(expected, Touch(v, d));

    // Owners that own each other: the chain is cut, and the touch still answers.
    const Varn::Entity x = Entity();
    const Varn::Entity y = Entity();
    Own(x, y);
    Own(y, x);
    Touch(Body(x, "destructor"), Body(Healthy(), "world"));
}

TEST_F(ContactNotifyTest, DestructiblesAreCrushedOrReportTheImpactOfUnitsAndWrecks)
{
    const uint32_t WANDER = Tarvik::MovementComp::MOVE_WANDER_2D;
    const uint32_t WRECK = Tarvik::MovementComp::MOVE_WRECK;
    const auto destructible = [this](uint32_t costTypes, bool withCuller = true)
    {
        const Varn::Entity entity = Entity();
        if (withCuller)
            Culler(entity, costTypes);
        return entity;
    };
    // Crushed: the unit may destroy one of the destructible's cost types.
    Varn::Entity d = destructible(0x6);
    Varn::Entity u = Entity();
    Destroys(u, 0x4);
    EXPECT_EQ((Strings{"kill " + Id(d.id)}), Touch(Body(d, "destructible"), Body(u, "ground_unit")));
    // The unit's crossing rule misses the cost types: a wandering unit reports the impact.
    d = destructible(0x1);
    u = Entity();
    Destroys(u, 0x4, WANDER);
    EXPECT_EQ((Strings{"impact " + Id(u.id)}), Touch(Body(u, "ground_unit"), Body(d, "destructible")));
    // A unit without movement, or moving otherwise, is left alone.
    EXPECT_EQ(Strings{}, Touch(Body(destructible(0x1), "destructible"), Body(Entity(), "ground_unit")));
    u = Entity();
    Movement(u, Tarvik::MovementComp::MOVE_SEEK);
    EXPECT_EQ(Strings{}, Touch(Body(destructible(0x1, false), "destructible"), Body(u, "ground_unit")));
    // Wrecks of either wreck group report the impact of themselves.
    for (const char* wreckGroup : {"wreck", "wreck_unit_ground"})
    {
        const Varn::Entity w = Entity();
        EXPECT_EQ((Strings{"impact " + Id(w.id)}),
                  Touch(Body(w, wreckGroup), Body(destructible(0), "destructible")))
            << wreckGroup;
    }

    // A destructible with behaviours takes only small-chunk touches of
    // wrecks: crushed with damage of the type "default", otherwise the impact.
    const auto behaving = [this](bool bigChunk, uint32_t costTypes)
    {
        const Varn::Entity entity = m_world->CreateRootEntityFromBlueprint(
            VarnTest::Hash("contact_test_behaving"), Varn::Math::Transform(), 0);
        EXPECT_NE(nullptr, m_world->GetBehaviourManager()->GetBehaviours(entity.id));
        Culler(entity, costTypes, bigChunk);
        return entity;
    };
    enum Result
    {
        NOTHING,
        CRUSHED,
        IMPACT,
    };
    const struct
    {
        bool bigChunk;
        uint32_t types;
        uint32_t destroys;
        Result result;
    } cases[] = {{false, WRECK, 0x2, CRUSHED},
                 {false, WRECK, 0x1, IMPACT},
                 {true, WRECK, 0x2, NOTHING},
                 {false, WANDER, 0x2, NOTHING},
                 {false, WANDER, 0x1, NOTHING}};
    for (const auto& c : cases)
    {
        const Varn::Entity b = behaving(c.bigChunk, 0x2);
        const Varn::Entity unit = Entity();
        Destroys(unit, c.destroys, c.types);
        const Strings expected = c.result == CRUSHED  ? Strings{"kill " + Id(b.id) + " default"}
                                 : c.result == IMPACT ? Strings{"impact " + Id(unit.id)}
                                                      : Strings{};
        EXPECT_EQ(expected, Touch(Body(b, "destructible"), Body(unit, "ground_unit")))
            << c.bigChunk << " " << c.types << " " << c.destroys;
    }
}

TEST_F(ContactNotifyTest, AnAirUnitOnAChunkDiesOnlyWithAnAiComponent)
{
    const Varn::Entity ai = Entity();
    m_state->GetOrAdd<Tarvik::AIComp>(ai);
    EXPECT_EQ((Strings{"kill " + Id(ai.id)}), Touch(Body(ai, "air_unit"), Body(Entity(), "chunk")));
    EXPECT_EQ((Strings{"kill " + Id(ai.id)}), Touch(Body(Entity(), "chunk"), Body(ai, "air_unit")));
    EXPECT_EQ(Strings{}, Touch(Body(Entity(), "air_unit"), Body(Entity(), "chunk")));
    EXPECT_EQ(Strings{}, Touch(Body(ai, "air_unit"), Body(Entity(), "world")));
}

TEST_F(ContactNotifyTest, WrecksTellOfTheUnitsTheyTouchAndOfTheirImpacts)
{
    const uint32_t WRECK = Tarvik::MovementComp::MOVE_WRECK;
    const uint32_t HELICOPTER = Tarvik::MovementComp::MOVE_HELICOPTER_DOWN;
    const uint32_t FIGHTER = Tarvik::MovementComp::MOVE_FIGHTER_DOWN;
    for (const char* touched : {"ground_unit", "core", "laser_fence", "shield_all"})
    {
        const Varn::Entity w = Entity();
        Movement(w, WRECK, false);
        EXPECT_EQ((Strings{"wrecktouch " + Id(w.id)}),
                  Touch(Body(Entity(), touched), Body(w, "wreck_unit_ground")))
            << touched;
    }

    const struct
    {
        uint32_t types;
        bool updateOrientation;
        float zSpeed;
        const char* other;
        const char* result;
    } cases[] = {
        // A "wreck" mover keeping its orientation reports only a hard landing on the world.
        {WRECK, true, -8.5f, "world", "impact"},
        {WRECK, true, 8.5f, "world", "impact"},
        {WRECK, true, -8.0f, "world", nullptr},
        {WRECK, true, -20.0f, "chunk", nullptr},
        {WRECK, false, 0.0f, "chunk", "impact"},
        {WRECK, false, -1.0f, "world_blocker", "impact"},
        {WRECK, false, 0.0f, "water", "water"},
        // Falling helicopters and fighters report every landing.
        {HELICOPTER, true, 0.0f, "chunk_builder", "impact"},
        {FIGHTER, true, -1.0f, "water", "water"},
        // Other movers, and other groups, report nothing.
        {Tarvik::MovementComp::MOVE_SEEK, false, -20.0f, "world", nullptr},
        {WRECK, false, -20.0f, "debris", nullptr},
        {0, false, -20.0f, "world", nullptr},
    };
    for (const auto& c : cases)
    {
        const Varn::Entity w = Entity();
        if (c.types != 0)
            Movement(w, c.types, c.updateOrientation);
        Varn::PhysicsObject* wreck = Body(w, "wreck", Vec3(0.5f, 0, c.zSpeed));
        const Strings expected =
            c.result != nullptr ? Strings{std::string(c.result) + " " + Id(w.id)} : Strings{};
        EXPECT_EQ(expected, Touch(Body(Entity(), c.other), wreck))
            << c.types << " " << c.updateOrientation << " " << c.zSpeed << " " << c.other;
    }
}

TEST_F(ContactNotifyTest, TriggerFiltersOnTeamTypeNameAndGroup)
{
    const uint64_t cargo = 0x4;
    const auto trigger = [this](uint32_t team, uint64_t type, const char* name, const char* group)
    {
        const Varn::Entity entity = Entity();
        Tarvik::TriggerComp& comp = *m_state->GetOrAdd<Tarvik::TriggerComp>(entity);
        comp.m_team = team;
        comp.m_type = type;
        comp.m_name = Varn::UtfString(name);
        comp.m_group = Varn::UtfString(group);
        return entity;
    };
    const auto object = [this](int team, uint64_t type, const char* name, const char* group)
    {
        const Varn::Entity entity = Entity();
        if (team >= 0)
            m_state->GetOrAdd<Tarvik::TeamComp>(entity)->m_team = static_cast<uint32_t>(team);
        if (type != 0)
            m_state->GetOrAdd<Tarvik::TypeComp>(entity)->m_types = type;
        if (name != nullptr)
        {
            Varn::IdComp& id = *m_state->GetOrAdd<Varn::IdComp>(entity);
            id.m_name = Varn::UtfString(name);
            id.m_group = Varn::UtfString(group);
        }
        return entity;
    };
    const struct
    {
        Varn::Entity trigger;
        Varn::Entity other;
        bool reported;
    } cases[] = {
        // Nothing asked: everything is reported, with or without components.
        {trigger(0, 0, "", ""), object(-1, 0, nullptr, nullptr), true},
        {trigger(0, 0, "", ""), object(4, cargo << 1, "x", "y"), true},
        // A team mask needs a team component sharing a bit.
        {trigger(2, 0, "", ""), object(-1, 0, nullptr, nullptr), false},
        {trigger(2, 0, "", ""), object(2, 0, nullptr, nullptr), true},
        {trigger(6, 0, "", ""), object(4, 0, nullptr, nullptr), true},
        {trigger(2, 0, "", ""), object(4, 0, nullptr, nullptr), false},
        // A type mask filters only objects with unit types.
        {trigger(0, cargo, "", ""), object(-1, 0, nullptr, nullptr), true},
        {trigger(0, cargo, "", ""), object(-1, cargo, nullptr, nullptr), true},
        {trigger(0, cargo, "", ""), object(-1, cargo << 1, nullptr, nullptr), false},
        // A name or a group needs the object's id component to match each one given.
        {trigger(0, 0, "gate", ""), object(-1, 0, "gate", "any"), true},
        {trigger(0, 0, "gate", ""), object(-1, 0, "wall", "any"), false},
        {trigger(0, 0, "gate", ""), object(-1, 0, nullptr, nullptr), false},
        {trigger(0, 0, "", "units"), object(-1, 0, "any", "units"), true},
        {trigger(0, 0, "", "units"), object(-1, 0, "any", "props"), false},
        {trigger(0, 0, "gate", "units"), object(-1, 0, "gate", "props"), false},
        // A trigger without its component reports everything.
        {Entity(), object(-1, 0, nullptr, nullptr), true},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        Varn::PhysicsObject* t = Body(c.trigger, "trigger_all");
        Varn::PhysicsObject* o = Body(c.other, "world");
        const Strings expected =
            c.reported ? Strings{Trig(c.trigger, c.other, 1), Trig(c.trigger, c.other, 2)} : Strings{};
        EXPECT_EQ(expected, Triggers({Record(t, o, 1)})) << index;
        EXPECT_EQ(c.reported ? Strings{Trig(c.trigger, c.other, 4)} : Strings{}, Triggers({Record(t, o, 4)}))
            << index;
        ++index;
    }
    EXPECT_TRUE(Notify().GetPersistingPairs().empty());
}

TEST_F(ContactNotifyTest, TriggerPairsEnterStayAndLeaveStepByStep)
{
    const TriggerScene scene = MakeTriggerScene();
    const Varn::Entity trigger = scene.trigger, a = scene.a, b = scene.b;
    Varn::PhysicsObject *t = scene.t, *ba = scene.ba, *bb = scene.bb;

    EXPECT_EQ((Strings{Trig(trigger, a, 1), Trig(trigger, a, 2)}), Triggers({Record(t, ba, 1)}));
    EXPECT_EQ((Strings{Trig(trigger, a, 2)}), Triggers({}));
    // In and out within one step: both reach the scripts, and no stay follows.
    EXPECT_EQ((Strings{Trig(trigger, b, 1), Trig(trigger, b, 4), Trig(trigger, a, 2)}),
              Triggers({Record(t, bb, 1), Record(t, bb, 4)}));
    EXPECT_EQ((Strings{Trig(trigger, a, 4)}), Triggers({Record(t, ba, 4)}));
    EXPECT_EQ(Strings{}, Triggers({}));
    // Records missing one of their bodies are skipped.
    EXPECT_EQ(Strings{}, Triggers({Record(nullptr, ba, 1), Record(t, nullptr, 1)}));
    EXPECT_TRUE(Notify().GetPersistingPairs().empty());
}

TEST_F(ContactNotifyTest, ReleasingABodyEndsItsTriggerPairsWithoutALeave)
{
    const TriggerScene scene = MakeTriggerScene();
    const Varn::Entity trigger = scene.trigger, b = scene.b;
    Varn::PhysicsObject *t = scene.t, *ba = scene.ba, *bb = scene.bb;
    ASSERT_EQ(4u, Triggers({Record(t, ba, 1), Record(t, bb, 1)}).size());

    Notify().OnObjectDestroyed(ba);
    EXPECT_EQ((Strings{Trig(trigger, b, 2)}), Triggers({}));
    // An event queued for a body released before the step's processing goes too.
    const Varn::Entity c = Entity();
    Varn::PhysicsObject* bc = Body(c, "world");
    const Varn::PhysicsTriggerReport enter = Record(t, bc, 1);
    Notify().OnTrigger(&enter, 1);
    Notify().OnObjectDestroyed(bc);
    Notify().ProcessTriggers();
    EXPECT_EQ((Strings{Trig(trigger, b, 2)}), Delivered());
    // The trigger's own release ends every pair it has.
    Notify().OnObjectDestroyed(t);
    EXPECT_EQ(Strings{}, Triggers({}));
    EXPECT_TRUE(Notify().GetPersistingPairs().empty());
}

// A leave that the filter refuses still ends the pair: what left is not
// reported as staying.
TEST_F(ContactNotifyTest, ALeaveTheFilterRefusesStillEndsThePair)
{
    const Varn::Entity trigger = Entity();
    m_state->GetOrAdd<Tarvik::TriggerComp>(trigger)->m_team = 2;
    const Varn::Entity unit = Entity();
    m_state->GetOrAdd<Tarvik::TeamComp>(unit)->m_team = 2;
    Varn::PhysicsObject* t = Body(trigger, "trigger_all");
    Varn::PhysicsObject* u = Body(unit, "world");
    ASSERT_EQ(2u, Triggers({Record(t, u, 1)}).size());
    m_state->Get<Tarvik::TeamComp>(unit)->m_team = 4;
    EXPECT_EQ(Strings{}, Triggers({Record(t, u, 4)}));
    EXPECT_TRUE(Notify().GetPersistingPairs().empty());
}

TEST_F(ContactNotifyTest, NothingHappensBeforeTheCallbackIsAttached)
{
    Tarvik::TarvikContactNotify fresh;
    Varn::PhysicsObject* d = Body(Entity(), "destructor");
    Varn::PhysicsObject* v = Body(Healthy(), "world");
    Varn::PhysicsContactReport report;
    report.objectA = d;
    report.objectB = v;
    fresh.OnContact(&report, 1);
    const Varn::PhysicsTriggerReport enter = Record(d, v, 1);
    fresh.OnTrigger(&enter, 1);
    fresh.ProcessTriggers();
    EXPECT_TRUE(fresh.GetPersistingPairs().empty());
    EXPECT_EQ(Strings{}, Delivered());
}

// The callback on the simulation: the world steps on the calling thread
// (the fetch's half first, then the results), as the logic step does.
class ContactNotifySimTest : public ContactNotifyTest
{
protected:
    void SetUp() override
    {
        ContactNotifyTest::SetUp();
        // No bounce: the one landing is the one touch.
        m_world->GetPhysics()->GetBackend()->CreateMaterial(DULL, 0.5f, 0.5f, 0.0f, 4, 4);
    }
    static constexpr uint32_t DULL = 0xD011u;
    void Step()
    {
        m_world->StartPhysics(1.0f / 30.0f);
        m_world->FetchPhysicsResult();
        m_world->TakePhysicsResult();
        m_world->ApplyPhysicsPoses();
        m_world->FinishPhysicsStep();
    }
    Varn::PhysicsObject* Box(Varn::Entity entity, const char* group, uint8_t flags, const Vec3& at,
                             const Vec3& size, uint8_t shapeFlags = 0)
    {
        Varn::Physics& physics = *m_world->GetPhysics();
        physics.LockWrite();
        Varn::PhysicsObject* body = physics.CreateObject(
            entity.id, PhysicsTest::MakeBox(size.x, size.y, size.z, shapeFlags), Group(group), flags, DULL,
            at, Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu);
        physics.UnlockWrite();
        EXPECT_NE(nullptr, body);
        return body;
    }
};

TEST_F(ContactNotifySimTest, ADestructorBoxLandingOnABoxWithHealthQueuesOneKill)
{
    m_world->GetPhysics()->SetCollisionPair(Group("destructor"), Group("world"), 5);
    const Varn::Entity target = Healthy();
    Box(target, "world", Varn::PhysicsObject::CREATE_STATIC, Vec3(50, 50, 1), Vec3(4, 4, 2));
    Box(Entity(), "destructor", Varn::PhysicsObject::CREATE_DYNAMIC, Vec3(50, 50, 4), Vec3(1, 1, 1));
    for (int step = 0; step < 90; ++step)
        Step();
    EXPECT_EQ((Strings{"kill " + Id(target.id)}), Delivered());
}

class ContactNotifyScriptTest : public VarnTest::LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        Tarvik::RegisterCollisionGroups();
        LuaBridgeFixture::SetUp();
        m_router->RegisterNode(m_world.get());
        m_router->RegisterNode(&m_maker.GetContacts());
        m_router->RegisterNode(m_manager);
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_manager);
        m_router->UnregisterNode(&m_maker.GetContacts());
        m_router->UnregisterNode(m_world.get());
        LuaBridgeFixture::TearDown();
    }

    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
};

TEST_F(ContactNotifyScriptTest, ABodyFallingThroughATriggerGivesItsScriptEnterThenAStayPerStepThenLeave)
{
    Varn::Physics& physics = *m_world->GetPhysics();
    const uint8_t triggerAll = Varn::Physics::GroupIdFromName(Varn::UtfString("trigger_all"));
    const uint8_t world = Varn::Physics::GroupIdFromName(Varn::UtfString("world"));
    physics.SetCollisionPair(triggerAll, world, 1);
    const Varn::Entity trigger = m_world->CreateEntity();
    const Varn::Entity cube = m_world->CreateEntity();
    physics.LockWrite();
    ASSERT_NE(nullptr, physics.CreateObject(
                           trigger.id, PhysicsTest::MakeBox(3, 3, 0.5f, Varn::PhysicsShape::FLAG_TRIGGER),
                           triggerAll, Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(),
                           Vec3(50, 50, 5), Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu));
    ASSERT_NE(nullptr, physics.CreateObject(cube.id, PhysicsTest::MakeBox(1, 1, 1), world,
                                            Varn::PhysicsObject::CREATE_DYNAMIC, physics.GetDefaultMaterial(),
                                            Vec3(50, 50, 8), Varn::Math::Quaternion<float>(), Vec3(1, 1, 1),
                                            0xFFFFFFFFu));
    physics.UnlockWrite();
    std::string body;
    for (const char* function : {"OnTriggerFound", "OnTriggerPersist", "OnTriggerLost"})
        body += std::string("function S:") + function +
                "(m) record(tostring(m:GetFlag()) .. '/' .. tostring(m:GetObjectId())) end\n";
    GiveScript(trigger.id, body, "tests/contact/trigger.lua");
    for (const char* function : {"OnTriggerFound", "OnTriggerPersist", "OnTriggerLost"})
        m_manager->RegisterHandler(trigger.id, Varn::UtfString(function));

    // Each step's calls, until the cube has left the box and a step passed.
    const std::string of = "/" + std::to_string(cube.id);
    std::vector<std::string> steps;
    for (int step = 0; step < 120; ++step)
    {
        m_world->StartPhysics(1.0f / 30.0f);
        m_world->FetchPhysicsResult();
        m_world->TakePhysicsResult();
        m_world->FinishPhysicsStep();
        m_router->Update(0.0f);
        steps.push_back(TakeCalls());
        if (steps.size() > 1 && steps[steps.size() - 2] == "4" + of)
            break;
    }
    size_t first = 0;
    while (first < steps.size() && steps[first].empty())
        ++first;
    ASSERT_LT(first + 3, steps.size()) << "the cube never came in and left";
    EXPECT_EQ("1" + of + " 2" + of, steps[first]);
    size_t last = first + 1;
    while (last < steps.size() && steps[last] == "2" + of)
        ++last;
    EXPECT_GT(last, first + 1) << "stays between the enter and the leave";
    ASSERT_LT(last, steps.size());
    EXPECT_EQ("4" + of, steps[last]);
    EXPECT_EQ("", steps.back());
    EXPECT_TRUE(m_maker.GetContacts().GetPersistingPairs().empty());
}
} // namespace
