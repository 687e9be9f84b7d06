#include "varn/concurrent/ParallelRanges.h"

#include "varn/concurrent/TaskFutures.h"
#include "varn/container/Vector.h"

#include <exception>

namespace Varn
{
void RunRanges(uint32_t count, const std::function<void(uint32_t)>& range)
{
    if (count == 0)
        return;
    Vector<boost::future<void>> futures;
    futures.reserve(count - 1);
    boost::executors::generic_executor_ref& executor = GetTaskExecutor(DEFAULT_TASK_PRIORITY);
    for (uint32_t index = 0; index + 1 < count; ++index)
        futures.push_back(boost::async(executor, [&range, index]() { range(index); }));
    std::exception_ptr failure;
    try
    {
        range(count - 1);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // Every task ends before what it reads goes away.
    for (boost::future<void>& future : futures)
        future.wait();
    for (boost::future<void>& future : futures)
        future.get();
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace Varn
