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
    : m_initialised(false), m_popups(), m_mutex(), m_compositor(), m_focused(true), m_screenSize(0.0f, 0.0f),
      m_guiHost(), m_latestFrame(-1), m_writtenFrame(-1), m_drawnFrame(-1), m_frameDrawn()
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

void RenderingState::SetScreenSize(const Varn::Math::Vector2<float>& size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screenSize = size;
}

Varn::Math::Vector2<float> RenderingState::GetScreenSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screenSize;
}

Varn::GuiSceneState* RenderingState::LockGuiFrameForWrite()
{
    int32_t index = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_writtenFrame >= 0)
            return nullptr;
        // Of three buffers at most two are taken: the latest and the drawn one.
        for (int32_t candidate = 0; candidate < Varn::GuiStateHostMultithreaded::BUFFER_COUNT; ++candidate)
        {
            if (candidate != m_latestFrame && candidate != m_drawnFrame)
            {
                index = candidate;
                break;
            }
        }
        m_writtenFrame = index;
    }
    Varn::GuiSceneState* state = m_guiHost.LockForWrite(index);
    if (state == nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writtenFrame = -1;
    }
    return state;
}

void RenderingState::UnlockGuiFrameWrite(Varn::GuiSceneState* state)
{
    if (state == nullptr)
        return;
    m_guiHost.UnlockWrite(state);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latestFrame = state->GetBufferIndex();
    m_writtenFrame = -1;
}

const Varn::GuiSceneState* RenderingState::LockLatestGuiFrame()
{
    int32_t index = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_latestFrame < 0 || m_drawnFrame >= 0)
            return nullptr;
        index = m_latestFrame;
        m_drawnFrame = index;
    }
    const Varn::GuiSceneState* state = m_guiHost.LockForRead(index);
    if (state == nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_drawnFrame = -1;
    }
    return state;
}

void RenderingState::UnlockGuiFrameRead(const Varn::GuiSceneState* state)
{
    if (state == nullptr)
        return;
    m_guiHost.UnlockRead(const_cast<Varn::GuiSceneState*>(state));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_drawnFrame = -1;
    }
    m_frameDrawn.notify_all();
}

void RenderingState::WithdrawGuiFrames()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_latestFrame = -1;
    m_frameDrawn.wait(lock, [this] { return m_drawnFrame < 0; });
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
