#pragma once
// The game-side description of one camera: its projection, its place relative
// to the scene node of the entity that owns it, and the visibility layer that
// decides which renderables it sees. The view and projection matrices are
// computed on the game side, so screen projection needs no render thread.
//
// Matrices use column vectors (a point p transforms as M * p); depth maps to
// -1..1 and the camera looks along its local -Z.
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"
#include "varn/math/Frustum.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <OgreMatrix4.h>

#include <cstdint>

namespace Varn
{
class GraphicsProxyManager;

class CameraProxy
{
public:
    static constexpr int32_t PROJECTION_PERSPECTIVE = 0;
    static constexpr int32_t PROJECTION_ORTHOGRAPHIC = 1;
    // Layers 0..31 select renderables; this one, given when all are taken, selects none.
    static constexpr uint8_t NO_VISIBILITY_LAYER = 32;

    // Takes the lowest free visibility layer.
    CameraProxy(GraphicsProxyManager* owner, Entity entity, const UtfString& name);
    // Gives the visibility layer back.
    ~CameraProxy();
    CameraProxy(const CameraProxy&) = delete;
    CameraProxy& operator=(const CameraProxy&) = delete;

    Entity GetEntity() const noexcept { return m_entity; }
    const UtfString& GetName() const noexcept { return m_name; }
    uint8_t GetVisibilityLayer() const noexcept { return m_visibilityLayer; }

    // Vertical field of view, radians.
    float GetFov() const noexcept { return m_fovY; }
    void SetFov(float radians) noexcept { m_fovY = radians; }
    float GetNearClip() const noexcept { return m_nearClip; }
    void SetNearClip(float distance) noexcept { m_nearClip = distance; }
    float GetFarClip() const noexcept { return m_farClip; }
    void SetFarClip(float distance) noexcept { m_farClip = distance; }
    float GetAspectRatio() const noexcept { return m_aspectRatio; }
    void SetAspectRatio(float ratio) noexcept { m_aspectRatio = ratio; }
    float GetOrthoHeight() const noexcept { return m_orthoHeight; }
    void SetOrthoHeight(float height) noexcept { m_orthoHeight = height; }
    int32_t GetProjectionType() const noexcept { return m_projectionType; }
    void SetProjectionType(int32_t type) noexcept { m_projectionType = type; }
    const Math::Vector3<float>& GetPositionOffset() const noexcept { return m_positionOffset; }
    void SetPositionOffset(const Math::Vector3<float>& offset) noexcept { m_positionOffset = offset; }
    bool IsActive() const noexcept { return (m_flags & FLAG_ACTIVE) != 0; }
    void SetActive(bool active) noexcept
    {
        m_flags = static_cast<uint8_t>(active ? (m_flags | FLAG_ACTIVE) : (m_flags & ~FLAG_ACTIVE));
    }

    // The world transform: the entity node's derived transform with the
    // offsets applied (the node's scale is not). Without a node, the offsets.
    Math::Vector3<float> GetDerivedPosition() const;
    Math::Quaternion<float> GetDerivedOrientation() const;

    // The render side shows the next packet's record of this camera without
    // blending from the previous one (a cut).
    void SkipInterpolation() noexcept { m_flags |= FLAG_SKIP_INTERPOLATION; }
    bool IsSkipInterpolationPending() const noexcept { return (m_flags & FLAG_SKIP_INTERPOLATION) != 0; }

    // Recomputes the view and projection matrices, the frustum planes and
    // the frustum corners from the current node and parameters. An unknown
    // projection type keeps the last projection. The node moves without
    // telling the proxy, so nothing is cached between calls.
    void Update();
    // The matrices of the last recomputation (zero before the first).
    const Ogre::Matrix4& GetViewMatrix() const noexcept { return m_view; }
    const Ogre::Matrix4& GetProjectionMatrix() const noexcept { return m_projection; }
    // Recompute, then answer. Planes are near, far, left, right, top, bottom,
    // normalised, inside on their positive side.
    const Math::Frustum<float>& GetFrustum();
    // Recompute, then answer: the near rectangle (right top, left top, left
    // bottom, right bottom), then the far one in the same order, in world space.
    const Math::Vector3<float>* GetFrustumCorners();

    // The point on the view with the last recomputed matrices: (0, 0) top
    // left, (1, 1) bottom right. False for a point on or behind the camera
    // plane, and before any recomputation.
    bool WorldToScreen(Math::Vector2<float>& screen, const Math::Vector3<float>& world) const;

    // Copies the camera into its record in the packet being filled (found by
    // name), recomputing first; a pending skip of interpolation goes to the
    // record. Without a packet or a record nothing happens and the skip stays
    // pending.
    void SyncToRenderCamera();

private:
    static constexpr uint8_t FLAG_ACTIVE = 0x4;
    static constexpr uint8_t FLAG_SKIP_INTERPOLATION = 0x8;

    // Half-width and half-height of the near rectangle (of the view volume
    // when orthographic); false for an unknown projection type.
    bool GetExtents(float& top, float& right) const;
    void UpdateViewMatrix();
    void UpdateProjectionMatrix();
    void UpdateFrustum();
    void UpdateFrustumCorners();

    float m_fovY = 0.785f;
    float m_nearClip = 0.1f;
    float m_farClip = 100.0f;
    float m_aspectRatio = 16.0f / 9.0f;
    float m_orthoHeight = 100.0f;
    GraphicsProxyManager* m_owner;
    Entity m_entity;
    int32_t m_projectionType = PROJECTION_PERSPECTIVE;
    Math::Vector3<float> m_positionOffset;
    Math::Quaternion<float> m_orientationOffset;
    // A new camera is active and is shown without blending the first time.
    uint8_t m_flags = FLAG_ACTIVE | FLAG_SKIP_INTERPOLATION;
    Ogre::Matrix4 m_view = Ogre::Matrix4::ZERO;
    Ogre::Matrix4 m_projection = Ogre::Matrix4::ZERO;
    Math::Frustum<float> m_frustum;
    Math::Vector3<float> m_corners[8];
    uint8_t m_visibilityLayer;
    UtfString m_name;
};
} // namespace Varn
