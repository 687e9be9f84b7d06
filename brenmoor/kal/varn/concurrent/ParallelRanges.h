#pragma once
// Splitting one job into ranges that run side by side: the pool takes all but
// the last, the calling thread runs the last instead of idling, and the call
// returns once every range has ended. Callers need neither the pool's nor
// boost's future headers.
#include <cstdint>
#include <functional>

namespace Varn
{
// Runs range(0) ... range(count - 2) as tasks of the pool's ordinary
// background priority and range(count - 1) on the calling thread; returns
// when all have ended, so the ranges may read what the caller holds. A range
// that throws does not stop the others: once all have ended, the first
// failing task's exception (in index order) is rethrown, else the calling
// thread's. A count of 0 runs nothing.
void RunRanges(uint32_t count, const std::function<void(uint32_t)>& range);
} // namespace Varn
