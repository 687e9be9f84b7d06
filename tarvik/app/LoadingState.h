#pragma once
// The loading screen between two states: shown from a switch until both it
// and the next state are ready. The simple screen stands before the menu
// and sign-in, the mission screen before gameplay.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"

#include <atomic>

namespace Tarvik
{
class LoadingState : public AppState
{
public:
    VARN_SELF_AWARE_TYPE("LoadingState")

    explicit LoadingState(bool simple);
    ~LoadingState() override;

    bool IsSimple() const { return m_simple; }
    bool HasFocus() const { return m_focus.load(std::memory_order_acquire); }

    void OnEnter() override;
    void OnUpdate(float seconds) override;
    void OnLeave() override;

private:
    bool m_simple;
    std::atomic<bool> m_focus;
    RenderingStateClaim m_rendering;
};
} // namespace Tarvik
