#include "varn/graphics/CameraProxy.h"

#include "varn/entity/NodeManager.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <OgreMatrix3.h>
#include <OgreQuaternion.h>

#include <cmath>

namespace Varn
{
namespace
{
// The visibility layers taken by live cameras, one bit each. Cameras are made
// and destroyed on the thread that owns the proxy managers.
uint32_t s_takenLayers = 0;

uint8_t TakeLayer()
{
    for (uint8_t layer = 0; layer < CameraProxy::NO_VISIBILITY_LAYER; ++layer)
    {
        const uint32_t bit = 1u << layer;
        if ((s_takenLayers & bit) == 0)
        {
            s_takenLayers |= bit;
            return layer;
        }
    }
    return CameraProxy::NO_VISIBILITY_LAYER;
}
} // namespace

CameraProxy::CameraProxy(GraphicsProxyManager* owner, Entity entity, const UtfString& name)
    : m_owner(owner), m_entity(entity), m_visibilityLayer(TakeLayer()), m_name(name)
{
}

CameraProxy::~CameraProxy()
{
    if (m_visibilityLayer < NO_VISIBILITY_LAYER)
        s_takenLayers &= ~(1u << m_visibilityLayer);
}

Math::Vector3<float> CameraProxy::GetDerivedPosition() const
{
    const Node* node = m_owner != nullptr ? m_owner->GetNodeManager()->GetNode(m_entity) : nullptr;
    if (node == nullptr)
        return m_positionOffset;
    return node->GetDerivedPosition() + node->GetDerivedOrientation() * m_positionOffset;
}

Math::Quaternion<float> CameraProxy::GetDerivedOrientation() const
{
    const Node* node = m_owner != nullptr ? m_owner->GetNodeManager()->GetNode(m_entity) : nullptr;
    if (node == nullptr)
        return m_orientationOffset;
    return node->GetDerivedOrientation() * m_orientationOffset;
}

void CameraProxy::Update()
{
    UpdateViewMatrix();
    UpdateProjectionMatrix();
}

void CameraProxy::UpdateViewMatrix()
{
    const Math::Quaternion<float> q = GetDerivedOrientation();
    const Math::Vector3<float> p = GetDerivedPosition();
    Ogre::Matrix3 rotation;
    Ogre::Quaternion(q.w, q.x, q.y, q.z).ToRotationMatrix(rotation);
    const Ogre::Matrix3 inverse = rotation.Transpose();
    m_view = Ogre::Matrix4(inverse);
    m_view.setTrans(-(inverse * Ogre::Vector3(p.x, p.y, p.z)));
}

void CameraProxy::UpdateProjectionMatrix()
{
    const float n = m_nearClip;
    const float f = m_farClip;
    float top = 0.0f;
    float right = 0.0f;
    if (m_projectionType == PROJECTION_PERSPECTIVE)
    {
        const float t = std::tan(m_fovY / 2.0f);
        top = n * t;
        right = n * t * m_aspectRatio;
    }
    else if (m_projectionType == PROJECTION_ORTHOGRAPHIC)
    {
        top = m_orthoHeight / 2.0f;
        right = m_orthoHeight * m_aspectRatio / 2.0f;
    }
    else
        return;
    // Symmetric volumes: left = -right, bottom = -top.
    const float width = 2.0f * right;
    const float height = 2.0f * top;
    m_projection = Ogre::Matrix4::ZERO;
    if (m_projectionType == PROJECTION_PERSPECTIVE)
    {
        m_projection[0][0] = 2.0f * n / width;
        m_projection[1][1] = 2.0f * n / height;
        m_projection[2][2] = -(f + n) / (f - n);
        m_projection[2][3] = -2.0f * f * n / (f - n);
        m_projection[3][2] = -1.0f;
    }
    else
    {
        m_projection[0][0] = 2.0f / width;
        m_projection[1][1] = 2.0f / height;
        m_projection[2][2] = -2.0f / (f - n);
        m_projection[2][3] = -(f + n) / (f - n);
        m_projection[3][3] = 1.0f;
    }
}
} // namespace Varn
