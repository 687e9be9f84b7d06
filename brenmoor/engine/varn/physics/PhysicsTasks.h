#pragma once
// Waiting for physics work spread over the engine's task pool.
#include "varn/Containers.h"
#include "varn/concurrent/TaskPool.h"

#include <boost/thread/future.hpp>
#include <boost/thread/thread.hpp>

namespace Varn
{
// Waits for every task, then empties the list. The waiting thread may itself
// be a pool worker: it runs queued pool work meanwhile, so the wait never
// depends on a worker that it is keeping busy.
inline void WaitForPhysicsTasks(Vector<boost::future<void>>& tasks)
{
    for (boost::future<void>& task : tasks)
    {
        while (!task.is_ready())
        {
            if (!GetTaskPool().try_executing_one())
                boost::this_thread::yield();
        }
        task.get();
    }
    tasks.clear();
}
} // namespace Varn
