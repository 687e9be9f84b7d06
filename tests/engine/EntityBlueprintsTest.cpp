// Entity blueprints: loading "*.ent" files (through the script loader over an
// Ogre stream), parent chains applied with exclude and skip masks, component
// lookup through the chain, chains that loop, and the Ogre stream adapter.
#include <gtest/gtest.h>

#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityBlueprintsLoader.h"
#include "varn/entity/component/AnimationComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/ScaleComp.h"
#include "varn/graphics/Skeleton.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ScriptLoader.h"

#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <OgreDataStream.h>

#include <cstdint>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Varn::Entity;
using Varn::EntityBlueprint;
using Varn::EntityBlueprints;
using Varn::IntrusivePtr;

const std::string DATA_DIR = VARN_TEST_DATA_DIR "/blueprints/";
// The sample game data beside the tests.
const std::string GAME_DATA_DIR = VARN_TEST_DATA_DIR "/../../data/data/entities/";

template <class T>
uint64_t MaskOf()
{
    return Varn::Component<T>::s_type.mask;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Hands the text to the loader as Ogre's resource groups do: a named,
// read-only Ogre memory stream.
void ParseAs(Varn::EntityBlueprintsLoader& loader, const std::string& name, std::string& text)
{
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(name, &text[0], text.size(), false, true));
    loader.parseScript(stream, "General");
}

class CountingCallback : public Varn::EntityLoaderCallback
{
public:
    void Process(Entity entity, Varn::EntitiesState* state) override
    {
        processed.push_back(entity.id);
        lastState = state;
    }
    std::vector<uint32_t> processed;
    Varn::EntitiesState* lastState = nullptr;
};

class EntityBlueprintsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }

    void SetUp() override
    {
        Varn::enable_logs = true;
        m_blueprints = new EntityBlueprints();
        m_blueprints->SetLoaderCallback(&m_callback);
        m_loader = new Varn::EntityBlueprintsLoader(200.0f, m_blueprints.get());
    }

    // Loads a fixture through the loader; returns what the log gained.
    std::string Load(const std::string& path, const std::string& name)
    {
        std::string text = VarnTest::ReadFile(path);
        EXPECT_FALSE(text.empty()) << path;
        const std::string before = VarnTest::LogText();
        ParseAs(*m_loader, name, text);
        return VarnTest::LogSince(before);
    }
    std::string LoadFixture(const char* file) { return Load(DATA_DIR + file, file); }

    const EntityBlueprint& Get(const char* name)
    {
        const EntityBlueprint* blueprint = m_blueprints->Find(name);
        EXPECT_NE(nullptr, blueprint) << name;
        static const EntityBlueprint none;
        return blueprint != nullptr ? *blueprint : none;
    }

    template <class T>
    const T* Own(const char* name)
    {
        return m_blueprints->GetState()->Get<T>(Entity(Varn::HashString(name)));
    }

    CountingCallback m_callback;
    IntrusivePtr<EntityBlueprints> m_blueprints;
    IntrusivePtr<Varn::EntityBlueprintsLoader> m_loader;
};

// ---- Loading ----

TEST_F(EntityBlueprintsTest, LoaderTakesOnlyNamesEndingInEnt)
{
    EXPECT_EQ(1u, m_loader->getScriptPatterns().size());
    EXPECT_EQ("*.ent", m_loader->getScriptPatterns()[0]);
    EXPECT_FLOAT_EQ(200.0f, m_loader->getLoadingOrder());

    struct Case
    {
        const char* name;
        bool loaded;
    };
    const Case cases[] = {
        {"x.ent", true},  {"units/a.ent", true}, {".ent", false},
        {"a.ENT", false}, {"a.ent.bak", false},  {"ent", false},
    };
    for (const Case& c : cases)
    {
        IntrusivePtr<EntityBlueprints> blueprints = new EntityBlueprints();
        Varn::EntityBlueprintsLoader loader(200.0f, blueprints.get());
        std::string text = "EntityBlueprint\n{\n\tname \"probe\"\n}\n";
        ParseAs(loader, c.name, text);
        EXPECT_EQ(c.loaded, blueprints->Find("probe") != nullptr) << c.name;
    }
}

TEST_F(EntityBlueprintsTest, ScriptLoaderBaseKeepsOrderAndStartsWithoutPatterns)
{
    struct Probe : Varn::ScriptLoader
    {
        Probe() : Varn::ScriptLoader(2.5f) {}
        void parseScript(Ogre::DataStreamPtr&, const Ogre::String&) override {}
    };
    IntrusivePtr<Probe> probe = new Probe();
    EXPECT_FLOAT_EQ(2.5f, probe->getLoadingOrder());
    EXPECT_TRUE(probe->getScriptPatterns().empty());
}

TEST_F(EntityBlueprintsTest, LoadingEdgeCases)
{
    const std::string log = LoadFixture("loading.ent");

    // A block of another kind is skipped silently; one without a name and
    // one with an empty name are reported and skipped, and loading goes on
    // after them. The file as a whole is reported as not read whole.
    EXPECT_EQ(std::string::npos, log.find("Definitions"));
    EXPECT_EQ(2u, CountOf(log, "engine/varn/entity/EntityBlueprint:")) << log;
    EXPECT_NE(std::string::npos, log.find("No blueprint name provided."));
    EXPECT_NE(std::string::npos, log.find("a blueprint has an empty name; the block is skipped"));
    EXPECT_NE(std::string::npos, log.find("Blueprint file loading.ent has blocks that were skipped"));

    // The duplicate: one entry, one callback, the message once, and both
    // blocks' components merged, the second's values winning field by field.
    EXPECT_EQ(1u, CountOf(log, "engine/varn/entity/EntityBlueprints:")) << log;
    EXPECT_EQ(1u, CountOf(log, "Trying to load already loaded blueprint: dup"));
    const uint32_t dupId = Varn::HashString("dup");
    size_t dupCalls = 0;
    for (uint32_t id : m_callback.processed)
        dupCalls += id == dupId ? 1 : 0;
    EXPECT_EQ(1u, dupCalls);
    const Varn::PositionComp* position = Own<Varn::PositionComp>("dup");
    ASSERT_NE(nullptr, position);
    EXPECT_EQ(1.0f, position->m_position.x);
    EXPECT_EQ(5.0f, position->m_position.y);
    ASSERT_NE(nullptr, Own<Varn::OrientComp>("dup"));
    EXPECT_EQ(1.0f, Own<Varn::OrientComp>("dup")->m_q.z);
    ASSERT_NE(nullptr, Own<Varn::ScaleComp>("dup"));
    EXPECT_EQ(4.0f, Own<Varn::ScaleComp>("dup")->m_scale.z);
    EXPECT_EQ(1.0f, Own<Varn::ScaleComp>("dup")->m_scale.x);

    // Unknown keys and registered types that are no components are reported
    // and passed over; the components around them are read.
    EXPECT_NE(
        std::string::npos,
        log.find("Entity scene entity/blueprint name: unknown_key, unknown component name: NoSuchComp"));
    EXPECT_NE(std::string::npos, log.find("Entity scene entity has unsupported component: Anim"));
    ASSERT_NE(nullptr, m_blueprints->Find("unknown_key"));
    EXPECT_EQ(7.0f, Own<Varn::PositionComp>("unknown_key")->m_position.x);
    ASSERT_NE(nullptr, Own<Varn::ScaleComp>("unknown_key"));
    EXPECT_EQ(3.0f, Own<Varn::ScaleComp>("unknown_key")->m_scale.y);

    // A component that cannot be read: the block is not registered and
    // leaves nothing in the registry's store.
    EXPECT_NE(std::string::npos, log.find("engine/varn/entity/EntitiesState:"));
    EXPECT_NE(std::string::npos,
              log.find("Entity entity/blueprint name: broken, could not deserialize component: "
                       "ParentComp and will be unavailable"));
    EXPECT_EQ(nullptr, m_blueprints->Find("broken"));
    EXPECT_FALSE(m_blueprints->GetState()->HasEntity(Entity(Varn::HashString("broken"))));

    // A name without components is registered.
    EXPECT_NE(nullptr, m_blueprints->Find("bare"));
    // The empty name does not end the file: the block after it is read.
    EXPECT_NE(nullptr, m_blueprints->Find("after_empty_name"));

    // A key that only hashes like a component's name is passed over, not met forever.
    ASSERT_NE(nullptr, Own<Varn::PositionComp>("hash_alias"));
    EXPECT_EQ(6.0f, Own<Varn::PositionComp>("hash_alias")->m_position.z);

    // Registered, each with exactly one callback on the registry's store.
    const char* const registered[] = {"dup",        "unknown_key", "bare",
                                      "hash_alias", "orphan",      "after_empty_name"};
    EXPECT_EQ(6u, m_blueprints->GetBlueprints().size());
    EXPECT_EQ(6u, m_callback.processed.size());
    for (const char* name : registered)
        EXPECT_NE(nullptr, m_blueprints->Find(name)) << name;
    EXPECT_EQ(m_blueprints->GetState().get(), m_callback.lastState);
}

// Blocks that are refused: each is logged, the load reports the failure, the
// block is not registered and leaves nothing in the registry's store (a
// refused duplicate leaves the first definition as it was), and the blocks
// around it are read.
TEST_F(EntityBlueprintsTest, RefusedBlocksAreLoggedAndLeaveNothingBehind)
{
    const std::string good = "EntityBlueprint\n{\n\tname \"good\"\n}\n";
    const std::string positioned = "EntityBlueprint\n{\n\tname \"dup\"\n\tPositionComp\n\t{\n\t\tposition\n"
                                   "\t\t{\n\t\t\tx \"1\"\n\t\t}\n\t}\n}\n";
    struct Case
    {
        const char* name;
        std::string text;
        const char* logged;
    };
    const Case cases[] = {
        // "bp_2kfqabqi" hashes to 0xFFFFFFFF, the id no entity has.
        {"name hashing to all ones",
         "EntityBlueprint\n{\n\tname \"bp_2kfqabqi\"\n\tPositionComp\n\t{\n\t}\n}\n" + good,
         "Blueprint bp_2kfqabqi: the name hashes to the invalid entity id; the block is skipped"},
        {"empty name", "EntityBlueprint\n{\n\tname \"\"\n\tScaleComp\n\t{\n\t}\n}\n" + good,
         "a blueprint has an empty name; the block is skipped"},
        {"truncated file", good + "EntityBlueprint\n{\n\tname \"cut\"\n\tPositionComp\n\t{\n",
         "the text of the block cut is malformed; the block is skipped"},
        // A brace that no key owns.
        {"garbled block", "EntityBlueprint\n{\n\t{\n\tname \"garbled\"\n}\n" + good,
         "the text of the block garbled is malformed; the block is skipped"},
        {"broken duplicate",
         positioned + good +
             "EntityBlueprint\n{\n\tname \"dup\"\n\tPositionComp\n\t{\n\t\tposition\n\t\t{\n"
             "\t\t\tx \"2\"\n\t\t}\n\t}\n\tParentComp\n\t{\n\t\tparent \"abc\"\n\t}\n}\n",
         "could not deserialize component: ParentComp"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntrusivePtr<EntityBlueprints> blueprints = new EntityBlueprints();
        Varn::MemoryStream stream;
        stream.Write(c.text.data(), static_cast<int32_t>(c.text.size()));
        stream.Seek(0, 0);
        const std::string before = VarnTest::LogText();
        EXPECT_FALSE(blueprints->LoadStream(stream));
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(c.logged)) << VarnTest::LogSince(before);

        // Only the good blueprints are registered, and the store holds
        // nothing but theirs.
        EXPECT_NE(nullptr, blueprints->Find("good"));
        const bool withDup = blueprints->Find("dup") != nullptr;
        EXPECT_EQ(withDup ? 2u : 1u, blueprints->GetBlueprints().size());
        Varn::Vector<Entity> stored;
        blueprints->GetState()->GetAllEntities(stored);
        for (Entity entity : stored)
            EXPECT_NE(nullptr, blueprints->FindByHash(entity.id)) << entity.id;
        if (withDup)
        {
            const Entity dup(Varn::HashString("dup"));
            ASSERT_NE(nullptr, blueprints->GetState()->Get<Varn::PositionComp>(dup));
            EXPECT_EQ(1.0f, blueprints->GetState()->Get<Varn::PositionComp>(dup)->m_position.x);
            EXPECT_EQ(nullptr, blueprints->GetState()->Get<Varn::ParentComp>(dup));
        }
    }
}

TEST_F(EntityBlueprintsTest, FindAndFindByHashAgree)
{
    LoadFixture("chain.ent");
    const EntityBlueprint* byName = m_blueprints->Find("chain_b");
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(byName, m_blueprints->FindByHash(Varn::HashString("chain_b")));
    EXPECT_EQ(byName, m_blueprints->Find(Varn::UtfString("chain_b")));
    EXPECT_EQ(Varn::HashString("chain_b"), byName->GetId().id);
    EXPECT_EQ("chain_b", std::string(byName->GetName().c_str()));
    EXPECT_EQ(nullptr, m_blueprints->Find("chain_x"));
}

// ---- Applying and looking up through the chain ----

TEST_F(EntityBlueprintsTest, ChainAppliesRootFirstWithExcludeAndSkipMasks)
{
    LoadFixture("chain.ent");
    const EntityBlueprint& c = Get("chain_c");
    Varn::EntitiesState world;
    const Entity plain(1), noPosition(2), noId(3), prepared(4);

    c.ApplyTo(world, plain, 0);
    // A's scale, B's position and orientation (over A's), C's id and animation.
    ASSERT_NE(nullptr, world.Get<Varn::ScaleComp>(plain));
    EXPECT_EQ(2.0f, world.Get<Varn::ScaleComp>(plain)->m_scale.y);
    EXPECT_EQ(20.0f, world.Get<Varn::PositionComp>(plain)->m_position.y);
    EXPECT_EQ(1.0f, world.Get<Varn::OrientComp>(plain)->m_q.y);
    // C lists IdComp with "name" only: its group is the default, not A's.
    EXPECT_EQ("c", std::string(world.Get<Varn::IdComp>(plain)->m_name.c_str()));
    EXPECT_TRUE(world.Get<Varn::IdComp>(plain)->m_group.empty());
    ASSERT_EQ(1u, world.Get<Varn::AnimationComp>(plain)->m_animations.size());
    EXPECT_EQ(1.5f, world.Get<Varn::AnimationComp>(plain)->m_animations[0].m_animFactor);
    EXPECT_EQ("chain_c", std::string(world.Get<Varn::BlueprintComp>(plain)->m_blueprint.c_str()));

    // The exclude mask holds only for C itself: the parents' components of an
    // excluded type are still copied.
    c.ApplyTo(world, noPosition, MaskOf<Varn::PositionComp>());
    EXPECT_EQ(20.0f, world.Get<Varn::PositionComp>(noPosition)->m_position.y);
    c.ApplyTo(world, noId, MaskOf<Varn::IdComp>());
    EXPECT_EQ("b", std::string(world.Get<Varn::IdComp>(noId)->m_name.c_str()));

    // Components the entity had are kept unless a blueprint has the type.
    world.Add<Varn::ParentComp>(prepared)->m_transformType = 7;
    world.Add<Varn::PositionComp>(prepared)->m_position.x = 99.0f;
    // The skip mask holds at every level.
    m_blueprints->SetSkipMask(MaskOf<Varn::ScaleComp>() | MaskOf<Varn::AnimationComp>());
    c.ApplyTo(world, prepared, 0);
    EXPECT_EQ(7u, world.Get<Varn::ParentComp>(prepared)->m_transformType);
    EXPECT_EQ(10.0f, world.Get<Varn::PositionComp>(prepared)->m_position.x);
    EXPECT_EQ(nullptr, world.Get<Varn::ScaleComp>(prepared));
    EXPECT_EQ(nullptr, world.Get<Varn::AnimationComp>(prepared));
    // ... but skipped types stay in the blueprint for its users.
    ASSERT_NE(nullptr, c.FindComponent<Varn::ScaleComp>());
    EXPECT_NE(0u, c.GetComponentMask() & MaskOf<Varn::ScaleComp>());

    // The blueprint's own store is only read.
    EXPECT_EQ("chain_b", std::string(Own<Varn::BlueprintComp>("chain_c")->m_blueprint.c_str()));
    EXPECT_EQ(nullptr, Own<Varn::PositionComp>("chain_c"));
}

TEST_F(EntityBlueprintsTest, ComponentLookupFollowsTheChain)
{
    LoadFixture("chain.ent");
    LoadFixture("loading.ent");
    const EntityBlueprint& c = Get("chain_c");
    const EntityBlueprint& b = Get("chain_b");

    // The nearest holder wins.
    EXPECT_EQ(Own<Varn::IdComp>("chain_c"), c.FindComponent<Varn::IdComp>());
    EXPECT_EQ(Own<Varn::PositionComp>("chain_b"), c.FindComponent<Varn::PositionComp>());
    EXPECT_EQ(Own<Varn::ScaleComp>("chain_a"), c.FindComponent<Varn::ScaleComp>());
    EXPECT_EQ(nullptr, c.FindComponent<Varn::ParentComp>());
    EXPECT_EQ(&b, c.GetParent());

    const uint64_t expected = MaskOf<Varn::BlueprintComp>() | MaskOf<Varn::IdComp>() |
                              MaskOf<Varn::AnimationComp>() | MaskOf<Varn::PositionComp>() |
                              MaskOf<Varn::OrientComp>() | MaskOf<Varn::ScaleComp>();
    EXPECT_EQ(expected, c.GetComponentMask());
    EXPECT_EQ(expected & ~MaskOf<Varn::AnimationComp>(), b.GetComponentMask());

    // A parent nobody loaded adds nothing and is passed over when applying.
    const EntityBlueprint& orphan = Get("orphan");
    EXPECT_EQ(nullptr, orphan.GetParent());
    EXPECT_EQ(MaskOf<Varn::BlueprintComp>() | MaskOf<Varn::OrientComp>(), orphan.GetComponentMask());
    EXPECT_EQ(nullptr, orphan.FindComponent<Varn::PositionComp>());
    Varn::EntitiesState world;
    orphan.ApplyTo(world, Entity(5), 0);
    EXPECT_EQ(MaskOf<Varn::BlueprintComp>() | MaskOf<Varn::OrientComp>(), world.GetComponentMask(Entity(5)));

    // A blueprint without components only names itself on the entity.
    Get("bare").ApplyTo(world, Entity(6), 0);
    EXPECT_EQ(MaskOf<Varn::BlueprintComp>(), world.GetComponentMask(Entity(6)));
    EXPECT_EQ("bare", std::string(world.Get<Varn::BlueprintComp>(Entity(6))->m_blueprint.c_str()));
}

// ---- Chains that never end ----

TEST_F(EntityBlueprintsTest, LoopingChainsEndAndAreReportedOncePerBlueprint)
{
    LoadFixture("cycle.ent");
    Varn::EntitiesState world;
    const std::string before = VarnTest::LogText();
    for (int round = 0; round < 2; ++round)
    {
        for (const char* name : {"cycle_a", "cycle_self"})
        {
            const EntityBlueprint& blueprint = Get(name);
            blueprint.ApplyTo(world, Entity(1), 0);
            EXPECT_EQ(nullptr, blueprint.FindComponent<Varn::ScaleComp>());
            blueprint.GetComponentMask();
        }
    }
    EXPECT_EQ("cycle_self", std::string(world.Get<Varn::BlueprintComp>(Entity(1))->m_blueprint.c_str()));
    EXPECT_EQ(1.0f, world.Get<Varn::PositionComp>(Entity(1))->m_position.x);
    const EntityBlueprint& a = Get("cycle_a");
    EXPECT_EQ(MaskOf<Varn::BlueprintComp>() | MaskOf<Varn::PositionComp>() | MaskOf<Varn::OrientComp>(),
              a.GetComponentMask());
    EXPECT_NE(nullptr, a.FindComponent<Varn::OrientComp>());

    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(1u, CountOf(log, "Blueprint cycle_a: its parent chain is longer than 64 blueprints")) << log;
    EXPECT_EQ(1u, CountOf(log, "Blueprint cycle_self: its parent chain is longer than 64 blueprints")) << log;
    EXPECT_EQ(2u, CountOf(log, "parent chain is longer"));
}

TEST_F(EntityBlueprintsTest, ChainsAreFollowedThroughSixtyFourBlueprints)
{
    // link_0 -> link_1 -> ... -> link_69; only the last one has a PositionComp.
    std::string text;
    const int links = 70;
    for (int i = 0; i < links; ++i)
    {
        text += "EntityBlueprint\n{\n\tname \"link_" + std::to_string(i) + "\"\n";
        if (i + 1 < links)
            text += "\tBlueprintComp\n\t{\n\t\tblueprint \"link_" + std::to_string(i + 1) + "\"\n\t}\n";
        else
            text += "\tPositionComp\n\t{\n\t\tposition\n\t\t{\n\t\t\tx \"3\"\n\t\t}\n\t}\n";
        text += "}\n";
    }
    ParseAs(*m_loader, "links.ent", text);
    ASSERT_EQ(static_cast<size_t>(links), m_blueprints->GetBlueprints().size());

    // link_6 .. link_69 is exactly 64 blueprints: found in full.
    const EntityBlueprint& full = Get("link_6");
    EXPECT_NE(nullptr, full.FindComponent<Varn::PositionComp>());
    EXPECT_NE(0u, full.GetComponentMask() & MaskOf<Varn::PositionComp>());
    // From link_5 the root lies beyond the limit.
    const std::string before = VarnTest::LogText();
    const EntityBlueprint& cut = Get("link_5");
    EXPECT_EQ(nullptr, cut.FindComponent<Varn::PositionComp>());
    EXPECT_EQ(0u, cut.GetComponentMask() & MaskOf<Varn::PositionComp>());
    Varn::EntitiesState world;
    cut.ApplyTo(world, Entity(1), 0);
    EXPECT_EQ(nullptr, world.Get<Varn::PositionComp>(Entity(1)));
    EXPECT_EQ(1u, CountOf(VarnTest::LogSince(before), "Blueprint link_5: its parent chain is longer"));
    full.ApplyTo(world, Entity(2), 0);
    EXPECT_NE(nullptr, world.Get<Varn::PositionComp>(Entity(2)));
}

// ---- Reading entities of a stream ----

TEST_F(EntityBlueprintsTest, StreamEntityAppliesItsBlueprintThenItsOwnComponents)
{
    LoadFixture("chain.ent");
    struct Case
    {
        const char* text;
        const char* message;
        float positionY;
    };
    const Case cases[] = {
        {"Entity\n{\n\tBlueprintComp\n\t{\n\t\tblueprint \"chain_c\"\n\t}\n"
         "\tPositionComp\n\t{\n\t\tposition\n\t\t{\n\t\t\tx \"8\"\n\t\t}\n\t}\n}\n",
         nullptr, 20.0f},
        {"Entity\n{\n\tBlueprintComp\n\t{\n\t\tblueprint \"nope\"\n\t}\n"
         "\tPositionComp\n\t{\n\t\tposition\n\t\t{\n\t\t\tx \"8\"\n\t\t}\n\t}\n}\n",
         "Blueprint nope doesn't exist or is broken and will not be used", 0.0f},
    };
    for (const Case& c : cases)
    {
        Varn::MemoryStream stream;
        stream.Write(c.text, static_cast<int32_t>(std::string(c.text).size()));
        stream.Seek(0, 0);
        Varn::PTree root;
        Varn::PTreeReaderKvp(root, 0).Read(stream);
        Varn::PTree* block = root.FindChild("Entity");
        ASSERT_NE(nullptr, block);

        Varn::EntitiesState world;
        const Entity entity(3);
        const std::string before = VarnTest::LogText();
        // The orientation is left out of the mask: it stays unread in the tree.
        const uint64_t mask = ~MaskOf<Varn::OrientComp>();
        EXPECT_TRUE(world.ReadEntity(*block, entity, m_blueprints.get(), mask));
        const std::string log = VarnTest::LogSince(before);
        if (c.message != nullptr)
            EXPECT_NE(std::string::npos, log.find(c.message)) << log;
        else
            EXPECT_EQ("", log);

        const Varn::PositionComp* position = world.Get<Varn::PositionComp>(entity);
        ASSERT_NE(nullptr, position);
        // The stored field over the blueprint's position (B's y stays).
        EXPECT_EQ(8.0f, position->m_position.x);
        EXPECT_EQ(c.positionY, position->m_position.y);
        // The entity keeps the name it was stored with.
        EXPECT_EQ(std::string(c.text).find("nope") != std::string::npos ? "nope" : "chain_c",
                  std::string(world.Get<Varn::BlueprintComp>(entity)->m_blueprint.c_str()));
        // Read blocks leave the tree.
        EXPECT_TRUE(block->Empty());
    }
}

// ---- Sample data ----

TEST_F(EntityBlueprintsTest, SampleUnitsLoadAndBuildAConcreteUnit)
{
    // The skeletons and physics meshes the sample blueprints name are
    // declared, as the game's start-up declares its model folders before it
    // reads any blueprint.
    struct DeclaredSkeletons
    {
        DeclaredSkeletons()
        {
            Varn::SkeletonResourceManager* manager = Varn::SkeletonResourceManager::CreateInstance(worker);
            for (const char* skeleton :
                 {"skinned_walker", "sample_transport", "influence_brick", "sample_spaceship",
                  "sample_turret", "offensive_drone", "sample_warcar", "sample_warcar_wheels", "earth",
                  "tower_artillery", "tower_flamer_artillery", "tower_shockwave", "tower_railgun",
                  "tower_air_basic", "tower_air_laser", "tower_air_missile", "sample_gunship",
                  "unit_artillery"})
                manager->CreateSkeleton(skeleton);
            Varn::PhysxMeshManager::CreateInstance(worker);
            Varn::PhysxMeshManager::CreateMesh(Varn::UtfString("small_drone_wreck.nxs"));
        }
        ~DeclaredSkeletons()
        {
            Varn::PhysxMeshManager::DestroyInstance();
            Varn::SkeletonResourceManager::DestroyInstance();
        }
        Varn::IntrusivePtr<Varn::ResourceLoadWorker> worker{new Varn::ResourceLoadWorker(1)};
    } skeletons;
    DIR* dir = opendir(GAME_DATA_DIR.c_str());
    ASSERT_NE(nullptr, dir) << GAME_DATA_DIR;
    size_t files = 0;
    std::string log;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ent") == 0)
        {
            log += Load(GAME_DATA_DIR + name, name);
            ++files;
        }
    }
    closedir(dir);
    EXPECT_GT(files, 0u);
    // The sample data loads without a single complaint.
    EXPECT_EQ("", log);

    // Every blueprint's chain ends at a known root.
    for (const auto& entry : m_blueprints->GetBlueprints())
    {
        const EntityBlueprint* current = &entry.second;
        int depth = 0;
        while (current->GetParent() != nullptr && depth < 8)
        {
            current = current->GetParent();
            ++depth;
        }
        EXPECT_LT(depth, 8) << entry.second.GetName().c_str();
        EXPECT_EQ(nullptr, current->FindComponent<Varn::BlueprintComp>()) << entry.second.GetName().c_str();
    }

    // The effects the game itself names, whatever the level: the warning
    // each survival wave's first unit carries.
    for (const char* effect : {"effects/misc/survial_wave_warning"})
        EXPECT_NE(nullptr, m_blueprints->Find(effect)) << effect;

    const EntityBlueprint& scout = Get("scout_walker");
    ASSERT_EQ(&Get("ground_unit"), scout.GetParent());
    ASSERT_EQ(&Get("unit_base"), scout.GetParent()->GetParent());
    Varn::EntitiesState world;
    const Entity unit(0);
    scout.ApplyTo(world, unit, 0);
    EXPECT_EQ(0.5f, world.Get<Varn::PositionComp>(unit)->m_position.y);
    EXPECT_NEAR(0.7071068f, world.Get<Varn::OrientComp>(unit)->m_q.y, 1e-6f);
    EXPECT_EQ(0.8f, world.Get<Varn::ScaleComp>(unit)->m_scale.x);
    EXPECT_EQ(Entity::INVALID_ID, world.Get<Varn::ParentComp>(unit)->m_parent);
    ASSERT_EQ(2u, world.Get<Varn::AnimationComp>(unit)->m_animations.size());
    EXPECT_EQ("walk", std::string(world.Get<Varn::AnimationComp>(unit)->m_animations[0].m_animName.c_str()));
    EXPECT_EQ("units", std::string(world.Get<Varn::IdComp>(unit)->m_group.c_str()));
    EXPECT_EQ("scout_walker", std::string(world.Get<Varn::BlueprintComp>(unit)->m_blueprint.c_str()));
}

// ---- The Ogre stream adapter ----

TEST(OgreDataStreamTest, PositionAndSizeMirrorTheOgreStream)
{
    std::string bytes(100, 'a');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    Ogre::DataStreamPtr ogre(new Ogre::MemoryDataStream("bytes", &bytes[0], bytes.size(), false, true));
    IntrusivePtr<Varn::OgreDataStream> stream = new Varn::OgreDataStream(ogre);
    EXPECT_EQ(2, ogre.use_count());
    EXPECT_EQ(100, stream->GetSize());
    EXPECT_EQ(0, stream->Tell());

    struct Case
    {
        int32_t offset;
        int32_t origin;
        int32_t expected;
    };
    const Case cases[] = {
        {-4, 2, 96},
        {10, 0, 10},
        {5, 1, 15},
        {3, 7, 15},
        {0, 2, 100},
        {-100, 2, 0},
        // Outside the contents: the position stays where it was.
        {-1, 0, 0},
        {101, 0, 0},
        {1, 2, 0},
        {-5, 1, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, stream->Seek(c.offset, c.origin)) << c.offset << " " << c.origin;
        EXPECT_EQ(static_cast<size_t>(c.expected), ogre->tell());
    }

    stream->Seek(96, 0);
    char buffer[8] = {};
    EXPECT_EQ(4, stream->Read(buffer, 8));
    EXPECT_EQ(99, buffer[3]);
    EXPECT_EQ(100, stream->Tell());
    stream->Seek(0, 0);
    EXPECT_EQ(0, stream->Read(buffer, -1));
    EXPECT_EQ(0, stream->Tell());
    // Resource streams are read-only.
    EXPECT_EQ(0, stream->Write(buffer, 4));

    stream = nullptr;
    EXPECT_EQ(1, ogre.use_count());
}
} // namespace
