#include "varn/graphics/CameraProxy.h"

#include "varn/entity/NodeManager.h"
#include "varn/graphics/GraphicsIncomingState.h"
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
    UpdateFrustum();
    UpdateFrustumCorners();
}

const Math::Frustum<float>& CameraProxy::GetFrustum()
{
    Update();
    return m_frustum;
}

const Math::Vector3<float>* CameraProxy::GetFrustumCorners()
{
    Update();
    return m_corners;
}

void CameraProxy::UpdateFrustum()
{
    const Ogre::Matrix4 m = m_projection * m_view;
    // Rows r0..r3 of projection * view: near r3 + r2, far r3 - r2, left
    // r3 + r0, right r3 - r0, top r3 - r1, bottom r3 + r1.
    const int rows[Math::Frustum<float>::PLANE_COUNT] = {2, 2, 0, 0, 1, 1};
    const float signs[Math::Frustum<float>::PLANE_COUNT] = {1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    for (int i = 0; i < Math::Frustum<float>::PLANE_COUNT; ++i)
    {
        float plane[4];
        for (int c = 0; c < 4; ++c)
            plane[c] = static_cast<float>(m[3][c] + signs[i] * m[rows[i]][c]);
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (length > 1.1920929e-7f)
        {
            for (float& value : plane)
                value /= length;
        }
        m_frustum.planes[i].normal = Math::Vector3<float>(plane[0], plane[1], plane[2]);
        m_frustum.planes[i].d = plane[3];
    }
}

void CameraProxy::UpdateFrustumCorners()
{
    const float n = m_nearClip;
    const float f = m_farClip;
    float top = 0.0f;
    float right = 0.0f;
    if (!GetExtents(top, right))
        return;
    // The far rectangle of a perspective view grows with the distance.
    const float s = m_projectionType == PROJECTION_PERSPECTIVE ? f / n : 1.0f;
    const Ogre::Vector3 local[8] = {
        {right, top, -n},           {-right, top, -n},         {-right, -top, -n},
        {right, -top, -n},          {s * right, s * top, -f},  {-s * right, s * top, -f},
        {-s * right, -s * top, -f}, {s * right, -s * top, -f},
    };
    const Ogre::Affine3 toWorld = Ogre::Affine3(m_view).inverse();
    for (int i = 0; i < 8; ++i)
    {
        const Ogre::Vector3 world = toWorld * local[i];
        m_corners[i] = Math::Vector3<float>(world.x, world.y, world.z);
    }
}

bool CameraProxy::WorldToScreen(Math::Vector2<float>& screen, const Math::Vector3<float>& world) const
{
    const Math::Vector3<float> back = GetDerivedOrientation() * Math::Vector3<float>(0.0f, 0.0f, 1.0f);
    const float side = back.Dot(world) - back.Dot(GetDerivedPosition());
    // On or behind the camera plane, or not a number.
    if (!(side < 0.0f))
        return false;
    const Ogre::Vector4 clip = m_projection * (m_view * Ogre::Vector4(world.x, world.y, world.z, 1.0f));
    // Matrices never computed project nothing.
    if (!(clip.w != 0.0f) || !std::isfinite(clip.w))
        return false;
    const float x = clip.x / clip.w;
    const float y = clip.y / clip.w;
    screen = Math::Vector2<float>(x * 0.5f + 0.5f, 1.0f - (y * 0.5f + 0.5f));
    return true;
}

void CameraProxy::SyncToRenderCamera()
{
    GraphicsFrame* state = m_owner != nullptr ? m_owner->GetFillingState() : nullptr;
    CameraSceneInfo* record = state != nullptr ? state->FindCamera(m_name.c_str()) : nullptr;
    if (record == nullptr)
        return;
    record->SetNearClipDistance(m_nearClip);
    record->SetFarClipDistance(m_farClip);
    record->SetProjectionType(m_projectionType == PROJECTION_ORTHOGRAPHIC ? PROJECTION_ORTHOGRAPHIC
                                                                          : PROJECTION_PERSPECTIVE);
    record->SetAspectRatio(m_aspectRatio);
    record->SetFovY(m_fovY);
    record->SetOrthoWindowHeight(m_orthoHeight);
    Update();
    record->SetPosition(GetDerivedPosition());
    record->SetOrientation(GetDerivedOrientation());
    if ((m_flags & FLAG_SKIP_INTERPOLATION) != 0)
    {
        record->SetSkipInterpolation(true);
        m_flags = static_cast<uint8_t>(m_flags & ~FLAG_SKIP_INTERPOLATION);
    }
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

bool CameraProxy::GetExtents(float& top, float& right) const
{
    if (m_projectionType == PROJECTION_PERSPECTIVE)
    {
        const float t = std::tan(m_fovY / 2.0f);
        top = m_nearClip * t;
        right = m_nearClip * t * m_aspectRatio;
        return true;
    }
    if (m_projectionType == PROJECTION_ORTHOGRAPHIC)
    {
        top = m_orthoHeight / 2.0f;
        right = m_orthoHeight * m_aspectRatio / 2.0f;
        return true;
    }
    return false;
}

void CameraProxy::UpdateProjectionMatrix()
{
    const float n = m_nearClip;
    const float f = m_farClip;
    float top = 0.0f;
    float right = 0.0f;
    if (!GetExtents(top, right))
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
