#include "tarvik/gameplay/CameraInstance.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/PlayerCameraController.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/NodeAnimation.h"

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
