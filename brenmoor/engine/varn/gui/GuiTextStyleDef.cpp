#include "varn/gui/GuiTextStyleDef.h"

#include "varn/data/PTreeValues.h"
#include "varn/gui/GuiUtils.h"

namespace Varn
{
namespace
{
// The flags of a style are on only for the number 1 exactly.
bool ReadFlag(const PTree& tree, const char* key)
{
    return tree.GetInt(key, 0) == 1;
}

void ReadColor(const PTree& tree, const char* key, const char* defaultText, GuiTextStyleDef::Color& color)
{
    color = GuiTextStyleDef::ParseColor(tree.GetValue(key, defaultText));
}
} // namespace

IntrusivePtr<GuiTextStyleDef> GuiTextStyleDef::Clone(const GuiTextStyleDef& style)
{
    return IntrusivePtr<GuiTextStyleDef>(new GuiTextStyleDef(style));
}

void GuiTextStyleDef::Load(const PTree& tree)
{
    SetFont(tree.GetValue("font", "arial"));
    m_charHeight = tree.GetFloat("char_height", 20.0f);
    m_spaceSize = tree.GetFloat("space_size", 12.0f);
    m_smooth = tree.GetFloat("smooth", 32.0f);
    m_center = tree.GetFloat("center", 0.5f);
    m_colorEnabled = ReadFlag(tree, "color_enabled");
    ReadColor(tree, "color", "255,255,255", m_color);
    m_color.a = tree.GetFloat("alpha", 1.0f);
    m_shadowEnabled = ReadFlag(tree, "shadow_enabled");
    ReadColor(tree, "shadow_color", "0,0,0", m_shadowColor);
    m_shadowColor.a = tree.GetFloat("shadow_alpha", 0.0f);
    m_shadowAngle = tree.GetFloat("shadow_angle", 0.0f);
    m_shadowDistance = tree.GetFloat("shadow_distance", 0.0f);
    m_shadowSpread = tree.GetFloat("shadow_spread", 0.0f);
    m_shadowSize = tree.GetFloat("shadow_size", 0.0f);
    m_glowEnabled = ReadFlag(tree, "glow_enabled");
    ReadColor(tree, "glow_color", "0,0,0", m_glowColor);
    m_glowColor.a = tree.GetFloat("glow_alpha", 1.0f);
    m_glowSpread = tree.GetFloat("glow_spread", 0.0f);
    m_glowSize = tree.GetFloat("glow_size", 0.0f);
    m_gradientEnabled = ReadFlag(tree, "gradient_enabled");
    ReadColor(tree, "gradient_start", "0,0,0", m_gradientStart);
    ReadColor(tree, "gradient_end", "0,0,0", m_gradientEnd);
    m_strokeEnabled = ReadFlag(tree, "stroke_enabled");
    ReadColor(tree, "stroke_color", "0,0,0", m_strokeColor);
    m_strokeColor.a = tree.GetFloat("stroke_alpha", 1.0f);
    m_strokePosition = tree.GetInt("stroke_position", 0);
    m_strokeSize = tree.GetFloat("stroke_size", 0.0f);
}

void GuiTextStyleDef::Save(PTree& tree) const
{
    tree.PutValue("font", m_font.GetString());
    PutValue(tree, "char_height", m_charHeight);
    PutValue(tree, "space_size", m_spaceSize);
    PutValue(tree, "smooth", m_smooth);
    PutValue(tree, "center", m_center);
    tree.PutValue("color_enabled", m_colorEnabled ? "1" : "0");
    tree.PutValue("color", FormatColor(m_color, false));
    PutValue(tree, "alpha", m_color.a);
    tree.PutValue("shadow_enabled", m_shadowEnabled ? "1" : "0");
    tree.PutValue("shadow_color", FormatColor(m_shadowColor, false));
    PutValue(tree, "shadow_alpha", m_shadowColor.a);
    PutValue(tree, "shadow_distance", m_shadowDistance);
    PutValue(tree, "shadow_angle", m_shadowAngle);
    PutValue(tree, "shadow_spread", m_shadowSpread);
    PutValue(tree, "shadow_size", m_shadowSize);
    tree.PutValue("glow_enabled", m_glowEnabled ? "1" : "0");
    tree.PutValue("glow_color", FormatColor(m_glowColor, false));
    PutValue(tree, "glow_alpha", m_glowColor.a);
    PutValue(tree, "glow_spread", m_glowSpread);
    PutValue(tree, "glow_size", m_glowSize);
    tree.PutValue("gradient_enabled", m_gradientEnabled ? "1" : "0");
    tree.PutValue("gradient_start", FormatColor(m_gradientStart, false));
    tree.PutValue("gradient_end", FormatColor(m_gradientEnd, false));
    tree.PutValue("stroke_enabled", m_strokeEnabled ? "1" : "0");
    tree.PutValue("stroke_color", FormatColor(m_strokeColor, false));
    PutValue(tree, "stroke_alpha", m_strokeColor.a);
    PutValue(tree, "stroke_position", m_strokePosition);
    PutValue(tree, "stroke_size", m_strokeSize);
}

void GuiTextStyleDef::SetFont(const UtfString& name)
{
    m_font = IdString(name);
    // "df" searched from the second-last character: a shorter name never matches.
    const int64_t length = name.Length();
    m_distanceField = length >= 2 && name.Find("df", static_cast<UtfString::size_type>(length - 2)) >= 0;
}

void GuiTextStyleDef::ApplyShaderParameters(GuiShaderParameterSet& parameters) const
{
    parameters.SetFloatConstant(GUI_SHADER_GLOW_ENABLED, m_glowEnabled ? 1.0f : 0.0f);
    parameters.SetFloatConstant(IdString(GLOW_SIZE_ID), m_glowSize);
    parameters.SetFloatConstant(GUI_SHADER_GLOW_SPREAD, m_glowSpread);
    parameters.SetFloatConstant(IdString(SMOOTH_ID), m_smooth);
    parameters.SetFloatConstant(IdString(CENTER_ID), m_center);
    parameters.SetFloatConstant(IdString(EFFECT_PASS_ID), m_effectPass ? 1.0f : 0.0f);
    parameters.SetFloatConstant(GUI_SHADER_SHADOW_SIZE, m_shadowSize);
}

GuiTextStyleDef::Color GuiTextStyleDef::ParseColor(const UtfString& text)
{
    const Vector<UtfString> pieces = GuiUtils::SplitColorText(text);
    Color color = {0.0f, 0.0f, 0.0f, 0.0f};
    if (pieces.size() != 3 && pieces.size() != 4)
        return color;
    color.r = static_cast<float>(TextToInt(pieces[0])) / 255.0f;
    color.g = static_cast<float>(TextToInt(pieces[1])) / 255.0f;
    color.b = static_cast<float>(TextToInt(pieces[2])) / 255.0f;
    color.a = pieces.size() == 4 ? static_cast<float>(TextToInt(pieces[3])) / 255.0f : 1.0f;
    return color;
}

UtfString GuiTextStyleDef::FormatColor(const Color& color, bool withAlpha)
{
    const float components[4] = {color.r, color.g, color.b, color.a};
    UtfString text;
    for (int32_t i = 0; i < (withAlpha ? 4 : 3); ++i)
    {
        if (i > 0)
            text += ",";
        // Toward zero, kept within the 32-bit range so that a stray value
        // cannot make the conversion undefined.
        const float scaled = components[i] * 255.0f;
        int32_t whole = 0;
        if (scaled >= 2147483520.0f)
            whole = INT32_MAX;
        else if (scaled <= -2147483648.0f)
            whole = INT32_MIN;
        else if (scaled == scaled)
            whole = static_cast<int32_t>(scaled);
        text += UtfString::FromInt(whole);
    }
    return text;
}
} // namespace Varn
