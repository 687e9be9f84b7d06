#pragma once
// The menu's camera, light and background: two camera anchors read from
// marker entities of the menu scene, and the easing, tick by tick, of the
// camera, of the directional light and of the background's offset towards
// the anchor of the screen shown (the close view of the globe for the
// mission selection, the wide view for every other screen).
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

namespace Tarvik
{
// An anchor: orientation (w, x, y, z), position, scale.
struct MenuCameraTransform
{
    Varn::Math::Quaternion<float> orientation;
    Varn::Math::Vector3<float> position = Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f);
    Varn::Math::Vector3<float> scale = Varn::Math::Vector3<float>(1.0f, 1.0f, 1.0f);
};

namespace MenuCamera
{
// The screen that brings the camera to the globe.
extern const char* const MISSION_SELECT_SCREEN;
// The marker entities of the two anchors and of the background plane.
extern const char* const MISSION_SELECT_MARKER;
extern const char* const MAIN_MARKER;
extern const char* const BACKGROUND_MARKER;

// What the camera, the light and the background ease towards.
struct Target
{
    Varn::Math::Quaternion<float> orientation;
    Varn::Math::Vector3<float> position;
    Varn::Math::Vector3<float> lightDirection;
    float offset = 0.0f;
};

// The eased values of one tick.
struct Pose
{
    Varn::Math::Quaternion<float> orientation;
    Varn::Math::Vector3<float> position;
    Varn::Math::Vector3<float> lightDirection;
    float offset = 0.0f;
};

// The mission-select anchor with its light and offset while that screen is
// shown, else the main anchor with its own.
Target ChooseTarget(bool missionSelectShown, const MenuCameraTransform& missionSelectAnchor,
                    const MenuCameraTransform& mainAnchor);

// One tick: every value moves the share dt (limited to 0..1) of its way to
// the target; a position, direction or offset within 0.01 snaps onto it;
// an orientation 2 degrees or less off is left as it is.
Pose Ease(const Pose& current, const Target& target, float dt);

// The anchor entity's orientation turned into the camera's: the camera then
// looks along the entity's local +X with its local +Z up.
void ToCameraOrientation(MenuCameraTransform& transform);

// The background plane 150 units in front of the camera, moved by the
// offset along x, turned so that its local X faces the camera and its local
// Z stays as near world up as the view allows.
void PlaceBackground(const Varn::Math::Vector3<float>& cameraPosition,
                     const Varn::Math::Quaternion<float>& cameraOrientation, float offset,
                     Varn::Math::Vector3<float>& position, Varn::Math::Quaternion<float>& orientation);

// Spherical interpolation along the shorter arc.
Varn::Math::Quaternion<float> Slerp(const Varn::Math::Quaternion<float>& from,
                                    const Varn::Math::Quaternion<float>& to, float t);
} // namespace MenuCamera
} // namespace Tarvik
