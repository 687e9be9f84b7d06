#pragma once
// The shadow camera preparer: what the culling asks to place the camera a
// shadow-casting light renders its shadow map through, for one view camera.
// The proxy manager holds one through this interface; the game gives it the
// focused preparer.
#include "varn/RefCounter.h"
#include "varn/math/Aabb.h"
#include "varn/math/Frustum.h"
#include "varn/math/Vector.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>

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

class ShadowCameraPreparer : public RefCounter
{
public:
    ~ShadowCameraPreparer() override = default;

    // Fits camera for the view and the direction the light shines in (world
    // space). False when the light is to be skipped this frame; camera is
    // then left reset. Callable from several threads at once.
    virtual bool PrepareShadowCamera(const ShadowViewInput& view, const Math::Vector3<float>& lightDirection,
                                     ShadowCamera& camera) const = 0;
};
} // namespace Varn
