#pragma once
// The last frame's work of a compositor context as the graph's render loop
// marks and waits for it. Defined in CompositorGraphTasks.cpp, the one source
// of the graph that compiles boost's futures.
#include "varn/concurrent/FutureFwd.h"

namespace Varn
{
namespace detail
{
// The context's work of this frame is done: task becomes a ready future.
void MarkContextTaskDone(boost::shared_future<void>& task);
// Returns once task is ready.
void WaitContextTask(const boost::shared_future<void>& task);
} // namespace detail
} // namespace Varn
