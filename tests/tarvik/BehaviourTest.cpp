// Behaviours in a game world: made from blueprint definitions by the naming
// rule, refused twice per class, fed the physics channels, updated by type,
// saved with or without their definitions and restored.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/BehaviourProbes.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsEventRecords.h"

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using VarnTest::BehaviourTestProbeDef;
using VarnTest::Hash;
using VarnTest::ProbeLog;

const char* const BEHAVIOUR_BLUEPRINTS = R"(
EntityBlueprint
{
	name "probe_unit"
	HealthComp
	{
		health "100"
		max_health "100"
	}
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BehaviourTestProbeDef"
			{
				tag "1"
			}
			BehaviourDef "BehaviourTestProbeDef"
			{
				tag "2"
			}
			BehaviourDef "BehaviourTestOrphanDef"
			{
			}
			BehaviourDef "BehaviourTestOtherDef"
			{
			}
		}
	}
}
EntityBlueprint
{
	name "probe_pair"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BehaviourTestProbeDef"
			{
				tag "5"
			}
			BehaviourDef "BehaviourTestOtherDef"
			{
			}
		}
	}
}
)";

std::string At(uint32_t entity)
{
    return " " + std::to_string(entity);
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VarnTest::RegisterBehaviourProbes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BEHAVIOUR_BLUEPRINTS));
        m_world = m_maker.Make();
        m_behaviours = m_world->GetBehaviourManager();
        m_events = m_world->GetEventManager();
    }

    Varn::Entity Spawn(const char* blueprint = "probe_unit")
    {
        return m_world->CreateRootEntityFromBlueprint(Hash(blueprint), Varn::Math::Transform(), 0);
    }

    void WriteContact(uint32_t a, uint32_t b, uint8_t groupA, uint8_t groupB)
    {
        Varn::ContactPointEvent contact{};
        contact.entityA = static_cast<int32_t>(a);
        contact.entityB = static_cast<int32_t>(b);
        contact.groupA = groupA;
        contact.groupB = groupB;
        std::memcpy(m_events->BeginWrite(Varn::CHANNEL_CONTACT_POINTS, sizeof(contact)), &contact, sizeof(contact));
        m_events->EndWrite(Varn::CHANNEL_CONTACT_POINTS);
    }

    // The behaviour manager's step after the channels were written; the
    // channels are emptied afterwards, as the engine's next step does.
    void Step()
    {
        m_behaviours->Events(0);
        m_behaviours->Update(0.1f);
        for (uint32_t channel : {0u, Varn::CHANNEL_CONTACT_POINTS, Varn::CHANNEL_BROKEN_JOINTS})
            m_events->Clear(channel);
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::BehaviourManager* m_behaviours = nullptr;
    Varn::EventManager* m_events = nullptr;
};

TEST_F(BehaviourTest, BlueprintDefinitionsMakeOneBehaviourPerClassByTheNamingRule)
{
    LogCapture logs;
    const Varn::Entity entity = Spawn();
    const std::string printed = logs.Take();

    EXPECT_EQ(1u, Occurrences(printed, "Entity already has the behaviour of a type: BehaviourTestProbeDef"));
    EXPECT_EQ(1u, Occurrences(printed, "Coudn't create behaviour from a definition"));
    Tarvik::Behaviour* first = m_behaviours->GetBehaviours(entity.id);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("BehaviourTestProbe", first->GetTypeName());
    // The first definition of the class wins.
    EXPECT_EQ(1, static_cast<BehaviourTestProbeDef*>(first->GetDefinition())->m_tag);
    ASSERT_NE(nullptr, first->GetNext());
    EXPECT_STREQ("BehaviourTestOther", first->GetNext()->GetTypeName());
    EXPECT_EQ(nullptr, first->GetNext()->GetNext());
    EXPECT_EQ(first->GetNext(), m_behaviours->FindBehaviour(entity.id, Hash("BehaviourTestOtherDef")));
    EXPECT_EQ(m_world.get(), first->GetWorld());
    EXPECT_NE(Varn::Cms::INVALID_NODE_ID, first->GetId());
    EXPECT_EQ((std::vector<std::string>{"BehaviourTestProbe start" + At(entity.id),
                                        "BehaviourTestOther start" + At(entity.id)}),
              ProbeLog());
    EXPECT_EQ(nullptr, m_world->GetEntitiesState()->Get<Tarvik::BehaviourComp>(entity));

    // A definition whose name less "Def" names no behaviour class makes nothing.
    VarnTest::BehaviourTestOrphanDef orphan;
    EXPECT_EQ(nullptr, orphan.CreateBehaviour());
}

TEST_F(BehaviourTest, UpdatesRunByAscendingTypeIdAndDestroyedEntitiesLoseTheirBehaviours)
{
    const Varn::Entity a = Spawn();
    const Varn::Entity b = Spawn();
    ProbeLog().clear();
    m_behaviours->Update(0.1f);
    // "BehaviourTestProbe" hashes below "BehaviourTestOther": all probes first.
    EXPECT_EQ((std::vector<std::string>{"BehaviourTestProbe update" + At(a.id), "BehaviourTestProbe update" + At(b.id),
                                        "BehaviourTestOther update" + At(a.id),
                                        "BehaviourTestOther update" + At(b.id)}),
              ProbeLog());

    ProbeLog().clear();
    const uint32_t gone = a.id;
    std::memcpy(m_events->BeginWrite(0, sizeof(gone)), &gone, sizeof(gone));
    m_events->EndWrite(0);
    const Varn::BrokenJointEvent joint{static_cast<int32_t>(b.id), -1};
    std::memcpy(m_events->BeginWrite(Varn::CHANNEL_BROKEN_JOINTS, sizeof(joint)), &joint, sizeof(joint));
    m_events->EndWrite(Varn::CHANNEL_BROKEN_JOINTS);
    m_behaviours->Events(0);
    EXPECT_EQ((std::vector<std::string>{"BehaviourTestProbe destroyed" + At(a.id),
                                        "BehaviourTestOther destroyed" + At(a.id),
                                        "BehaviourTestProbe joint 4294967295" + At(b.id),
                                        "BehaviourTestOther joint 4294967295" + At(b.id)}),
              ProbeLog());
    EXPECT_EQ(nullptr, m_behaviours->GetBehaviours(a.id));
    for (const auto& list : m_behaviours->GetTypeLists())
        EXPECT_EQ(1u, list.second.size());
    // Without any behaviour operation: false once nothing is left.
    EXPECT_TRUE(m_behaviours->RemoveBehaviours(b.id));
    EXPECT_FALSE(m_behaviours->RemoveBehaviours(b.id));
    for (const auto& list : m_behaviours->GetTypeLists())
        EXPECT_TRUE(list.second.empty()) << "a type once seen keeps its list";
}

TEST_F(BehaviourTest, OnlyTheOwnDestructibleShapeDestroysAndAnAbsentGroupIsNoGroupZero)
{
    const Varn::Entity a = Spawn();
    const Varn::Entity b = Spawn();
    Tarvik::HealthManager* health = m_world->GetHealthManager();

    // No level has named "destructible": a contact in group 0 is harmless and
    // the name stays unregistered.
    uint8_t id = 0;
    ASSERT_FALSE(Varn::Physics::FindGroupId(Varn::UtfString("destructible"), id));
    WriteContact(a.id, b.id, 0, 0);
    Step();
    health->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(100.0f, health->GetHealth(a.id)->m_health);
    EXPECT_FALSE(Varn::Physics::FindGroupId(Varn::UtfString("destructible"), id));

    // As in a level, where the world's own groups come first.
    const uint8_t world = Varn::Physics::GroupIdFromName(Varn::UtfString("world"));
    const uint8_t destructible = Varn::Physics::GroupIdFromName(Varn::UtfString("destructible"));
    ASSERT_NE(world, destructible);
    WriteContact(a.id, b.id, destructible, world);
    m_events->Clear(Tarvik::DamageMsg::CHANNEL);
    Step();
    health->Update(0.1f, 0.1f, 0);
    health->Events(1);
    uint64_t bytes = 0;
    const auto* data = static_cast<const unsigned char*>(m_events->BeginRead(Tarvik::DamageMsg::CHANNEL, bytes));
    // Each of a's two behaviours deals it; the first kills, whatever comes after.
    ASSERT_GE(bytes, sizeof(Tarvik::DamageMsg));
    for (size_t i = 0; i < bytes / sizeof(Tarvik::DamageMsg); ++i)
    {
        Tarvik::DamageMsg dealt{};
        std::memcpy(&dealt, data + i * sizeof(dealt), sizeof(dealt));
        EXPECT_EQ(a.id, dealt.m_entityId);
        EXPECT_EQ(FLT_MAX, dealt.m_damageValue);
    }
    m_events->EndRead(Tarvik::DamageMsg::CHANNEL);
    // The damage emptied a's health: a is destroyed with its record.
    EXPECT_EQ(nullptr, health->GetHealth(a.id));
    EXPECT_FALSE(m_world->IsEntityAlive(a));
    // b's shape was not in the group.
    EXPECT_EQ(100.0f, health->GetHealth(b.id)->m_health);
}

TEST_F(BehaviourTest, DefinitionsResolveOnceAndResolvedCopiesStayResolved)
{
    Varn::IntrusivePtr<BehaviourTestProbeDef> definition(new BehaviourTestProbeDef());
    definition->Resolve();
    definition->Resolve();
    EXPECT_EQ(1, definition->m_resolves);

    // Copied through the registry, as blueprints copy their components.
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().Find(Hash("BehaviourTestProbeDef"));
    void* memory = Varn::AllocatorCore::Instance()->Allocate(static_cast<size_t>(type->m_size));
    ASSERT_NE(nullptr, memory);
    type->m_copy(memory, definition.get());
    auto* copied = static_cast<BehaviourTestProbeDef*>(memory);
    EXPECT_EQ(0, copied->GetRefCount());
    const Varn::IntrusivePtr<BehaviourTestProbeDef> copy(copied);
    copy->Resolve();
    EXPECT_EQ(1, copy->m_resolves);
    EXPECT_TRUE(copy->IsResolved());
}

TEST_F(BehaviourTest, SavesLeaveBlueprintDefinitionsToTheBlueprintAndRestoreWithoutStarting)
{
    const Varn::Entity made = Spawn("probe_pair");
    // An entity without a blueprint keeps its definition in the save.
    const Varn::Entity loose = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    Tarvik::BehaviourComp looseDefs;
    looseDefs.m_behaviourDefs.push_back(new BehaviourTestProbeDef());
    static_cast<BehaviourTestProbeDef*>(looseDefs.m_behaviourDefs[0].get())->m_tag = 7;
    m_behaviours->AddBehaviours(&looseDefs, nullptr, loose.id);

    ASSERT_EQ(nullptr, m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(loose));
    Varn::EntitiesState saved;
    saved.Add<Varn::BlueprintComp>(made)->m_blueprint = Varn::UtfString("probe_pair");
    saved.Add<Tarvik::TypeComp>(loose);
    m_behaviours->WriteBack(saved);

    Tarvik::BehaviourComp* madeSave = saved.Get<Tarvik::BehaviourComp>(made);
    ASSERT_NE(nullptr, madeSave);
    ASSERT_EQ(2u, madeSave->m_behaviours.size());
    EXPECT_NE(m_behaviours->GetBehaviours(made.id), madeSave->m_behaviours[0].get());
    const std::string madeText = VarnTest::WriteText(*madeSave);
    EXPECT_EQ(std::string::npos, madeText.find("behaviour_def \"")) << madeText;
    EXPECT_NE(std::string::npos, madeText.find("BehaviourTestOther")) << madeText;
    Tarvik::BehaviourComp* looseSave = saved.Get<Tarvik::BehaviourComp>(loose);
    ASSERT_NE(nullptr, looseSave);
    const std::string looseText = VarnTest::WriteText(*looseSave);
    EXPECT_NE(std::string::npos, looseText.find("behaviour_def \"BehaviourTestProbeDef\"")) << looseText;

    // Read back into a new entity named after the blueprint: the definitions
    // come from the blueprint by index, and nothing starts again.
    Tarvik::BehaviourComp read;
    ASSERT_TRUE(VarnTest::ReadText(madeText, read));
    ASSERT_EQ(2u, read.m_behaviours.size());
    ProbeLog().clear();
    const Varn::Entity restored = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    Varn::EntitiesState& state = *m_world->GetEntitiesState();
    state.GetOrAdd<Varn::BlueprintComp>(restored)->m_blueprint = Varn::UtfString("probe_pair");
    *state.GetOrAdd<Tarvik::BehaviourComp>(restored) = read;
    m_behaviours->Register(restored.id, state);
    EXPECT_EQ((std::vector<std::string>{"BehaviourTestProbe restore" + At(restored.id),
                                        "BehaviourTestOther restore" + At(restored.id)}),
              ProbeLog());
    EXPECT_EQ(nullptr, state.Get<Tarvik::BehaviourComp>(restored));
    const Tarvik::BehaviourComp* blueprint =
        m_world->GetEntityBlueprints()->Find("probe_pair")->FindComponent<Tarvik::BehaviourComp>();
    Tarvik::Behaviour* first = m_behaviours->GetBehaviours(restored.id);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(blueprint->m_behaviourDefs[0].get(), first->GetDefinition());
    EXPECT_EQ(blueprint->m_behaviourDefs[1].get(), m_behaviours->FindBehaviour(restored.id, Hash("BehaviourTestOtherDef"))
                                                        ->GetDefinition());

    // The loose one reads its own definition back.
    Tarvik::BehaviourComp looseRead;
    ASSERT_TRUE(VarnTest::ReadText(looseText, looseRead));
    ASSERT_EQ(1u, looseRead.m_behaviours.size());
    ASSERT_NE(nullptr, looseRead.m_behaviours[0]->GetDefinition());
    EXPECT_EQ(7, static_cast<BehaviourTestProbeDef*>(looseRead.m_behaviours[0]->GetDefinition())->m_tag);
}

TEST_F(BehaviourTest, RestoringABehaviourPairedWithAnotherClassesDefinitionSkipsIt)
{
    // A damaged save pairs each saved behaviour by its place with a
    // definition of another class (a derived class's either way): neither
    // behaviour may take it as its own.
    Tarvik::BehaviourComp saved;
    saved.m_behaviourDefs.push_back(new VarnTest::BehaviourTestOtherDef());
    saved.m_behaviourDefs.push_back(new BehaviourTestProbeDef());
    saved.m_behaviours.push_back(new VarnTest::BehaviourTestProbe());
    saved.m_behaviours.push_back(new VarnTest::BehaviourTestOther());
    const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    m_behaviours->AddBehaviours(&saved, nullptr, entity.id);
    EXPECT_TRUE(ProbeLog().empty());
    EXPECT_EQ(nullptr, m_behaviours->GetBehaviours(entity.id));

    // One that carries a definition of another class itself is left out too;
    // its rightful pair is restored.
    Tarvik::BehaviourComp own;
    own.m_behaviours.push_back(new VarnTest::BehaviourTestProbe());
    own.m_behaviours[0]->SetDefinition(new VarnTest::BehaviourTestOtherDef());
    own.m_behaviours.push_back(new VarnTest::BehaviourTestOther());
    own.m_behaviours[1]->SetDefinition(new VarnTest::BehaviourTestOtherDef());
    m_behaviours->AddBehaviours(&own, nullptr, entity.id);
    EXPECT_EQ((std::vector<std::string>{"BehaviourTestOther restore" + At(entity.id)}), ProbeLog());
    ASSERT_NE(nullptr, m_behaviours->GetBehaviours(entity.id));
    EXPECT_EQ(own.m_behaviours[1].get(), m_behaviours->GetBehaviours(entity.id));
    EXPECT_EQ(nullptr, m_behaviours->GetBehaviours(entity.id)->GetNext());
}

TEST_F(BehaviourTest, RestoringABehaviourWithoutAnyDefinitionSkipsIt)
{
    // No definition at its index, no blueprint name, none of its own.
    Tarvik::BehaviourComp saved;
    saved.m_behaviours.push_back(new VarnTest::BehaviourTestProbe());
    const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    m_behaviours->AddBehaviours(&saved, nullptr, entity.id);
    EXPECT_TRUE(ProbeLog().empty());
    EXPECT_EQ(nullptr, m_behaviours->GetBehaviours(entity.id));

    // A saved behaviour of a class the entity has already: refused, but restored.
    const Varn::IntrusivePtr<Tarvik::BehaviourDef> definition(new BehaviourTestProbeDef());
    saved.m_behaviourDefs.push_back(definition);
    saved.m_behaviourDefs.push_back(definition);
    saved.m_behaviours.push_back(new VarnTest::BehaviourTestProbe());
    m_behaviours->AddBehaviours(&saved, nullptr, entity.id);
    EXPECT_EQ((std::vector<std::string>{"BehaviourTestProbe restore" + At(entity.id),
                                        "BehaviourTestProbe restore" + At(Tarvik::Behaviour::INVALID_ENTITY)}),
              ProbeLog());
    EXPECT_EQ(saved.m_behaviours[0].get(), m_behaviours->GetBehaviours(entity.id));
    EXPECT_EQ(nullptr, m_behaviours->GetBehaviours(entity.id)->GetNext());

    // The same component once more (as copies of a blueprint's share their
    // behaviours): an attached behaviour stays its entity's, the other
    // entity gets a fresh one.
    ProbeLog().clear();
    const Varn::Entity other = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    m_behaviours->AddBehaviours(&saved, nullptr, other.id);
    Tarvik::Behaviour* fresh = m_behaviours->GetBehaviours(other.id);
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(saved.m_behaviours[0].get(), fresh);
    EXPECT_EQ(entity.id, saved.m_behaviours[0]->GetEntity());
    EXPECT_EQ((std::vector<std::string>{"BehaviourTestProbe start" + At(other.id),
                                        "BehaviourTestProbe restore" + At(Tarvik::Behaviour::INVALID_ENTITY)}),
              ProbeLog());
}
} // namespace

namespace
{
// A behaviour of a chosen type id that logs its updates and its end; the
// first one to update may remove the behaviours of some entities.
class WalkProbe : public Tarvik::TarvikBehaviour
{
public:
    WalkProbe(uint32_t typeId, std::vector<std::string>& log) : m_typeId(typeId), m_log(log) {}
    ~WalkProbe() override { m_log.push_back("gone" + At(GetEntity())); }
    const char* GetTypeName() const override { return "WalkProbe"; }
    uint32_t GetTypeId() const override { return m_typeId; }
    void Update(float) override
    {
        m_log.push_back("update" + At(GetEntity()) + " type " + std::to_string(m_typeId));
        for (const uint32_t entity : m_removes)
            m_manager->RemoveBehaviours(entity);
        m_removes.clear();
    }

    Tarvik::BehaviourManager* m_manager = nullptr;
    std::vector<uint32_t> m_removes;

private:
    uint32_t m_typeId;
    std::vector<std::string>& m_log;
};
} // namespace

TEST(BehaviourWalkTest, BehavioursRemovedDuringTheUpdateFinishItsWalkAliveAndThenGo)
{
    Tarvik::BehaviourManager manager(nullptr);
    std::vector<std::string> log;
    auto* remover = new WalkProbe(1, log);
    manager.AddBehaviour(1, remover);
    manager.AddBehaviour(2, new WalkProbe(1, log));
    manager.AddBehaviour(2, new WalkProbe(2, log));
    manager.AddBehaviour(3, new WalkProbe(2, log));
    remover->m_manager = &manager;
    remover->m_removes = {1, 2};

    manager.Update(0.1f);
    // The type-1 list was walked as it stood: entity 2's first behaviour still
    // updates; its type-2 one was gone before that list's walk began. Nothing
    // removed is destroyed before the walk ends.
    EXPECT_EQ((std::vector<std::string>{"update 1 type 1", "update 2 type 1", "update 3 type 2", "gone 1", "gone 2",
                                        "gone 2"}),
              log);
    EXPECT_EQ(nullptr, manager.GetBehaviours(1));
    EXPECT_EQ(nullptr, manager.GetBehaviours(2));

    log.clear();
    manager.Update(0.1f);
    EXPECT_EQ((std::vector<std::string>{"update 3 type 2"}), log);
}
