#include "varn/entity/Camera.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/World.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Quaternion.h"

#include <OgreMath.h>
#include <OgreMatrix4.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <cmath>

namespace Varn
{
namespace
{
// The view of a camera as the conversions need it. Without a proxy these are
// the scene library's defaults for a new camera, at the origin.
struct CameraView
{
    float nearClip = 100.0f;
    float farClip = 100000.0f;
    float aspectRatio = 1.3333333f;
    float fovY = 0.78539819f;
    float orthoHeight = 1000.0f;
    bool orthographic = false;
    Math::Vector3<float> position;
    Math::Quaternion<float> orientation;
};

CameraView ViewOf(const CameraProxy* proxy)
{
    CameraView view;
    if (proxy == nullptr)
        return view;
    view.nearClip = proxy->GetNearClip();
    view.farClip = proxy->GetFarClip();
    view.aspectRatio = proxy->GetAspectRatio();
    // Picking must see what the camera shows: its own field of view (and
    // window height), not the defaults of a fresh camera.
    view.fovY = proxy->GetFov();
    view.orthoHeight = proxy->GetOrthoHeight();
    view.orthographic = proxy->GetProjectionType() == CameraProxy::PROJECTION_ORTHOGRAPHIC;
    view.position = proxy->GetDerivedPosition();
    view.orientation = proxy->GetDerivedOrientation();
    return view;
}

// Projection × view of a symmetric frustum, depth from -1 (near) to 1 (far).
Ogre::Matrix4 ViewProjection(const CameraView& view)
{
    const float n = view.nearClip;
    const float f = view.farClip;
    Ogre::Matrix4 projection = Ogre::Matrix4::ZERO;
    if (view.orthographic)
    {
        const float halfHeight = view.orthoHeight * 0.5f;
        const float halfWidth = halfHeight * view.aspectRatio;
        projection[0][0] = 1.0f / halfWidth;
        projection[1][1] = 1.0f / halfHeight;
        projection[2][2] = -2.0f / (f - n);
        projection[2][3] = -(f + n) / (f - n);
        projection[3][3] = 1.0f;
    }
    else
    {
        const float top = n * std::tan(view.fovY * 0.5f);
        const float right = top * view.aspectRatio;
        projection = Ogre::Math::makePerspectiveMatrix(-right, right, -top, top, n, f);
    }
    const Math::Quaternion<float>& q = view.orientation;
    const Ogre::Affine3 camera =
        Ogre::Math::makeViewMatrix(Ogre::Vector3(view.position.x, view.position.y, view.position.z),
                                   Ogre::Quaternion(q.w, q.x, q.y, q.z));
    return projection * Ogre::Matrix4(camera);
}

Math::Vector3<float> Unproject(const Ogre::Matrix4& inverse, float x, float y, float depth)
{
    const Ogre::Vector4 point = inverse * Ogre::Vector4(x, y, depth, 1.0f);
    return Math::Vector3<float>(point.x / point.w, point.y / point.w, point.z / point.w);
}
} // namespace

_Camera::_Camera(IntrusivePtr<EntitiesState> state, NodeManager* nodes, GraphicsProxyManager* proxies,
                 Entity entity)
    : m_entity(entity), m_state(state.get()), m_node(nullptr), m_proxies(proxies)
{
    if (entity.id == Entity::INVALID_ID)
        return;
    if (m_proxies != nullptr && m_proxies->GetCameraProxy(entity) == nullptr)
        m_proxies->CreateCameraProxy(entity, UtfString("camera_0"));
    if (nodes == nullptr)
        return;
    m_node = nodes->GetNode(entity);
    if (m_node == nullptr)
    {
        m_node = nodes->GetRootNode()->CreateChild(false);
        m_node->AttachEntity(entity);
    }
}

_Camera::~_Camera() = default;

IntrusivePtr<_Camera> _Camera::MakeForWorld(World& world, Entity cameraEntity)
{
    return IntrusivePtr<_Camera>(new _Camera(world.GetEntitiesState(), world.GetNodeManager(),
                                             world.GetGraphicsProxyManager(), cameraEntity));
}

Math::Vector3<float> _Camera::GetPosition() const
{
    return m_node != nullptr ? m_node->GetPosition() : Math::Vector3<float>();
}

void _Camera::SetPosition(const Math::Vector3<float>& position)
{
    if (m_node != nullptr)
        m_node->SetPosition(position);
}

void _Camera::SetOrientation(const Math::Quaternion<float>& orientation)
{
    if (m_node != nullptr)
        m_node->SetOrientation(orientation);
}

void _Camera::ScreenToWorld(Math::Vector3<float>& origin, Math::Vector3<float>& direction,
                            const Math::Vector2<float>& screen) const
{
    const CameraProxy* proxy = m_proxies != nullptr ? m_proxies->GetCameraProxy(m_entity) : nullptr;
    const Ogre::Matrix4 inverse = ViewProjection(ViewOf(proxy)).inverse();
    const float x = 2.0f * screen.x - 1.0f;
    const float y = 1.0f - 2.0f * screen.y;
    const Math::Vector3<float> nearPoint = Unproject(inverse, x, y, -1.0f);
    const Math::Vector3<float> midPoint = Unproject(inverse, x, y, 0.0f);
    origin = nearPoint;
    direction = midPoint - nearPoint;
    const float length = direction.Length();
    if (length > 1e-8f)
        direction = direction * (1.0f / length);
}

bool _Camera::WorldToScreen(Math::Vector2<float>& screen, const Math::Vector3<float>& world) const
{
    const CameraProxy* proxy = m_proxies != nullptr ? m_proxies->GetCameraProxy(m_entity) : nullptr;
    return proxy != nullptr && proxy->WorldToScreen(screen, world);
}
} // namespace Varn
