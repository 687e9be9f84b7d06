// labels: unit
// Entity streams: the written layout and order, ids kept across a write and a
// read, blueprint-made entities written as their differences, and streams
// that are damaged.
#include <gtest/gtest.h>

#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/NetRepComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/serialization/TypeRegistry.h"

#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Varn::EntitiesState;
using Varn::Entity;
using Varn::EntityBlueprints;
using Varn::EntityManager;
using Varn::EntitySceneSerializer;
using Varn::IntrusivePtr;
using Varn::MemoryStream;
using VarnTest::Contents;
using VarnTest::Fill;

constexpr uint64_t ALL_COMPONENTS = ~uint64_t(0);

IntrusivePtr<EntityBlueprints> LoadBlueprints()
{
    Varn::RegisterEntityTypes();
    IntrusivePtr<EntityBlueprints> blueprints(new EntityBlueprints());
    MemoryStream stream;
    Fill(stream, VarnTest::ReadFile(VARN_TEST_DATA_DIR "/entities/scene.ent"));
    EXPECT_TRUE(blueprints->LoadStream(stream));
    return blueprints;
}

class RecordingCallback : public Varn::EntityLoaderCallback
{
public:
    void Process(Entity entity, EntitiesState* state) override
    {
        m_ids.push_back(entity.GetId());
        m_states.push_back(state);
    }

    std::vector<uint32_t> m_ids;
    std::vector<EntitiesState*> m_states;
};

std::string WriteStore(const EntitiesState& state, const IntrusivePtr<EntityBlueprints>& blueprints,
                       bool keepIds = true, uint64_t mask = ALL_COMPONENTS, bool compact = false)
{
    EntitySceneSerializer serializer(blueprints, mask, keepIds, compact);
    MemoryStream out;
    EXPECT_TRUE(serializer.Write(out, state));
    return Contents(out);
}

bool ReadText(EntityManager& manager, const std::string& text,
              const IntrusivePtr<EntityBlueprints>& blueprints, bool keepIds = true,
              Varn::EntityLoaderCallback* callback = nullptr)
{
    EntitySceneSerializer serializer(blueprints, ALL_COMPONENTS, keepIds, false);
    serializer.SetLoaderCallback(callback);
    MemoryStream in;
    Fill(in, text);
    return serializer.Read(in, manager);
}

Varn::ParentComp* SetParent(EntitiesState& state, Entity child, uint32_t parent)
{
    Varn::ParentComp* component = state.GetOrAdd<Varn::ParentComp>(child);
    component->m_parent = parent;
    return component;
}

std::vector<uint32_t> WrittenIds(const std::string& text)
{
    std::vector<uint32_t> ids;
    const std::string key = "\tid \"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        ids.push_back(static_cast<uint32_t>(std::stoul(text.substr(at + key.size()))));
    return ids;
}

TEST(EntityStream, FixtureReadsBackWithItsIdsAndWritesTheSameText)
{
    IntrusivePtr<EntityBlueprints> blueprints = LoadBlueprints();
    const std::string fixture = VarnTest::ReadFile(VARN_TEST_DATA_DIR "/entities/scene.entities");
    ASSERT_FALSE(fixture.empty());

    IntrusivePtr<EntityManager> manager(new EntityManager());
    RecordingCallback callback;
    ASSERT_TRUE(ReadText(*manager, fixture, blueprints, true, &callback));

    // Every entity read, in stream order, with the world's store.
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 65553, 5, 9, 131142}), callback.m_ids);
    for (EntitiesState* state : callback.m_states)
        EXPECT_EQ(manager->GetEntitiesState().get(), state);

    // The ids come back with their generations; the index space reaches the
    // recorded maximum and the indices not used wait in the free queue.
    EXPECT_EQ(71u, manager->GetIndexCount());
    EXPECT_EQ(65u, manager->GetFreeIndexCount());
    EXPECT_TRUE(manager->IsEntityAlive(Entity(65553)));
    EXPECT_FALSE(manager->IsEntityAlive(Entity(17)));
    EXPECT_TRUE(manager->IsEntityAlive(Entity(131142)));

    // The blueprint was applied under the stored fields.
    EntitiesState& state = *manager->GetEntitiesState();
    const Varn::IdComp* turret = state.Get<Varn::IdComp>(Entity(65553));
    ASSERT_NE(nullptr, turret);
    EXPECT_EQ("turret_7", std::string(turret->m_name.c_str()));
    EXPECT_EQ("turrets", std::string(turret->m_group.c_str()));
    EXPECT_NE(nullptr, state.Get<Varn::NetRepComp>(Entity(65553)));
    const Varn::PositionComp* position = state.Get<Varn::PositionComp>(Entity(65553));
    ASSERT_NE(nullptr, position);
    EXPECT_EQ(12.5f, position->m_position.x);
    EXPECT_EQ(2.0f, position->m_position.y);
    const Varn::IdComp* base = state.Get<Varn::IdComp>(Entity(4));
    ASSERT_NE(nullptr, base);
    EXPECT_EQ("base", std::string(base->m_name.c_str()));

    EXPECT_EQ(fixture, WriteStore(state, blueprints));
}

TEST(EntityStream, KeepIdsOffGivesNewIdsAndWritesNoIds)
{
    IntrusivePtr<EntityBlueprints> blueprints = LoadBlueprints();
    IntrusivePtr<EntityManager> manager(new EntityManager());
    const std::string text = "Entity\n{\n\tIdComp\n\t{\n\t\tname \"a\"\n\t}\n}\nEntity\n{\n}\n";
    ASSERT_TRUE(ReadText(*manager, text, blueprints, false));

    EntitiesState& state = *manager->GetEntitiesState();
    ASSERT_NE(nullptr, state.Get<Varn::IdComp>(Entity(0)));
    EXPECT_EQ(2u, manager->GetIndexCount());

    const std::string written = WriteStore(state, blueprints, false);
    EXPECT_EQ(std::string::npos, written.find("MaxEntityIndex"));
    EXPECT_EQ(std::string::npos, written.find("\tid "));
    EXPECT_EQ("Entity\n{\n\tIdComp\n\t{\n\t\tgroup\n\t\tname \"a\"\n\t}\n\n}\n\n", written);
}

TEST(EntityStream, MaxEntityIndexIsTheLargestIndexAndIsReservedFirst)
{
    IntrusivePtr<EntitiesState> state(new EntitiesState());
    // Index 3 with generation 5 is the largest id but not the largest index.
    for (uint32_t id : {Entity::Make(3, 5).GetId(), 17u, 9u})
        state->GetOrAdd<Varn::IdComp>(Entity(id));
    const std::string written = WriteStore(*state, nullptr);
    EXPECT_EQ(0u, written.find("MaxEntityIndex \"17\"\nEntity\n"));

    IntrusivePtr<EntityManager> manager(new EntityManager());
    ASSERT_TRUE(ReadText(*manager, written, nullptr));
    EXPECT_EQ(18u, manager->GetIndexCount());
    EXPECT_TRUE(manager->IsEntityAlive(Entity::Make(3, 5)));
    EXPECT_EQ(3u, manager->GetEntitiesState()->GetEntityCount());
}

TEST(EntityStream, EmptyStoreWritesNothingAndAStreamWithoutEntitiesReads)
{
    IntrusivePtr<EntitiesState> state(new EntitiesState());
    EXPECT_EQ("", WriteStore(*state, nullptr));

    IntrusivePtr<EntityManager> manager(new EntityManager());
    EXPECT_TRUE(ReadText(*manager, "", nullptr));
    EXPECT_TRUE(ReadText(*manager, "MaxEntityIndex \"5\"\n", nullptr));
    EXPECT_EQ(6u, manager->GetIndexCount());
    EXPECT_EQ(0u, manager->GetEntitiesState()->GetEntityCount());
}

TEST(EntityStream, BlueprintMadeEntityIsWrittenAsItsDifferences)
{
    IntrusivePtr<EntityBlueprints> blueprints = LoadBlueprints();
    const Varn::EntityBlueprint* turret = blueprints->Find(Varn::UtfString("test_turret"));
    ASSERT_NE(nullptr, turret);

    IntrusivePtr<EntitiesState> state(new EntitiesState());
    const Entity untouched(1);
    const Entity renamed(2);
    turret->ApplyTo(*state, untouched, 0);
    turret->ApplyTo(*state, renamed, 0);
    state->Get<Varn::IdComp>(renamed)->m_name = "turret_9";
    // One coordinate moved: the whole position is written, nothing else of it.
    state->Get<Varn::PositionComp>(renamed)->m_position.x = -4.0f;

    const std::string written = WriteStore(*state, blueprints);
    EXPECT_EQ(
        "MaxEntityIndex \"2\"\n"
        "Entity\n{\n\tid \"1\"\n\tBlueprintComp\n\t{\n\t\tblueprint \"test_turret\"\n\t}\n\n}\n\n"
        "Entity\n{\n\tid \"2\"\n\tIdComp\n\t{\n\t\tname \"turret_9\"\n\t}\n\n"
        "\tBlueprintComp\n\t{\n\t\tblueprint \"test_turret\"\n\t}\n\n"
        "\tPositionComp\n\t{\n\t\tposition\n\t\t{\n\t\t\ty \"2\"\n\t\t\tx \"-4\"\n\t\t\tz \"3\"\n\t\t}\n\n"
        "\t}\n\n}\n\n",
        written);

    // Without a registry every component is written whole.
    const std::string whole = WriteStore(*state, nullptr);
    EXPECT_NE(std::string::npos, whole.find("group \"turrets\""));
    EXPECT_NE(std::string::npos, whole.find("NetRepComp"));

    // Read back with the registry: all of the blueprint's components again.
    IntrusivePtr<EntityManager> manager(new EntityManager());
    ASSERT_TRUE(ReadText(*manager, written, blueprints));
    EntitiesState& read = *manager->GetEntitiesState();
    EXPECT_EQ(state->GetComponentMask(untouched), read.GetComponentMask(untouched));
    ASSERT_NE(nullptr, read.Get<Varn::IdComp>(renamed));
    EXPECT_EQ("turret_9", std::string(read.Get<Varn::IdComp>(renamed)->m_name.c_str()));
    EXPECT_EQ("turrets", std::string(read.Get<Varn::IdComp>(renamed)->m_group.c_str()));
    ASSERT_NE(nullptr, read.Get<Varn::PositionComp>(renamed));
    EXPECT_EQ(-4.0f, read.Get<Varn::PositionComp>(renamed)->m_position.x);
    EXPECT_EQ(3.0f, read.Get<Varn::PositionComp>(renamed)->m_position.z);
}

TEST(EntityStream, UnknownBlueprintNameWritesEveryComponentWhole)
{
    IntrusivePtr<EntityBlueprints> blueprints = LoadBlueprints();
    IntrusivePtr<EntitiesState> state(new EntitiesState());
    state->GetOrAdd<Varn::BlueprintComp>(Entity(0))->m_blueprint = "no_such_blueprint";
    state->GetOrAdd<Varn::IdComp>(Entity(0))->m_name = "base";
    const std::string written = WriteStore(*state, blueprints);
    EXPECT_NE(std::string::npos, written.find("\t\tgroup\n\t\tname \"base\"\n"));
}

TEST(EntityStream, ParentsAreWrittenBeforeTheirChildren)
{
    IntrusivePtr<EntitiesState> state(new EntitiesState());
    // e2 -> e1 -> e0, with ids in the opposite order; 8 and 7 hang on e0
    // (depth 1, by index); 4 names an entity that is not in the store.
    const Entity e0(30), e1(20), e2(10);
    state->GetOrAdd<Varn::IdComp>(e0);
    SetParent(*state, e1, e0.GetId());
    SetParent(*state, e2, e1.GetId());
    SetParent(*state, Entity(Entity::Make(8, 0)), e0.GetId());
    SetParent(*state, Entity(Entity::Make(7, 3)), e0.GetId());
    SetParent(*state, Entity(4), 99);
    state->GetOrAdd<Varn::IdComp>(Entity(40));

    EXPECT_EQ(0u, EntitySceneSerializer::GetParentDepth(*state, e0));
    EXPECT_EQ(1u, EntitySceneSerializer::GetParentDepth(*state, Entity(4)));
    EXPECT_EQ(2u, EntitySceneSerializer::GetParentDepth(*state, e2));

    const std::string written = WriteStore(*state, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{30, 40, 4, Entity::Make(7, 3).GetId(), 8, 20, 10}), WrittenIds(written));
}

TEST(EntityStream, ParentCyclesAreCutAtTheDepthLimit)
{
    IntrusivePtr<EntitiesState> state(new EntitiesState());
    SetParent(*state, Entity(1), 2);
    SetParent(*state, Entity(2), 1);
    SetParent(*state, Entity(3), 3);
    SetParent(*state, Entity(4), 1);

    const std::string before = VarnTest::LogText();
    EXPECT_EQ(EntitySceneSerializer::MAX_PARENT_DEPTH,
              EntitySceneSerializer::GetParentDepth(*state, Entity(3)));
    const std::string logged = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, logged.find("parent chain is longer than 64"));
    EXPECT_EQ(logged.find("parent chain"), logged.rfind("parent chain"));

    // Every entity is still written, each exactly once.
    const std::string written = WriteStore(*state, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), WrittenIds(written));

    // A chain exactly at the limit is not reported.
    IntrusivePtr<EntitiesState> chain(new EntitiesState());
    for (uint32_t i = 1; i <= EntitySceneSerializer::MAX_PARENT_DEPTH; ++i)
        SetParent(*chain, Entity(i), i - 1);
    const std::string beforeChain = VarnTest::LogText();
    EXPECT_EQ(EntitySceneSerializer::MAX_PARENT_DEPTH,
              EntitySceneSerializer::GetParentDepth(*chain, Entity(EntitySceneSerializer::MAX_PARENT_DEPTH)));
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(beforeChain).find("parent chain"));
}

TEST(EntityStream, ComponentMaskLimitsWhatIsWrittenAndRead)
{
    IntrusivePtr<EntitiesState> state(new EntitiesState());
    state->GetOrAdd<Varn::ParentComp>(Entity(1))->m_parent = 0;
    const uint64_t noParents = ~Varn::Component<Varn::ParentComp>::s_type.mask;
    const std::string written = WriteStore(*state, nullptr, true, noParents);
    EXPECT_EQ("MaxEntityIndex \"1\"\nEntity\n{\n\tid \"1\"\n}\n\n", written);

    IntrusivePtr<EntityManager> manager(new EntityManager());
    EntitySceneSerializer serializer(nullptr, noParents, true, false);
    MemoryStream in;
    Fill(in, "Entity\n{\n\tid \"1\"\n\tParentComp\n\t{\n\t\tparent \"0\"\n\t}\n}\n");
    ASSERT_TRUE(serializer.Read(in, *manager));
    EXPECT_EQ(nullptr, manager->GetEntitiesState()->Get<Varn::ParentComp>(Entity(1)));
}

TEST(EntityStream, CompactFormQuotesOnlyValuesWithBlanks)
{
    IntrusivePtr<EntitiesState> state(new EntitiesState());
    Varn::IdComp* id = state->GetOrAdd<Varn::IdComp>(Entity(2));
    id->m_name = "a b";
    id->m_group = "g";
    EXPECT_EQ("MaxEntityIndex 2\nEntity\n{\nid 2\nIdComp\n{\ngroup g\nname \"a b\"\n}\n}\n",
              WriteStore(*state, nullptr, true, ALL_COMPONENTS, true));
}

// A stream with damage is a logged failure: the entities before the damage
// stay (with their callbacks), nothing after it is read, nothing throws.
TEST(EntityStream, DamagedStreamsFailWithALogLine)
{
    const std::string good = "Entity\n{\n\tid \"1\"\n}\n";
    const std::string zero = "Entity\n{\n\tid \"0\"\n}\n";
    const std::string later = "Entity\n{\n\tid \"2\"\n}\n";
    struct Case
    {
        const char* name;
        std::string text;
        const char* logged;
        uint32_t readBefore;
    };
    const Case cases[] = {
        {"word id", good + "Entity\n{\n\tid \"x12\"\n}\n" + later, "\"id\" is not an entity id: \"x12\"", 1},
        {"empty id", "Entity\n{\n\tid\n}\n", "\"id\" is not an entity id", 0},
        {"negative id", "Entity\n{\n\tid \"-1\"\n}\n", "\"id\" is not an entity id", 0},
        {"id past 24 bits", "Entity\n{\n\tid \"16777216\"\n}\n", "\"id\" is not an entity id", 0},
        {"id past 32 bits", "Entity\n{\n\tid \"4294967296\"\n}\n", "\"id\" is not an entity id", 0},
        {"word maximum", "MaxEntityIndex \"lots\"\n" + good, "\"MaxEntityIndex\" is not an entity index", 0},
        {"maximum past the index space", "MaxEntityIndex \"65536\"\n" + good,
         "\"MaxEntityIndex\" is not an entity index", 0},
        {"stray block", good + "Scenery\n{\n\tid \"7\"\n}\n" + later,
         "unexpected top-level entry \"Scenery\"", 1},
        {"stray line at the end", good + "Trailer \"1\"\n", "unexpected top-level entry \"Trailer\"", 1},
        {"truncated block", good + "Entity\n{\n\tid \"2\"\n\tIdComp\n\t{\n", "the text is malformed", 1},
        {"id stored twice", good + good + later, "the id 1 is already taken", 1},
        // Index 5 lies in the gap the stored id 9 opened: still made by this read.
        {"lower id after a gap",
         "Entity\n{\n\tid \"9\"\n}\nEntity\n{\n\tid \"5\"\n\tPositionComp\n\t{\n\t}\n}\n"
         "Entity\n{\n\tParentComp\n\t{\n\t\tparent \"abc\"\n\t}\n}\n",
         "could not deserialize component: ParentComp", 2},
        // Index 1 again under generation 1: the first entity would be left stale.
        {"index stored twice", good + "Entity\n{\n\tid \"65537\"\n}\n", "the id 65537 is already taken", 1},
        {"stored id of a made entity", "Entity\n{\n}\n" + zero, "the id 0 is already taken", 1},
        // The last index taken by a stored id leaves none for an entity without one.
        {"index space full", "Entity\n{\n\tid \"65535\"\n}\nEntity\n{\n}\n", "no entity id is left", 1},
        {"unreadable component",
         good + "Entity\n{\n\tid \"3\"\n\tParentComp\n\t{\n\t\tparent \"abc\"\n\t}\n}\n" + later,
         "could not deserialize component: ParentComp", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntrusivePtr<EntityManager> manager(new EntityManager());
        RecordingCallback callback;
        const std::string before = VarnTest::LogText();
        EXPECT_FALSE(ReadText(*manager, c.text, nullptr, true, &callback));
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(c.logged));
        EXPECT_EQ(c.readBefore, callback.m_ids.size());
        // Nothing of the stream stays: what it made is destroyed again.
        for (uint32_t id : callback.m_ids)
            EXPECT_FALSE(manager->IsEntityAlive(Entity(id))) << id;
        EXPECT_EQ(0u, manager->GetEntitiesState()->GetEntityCount());
    }
}

// A failed read takes back only what it made: entities that were live before
// it stay, even one the stream read over.
TEST(EntityStream, AFailedReadKeepsTheEntitiesThatWereThereBefore)
{
    IntrusivePtr<EntityManager> manager(new EntityManager());
    const Entity earlier = manager->CreateEntity();
    manager->GetEntitiesState()->GetOrAdd<Varn::PositionComp>(earlier)->m_position.x = 3.0f;
    const std::string text = "Entity\n{\n\tid \"0\"\n}\nEntity\n{\n\tid \"7\"\n\tPositionComp\n\t{\n\t}\n}\n"
                             "Entity\n{\n\tParentComp\n\t{\n\t\tparent \"abc\"\n\t}\n}\n";
    EXPECT_FALSE(ReadText(*manager, text, nullptr));
    EXPECT_TRUE(manager->IsEntityAlive(earlier));
    EXPECT_NE(nullptr, manager->GetEntitiesState()->Get<Varn::PositionComp>(earlier));
    EXPECT_FALSE(manager->IsEntityAlive(Entity(7)));
    EXPECT_EQ(1u, manager->GetEntitiesState()->GetEntityCount());
}

// A component that cannot be written costs its own entity only.
TEST(EntityStream, AnEntityThatCannotBeWrittenLeavesTheOthers)
{
    Varn::RegisterEntityTypes();
    Varn::TypeDesc* idType = Varn::TypeRegistry::Get().GetOrRegister<Varn::IdComp>();
    const Varn::TypeSerializeFunction saved = idType->m_customFunction;
    idType->m_customFunction = [](Varn::Serializer*, void* value, const char*, const Varn::TypeDesc*)
    { return static_cast<Varn::IdComp*>(value)->m_name != "broken"; };

    IntrusivePtr<EntitiesState> state(new EntitiesState());
    for (uint32_t id : {1u, 2u, 3u})
        state->GetOrAdd<Varn::IdComp>(Entity(id))->m_name = id == 2 ? "broken" : "fine";
    SetParent(*state, Entity(5), 1);
    state->GetOrAdd<Varn::IdComp>(Entity(5))->m_name = "broken";
    SetParent(*state, Entity(6), 1);

    EntitySceneSerializer serializer(nullptr, ALL_COMPONENTS, true, false);
    MemoryStream out;
    const std::string before = VarnTest::LogText();
    EXPECT_FALSE(serializer.Write(out, *state));
    idType->m_customFunction = saved;

    EXPECT_EQ((std::vector<uint32_t>{1, 3, 6}), WrittenIds(Contents(out)));
    const std::string logged = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, logged.find("the entity 2 could not be written"));
    EXPECT_NE(std::string::npos, logged.find("the entity 5 could not be written"));
}
} // namespace
