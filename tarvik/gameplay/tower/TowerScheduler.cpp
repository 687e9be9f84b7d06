#include "tarvik/gameplay/tower/TowerScheduler.h"

namespace Tarvik
{
TowerScheduler::~TowerScheduler()
{
    Clear();
}

void TowerScheduler::PushTask(const Varn::IntrusivePtr<TowerTask>& task)
{
    if (task)
        m_tasks.push_back(task);
}

void TowerScheduler::PopFront()
{
    if (!m_tasks.empty())
        m_tasks.pop_front();
}

void TowerScheduler::Clear()
{
    // Released one by one from the head: a task's destructor may look at the queue.
    while (!m_tasks.empty())
        m_tasks.pop_front();
}

void TowerScheduler::Step(float dt)
{
    if (m_tasks.empty())
        return;
    // Held while it runs: the task may clear this queue (a restore, a record
    // torn down by the script it calls).
    const Varn::IntrusivePtr<TowerTask> head = m_tasks.front();
    if (head->Execute(dt, *this) && !m_tasks.empty() && m_tasks.front() == head)
        m_tasks.pop_front();
}
} // namespace Tarvik
