// labels: unit
// Render queues of a pass: which group and list a renderable lands in, the
// orders of the distance and pass sorts, the constant allocator's bound, and
// batched constant draws on a recording context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingDrawContext.h"
#include "varn/graphics/ConstantBatchDraw.h"
#include "varn/graphics/RenderQueue.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
struct TestRenderable : Renderable
{
};

TEST(RenderQueueTest, QueueGroupRules)
{
    struct Case
    {
        uint8_t own;
        RenderMaterialTraits material;
        int expectedGroup; // -1: not queued
        bool transparentList;
    };
    const Case cases[] = {
        {255, {true, 10, false}, -1, false}, // 255 wins over the material
        {50, {true, 255, false}, -1, false}, // the material keeps it out
        {50, {false, 0, false}, 50, false},  // no material group: 50
        {50, {true, 10, false}, 10, false},  // the material's group
        {20, {true, 10, false}, 20, false},  // an own group beats the material's
        {50, {false, 0, true}, 50, true},    // transparent: second list
    };
    for (const Case& c : cases)
    {
        TestRenderable renderable;
        renderable.SetQueueGroup(c.own);
        renderable.SetMaterialTraits(c.material);
        RenderQueue queue;
        renderable.Queue(queue);
        if (c.expectedGroup < 0)
        {
            EXPECT_TRUE(queue.GetGroups().empty()) << int(c.own);
            continue;
        }
        ASSERT_EQ(queue.GetGroups().size(), 1u);
        const auto& [group, lists] = *queue.GetGroups().begin();
        EXPECT_EQ(group, c.expectedGroup);
        EXPECT_EQ(lists.transparent.size(), c.transparentList ? 1u : 0u);
        EXPECT_EQ(lists.opaque.size(), c.transparentList ? 0u : 1u);
    }
}

TEST(RenderQueueTest, NewRenderablesSeeEveryLayerInTheDefaultGroup)
{
    TestRenderable renderable;
    EXPECT_EQ(renderable.GetVisibilityMask(), ~0u);
    EXPECT_EQ(renderable.GetQueueGroup(), 50);
    EXPECT_EQ(renderable.GetTypeIndex(), 0);
}

struct MeshLike : SynchronizableRenderable
{
    MeshLike() : SynchronizableRenderable(0) {}
};

// Lingers for three more packets after release, as particle systems do.
struct Lingering : SynchronizableRenderable
{
    Lingering() : SynchronizableRenderable(1) {}
    void Release() noexcept override { SetReleaseCountdown(3); }
};

TEST(RenderQueueTest, ReleaseCountdowns)
{
    MeshLike mesh;
    Lingering particles;
    EXPECT_EQ(particles.GetTypeIndex(), 1);
    for (int swap = 0; swap < 300; ++swap)
        EXPECT_FALSE(mesh.CountDownRelease()); // alive: never counted
    EXPECT_EQ(mesh.GetReleaseCountdown(), SynchronizableRenderable::ALIVE);
    mesh.Release();
    EXPECT_TRUE(mesh.CountDownRelease());
    particles.Release();
    std::vector<bool> freeable;
    for (int swap = 0; swap < 5; ++swap)
        freeable.push_back(particles.CountDownRelease());
    EXPECT_EQ(freeable, (std::vector<bool>{false, false, false, true, true}));
}

// Items at distances given along x from a camera at the origin, each with
// its own record; name is kept in part.
std::vector<QueueItem> ItemsAt(const std::vector<float>& distances, const std::vector<uint8_t>& groups,
                               std::vector<std::string>& names)
{
    std::vector<QueueItem> items;
    names.clear();
    names.reserve(distances.size());
    for (size_t i = 0; i < distances.size(); ++i)
    {
        names.push_back(std::to_string(i));
        QueueItem item;
        item.part = &names.back();
        item.record = &names.back();
        item.position = Vec3(std::sqrt(distances[i]), 0.0f, 0.0f);
        item.renderGroup = groups.empty() ? 0 : groups[i];
        items.push_back(item);
    }
    return items;
}

float SquaredX(const QueueItem& item)
{
    return item.position.x * item.position.x;
}

TEST(RenderQueueTest, DistanceSortsAndOneGroupPerItem)
{
    std::vector<std::string> names;
    std::vector<QueueItemGroup> groups;
    for (auto [code, expected] : {std::pair{QueueSortCode::NEAR_FIRST, std::vector<float>{1, 4, 9}},
                                  std::pair{QueueSortCode::FAR_FIRST, std::vector<float>{9, 4, 1}}})
    {
        std::vector<QueueItem> items = ItemsAt({9, 1, 4}, {}, names);
        SortByDistance(items, code, Vec3(0, 0, 0), groups);
        ASSERT_EQ(items.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(SquaredX(items[i]), expected[i], 1e-4f);
            EXPECT_EQ(groups[i].first, i);
            EXPECT_EQ(groups[i].count, 1u);
        }
        EXPECT_EQ(groups.size(), 3u);
    }
}

TEST(RenderQueueTest, GroupThenDistanceSorts)
{
    std::vector<std::string> names;
    std::vector<QueueItemGroup> groups;
    std::vector<QueueItem> items = ItemsAt({1, 9, 4}, {1, 0, 1}, names);
    SortByGroupAndDistance(items, QueueSortCode::GROUP_THEN_NEAR_FIRST, Vec3(0, 0, 0), groups);
    const std::pair<int, float> nearFirst[] = {{0, 9}, {1, 1}, {1, 4}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(items[i].renderGroup, nearFirst[i].first);
        EXPECT_NEAR(SquaredX(items[i]), nearFirst[i].second, 1e-4f);
    }
    SortByGroupAndDistance(items, QueueSortCode::GROUP_THEN_FAR_FIRST, Vec3(0, 0, 0), groups);
    EXPECT_NEAR(SquaredX(items[1]), 4.0f, 1e-4f);
    EXPECT_NEAR(SquaredX(items[2]), 1.0f, 1e-4f);
    EXPECT_EQ(groups.size(), 3u);
}

TEST(RenderQueueTest, ItemsOfOneRecordShareTheirDistance)
{
    // The second item of record a sits far away but sorts with a.
    int a = 0;
    int b = 0;
    std::vector<QueueItem> items(3);
    items[0].record = &a;
    items[0].position = Vec3(5, 0, 0);
    items[1].record = &b;
    items[1].position = Vec3(3, 0, 0);
    items[2].record = &a;
    items[2].position = Vec3(100, 0, 0);
    std::vector<QueueItemGroup> groups;
    SortByDistance(items, QueueSortCode::NEAR_FIRST, Vec3(0, 0, 0), groups);
    EXPECT_EQ(items[0].record, &b);
    EXPECT_EQ(items[2].position.x, 100.0f);
}

TEST(RenderQueueTest, GroupByPassCutsRunsOfPassAndType)
{
    int passA = 0;
    int passB = 0;
    std::vector<QueueItem> items(4);
    items[0].pass = &passB;
    items[1].pass = &passA;
    items[1].type = 1;
    items[2].pass = &passB;
    items[3].pass = &passA;
    items[3].type = 2;
    std::vector<QueueItemGroup> groups;
    GroupByPass(items, groups);
    ASSERT_EQ(groups.size(), 3u);
    uint32_t pairs = 0;
    uint32_t total = 0;
    for (const QueueItemGroup& group : groups)
    {
        EXPECT_EQ(group.first, total);
        for (uint32_t i = 1; i < group.count; ++i)
        {
            EXPECT_EQ(items[group.first + i].pass, items[group.first].pass);
            EXPECT_EQ(items[group.first + i].type, items[group.first].type);
        }
        pairs += group.count == 2 ? 1 : 0;
        total += group.count;
    }
    EXPECT_EQ(pairs, 1u);
    EXPECT_EQ(total, 4u);
}

TEST(RenderQueueTest, ConstantReservationsEndAtTheCapacity)
{
    uint8_t block[64];
    ConstantAllocator allocator(block, 64);
    uint8_t* address = nullptr;
    int32_t offset = -1;
    ASSERT_TRUE(allocator.Reserve(16, address, offset));
    EXPECT_EQ(address, block);
    EXPECT_EQ(offset, 0);
    EXPECT_FALSE(allocator.Reserve(49, address, offset));
    EXPECT_EQ(allocator.GetUsed(), 16);
    ASSERT_TRUE(allocator.Reserve(48, address, offset));
    EXPECT_EQ(address, block + 16);
    EXPECT_EQ(offset, 16);
    EXPECT_FALSE(allocator.Reserve(1, address, offset));
    EXPECT_EQ(allocator.GetUsed(), 64);
}

TEST(ConstantBatchDrawTest, DrawsInBatchesOfSixtyFourFromOneBuffer)
{
    RecordingContext context;
    context.sizesByType = {{256, 0, 256}};
    std::vector<QueueItem> items(130);
    DrawWithConstantOffsets(context, items.data(), uint32_t(items.size()));
    EXPECT_EQ(context.bufferBytes, 32768u);
    EXPECT_EQ(context.batches, (std::vector<uint32_t>{64, 64, 2}));
    // The last item of a batch binds its ranges at the buffer's end.
    EXPECT_EQ(context.Binds()[63 * 3], "bind0:32256+256");
    EXPECT_EQ(context.Binds()[63 * 3 + 1], "bind2:32512+256");
    // The next batch starts writing at 0 again.
    EXPECT_EQ(context.Binds()[64 * 3], "bind0:0+256");
}

TEST(ConstantBatchDrawTest, LargerItemsOpenTheNextBatchAndGeometryIsUnbound)
{
    RecordingContext context;
    // Type 0 sizes the buffer for 3 x 64 bytes; type 1 is larger and has a
    // geometry program; type 2 fits no buffer at all.
    context.sizesByType = {{32, 0, 32}, {64, 64, 0}, {128, 128, 128}};
    std::vector<QueueItem> items(4);
    items[1].type = 1;
    items[2].type = 2;
    DrawWithConstantOffsets(context, items.data(), uint32_t(items.size()));
    EXPECT_EQ(context.bufferBytes, 256u);
    // 64 + 128 fit; the oversized item then fails alone and is skipped; the
    // last starts the second mapping anew.
    EXPECT_EQ(context.batches, (std::vector<uint32_t>{2, 1}));
    const std::vector<std::string> expected = {"bind0:0+32",   "bind2:32+32", "draw", "bind0:64+64",
                                               "bind1:128+64", "bind2:192+0", "draw", "bind0:0+32",
                                               "unbind_gs",    "bind2:32+32", "draw"};
    EXPECT_EQ(context.Binds(), expected);
}
} // namespace
