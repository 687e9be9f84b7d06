#include "tarvik/app/client/GameInputDispatcher.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/client/InputMsgs.h"
#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudCrosshair.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/gui/overlay/ConsoleGui.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
const char* const PAUSE_SCREEN = "gui/menu/pause";

// Every game input code: each has its state set from the start.
constexpr GameInputCode ALL_CODES[] = {
    INPUT_MOVE_LEFT, INPUT_MOVE_RIGHT,  INPUT_MOVE_UP,     INPUT_MOVE_DOWN, INPUT_AIM_X,    INPUT_AIM_Y,
    INPUT_SHOOT,     INPUT_BUILD,       INPUT_CHARGE,      INPUT_SPECIAL,   INPUT_CANCEL,   INPUT_SWITCH,
    INPUT_WAVE,      INPUT_PAUSE,       INPUT_WEAPON_1,    INPUT_WEAPON_2,  INPUT_WEAPON_3, INPUT_WEAPON_4,
    INPUT_MINIMAP,   INPUT_NEXT_WEAPON, INPUT_PREV_WEAPON, INPUT_CONNECTOR, INPUT_REWIND};

bool IsKeyboardPreset(ControllerPreset preset)
{
    return preset == KEYBOARD || preset == KEYBOARD2;
}

bool IsPadPreset(ControllerPreset preset)
{
    return preset == PAD1 || preset == PAD2;
}

bool IsMovementCode(GameInputCode code)
{
    return static_cast<int32_t>(code) <= static_cast<int32_t>(INPUT_MOVE_DOWN);
}

// The survival mission's flow stands between its waves (its shop may be open).
bool IsInSurvivalIntermission(const World* world)
{
    const MissionService* service = world != nullptr ? world->GetMissionService() : nullptr;
    const Mission* mission = service != nullptr ? service->GetMission() : nullptr;
    return mission != nullptr && mission->GetMissionFlow().m_survivalIntermissionRunning;
}
} // namespace

// ---- the plug-ins' button path ----

Player* GameInputPlugin::FindOrAttach(const Varn::ControllerId& device)
{
    if (Player* owner = m_world->FindPlayerByDevice(device))
        return owner;
    return m_dispatcher.AttachDeviceToLeadPlayer(device);
}

void GameInputPlugin::SendCodes(const Varn::ControllerId& device, const Player& player,
                                ControllerPreset preset, Varn::KeyCode key, float value)
{
    // A copy: handling a code may replace the player's record, and with it
    // the list a reference would point into.
    const PlayerKeyConfig::CodeList codes = player.GetInfo().GetKeyConfig().GetGameInputCodes(preset, key);
    for (GameInputCode code : codes)
        m_dispatcher.HandleGameInput(device, code, value, key);
}

void GameKeyboardPlugin::OnButton(const Varn::ControllerId& device, Varn::KeyCode key, float value)
{
    Player* player = FindOrAttach(device);
    if (player == nullptr)
        return;
    const ControllerPreset current = player->GetInfo().GetControllerPreset();
    SendCodes(device, *player, IsKeyboardPreset(current) ? current : KEYBOARD, key, value);
}

void GameMousePlugin::OnButton(const Varn::ControllerId& device, Varn::KeyCode key, float value)
{
    Player* player = m_world->FindPlayerByDevice(device);
    if (player == nullptr)
    {
        // The mouse goes with the keyboard: both become the leading player's.
        m_dispatcher.AttachDeviceToLeadPlayer(Varn::ControllerId::Keyboard());
        player = m_dispatcher.AttachDeviceToLeadPlayer(Varn::ControllerId::Mouse());
    }
    if (player == nullptr)
        return;
    SendCodes(device, *player, KEYBOARD, key, value);
}

void GamePadPlugin::OnButton(const Varn::ControllerId& device, Varn::KeyCode key, float value)
{
    Player* player = FindOrAttach(device);
    if (player == nullptr)
        return;
    const ControllerPreset current = player->GetInfo().GetControllerPreset();
    SendCodes(device, *player, IsPadPreset(current) ? current : PAD1, key, value);
}

// ---- the shared base ----

InputDispatcher::InputDispatcher(World* world, PlayerInfoCollection* playerInfos)
    : Varn::InputListener(EVENT_QUEUE_CAPACITY), m_world(world), m_playerInfos(playerInfos),
      m_keyboardPlugin(Varn::MakeUnique<GameKeyboardPlugin>(*this, world)),
      m_padPlugin(Varn::MakeUnique<GamePadPlugin>(*this, world)),
      m_mousePlugin(Varn::MakeUnique<GameMousePlugin>(*this, world))
{
}

InputDispatcher::~InputDispatcher() = default;

GameInputPlugin* InputDispatcher::GetPlugin(uint8_t deviceKind) const
{
    switch (deviceKind)
    {
    case Varn::CONTROLLER_KEYBOARD:
        return m_keyboardPlugin.get();
    case Varn::CONTROLLER_PAD:
        return m_padPlugin.get();
    case Varn::CONTROLLER_MOUSE:
        return m_mousePlugin.get();
    default:
        return nullptr;
    }
}

void InputDispatcher::RouteButton(const Varn::ControllerId& device, Varn::KeyCode key, float value)
{
    if (GameInputPlugin* plugin = GetPlugin(device.type))
        plugin->OnButton(device, key, value);
}

void InputDispatcher::GiveDevice(PlayerInfo& info, const Varn::ControllerId& device)
{
    Varn::User user = info.GetUser();
    Varn::Vector<Varn::ControllerId>& devices = user.controllers;
    devices.clear();
    devices.push_back(device);
    const auto addIfAbsent = [&devices](const Varn::ControllerId& partner)
    {
        if (std::find(devices.begin(), devices.end(), partner) == devices.end())
            devices.push_back(partner);
    };
    if (device == Varn::ControllerId::Keyboard())
        addIfAbsent(Varn::ControllerId::Mouse());
    else if (device == Varn::ControllerId::Mouse())
        addIfAbsent(Varn::ControllerId::Keyboard());
    info.SetUser(user);
    info.SelectControllerPreset();
}

void InputDispatcher::AnnounceControllerChange(uint64_t playerId, ControllerPreset preset) const
{
    if (m_world == nullptr)
        return;
    if (Varn::enable_logs)
        Varn::Log(("ChangeControlerMsg: player " + std::to_string(playerId) + " takes controller preset " +
                   std::to_string(static_cast<int32_t>(preset)))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    m_world->Post(Varn::Cms::ALL_NODES,
                  Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeControlerMsg(playerId, preset)));
}

// ---- the game input dispatcher ----

GameInputDispatcher::GameInputDispatcher(World* world, PlayerInfoCollection* playerInfos)
    : InputDispatcher(world, playerInfos)
{
    for (auto& sets : m_stateSets)
        for (GameInputCode code : ALL_CODES)
            sets[code];
    const auto readSensitivity = [this]()
    {
        if (const Varn::Config* config = Varn::Config::Instance())
            config->GetValue<float>("mouse_sensitivity", m_mouseSensitivity, m_mouseSensitivity);
    };
    readSensitivity();
    RegisterHandler(Varn::GetTypeId<SettingsChangedMsg>(), [readSensitivity](Varn::Cms::Message&) { readSensitivity(); });
}

GameInputDispatcher::~GameInputDispatcher() = default;

void GameInputDispatcher::OnButtonDown(const Varn::ControllerId& device, Varn::KeyCode key)
{
    // Keys typed into the console are not the game's.
    if (Varn::ConsoleGui::IsAnyOpen())
        return;
    RouteButton(device, key, 1.0f);
}

void GameInputDispatcher::OnButtonUp(const Varn::ControllerId& device, Varn::KeyCode key)
{
    RouteButton(device, key, 0.0f);
}

Player* GameInputDispatcher::AttachDeviceToLeadPlayer(const Varn::ControllerId& device)
{
    if (m_playerInfos == nullptr || m_world == nullptr)
        return nullptr;
    m_playerInfos->Lock();
    Player* leading = m_world->FindLeadPlayer();
    if (const PlayerInfo* record = m_playerInfos->GetLeadingPlayer())
    {
        PlayerInfo copy = *record;
        GiveDevice(copy, device);
        m_playerInfos->UpdatePlayer(copy);
        AnnounceControllerChange(copy.id, copy.GetControllerPreset());
    }
    m_playerInfos->Unlock();
    return leading;
}

void GameInputDispatcher::HandleGameInput(const Varn::ControllerId& device, GameInputCode code, float value,
                                          Varn::KeyCode key)
{
    if (code == INPUT_PAUSE && value == 0.0f)
    {
        if (!m_inputBlocked && m_world != nullptr)
            HandlePauseRelease(device);
        else if (IsInSurvivalIntermission(m_world))
            // The survival shop blocks the input; the pause menu still opens over it.
            Post(Varn::Cms::ALL_NODES,
                 Varn::IntrusivePtr<Varn::Cms::Message>(new PauseGameMsg(PAUSE_SCREEN)));
    }
    if (m_inputBlocked || m_world == nullptr)
        return;
    Player* player = m_world->FindPlayerByDevice(device);
    if (player == nullptr)
        return;
    const GameInputState merged = Merge(*player, GameInputState{code, value, key});
    Apply(*player, merged);
    Send(Varn::GetTypeId<HudCrosshair>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new LastControllerUsedMsg(device.type)));
    if (device.type == Varn::CONTROLLER_KEYBOARD)
        UpdateHeldMovementKeys(*player, device, merged);
}

void GameInputDispatcher::HandlePauseRelease(const Varn::ControllerId& device)
{
    bool menuClosed = false;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        PlayerControllerCompound* controller = player->GetGameController();
        if (controller == nullptr)
            continue;
        const Varn::Vector<Varn::ControllerId>& devices = player->GetInfo().GetDevices();
        if (std::find(devices.begin(), devices.end(), device) != devices.end())
        {
            const Varn::IntrusivePtr<Hud> menu = controller->GetHudElement(HudActionMenu::ELEMENT_ID);
            if (menu && menu->IsShown())
            {
                Post(menu->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new HideMsg()));
                menuClosed = true;
            }
        }
        controller->SetInputFlags(0);
    }
    if (!menuClosed)
        Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PauseGameMsg(PAUSE_SCREEN)));
}

GameInputState GameInputDispatcher::Merge(const Player& player, const GameInputState& state)
{
    auto& sets = m_stateSets[player.GetInfo().IsLeading() ? LEADING_SET : OTHER_SET];
    const auto found = sets.find(state.code);
    if (found == sets.end())
    {
        if (Varn::enable_logs)
            Varn::Log(
                ("There is no bucket for key" + std::to_string(static_cast<int32_t>(state.code))).c_str(),
                VARN_SOURCE, __LINE__);
        return state;
    }
    GameInputStateSet& set = found->second;
    for (auto it = set.begin(); it != set.end();)
    {
        if (it->code == state.code && it->key == state.key)
            it = set.erase(it);
        else
            ++it;
    }
    set.insert(state);
    return *set.begin();
}

void GameInputDispatcher::Apply(Player& player, const GameInputState& state)
{
    PlayerControllerCompound* controller = player.GetGameController();
    if (controller == nullptr)
        return;
    Varn::Math::Vector2<float> movement = controller->GetMoveAxis();
    Varn::Math::Vector2<float> aim = controller->GetAimAxis();
    uint32_t flags = controller->GetInputFlags();
    switch (state.code)
    {
    case INPUT_MOVE_LEFT:
        movement.x = -state.value;
        break;
    case INPUT_MOVE_RIGHT:
        movement.x = state.value;
        break;
    case INPUT_MOVE_UP:
        movement.y = state.value;
        break;
    case INPUT_MOVE_DOWN:
        movement.y = -state.value;
        break;
    case INPUT_AIM_X:
        aim.x = state.value;
        break;
    case INPUT_AIM_Y:
        aim.y = state.value;
        break;
    default:
    {
        // Only a full press holds a button; any other value lets it go.
        const uint32_t bit = static_cast<uint32_t>(state.code);
        flags = state.value == 1.0f ? (flags | bit) : (flags & ~bit);
        break;
    }
    }
    controller->SetMoveAxis(movement);
    controller->SetAimAxis(aim);
    controller->SetInputFlags(flags);
}

void GameInputDispatcher::UpdateHeldMovementKeys(Player& player, const Varn::ControllerId& device,
                                                 const GameInputState& state)
{
    if (!IsMovementCode(state.code))
        return;
    if (state.value != 0.0f)
    {
        Varn::Vector<GameInputState>& held = m_heldMovementKeys[device.value];
        const bool present = std::any_of(held.begin(), held.end(),
                                         [&state](const GameInputState& other)
                                         { return other.code == state.code && other.value == state.value; });
        if (!present)
            held.push_back(state);
        return;
    }
    const auto found = m_heldMovementKeys.find(device.value);
    if (found == m_heldMovementKeys.end())
        return;
    Varn::Vector<GameInputState>& held = found->second;
    const auto released = std::find_if(
        held.begin(), held.end(), [&state](const GameInputState& other) { return other.code == state.code; });
    if (released != held.end())
        held.erase(released);
    // Right held while left comes up: the ship moves right again.
    for (const GameInputState& other : held)
        Apply(player, other);
}

void GameInputDispatcher::SetInputBlocked(bool blocked)
{
    m_inputBlocked = blocked;
    ResetInputs();
}

void GameInputDispatcher::ResetInputs()
{
    for (auto& sets : m_stateSets)
        for (auto& entry : sets)
            entry.second.clear();
    if (m_world != nullptr)
    {
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        {
            if (PlayerControllerCompound* controller = player->GetGameController())
            {
                controller->SetMoveAxis(Varn::Math::Vector2<float>(0.0f, 0.0f));
                controller->SetInputFlags(0);
            }
        }
    }
    m_heldMovementKeys.clear();
}

const GameInputStateSet* GameInputDispatcher::FindStateSet(size_t index, GameInputCode code) const
{
    if (index >= m_stateSets.size())
        return nullptr;
    const auto found = m_stateSets[index].find(code);
    return found == m_stateSets[index].end() ? nullptr : &found->second;
}
} // namespace Tarvik
