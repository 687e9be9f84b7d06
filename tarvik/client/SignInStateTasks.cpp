// The sign-in state's futures: the answers of its loads, a damaged package
// moved aside before the load is asked for again, and the configuration's
// reads, which run one after the other on the task pool.
#include "tarvik/client/SignInState.h"

#include "tarvik/app/SaveRequestMsgs.h"

#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/concurrent/TaskPool.h"
#include "varn/save/SaveInterface.h"
#include "varn/user/UserWithAttributes.h"

#include <boost/thread/future.hpp>

#include <memory>

namespace Tarvik
{
void SignInState::SetPackageAside(const Varn::UtfString& package, const Varn::UserWithAttributes& owner)
{
    Varn::SaveInterface::SetAsidePackage(package, owner).wait();
}

bool SignInState::LoadSucceeded(const SaveLoadCompletedMsg& message)
{
    return message.m_result.valid() && message.m_result.is_ready() && !message.m_result.has_exception() &&
           message.GetStatus() == Varn::SaveResult::STATUS_SUCCESS;
}

void SignInState::QueueConfigLoad(const std::shared_ptr<Varn::MemoryStream>& lines)
{
    boost::shared_future<void> previous = *m_configFuture;
    if (!previous.valid())
    {
        boost::promise<void> none;
        none.set_value();
        previous = none.get_future().share();
    }
    *m_configFuture = previous
                          .then(Varn::GetDefaultTaskExecutor(),
                                [lines](boost::shared_future<void>)
                                {
                                    if (Varn::Config* config = Varn::Config::Instance())
                                        Varn::Config::Load(*config, *lines);
                                })
                          .share();
}
} // namespace Tarvik
