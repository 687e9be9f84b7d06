// Entity ids: hand-out order, index reuse, generations, reservation for
// restored ids, the exhausted index space and the destroyed-id publication.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EntityCoreTestSupport.h"
#include "support/TestEnv.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"

using namespace Varn;
using EntityCoreTest::CheckRecorder;

namespace
{
std::vector<uint32_t> ReadChannel(EventManager& events, uint32_t channel)
{
    uint64_t bytes = 0;
    const void* data = events.BeginRead(channel, bytes);
    std::vector<uint32_t> ids(bytes / 4);
    if (bytes != 0)
        std::memcpy(ids.data(), data, ids.size() * 4);
    events.EndRead(channel);
    return ids;
}

IntrusivePtr<EntityManager> MakeManager()
{
    return IntrusivePtr<EntityManager>(new EntityManager());
}
} // namespace

TEST(EntityManagerTest, HandsOutIdsInOrderAndReusesIndicesOnlyBeyondTheReserve)
{
    IntrusivePtr<EntityManager> manager = MakeManager();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(i, manager->CreateEntity().id);

    // Freed indices come back only once more than 1,024 wait; the first freed first.
    struct Case
    {
        uint32_t destroyed;
        uint32_t expectedId;
    };
    const Case cases[] = {{1, 2000}, {1024, 2000}, {1025, 0x10000}};
    for (const Case& c : cases)
    {
        IntrusivePtr<EntityManager> fresh = MakeManager();
        for (uint32_t i = 0; i < 2000; ++i)
            fresh->CreateEntity();
        for (uint32_t i = 0; i < c.destroyed; ++i)
            fresh->DestroyEntity(Entity(i));
        EXPECT_EQ(c.expectedId, fresh->CreateEntity().id) << c.destroyed << " destroyed";
        if (c.destroyed == 1025)
        {
            EXPECT_EQ(1024u, fresh->GetFreeIndexCount());
            EXPECT_EQ(2000u, fresh->CreateEntity().id) << "1,024 free: a new index again";
        }
    }
}

TEST(EntityManagerTest, DestroyedIdTurnsStaleAndItsNextGenerationAlreadyPasses)
{
    IntrusivePtr<EntityManager> manager = MakeManager();
    for (int i = 0; i < 6; ++i)
        manager->CreateEntity();
    manager->DestroyEntity(Entity(5));
    EXPECT_EQ(6u, manager->CreateEntity().id);
    EXPECT_FALSE(manager->IsEntityAlive(Entity(5)));
    EXPECT_TRUE(manager->IsEntityAlive(Entity(0x10005)));
    EXPECT_FALSE(manager->IsEntityAlive(Entity(Entity::INVALID_ID)));
    // Bits 24-31 are not looked at.
    EXPECT_TRUE(manager->IsEntityAlive(Entity(0x7F000004)));
}

TEST(EntityManagerTest, GenerationWrapsAfter256Destroys)
{
    IntrusivePtr<EntityManager> manager = MakeManager();
    for (int i = 0; i < 1025; ++i)
        manager->CreateEntity();
    for (uint32_t i = 0; i < 1025; ++i)
        manager->DestroyEntity(Entity(i));
    // Each round hands out the longest-waiting index and frees it again, so
    // index 0 is handed out once every 1,025 rounds.
    uint32_t indexZeroDestroys = 1;
    while (indexZeroDestroys < 256)
    {
        const Entity entity = manager->CreateEntity();
        ASSERT_NE(Entity::INVALID_ID, entity.id);
        if (entity.GetIndex() == 0)
        {
            EXPECT_EQ(indexZeroDestroys, entity.GetGeneration());
            ++indexZeroDestroys;
        }
        manager->DestroyEntity(entity);
    }
    EXPECT_EQ(1025u, manager->GetIndexCount());
    EXPECT_TRUE(manager->IsEntityAlive(Entity(0))) << "256 generations later id 0 passes again";
    EXPECT_FALSE(manager->IsEntityAlive(Entity(0xFF0000)));
}

TEST(EntityManagerTest, DestroyIgnoresInvalidStaleRepeatedAndUnknownIds)
{
    IntrusivePtr<EntityManager> manager = MakeManager();
    const Entity a = manager->CreateEntity();
    const Entity b = manager->CreateEntity();
    manager->GetEntitiesState()->AddComponent(b, 0);

    manager->DestroyEntity(a);
    manager->DestroyEntity(a); // twice
    manager->DestroyEntity(Entity(Entity::INVALID_ID));
    manager->DestroyEntity(Entity(0x20001)); // b's index, wrong generation
    manager->DestroyEntity(Entity(7));       // index never handed out
    manager->DestroyEntity(Entity(0x10000)); // a's index while it waits to be reused

    EXPECT_EQ(2u, manager->GetIndexCount());
    EXPECT_EQ(1u, manager->GetFreeIndexCount());
    EXPECT_FALSE(manager->IsEntityAlive(Entity(7)));
    EXPECT_TRUE(manager->IsEntityAlive(b));
    EXPECT_TRUE(manager->GetEntitiesState()->HasEntity(b));

    EventManager events;
    manager->PublishDestroyed(events);
    EXPECT_EQ(std::vector<uint32_t>{a.id}, ReadChannel(events, 0));
}

TEST(EntityManagerTest, DestroyRemovesTheComponents)
{
    EntityCoreTest::RegisterProbes();
    EntityCoreTest::ResetLog().clear();
    IntrusivePtr<EntityManager> manager = MakeManager();
    const Entity entity = manager->CreateEntity();
    EntitiesState& state = *manager->GetEntitiesState();
    state.Add<EntityCoreTest::Probe<0>>(entity)->value = 11;
    state.Add<EntityCoreTest::Probe<1>>(entity)->value = 12;
    manager->DestroyEntity(entity);
    EXPECT_FALSE(state.HasEntity(entity));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 11}, {1, 12}}), EntityCoreTest::ResetLog());
}

TEST(EntityManagerTest, PublishPutsDestroyedIdsInChannelZeroInOrderOnce)
{
    IntrusivePtr<EntityManager> manager = MakeManager();
    for (int i = 0; i < 5; ++i)
        manager->CreateEntity();
    EventManager events;
    std::memcpy(events.BeginWrite(0, 4), "junk", 4);
    events.EndWrite(0);

    manager->DestroyEntity(Entity(3));
    manager->DestroyEntity(Entity(0));
    manager->DestroyEntity(Entity(4));
    manager->PublishDestroyed(events);
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 4}), ReadChannel(events, 0));

    manager->PublishDestroyed(events);
    EXPECT_TRUE(ReadChannel(events, 0).empty()) << "nothing destroyed since: channel 0 is emptied";
}

TEST(EntityManagerTest, ReserveIndicesAddsFreeIndicesOnlyBeyondTheTable)
{
    struct Case
    {
        uint32_t existing;
        uint32_t maxIndex;
        uint32_t expectedCount;
        uint32_t expectedFree;
    };
    const Case cases[] = {
        {0, 0, 1, 1}, {5, 3, 5, 0}, {5, 4, 5, 0}, {5, 5, 6, 1}, {5, 9, 10, 5}, {0, 65535, 65536, 65536},
    };
    for (const Case& c : cases)
    {
        IntrusivePtr<EntityManager> manager = MakeManager();
        for (uint32_t i = 0; i < c.existing; ++i)
            manager->CreateEntity();
        manager->ReserveIndices(c.maxIndex);
        EXPECT_EQ(c.expectedCount, manager->GetIndexCount()) << c.existing << "/" << c.maxIndex;
        EXPECT_EQ(c.expectedFree, manager->GetFreeIndexCount()) << c.existing << "/" << c.maxIndex;
    }

    // Queued indices come out in ascending order once enough wait.
    IntrusivePtr<EntityManager> manager = MakeManager();
    manager->ReserveIndices(1100);
    for (uint32_t expected = 0; expected < 77; ++expected)
        EXPECT_EQ(expected, manager->CreateEntity().id);
    EXPECT_EQ(1101u, manager->CreateEntity().id);
}

TEST(EntityManagerTest, ReserveIndicesBeyondTheIndexSpaceIsRefused)
{
    IntrusivePtr<EntityManager> manager = MakeManager();
    manager->CreateEntity();
    const std::string before = VarnTest::LogText();
    for (uint32_t maxIndex : {65536u, 0xFFFFFFFFu})
        manager->ReserveIndices(maxIndex);
    EXPECT_EQ(1u, manager->GetIndexCount());
    EXPECT_EQ(0u, manager->GetFreeIndexCount());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("engine/varn/entity/EntityManager"));
}

TEST(EntityManagerTest, ReserveEntityRestoresStoredIds)
{
    // A stored id on an empty manager: the table grows, the gap is neither handed out nor free.
    IntrusivePtr<EntityManager> manager = MakeManager();
    EXPECT_EQ(0x30007u, manager->ReserveEntity(Entity(0x30007)).id);
    EXPECT_EQ(8u, manager->GetIndexCount());
    EXPECT_EQ(0u, manager->GetFreeIndexCount());
    EXPECT_TRUE(manager->IsEntityAlive(Entity(0x30007)));
    EXPECT_FALSE(manager->IsEntityAlive(Entity(7)));
    EXPECT_EQ(8u, manager->CreateEntity().id);

    // After ReserveIndices the reserved index leaves the queue; the others keep their order.
    IntrusivePtr<EntityManager> stream = MakeManager();
    stream->ReserveIndices(1027);
    stream->ReserveEntity(Entity(0x20001));
    stream->ReserveEntity(Entity(0x00000));
    EXPECT_EQ(1026u, stream->GetFreeIndexCount());
    EXPECT_EQ(2u, stream->CreateEntity().id);
    EXPECT_EQ(3u, stream->CreateEntity().id);
    EXPECT_EQ(1028u, stream->CreateEntity().id) << "1,024 free: a new index";

    // Re-stamping an index that is alive under another generation.
    stream->ReserveEntity(Entity(0x50002));
    EXPECT_TRUE(stream->IsEntityAlive(Entity(0x50002)));
    EXPECT_FALSE(stream->IsEntityAlive(Entity(2)));
}

TEST(EntityManagerTest, ReserveEntityRefusesIdsNoManagerHandsOut)
{
    IntrusivePtr<EntityManager> manager = MakeManager();
    manager->CreateEntity();
    const std::string before = VarnTest::LogText();
    for (uint32_t id : {Entity::INVALID_ID, 0x01000007u, 0xFF00FFFFu})
        EXPECT_EQ(Entity::INVALID_ID, manager->ReserveEntity(Entity(id)).id) << std::hex << id;
    EXPECT_EQ(1u, manager->GetIndexCount());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("engine/varn/entity/EntityManager"));
}

TEST(EntityManagerTest, ExhaustedIndexSpaceReportsAndGivesInvalidId)
{
    CheckRecorder checks;
    IntrusivePtr<EntityManager> manager = MakeManager();
    for (uint32_t i = 0; i < 65536; ++i)
        ASSERT_EQ(i, manager->CreateEntity().id);
    ASSERT_EQ(0u, checks.Count());

    const std::string before = VarnTest::LogText();
    EXPECT_EQ(Entity::INVALID_ID, manager->CreateEntity().id);
    ASSERT_EQ(1u, checks.Count());
    EXPECT_EQ("idx < ( 1 << ENTITY_INDEX_BITS )", checks.Get()[0].message);
    EXPECT_EQ("engine/varn/entity/EntityManager", checks.Get()[0].file);
    EXPECT_EQ(23, checks.Get()[0].line);
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find(
                  "engine/varn/entity/EntityManager:23 - idx < ( 1 << ENTITY_INDEX_BITS )"));
    EXPECT_EQ(65536u, manager->GetIndexCount());

    // 1,024 free are still held back; the 1,025th lets the first freed come back.
    for (uint32_t i = 0; i < 1024; ++i)
        manager->DestroyEntity(Entity(i));
    EXPECT_EQ(Entity::INVALID_ID, manager->CreateEntity().id);
    manager->DestroyEntity(Entity(1024));
    EXPECT_EQ(0x10000u, manager->CreateEntity().id);
    EXPECT_EQ(2u, checks.Count());
    EXPECT_EQ(65536u, manager->GetIndexCount());

    // A table filled up to the last index by a reservation is exhausted too.
    IntrusivePtr<EntityManager> reserved = MakeManager();
    reserved->ReserveEntity(Entity(0xFFFF));
    EXPECT_EQ(Entity::INVALID_ID, reserved->CreateEntity().id);
    EXPECT_EQ(3u, checks.Count());
}
