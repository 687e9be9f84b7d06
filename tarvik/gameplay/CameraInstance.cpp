#include "tarvik/gameplay/CameraInstance.h"

#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/CameraController.h"
#include "tarvik/gameplay/behaviour/PlayerCameraController.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/NodeAnimation.h"
#include "varn/math/Random.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
CameraInstance::CameraInstance(CameraManager* manager, World* world, Varn::Entity cameraEntity, uint32_t kind,
                               uint32_t weatherEntity)
    : m_kind(kind), m_cameraEntity(cameraEntity), m_manager(manager), m_world(world),
      m_weatherEntity(weatherEntity)
{
}

CameraInstance::~CameraInstance() = default;

Varn::CameraProxy* CameraInstance::GetCameraProxy() const
{
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    return proxies != nullptr ? proxies->GetCameraProxy(m_cameraEntity) : nullptr;
}

void CameraInstance::Replace(const Varn::IntrusivePtr<CameraController>& controller)
{
    m_controller = controller;
    if (m_manager != nullptr)
        m_manager->ActivateCamera(*this);
    m_followsPlayers = false;
}

void CameraInstance::FollowEntity(uint32_t target, const Varn::Math::Vector3<float>& offset)
{
    if (Varn::CameraProxy* proxy = GetCameraProxy())
        proxy->SkipInterpolation();
    Replace(Varn::IntrusivePtr<CameraController>(new EntityCameraController(this, m_world, target, offset)));
}

void CameraInstance::FollowEntity(uint32_t target, float speed, bool stopOnArrival,
                                  const Varn::Math::Vector3<float>& offset)
{
    if (Varn::CameraProxy* proxy = GetCameraProxy())
        proxy->SkipInterpolation();
    Replace(Varn::IntrusivePtr<CameraController>(
        new EntityCameraFollowController(this, m_world, target, speed, stopOnArrival, offset)));
}

void CameraInstance::FollowNodeAnimation(const Varn::IntrusivePtr<Varn::NodeAnimation>& animation,
                                         uint32_t startEntity)
{
    if (Varn::CameraProxy* proxy = GetCameraProxy())
        proxy->SkipInterpolation();
    Replace(Varn::IntrusivePtr<CameraController>(
        new NodeAnimationCameraController(this, m_world, animation, startEntity)));
}

void CameraInstance::FollowPlayers(PlayerControllerCompound* controller)
{
    if (Varn::CameraProxy* proxy = GetCameraProxy())
        proxy->SkipInterpolation();
    Replace(Varn::IntrusivePtr<CameraController>(new PlayerCameraController(this, m_world, controller)));
    m_followsPlayers = true;
}

void CameraInstance::Teleport(uint32_t target)
{
    Varn::Node* node = m_world != nullptr ? m_world->GetNode(m_cameraEntity) : nullptr;
    Varn::Node* parent = m_world != nullptr ? m_world->GetNode(Varn::Entity(target)) : nullptr;
    if (node != nullptr && parent != nullptr)
    {
        node->SetParent(parent);
        // Local axes X = (0, -1, 0), Y = (0, 0, 1), Z = (-1, 0, 0): the view
        // runs along the target's +X axis with its +Z axis up.
        node->SetOrientation(Varn::Math::Quaternion<float>(0.5f, 0.5f, -0.5f, -0.5f));
        node->SetPosition(Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f));
        node->Update();
    }
    if (Varn::CameraProxy* proxy = GetCameraProxy())
        proxy->SkipInterpolation();
    m_controller.ResetToNull();
    if (m_manager != nullptr)
        m_manager->ActivateCamera(*this);
}

void CameraInstance::FollowSpline(const SplineRecord& spline, float speed)
{
    if (Varn::CameraProxy* proxy = GetCameraProxy())
        proxy->SkipInterpolation();
    Replace(Varn::IntrusivePtr<CameraController>(new SplineCameraController(this, m_world, spline, speed)));
}

uint32_t CameraInstance::GetLookAtTarget() const
{
    return m_controller ? m_controller->GetLookAtTarget() : Varn::Entity::INVALID_ID;
}

bool CameraInstance::IsActive() const
{
    const Varn::CameraProxy* proxy = GetCameraProxy();
    return proxy != nullptr && proxy->IsActive();
}

ShakeChannel& CameraInstance::GetShakeChannel(float frequency)
{
    const float key = std::floor(frequency);
    auto found = m_shakeChannels.find(key);
    if (found == m_shakeChannels.end())
    {
        ShakeChannel channel;
        // The first shake step picks a direction at once. Keys below 1 are
        // refused with the shake data (CameraManager::AddShakeSource).
        channel.timer = key > 0.0f ? 1.0f / key : 0.0f;
        found = m_shakeChannels.emplace(key, channel).first;
    }
    return found->second;
}

void CameraInstance::ResetShakeTotals()
{
    for (auto& entry : m_shakeChannels)
        entry.second.total = 0.0f;
}

Varn::Math::Vector3<float> CameraInstance::PickShakeDirection(const Varn::Math::Vector3<float>& previous)
{
    Varn::Math::Vector3<float> candidate(1.0f, 0.0f, 0.0f);
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const float u = Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
        const float theta = u * 6.2831855f - 3.1415927f;
        candidate = Varn::Math::Vector3<float>(std::cos(theta), std::sin(theta), 0.0f);
        const float dot = std::max(-1.0f, std::min(1.0f, candidate.x * previous.x + candidate.y * previous.y +
                                                             candidate.z * previous.z));
        if (std::acos(dot) >= 1.5707964f)
            break;
    }
    return candidate;
}

void CameraInstance::UpdateController(float dt)
{
    if (!m_controller)
        return;
    // The controller may finish inside its step (a spline's end, an
    // animation's end): it is dropped at once, the camera staying put.
    const Varn::IntrusivePtr<CameraController> held = m_controller;
    held->Update(dt);
    if (held->IsFinished() && m_controller.get() == held.get())
        m_controller.ResetToNull();
}
} // namespace Tarvik
