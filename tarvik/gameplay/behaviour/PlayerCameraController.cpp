#include "tarvik/gameplay/behaviour/PlayerCameraController.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/CameraController.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/app/config/Config.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/input/Controller.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = CameraController::Vec3;

constexpr float RAY_EPSILON = 1e-8f;

float ReadConfigFloat(const char* key, float fallback)
{
    float value = fallback;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<float>(key, value, fallback);
    return value;
}

Vec3 Splat(float value)
{
    return Vec3(value, value, value);
}

Vec3 Scaled(const Vec3& a, const Vec3& b)
{
    return Vec3(a.x * b.x, a.y * b.y, a.z * b.z);
}

Varn::Mouse* InputMouse()
{
    Varn::InputContextWin32* input = Varn::InputContextWin32::Instance();
    return input != nullptr ? input->GetMouse() : nullptr;
}
} // namespace

void PlayerCameraController::Pid::Update(const Vec3& input, float dt)
{
    if (!(dt > 0.0f))
        return;
    const Vec3 derivative = (input - previousInput) * (1.0f / dt);
    integral += input * dt;
    output = Scaled(p, input) + Scaled(i, integral) + Scaled(d, derivative);
    previousInput = input;
}

PlayerCameraController::PlayerCameraController(CameraInstance* camera, World* world,
                                               PlayerControllerCompound* controller)
    : CameraController(camera), m_controller(controller), m_world(world)
{
    m_margin = ReadConfigFloat("camera_margin", 0.0f);
    m_distanceController.p = Splat(ReadConfigFloat("camera_distance_controller_p", 0.5f));
    m_distanceController.i = Splat(ReadConfigFloat("camera_distance_controller_i", 0.5f));
    m_distanceController.d = Splat(ReadConfigFloat("camera_distance_controller_d", 0.0f));
}

PlayerCameraController::~PlayerCameraController()
{
    if (Varn::Mouse* mouse = InputMouse())
        mouse->SetViewport(Varn::Mouse::Viewport());
}

uint32_t PlayerCameraController::GetLookAtTarget() const
{
    const SpaceshipCompound* ship = m_controller != nullptr ? m_controller->GetSpaceshipCompound() : nullptr;
    return ship != nullptr ? ship->GetEntityId() : Varn::Entity::INVALID_ID;
}

void PlayerCameraController::UpdateMouseViewport() const
{
    Varn::Mouse* mouse = InputMouse();
    if (mouse == nullptr || m_world == nullptr || m_controller == nullptr)
        return;
    const Player* player = m_world->FindPlayerByDevice(Varn::ControllerId::Mouse());
    if (player == nullptr || player->GetGameController() != m_controller)
        return;
    Varn::Mouse::Viewport viewport;
    if (!m_world->IsFullWindowMenu())
    {
        const Player::ScreenRect& rect = player->GetScreenRect();
        viewport.x = rect.left;
        viewport.y = rect.top;
        viewport.width = rect.width;
        viewport.height = rect.height;
    }
    mouse->SetViewport(viewport);
}

Vec3 PlayerCameraController::GetCameraPosition() const
{
    Varn::Node* node = m_world != nullptr ? GetCameraNode(*m_world) : nullptr;
    return node != nullptr ? node->UpdateAndGetDerivedPosition() : Vec3::ZERO;
}

void PlayerCameraController::PlaceCamera(const Vec3& position) const
{
    Varn::Node* node = GetCameraNode(*m_world);
    if (node == nullptr)
        return;
    node->SetPosition(position);
    node->Update();
    node->UpdateChildren();
    if (Varn::CameraProxy* proxy = m_camera->GetCameraProxy())
        proxy->Update();
}

void PlayerCameraController::Update(float dt)
{
    if (m_world == nullptr || m_camera == nullptr)
        return;
    UpdateMouseViewport();
    SpaceshipCompound* ship = m_controller != nullptr ? m_controller->GetSpaceshipCompound() : nullptr;
    if (ship == nullptr)
        return;
    Varn::CameraProxy* proxy = m_camera->GetCameraProxy();
    if (proxy != nullptr)
        proxy->SetPositionOffset(Vec3::ZERO);
    const SceneParams& scene = m_world->GetSceneParams();
    const float distance = m_world->GetPlayerCount() == 1 ? scene.GetPlayerCameraOffset()
                                                          : scene.GetSplitScreenPlayerCameraOffset();

    if (!m_placed)
    {
        PlaceAtInitialTransform(*m_world);
        const Vec3 aim = ship->GetAimPosition();
        m_offset = GetViewDirection(*m_world) * -distance;
        PlaceCamera(aim + m_offset);
        ClampToLimits(aim);
        m_placed = true;
    }

    if (GetCameraNode(*m_world) == nullptr)
        return;
    m_offset = GetViewDirection(*m_world) * -distance;
    const Vec3 aim = ship->GetAimPosition();
    PlaceCamera(aim + m_offset);

    ClampToLimits(aim);
    const Vec3 clamped = GetCameraPosition();
    const Vec3 relative = clamped - aim;
    KeepSpaceshipInView(*ship);
    if (proxy != nullptr)
        proxy->Update();

    PlaceCamera(aim + relative);
    ClampToLimits(aim);
    const Vec3 delta = GetCameraPosition() - clamped;

    Smooth(delta, dt);
    PlaceCamera(aim + relative + m_lag);
    MoveWeather(*m_world, aim);
}

void PlayerCameraController::Smooth(const Vec3& delta, float dt)
{
    const Vec3 error = delta - m_lag;
    const Vec3 filtered = error * 0.6f + m_previousFilteredInput * 0.4f;
    m_distanceController.Update(filtered, dt);
    m_previousFilteredInput = filtered;
    m_lag += m_distanceController.output * dt;
}

void PlayerCameraController::ClampToLimits(const Vec3& aim) const
{
    Varn::Node* node = GetCameraNode(*m_world);
    Varn::CameraProxy* proxy = m_camera->GetCameraProxy();
    if (node == nullptr || proxy == nullptr)
        return;
    const Vec3 eye = node->UpdateAndGetDerivedPosition();
    const Vec3* corners = proxy->GetFrustumCorners();
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    for (int corner = 0; corner < 4; ++corner)
    {
        Vec3 ray = corners[corner] - eye;
        if (ray.Length() > RAY_EPSILON)
            ray = ray * (1.0f / ray.Length());
        // The ground plane at the aim point's height, seen in front of the camera.
        if (ray.z == 0.0f)
            return;
        const float along = (aim.z - eye.z) / ray.z;
        if (!(along >= 0.0f))
            return;
        const Vec3 hit = eye + ray * along;
        if (corner == 0)
        {
            minX = maxX = hit.x;
            minY = maxY = hit.y;
            continue;
        }
        minX = std::min(minX, hit.x);
        maxX = std::max(maxX, hit.x);
        minY = std::min(minY, hit.y);
        maxY = std::max(maxY, hit.y);
    }

    const SceneParams::Aabb& limits = m_world->GetSceneParams().m_currentCameraLimits;
    const Vec3 low = limits.GetMin();
    const Vec3 high = limits.GetMax();
    Vec3 position = eye;
    if (std::fabs(maxX - minX) > std::fabs(high.x - low.x))
    {
        position.x = (low.x + high.x) * 0.5f;
    }
    else
    {
        if (maxX > high.x)
            position.x -= maxX - high.x;
        if (minX < low.x)
            position.x += low.x - minX;
    }
    if (maxY > high.y)
        position.y -= maxY - high.y;
    if (minY < low.y)
        position.y += low.y - minY;
    node->SetPosition(position);
    node->Update();
}

void PlayerCameraController::KeepSpaceshipInView(SpaceshipCompound& ship) const
{
    Varn::CameraProxy* proxy = m_camera->GetCameraProxy();
    const Varn::Entity entity(ship.GetEntityId());
    Varn::Node* node = m_world->GetNode(entity);
    if (proxy == nullptr || node == nullptr)
        return;
    const Varn::Math::Frustum<float>& frustum = proxy->GetFrustum();
    const Vec3 shipPosition = node->GetPosition();
    Vec3 centre = node->UpdateAndGetDerivedPosition();
    float radius = 0.0f;
    const Varn::BoundsHandle bounds = m_world->GetBounds(entity);
    if (!bounds.IsNull())
    {
        Varn::Math::Aabb<float> local;
        bounds.GetLocalAabb(local);
        if (!local.IsEmpty())
        {
            centre += local.center;
            radius = local.halfExtent.Length();
        }
    }
    Vec3 moved = shipPosition;
    // The four side planes; each is measured from the centre as it was
    // before any push, and the pushes add up.
    for (int plane = 2; plane < Varn::Math::Frustum<float>::PLANE_COUNT; ++plane)
    {
        const Varn::Math::Plane<float>& side = frustum.planes[plane];
        Vec3 across(side.normal.x, side.normal.y, 0.0f);
        across.Normalise();
        const float inside = side.normal.Dot(centre) + side.d - (radius + m_margin);
        if (inside < 0.0f)
            moved += across * -inside;
    }
    if (moved == shipPosition)
        return;
    node->SetPosition(moved);
    node->Update();
}
} // namespace Tarvik
