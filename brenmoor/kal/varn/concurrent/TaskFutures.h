#pragma once
// Starting work on the task pool and waiting for sets of futures: RunAsync,
// ParallelFor and collect. Kept apart from the pool's own header because
// boost's future header is costly to compile and most users of the pool only
// submit closures.
#include "varn/concurrent/TaskPool.h"
#include "varn/container/Vector.h"

#include <boost/thread/executors/generic_executor_ref.hpp>
#include <boost/thread/future.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace Varn
{
namespace detail
{
template <class Iterator>
decltype(auto) RangeItem(Iterator at)
{
    if constexpr (std::is_integral<Iterator>::value)
        return at;
    else
        return *at;
}

// ParallelFor with the processor count given: k = min(n, max(1, processors))
// contiguous chunks in range order, sizes within one of each other, the
// larger first.
template <class Iterator, class Callable>
void ParallelForChunks(Iterator first, Iterator last, const Callable& callable,
                       Vector<boost::future<void>>& out, boost::executors::generic_executor_ref& executor,
                       uint32_t processors)
{
    typedef decltype(last - first) Distance;
    const uint32_t count = static_cast<uint32_t>(last - first);
    if (count == 0)
        return;
    const uint32_t tasks = std::min(count, std::max(1u, processors));
    const uint32_t quotient = count / tasks;
    uint32_t remainder = count % tasks;
    out.reserve(out.size() + tasks);

    Iterator begin = first;
    for (uint32_t task = 0; task < tasks; ++task)
    {
        Iterator end = last;
        if (task + 1 < tasks)
        {
            uint32_t size = quotient;
            if (remainder > 0)
            {
                ++size;
                --remainder;
            }
            end = begin + static_cast<Distance>(size);
        }
        out.push_back(boost::async(executor,
                                   [begin, end, function = Callable(callable)]() mutable
                                   {
                                       for (Iterator at = begin; at != end; ++at)
                                           function(RangeItem(at));
                                   }));
        begin = end;
    }
}

template <class Result>
struct CollectContext
{
    explicit CollectContext(int32_t count) : remaining(count + 1) { futures.reserve(count); }

    boost::promise<Result> promise;
    std::atomic<int32_t> remaining;
    Result futures;
};
} // namespace detail

// Starts the callable on the pool at a priority, 0 to 3. Any other priority is
// logged and the callable is refused: the future then holds
// sync_queue_is_closed and the callable never runs.
template <class Callable>
boost::future<std::invoke_result_t<std::decay_t<Callable>>> RunAsync(int priority, Callable&& callable)
{
    if (!detail::IsTaskPriority(priority))
    {
        detail::ReportInvalidTaskPriority(priority);
        return boost::make_exceptional_future<std::invoke_result_t<std::decay_t<Callable>>>(
            boost::concurrent::sync_queue_is_closed());
    }
    return boost::async(GetTaskExecutor(priority), std::forward<Callable>(callable));
}

template <class Callable>
boost::future<std::invoke_result_t<std::decay_t<Callable>>> RunAsync(Callable&& callable)
{
    return boost::async(GetDefaultTaskExecutor(), std::forward<Callable>(callable));
}

// Calls the callable on every element of a vector range, or on every index of
// an integer range, in one task per processor at most, and appends one future
// per task to out. The caller waits for them (or collects them).
template <class Iterator, class Callable>
void ParallelFor(Iterator first, Iterator last, const Callable& callable, Vector<boost::future<void>>& out,
                 boost::executors::generic_executor_ref& executor)
{
    detail::ParallelForChunks(first, last, callable, out, executor, boost::thread::hardware_concurrency());
}

// A future that becomes ready once every input is ready, holding one future
// per input in input order (that of the continuation attached to it). The
// inputs' values and errors are not looked at. The continuations run on the
// thread that completes each input, whatever executor is given.
template <class Future>
boost::future<Vector<boost::future<void>>> collect(Vector<Future>&& futures,
                                                   const boost::executors::generic_executor_ref&)
{
    typedef Vector<boost::future<void>> Result;
    if (futures.empty())
        return boost::make_ready_future(Result());

    typedef detail::CollectContext<Result> Context;
    std::shared_ptr<Context> context = std::make_shared<Context>(static_cast<int32_t>(futures.size()));
    boost::future<Result> result = context->promise.get_future();
    for (Future& input : futures)
    {
        context->futures.push_back(input.then(GetInlineExecutor(),
                                              [context](auto) mutable
                                              {
                                                  // The continuation's state lives on in the result
                                                  // vector: it must not keep the context (and so that
                                                  // vector) alive once it has run.
                                                  std::shared_ptr<Context> held;
                                                  held.swap(context);
                                                  if (held->remaining.fetch_sub(1) == 1)
                                                      held->promise.set_value(std::move(held->futures));
                                              }));
    }
    // The caller's own count keeps the vector until every continuation's
    // future is in it.
    if (context->remaining.fetch_sub(1) == 1)
        context->promise.set_value(std::move(context->futures));
    return result;
}
} // namespace Varn
