#include "varn/application/ApplicationAbstract.h"

namespace Varn
{
namespace
{
// Constant-initialised, so it is valid before any static constructor runs.
std::atomic<ApplicationAbstract*> g_currentApplication{nullptr};
} // namespace

ApplicationAbstract::ApplicationAbstract(const ApplicationDescription& description)
    : m_description(description), m_quitRequested(0)
{
}

ApplicationAbstract::~ApplicationAbstract()
{
    // A destroyed application must not stay reachable as the current one.
    ApplicationAbstract* self = this;
    g_currentApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void ApplicationAbstract::RequestQuit(bool /*force*/)
{
    m_quitRequested.exchange(1, std::memory_order_acq_rel);
}

bool ApplicationAbstract::IsQuitRequested() const
{
    return m_quitRequested.load(std::memory_order_acquire) != 0;
}

ApplicationAbstract* ApplicationAbstract::GetCurrent()
{
    return g_currentApplication.load(std::memory_order_acquire);
}

void ApplicationAbstract::SetCurrent(ApplicationAbstract* application)
{
    g_currentApplication.store(application, std::memory_order_release);
}
} // namespace Varn
