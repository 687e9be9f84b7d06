// The analog inputs of the game input dispatcher: the mouse aims the ship at
// the point under the pointer and moves the crosshairs; a pad stick either
// moves the ship or aims and fires, as its bindings say; a trigger is a button.
#include "tarvik/app/client/GameInputDispatcher.h"

#include "tarvik/app/client/InputMsgs.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/HudElements.h"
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
// Below this a length or a cosine counts as zero.
constexpr float EPSILON = 1.1920929e-7f;

bool IsAnalogPadPreset(ControllerPreset preset)
{
    return preset == PAD1 || preset == PAD2;
}

Varn::Math::Vector3<float> Cross(const Varn::Math::Vector3<float>& a, const Varn::Math::Vector3<float>& b)
{
    return Varn::Math::Vector3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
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
    Varn::Math::Vector2<float> aim;
    if (PlayerControllerCompound* controller = player->GetGameController())
    {
        // The special weapons place their marks under the pointer itself.
        controller->SetCursor(point);
        if (ComputeMouseAim(*player, point, aim))
            controller->SetAimAxis(aim);
    }
    Send(Varn::GetTypeId<HudCrosshair>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new CrosshairMoveMsg(point.x, point.y)));
}

bool GameInputDispatcher::ComputeMouseAim(const Player& player, const Varn::Math::Vector2<float>& point,
                                          Varn::Math::Vector2<float>& aim) const
{
    const PlayerControllerCompound* controller = player.GetGameController();
    if (controller == nullptr)
        return false;
    const Varn::Entity ship = controller->GetControlledEntity();
    if (ship.id == Varn::Entity::INVALID_ID)
        return false;
    Varn::Node* node = m_world->GetNode(ship);
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    const Varn::Entity cameraEntity = controller->GetCameraEntity();
    // Only a camera the player has: looking one up makes nothing new.
    if (node == nullptr || proxies == nullptr || cameraEntity.id == Varn::Entity::INVALID_ID ||
        proxies->GetCameraProxy(cameraEntity) == nullptr)
        return false;

    const Varn::_Camera camera(m_world->GetEntitiesState(), m_world->GetNodeManager(), proxies, cameraEntity);
    Varn::Math::Vector3<float> origin;
    Varn::Math::Vector3<float> direction;
    camera.ScreenToWorld(origin, direction, point);

    // The ship's plane, level through the ship.
    const Varn::Math::Vector3<float> ship3 = node->GetDerivedPosition();
    const Varn::Math::Vector3<float> normal(0.0f, 0.0f, 1.0f);
    const float facing = normal.Dot(direction);
    // A ray along the plane never meets it: the aim stays as it was.
    if (std::fabs(facing) < EPSILON)
        return false;
    const float distance = -(normal.Dot(origin) - normal.Dot(ship3)) / facing;
    const Varn::Math::Vector3<float> hit = origin + direction * distance;

    Varn::Math::Vector3<float> toHit = hit - ship3;
    toHit.Normalise();
    // In the axes of the level's first camera orientation: its right and forward.
    const Varn::Math::Vector3<float> forward = m_world->GetSceneParams().GetCameraInitialOrientation() *
                                               Varn::Math::Vector3<float>(1.0f, 0.0f, 0.0f);
    Varn::Math::Vector3<float> right = Cross(normal, forward);
    right.Normalise();
    const Varn::Math::Vector3<float> turned = right * toHit.x + forward * toHit.y;
    aim = Varn::Math::Vector2<float>(turned.y, turned.x);
    return true;
}
} // namespace Tarvik
