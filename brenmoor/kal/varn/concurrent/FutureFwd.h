#pragma once
// Declarations of boost.thread's futures, promises, threads, mutexes and
// executor references, for headers that only name them (in a function's
// parameters or result, or behind a pointer). The definitions cost several seconds of
// compile time per unit; only the sources that start, wait on or continue a
// future, or own a thread, include boost.thread itself.
//
// These must stay identical to boost's own declarations under the build's
// boost.thread options (version 5, executors and continuations).

namespace boost
{
template <typename R>
class future;
template <typename R>
class shared_future;
template <typename R>
class promise;
template <typename R>
class packaged_task;

class thread;
class mutex;
class shared_mutex;

namespace executors
{
class generic_executor_ref;
class priority_thread_pool;
} // namespace executors
} // namespace boost
