#pragma once
// Fixed-step stepping: the game's ticks add their time to an accumulator and
// start at most one step of the fixed length per tick; the step runs as one
// job on the engine's task pool while the game goes on, and the fetch waits
// for it and delivers its results.
#include "varn/physics/PhysicsInterface.h"

#include <cstdint>
#include <functional>

namespace Varn
{
class PhysicsPhysx;

namespace Bullet
{
class Scene;
}

// The stepping policy the backend owns.
class PhysxStepper
{
public:
    virtual ~PhysxStepper() = default;
    // Adds dt seconds and starts a step when a whole one has gathered.
    virtual void Advance(Bullet::Scene* scene, float dt) = 0;
    // Waits for the running step; false when none runs.
    virtual bool Wait(Bullet::Scene* scene) = 0;
    virtual void Hook3() {}
    virtual void Hook4() {}
    virtual float GetStepLength() const = 0;
};

class PhysxSimpleStepper : public PhysxStepper
{
public:
    PhysxSimpleStepper(PhysicsPhysx* backend, float stepLength) : m_backend(backend), m_stepLength(stepLength)
    {
    }

    void Advance(Bullet::Scene* scene, float dt) override;
    bool Wait(Bullet::Scene* scene) override;
    float GetStepLength() const override { return m_stepLength; }
    // Seconds of game time not yet simulated (a running step's included).
    float GetAccumulator() const noexcept { return m_accumulator; }

private:
    PhysicsPhysx* m_backend;
    float m_stepLength;
    float m_accumulator = 0.0f;
};

// An optional error line of the physics backend, written while enable_logs is on.
void LogPhysicsError(const char* message, const char* source, int32_t line);

// Runs the simulation's work on the engine's task pool (its priority 1).
class AsyncCpuDispatcher
{
public:
    explicit AsyncCpuDispatcher(int64_t workerCount) : m_workerCount(workerCount) {}

    // Posts the job and returns at once; false, logged, when the pool takes
    // no more work (the job then has not run).
    bool submitTask(std::function<void()> job);
    uint32_t getWorkerCount() const noexcept { return static_cast<uint32_t>(m_workerCount); }
    void SetFlag(bool flag) noexcept { m_flag = flag; }
    bool GetFlag() const noexcept { return m_flag; }

private:
    int64_t m_workerCount;
    bool m_flag = false;
};

// A task given to AddTask, kept for the simulation.
class PhysxTask
{
public:
    explicit PhysxTask(PhysicsTask* task) : m_task(task) {}

    void run() { m_task->Run(); }
    const char* getName() const { return m_task->GetName(); }
    PhysicsTask* GetTask() const noexcept { return m_task; }
    uint64_t GetContextId() const noexcept { return m_contextId; }

private:
    uint64_t m_contextId = 0xFFFF;
    PhysicsTask* m_task;
};
} // namespace Varn
