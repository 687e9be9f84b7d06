#include "tarvik/app/AppState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/cms/FarLink.h"
#include "varn/cms/Router.h"

#include <atomic>

namespace Tarvik
{
namespace
{
std::atomic<bool> g_failureQuit{false};
} // namespace

void RequestFailureQuit()
{
    g_failureQuit.store(true, std::memory_order_release);
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RequestQuit();
}

bool IsFailureQuitRequested()
{
    return g_failureQuit.load(std::memory_order_acquire);
}

AppState::AppState()
    : m_startMutex(), m_started(false), m_startCancelled(false), m_manualRouterUpdate(false), m_router(),
      m_farLinkMask(0)
{
}

AppState::~AppState()
{
    LeaveAndJoin();
    m_router = nullptr;
}

void AppState::Start(Varn::AppMsm* owner)
{
    // Cancelled before it was ever started (its switch was overtaken by
    // another): the state never runs, and the machine drops it.
    std::lock_guard<std::mutex> lock(m_startMutex);
    if (m_startCancelled)
        return;
    m_started = true;
    m_router = Varn::IntrusivePtr<Varn::Cms::Router>(new Varn::Cms::Router());
    m_farLinkMask = m_router->AddFarLink(Varn::Cms::GetGlobalFarLink());
    m_router->RegisterNode(this);
    Varn::AppState::Start(owner);
}

void AppState::Update(float seconds)
{
    Varn::AppState::Update(seconds);
    if (!m_manualRouterUpdate && m_router)
        m_router->Update(seconds);
}

void AppState::TrackFocus(std::atomic<bool>& focus)
{
    RegisterHandler(Varn::GetTypeId<FocusGainMsg>(),
                    [&focus](Varn::Cms::Message&) { focus.store(true, std::memory_order_release); });
    RegisterHandler(Varn::GetTypeId<FocusLostMsg>(),
                    [&focus](Varn::Cms::Message&) { focus.store(false, std::memory_order_release); });
}

void AppState::CancelPendingStart()
{
    std::lock_guard<std::mutex> lock(m_startMutex);
    if (!m_started)
        m_startCancelled = true;
}

bool AppState::IsReady() const
{
    return GetPhase() != Phase::ENTER;
}

void AppState::GiveUpAndQuit(const Varn::UtfString& why, const char* source, int32_t line)
{
    Varn::Log((Varn::UtfString(GetTypeName()) + ": " + why + "; the game ends").c_str(), source, line);
    RequestFailureQuit();
}
} // namespace Tarvik
