// The solver's work on the task pool: a step's stages, each a set of tasks
// the last of which starts the next, and the rows of the staging buffer the
// water's texture is filled from.
#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include "varn/concurrent/TaskPool.h"

#include <boost/thread/future.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace Tarvik
{
// One running step: the stage it is at and the tasks of that stage still running.
struct ShallowWaterResolver::StepRun
{
    ShallowWaterResolver* self = nullptr;
    float dt = 0.0f;
    int32_t stage = 0;
    std::atomic<int32_t> remaining{0};
    boost::promise<void> promise;
};

boost::future<void> ShallowWaterResolver::Step(float dt)
{
    if (!IsInitialised() || m_regions.empty())
        return boost::make_ready_future();
    if (m_debugRegions != 0)
        DrawRegions();
    std::shared_ptr<StepRun> run = std::make_shared<StepRun>();
    run->self = this;
    run->dt = dt;
    boost::future<void> done = run->promise.get_future();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The owner waits for each step; one that did not is made to here.
        m_stepDone.wait(lock, [this] { return !m_stepRunning; });
        m_stepRunning = true;
    }
    StartStage(run);
    return done;
}

// Stages 0-2 advect the three fields (one task per region, then the
// exchange), 3 updates the heights, 4 the velocities, 5 the shores (30
// segments a task). The last task of a stage starts the next one.
void ShallowWaterResolver::StartStage(const std::shared_ptr<StepRun>& run)
{
    while (run->stage < 6)
    {
        const int32_t stage = run->stage;
        const size_t tasks = stage == 5
                                 ? (m_boundaries.size() + BOUNDARIES_PER_TASK - 1) / BOUNDARIES_PER_TASK
                                 : m_regions.size();
        if (tasks == 0)
        {
            ++run->stage;
            continue;
        }
        run->remaining.store(static_cast<int32_t>(tasks));
        boost::executors::generic_executor_ref& executor = Varn::GetTaskExecutor(2);
        for (size_t task = 0; task < tasks; ++task)
        {
            executor.submit(
                [run, stage, task]()
                {
                    ShallowWaterResolver& self = *run->self;
                    const float dt = run->dt;
                    if (stage < 3)
                        self.Advect(static_cast<Field>(stage), self.m_regions[task], dt);
                    else if (stage == 3)
                        self.UpdateHeight(self.m_regions[task], dt);
                    else if (stage == 4)
                        self.UpdateVelocity(self.m_regions[task], dt);
                    else
                        self.ApplyBoundaries(task * BOUNDARIES_PER_TASK, (task + 1) * BOUNDARIES_PER_TASK);
                    if (run->remaining.fetch_sub(1) != 1)
                        return;
                    if (stage < 3)
                        self.SwapField(static_cast<Field>(stage));
                    ++run->stage;
                    self.StartStage(run);
                });
        }
        return;
    }
    FinishStep(run);
}

void ShallowWaterResolver::FinishStep(const std::shared_ptr<StepRun>& run)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Splash& splash : m_pendingSplashes)
            ApplySplash(splash);
        m_pendingSplashes.clear();
        m_stepRunning = false;
        m_stepDone.notify_all();
    }
    // The solver may be gone from here on: only the run is touched.
    run->promise.set_value();
}

std::shared_ptr<const Varn::Vector<Varn::Math::Vector4<float>>> ShallowWaterResolver::FillStaging()
{
    Varn::Vector<Varn::Math::Vector4<float>>& staging = GetStagingBuffer();
    const size_t cells =
        static_cast<size_t>(std::max(m_size.x, 0)) * static_cast<size_t>(std::max(m_size.y, 0));
    if (staging.size() < cells)
        staging.resize(cells, Varn::Math::Vector4<float>(0, 0, 0, 0));
    if (cells > 0)
    {
        Varn::Vector<boost::future<void>> rows;
        rows.reserve(static_cast<size_t>(m_size.y));
        boost::executors::generic_executor_ref& executor = Varn::GetTaskExecutor(2);
        for (int32_t y = 0; y < m_size.y; ++y)
        {
            rows.push_back(boost::async(
                executor,
                [this, y, &staging]()
                {
                    for (int32_t x = 0; x < m_size.x; ++x)
                        staging[static_cast<size_t>(x + y * m_size.x)].z = HeightAt(WaterCell{x, y});
                }));
        }
        for (boost::future<void>& row : rows)
            row.wait();
    }
    // The upload reads its own copy: the staging buffer is written again
    // next frame while this packet may still wait for the render thread.
    return std::make_shared<const Varn::Vector<Varn::Math::Vector4<float>>>(
        staging.begin(), staging.begin() + static_cast<std::ptrdiff_t>(cells));
}
} // namespace Tarvik
