#pragma once
// How the HUD's elements place the items they take from the HUD design
// "gui/hud/hud": a template's position is mapped from the size it was drawn
// for into the element's group, its scale corrected for the screen's aspect,
// and items are only written (and their transforms refreshed) when a value
// really changes.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

namespace Varn
{
class GuiBar;
class GuiDef;
class GuiGroup;
class GuiGroupDef;
class GuiItem;
} // namespace Varn

namespace Tarvik
{
class HudManager;

// The HUD design every element takes its templates from.
constexpr const char* HUD_DEFINITION = "gui/hud/hud";
// The smallest change of a position, scale or angle that is written.
constexpr float HUD_CHANGE_EPSILON = 1.1920929e-7f;

// The HUD design's root definition; null when it is not loaded (logged).
Varn::GuiGroupDef* FindHudDefinition();
// The child of the HUD design at the dotted path; null, logged with the
// element's name, when the design or the child is missing.
const Varn::GuiDef* FindHudTemplate(const Varn::UtfString& path, const char* element);
// The width and height of a group definition; (0, 0) for other kinds.
Varn::Math::Vector2<float> GetDefinitionSize(const Varn::GuiDef* definition);
// The aspect correction for the manager's screen: with the design's size
// (w, h) and the screen's (W, H), r = (w / h) / (W / H) gives (r, 1) on
// wide screens, (1, r) on tall ones and (1, 1) otherwise (also without a
// manager, design or screen).
Varn::Math::Vector2<float> GetHudCorrectionScale(const HudManager* manager);
// Creates the item from the template under the group: its offset mapped
// from referenceSize into the group's size, its scale the template's times
// the correction. Null (logged by the GUI) when the group refuses it.
Varn::GuiItem* CreateHudItem(Varn::GuiGroup& group, const Varn::GuiDef& definition,
                             const Varn::UtfString& name, const Varn::Math::Vector2<float>& referenceSize,
                             const Varn::Math::Vector2<float>& correction);
// Writes the offset when it differs by more than HUD_CHANGE_EPSILON in a
// component, then refreshes the transform once; false when nothing changed.
bool SetHudItemOffset(Varn::GuiItem& item, const Varn::Math::Vector2<float>& offset);
// Gives a polyline item these points (local units) and rebuilds it. A line
// made without points had no bounds, so its transform could not be set
// then and it would collapse to a point: the transform is refreshed with
// the new geometry. False for an item that is no polyline.
bool SetHudPolylinePoints(Varn::GuiItem& item, const Varn::Vector<Varn::Math::Vector2<float>>& points);
// A bar made before its material had loaded has no size and draws nothing
// until it is rebuilt: rebuilds it once the size can be had.
void RebuildIfUnsized(Varn::GuiBar* bar);
// The item under the dotted path in a group item; null for a missing item
// or an item that is no group.
Varn::GuiItem* FindHudChild(Varn::GuiItem* parent, const char* path);
} // namespace Tarvik
