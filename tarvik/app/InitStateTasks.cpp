// The start-up's background work: the future the sign-in waits for.
#include "tarvik/app/InitState.h"

#include <boost/thread/future.hpp>

#include <memory>

namespace Tarvik
{
std::shared_ptr<boost::shared_future<void>> InitState::NewBackground()
{
    return std::make_shared<boost::shared_future<void>>();
}

boost::shared_future<void> InitState::StartBackgroundTask()
{
    // Nothing is loaded off the render thread yet: the sign-in may go on at once.
    boost::promise<void> done;
    done.set_value();
    return done.get_future().share();
}

void InitState::StartBackground()
{
    *m_background = StartBackgroundTask();
}

bool InitState::BackgroundReady() const
{
    return m_background->is_ready();
}
} // namespace Tarvik
