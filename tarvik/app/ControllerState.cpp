#include "tarvik/app/ControllerState.h"

#include "tarvik/app/BenchmarkState.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/EnterSignInStateMsg.h"
#include "tarvik/app/GameplayState.h"
#include "tarvik/app/LoadingState.h"
#include "tarvik/app/MenuState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/SaveGuiHandler.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/client/SignInState.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "varn/app/AppMsm.h"
#include "varn/app/config/Config.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/user/SignIn.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <atomic>
#include <memory>

namespace Tarvik
{
namespace
{
// The sign-in kinds and connection states of the platform's hooks.
constexpr int32_t SIGNED_OUT = 1;
constexpr int32_t SIGNED_IN = 2;
constexpr int32_t CONNECTION_BACK = 0;
constexpr int32_t CONNECTION_LOST = 1;
// The console platforms whose sign-out asks the player before leaving.
constexpr int32_t PLATFORM_XBONE = 2;
constexpr int32_t PLATFORM_PS4 = 5;

const Varn::Config* GetConfig()
{
    return Varn::Config::Instance();
}

bool ReadFlag(const char* key)
{
    bool value = false;
    if (const Varn::Config* config = GetConfig())
        config->GetValue(key, value, false);
    return value;
}

bool ReadString(const char* key, Varn::UtfString& value, const char* fallback)
{
    const Varn::Config* config = GetConfig();
    if (config == nullptr)
    {
        value = fallback;
        return false;
    }
    return config->GetString(key, value, Varn::UtfString(fallback));
}

// An empty "map" (a hand-edited file, "map=" on the command line) names no
// mission: it counts as absent.
bool ReadMap(Varn::UtfString& map)
{
    return ReadString("map", map, "map_noname") && !map.empty();
}

template <class T>
void Erase(Varn::Vector<T>& list, const T& value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <class T>
bool Contains(const Varn::Vector<T>& list, const T& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}
} // namespace

const char* const ControllerState::MAIN_MENU_SCREEN = "gui/menu/main_menu";
const char* const ControllerState::PAUSE_SCREEN = "gui/menu/pause";

Varn::IntrusivePtr<RenderingState> ControllerState::StateFactory::MakeRenderingState()
{
    return Varn::IntrusivePtr<RenderingState>(new RenderingState());
}

Varn::IntrusivePtr<AppState> ControllerState::StateFactory::MakeLoadingState(bool simple)
{
    return Varn::IntrusivePtr<AppState>(new LoadingState(simple));
}

Varn::IntrusivePtr<AppState>
ControllerState::StateFactory::MakeSignInState(PlayerInfoCollection& players,
                                               const boost::shared_future<void>& future, uint32_t playerCount,
                                               bool automatic, const Varn::ControllerId& device)
{
    return Varn::IntrusivePtr<AppState>(new SignInState(players, future, playerCount, automatic, device));
}

Varn::IntrusivePtr<AppState> ControllerState::StateFactory::MakeMenuState(PlayerInfoCollection& players,
                                                                          const Varn::UtfString& screen)
{
    return Varn::IntrusivePtr<AppState>(new MenuState(players, screen));
}

Varn::IntrusivePtr<AppState> ControllerState::StateFactory::MakeGameplayState(PlayerInfoCollection& players,
                                                                              const MissionUrl& mission,
                                                                              bool benchmark)
{
    return Varn::IntrusivePtr<AppState>(new GameplayState(players, mission, benchmark));
}

void ControllerState::SignInHooks::OnUserSignedOut(const Varn::User& user, int32_t /*reason*/)
{
    m_owner.QueueUserSignInChanged(user, SIGNED_OUT);
}

void ControllerState::SignInHooks::OnUserControllerLost(const Varn::User& user, int32_t value)
{
    m_owner.QueueUserConnectionChanged(user, value);
}

ControllerState::ControllerState(const Varn::IntrusivePtr<AppState>& initialState,
                                 std::unique_ptr<StateFactory> factory)
    : Varn::InputListener(Varn::INPUT_EVENT_QUEUE_CAPACITY), m_signOutCommand(),
      m_factory(factory ? std::move(factory) : std::unique_ptr<StateFactory>(new StateFactory())),
      m_initialState(initialState), m_renderingState(), m_loadingState(), m_currentState(), m_players(),
      m_collectionChanged(false), m_eventMutex(), m_focusEvents(), m_userEvents(), m_currentPopup(),
      m_lostDevices(), m_signedOutUsers(), m_signInHooks(new SignInHooks(*this)),
      m_pendingSignIn(NewPendingSignIn()), m_signOutRequested(false),
      m_saveRequests(new SaveRequestProcessor()), m_saveGui(new SaveGuiHandler(TarvikApp::GetPlatform()))
{
    m_signOutCommand.Register("signout", [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>&)
                              { m_signOutRequested.store(true, std::memory_order_release); });
    RegisterHandler(Varn::GetTypeId<EnterMenuStateMsg>(), [this](Varn::Cms::Message& message)
                    { OnEnterMenuState(static_cast<EnterMenuStateMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<EnterGameplayStateMsg>(), [this](Varn::Cms::Message& message)
                    { OnEnterGameplayState(static_cast<EnterGameplayStateMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<LoadingStateLeftMsg>(), [](Varn::Cms::Message&) {});
    RegisterHandler(Varn::GetTypeId<EnterSignInStateMsg>(), [this](Varn::Cms::Message& message)
                    { OnEnterSignInState(static_cast<EnterSignInStateMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<LeaveSignInAndMoveToNextStateMsg>(), [this](Varn::Cms::Message& message)
                    { OnLeaveSignIn(static_cast<LeaveSignInAndMoveToNextStateMsg&>(message)); });
    m_renderingState = m_factory->MakeRenderingState();
    m_players.Lock().SetListener(this);
    m_players.Unlock();
}

ControllerState::~ControllerState()
{
    // The thread goes first: its handlers reach every member below.
    LeaveAndJoin();
    m_players.Lock().SetListener(nullptr);
    m_players.Unlock();
}

void ControllerState::StartState(const Varn::IntrusivePtr<AppState>& state)
{
    if (state)
        m_pendingStarts.push_back(state);
}

void ControllerState::StopState(const Varn::IntrusivePtr<AppState>& state)
{
    if (!state)
        return;
    const auto pending = std::find(m_pendingStarts.begin(), m_pendingStarts.end(), state);
    if (pending != m_pendingStarts.end())
    {
        m_pendingStarts.erase(pending);
        return;
    }
    state->CancelPendingStart();
    if (GetOwner() != nullptr)
        GetOwner()->Stop(state);
}

void ControllerState::StartPendingStates()
{
    Varn::Vector<Varn::IntrusivePtr<AppState>> starts;
    starts.swap(m_pendingStarts);
    if (GetOwner() == nullptr)
        return;
    for (const Varn::IntrusivePtr<AppState>& state : starts)
        GetOwner()->Start(state);
}

void ControllerState::Update(float seconds)
{
    AppState::Update(seconds);
    StartPendingStates();
}

void ControllerState::OnEnter()
{
    m_currentPopup = Varn::PopupParams();
    m_signedOutUsers.clear();
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->AddInputListener(this);
    Varn::SignIn::AddInstanceListener(m_signInHooks.get());
    if (GetRouter() != nullptr)
    {
        RegisterNode(m_saveRequests.get());
        RegisterNode(m_saveGui.get());
    }
    StartState(m_renderingState);
    StartState(m_initialState);
    m_currentState = m_initialState;
    m_initialState = nullptr;
    StartPendingStates();
}

void ControllerState::OnUpdate(float seconds)
{
    DispatchEvents();
    m_saveRequests->Update();
    m_saveGui->Update(seconds);

    std::deque<bool> focus;
    std::deque<UserEvent> users;
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        focus.swap(m_focusEvents);
        users.swap(m_userEvents);
    }
    if (GetRouter() != nullptr)
    {
        for (bool gained : focus)
        {
            if (gained)
                Post(ALL_STATES_ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new FocusGainMsg()));
            else
                Post(ALL_STATES_ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new FocusLostMsg()));
        }
    }
    for (const UserEvent& event : users)
    {
        if (event.connection)
            OnUserConnectionChanged(event.user, event.value);
        else
            OnUserSignInChanged(event.user, event.value);
    }

    if (m_collectionChanged.exchange(false, std::memory_order_acq_rel))
        Post(GetFarLinkMask() | Varn::Cms::ALL_NODES,
             Varn::IntrusivePtr<Varn::Cms::Message>(new PlayerInfoCollectionHasChangedMsg(&m_players)));

    if (m_loadingState && m_currentState && m_currentState->IsReady() && m_loadingState->IsReady())
        LeaveLoadingState();

    if (m_signOutRequested.exchange(false, std::memory_order_acq_rel))
    {
        Varn::User leader;
        {
            m_players.Lock();
            const PlayerInfo* leading = m_players.GetLeadingPlayer();
            if (leading != nullptr)
                leader = leading->GetUser();
            m_players.Unlock();
        }
        if (!leader.id.empty())
            OnUserSignInChanged(leader, SIGNED_OUT);
    }
}

void ControllerState::OnLeave()
{
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RemoveInputListener(this);
    Varn::SignIn::RemoveInstanceListener(m_signInHooks.get());
    StopState(m_loadingState);
    StopState(m_currentState);
    StopState(m_renderingState);
    m_loadingState = nullptr;
    m_currentState = nullptr;
    m_renderingState = nullptr;
    m_pendingStarts.clear();
    UnregisterNode(m_saveGui.get());
    UnregisterNode(m_saveRequests.get());
    if (GetRouter() != nullptr)
        GetRouter()->UnregisterNode(this);
}

void ControllerState::OnFocusLost()
{
    if (m_renderingState)
        m_renderingState->QueueFocusLost();
    std::lock_guard<std::mutex> lock(m_eventMutex);
    m_focusEvents.push_back(false);
}

void ControllerState::OnFocusGained()
{
    if (m_renderingState)
        m_renderingState->QueueFocusGained();
    std::lock_guard<std::mutex> lock(m_eventMutex);
    m_focusEvents.push_back(true);
}

void ControllerState::QueueUserSignInChanged(const Varn::User& user, int32_t kind)
{
    std::lock_guard<std::mutex> lock(m_eventMutex);
    m_userEvents.push_back(UserEvent{user, false, kind});
}

void ControllerState::QueueUserConnectionChanged(const Varn::User& user, int32_t state)
{
    std::lock_guard<std::mutex> lock(m_eventMutex);
    m_userEvents.push_back(UserEvent{user, true, state});
}

void ControllerState::OnChanged()
{
    m_collectionChanged.store(true, std::memory_order_release);
}

void ControllerState::ChangeState(const Varn::IntrusivePtr<AppState>& state, bool simple)
{
    // What the leaving state asked of the saves is under way before it goes.
    m_saveRequests->Update();
    if (m_loadingState)
    {
        StopState(m_loadingState);
        m_loadingState = nullptr;
    }
    EnterLoadingState(simple);
    StopState(m_currentState);
    m_currentState = state;
    StartState(m_currentState);
}

void ControllerState::EnterLoadingState(bool simple)
{
    if (Varn::enable_logs)
        Varn::Log(Varn::UtfString::Format("ControllerState::EnterLoadingState %d", simple ? 1 : 0).c_str(),
                  VARN_SOURCE, __LINE__);
    if (m_loadingState)
        return;
    m_loadingState = m_factory->MakeLoadingState(simple);
    StartState(m_loadingState);
}

void ControllerState::LeaveLoadingState()
{
    StopState(m_loadingState);
    m_loadingState = nullptr;
}

void ControllerState::OnEnterMenuState(EnterMenuStateMsg& message)
{
    ChangeState(m_factory->MakeMenuState(m_players, message.m_screen), true);
}

void ControllerState::OnEnterGameplayState(EnterGameplayStateMsg& message)
{
    if (message.m_carriesPlayers)
    {
        PlayerInfoCollection& carried = message.m_players.Lock();
        m_players.Lock();
        m_players.Clear();
        for (uint64_t index = 0; index < carried.GetCount(); ++index)
            m_players.AddPlayer(*carried.GetPlayer(index));
        m_players.Unlock();
        carried.Unlock();
    }

    if (message.m_recordStart)
    {
        const Varn::UtfString& mission = message.m_missionUrl.GetMissionName();
        Varn::UtfString campaign = message.m_missionUrl.GetCampaignName();
        // Without campaign data the mission plays in the main story.
        if (campaign.empty())
            campaign = MAIN_STORY_CAMPAIGN;
        m_players.Lock();
        // Copies first: each update moves its record to the end, so going
        // through them in order keeps the order.
        Varn::Vector<PlayerInfo> players;
        for (uint64_t index = 0; index < m_players.GetCount(); ++index)
            players.push_back(*m_players.GetPlayer(index));
        for (PlayerInfo& player : players)
        {
            player.SetCurrentCampaignName(campaign);
            player.SetCurrentMissionName(mission);
            player.GetCampaignsProgress().AddCampaign(campaign).missionInProgress = mission;
            m_players.UpdatePlayer(player);
        }
        m_players.Unlock();
        // The mission plays as the campaign's: its checkpoint is stored under
        // the campaign, where the mission failed screen and the pause menu
        // load it from and where the win spends it.
        if (message.m_missionUrl.GetCampaignName().empty())
        {
            MissionUrl url(mission, campaign);
            url.SetFromSave(message.m_missionUrl.IsFromSave());
            message.m_missionUrl = url;
        }
    }

    const bool benchmark = message.m_benchmark && !message.m_autoplay;
    ChangeState(m_factory->MakeGameplayState(m_players, message.m_missionUrl, benchmark), false);
}

void ControllerState::OnEnterSignInState(EnterSignInStateMsg& message)
{
    Varn::UtfString map;
    const bool mapGiven = ReadMap(map);
    const uint32_t playerCount = ReadFlag("activate_second_player") ? 2 : 1;
    const bool automatic = TarvikApp::GetPlatform() == 0 ? true : mapGiven;

    ChangeState(MakeQueuedSignInState(message, playerCount, automatic), true);
}

void ControllerState::OnLeaveSignIn(LeaveSignInAndMoveToNextStateMsg& /*message*/)
{
    Varn::UtfString map;
    const bool mapGiven = ReadMap(map);
    if (ReadFlag("benchmark_autoplay"))
    {
        // The map given, or else the first mission of the campaign.
        Varn::UtfString mission = map;
        if (!mapGiven)
        {
            Varn::UtfString campaign;
            ReadString("campaign_name", campaign, "main_story");
            mission = GetNextCampaignMission(Varn::UtfString(), campaign);
        }
        if (!mission.empty())
        {
            if (Varn::Config* config = Varn::Config::Instance())
            {
                config->Set("start_point", "autoplay");
                config->Set("benchmark_name", mission);
            }
            Varn::IntrusivePtr<EnterGameplayStateMsg> gameplay(
                new EnterGameplayStateMsg(MissionUrl(mission)));
            gameplay->m_autoplay = true;
            gameplay->m_benchmark = true;
            Send(Varn::Cms::ALL_NODES, gameplay);
            return;
        }
        Varn::Log(
            "Error: benchmark_autoplay has no mission to play (no \"map\", no campaign missions); showing "
            "the menu",
            VARN_SOURCE, __LINE__);
    }
    else if (mapGiven)
    {
        Varn::UtfString campaign;
        ReadString("campaign_name", campaign, "");
        Varn::IntrusivePtr<EnterGameplayStateMsg> gameplay(
            new EnterGameplayStateMsg(MissionUrl(map, campaign)));
        gameplay->m_recordStart = true;
        Send(Varn::Cms::ALL_NODES, gameplay);
        return;
    }
    // The story's intro belongs to its first mission: the front end opens
    // on the main menu.
    Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new EnterMenuStateMsg(MAIN_MENU_SCREEN)));
}

void ControllerState::ShowControllerPopup()
{
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        m_currentPopup = gui->ShowPopup("gui/popup/popup_template_1_fake_button",
                                        "gui/popup/controller_disconnected", true);
    Post(ALL_STATES_ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PauseGameMsg(PAUSE_SCREEN)));
}

void ControllerState::CloseControllerPopup()
{
    if (!IsPopupShown())
        return;
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        gui->ClosePopup(m_currentPopup.m_id);
    m_currentPopup = Varn::PopupParams();
}

void ControllerState::OnUserSignInChanged(const Varn::User& user, int32_t kind)
{
    m_players.Lock();
    const PlayerInfo* found = m_players.FindPlayer(user.GetUserId());
    const bool known = found != nullptr;
    PlayerInfo player = known ? *found : PlayerInfo();
    if (kind == SIGNED_OUT && known)
        m_players.Clear();
    m_players.Unlock();
    // A user who plays in no seat here (another profile of the machine)
    // signing out ends nobody's game.
    if (kind == SIGNED_OUT && known)
    {
        const int32_t platform = TarvikApp::GetPlatform();
        if (platform == PLATFORM_XBONE || platform == PLATFORM_PS4)
        {
            const size_t before = m_signedOutUsers.size();
            Erase(m_signedOutUsers, user.GetUserId());
            if (before != m_signedOutUsers.size())
                CloseControllerPopup();
            // The player is told before the game goes back to sign-in (popups
            // are not answered yet, so it goes back at once).
            if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
                gui->ShowPopup("gui/popup/popup_template_1button", "gui/popup/xblive_signout_during_game",
                               true);
            Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(
                     new EnterSignInStateMsg(Varn::ControllerId::Invalid())));
            return;
        }
        ChangeState(MakeFinishedSignInState(), true);
        return;
    }
    if (kind == SIGNED_IN && known)
    {
        for (const Varn::ControllerId& device : player.GetDevices())
            Erase(m_lostDevices, device);
        if (!user.controllers.empty())
            Erase(m_signedOutUsers, user.GetUserId());
        if (m_lostDevices.empty())
            CloseControllerPopup();
        player.SetUser(user);
        m_players.Lock();
        m_players.UpdatePlayer(player);
        m_players.Unlock();
    }
}

void ControllerState::OnUserConnectionChanged(const Varn::User& user, int32_t state)
{
    m_players.Lock();
    const PlayerInfo* found = m_players.FindPlayer(user.GetUserId());
    PlayerInfo player = found != nullptr ? *found : PlayerInfo();
    m_players.Unlock();
    if (found == nullptr)
        return;
    if (state == CONNECTION_BACK)
    {
        for (const Varn::ControllerId& device : player.GetDevices())
            Erase(m_lostDevices, device);
        Erase(m_signedOutUsers, user.GetUserId());
        if (m_lostDevices.empty() && m_signedOutUsers.empty())
            CloseControllerPopup();
    }
    else if (state == CONNECTION_LOST && user.controllers.empty())
    {
        if (!Contains(m_signedOutUsers, user.GetUserId()))
            m_signedOutUsers.push_back(user.GetUserId());
        if (!IsPopupShown())
            ShowControllerPopup();
    }
    player.SetUser(user);
    m_players.Lock();
    m_players.UpdatePlayer(player);
    m_players.Unlock();
}

void ControllerState::OnControllerConnection(const Varn::ControllerId& device, int32_t state)
{
    // The desktop keeps playing on whatever controllers remain.
    if (TarvikApp::GetPlatform() <= 1)
        return;
    if (state == CONNECTION_BACK)
    {
        Erase(m_lostDevices, device);
        if (m_lostDevices.empty() && m_signedOutUsers.empty())
            CloseControllerPopup();
        return;
    }
    bool someoneLeftWithout = false;
    m_players.Lock();
    for (uint64_t index = 0; index < m_players.GetCount(); ++index)
    {
        size_t remaining = 0;
        for (const Varn::ControllerId& held : m_players.GetPlayer(index)->GetDevices())
        {
            if (held != device && !Contains(m_lostDevices, held))
                ++remaining;
        }
        someoneLeftWithout = someoneLeftWithout || remaining == 0;
    }
    m_players.Unlock();
    if (!Contains(m_lostDevices, device))
        m_lostDevices.push_back(device);
    if (someoneLeftWithout && !IsPopupShown())
        ShowControllerPopup();
}

void ControllerState::OnButtonDown(const Varn::ControllerId& device, Varn::KeyCode button)
{
    if (device.type == Varn::CONTROLLER_PAD)
        OnPadButton(device, button);
}

void ControllerState::OnPadButton(const Varn::ControllerId& device, Varn::KeyCode /*button*/)
{
    if (!IsPopupShown())
        return;
    Varn::SignIn* signIn = Varn::SignIn::Instance();
    if (signIn == nullptr)
        return;
    Varn::SignInRequest request;
    request.controllers.push_back(device);
    request.options[0] = 1;
    request.options[1] = 0x200000;
    signIn->SignInUser(request);
}
} // namespace Tarvik
