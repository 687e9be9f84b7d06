// The controller state's futures: a sign-in that waits for the one still
// pending, and the sign-in states made with them.
#include "tarvik/app/ControllerState.h"

#include "tarvik/app/EnterSignInStateMsg.h"
#include "varn/concurrent/TaskPool.h"
#include "varn/input/InputEvent.h"

#include <boost/thread/future.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Tarvik
{
std::shared_ptr<boost::shared_future<void>> ControllerState::NewPendingSignIn()
{
    return std::make_shared<boost::shared_future<void>>();
}

Varn::IntrusivePtr<AppState> ControllerState::MakeQueuedSignInState(EnterSignInStateMsg& message,
                                                                    uint32_t playerCount, bool automatic)
{
    boost::shared_future<void> future = message.m_future;
    if (m_pendingSignIn->valid() && !m_pendingSignIn->is_ready())
    {
        // The new sign-in also waits for the one still pending. The later of
        // the two completes the new future from a continuation on the
        // engine's task pool: a thread of its own that waits for both would
        // be detached, and could still be running when the process ends.
        struct Both
        {
            std::atomic<int32_t> left{2};
            boost::promise<void> done;

            void Take()
            {
                if (left.fetch_sub(1) == 1)
                    done.set_value();
            }
        };
        const std::shared_ptr<Both> both = std::make_shared<Both>();
        boost::shared_future<void> pending = *m_pendingSignIn;
        boost::shared_future<void> requested = future;
        future = both->done.get_future().share();
        pending.then(Varn::GetDefaultTaskExecutor(), [both](boost::shared_future<void>) { both->Take(); });
        requested.then(Varn::GetDefaultTaskExecutor(), [both](boost::shared_future<void>) { both->Take(); });
    }
    *m_pendingSignIn = future;
    return m_factory->MakeSignInState(m_players, future, playerCount, automatic, message.m_device);
}

Varn::IntrusivePtr<AppState> ControllerState::MakeFinishedSignInState()
{
    boost::promise<void> ready;
    ready.set_value();
    return m_factory->MakeSignInState(m_players, ready.get_future().share(), 1, false,
                                      Varn::ControllerId::Invalid());
}
} // namespace Tarvik
