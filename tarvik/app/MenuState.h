#pragma once
// The menu: the state that shows the front end's screens once the player is
// signed in. It owns a GUI scene and a menu with background in it, and
// shows its screen there: the intro, whose movie gives way to the main menu
// when it ends or is skipped, or the main menu.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"

#include <atomic>
#include <memory>

namespace Varn
{
class GuiScene;
class Menu;
class MenuScreen;
} // namespace Varn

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

    // The intro is over (its movie ended, or the player skipped it): the main
    // menu follows, once.
    void FollowIntro();

private:
    // The screen's scene and menu, made once the rendering state takes GUI frames.
    bool CreateScene(const Varn::Math::Vector2<float>& screenSize);

    PlayerInfoCollection& m_players;
    Varn::UtfString m_screen;
    std::atomic<bool> m_focus;
    RenderingStateClaim m_rendering;
    // Live on this state's thread, from the first frame written to leaving;
    // the menu goes before its scene.
    std::unique_ptr<Varn::GuiScene> m_scene;
    Varn::IntrusivePtr<Varn::Menu> m_menu;
    // A screen that could not be shown is reported once, not every tick.
    bool m_sceneFailed;
    bool m_introDone;
};
} // namespace Tarvik
