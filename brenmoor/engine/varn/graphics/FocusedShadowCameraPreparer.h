#pragma once
// Places the orthographic camera a shadow-casting light renders its shadow
// map through: it covers the part of a view camera's shadow-caster box that
// the view camera sees, looked at along the light, with its extent snapped
// to whole shadow-map texels so that shadows do not shimmer as the view
// moves. The result is plain math that the render thread copies into an
// Ogre camera: Ogre's own convex body keeps an unlocked polygon pool, and
// the culling calls this from several pool threads at once.
#include "varn/math/Aabb.h"
#include "varn/math/Frustum.h"
#include "varn/math/Vector.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <atomic>
#include <cstdint>

namespace Varn
{
struct ShadowCamera
{
    bool orthographic = true;
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    float windowWidth = 10.0f;
    float windowHeight = 10.0f;
    float nearClip = 1.0f;
    float farClip = 1.0f;
};

// What the preparer needs of a view camera: its frustum planes (inside on
// their positive side) and its eight corners (near rectangle then far
// rectangle, each right top, left top, left bottom, right bottom), and the
// box of its visible shadow casters (a negative half extent: no casters).
struct ShadowViewInput
{
    Math::Frustum<float> frustum;
    Math::Vector3<float> corners[8];
    Math::Aabb<float> casterBox;
};

class FocusedShadowCameraPreparer
{
public:
    // Without a focus box; texels of a 1024 x 1024 map until told the size.
    FocusedShadowCameraPreparer() = default;

    // Limits the region that shadows are fitted to (the level's bounds).
    void SetFocusBounds(const Math::Vector3<float>& center, const Math::Vector3<float>& halfSize);
    // The size in texels that the shadow targets are made with, so that the
    // snapping steps by the texels actually rendered. Non-positive sizes
    // are ignored.
    void SetShadowMapSize(float width, float height);
    // Whether a focus box was given, and the box (centre, half extent).
    bool HasFocus() const noexcept { return m_hasFocus; }
    const Math::Aabb<float>& GetFocus() const noexcept { return m_focus; }

    // Fits camera for the view and the direction the light shines in (world
    // space). False when the light is to be skipped this frame: no casters,
    // or none of them in view; camera is then left reset (orthographic,
    // identity, at the origin, 10 x 10, near and far 1). Callable from
    // several threads at once.
    bool PrepareShadowCamera(const ShadowViewInput& view, const Math::Vector3<float>& lightDirection,
                             ShadowCamera& camera) const;

private:
    bool m_hasFocus = false;
    Math::Aabb<float> m_focus;
    std::atomic<float> m_mapWidth{1024.0f};
    std::atomic<float> m_mapHeight{1024.0f};
};
} // namespace Varn
