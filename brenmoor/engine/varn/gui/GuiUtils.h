#pragma once
// The GUI's fixed vocabulary: navigation inputs and directions, button
// states, alignments, bar options, GUI events, the materials of untextured
// items, the text shader's parameter names, and the character tables of the
// text layout. Each enumeration value is the position of its name in a fixed
// table; files hold the names, objects the values. Names are compared exactly
// (case-sensitive, whole text). The tables are built before main and only
// read afterwards, so no lookup takes a lock.
//
// Also the number and colour texts shared by the definition readers and
// writers, which read and print numbers the same under any process locale.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
using GuiNavInput = uint8_t;
// The navigation code's name for the same thirteen GUI inputs.
using GuiInputCode = GuiNavInput;
using GuiNavDirection = uint8_t;
using GuiButtonState = uint16_t;
using GuiAlignment = uint8_t;
using GuiBarDirection = uint8_t;
using GuiBarMaterialType = uint8_t;
using GuiBarBehavior = uint8_t;
using GuiEvent = uint8_t;
using GuiMaterialMode = uint8_t;

constexpr GuiNavInput GUI_NAV_INPUT_COUNT = 13;
constexpr GuiNavDirection GUI_NAV_DIRECTION_COUNT = 4;
constexpr GuiNavInput GUI_NAV_INPUT_ACCEPT = 4;
constexpr GuiNavInput GUI_NAV_INPUT_CANCEL = 5;
constexpr GuiNavInput GUI_NAV_INPUT_UP = 3;
constexpr GuiNavInput GUI_NAV_INPUT_ALTER_2 = 7;
constexpr GuiNavInput GUI_NAV_INPUT_LB = 8;
constexpr GuiNavInput GUI_NAV_INPUT_RB = 9;
constexpr GuiNavInput GUI_NAV_INPUT_DOWN = 1;
constexpr GuiNavInput GUI_NAV_INPUT_TAP = 12;
constexpr uint32_t GUI_BUTTON_STATE_COUNT = 6;
constexpr GuiAlignment GUI_ALIGNMENT_COUNT = 9;
constexpr GuiEvent GUI_EVENT_COUNT = 24;
// The last event name, "invalidEvent", names no event a file may use.
constexpr GuiEvent GUI_EVENT_INVALID = 23;
constexpr GuiEvent GUI_EVENT_ON_SHOW = 21;
constexpr GuiEvent GUI_EVENT_ON_HIDE = 22;

constexpr GuiBarDirection GUI_BAR_DIRECTION_RIGHT = 1;
constexpr GuiMaterialMode GUI_MATERIAL_MODE_NORMAL = 0;
constexpr GuiMaterialMode GUI_MATERIAL_MODE_STENCIL = 1;

// "Right" ... "Tap" for 0 to 12, "undefined" for anything larger.
const UtfString& GuiNavInputName(GuiNavInput input);
// False, with out untouched, for a text that is no input name.
bool ParseGuiNavInput(const UtfString& name, GuiNavInput& out);
// "right", "down", "left", "up"; the caller passes 0 to 3.
const UtfString& GuiNavDirectionName(GuiNavDirection direction);
bool ParseGuiNavDirection(const UtfString& name, GuiNavDirection& out);
// The name of a single state bit, "INVALID_STATE" for any other mask.
const UtfString& GuiButtonStateName(GuiButtonState state);
// The name at a table position (0 to 5): the child group of that state.
const UtfString& GuiButtonStateNameAt(uint32_t position);
// The event at that index (0 to 23).
const UtfString& GuiEventName(GuiEvent event);
// False for a text outside the table and for "invalidEvent".
bool ParseGuiEvent(const UtfString& name, GuiEvent& out);

// The bar options: any text outside a table gives right, atlas and clamp.
GuiBarDirection ParseGuiBarDirection(const UtfString& name);
GuiBarMaterialType ParseGuiBarMaterialType(const UtfString& name);
GuiBarBehavior ParseGuiBarBehavior(const UtfString& name);
const UtfString& GuiBarDirectionName(GuiBarDirection value);
const UtfString& GuiBarMaterialTypeName(GuiBarMaterialType value);
const UtfString& GuiBarBehaviorName(GuiBarBehavior value);

// "gui/no_texture" for the normal mode, "gui/stencil_no_texture" for stencil.
IdString GuiNoTextureMaterial(GuiMaterialMode mode);
const UtfString& GuiNoTextureMaterialName(GuiMaterialMode mode);

// The text shader's parameters that are addressed by name.
extern const IdString GUI_SHADER_GLOW_ENABLED;
extern const IdString GUI_SHADER_GLOW_SPREAD;
extern const IdString GUI_SHADER_SHADOW_SIZE;

// The upper-case form of a code point by the GUI's fixed table (666 pairs);
// anything not in the lower table comes back unchanged.
uint32_t GuiTextUpperCase(uint32_t codePoint);
// The number of pairs of the upper-case table.
uint32_t GuiTextUpperCaseCount();
// True for the 14 characters that may not begin a line of a text box.
bool GuiIsNoLineStart(uint32_t codePoint);

namespace GuiUtils
{
// An optional report: written only while enable_logs is on.
void LogOptional(const UtfString& message, const char* source, int32_t line);

// The position of the alignment name; any other text logs (when logs are
// on) and gives top_left.
GuiAlignment ParseAlignment(const UtfString& name);
// The caller passes 0 to 8.
const UtfString& AlignmentName(GuiAlignment alignment);

// A colour text's pieces: every blank removed, split at "," keeping empty
// pieces (a trailing "," adds none).
Vector<UtfString> SplitColorText(const UtfString& text);
// "%3.0f,%3.0f,%3.0f" of red, green and blue times 255, as the item writer
// prints them (black is "  0,  0,  0").
UtfString FormatItemColor(const float* rgb);
// The item colour text: blanks removed, split at "," keeping empty pieces;
// exactly three pieces set red, green and blue (read as by atof, divided by
// 255). False, with rgb untouched, for any other count.
bool ParseItemColor(const UtfString& text, float* rgb);
// "%f" (six decimals) in the "C" locale.
UtfString FormatFixed6(float value);
} // namespace GuiUtils
} // namespace Varn
