#pragma once
// What one active camera sees in a game frame, as the proxy manager's
// culling fills it: the camera's place and frustum, the renderable proxies
// in view, the lights that light the view and, for each light that casts
// shadows, its fitted shadow camera and the proxies that cast into it.
// Shadow-light entries persist across frames and are reused by index.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/component/LightComp.h"
#include "varn/graphics/SceneCulling.h"
#include "varn/graphics/ShadowCameraPreparer.h"
#include "varn/math/Frustum.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <vector>

namespace Varn
{
class LightProxy;

struct CameraCullInfo
{
    struct ShadowLight
    {
        Entity entity;
        // The light as the frame sees it, and its world direction.
        LightComp light;
        Math::Vector3<float> direction;
        bool castsShadows = false;
        bool active = false;
        // Whether the preparer fitted the camera this frame; a declined
        // light has no casters.
        bool prepared = false;
        ShadowCamera camera;
        Math::Frustum<float> frustum;
        std::vector<const void*> casters;
    };

    UtfString name;
    Math::Vector3<float> position;
    Math::Quaternion<float> orientation;
    // The camera's visibility-layer bit; 0 for a camera without a layer.
    uint32_t layerBit = 0;
    Math::Frustum<float> frustum;
    Math::Vector3<float> corners[8];
    // The proxies in view (chunk order, then visible particles, then the
    // lingering ones) and the box of those that cast shadows.
    CameraCullResult view;
    // The lights that light the view, in light-list order; those of them
    // that cast shadows.
    std::vector<const LightProxy*> lights;
    std::vector<const LightProxy*> shadowCastingLights;
    Vector<ShadowLight> shadowLights;

    // Empties the per-frame results; shadow-light entries stay.
    void Reset();
};

// The six planes of a shadow camera's view box (orthographic; looking down
// its local -Z), inside on their positive side.
Math::Frustum<float> GetShadowCameraFrustum(const ShadowCamera& camera);
} // namespace Varn
