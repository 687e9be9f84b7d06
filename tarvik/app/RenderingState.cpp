#include "tarvik/app/RenderingState.h"

#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiManager.h"

namespace Tarvik
{
namespace
{
// The running rendering state, published by its entry.
std::atomic<RenderingState*> g_renderingState{nullptr};
} // namespace

RenderingState::RenderingState()
    : m_initialised(false), m_popups(), m_mutex(), m_compositor(), m_focused(true)
{
}

RenderingState::~RenderingState()
{
    LeaveAndJoin();
    RenderingState* self = this;
    g_renderingState.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

RenderingState* RenderingState::Acquire(Varn::AppState* owner)
{
    RenderingState* state = g_renderingState.load(std::memory_order_acquire);
    if (state == nullptr || owner == nullptr)
        return nullptr;
    Varn::AppState* expected = nullptr;
    if (!RenderingStateOwnerSlot().compare_exchange_strong(expected, owner, std::memory_order_acq_rel))
        return expected == owner ? state : nullptr;
    return state;
}

void RenderingState::Release(Varn::AppState* owner)
{
    Varn::AppState* expected = owner;
    RenderingStateOwnerSlot().compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

Varn::AppState* RenderingState::GetOwner()
{
    return RenderingStateOwnerSlot().load(std::memory_order_acquire);
}

bool RenderingStateClaim::Update(const char* compositor, float seconds)
{
    if (m_state == nullptr)
    {
        m_state = RenderingState::Acquire(&m_owner);
        if (m_state != nullptr)
            m_state->SetScene(compositor);
    }
    if (m_state == nullptr)
        return false;
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->UpdatePlatform(seconds, true);
    return true;
}

void RenderingStateClaim::Release()
{
    if (m_state == nullptr)
        return;
    RenderingState::Release(&m_owner);
    m_state = nullptr;
}

void RenderingState::SetScene(const Varn::UtfString& compositor)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_compositor = compositor;
}

Varn::UtfString RenderingState::GetCompositor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_compositor;
}

bool RenderingState::IsFocused() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_focused;
}

void RenderingState::QueueFocusLost()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_focused = false;
}

void RenderingState::QueueFocusGained()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_focused = true;
}

void RenderingState::OnEnter()
{
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        gui->SetPopupManager(&m_popups);
    g_renderingState.store(this, std::memory_order_release);
    m_initialised.store(true, std::memory_order_release);
}

void RenderingState::OnLeave()
{
    m_initialised.store(false, std::memory_order_release);
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
    {
        if (gui->GetPopupManager() == &m_popups)
            gui->SetPopupManager(nullptr);
    }
    RenderingState* self = this;
    g_renderingState.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}
} // namespace Tarvik
