#include "tarvik/menu/screen/PlayerSelectScreen.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/MenuState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/menu/MenuEarth.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/IdString.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/cms/Node.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/user/SignIn.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
const char* const ROW_TEMPLATE_SELECT = "player1.controllers.mask.content_group.button_0";
const char* const KEYBOARD_LABEL = "COMMON_controller_keyboard";
const char* const CONFIRM_NODE = "button_confirm";
const char* const CONTROLS_SCREEN = "gui/menu/controls";
constexpr int32_t MAX_PADS = 5;
constexpr Varn::KeyCode PAD_START_KEY = 266;
constexpr int32_t SIGN_IN_MODE = 1;
constexpr uint32_t SIGN_IN_FLAGS = 0x200000;
constexpr int32_t SIGN_IN_RUNNING = 1;

const char* PanelName(bool secondPlayer)
{
    return secondPlayer ? "player2" : "player1";
}

// The devices of the input context: the pads in their order, then the
// keyboard, then the mouse.
void ListDevices(Varn::Vector<Varn::ControllerId>& devices)
{
    if (Varn::InputContextWin32* input = Varn::InputContextWin32::Instance())
        input->GetDevices(devices);
}

void GetSignInUsers(Varn::Vector<Varn::User>& users)
{
    if (Varn::SignIn* service = Varn::SignIn::Instance())
        service->GetUsers(users);
}

Varn::SignInRequest MakeRequest(const Varn::Vector<Varn::ControllerId>& devices, const Varn::UtfString& userId)
{
    Varn::SignInRequest request;
    request.controllers = devices;
    request.options[0] = SIGN_IN_MODE;
    request.options[1] = SIGN_IN_FLAGS;
    request.userId = userId;
    return request;
}

bool HasDevice(const Varn::User& user, const Varn::ControllerId& device)
{
    return std::find(user.controllers.begin(), user.controllers.end(), device) != user.controllers.end();
}

const Varn::User* FindOwner(const Varn::Vector<Varn::User>& users, const Varn::ControllerId& device)
{
    for (const Varn::User& user : users)
        if (HasDevice(user, device))
            return &user;
    return nullptr;
}
} // namespace

const char* const PlayerSelectScreen::NAME = "gui/menu/player_select";

void ControllersEventListener::OnSelected(Varn::GuiNavNode& node, bool /*selected*/)
{
    m_screen.OnControllerChosen(node);
}

SecondPlayerListener::SecondPlayerListener(PlayerSelectScreen& screen, PlayerInfoCollection& players)
    : Varn::InputListener(512), m_screen(screen), m_players(players)
{
}

void SecondPlayerListener::OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code)
{
    m_screen.OnStartPressed(id, code);
}

PlayerSelectScreen::PlayerSelectScreen(Varn::Cms::Node& stateNode, PlayerInfoCollection& players)
    : Varn::MenuScreen(NAME), m_controllersListener(*this), m_platform(TarvikApp::GetPlatform()),
      m_players(players), m_secondPlayerListener(new SecondPlayerListener(*this, players)), m_joinRequests(),
      m_devices(), m_labels(), m_labelByController(), m_signInRequested(false), m_listsBuilt(false),
      m_finished(false), m_editingSecondPlayer(false), m_nextStep(START_CAMPAIGN), m_confirmNode(nullptr),
      m_leaveRequested(false), m_stateNode(stateNode), m_campaignName(), m_returningFromControls(false),
      m_firstController(), m_secondController(), m_leadingUserId(), m_listenerAdded(false)
{
}

PlayerSelectScreen::~PlayerSelectScreen()
{
    if (m_listenerAdded)
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
            application->RemoveInputListener(m_secondPlayerListener.get());
}

Varn::UtfString PlayerSelectScreen::ControllerText(const Varn::ControllerId& device)
{
    return Varn::UtfString::Format("ControllerId( %u, %llu )", static_cast<unsigned>(device.type),
                                   static_cast<unsigned long long>(device.value));
}

Varn::UtfString PlayerSelectScreen::PreviousScreen() const
{
    Varn::SharedPtr<Varn::MenuScreen> top;
    if (GetMenu() == nullptr || !GetMenu()->GetHistoryTop(top) || !top)
        return Varn::UtfString();
    return top->GetName();
}

Varn::ControllerId PlayerSelectScreen::FindDevice(const Varn::UtfString& controller) const
{
    for (const Varn::ControllerId& device : m_devices)
        if (ControllerText(device) == controller)
            return device;
    return Varn::ControllerId();
}

Varn::UtfString PlayerSelectScreen::FirstControllerOf(const Varn::User& user) const
{
    for (const Varn::ControllerId& device : user.controllers)
        if (device.type != Varn::CONTROLLER_MOUSE)
            return ControllerText(device);
    return Varn::UtfString();
}

void PlayerSelectScreen::OnEnter()
{
    m_leaveRequested = false;
    m_confirmNode = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(CONFIRM_NODE)));
    if (!m_returningFromControls)
    {
        m_firstController.clear();
        m_secondController.clear();
    }
    m_listsBuilt = false;
    m_finished = false;
    m_labels.clear();
    m_players.Lock();
    if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
    {
        m_campaignName = leading->GetCurrentCampaignName();
        m_leadingUserId = leading->GetUser().GetUserId();
    }
    m_players.Unlock();
    if (!IsDesktop() && !m_listenerAdded)
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        {
            application->AddInputListener(m_secondPlayerListener.get());
            m_listenerAdded = true;
        }
    ChooseNextStep();
}

void PlayerSelectScreen::ChooseNextStep()
{
    Varn::SharedPtr<Varn::MenuScreen> top;
    if (GetMenu() == nullptr || !GetMenu()->GetHistoryTop(top) || !top)
        return;
    const Varn::UtfString& previous = top->GetName();
    if (previous == "gui/menu/difficulty")
    {
        const Varn::UtfString& campaign = m_campaignName;
        if (campaign == "dlc_1" || campaign == "dlc_1_multiplayer" || campaign == "dlc_3" ||
            campaign == "dlc_3_multiplayer")
            m_nextStep = INTRO;
        else if (campaign == "dlc_2" || campaign == "dlc_2_multiplayer")
            m_nextStep = MISSION_SELECT;
        else
            m_nextStep = START_CAMPAIGN;
    }
    else if (previous == CAMPAIGN_LIST_LAYOUT)
        m_nextStep = EXTRA_CAMPAIGN_MISSION_SELECT;
    else if (previous == WORKSHOP_LAYOUT)
        m_nextStep = CUSTOM_SCENARIO;
    else
        m_nextStep = MISSION_SELECT;
}

void PlayerSelectScreen::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    m_secondPlayerListener->DispatchEvents();
    if (m_finished)
        return;
    if (!m_listsBuilt)
    {
        RebuildControllers();
        m_listsBuilt = true;
        m_returningFromControls = false;
    }
    if (!m_joinRequests.empty())
    {
        HandleJoinRequests();
        return;
    }
    if (m_leaveRequested)
    {
        Proceed();
        return;
    }
    UpdatePlayerName(m_firstController, true);
    UpdatePlayerName(m_secondController, false);
    if (m_confirmNode == nullptr)
        return;
    if (m_firstController != m_secondController && !m_secondController.empty())
        m_confirmNode->SetPopup("", "", "");
    else
        m_confirmNode->SetPopup("gui/popup/popup_template_1button", "", "gui/popup/choose_different_controlers");
}

void PlayerSelectScreen::AddKeyboard(const Varn::ControllerId& device)
{
    m_labels.push_back(KEYBOARD_LABEL);
    m_devices.push_back(device);
    m_labelByController[ControllerText(device)] = m_labels.back();
}

void PlayerSelectScreen::AddGamepad(const Varn::ControllerId& device, int32_t number)
{
    m_labels.push_back(Varn::UtfString::Format("COMMON_controller_gamepad%i", static_cast<int>(number + 1)));
    m_devices.push_back(device);
    m_labelByController[ControllerText(device)] = m_labels.back();
}

void PlayerSelectScreen::ScrollListTo(bool secondPlayer, const Varn::UtfString& controller)
{
    const auto label = m_labelByController.find(controller);
    auto* list = dynamic_cast<Varn::GuiScrollList*>(
        GetNavNode(Varn::IdString(Varn::UtfString(PanelName(secondPlayer)) + ".controllers")));
    if (list == nullptr || label == m_labelByController.end())
        return;
    list->ScrollTo(label->second);
    // The row of the player's controller is the one shown as chosen.
    if (Varn::GuiNavMachine* machine = list->GetListMachine())
        if (Varn::GuiNavNode* row = machine->FindNode(label->second))
            machine->SelectNode(row);
}

void PlayerSelectScreen::RebuildControllers()
{
    m_players.Lock();
    m_labelByController.clear();
    m_devices.clear();
    m_labels.clear();
    Varn::Vector<Varn::ControllerId> devices;
    ListDevices(devices);
    int32_t pads = 0;
    for (const Varn::ControllerId& device : devices)
    {
        if (device.type == Varn::CONTROLLER_KEYBOARD)
            AddKeyboard(device);
        else if (device.type == Varn::CONTROLLER_PAD)
        {
            if (pads < MAX_PADS)
                AddGamepad(device, pads);
            ++pads;
        }
    }
    const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, ROW_TEMPLATE_SELECT);
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const Varn::UtfString firstKey = m_labelByController.empty() ? Varn::UtfString()
                                                                 : m_labelByController.begin()->first;
    for (int32_t i = 1; i <= 2; ++i)
    {
        const bool second = i == 2;
        auto* list = dynamic_cast<Varn::GuiScrollList*>(
            GetNavNode(Varn::IdString(Varn::UtfString::Format("player%i.controllers", static_cast<int>(i)))));
        if (list == nullptr || button == nullptr)
        {
            Varn::Log("The player selection has no controller list or row template", VARN_SOURCE, __LINE__);
            continue;
        }
        // Rows hear of choices only once they and the players' choices stand.
        list->SetItems(m_labels, m_labels, Varn::GuiScrollList::Template{0, button});
        if (!IsDesktop())
            list->SetEnabled(false);
        if (!second)
        {
            if (!m_returningFromControls)
                m_firstController = leading != nullptr ? FirstControllerOf(leading->GetUser()) : Varn::UtfString();
            if (m_labelByController.find(m_firstController) == m_labelByController.end())
                m_firstController = firstKey;
            ShowPlayerPanel(false, true);
        }
        else if (const PlayerInfo* other = GetSecondPlayer())
        {
            if (!(m_returningFromControls && !m_secondController.empty()))
                m_secondController = FirstControllerOf(other->GetUser());
            if (m_labelByController.find(m_secondController) == m_labelByController.end())
                m_secondController = firstKey;
            ShowPlayerPanel(true, true);
        }
        else if (m_returningFromControls && !m_secondController.empty())
            ShowPlayerPanel(true, true);
        else if (IsDesktop())
        {
            Varn::UtfString candidate = firstKey;
            if (m_labels.size() >= 2)
            {
                for (const auto& entry : m_labelByController)
                    if (entry.first != m_firstController)
                    {
                        candidate = entry.first;
                        break;
                    }
                Varn::Vector<Varn::User> users;
                GetSignInUsers(users);
                if (users.size() == 1)
                {
                    const Varn::ControllerId device = FindDevice(candidate);
                    if (std::find(m_joinRequests.begin(), m_joinRequests.end(), device) == m_joinRequests.end())
                        m_joinRequests.push_back(device);
                    if (Varn::SignIn* service = Varn::SignIn::Instance())
                        RequestSignIn(*service);
                }
            }
            m_secondController = candidate;
            ShowPlayerPanel(true, true);
        }
        else
            ShowPlayerPanel(true, false);

        if (Varn::GuiNavMachine* machine = list->GetListMachine())
            for (const Varn::UtfString& label : m_labels)
                if (Varn::GuiNavNode* node = machine->FindNode(label))
                {
                    if (!IsDesktop())
                    {
                        if (auto* row = dynamic_cast<Varn::GuiButtonNode*>(node))
                            row->SetEnabled(false);
                    }
                    else
                        node->SetListener(&m_controllersListener);
                }
    }
    m_players.Unlock();
}

void PlayerSelectScreen::ShowPlayerPanel(bool secondPlayer, bool visible)
{
    Varn::GuiGroup* root = GetRoot();
    if (root == nullptr)
        return;
    const Varn::UtfString panel = PanelName(secondPlayer);
    if (auto* ship = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(panel + ".ship"))))
    {
        ship->GetItem().SetVisible(visible);
        ship->ChangeState(visible ? Varn::GUI_NAV_STATE_ACTIVE : Varn::GUI_NAV_STATE_NEUTRAL);
    }
    if (auto* rearrange =
            dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(panel + ".button_rearrange_controls"))))
    {
        rearrange->GetItem().SetVisible(visible);
        rearrange->SetEnabled(visible);
    }
    if (Varn::GuiItem* name = root->GetItem(panel + ".name"))
        name->SetVisible(visible);
    if (Varn::GuiItem* join = root->GetItem(panel + ".label_press_select_to_join"))
        join->SetVisible(!visible);
    if (Varn::GuiItem* list = root->GetItem(panel + ".controllers"))
        list->SetVisible(visible);
    if (visible)
        ScrollListTo(secondPlayer, secondPlayer ? m_secondController : m_firstController);
}

void PlayerSelectScreen::UpdatePlayerName(const Varn::UtfString& controller, bool firstPlayer)
{
    Varn::GuiGroup* root = GetRoot();
    auto* text = root != nullptr ? dynamic_cast<Varn::GuiTextLine*>(
                                       root->GetItem(Varn::UtfString(PanelName(!firstPlayer)) + ".name"))
                                 : nullptr;
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const Varn::User leader = leading != nullptr ? leading->GetUser() : Varn::User();
    m_players.Unlock();
    if (leader.id.empty())
        return;
    const Varn::User shown = firstPlayer ? leader : FindUserOfController(controller, Varn::ControllerId());
    Varn::UtfString name = shown.name;
    if (shown.id.empty())
        name = "guest";
    else if (!firstPlayer && shown.id == leader.id)
    {
        name = "guest";
        if (!IsDesktop() && !m_secondController.empty())
        {
            // The joined player left, or the pad is the leader's.
            ShowPlayerPanel(true, false);
            m_secondController.clear();
        }
    }
    if (text != nullptr && text->GetContent() != name)
        text->SetText(name);
}

const PlayerInfo* PlayerSelectScreen::GetSecondPlayer() const
{
    for (size_t i = 0; i < m_players.GetCount(); ++i)
        if (const PlayerInfo* player = m_players.GetPlayer(i))
            if (!player->IsLeading())
                return player;
    return nullptr;
}

Varn::User PlayerSelectScreen::FindUserOfController(const Varn::UtfString& controller,
                                                    const Varn::ControllerId& fallback) const
{
    Varn::ControllerId device = FindDevice(controller);
    if (device.type == Varn::CONTROLLER_INVALID)
        device = fallback;
    Varn::Vector<Varn::User> users;
    GetSignInUsers(users);
    const Varn::User* owner = FindOwner(users, device);
    return owner != nullptr ? *owner : Varn::User();
}

void PlayerSelectScreen::OnControllerChosen(Varn::GuiNavNode& row)
{
    const Varn::UtfString path = row.GetItem().GetPath(GetRoot());
    const Varn::UtfString& label = row.GetItem().GetName();
    for (const auto& entry : m_labelByController)
    {
        if (entry.second != label)
            continue;
        if (path.find("player1") != Varn::UtfString::npos)
            m_firstController = entry.first;
        else
            m_secondController = entry.first;
        return;
    }
}

void PlayerSelectScreen::OnStartPressed(const Varn::ControllerId& device, Varn::KeyCode code)
{
    if (device.type == Varn::CONTROLLER_MOUSE || !m_secondController.empty() || code != PAD_START_KEY)
        return;
    if (std::find(m_devices.begin(), m_devices.end(), device) == m_devices.end())
        RebuildControllers();
    Varn::Vector<Varn::User> users;
    GetSignInUsers(users);
    const Varn::User* owner = FindOwner(users, device);
    if (owner != nullptr && owner->id == m_leadingUserId && owner->controllers.size() == 1)
        return;
    if (std::find(m_joinRequests.begin(), m_joinRequests.end(), device) == m_joinRequests.end())
        m_joinRequests.push_back(device);
    if (Varn::SignIn* service = Varn::SignIn::Instance())
        RequestSignIn(*service);
}

void PlayerSelectScreen::RequestSignIn(Varn::SignIn& service)
{
    const int32_t state = service.GetRequestState();
    if (m_signInRequested && state == 0)
    {
        m_joinRequests.clear();
        m_signInRequested = false;
        return;
    }
    if (state == SIGN_IN_RUNNING)
        return;
    service.AssignControllers(MakeRequest(m_joinRequests, Varn::UtfString()));
    m_signInRequested = true;
}

void PlayerSelectScreen::HandleJoinRequests()
{
    Varn::SignIn* service = Varn::SignIn::Instance();
    if (service == nullptr || service->GetRequestState() == SIGN_IN_RUNNING)
        return;
    Varn::Vector<Varn::User> users;
    service->GetUsers(users);
    const Varn::User* found = nullptr;
    for (const Varn::ControllerId& device : m_joinRequests)
    {
        const Varn::User* owner = FindOwner(users, device);
        if (owner != nullptr && !owner->id.empty())
        {
            found = owner;
            break;
        }
    }
    if (found == nullptr || found->controllers.empty())
        return;
    const Varn::UtfString joined = ControllerText(m_joinRequests.front());
    if (found->id == m_leadingUserId)
    {
        if (joined != m_firstController)
        {
            m_firstController = joined;
            m_players.Lock();
            if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
            {
                PlayerInfo copy = *leading;
                copy.SetUser(*found);
                m_players.UpdatePlayer(copy);
            }
            m_players.Unlock();
            if (auto* state = dynamic_cast<MenuState*>(&m_stateNode))
                state->UpdateMenuInputDevices();
            ShowPlayerPanel(false, true);
        }
    }
    else
    {
        m_secondController = joined;
        ShowPlayerPanel(true, true);
        if (m_firstController == m_secondController)
        {
            m_players.Lock();
            const PlayerInfo* leading = m_players.GetLeadingPlayer();
            if (leading != nullptr && !leading->GetDevices().empty())
                m_firstController = ControllerText(leading->GetDevices().front());
            m_players.Unlock();
            ShowPlayerPanel(false, true);
        }
    }
    m_joinRequests.clear();
    m_signInRequested = false;
}

void PlayerSelectScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
        return;
    OnButtonPressed(nullptr, *item);
}

void PlayerSelectScreen::OnButtonPressed(Varn::GuiNavNode* /*node*/, Varn::GuiItem& item)
{
    const Varn::UtfString& name = item.GetName();
    if (name == CONFIRM_NODE)
        m_leaveRequested = true;
    else if (name == "button_back")
    {
        if (GetMenu() == nullptr)
            return;
        const Varn::UtfString previous = PreviousScreen();
        const char* target = "gui/menu/main_menu";
        if (previous == CAMPAIGN_LIST_LAYOUT || previous == EXTRA_CAMPAIGN_MISSION_SELECT_LAYOUT)
            target = CAMPAIGN_LIST_LAYOUT.c_str();
        else if (previous == "gui/menu/custom_scenario")
            target = EXTRA_CONTENT_LAYOUT.c_str();
        else if (previous == WORKSHOP_LAYOUT)
            target = WORKSHOP_LAYOUT.c_str();
        GetMenu()->ShowScreen(target);
    }
    else if (name == "button_rearrange_controls")
    {
        const Varn::GuiGroup* parent = item.GetParent();
        m_editingSecondPlayer = parent != nullptr && parent->GetName() == "player2";
        m_returningFromControls = true;
        m_leaveRequested = true;
    }
}

void PlayerSelectScreen::Proceed()
{
    if (m_returningFromControls)
    {
        if (GetMenu() != nullptr)
            GetMenu()->ShowScreen(CONTROLS_SCREEN);
        return;
    }
    if (IsDesktop())
        ApplyControllers();
    Confirm();
}

void PlayerSelectScreen::ApplyControllers()
{
    Varn::UtfString secondUser = COOP_GUEST_NAME;
    Varn::Vector<Varn::User> users;
    GetSignInUsers(users);
    for (const Varn::User& user : users)
        if (user.id != m_leadingUserId)
        {
            secondUser = user.id;
            break;
        }
    AssignControllersToUser(m_leadingUserId, FindDevice(m_firstController));
    AssignControllersToUser(secondUser, FindDevice(m_secondController));

    m_players.Lock();
    if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
    {
        users.clear();
        GetSignInUsers(users);
        PlayerInfo copy = *leading;
        const Varn::User& user = Varn::FindUserById(users, m_leadingUserId);
        if (!user.id.empty())
            copy.SetUser(user);
        copy.SelectControllerPreset();
        m_players.UpdatePlayer(copy);
    }
    m_players.Unlock();
}

void PlayerSelectScreen::AssignControllersToUser(const Varn::UtfString& userId, const Varn::ControllerId& device)
{
    Varn::SignIn* service = Varn::SignIn::Instance();
    if (service == nullptr)
        return;
    Varn::Vector<Varn::ControllerId> devices{device};
    // The keyboard's player aims with the mouse.
    if (device.type == Varn::CONTROLLER_KEYBOARD)
        devices.push_back(Varn::ControllerId(Varn::CONTROLLER_MOUSE, device.value));
    service->AssignControllers(MakeRequest(devices, userId));
}

bool PlayerSelectScreen::ValidatePlayers()
{
    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    if (found == nullptr)
    {
        m_players.Unlock();
        return false;
    }
    PlayerInfo leader = *found;
    leader.SelectControllerPreset();
    for (size_t count = m_players.GetCount(); count > 1; --count)
        if (const PlayerInfo* other = GetSecondPlayer())
        {
            const Varn::UtfString id = other->GetUserId();
            m_players.RemovePlayer(id);
        }
    const Varn::ControllerId device = FindDevice(m_secondController);
    Varn::Vector<Varn::User> users;
    GetSignInUsers(users);
    const Varn::User* owner = FindOwner(users, device);
    if (owner == nullptr || owner->id.empty())
    {
        if (Varn::enable_logs)
            Varn::Log("No valid second player!", VARN_SOURCE, __LINE__);
        m_players.Unlock();
        return false;
    }
    if (m_players.FindPlayer(owner->id) == nullptr)
    {
        PlayerInfo second(*owner, false);
        second.SetControllerPresets(leader.GetKeyConfig());
        if (!leader.GetCurrentMissionName().empty())
            second.SetCurrentMissionName(leader.GetCurrentMissionName());
        second.SetCurrentCampaignName(leader.GetCurrentCampaignName());
        second.GetCampaignsProgress() = leader.GetCampaignsProgress();
        second.health_bars = leader.health_bars;
        second.camera_shake = leader.camera_shake;
        second.SelectControllerPreset();
        second.laser_autoaim = leader.laser_autoaim;
        m_players.AddPlayer(second);
        m_players.UpdatePlayer(leader);
    }
    m_players.Unlock();
    return true;
}

void PlayerSelectScreen::Confirm()
{
    if (!ValidatePlayers())
        return;
    Varn::Menu* menu = GetMenu();
    switch (m_nextStep)
    {
    case MISSION_SELECT:
        if (menu != nullptr)
            menu->ShowScreen("gui/menu/mission_select");
        break;
    case EXTRA_CAMPAIGN_MISSION_SELECT:
        if (menu != nullptr)
            menu->ShowScreen(EXTRA_CAMPAIGN_MISSION_SELECT_LAYOUT);
        break;
    case INTRO:
        if (menu != nullptr)
            menu->ShowScreen("gui/menu/intro");
        break;
    case START_CAMPAIGN:
    {
        m_players.Lock();
        const PlayerInfo* leading = m_players.GetLeadingPlayer();
        if (leading == nullptr)
        {
            m_players.Unlock();
            return;
        }
        PlayerInfo copy = *leading;
        const CampaignsDb* campaigns = CampaignsDb::Instance();
        const CampaignFlow* flow =
            campaigns != nullptr ? campaigns->GetCampaignFlow(copy.GetCurrentCampaignName()) : nullptr;
        Varn::UtfString mission;
        if (flow != nullptr)
        {
            SingleCampaignProgress& progress = copy.GetCampaignsProgress().AddCampaign(copy.GetCurrentCampaignName());
            const std::map<Varn::UtfString, uint8_t> flags = CampaignMarkerFlags(*flow, progress);
            for (const MissionRule* rule : flow->GetMissionsInOrder())
            {
                const auto flag = flags.find(rule->name);
                if (flag != flags.end() && (flag->second & MissionMarkerFlags::UNLOCKED) != 0)
                {
                    mission = rule->name;
                    break;
                }
            }
            const Varn::UtfString first = flow->GetFirstMissionName();
            if (mission.empty())
                mission = first;
            progress.SetMissionInProgress(first);
            if (!mission.empty())
                copy.SetCurrentMissionName(mission);
            m_players.UpdatePlayer(copy);
        }
        m_players.Unlock();
        if (mission.empty())
        {
            Varn::Log("The player selection's campaign has no mission to start", VARN_SOURCE, __LINE__);
            return;
        }
        Varn::Log(
            ("MenuState: playing " + mission + " of " + copy.GetCurrentCampaignName() + " for two").c_str(),
            VARN_SOURCE, __LINE__);
        m_stateNode.Send(ALL_STATES_ALL_NODES,
                         Varn::IntrusivePtr<Varn::Cms::Message>(new EnterGameplayStateMsg(MissionUrl(mission))));
        break;
    }
    case CUSTOM_SCENARIO:
    {
        m_players.Lock();
        const PlayerInfo* leading = m_players.GetLeadingPlayer();
        if (leading == nullptr)
        {
            m_players.Unlock();
            return;
        }
        const SingleCampaignProgress* progress = leading->GetCampaignProgress(leading->GetCurrentCampaignName());
        const Varn::UtfString inProgress = progress != nullptr ? progress->missionInProgress : Varn::UtfString();
        const Varn::UtfString campaign = leading->GetCurrentCampaignName();
        const Varn::UtfString mission = leading->GetCurrentMissionName();
        m_players.Unlock();
        if (!inProgress.empty() && inProgress != NO_MISSION_IN_PROGRESS)
        {
            MissionUrl url(mission, campaign);
            url.SetFromSave(true);
            m_stateNode.Send(ALL_STATES_ALL_NODES,
                             Varn::IntrusivePtr<Varn::Cms::Message>(new EnterGameplayStateMsg(url)));
        }
        else if (menu != nullptr)
            menu->ShowScreen("gui/menu/shop");
        break;
    }
    default:
        break;
    }
    m_finished = true;
}

void PlayerSelectScreen::GetControllerPreset(int32_t& preset) const
{
    const Varn::UtfString& chosen = m_editingSecondPlayer ? m_secondController : m_firstController;
    for (const Varn::ControllerId& device : m_devices)
    {
        if (ControllerText(device) != chosen)
            continue;
        if (device.type == Varn::CONTROLLER_PAD)
            preset = m_editingSecondPlayer ? PAD2 : PAD1;
        else
            preset = m_editingSecondPlayer ? KEYBOARD2 : KEYBOARD;
        return;
    }
}

void PlayerSelectScreen::OnLeave()
{
    if (m_listenerAdded)
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
            application->RemoveInputListener(m_secondPlayerListener.get());
    m_listenerAdded = false;
}
} // namespace Tarvik
