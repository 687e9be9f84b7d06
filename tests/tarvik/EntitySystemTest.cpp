// labels: unit
// The entity system: removals wait for the next update and destroy each
// entity once, in id order; the post-load pass finishes parents before their
// children, looks blueprints up (a missing one is reported and the entity
// registered all the same) and ends on parents that form a cycle.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "tarvik/WorldTestSupport.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const ENTITY_SYSTEM_BLUEPRINTS = R"(
EntityBlueprint
{
	name "sparks"
	ParticleDescComp
	{
		name "sparks"
	}
}
)";

class EntitySystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), ENTITY_SYSTEM_BLUEPRINTS));
        m_world = m_maker.Make();
        m_state = m_world->GetEntitiesState();
        m_system = new Tarvik::EntitySystem(m_world.get());
        m_router->RegisterNode(m_system.get());
        m_router->RegisterNode(m_sender.get());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_sender.get());
        m_router->UnregisterNode(m_system.get());
    }

    void Remove(uint32_t id)
    {
        m_sender->Send(Varn::GetTypeId<Tarvik::EntitySystem>(),
                       Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::RemoveEntityMsg(id)));
    }
    // The ids the entity manager reports destroyed since the last call.
    std::vector<uint32_t> Destroyed()
    {
        Varn::EventManager& events = *m_world->GetEventManager();
        m_world->GetEntityManager()->PublishDestroyed(events);
        uint64_t bytes = 0;
        const void* data = events.BeginRead(0, bytes);
        std::vector<uint32_t> ids(static_cast<size_t>(bytes / 4));
        if (bytes != 0)
            std::memcpy(ids.data(), data, ids.size() * 4);
        events.EndRead(0);
        events.Clear(0);
        return ids;
    }
    // An entity as a reader leaves it: components in the store, nothing
    // registered yet.
    Varn::Entity Loaded(const char* blueprint = nullptr)
    {
        const Varn::Entity entity = m_world->CreateEntity();
        m_state->GetOrAdd<Varn::PositionComp>(entity)->m_position = Varn::Math::Vector3<float>(1, 2, 0);
        if (blueprint != nullptr)
            m_state->GetOrAdd<Varn::BlueprintComp>(entity)->m_blueprint = Varn::UtfString(blueprint);
        return entity;
    }
    void SetParent(Varn::Entity child, Varn::Entity parent)
    {
        m_state->GetOrAdd<Varn::ParentComp>(child)->m_parent = parent.id;
    }
    const Varn::Node* ParentNode(Varn::Entity entity) const
    {
        const Varn::Node* node = m_world->GetNode(entity);
        return node != nullptr ? node->m_parent : nullptr;
    }
    size_t ParticleProxies() const { return m_world->GetGraphicsProxyManager()->GetParticleProxies().size(); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<Tarvik::EntitySystem> m_system;
    Varn::IntrusivePtr<Varn::Cms::Node> m_sender{new Varn::Cms::Node()};
};

TEST_F(EntitySystemTest, RemovalsWaitForTheUpdateAndDestroyEachEntityOnceInIdOrder)
{
    const Varn::Entity first = m_world->CreateEntity();
    const Varn::Entity second = m_world->CreateEntity();
    const Varn::Entity third = m_world->CreateEntity();
    Destroyed();

    Remove(third.id);
    Remove(first.id);
    Remove(third.id);
    Remove(Varn::Entity::INVALID_ID);
    // Nothing goes while the tick's messages are being handled.
    EXPECT_TRUE(m_world->IsEntityAlive(first));
    EXPECT_TRUE(m_world->IsEntityAlive(third));
    EXPECT_EQ(3u, m_system->GetRemovals().size());

    m_system->Update(0.1f, 0.1f, 0);
    EXPECT_EQ((std::vector<uint32_t>{first.id, third.id}), Destroyed());
    EXPECT_TRUE(m_world->IsEntityAlive(second));
    EXPECT_TRUE(m_system->GetRemovals().empty());

    // An id gone in the meantime (and its index since handed out again)
    // leaves the new entity alone.
    Remove(first.id);
    const Varn::Entity reused = m_world->CreateEntity();
    m_system->Update(0.1f, 0.1f, 0);
    EXPECT_TRUE(Destroyed().empty());
    EXPECT_TRUE(m_world->IsEntityAlive(reused));
}

TEST_F(EntitySystemTest, TheLoadPassFinishesParentsBeforeTheirChildren)
{
    // Read children first: each must wait for the entity above it.
    const Varn::Entity grandchild = Loaded();
    const Varn::Entity child = Loaded();
    const Varn::Entity parent = Loaded();
    SetParent(grandchild, child);
    SetParent(child, parent);
    LogCapture logs;
    m_system->PostprocessLoadedEntities();
    const std::string text = logs.Take();

    ASSERT_NE(nullptr, m_world->GetNode(parent));
    EXPECT_EQ(m_world->GetNode(parent), ParentNode(child));
    EXPECT_EQ(m_world->GetNode(child), ParentNode(grandchild));
    EXPECT_EQ(std::string::npos, text.find("No parent entity")) << text;
}

TEST_F(EntitySystemTest, BlueprintsAreFoundAndAMissingOneIsReportedByThePassOnly)
{
    const size_t proxies = ParticleProxies();
    const Varn::Entity sparks = Loaded("sparks");
    const Varn::Entity unknown = Loaded("no_such_blueprint");
    const Varn::Entity bare = Loaded();
    LogCapture logs;
    m_system->PostprocessLoadedEntities();
    const std::string text = logs.Take();

    // The blueprint's particle system shows that it came with the entity.
    EXPECT_EQ(proxies + 1, ParticleProxies());
    for (const Varn::Entity entity : {sparks, unknown, bare})
        EXPECT_NE(nullptr, m_world->GetNode(entity)) << entity.id;
    EXPECT_NE(std::string::npos, text.find("Warning: Missing blueprint: no_such_blueprint")) << text;
    EXPECT_EQ(text.find("Warning: Missing blueprint"), text.rfind("Warning: Missing blueprint")) << text;

    // The loader's per-entity step registers the same way without the line.
    const Varn::Entity late = Loaded("no_such_blueprint");
    const Varn::Entity lateSparks = Loaded("sparks");
    LogCapture quiet;
    m_system->GetLoaderCallback()->Process(late, m_state.get());
    m_system->GetLoaderCallback()->Process(lateSparks, m_state.get());
    EXPECT_EQ(std::string::npos, quiet.Take().find("Missing blueprint"));
    EXPECT_NE(nullptr, m_world->GetNode(late));
    EXPECT_EQ(proxies + 2, ParticleProxies());
}

// A save read by the mission goes through the same pass: the entities of a
// parent cycle in it are registered, and the read still succeeds.
TEST_F(EntitySystemTest, ASavedParentCycleIsReadAndFinished)
{
    const std::string save = "MaxEntityIndex \"3\"\n"
                             "Entity\n{\n\tid \"2\"\n\tParentComp\n\t{\n\t\tparent \"3\"\n\t}\n}\n"
                             "Entity\n{\n\tid \"3\"\n\tParentComp\n\t{\n\t\tparent \"2\"\n\t}\n}\n"
                             "Entity\n{\n\tid \"1\"\n\tBlueprintComp\n\t{\n\t\tblueprint \"sparks\"\n\t}\n}\n";
    Varn::MemoryStream stream;
    VarnTest::Fill(stream, save);
    LogCapture logs;
    ASSERT_TRUE(Tarvik::Mission::ReadLevelEntities(*m_world, stream, "cycle.entities", true, m_system.get()));
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos, text.find("the loaded entities 2, 3 form a parent cycle")) << text;
    for (const uint32_t id : {1u, 2u, 3u})
        EXPECT_NE(nullptr, m_world->GetNode(Varn::Entity(id))) << id;
}

// Saves are outside data: parents that lead back to themselves must not
// keep the pass going for ever.
TEST_F(EntitySystemTest, AParentCycleIsReportedAndItsEntitiesAreStillFinished)
{
    const Varn::Entity below = Loaded();
    const Varn::Entity a = Loaded();
    const Varn::Entity b = Loaded();
    const Varn::Entity own = Loaded();
    const Varn::Entity plain = Loaded();
    SetParent(below, a);
    SetParent(a, b);
    SetParent(b, a);
    SetParent(own, own);
    LogCapture logs;
    m_system->PostprocessLoadedEntities();
    const std::string text = logs.Take();

    for (const Varn::Entity entity : {below, a, b, own, plain})
        EXPECT_NE(nullptr, m_world->GetNode(entity)) << entity.id;
    // The child of a cycle member still waits for it.
    EXPECT_EQ(m_world->GetNode(a), ParentNode(below));
    const std::string pair = "the loaded entities " + std::to_string(a.id) + ", " + std::to_string(b.id) +
                             " form a parent cycle";
    const std::string single = "the loaded entities " + std::to_string(own.id) + " form a parent cycle";
    EXPECT_NE(std::string::npos, text.find(pair)) << text;
    EXPECT_NE(std::string::npos, text.find(single)) << text;
}
} // namespace
