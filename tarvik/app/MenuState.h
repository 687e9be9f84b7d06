#pragma once
// The menu: the state that shows the menu screens once the player is signed in.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"
#include "varn/gui/navigation/GuiNavMachine.h"

#include <atomic>
#include <memory>

namespace Varn
{
class GuiMovie;
class GuiNavMachine;
class GuiScene;
} // namespace Varn

namespace Tarvik
{
class MenuState : public AppState, public Varn::GuiNavMachineOwner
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

    // Every press that reaches the screen's navigation is logged; Accept
    // and Cancel skip a playing intro.
    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device) override;
    // The screen's navigation nodes played an event.
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

private:
    // Hands the GUI inputs meant for this screen to its navigation.
    void HandleInputs();
    // An intro screen gives way to the main menu once its movie ends.
    void FollowIntro(bool skipped);

    // The screen's scene, made once the rendering state takes GUI frames.
    bool CreateScene(const Varn::Math::Vector2<float>& screenSize);

    PlayerInfoCollection& m_players;
    Varn::UtfString m_screen;
    std::atomic<bool> m_focus;
    RenderingStateClaim m_rendering;
    // Lives on this state's thread, from the first frame written to leaving.
    std::unique_ptr<Varn::GuiScene> m_scene;
    // A screen that could not be shown is reported once, not every tick.
    bool m_sceneFailed;
    // On the GUI manager's navigation stack while the scene exists.
    std::unique_ptr<Varn::GuiNavMachine> m_machine;
    // The intro's movie ("movie" of the screen), or null.
    Varn::GuiMovie* m_movie;
    bool m_introDone;
};
} // namespace Tarvik
