// The analog inputs of the game input dispatcher: the mouse aims the ship at
// the point under the pointer and moves the crosshairs; a pad stick either
// moves the ship or aims and fires, as its bindings say; a trigger is a button.
#include "tarvik/app/client/GameInputDispatcher.h"
#include "tarvik/client/PlayerKeyConfig.h"

#include "tarvik/app/client/InputMsgs.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudCrosshair.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/input/Controller.h"
#include "varn/input/win32/InputContextWin32.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
bool IsAnalogPadPreset(ControllerPreset preset)
{
    return preset == PAD1 || preset == PAD2;
}
} // namespace

// ---- sticks and triggers ----

Player* GamePadPlugin::FindOwner(const Varn::ControllerId& device) const
{
    return m_world != nullptr ? m_world->FindPlayerByDevice(device) : nullptr;
}

void GamePadPlugin::SendMoveAxis(const Varn::ControllerId& device, Varn::KeyCode key, float deflection,
                                 GameInputCode positive, GameInputCode negative)
{
    if (std::fabs(deflection) > STICK_DEAD_ZONE)
    {
        const float value = (std::fabs(deflection) - STICK_DEAD_ZONE) / STICK_LIVE_RANGE;
        m_dispatcher.HandleGameInput(device, deflection > 0.0f ? positive : negative, value, key);
        return;
    }
    m_dispatcher.HandleGameInput(device, positive, 0.0f, key);
    m_dispatcher.HandleGameInput(device, negative, 0.0f, key);
}

void GamePadPlugin::OnStick(const Varn::ControllerId& device, int32_t stick, float x, float y)
{
    const Varn::KeyCode key = stick == 0 ? PAD_LEFT_THUMB : PAD_RIGHT_THUMB;
    const Player* player = FindOwner(device);
    if (player == nullptr)
        return;
    const ControllerPreset current = player->GetInfo().GetControllerPreset();
    const PlayerKeyConfig::CodeList& codes =
        player->GetInfo().GetKeyConfig().GetGameInputCodes(IsAnalogPadPreset(current) ? current : PAD1, key);
    if (std::find(codes.begin(), codes.end(), INPUT_MOVE_LEFT) != codes.end())
    {
        SendMoveAxis(device, key, x, INPUT_MOVE_RIGHT, INPUT_MOVE_LEFT);
        SendMoveAxis(device, key, y, INPUT_MOVE_UP, INPUT_MOVE_DOWN);
        return;
    }
    // An aim stick aims with its raw deflection and fires while pushed.
    const bool pushed = std::sqrt(x * x + y * y) > STICK_DEAD_ZONE;
    m_dispatcher.HandleGameInput(device, INPUT_AIM_X, pushed ? x : 0.0f, key);
    m_dispatcher.HandleGameInput(device, INPUT_AIM_Y, pushed ? y : 0.0f, key);
    m_dispatcher.HandleGameInput(device, INPUT_SHOOT, pushed ? 1.0f : 0.0f, key);
}

void GamePadPlugin::OnTrigger(const Varn::ControllerId& device, int32_t trigger, float value)
{
    const Varn::KeyCode key = trigger == 0 ? LEFT_TRIGGER : RIGHT_TRIGGER;
    const Player* player = FindOwner(device);
    if (player == nullptr)
        return;
    const ControllerPreset current = player->GetInfo().GetControllerPreset();
    // A copy: handling a code may replace the player's record.
    const PlayerKeyConfig::CodeList codes =
        player->GetInfo().GetKeyConfig().GetGameInputCodes(IsAnalogPadPreset(current) ? current : PAD1, key);
    for (GameInputCode code : codes)
        m_dispatcher.HandleGameInput(device, code, value > 0.0f ? 1.0f : 0.0f, key);
}

void GameInputDispatcher::OnPadStick(const Varn::ControllerId& device, int32_t stick, float x, float y)
{
    m_padPlugin->OnStick(device, stick, x, y);
}

void GameInputDispatcher::OnPadTrigger(const Varn::ControllerId& device, int32_t trigger, float value)
{
    m_padPlugin->OnTrigger(device, trigger, value);
}

// ---- the mouse ----

void GameInputDispatcher::OnMouseMove(float x, float y, float /*dx*/, float /*dy*/)
{
    if (m_inputBlocked || m_world == nullptr)
        return;
    Player* player = m_world->FindPlayerByDevice(Varn::ControllerId::Mouse());
    if (player == nullptr)
        return;
    // The pointer as seen from the mouse player's own part of the window
    // (its camera sets the mouse's viewport; outside 0..1 over the other
    // player's part in split screen).
    Varn::Math::Vector2<float> point(x, y);
    if (Varn::InputContextWin32* input = Varn::InputContextWin32::Instance())
        if (const Varn::Mouse* mouse = input->GetMouse())
            mouse->MapToViewport(point.x, point.y);
    // The ship turns its aim towards the pointer; the player's crosshair
    // keeps the point, hands it to the controller and, while the weapon is
    // at work, aims again each tick as the ship moves.
    if (PlayerControllerCompound* controller = player->GetGameController())
    {
        Varn::Math::Vector2<float> aim;
        if (HudCrosshair::AimTowards(*controller, HudCrosshair::CastThroughPlayerCamera, point, aim))
            controller->SetAimAxis(aim);
    }
    Send(Varn::GetTypeId<HudCrosshair>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new CrosshairMoveMsg(point.x, point.y)));
}

} // namespace Tarvik
