#pragma once
// The turret manager's rebuild of its target octrees, run on the task pool
// while the step goes on. Holds the rebuild's future without its users
// including boost.thread.
#include "varn/concurrent/FutureFwd.h"

#include <functional>
#include <memory>

namespace Tarvik
{
class TurretTargetRebuild
{
public:
    // Starts the work on the engine's task pool; a rebuild still running
    // must have been waited for.
    void Start(std::function<void()> work);
    // Blocks until a started rebuild is over; keeps its outcome for Finish.
    void Wait() const;
    // Waits for a started rebuild and forgets it: false when it failed
    // (logged), true when it succeeded or none was running.
    bool Finish();

private:
    std::shared_ptr<boost::shared_future<void>> m_future;
};
} // namespace Tarvik
