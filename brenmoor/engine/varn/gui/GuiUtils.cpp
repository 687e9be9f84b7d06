#include "varn/gui/GuiUtils.h"

#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/data/PTreeValues.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Varn
{
namespace
{
const UtfString NAV_INPUT_NAMES[GUI_NAV_INPUT_COUNT] = {
    "Right", "Down", "Left", "Up", "Accept", "Cancel", "Alter_1", "Alter_2", "LB", "RB", "LT", "RT", "Tap"};
const UtfString NAV_DIRECTION_NAMES[GUI_NAV_DIRECTION_COUNT] = {"right", "down", "left", "up"};
const UtfString BUTTON_STATE_NAMES[GUI_BUTTON_STATE_COUNT] = {
    "neutral", "neutral_selected", "active", "active_selected", "disabled", "disabled_selected"};
const UtfString INVALID_STATE_NAME = "INVALID_STATE";
const UtfString ALIGNMENT_NAMES[GUI_ALIGNMENT_COUNT] = {
    "top_left", "top", "top_right", "right", "bottom_right", "bottom", "bottom_left", "left", "center"};
const UtfString EVENT_NAMES[GUI_EVENT_COUNT] = {"OnEnable",
                                                "OnDisable",
                                                "OnSelect",
                                                "OnDeselect",
                                                "OnNeutralActivatePositive",
                                                "OnNeutralActivateNegative",
                                                "OnActiveActivateNegative",
                                                "OnDisabledActivateNegative",
                                                "OnActiveActivatePositive",
                                                "OnEnterNeutral",
                                                "OnExitNeutral",
                                                "OnEnterNeutralSelected",
                                                "OnExitNeutralSelected",
                                                "OnEnterActive",
                                                "OnExitActive",
                                                "OnEnterActiveSelected",
                                                "OnExitActiveSelected",
                                                "OnEnterDisabled",
                                                "OnExitDisabled",
                                                "OnEnterDisabledSelected",
                                                "OnExitDisabledSelected",
                                                "OnShow",
                                                "OnHide",
                                                "invalidEvent"};
const UtfString BAR_DIRECTION_NAMES[4] = {"left", "right", "up", "down"};
const UtfString BAR_MATERIAL_TYPE_NAMES[2] = {"atlas", "single"};
const UtfString BAR_BEHAVIOR_NAMES[2] = {"clamp", "repeat"};
const UtfString NO_TEXTURE_MATERIAL_NAMES[2] = {"gui/no_texture", "gui/stencil_no_texture"};
const IdString NO_TEXTURE_MATERIALS[2] = {IdString("gui/no_texture"), IdString("gui/stencil_no_texture")};

template <size_t N>
int32_t FindName(const UtfString (&table)[N], const UtfString& name)
{
    for (size_t i = 0; i < N; ++i)
    {
        if (table[i] == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The runs of the upper-case table: first lower code point, first upper code
// point, pair count and step.
struct UpperRun
{
    uint16_t lower;
    uint16_t upper;
    uint16_t count;
    uint16_t step;
};
const UpperRun UPPER_RUNS[] = {
    {0x0061, 0x0041, 26, 1}, {0x00E0, 0x00C0, 23, 1}, {0x00F8, 0x00D8, 7, 1},  {0x00FF, 0x0178, 1, 1},
    {0x0101, 0x0100, 24, 2}, {0x0131, 0x0049, 1, 1},  {0x0133, 0x0132, 3, 2},  {0x013A, 0x0139, 8, 2},
    {0x014B, 0x014A, 23, 2}, {0x017A, 0x0179, 3, 2},  {0x0183, 0x0182, 2, 2},  {0x0188, 0x0187, 1, 1},
    {0x018C, 0x018B, 1, 1},  {0x0192, 0x0191, 1, 1},  {0x0199, 0x0198, 1, 1},  {0x01A1, 0x01A0, 3, 2},
    {0x01A8, 0x01A7, 1, 1},  {0x01AD, 0x01AC, 1, 1},  {0x01B0, 0x01AF, 1, 1},  {0x01B4, 0x01B3, 2, 2},
    {0x01B9, 0x01B8, 1, 1},  {0x01BD, 0x01BC, 1, 1},  {0x01C6, 0x01C4, 1, 1},  {0x01C9, 0x01C7, 1, 1},
    {0x01CC, 0x01CA, 1, 1},  {0x01CE, 0x01CD, 8, 2},  {0x01DF, 0x01DE, 9, 2},  {0x01F3, 0x01F1, 1, 1},
    {0x01F5, 0x01F4, 1, 1},  {0x01FB, 0x01FA, 15, 2}, {0x0253, 0x0181, 1, 1},  {0x0254, 0x0186, 1, 1},
    {0x0257, 0x018A, 1, 1},  {0x0258, 0x018E, 2, 1},  {0x025B, 0x0190, 1, 1},  {0x0260, 0x0193, 1, 1},
    {0x0263, 0x0194, 1, 1},  {0x0268, 0x0197, 1, 1},  {0x0269, 0x0196, 1, 1},  {0x026F, 0x019C, 1, 1},
    {0x0272, 0x019D, 1, 1},  {0x0275, 0x019F, 1, 1},  {0x0283, 0x01A9, 1, 1},  {0x0288, 0x01AE, 1, 1},
    {0x028A, 0x01B1, 2, 1},  {0x0292, 0x01B7, 1, 1},  {0x03AC, 0x0386, 1, 1},  {0x03AD, 0x0388, 3, 1},
    {0x03B1, 0x0391, 17, 1}, {0x03C3, 0x03A3, 9, 1},  {0x03CC, 0x038C, 1, 1},  {0x03CD, 0x038E, 2, 1},
    {0x03E3, 0x03E2, 7, 2},  {0x0430, 0x0410, 32, 1}, {0x0451, 0x0401, 12, 1}, {0x045E, 0x040E, 2, 1},
    {0x0461, 0x0460, 17, 2}, {0x0491, 0x0490, 24, 2}, {0x04C2, 0x04C1, 2, 2},  {0x04C8, 0x04C7, 1, 1},
    {0x04CC, 0x04CB, 1, 1},  {0x04D1, 0x04D0, 14, 2}, {0x04EF, 0x04EE, 4, 2},  {0x04F9, 0x04F8, 1, 1},
    {0x0561, 0x0531, 38, 1}, {0x10D0, 0x10A0, 38, 1}, {0x1E01, 0x1E00, 75, 2}, {0x1EA1, 0x1EA0, 45, 2},
    {0x1F00, 0x1F08, 8, 1},  {0x1F10, 0x1F18, 6, 1},  {0x1F20, 0x1F28, 8, 1},  {0x1F30, 0x1F38, 8, 1},
    {0x1F40, 0x1F48, 6, 1},  {0x1F51, 0x1F59, 4, 2},  {0x1F60, 0x1F68, 8, 1},  {0x1F80, 0x1F88, 8, 1},
    {0x1F90, 0x1F98, 8, 1},  {0x1FA0, 0x1FA8, 8, 1},  {0x1FB0, 0x1FB8, 2, 1},  {0x1FD0, 0x1FD8, 2, 1},
    {0x1FE0, 0x1FE8, 2, 1},  {0x24D0, 0x24B6, 26, 1}, {0xFF41, 0xFF21, 26, 1}};

struct UpperTable
{
    char16_t lower[700];
    char16_t upper[700];
    uint32_t count = 0;

    UpperTable()
    {
        for (const UpperRun& run : UPPER_RUNS)
        {
            for (uint32_t i = 0; i < run.count; ++i)
            {
                lower[count] = static_cast<char16_t>(run.lower + i * run.step);
                upper[count] = static_cast<char16_t>(run.upper + i * run.step);
                ++count;
            }
        }
    }
};
const UpperTable UPPER_TABLE;

const uint32_t NO_LINE_START[14] = {0x3001, 0x3002, 0x3041, 0x30A1, 0x30A3, 0x30A7, 0x30A9,
                                    0x3063, 0x30C3, 0x30E3, 0x3085, 0x30E5, 0x3087, 0x30E7};
} // namespace

const IdString GUI_SHADER_GLOW_ENABLED("cGlowEnabled");
const IdString GUI_SHADER_GLOW_SPREAD("cGlowSpread");
const IdString GUI_SHADER_SHADOW_SIZE("cShadowSize");

const UtfString& GuiNavInputName(GuiNavInput input)
{
    static const UtfString undefined("undefined");
    return input < GUI_NAV_INPUT_COUNT ? NAV_INPUT_NAMES[input] : undefined;
}

bool ParseGuiNavInput(const UtfString& name, GuiNavInput& out)
{
    const int32_t found = FindName(NAV_INPUT_NAMES, name);
    if (found < 0)
        return false;
    out = static_cast<GuiNavInput>(found);
    return true;
}

const UtfString& GuiNavDirectionName(GuiNavDirection direction)
{
    return NAV_DIRECTION_NAMES[direction % GUI_NAV_DIRECTION_COUNT];
}

bool ParseGuiNavDirection(const UtfString& name, GuiNavDirection& out)
{
    const int32_t found = FindName(NAV_DIRECTION_NAMES, name);
    if (found < 0)
        return false;
    out = static_cast<GuiNavDirection>(found);
    return true;
}

const UtfString& GuiButtonStateName(GuiButtonState state)
{
    for (uint32_t i = 0; i < GUI_BUTTON_STATE_COUNT; ++i)
    {
        if (state == (1u << i))
            return BUTTON_STATE_NAMES[i];
    }
    return INVALID_STATE_NAME;
}

const UtfString& GuiButtonStateNameAt(uint32_t position)
{
    return position < GUI_BUTTON_STATE_COUNT ? BUTTON_STATE_NAMES[position] : INVALID_STATE_NAME;
}

const UtfString& GuiEventName(GuiEvent event)
{
    return EVENT_NAMES[event < GUI_EVENT_COUNT ? event : GUI_EVENT_INVALID];
}

bool ParseGuiEvent(const UtfString& name, GuiEvent& out)
{
    const int32_t found = FindName(EVENT_NAMES, name);
    if (found < 0 || found == GUI_EVENT_INVALID)
        return false;
    out = static_cast<GuiEvent>(found);
    return true;
}

GuiBarDirection ParseGuiBarDirection(const UtfString& name)
{
    const int32_t found = FindName(BAR_DIRECTION_NAMES, name);
    return found < 0 ? GUI_BAR_DIRECTION_RIGHT : static_cast<GuiBarDirection>(found);
}

GuiBarMaterialType ParseGuiBarMaterialType(const UtfString& name)
{
    const int32_t found = FindName(BAR_MATERIAL_TYPE_NAMES, name);
    return found < 0 ? 0 : static_cast<GuiBarMaterialType>(found);
}

GuiBarBehavior ParseGuiBarBehavior(const UtfString& name)
{
    const int32_t found = FindName(BAR_BEHAVIOR_NAMES, name);
    return found < 0 ? 0 : static_cast<GuiBarBehavior>(found);
}

const UtfString& GuiBarDirectionName(GuiBarDirection value)
{
    return BAR_DIRECTION_NAMES[value < 4 ? value : GUI_BAR_DIRECTION_RIGHT];
}

const UtfString& GuiBarMaterialTypeName(GuiBarMaterialType value)
{
    return BAR_MATERIAL_TYPE_NAMES[value < 2 ? value : 0];
}

const UtfString& GuiBarBehaviorName(GuiBarBehavior value)
{
    return BAR_BEHAVIOR_NAMES[value < 2 ? value : 0];
}

IdString GuiNoTextureMaterial(GuiMaterialMode mode)
{
    return NO_TEXTURE_MATERIALS[mode == GUI_MATERIAL_MODE_STENCIL ? 1 : 0];
}

const UtfString& GuiNoTextureMaterialName(GuiMaterialMode mode)
{
    return NO_TEXTURE_MATERIAL_NAMES[mode == GUI_MATERIAL_MODE_STENCIL ? 1 : 0];
}

uint32_t GuiTextUpperCase(uint32_t codePoint)
{
    if (codePoint > 0xFFFF)
        return codePoint;
    for (uint32_t i = 0; i < UPPER_TABLE.count; ++i)
    {
        if (UPPER_TABLE.lower[i] == codePoint)
            return UPPER_TABLE.upper[i];
    }
    return codePoint;
}

uint32_t GuiTextUpperCaseCount()
{
    return UPPER_TABLE.count;
}

bool GuiIsNoLineStart(uint32_t codePoint)
{
    return std::find(std::begin(NO_LINE_START), std::end(NO_LINE_START), codePoint) !=
           std::end(NO_LINE_START);
}

namespace GuiUtils
{
void LogOptional(const UtfString& message, const char* source, int32_t line)
{
    if (enable_logs)
        Log(message.c_str(), source, line);
}

GuiAlignment ParseAlignment(const UtfString& name)
{
    const int32_t found = FindName(ALIGNMENT_NAMES, name);
    if (found >= 0)
        return static_cast<GuiAlignment>(found);
    LogOptional("ERROR: Unsupported alignment type: " + name, VARN_SOURCE, __LINE__);
    return 0;
}

const UtfString& AlignmentName(GuiAlignment alignment)
{
    return ALIGNMENT_NAMES[alignment < GUI_ALIGNMENT_COUNT ? alignment : 0];
}

UtfString FormatItemColor(const float* rgb)
{
    UtfString text;
    for (int32_t i = 0; i < 3; ++i)
    {
        char buffer[64];
        const std::to_chars_result result =
            std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(rgb[i] * 255.0f),
                          std::chars_format::fixed, 0);
        const size_t length = static_cast<size_t>(result.ptr - buffer);
        if (i > 0)
            text += ",";
        for (size_t pad = length; pad < 3; ++pad)
            text += " ";
        text += UtfString(buffer, length);
    }
    return text;
}

Vector<UtfString> SplitColorText(const UtfString& text)
{
    UtfString compact;
    for (char c : text)
    {
        if (c != ' ')
            compact.push_back(c);
    }
    return Tokenize(compact, ",", false);
}

bool ParseItemColor(const UtfString& text, float* rgb)
{
    const Vector<UtfString> pieces = SplitColorText(text);
    if (pieces.size() != 3)
        return false;
    for (int32_t i = 0; i < 3; ++i)
        rgb[i] = TextToFloat(pieces[i]) / 255.0f;
    return true;
}

UtfString FormatFixed6(float value)
{
    char buffer[400];
    const std::to_chars_result result = std::to_chars(
        buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return FloatToText(value);
    return UtfString(buffer, static_cast<size_t>(result.ptr - buffer));
}
} // namespace GuiUtils
} // namespace Varn
