#pragma once
// Places the orthographic camera a shadow-casting light renders its shadow
// map through: it covers the part of a view camera's shadow-caster box that
// the view camera sees, looked at along the light, with its extent snapped
// to whole shadow-map texels so that shadows do not shimmer as the view
// moves. The result is plain math that the render thread copies into an
// Ogre camera: Ogre's own convex body keeps an unlocked polygon pool, and
// the culling calls this from several pool threads at once.
#include "varn/graphics/ShadowCameraPreparer.h"

#include <atomic>
#include <cstdint>

namespace Varn
{
class FocusedShadowCameraPreparer : public ShadowCameraPreparer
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
                             ShadowCamera& camera) const override;

private:
    bool m_hasFocus = false;
    Math::Aabb<float> m_focus;
    std::atomic<float> m_mapWidth{1024.0f};
    std::atomic<float> m_mapHeight{1024.0f};
};
} // namespace Varn
