#pragma once
// Sign-in: shows the sign-in screen, waits for a key or button released on
// some controller, asks the platform's sign-in service for the user of that
// controller, loads that user's "playerinfo" and "config" packages into the
// players and the configuration, and then asks the controller watch for the
// next state.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/concurrent/LockFreeRingBuffer.h"
#include "varn/gui/PopupManager.h"
#include "varn/input/InputEvent.h"
#include "varn/input/InputListener.h"
#include "varn/user/User.h"

#include <functional>
#include <memory>

namespace Varn
{
class GuiScene;
class MemoryStream;
class SignIn;
struct UserWithAttributes;
} // namespace Varn

namespace Tarvik
{
class SaveLoadCompletedMsg;

// What the sign-in state asks of the platform. Left empty, the process's
// sign-in service and the input context's devices.
struct SignInServices
{
    Varn::SignIn* signIn = nullptr;
    std::function<void(Varn::Vector<Varn::ControllerId>&)> devices;
};

class SignInState : public AppState, public Varn::InputListener
{
public:
    VARN_SELF_AWARE_TYPE("SignInState")

    // One key or button release waiting to be handled.
    struct KeyEvent
    {
        Varn::ControllerId controller;
        Varn::KeyCode key = 0;
    };

    using Services = SignInServices;

    static const char* const SIGN_IN_SCREEN;
    static const char* const SIGN_IN_ROOT;
    static const char* const LOADING_SCREEN;
    static const char* const LOADING_ROOT;
    // The prompt to press a key.
    static const char* const PROMPT_ITEM;
    static const char* const GUEST_POPUP_TEMPLATE;
    static const char* const GUEST_POPUP_CONTENT;
    // The key a sign-in that needs no real key is started with.
    static constexpr Varn::KeyCode START_KEY = 260;
    // Key events waiting at most: one fewer than the ring's slots.
    static constexpr uint32_t KEY_EVENT_SLOTS = 10;

    SignInState(PlayerInfoCollection& players, const boost::shared_future<void>& future, uint32_t playerCount,
                bool automatic, const Varn::ControllerId& device, const Services& services = Services());
    ~SignInState() override;

    const char* GetName() const { return "SignInState"; }

    void OnEnter() override;
    void OnUpdate(float seconds) override;
    void OnLeave() override;

    // Queues the release; a release that finds the ring full is lost.
    void OnButtonUp(const Varn::ControllerId& id, Varn::KeyCode code) override;

    // The answer to one of the user's package loads.
    void OnSaveLoadCompleted(SaveLoadCompletedMsg& message);
    // Starts a developer's game at the mission that "campaign_mission_name"
    // names in campaign "campaign_name": the leading player's progress of
    // that campaign counts every mission before it as finished and that
    // mission and every later one as not. Nothing without both keys.
    void ApplyDeveloperCampaignStart();

    // What the tests look at.
    uint32_t GetSignInPhase() const { return m_phase; }
    const Varn::ControllerId& GetChosenController() const { return m_chosenController; }
    const Varn::User& GetUser() const { return m_user; }
    bool IsUserAccepted() const { return m_userAccepted; }
    bool HasNoProfile() const { return m_noProfile; }
    bool IsLeaveSent() const { return m_leaveSent; }
    int32_t GetPendingLoads() const { return m_pendingLoads; }
    const Varn::PopupParams& GetPopup() const { return m_popup; }
    Varn::GuiScene* GetGuiScene() const { return m_guiScene.get(); }
    bool IsPromptVisible() const;

private:
    // Phase 0: a user is being chosen; phase 1: that user's data loads.
    static constexpr uint32_t PHASE_CHOOSING = 0;
    static constexpr uint32_t PHASE_LOADING = 1;

    void DrainKeyEvents();
    void RequestPlatformSignIn();
    void ChooseUser();
    void CheckLeave();
    void ShowPrompt(bool visible);
    void ClosePopupRecord();
    void OpenGuestPopup();

    // The user's data (phase 0 to 1 and the loads' answers).
    void StartLoading(const Varn::User& user);
    void BuildPlayers(const Varn::StreamRegistry::StreamList& package);
    void ApplyConfigPackage(const Varn::StreamRegistry::StreamList& package);
    // The futures' side of the loads (SignInStateTasks.cpp): moves a package
    // aside and waits until it is; tells whether a load succeeded; reads the configuration's lines into the
    // configuration once the reads queued before them have run.
    static void SetPackageAside(const Varn::UtfString& package, const Varn::UserWithAttributes& owner);
    // Whether the load the message answers has read its package.
    static bool LoadSucceeded(const SaveLoadCompletedMsg& message);
    void QueueConfigLoad(const std::shared_ptr<Varn::MemoryStream>& lines);
    void OnLoadFailed(const Varn::UtfString& package);
    void ResetConfigurationForNewProfile();
    void ReReadInitialConfiguration();
    void UpdateLeadingPlayerProgress();

    Varn::LockFreeRingBuffer<KeyEvent, KEY_EVENT_SLOTS> m_keyEvents;
    // Held apart: boost's future header is costly for this header's users.
    std::unique_ptr<boost::shared_future<void>> m_configFuture;
    RenderingStateClaim m_rendering;
    std::shared_ptr<Varn::GuiScene> m_guiScene;
    Varn::ControllerId m_chosenController;
    Varn::ControllerId m_preselectedController;
    uint32_t m_phase;
    PlayerInfoCollection* m_players;
    Varn::User m_user;
    uint32_t m_playerCount;
    bool m_userAccepted;
    bool m_signInRequested;
    bool m_keyEvent;
    bool m_leaveSent;
    bool m_noProfile;
    bool m_autoSignIn;
    Varn::PopupParams m_popup;
    int32_t m_pendingLoads;
    Services m_services;
    // A package that failed to load is set aside and asked for once more.
    bool m_playerInfoRetried;
    bool m_configRetried;
};
} // namespace Tarvik
