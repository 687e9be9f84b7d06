#pragma once
// Spreading physics work over the engine's task pool.
#include <cstdint>
#include <functional>

namespace Varn
{
// Calls body(i) for every i below count, in chunks, on the calling thread
// and on whichever pool workers are free, and returns once all are done.
// The caller takes chunks itself, so it never waits on a worker that is busy
// elsewhere (or blocked on a lock the caller holds); a worker that starts
// late finds nothing left and touches nothing of the caller's.
void RunOnPoolAndHere(uint32_t count, int priority, const std::function<void(uint32_t)>& body);
} // namespace Varn
