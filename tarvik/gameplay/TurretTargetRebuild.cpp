#include "tarvik/gameplay/TurretTargetRebuild.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/TaskFutures.h"

#include <exception>
#include <string>
#include <utility>

namespace Tarvik
{
void TurretTargetRebuild::Start(std::function<void()> work)
{
    m_future = std::make_shared<boost::shared_future<void>>(Varn::RunAsync(std::move(work)).share());
}

void TurretTargetRebuild::Wait() const
{
    if (m_future != nullptr && m_future->valid())
        m_future->wait();
}

bool TurretTargetRebuild::Finish()
{
    if (m_future == nullptr || !m_future->valid())
        return true;
    const std::shared_ptr<boost::shared_future<void>> rebuild = std::move(m_future);
    try
    {
        rebuild->get();
    }
    catch (const std::exception& error)
    {
        Varn::Log((std::string("Error: turret target rebuild failed: ") + error.what()).c_str(), VARN_SOURCE,
                  __LINE__);
        return false;
    }
    catch (...)
    {
        Varn::Log("Error: turret target rebuild failed", VARN_SOURCE, __LINE__);
        return false;
    }
    return true;
}
} // namespace Tarvik
