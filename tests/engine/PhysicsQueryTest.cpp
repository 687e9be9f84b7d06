// labels: unit
#include "PhysicsTestSupport.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/TaskPool.h"

#include "support/TestEnv.h"
#include "varn/physics/physx/PhysxBatchQuery.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace PhysicsTest;

namespace
{
constexpr uint32_t GROUP = 3;
const Vec3 ALONG_X(1, 0, 0);

PhysicsFilterData Filter(uint32_t mask = 0xFFFFFFFFu, uint32_t skipEntity = 0xFFFFFFu,
                         uint32_t skipGroup = 0xFFFFFFFFu)
{
    PhysicsFilterData filter;
    filter.word0 = mask;
    filter.word1 = skipEntity;
    filter.word2 = skipGroup;
    return filter;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Static 1 m boxes of entities 1, 2, 3... centred on the x axis at 5, 10, 15...
class QueryFixture : public PhysicsFixture
{
protected:
    void AddRow(uint32_t count, uint32_t entGroup = 0xFFFFFFFFu)
    {
        for (uint32_t i = 1; i <= count; ++i)
        {
            boxes.push_back(physics->CreateObject(i, MakeBox(1, 1, 1), GROUP, PhysicsObject::CREATE_STATIC,
                                                  physics->GetDefaultMaterial(), Vec3(5.0f * i, 0, 0), Quat(),
                                                  Vec3(1, 1, 1), entGroup));
            ASSERT_NE(nullptr, boxes.back());
        }
    }

    // A raycast along x from the origin into a fresh result of that capacity.
    int32_t Ray(int32_t capacity, const PhysicsFilterData& filter, PhysicsQueryFilterFn fn = nullptr,
                int32_t stale = 7)
    {
        hits.assign(64, PhysicsRayHit());
        PhysicsQueryResult result{hits.data(), stale, capacity, nullptr};
        physics->Raycast(Vec3(0, 0, 0), ALONG_X, 1000.0f, filter, result, fn);
        return result.m_hitsNum;
    }

    std::vector<PhysicsObject*> boxes;
    std::vector<PhysicsRayHit> hits;
};

TEST_F(QueryFixture, RaycastCapacityOneGivesTheNearestPassingShape)
{
    AddRow(3);
    ASSERT_EQ(1, Ray(1, Filter()));
    EXPECT_EQ(boxes[0], hits[0].m_object);
    EXPECT_NEAR(4.5f, hits[0].m_distance, 1e-3f);
    EXPECT_NEAR(4.5f, hits[0].m_position.x, 1e-3f);
    EXPECT_NEAR(-1.0f, hits[0].m_normal.x, 1e-3f);
    // Skipping the nearest entity makes the next one the answer.
    ASSERT_EQ(1, Ray(1, Filter(0xFFFFFFFFu, 1)));
    EXPECT_EQ(boxes[1], hits[0].m_object);
}

TEST_F(QueryFixture, RaycastHitsComeNearestFirstUpToTheCappedCount)
{
    AddRow(20);
    const struct
    {
        int32_t capacity;
        int32_t expected;
    } cases[] = {{2, 2}, {3, 3}, {16, 16}, {40, 16}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(c.expected, Ray(c.capacity, Filter())) << c.capacity;
        for (int32_t i = 0; i < c.expected; ++i)
        {
            EXPECT_EQ(boxes[i], hits[i].m_object) << c.capacity << " hit " << i;
            EXPECT_NEAR(5.0f * (i + 1) - 0.5f, hits[i].m_distance, 1e-3f);
        }
    }
}

TEST_F(QueryFixture, RaycastFilterWords)
{
    AddRow(3, 9);
    EXPECT_EQ(0, Ray(4, Filter(0))) << "an empty group mask reports nothing";
    EXPECT_EQ(0, Ray(4, Filter(1u << (GROUP + 1)))) << "another group";
    EXPECT_EQ(3, Ray(4, Filter(1u << GROUP)));
    EXPECT_EQ(0, Ray(4, Filter(0xFFFFFFFFu, 0xFFFFFFu, 9))) << "the entity group to skip";
    ASSERT_EQ(2, Ray(4, Filter(0xFFFFFFFFu, 2)));
    EXPECT_EQ(boxes[0], hits[0].m_object);
    EXPECT_EQ(boxes[2], hits[1].m_object) << "the entity to skip is never reported";
}

TEST_F(QueryFixture, ShapesInNoEntityGroupAreNeverSkippedByGroup)
{
    AddRow(2);
    EXPECT_EQ(2, Ray(4, Filter(0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFFFFFu)));
    EXPECT_EQ(2, Ray(4, Filter(0xFFFFFFFFu, 0xFFFFFFu, 0)));
}

TEST_F(QueryFixture, RaycastMissesAndCapacityBelowOne)
{
    AddRow(1);
    hits.assign(2, PhysicsRayHit());
    PhysicsQueryResult result{hits.data(), 7, 2, nullptr};
    physics->Raycast(Vec3(0, 0, 0), Vec3(-1, 0, 0), 100.0f, Filter(), result);
    EXPECT_EQ(0, result.m_hitsNum) << "a miss leaves no stale count behind";
    EXPECT_EQ(9, Ray(0, Filter(), nullptr, 9)) << "no capacity: the result is untouched";
    EXPECT_EQ(9, Ray(-3, Filter(), nullptr, 9));
}

TEST_F(QueryFixture, FilterFunctionAloneDecides)
{
    AddRow(3);
    // Blocks on entity 2's shapes only; the group mask no longer matters.
    auto onlyTwo = [](const PhysicsFilterData&, const PhysicsFilterData& shape)
    { return shape.word1 == 2 ? PHYSICS_QUERY_BLOCK : PHYSICS_QUERY_NONE; };
    for (int32_t capacity : {1, 8})
    {
        ASSERT_EQ(1, Ray(capacity, Filter(1u << (GROUP + 1)), onlyTwo)) << capacity;
        EXPECT_EQ(boxes[1], hits[0].m_object);
    }
    // Touches nearer than the block come first, the block last; beyond it nothing.
    auto touchThenBlock = [](const PhysicsFilterData&, const PhysicsFilterData& shape)
    { return shape.word1 == 2 ? PHYSICS_QUERY_BLOCK : PHYSICS_QUERY_TOUCH; };
    ASSERT_EQ(2, Ray(8, Filter(), touchThenBlock));
    EXPECT_EQ(boxes[0], hits[0].m_object);
    EXPECT_EQ(boxes[1], hits[1].m_object);
}

TEST_F(QueryFixture, RaysHitTriggerShapesAndSkipDisabledBodies)
{
    PhysicsObject* trigger =
        Create(1, MakeBox(1, 1, 1, PhysicsShape::FLAG_TRIGGER), PhysicsObject::CREATE_STATIC, Vec3(5, 0, 0));
    PhysicsObject* solid = Create(2, MakeBox(1, 1, 1), PhysicsObject::CREATE_STATIC, Vec3(10, 0, 0));
    ASSERT_EQ(2, Ray(4, Filter()));
    EXPECT_EQ(trigger, hits[0].m_object);
    solid->DisableCollision();
    ASSERT_EQ(1, Ray(4, Filter()));
    EXPECT_EQ(trigger, hits[0].m_object);
}

// The entity's own shapes without the search of the scene: the answer of a
// ray whose filter passes that entity's shapes alone, over its chain of
// bodies (a trigger among them, a disabled one nearest), past the shapes of
// other entities.
TEST_F(QueryFixture, RaycastEntityAnswersAsARayFilteredToTheEntity)
{
    AddRow(3);
    PhysicsObject* first = Create(7, MakeBox(2, 2, 2), PhysicsObject::CREATE_STATIC, Vec3(12, 0, 0));
    PhysicsObject* trigger =
        Create(7, MakeBox(1, 1, 1, PhysicsShape::FLAG_TRIGGER), PhysicsObject::CREATE_STATIC, Vec3(8, 3, 0));
    PhysicsObject* disabled = Create(7, MakeBox(1, 1, 1), PhysicsObject::CREATE_STATIC, Vec3(2, 0, 0));
    ASSERT_TRUE(first != nullptr && trigger != nullptr && disabled != nullptr);
    disabled->DisableCollision();
    const auto ownShapes = [](const PhysicsFilterData& query, const PhysicsFilterData& shape)
    { return shape.word1 == query.word1 ? PHYSICS_QUERY_BLOCK : PHYSICS_QUERY_NONE; };
    const struct
    {
        Vec3 origin;
        Vec3 direction;
        float distance;
        PhysicsObject* object;
        float expected;
    } cases[] = {
        {Vec3(0, 0, 0), Vec3(1, 0, 0), 100.0f, first, 11.0f},
        {Vec3(0, 3, 0), Vec3(1, 0, 0), 100.0f, trigger, 7.5f},
        {Vec3(20, 3, 0), Vec3(-1, 0, 0), 100.0f, trigger, 11.5f},
        {Vec3(12, -10, 0), Vec3(0, 1, 0), 100.0f, first, 9.0f},
        {Vec3(0, 0, 0), Vec3(1, 0, 0), 10.0f, nullptr, 0.0f},
        {Vec3(0, 0, 0), Vec3(-1, 0, 0), 100.0f, nullptr, 0.0f},
    };
    for (const auto& c : cases)
    {
        PhysicsRayHit own;
        PhysicsQueryResult ownResult{&own, 5, 1, nullptr};
        physics->RaycastEntity(7, c.origin, c.direction, c.distance, ownResult);
        PhysicsRayHit filtered;
        PhysicsQueryResult filteredResult{&filtered, 5, 1, nullptr};
        PhysicsFilterData words;
        words.word1 = 7;
        physics->Raycast(c.origin, c.direction, c.distance, words, filteredResult, ownShapes);
        const int32_t expectedHits = c.object != nullptr ? 1 : 0;
        ASSERT_EQ(expectedHits, filteredResult.m_hitsNum) << c.expected;
        ASSERT_EQ(expectedHits, ownResult.m_hitsNum) << c.expected;
        if (c.object == nullptr)
            continue;
        EXPECT_EQ(c.object, own.m_object);
        EXPECT_NEAR(c.expected, own.m_distance, 1e-3f);
        EXPECT_EQ(filtered.m_distance, own.m_distance);
        EXPECT_EQ(filtered.m_position, own.m_position);
        EXPECT_EQ(filtered.m_normal, own.m_normal);
    }
    // No capacity: the result is untouched.
    PhysicsQueryResult none{nullptr, 9, 0, nullptr};
    physics->RaycastEntity(7, Vec3(0, 0, 0), Vec3(1, 0, 0), 100.0f, none);
    EXPECT_EQ(9, none.m_hitsNum);
}

TEST_F(QueryFixture, RaysHitShapesAwayFromTheCentreOfMass)
{
    PhysicsObject* body = Create(1, MakeBox(1, 1, 1), PhysicsObject::CREATE_DYNAMIC, Vec3(5, 0, 0));
    body->SetMassCenter(Vec3(0.3f, 0.2f, 0));
    ASSERT_EQ(1, Ray(1, Filter()));
    EXPECT_NEAR(4.5f, hits[0].m_distance, 1e-3f);
}

TEST_F(QueryFixture, SweepHitsCarryTheShapeAndStartInsideIsDistanceZero)
{
    AddRow(2);
    const SharedPtr<PhysicsShape> sphere = MakeSphere(0.5f);
    PhysicsRayHit hit[4];
    PhysicsQueryResult result{hit, 3, 4, nullptr};
    physics->Sweep(*sphere, Vec3(0, 0, 0), Quat(), ALONG_X, 100.0f, Filter(), result);
    ASSERT_EQ(2, result.m_hitsNum);
    EXPECT_EQ(boxes[0], hit[0].m_object);
    EXPECT_NEAR(4.0f, hit[0].m_distance, 2e-2f);
    EXPECT_NEAR(9.0f, hit[1].m_distance, 2e-2f);
    ASSERT_NE(nullptr, hit[0].m_shape);
    EXPECT_EQ(static_cast<PhysxObject*>(boxes[0])->GetActor()->GetShape(0), hit[0].m_shape);

    // Starting inside the first box and moving away from it still hits it, at 0.
    PhysicsQueryResult inside{hit, 0, 1, nullptr};
    physics->Sweep(*MakeBox(0.2f, 0.2f, 0.2f), Vec3(5, 0, 0), Quat(), Vec3(0, 1, 0), 10.0f, Filter(), inside);
    ASSERT_EQ(1, inside.m_hitsNum);
    EXPECT_EQ(boxes[0], hit[0].m_object);
    EXPECT_EQ(0.0f, hit[0].m_distance);
    EXPECT_NEAR(-1.0f, hit[0].m_normal.y, 1e-5f);

    PhysicsQueryResult miss{hit, 5, 4, nullptr};
    physics->Sweep(*sphere, Vec3(0, 0, 0), Quat(), Vec3(0, 0, 1), 100.0f, Filter(), miss);
    EXPECT_EQ(0, miss.m_hitsNum);

    // Raycasts leave the shape field alone.
    hits.assign(1, PhysicsRayHit());
    auto* sentinel = reinterpret_cast<Bullet::ShapeRecord*>(&hits);
    hits[0].m_shape = sentinel;
    PhysicsQueryResult ray{hits.data(), 0, 1, nullptr};
    physics->Raycast(Vec3(0, 0, 0), ALONG_X, 100.0f, Filter(), ray);
    ASSERT_EQ(1, ray.m_hitsNum);
    EXPECT_EQ(sentinel, hits[0].m_shape);
}

TEST_F(QueryFixture, OverlapRunsTheEngineFilter)
{
    AddRow(3);
    // Covers the boxes at 5 and 10, not the one at 15.
    const SharedPtr<PhysicsShape> probe = MakeBox(6, 2, 2);
    PhysicsRayHit hit[8];
    hit[0].m_position = Vec3(1, 2, 3);
    PhysicsQueryResult all{hit, 0, 8, nullptr};
    physics->GetBackend()->Overlap(*probe, Vec3(7.5f, 0, 0), Quat(), Filter(), all);
    ASSERT_EQ(2, all.m_hitsNum);
    std::vector<PhysicsObject*> found{hit[0].m_object, hit[1].m_object};
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), boxes[0]));
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), boxes[1]));
    EXPECT_EQ(0.0f, hit[0].m_position.x);
    EXPECT_EQ(0.0f, hit[0].m_distance);

    PhysicsQueryResult skipped{hit, 5, 8, nullptr};
    physics->GetBackend()->Overlap(*probe, Vec3(7.5f, 0, 0), Quat(), Filter(0xFFFFFFFFu, 1), skipped);
    ASSERT_EQ(1, skipped.m_hitsNum);
    EXPECT_EQ(boxes[1], hit[0].m_object) << "the entity the caller skips is never reported";

    EXPECT_TRUE(physics->OverlapAny(*probe, Vec3(7.5f, 0, 0), Quat(), Filter()));
    EXPECT_FALSE(physics->OverlapAny(*MakeSphere(1), Vec3(5, 0, 0), Quat(), Filter(0xFFFFFFFFu, 1)));
    EXPECT_FALSE(physics->OverlapAny(*MakeSphere(1), Vec3(5, 0, 3), Quat(), Filter()));
}

TEST_F(QueryFixture, OverlapReportsAtMost256)
{
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_NE(nullptr, Create(i + 1, MakeSphere(0.1f), PhysicsObject::CREATE_STATIC,
                                  Vec3(static_cast<float>(i % 20), static_cast<float>(i / 20), 0)));
    std::vector<PhysicsRayHit> many(300);
    PhysicsQueryResult result{many.data(), 0, 300, nullptr};
    physics->GetBackend()->Overlap(*MakeBox(50, 50, 2), Vec3(10, 7, 0), Quat(), Filter(), result);
    EXPECT_EQ(256, result.m_hitsNum);
}

TEST_F(QueryFixture, QueriesRefuseShapesTheyCannotMove)
{
    AddRow(1);
    const std::string before = VarnTest::LogText();
    PhysicsRayHit hit[2];
    PhysicsQueryResult result{hit, 4, 2, nullptr};
    physics->Sweep(PhysicsPlaneShape(), Vec3(0, 0, 0), Quat(), ALONG_X, 10.0f, Filter(), result);
    EXPECT_EQ(0, result.m_hitsNum);
    EXPECT_FALSE(physics->OverlapAny(*MakeBox(0, 1, 1), Vec3(5, 0, 0), Quat(), Filter()));
    EXPECT_EQ(2u, Count(VarnTest::LogSince(before),
                        "Scene queries take boxes, spheres, capsules and convex meshes"));
}

// Many threads casting at once get what one thread gets.
TEST_F(QueryFixture, RaycastsFromSeveralThreadsAgree)
{
    for (uint32_t i = 0; i < 200; ++i)
        Create(i + 1, MakeBox(0.8f, 0.8f, 0.8f), PhysicsObject::CREATE_STATIC,
               Vec3(static_cast<float>(i % 20) * 2.0f, static_cast<float>(i / 20) * 2.0f, 0));
    constexpr int RAYS = 400;
    auto cast = [this](int i, PhysicsRayHit& hit)
    {
        PhysicsQueryResult result{&hit, 0, 1, nullptr};
        const Vec3 from(-5.0f, static_cast<float>(i % 20), static_cast<float>(i % 3) * 0.2f - 0.2f);
        physics->Raycast(from, ALONG_X, 100.0f, Filter(), result);
        return result.m_hitsNum;
    };
    std::vector<PhysicsRayHit> expected(RAYS);
    for (int i = 0; i < RAYS; ++i)
        cast(i, expected[i]);
    std::vector<std::vector<PhysicsRayHit>> got(4, std::vector<PhysicsRayHit>(RAYS));
    physics->LockRead();
    std::vector<std::thread> threads;
    for (auto& out : got)
        threads.emplace_back(
            [&out, &cast]
            {
                for (int i = 0; i < RAYS; ++i)
                    cast(i, out[i]);
            });
    for (std::thread& thread : threads)
        thread.join();
    physics->UnlockRead();
    for (const auto& out : got)
    {
        for (int i = 0; i < RAYS; ++i)
        {
            ASSERT_EQ(expected[i].m_object, out[i].m_object) << i;
            ASSERT_EQ(expected[i].m_distance, out[i].m_distance) << i;
        }
    }
}

// ---- Batches ----

TEST_F(QueryFixture, BatchOfNRaysGivesNResults)
{
    AddRow(3);
    for (uint32_t n : {5u, 200u})
    {
        PhysicsBatchQuery* batch = physics->CreateBatchQuery(n, n, PhysicsBatchQuery::KIND_RAYCAST);
        std::vector<int> tags(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            // Every third ray points away and misses.
            const Vec3 direction = i % 3 == 2 ? Vec3(-1, 0, 0) : ALONG_X;
            ASSERT_TRUE(batch->AddRaycast(Vec3(0, 0, 0), direction, 100.0f, 1, Filter(), &tags[i]));
        }
        batch->Execute();
        ASSERT_EQ(n, batch->GetResultCount());
        const PhysicsQueryResult* results = batch->GetResults();
        for (uint32_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(&tags[i], results[i].m_userData);
            if (i % 3 == 2)
            {
                EXPECT_EQ(0, results[i].m_hitsNum) << i;
                EXPECT_FALSE(static_cast<PhysxBatchQuery*>(batch)->GetCache(i).InUse());
                continue;
            }
            ASSERT_EQ(1, results[i].m_hitsNum) << i;
            EXPECT_EQ(boxes[0], results[i].m_hits[0].m_object);
            EXPECT_NEAR(4.5f, results[i].m_hits[0].m_distance, 1e-3f);
            EXPECT_TRUE(static_cast<PhysxBatchQuery*>(batch)->GetCache(i).InUse());
        }
        physics->DestroyBatchQuery(batch);
    }
    EXPECT_EQ(0u, Backend().GetBatchQueryCount());
}

// The caller takes its share of a batch itself: it finishes even when no
// pool worker is free to help.
TEST_F(QueryFixture, BatchFinishesWhileEveryPoolWorkerIsBusy)
{
    AddRow(1);
    // Shared with the workers, which may look at it after the test is over.
    struct Busy
    {
        std::atomic<bool> release{false};
        std::atomic<uint32_t> started{0};
    };
    const std::shared_ptr<Busy> busy = std::make_shared<Busy>();
    // The workers are let go however the test ends, or the pool would never
    // wind up at exit.
    struct Release
    {
        Busy& state;
        ~Release() { state.release = true; }
    } guard{*busy};
    const uint32_t workers = boost::thread::hardware_concurrency();
    for (uint32_t i = 0; i < workers; ++i)
        GetTaskPool().submit(
            [busy]
            {
                ++busy->started;
                while (!busy->release)
                    std::this_thread::yield();
            },
            3);
    EXPECT_TRUE(VarnTest::Eventually([&] { return busy->started == workers; }));
    PhysicsBatchQuery* batch = physics->CreateBatchQuery(500, 500, PhysicsBatchQuery::KIND_RAYCAST);
    for (int i = 0; i < 500; ++i)
        batch->AddRaycast(Vec3(0, 0, 0), ALONG_X, 100.0f, 1, Filter(), nullptr);
    batch->Execute();
    busy->release = true;
    ASSERT_EQ(500u, batch->GetResultCount());
    EXPECT_EQ(1, batch->GetResults()[499].m_hitsNum);
    physics->DestroyBatchQuery(batch);
}

TEST_F(QueryFixture, BatchRefusesQueriesPastCapacityAndOfTheOtherKind)
{
    AddRow(1);
    const std::string before = VarnTest::LogText();
    PhysicsBatchQuery* batch = physics->CreateBatchQuery(2, 4, PhysicsBatchQuery::KIND_RAYCAST);
    EXPECT_FALSE(batch->AddSweep(*MakeSphere(0.5f), Vec3(), Quat(), ALONG_X, 10.0f, 1, Filter(), nullptr));
    EXPECT_TRUE(batch->AddRaycast(Vec3(), ALONG_X, 10.0f, 1, Filter(), nullptr));
    EXPECT_TRUE(batch->AddRaycast(Vec3(), ALONG_X, 10.0f, 1, Filter(), nullptr));
    EXPECT_FALSE(batch->AddRaycast(Vec3(), ALONG_X, 10.0f, 1, Filter(), nullptr));
    batch->Execute();
    EXPECT_EQ(2u, batch->GetResultCount());
    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(1u, Count(log, "Batch query is full, query refused"));
    EXPECT_EQ(1u, Count(log, "Batch query refused a query of another kind"));

    PhysicsBatchQuery* none = physics->CreateBatchQuery(2, 4, 7);
    EXPECT_FALSE(none->AddRaycast(Vec3(), ALONG_X, 10.0f, 1, Filter(), nullptr));
    none->Execute();
    EXPECT_EQ(0u, none->GetResultCount());
    physics->DestroyBatchQuery(none);
    physics->DestroyBatchQuery(batch);
}

TEST_F(QueryFixture, BatchHitsStopAtTheTouchBufferAndLogOncePerQuery)
{
    AddRow(3);
    PhysicsBatchQuery* batch = physics->CreateBatchQuery(4, 4, PhysicsBatchQuery::KIND_RAYCAST);
    for (int i = 0; i < 4; ++i)
        batch->AddRaycast(Vec3(0, 0, 0), ALONG_X, 100.0f, 8, Filter(), nullptr);
    const std::string before = VarnTest::LogText();
    batch->Execute();
    const PhysicsQueryResult* results = batch->GetResults();
    EXPECT_EQ(3, results[0].m_hitsNum);
    EXPECT_EQ(1, results[1].m_hitsNum);
    EXPECT_EQ(0, results[2].m_hitsNum);
    EXPECT_EQ(0, results[3].m_hitsNum);
    EXPECT_EQ(3u, Count(VarnTest::LogSince(before), "More raytrace hits detected then buffer could contain"));
    // maxHits n lets n - 1 touches through.
    batch->AddRaycast(Vec3(0, 0, 0), ALONG_X, 100.0f, 3, Filter(), nullptr);
    batch->Execute();
    ASSERT_EQ(2, results[0].m_hitsNum);
    EXPECT_EQ(boxes[1], results[0].m_hits[1].m_object);
    EXPECT_EQ(nullptr, results[1].m_hits);
    EXPECT_EQ(0, results[1].m_hitsNum);
    physics->DestroyBatchQuery(batch);
}

TEST_F(QueryFixture, BatchCachesFollowTheirQueriesAndForgetReleasedActors)
{
    AddRow(2);
    PhysicsBatchQuery* batch = physics->CreateBatchQuery(3, 3, PhysicsBatchQuery::KIND_RAYCAST);
    auto* batchQuery = static_cast<PhysxBatchQuery*>(batch);
    batch->AddRaycast(Vec3(0, 0, 0), ALONG_X, 100.0f, 1, Filter(), nullptr);
    batch->AddRaycast(Vec3(0, 0, 0), ALONG_X, 100.0f, 1, Filter(0xFFFFFFFFu, 1), nullptr);
    batch->Execute();
    EXPECT_EQ(static_cast<PhysxObject*>(boxes[0])->GetActor(), batchQuery->GetCache(0).actor);
    EXPECT_EQ(static_cast<PhysxObject*>(boxes[1])->GetActor(), batchQuery->GetCache(1).actor);
    EXPECT_FALSE(batchQuery->GetCache(2).InUse());

    physics->DestroyObject(boxes[0]);
    Backend().ReleasePendingDestructions();
    EXPECT_FALSE(batchQuery->GetCache(0).InUse());
    EXPECT_TRUE(batchQuery->GetCache(1).InUse());

    batch->Execute();
    EXPECT_EQ(0u, batch->GetResultCount());
    EXPECT_FALSE(batchQuery->GetCache(1).InUse()) << "a position without a query clears its cache";
    physics->DestroyBatchQuery(batch);
}

TEST_F(QueryFixture, BatchSweeps)
{
    AddRow(2);
    PhysicsBatchQuery* batch = physics->CreateBatchQuery(2, 4, PhysicsBatchQuery::KIND_SWEEP);
    const SharedPtr<PhysicsShape> sphere = MakeSphere(0.5f);
    batch->AddSweep(*sphere, Vec3(0, 0, 0), Quat(), ALONG_X, 100.0f, 1, Filter(), nullptr);
    batch->AddSweep(*sphere, Vec3(0, 0, 0), Quat(), Vec3(0, 0, 1), 100.0f, 1, Filter(), nullptr);
    batch->Execute();
    ASSERT_EQ(2u, batch->GetResultCount());
    ASSERT_EQ(1, batch->GetResults()[0].m_hitsNum);
    EXPECT_EQ(boxes[0], batch->GetResults()[0].m_hits[0].m_object);
    EXPECT_NEAR(4.0f, batch->GetResults()[0].m_hits[0].m_distance, 2e-2f);
    EXPECT_EQ(0, batch->GetResults()[1].m_hitsNum);
    physics->DestroyBatchQuery(batch);
}
} // namespace
