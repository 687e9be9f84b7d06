#pragma once
// A tower's queue of tasks: its build, move, sell and upgrade pipelines are
// appended here and worked off one task at a time, a task possibly taking
// many frames.
#include "varn/Allocator.h"
#include "varn/RefCounter.h"

#include <cstdint>
#include <list>

namespace Tarvik
{
class World;
class TowerScheduler;

// What a tower is busy with, one bit per state (saved as TowerComp's
// "tower_state").
enum TowerState : int32_t
{
    TOWER_STATE_READY = 1,
    TOWER_STATE_BUILDING = 2,
    TOWER_STATE_SELLING = 4,
    TOWER_STATE_MOVING = 8,
    TOWER_STATE_UPGRADING = 16,
};

// One step of a tower pipeline.
class TowerTask : public Varn::RefCounter
{
public:
    // Called once per frame while the task is the head of its queue; true
    // when it is finished.
    virtual bool Execute(float dt, TowerScheduler& scheduler) = 0;
};

class TowerScheduler : public Varn::RefCounter
{
public:
    TowerScheduler(uint32_t entity, World* world) : m_entity(entity), m_world(world) {}
    ~TowerScheduler() override;

    // Appends the task at the tail; a null task is not queued.
    void PushTask(const Varn::IntrusivePtr<TowerTask>& task);
    // Drops the head task; nothing on an empty queue.
    void PopFront();
    // Drops every queued task.
    void Clear();
    // Runs the head task for the frame and drops it when it finished; at most
    // one task finishes per call. Nothing on an empty queue.
    void Step(float dt);

    bool IsEmpty() const noexcept { return m_tasks.empty(); }
    size_t GetSize() const noexcept { return m_tasks.size(); }
    TowerTask* GetFront() const noexcept { return m_tasks.empty() ? nullptr : m_tasks.front().get(); }
    uint32_t GetEntity() const noexcept { return m_entity; }
    World* GetWorld() const noexcept { return m_world; }

private:
    using TaskList = std::list<Varn::IntrusivePtr<TowerTask>, Varn::StlAllocatorProxy<Varn::IntrusivePtr<TowerTask>>>;
    TaskList m_tasks;
    uint32_t m_entity;
    World* m_world;
};
} // namespace Tarvik
