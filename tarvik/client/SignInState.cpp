#include "tarvik/client/SignInState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/SaveRequestMsgs.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/input/Controller.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/user/SignIn.h"

#include <boost/thread/future.hpp>

namespace Tarvik
{
namespace
{
// What a sign-in request asks of the platform's service besides the
// controllers: one user, the platform's own option word, and its flag.
constexpr uint32_t REQUEST_COUNT = 1;
constexpr uint32_t REQUEST_OPTIONS = 0x200000;
constexpr uint32_t REQUEST_FLAG = 1;

void ListInputDevices(Varn::Vector<Varn::ControllerId>& devices)
{
    if (Varn::InputContextWin32* input = Varn::InputContextWin32::Instance())
        input->GetDevices(devices);
}

Varn::GuiGroup* FindRoot(Varn::GuiScene* scene, const char* name)
{
    return scene != nullptr && scene->HasInstance(name) ? scene->GetInstance(name) : nullptr;
}

// Makes the screen the scene's root of that name; false (and logged) when
// the data has no such screen.
bool ShowScreen(Varn::GuiScene& scene, const char* screen, const char* root)
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(screen))
    {
        Varn::Log((Varn::UtfString("Error: SignInState: no GUI definition ") + screen).c_str(), VARN_SOURCE,
                  __LINE__);
        return false;
    }
    return scene.CreateInstance(*database->GetDefinition(screen), root, nullptr) != nullptr;
}
} // namespace

const char* const SignInState::SIGN_IN_SCREEN = "startup/gui/signin";
const char* const SignInState::SIGN_IN_ROOT = "signin_screen";
const char* const SignInState::LOADING_SCREEN = "startup/gui/signinloading";
const char* const SignInState::LOADING_ROOT = "signin_loading_screen";
const char* const SignInState::PROMPT_ITEM = "text_line_0";
const char* const SignInState::GUEST_POPUP_TEMPLATE = "gui/popup/popup_template_1button";
const char* const SignInState::GUEST_POPUP_CONTENT = "gui/popup/xblive_signin_non_guest";

SignInState::SignInState(PlayerInfoCollection& players, const boost::shared_future<void>& future,
                         uint32_t playerCount, bool automatic, const Varn::ControllerId& device,
                         const Services& services)
    : Varn::InputListener(Varn::INPUT_EVENT_QUEUE_CAPACITY), m_keyEvents(),
      m_configFuture(new boost::shared_future<void>(future)), m_rendering(*this), m_guiScene(),
      m_chosenController(Varn::ControllerId::Invalid()), m_preselectedController(device),
      m_phase(PHASE_CHOOSING), m_players(&players), m_user(), m_playerCount(playerCount),
      m_userAccepted(false), m_signInRequested(false), m_keyEvent(false), m_leaveSent(false),
      m_noProfile(false), m_autoSignIn(automatic), m_popup(), m_pendingLoads(0), m_services(services),
      m_playerInfoRetried(false), m_configRetried(false)
{
    if (m_services.signIn == nullptr)
        m_services.signIn = Varn::SignIn::Instance();
    if (!m_services.devices)
        m_services.devices = ListInputDevices;
    Varn::Vector<Varn::ControllerId> devices;
    m_services.devices(devices);
    for (const Varn::ControllerId& id : devices)
    {
        if (id.type != Varn::CONTROLLER_MOUSE)
        {
            m_chosenController = id;
            break;
        }
    }
    RegisterHandler(Varn::GetTypeId<SaveLoadCompletedMsg>(), [this](Varn::Cms::Message& message)
                    { OnSaveLoadCompleted(static_cast<SaveLoadCompletedMsg&>(message)); });
}

SignInState::~SignInState()
{
    LeaveAndJoin();
}

bool SignInState::IsPromptVisible() const
{
    Varn::GuiGroup* root = FindRoot(m_guiScene.get(), SIGN_IN_ROOT);
    Varn::GuiItem* prompt = root != nullptr ? root->FindChild(Varn::IdString(PROMPT_ITEM)) : nullptr;
    return prompt != nullptr && prompt->IsVisible();
}

void SignInState::ShowPrompt(bool visible)
{
    Varn::GuiGroup* root = FindRoot(m_guiScene.get(), SIGN_IN_ROOT);
    if (Varn::GuiItem* prompt = root != nullptr ? root->FindChild(Varn::IdString(PROMPT_ITEM)) : nullptr)
        prompt->SetVisible(visible);
}

void SignInState::OnEnter()
{
    if (Varn::enable_logs)
        Varn::Log("Entering SignInState...", VARN_SOURCE, __LINE__);
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->AddInputListener(this);

    m_guiScene = std::make_shared<Varn::GuiScene>(true);
    ShowScreen(*m_guiScene, SIGN_IN_SCREEN, SIGN_IN_ROOT);
    ShowPrompt(!m_autoSignIn);

    if (m_services.signIn == nullptr)
    {
        // Nobody can ever be signed in: waiting on the screen would be for ever.
        GiveUpAndQuit("no sign-in service", VARN_SOURCE, __LINE__);
        return;
    }
    // A sign-in that needs no real key.
    if (m_preselectedController != Varn::ControllerId::Invalid())
        OnButtonUp(m_preselectedController, START_KEY);
    else if (m_autoSignIn)
        OnButtonUp(m_chosenController, START_KEY);
}

void SignInState::OnButtonUp(const Varn::ControllerId& id, Varn::KeyCode code)
{
    KeyEvent event;
    event.controller = id;
    event.key = code;
    m_keyEvents.Push(event);
}

void SignInState::OnUpdate(float seconds)
{
    DispatchEvents();
    // The claim also runs the platform update for the state on screen.
    if (!m_rendering.Update("gui", seconds, RenderingStateClaim::GuiFrames::Written))
        return;
    DrainKeyEvents();
    if (m_phase == PHASE_CHOOSING)
        ChooseUser();
    if (m_phase == PHASE_LOADING)
        CheckLeave();
    if (m_guiScene)
        m_rendering.WriteGuiFrame(*m_guiScene, seconds);
}

void SignInState::DrainKeyEvents()
{
    KeyEvent event;
    while (m_keyEvents.Pop(event))
    {
        if (m_popup.m_id == -1)
        {
            if (m_userAccepted)
                continue;
            m_keyEvent = true;
            m_chosenController = event.controller;
            RequestPlatformSignIn();
            continue;
        }
        // An open popup takes the keys; the one that finds it answered
        // closes the record.
        const Varn::SharedPtr<Varn::PopupAsyncResult> result = m_popup.GetAsyncResult();
        if (!result || result->GetState() == Varn::PopupAsyncResult::STATE_ANSWERED)
            ClosePopupRecord();
    }
}

void SignInState::ClosePopupRecord()
{
    m_popup = Varn::PopupParams();
    // Back to the prompt: the next key chooses a user again.
    m_userAccepted = false;
    m_signInRequested = false;
    m_keyEvent = false;
    ShowPrompt(true);
}

void SignInState::RequestPlatformSignIn()
{
    Varn::SignIn& service = *m_services.signIn;
    const bool busy = service.IsUiBusy() != 0;
    if (m_signInRequested && !busy)
    {
        // The platform's sign-in closed without anybody signing in.
        ShowPrompt(true);
        m_signInRequested = false;
        m_keyEvent = false;
        return;
    }
    if (busy)
        return;
    Varn::SignInRequest request;
    request.controllers.push_back(m_chosenController);
    // Keyboard and mouse sign in together.
    uint8_t partner = Varn::CONTROLLER_INVALID;
    if (m_chosenController.type == Varn::CONTROLLER_MOUSE)
        partner = Varn::CONTROLLER_KEYBOARD;
    else if (m_chosenController.type == Varn::CONTROLLER_KEYBOARD)
        partner = Varn::CONTROLLER_MOUSE;
    if (partner != Varn::CONTROLLER_INVALID)
    {
        Varn::Vector<Varn::ControllerId> devices;
        m_services.devices(devices);
        for (const Varn::ControllerId& id : devices)
        {
            if (id.type == partner)
                request.controllers.push_back(id);
        }
    }
    request.options[0] = REQUEST_COUNT;
    request.options[1] = REQUEST_OPTIONS;
    request.options[2] = REQUEST_FLAG;
    service.SignInUser(request);
    m_signInRequested = true;
    ShowPrompt(false);
}

void SignInState::ChooseUser()
{
    // While the guest popup is up nobody is chosen: it would open again.
    if (m_popup.m_id != -1)
        return;
    Varn::Vector<Varn::User> users;
    m_services.signIn->GetUsers(users);
    Varn::User candidate;
    if (m_autoSignIn)
    {
        for (const Varn::User& user : users)
        {
            if (!user.controllers.empty())
            {
                candidate = user;
                break;
            }
        }
    }
    else if (m_keyEvent)
        candidate = Varn::FindUserByController(users, m_chosenController);
    else
        return;

    m_userAccepted = !candidate.id.empty() && !candidate.controllers.empty();
    if (!m_userAccepted)
        return;
    if (candidate.flags != 0)
    {
        OpenGuestPopup();
        return;
    }
    StartLoading(candidate);
}

void SignInState::OpenGuestPopup()
{
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        m_popup = gui->ShowPopup(GUEST_POPUP_TEMPLATE, GUEST_POPUP_CONTENT, true);
    ShowPrompt(true);
    m_signInRequested = false;
    m_keyEvent = false;
    // A guest cannot play; the prompt waits for a key of somebody else, also
    // where the sign-in would otherwise pick the same guest again by itself.
    m_autoSignIn = false;
    if (m_popup.m_id == -1)
        ClosePopupRecord();
}

void SignInState::CheckLeave()
{
    if (m_leaveSent)
        return;
    // Without a configuration future there is nothing to wait for.
    if (m_configFuture->valid() && !m_configFuture->is_ready())
        return;
    if (m_pendingLoads > 0)
        return;
    if (m_noProfile)
    {
        ResetConfigurationForNewProfile();
        return;
    }
    if (Varn::enable_logs)
        Varn::Log(("SignInState: " + m_user.name + " (" + m_user.id + ") signed in").c_str(), VARN_SOURCE,
                  __LINE__);
    Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new LeaveSignInAndMoveToNextStateMsg()));
    m_leaveSent = true;
}

void SignInState::OnLeave()
{
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RemoveInputListener(this);
    // The frame stops drawing the screens before their items go.
    if (RenderingState* rendering = m_rendering.Get())
        rendering->WithdrawGuiFrames();
    if (m_guiScene && m_guiScene->HasInstance(LOADING_ROOT))
        m_guiScene->RemoveInstance(Varn::IdString(LOADING_ROOT));
    UpdateLeadingPlayerProgress();
    ApplyDeveloperCampaignStart();
    m_rendering.Release();
}
} // namespace Tarvik
