#include "tarvik/gameplay/hud/HudCrosshair.h"

#include "tarvik/app/client/InputMsgs.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/gui/GuiManager.h"
#include "varn/input/Controller.h"
#include "varn/input/InputEvent.h"
#include "varn/input/win32/InputContextWin32.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
constexpr float PARALLEL_EPSILON = 1.1920929e-7f;
// PlayerModeType's fighter mode.
constexpr int32_t FIGHTER_MODE = 1;

Varn::Math::Vector3<float> Cross(const Varn::Math::Vector3<float>& a, const Varn::Math::Vector3<float>& b)
{
    return Varn::Math::Vector3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

const Player* FindPlayer(const PlayerControllerCompound& controller)
{
    const World* world = controller.GetGameWorld();
    if (world == nullptr)
        return nullptr;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
        if (player && player->GetGameController() == &controller)
            return player.get();
    return nullptr;
}

// Where the pointer is in the player's own part of the window, when the
// player has the mouse.
bool PointerOfMousePlayer(const PlayerControllerCompound& controller, Varn::Math::Vector2<float>& point)
{
    const World* world = controller.GetGameWorld();
    const Player* owner = world != nullptr ? world->FindPlayerByDevice(Varn::ControllerId::Mouse()) : nullptr;
    Varn::InputContextWin32* input = Varn::InputContextWin32::Instance();
    const Varn::Mouse* mouse = input != nullptr ? input->GetMouse() : nullptr;
    if (owner == nullptr || owner->GetGameController() != &controller || mouse == nullptr)
        return false;
    mouse->GetPosition(point.x, point.y);
    mouse->MapToViewport(point.x, point.y);
    return true;
}
} // namespace

HudCrosshair::HudCrosshair(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller,
                           int32_t players)
    : Hud(manager, ELEMENT_ID, group), m_controller(controller), m_players(players),
      m_rayCaster(CastThroughPlayerCamera)
{
    SetUpdatedWhileHidden(true);
    Varn::Math::Vector2<float> pointer;
    if (controller != nullptr && PointerOfMousePlayer(*controller, pointer))
    {
        m_point.x = std::clamp(pointer.x, 0.0f, 1.0f);
        m_point.y = std::clamp(pointer.y, 0.0f, 1.0f);
    }
    RegisterHandler(Varn::GetTypeId<CrosshairMoveMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        const auto& message = static_cast<const CrosshairMoveMsg&>(received);
                        if (m_controller != nullptr && !m_controller->HasPermission(MOUSE_PERMISSION))
                            return;
                        // A pointer over another player's part of the screen stays on this one's edge.
                        m_point.x = std::clamp(message.m_x, 0.0f, 1.0f);
                        m_point.y = std::clamp(message.m_y, 0.0f, 1.0f);
                        m_lastDeviceKind = Varn::CONTROLLER_MOUSE;
                    });
    RegisterHandler(Varn::GetTypeId<LastControllerUsedMsg>(), [this](Varn::Cms::Message& received)
                    { m_lastDeviceKind = static_cast<const LastControllerUsedMsg&>(received).m_deviceKind; });
    RegisterHandler(Varn::GetTypeId<ShowLaserFenceMouseCursorMsg>(),
                    [this](Varn::Cms::Message&)
                    {
                        Show();
                        m_fenceCursor = true;
                    });
    RegisterHandler(Varn::GetTypeId<TowerSelectorEventMsg>(), [this](Varn::Cms::Message& received)
                    { OnTowerSelectorEvent(static_cast<const TowerSelectorEventMsg&>(received)); });

    const Player* player = controller != nullptr ? FindPlayer(*controller) : nullptr;
    const Varn::UtfString preset =
        player != nullptr ? player->GetInfo().GetControllerPresetName() : Varn::UtfString("keyboard");
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        m_cursorId = gui->RegisterCursor(CURSOR_PRIORITY, "crosshair_" + preset);
    if (controller != nullptr && static_cast<int32_t>(controller->GetModeType()) != 0 && IsCrosshairWanted())
        ShowIfHidden();
}

HudCrosshair::~HudCrosshair()
{
    if (m_cursorId < 0)
        return;
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        gui->ReleaseCursor(m_cursorId);
}

void HudCrosshair::OnTowerSelectorEvent(const TowerSelectorEventMsg& message)
{
    if (!m_fenceCursor || message.GetTowerSelectorEvent() != CONNECTION_ENDED_EVENT)
        return;
    Hide();
    m_fenceCursor = false;
}

void HudCrosshair::Show()
{
    if (Varn::GuiManager* gui = m_cursorId >= 0 ? Varn::GuiManager::Instance() : nullptr)
        gui->ShowCursor(m_cursorId);
}

void HudCrosshair::Hide()
{
    if (Varn::GuiManager* gui = m_cursorId >= 0 ? Varn::GuiManager::Instance() : nullptr)
        gui->HideCursor(m_cursorId);
}

bool HudCrosshair::IsCrosshairWanted() const
{
    if (m_players <= 1)
        return m_lastDeviceKind == Varn::CONTROLLER_KEYBOARD || m_lastDeviceKind == Varn::CONTROLLER_MOUSE;
    const Player* player = m_controller != nullptr ? FindPlayer(*m_controller) : nullptr;
    if (player == nullptr)
        return false;
    const Varn::Vector<Varn::ControllerId>& devices = player->GetInfo().GetDevices();
    const auto has = [&devices](uint8_t kind)
    {
        return std::any_of(devices.begin(), devices.end(),
                           [kind](const Varn::ControllerId& id) { return id.type == kind; });
    };
    return has(Varn::CONTROLLER_KEYBOARD) && has(Varn::CONTROLLER_MOUSE);
}

bool HudCrosshair::ComputeAim(const Varn::Math::Vector3<float>& origin,
                              const Varn::Math::Vector3<float>& direction,
                              const Varn::Math::Vector3<float>& ship,
                              const Varn::Math::Quaternion<float>& cameraOrientation,
                              Varn::Math::Vector2<float>& aim)
{
    const Varn::Math::Vector3<float> normal(0.0f, 0.0f, 1.0f);
    const float facing = normal.Dot(direction);
    // A ray along the plane never meets it: the aim stays as it was.
    if (std::fabs(facing) < PARALLEL_EPSILON)
        return false;
    const float distance = normal.Dot(ship - origin) / facing;
    const Varn::Math::Vector3<float> hit = origin + direction * distance;
    Varn::Math::Vector3<float> toHit = hit - ship;
    toHit.Normalise();
    // In the axes of the level's first camera orientation: its right and forward.
    const Varn::Math::Vector3<float> forward =
        cameraOrientation * Varn::Math::Vector3<float>(1.0f, 0.0f, 0.0f);
    Varn::Math::Vector3<float> right = Cross(normal, forward);
    right.Normalise();
    const Varn::Math::Vector3<float> turned = right * toHit.x + forward * toHit.y;
    aim = Varn::Math::Vector2<float>(turned.y, turned.x);
    return true;
}

bool HudCrosshair::CastThroughPlayerCamera(const PlayerControllerCompound& controller,
                                           const Varn::Math::Vector2<float>& point,
                                           Varn::Math::Vector3<float>& origin,
                                           Varn::Math::Vector3<float>& direction)
{
    World* world = controller.GetGameWorld();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    const Varn::Entity cameraEntity = controller.GetCameraEntity();
    // Only a camera the player has: looking one up makes nothing new.
    if (proxies == nullptr || cameraEntity.id == Varn::Entity::INVALID_ID ||
        proxies->GetCameraProxy(cameraEntity) == nullptr)
        return false;
    const Varn::_Camera camera(world->GetEntitiesState(), world->GetNodeManager(), proxies, cameraEntity);
    camera.ScreenToWorld(origin, direction, point);
    return true;
}

bool HudCrosshair::AimTowards(const PlayerControllerCompound& controller, const RayCaster& caster,
                              const Varn::Math::Vector2<float>& point, Varn::Math::Vector2<float>& aim)
{
    World* world = controller.GetGameWorld();
    const Varn::Entity entity = controller.GetControlledEntity();
    const Varn::Node* node =
        world != nullptr && entity.id != Varn::Entity::INVALID_ID ? world->GetNode(entity) : nullptr;
    Varn::Math::Vector3<float> origin;
    Varn::Math::Vector3<float> direction;
    return node != nullptr && caster && caster(controller, point, origin, direction) &&
           ComputeAim(origin, direction, node->GetDerivedPosition(),
                      world->GetSceneParams().GetCameraInitialOrientation(), aim);
}

bool HudCrosshair::AimsWithWeapon() const
{
    const PlayerControllerData* data = m_controller->GetPlayerControllerData();
    const Varn::IdString weapon = data != nullptr ? data->GetSpaceshipWeapon() : Varn::IdString("");
    if (weapon == Varn::IdString(""))
        return false;
    const WeaponInstance* instance = m_controller->GetSpaceshipCompound()->GetWeaponInstance(weapon);
    return instance != nullptr && instance->GetMode() != WeaponInstance::MODE_IDLE;
}

void HudCrosshair::Update(float /*dt*/, float /*realDt*/)
{
    if (m_controller == nullptr)
        return;
    const SpaceshipCompound* ship = m_controller->GetSpaceshipCompound();
    const PlayerControllerData* data = m_controller->GetPlayerControllerData();
    const Varn::IdString weapon = data != nullptr ? data->GetSpaceshipWeapon() : Varn::IdString("");
    const bool bombs = weapon == Varn::IdString("bombs") || weapon == Varn::IdString("charged_bombs");
    // A pause hides the HUD under its menu: updated while hidden, the
    // crosshair must not come back over the menu before the resume.
    const World* world = m_controller->GetGameWorld();
    const bool paused = world != nullptr && world->IsPaused();
    if (ship == nullptr || paused || !IsCrosshairWanted() ||
        static_cast<int32_t>(m_controller->GetModeType()) != FIGHTER_MODE || bombs ||
        !m_controller->HasPermission(MOUSE_PERMISSION))
        HideIfShown();
    else
    {
        ShowIfHidden();
        Varn::Math::Vector2<float> aim;
        if (AimsWithWeapon() && AimTowards(*m_controller, m_rayCaster, m_point, aim))
            m_controller->SetAimAxis(aim);
    }
    m_controller->SetCursor(m_point);
}
} // namespace Tarvik
