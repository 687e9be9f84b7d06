// labels: unit
// The ordering of a frame's pass queues: one task per pass on the pool, each
// pass ordered by its kind and its script's sort mode, measured from its own
// camera.
#include <gtest/gtest.h>

#include "varn/concurrent/TaskFutures.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorFramePreparer.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"

#include <iterator>
#include <vector>

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
// Groups as no built-in ordering does: the items reversed, one group of all.
struct ReversingVisitor : QueueRenderableVisitor
{
    void Group(VisitorQueue& queue) override
    {
        std::vector<QueueItem> reversed(queue.items.rbegin(), queue.items.rend());
        queue.items.swap(reversed);
        queue.groups.assign(1, QueueItemGroup{0, static_cast<uint32_t>(queue.items.size())});
    }
};

TEST(PassTasksTest, EachPassIsOrderedByItsKindAndSortMode)
{
    // Three items: x positions 1, 9, 4; render groups 1, 0, 1; passes b, a, b.
    const int passA = 0;
    const int passB = 0;
    const float xs[] = {1, 9, 4};
    const uint8_t groups[] = {1, 0, 1};
    const void* passes[] = {&passB, &passA, &passB};
    ReversingVisitor visitor;

    const struct
    {
        int32_t type;
        int32_t mode;
        bool withVisitor;
        Vec3 camera;
        std::vector<float> order;
        size_t groupCount;
    } cases[] = {
        {RENDER_SCENE, SORT_DESCENDING, true, Vec3(0, 0, 0), {9, 4, 1}, 3},
        // Distances are the pass's camera's.
        {RENDER_SCENE, SORT_ASCENDING, true, Vec3(10, 0, 0), {9, 4, 1}, 3},
        {RENDER_SCENE, SORT_RG_THEN_ASCENDING, true, Vec3(0, 0, 0), {9, 1, 4}, 3},
        {RENDER_SCENE, SORT_RG_THEN_DESCENDING, true, Vec3(0, 0, 0), {9, 4, 1}, 3},
        // By pass (a before b in address order is not known: two runs either way).
        {RENDER_SCENE, SORT_PASS, true, Vec3(0, 0, 0), {}, 2},
        {RENDER_SCENE, SORT_NONE, true, Vec3(0, 0, 0), {}, 2},
        {RENDER_SCENE, SORT_VISITOR, true, Vec3(0, 0, 0), {4, 9, 1}, 1},
        {RENDER_SCENE, SORT_VISITOR, false, Vec3(0, 0, 0), {1, 9, 4}, 0},
        // A shadow pass takes its visitor's ordering whatever its mode.
        {RENDER_SHADOW, SORT_DESCENDING, true, Vec3(0, 0, 0), {4, 9, 1}, 1},
        // Other passes are not ordered.
        {COMPUTE, SORT_DESCENDING, true, Vec3(0, 0, 0), {1, 9, 4}, 0},
    };
    std::vector<VisitorQueue> queues(std::size(cases));
    Vector<PassSortTask> tasks;
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        for (size_t i = 0; i < 3; ++i)
        {
            QueueItem item;
            item.record = &xs[i];
            item.position = Vec3(xs[i], 0, 0);
            item.renderGroup = groups[i];
            item.pass = passes[i];
            queues[c].items.push_back(item);
        }
        PassSortTask task;
        task.passType = cases[c].type;
        task.sortMode = cases[c].mode;
        task.visitor = cases[c].withVisitor ? &visitor : nullptr;
        task.queue = &queues[c];
        task.camera = cases[c].camera;
        tasks.push_back(task);
    }

    RunPassTasks(tasks).get();

    for (size_t c = 0; c < std::size(cases); ++c)
    {
        const VisitorQueue& queue = queues[c];
        ASSERT_EQ(3u, queue.items.size()) << c;
        EXPECT_EQ(cases[c].groupCount, queue.groups.size()) << c;
        if (cases[c].order.empty())
        {
            // The two items of pass b are one run.
            EXPECT_TRUE(queue.items[0].pass == queue.items[1].pass ||
                        queue.items[1].pass == queue.items[2].pass)
                << c;
            continue;
        }
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(cases[c].order[i], queue.items[i].position.x) << "case " << c << " item " << i;
    }
    EXPECT_TRUE(RunPassTasks(Vector<PassSortTask>()).is_ready());
}
} // namespace
