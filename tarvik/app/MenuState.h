#pragma once
// The menu: the state that shows the menu screens once the player is signed in.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"

#include <atomic>

namespace Tarvik
{
class MenuState : public AppState
{
public:
    VARN_SELF_AWARE_TYPE("MenuState")

    MenuState(PlayerInfoCollection& players, const Varn::UtfString& screen);
    ~MenuState() override;

    const Varn::UtfString& GetScreen() const { return m_screen; }
    bool HasFocus() const { return m_focus.load(std::memory_order_acquire); }

    void OnEnter() override;
    void OnUpdate(float seconds) override;
    void OnLeave() override;

private:
    PlayerInfoCollection& m_players;
    Varn::UtfString m_screen;
    std::atomic<bool> m_focus;
    RenderingStateClaim m_rendering;
};
} // namespace Tarvik
