#pragma once
// The outermost application state: it hosts the current inner state and
// moves the game from state to state, showing a loading state during each
// switch; it owns the players shared by the inner states, watches pads and
// users, and turns window focus changes into messages for every state.
#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/app/console/Console.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/gui/PopupManager.h"
#include "varn/input/InputListener.h"
#include "varn/user/User.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace Tarvik
{
class EnterGameplayStateMsg;
class EnterSignInStateMsg;
class RenderingState;
class SaveGuiHandler;
class SaveRequestProcessor;

class ControllerState : public AppState, public PlayerInfoCollection::Listener, public Varn::InputListener
{
public:
    VARN_SELF_AWARE_TYPE("ControllerState")

    // Makes the states the controller watch switches to. The game's own
    // states by default; tests give stand-ins.
    class StateFactory
    {
    public:
        virtual ~StateFactory() = default;
        virtual Varn::IntrusivePtr<RenderingState> MakeRenderingState();
        virtual Varn::IntrusivePtr<AppState> MakeLoadingState(bool simple);
        virtual Varn::IntrusivePtr<AppState> MakeSignInState(PlayerInfoCollection& players,
                                                             const boost::shared_future<void>& future,
                                                             uint32_t playerCount, bool automatic,
                                                             const Varn::ControllerId& device);
        virtual Varn::IntrusivePtr<AppState> MakeMenuState(PlayerInfoCollection& players,
                                                           const Varn::UtfString& screen);
        virtual Varn::IntrusivePtr<AppState> MakeGameplayState(PlayerInfoCollection& players,
                                                               const MissionUrl& mission, bool benchmark);
    };

    // The screen the menu opens with after sign-in.
    static const char* const MAIN_MENU_SCREEN;
    // The controller popup and the pause screen a lost controller opens.
    static const char* const PAUSE_SCREEN;

    explicit ControllerState(const Varn::IntrusivePtr<AppState>& initialState,
                             std::unique_ptr<StateFactory> factory = std::unique_ptr<StateFactory>());
    ~ControllerState() override;

    const char* GetName() const { return "ControllerState"; }

    void OnEnter() override;
    void OnUpdate(float seconds) override;
    void OnLeave() override;
    // The tick, then the states that the tick's handlers asked for are
    // handed to the state machine.
    void Update(float seconds) override;

    // The window's focus changes, from the main thread; every state hears of
    // them at the controller watch's next tick.
    void OnFocusLost();
    void OnFocusGained();

    // Sign-in changes of the platform (kind 1 signed out, 2 signed in) and
    // connection changes (state 0 back, 1 lost). Any thread: they are queued
    // and handled on the controller watch's thread, where stopping a state
    // is allowed.
    void QueueUserSignInChanged(const Varn::User& user, int32_t kind);
    void QueueUserConnectionChanged(const Varn::User& user, int32_t state);

    void OnChanged() override;
    void OnPadButton(const Varn::ControllerId& device, Varn::KeyCode button);
    void OnButtonDown(const Varn::ControllerId& device, Varn::KeyCode button) override;
    void OnControllerConnection(const Varn::ControllerId& device, int32_t state) override;

    PlayerInfoCollection& GetPlayers() { return m_players; }
    RenderingState* GetRenderingState() const { return m_renderingState.get(); }
    SaveRequestProcessor& GetSaveRequests() { return *m_saveRequests; }
    // What the controller watch runs now (its own thread only, and tests
    // once it has stopped).
    const Varn::IntrusivePtr<AppState>& GetCurrentState() const { return m_currentState; }
    const Varn::IntrusivePtr<AppState>& GetLoadingState() const { return m_loadingState; }

private:
    // A sign-in or connection change waiting for the controller watch's thread.
    struct UserEvent
    {
        Varn::User user;
        bool connection;
        int32_t value;
    };

    // Hears the sign-in service on the controller watch's behalf.
    class SignInHooks : public Varn::SignInListener
    {
    public:
        explicit SignInHooks(ControllerState& owner) : m_owner(owner) {}
        void OnUserSignedOut(const Varn::User& user, int32_t reason) override;
        void OnUserControllerLost(const Varn::User& user, int32_t value) override;

    private:
        ControllerState& m_owner;
    };

    void OnEnterMenuState(EnterMenuStateMsg& message);
    void OnEnterGameplayState(EnterGameplayStateMsg& message);
    void OnEnterSignInState(EnterSignInStateMsg& message);
    // The futures' side of the sign-ins (ControllerStateTasks.cpp): the state
    // for the message's sign-in, which also waits for the sign-in still
    // pending; the state for a sign-in that has already ended; the empty
    // record of the last sign-in.
    Varn::IntrusivePtr<AppState> MakeQueuedSignInState(EnterSignInStateMsg& message, uint32_t playerCount,
                                                       bool automatic);
    Varn::IntrusivePtr<AppState> MakeFinishedSignInState();
    static std::shared_ptr<boost::shared_future<void>> NewPendingSignIn();
    void OnLeaveSignIn(LeaveSignInAndMoveToNextStateMsg& message);

    void OnUserSignInChanged(const Varn::User& user, int32_t kind);
    void OnUserConnectionChanged(const Varn::User& user, int32_t state);

    // Stops the running loading state and the current state, shows a new
    // loading state and starts the new state.
    void ChangeState(const Varn::IntrusivePtr<AppState>& state, bool simple);
    void EnterLoadingState(bool simple);
    void LeaveLoadingState();
    // Starting is deferred to the end of the tick, so that a state replaced
    // by a second switch in the same tick never starts at all; stopping a
    // state that was not handed over yet only forgets it.
    void StartState(const Varn::IntrusivePtr<AppState>& state);
    void StopState(const Varn::IntrusivePtr<AppState>& state);
    void StartPendingStates();

    // The controller popup: shown (and logged) once; closed when every lost
    // controller and user is back.
    void ShowControllerPopup();
    void CloseControllerPopup();
    bool IsPopupShown() const { return m_currentPopup.m_id != -1; }

    Varn::ConsoleCommandHandle m_signOutCommand;
    std::unique_ptr<StateFactory> m_factory;
    Varn::IntrusivePtr<AppState> m_initialState;
    Varn::IntrusivePtr<RenderingState> m_renderingState;
    Varn::IntrusivePtr<AppState> m_loadingState;
    Varn::IntrusivePtr<AppState> m_currentState;
    Varn::Vector<Varn::IntrusivePtr<AppState>> m_pendingStarts;
    PlayerInfoCollection m_players;
    std::atomic<bool> m_collectionChanged;
    std::mutex m_eventMutex;
    std::deque<bool> m_focusEvents;
    std::deque<UserEvent> m_userEvents;
    // The controller popup on screen; id -1 when none.
    Varn::PopupParams m_currentPopup;
    Varn::Vector<Varn::ControllerId> m_lostDevices;
    Varn::Vector<Varn::UtfString> m_signedOutUsers;
    Varn::IntrusivePtr<SignInHooks> m_signInHooks;
    // The sign-in last started (held apart: boost's future header is costly
    // for this header's users).
    std::shared_ptr<boost::shared_future<void>> m_pendingSignIn;
    std::atomic<bool> m_signOutRequested;
    // Every load and store of the save packages, for every state.
    Varn::IntrusivePtr<SaveRequestProcessor> m_saveRequests;
    // The saving indicator and the save error popups.
    Varn::IntrusivePtr<SaveGuiHandler> m_saveGui;
};
} // namespace Tarvik
