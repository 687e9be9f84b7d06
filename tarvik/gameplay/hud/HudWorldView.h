#pragma once
// What the HUD elements that follow things in the world share: the camera a
// player looks through, a world point on that camera's view, and the aspect
// factor of items placed by the element itself. Everything goes through the
// game side's camera proxies, so none of it waits for the render thread.
#include "varn/UtfString.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class CameraProxy;
class GuiGroup;
class GuiItem;
} // namespace Varn

namespace Tarvik
{
class HudManager;
class PlayerControllerCompound;
class World;

// The active camera proxy of the player's camera entity, its matrices made
// for the node's current place; null when the player has none or it is
// switched off.
Varn::CameraProxy* FindPlayerCamera(const World* world, const PlayerControllerCompound* controller);
// The world point as fractions of the camera's view ((0, 0) top left);
// false when the camera cannot see its side of the view plane.
bool ProjectToView(const Varn::CameraProxy& camera, const Varn::Math::Vector3<float>& world,
                   Varn::Math::Vector2<float>& fractions);
// The aspect factor of a layout drawn for design, shown on screen:
// r = (w / h) / (W / H) gives (r, 1) on wide screens, (1, r) on tall ones
// and (1, 1) on square ones or without sizes.
Varn::Math::Vector2<float> HudAspectFactor(const Varn::Math::Vector2<float>& design,
                                        const Varn::Math::Vector2<float>& screen);
// Writes the scale when it differs by more than the HUD's epsilon in a
// component, then refreshes the transform; false when nothing changed.
bool SetHudItemScale(Varn::GuiItem& item, const Varn::Math::Vector2<float>& scale);
// The same for the rotation angle (degrees).
bool SetHudItemAngle(Varn::GuiItem& item, float degrees);
// A group filling the parent, named by the format with the player's HUD
// index ("p%d_markers"), for one element's items; the one there when it
// exists.
Varn::GuiGroup* CreateHudElementGroup(Varn::GuiGroup& parent, const char* format, int32_t hudIndex);
// The part of a blueprint name after its last "/" (all of it without one).
const char* BlueprintBaseName(const char* blueprint);
// True when the material manager knows the material (false for no name).
bool HudMaterialExists(const Varn::UtfString& name);
} // namespace Tarvik
