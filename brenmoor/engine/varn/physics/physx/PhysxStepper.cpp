#include "varn/physics/physx/PhysxStepper.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/TaskPool.h"
#include "varn/entity/EventManager.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxObject.h"
#include "varn/physics/physx/PxContactNotify.h"

#include <boost/thread/executors/generic_executor_ref.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Varn
{
void LogPhysicsError(const char* message, const char* source, int32_t line)
{
    if (enable_logs)
        Log(message, source, line);
}

void PhysxSimpleStepper::Advance(Bullet::Scene*, float dt)
{
    if (!std::isfinite(dt) || dt < 0.0f)
    {
        LogPhysicsError("Error : physics step of a time that is not a duration ignored", VARN_SOURCE,
                        __LINE__);
        return;
    }
    // Time beyond one step stays in the accumulator for later ticks.
    m_accumulator += dt;
    if (m_accumulator >= m_stepLength)
        m_backend->StartStepJob(m_stepLength);
}

bool PhysxSimpleStepper::Wait(Bullet::Scene*)
{
    if (m_accumulator < m_stepLength)
        return false;
    const bool result = m_backend->FinishStepJob();
    m_accumulator -= m_stepLength;
    m_backend->CompleteStep(m_stepLength);
    return result;
}

bool AsyncCpuDispatcher::submitTask(std::function<void()> job)
{
    try
    {
        GetTaskExecutor(1).submit(std::move(job));
        return true;
    }
    catch (const std::exception& error)
    {
        LogPhysicsError((std::string("Error : the task pool refused a physics job: ") + error.what()).c_str(),
                        VARN_SOURCE, __LINE__);
        return false;
    }
}

// One step's job. Whoever claims it first runs it: the pool's worker, or
// the fetch when it finds the job still queued (so a fetch never waits for a
// job that no free worker would take).
struct PhysicsPhysx::StepJob
{
    enum State
    {
        QUEUED,
        RUNNING,
        DONE,
    };
    std::atomic<int> state{QUEUED};
    std::mutex mutex;
    std::condition_variable finished;
    bool ran = false;

    bool Claim()
    {
        int expected = QUEUED;
        return state.compare_exchange_strong(expected, RUNNING);
    }
};

void PhysicsPhysx::RunStepJob(const std::shared_ptr<StepJob>& job, float stepLength)
{
    bool ran = false;
    try
    {
        // The step excludes every other use of the scene: Bullet is not
        // thread-safe, so the game's calls during the step wait for it.
        LockWrite();
        m_scene->Step(stepLength);
        if (m_stepHook)
            m_stepHook(*m_scene);
        UnlockWrite();
        ran = true;
    }
    catch (const std::exception& error)
    {
        UnlockWrite();
        LogPhysicsError((std::string("Error : physics step failed: ") + error.what()).c_str(), VARN_SOURCE,
                        __LINE__);
    }
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->ran = ran;
        job->state = StepJob::DONE;
    }
    job->finished.notify_all();
}

void PhysicsPhysx::StartStepJob(float stepLength)
{
    if (m_scene == nullptr)
        return;
    if (m_stepJob != nullptr)
    {
        LogPhysicsError("Error : Simulate called while a step runs", VARN_SOURCE, __LINE__);
        return;
    }
    std::shared_ptr<StepJob> job = std::make_shared<StepJob>();
    m_stepJob = job;
    if (m_stepOnFetch)
        return;
    const bool posted = m_dispatcher->submitTask(
        [this, job, stepLength]()
        {
            if (job->Claim())
                RunStepJob(job, stepLength);
        });
    // A pool that takes no work leaves the job to the fetch.
    (void)posted;
}

bool PhysicsPhysx::FinishStepJob()
{
    const bool ran = WaitForStep();
    m_stepJob = nullptr;
    return ran;
}

bool PhysicsPhysx::WaitForStep()
{
    // The job stays booked: the fetch that follows finds it done and takes
    // its results.
    const std::shared_ptr<StepJob> job = m_stepJob;
    if (job == nullptr)
        return false;
    if (job->Claim())
        RunStepJob(job, m_stepLength);
    std::unique_lock<std::mutex> lock(job->mutex);
    job->finished.wait(lock, [&job]() { return job->state == StepJob::DONE; });
    return job->ran;
}

bool PhysicsPhysx::CheckResults() const
{
    std::shared_ptr<StepJob> job = m_stepJob;
    return job == nullptr || job->state == StepJob::DONE;
}

void PhysicsPhysx::CompleteStep(float stepLength)
{
    if (m_scene == nullptr)
        return;
    Bullet::StepEvents events;
    m_scene->TakeEvents(events);
    if (m_contactNotify != nullptr)
        m_contactNotify->Deliver(events);
    LockRead();
    m_activeTransforms.clear();
    for (Bullet::Actor* actor : m_scene->GetMovedActors())
    {
        if (actor->userData == nullptr)
            continue;
        const btTransform pose = actor->GetGlobalPose();
        ActiveTransform moved;
        moved.object = static_cast<PhysxObject*>(actor->userData);
        moved.position = FromBullet(pose.getOrigin());
        moved.orientation = FromBullet(pose.getRotation());
        m_activeTransforms.push_back(moved);
    }
    UnlockRead();
    for (PhysicsStepListener* listener : m_stepListeners)
        listener->OnStepDone(stepLength);
}

void PhysicsPhysx::Simulate(float dt)
{
    for (PhysicsStepListener* listener : m_stepListeners)
        listener->OnBeforeStep(dt);
    if (m_stepper != nullptr)
        m_stepper->Advance(m_scene.get(), dt);
}

bool PhysicsPhysx::FetchResults()
{
    if (m_events != nullptr)
    {
        for (uint32_t channel :
             {CHANNEL_CONTACT_POINTS, CHANNEL_BROKEN_JOINTS, CHANNEL_BODIES_ASLEEP, CHANNEL_BODIES_WOKEN})
            m_events->Clear(channel);
    }
    const bool result = m_stepper != nullptr && m_stepper->Wait(m_scene.get());
    ReleasePendingDestructions();
    if (m_contactNotify != nullptr)
    {
        // Destroying a joint may release the last reference to it: work on a copy.
        const Vector<PhysicsJoint*> broken = std::move(m_contactNotify->GetBrokenJoints());
        m_contactNotify->GetBrokenJoints().clear();
        for (PhysicsJoint* joint : broken)
            DestroyJoint(joint);
    }
    for (PhysicsStepListener* listener : m_stepListeners)
        listener->OnResultsFetched();
    return result;
}

void PhysicsPhysx::AddStepListener(PhysicsStepListener* listener)
{
    if (listener == nullptr)
        return;
    // A set in ascending address order.
    const auto at = std::lower_bound(m_stepListeners.begin(), m_stepListeners.end(), listener,
                                     std::less<PhysicsStepListener*>());
    if (at == m_stepListeners.end() || *at != listener)
        m_stepListeners.insert(at, listener);
}

void PhysicsPhysx::RemoveStepListener(PhysicsStepListener* listener)
{
    const auto at = std::find(m_stepListeners.begin(), m_stepListeners.end(), listener);
    if (at != m_stepListeners.end())
        m_stepListeners.erase(at);
}

void PhysicsPhysx::AddTask(PhysicsTask* task)
{
    if (task != nullptr)
        m_tasks.push_back(PhysxTask(task));
}

void PhysicsPhysx::RemoveTask(PhysicsTask* task)
{
    const auto at = std::find_if(m_tasks.begin(), m_tasks.end(),
                                 [task](const PhysxTask& wrapper) { return wrapper.GetTask() == task; });
    if (at != m_tasks.end())
        m_tasks.erase(at);
}

void PhysicsPhysx::SetCollisionPair(uint8_t groupA, uint8_t groupB, uint8_t flags)
{
    constexpr uint32_t GROUPS = Bullet::Scene::GROUP_COUNT;
    if (groupA >= GROUPS || groupB >= GROUPS)
        return;
    m_collisionMatrix[groupA * GROUPS + groupB] = flags;
    m_collisionMatrix[groupB * GROUPS + groupA] = flags;
    // A scene already made takes the change for the pairs it meets from now on.
    if (m_scene == nullptr)
        return;
    LockWrite();
    m_scene->SetCollisionPair(groupA, groupB, flags);
    UnlockWrite();
}

void PhysicsPhysx::SetStepHook(std::function<void(Bullet::Scene&)> hook)
{
    LockWrite();
    m_stepHook = std::move(hook);
    UnlockWrite();
}
} // namespace Varn
