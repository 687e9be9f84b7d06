#pragma once
// A text style: the font, the character height and space width, the fill
// (a colour or a vertical gradient), the shadow, glow and stroke effects and
// the settings of the distance-field text shader. Styles are registered by
// name in the GUI database from "gui/styles.kvp", or owned by a text
// definition that describes its style inline. Shared by reference count; a
// style must not change once a render batch refers to it.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/data/PTree.h"

#include <cstdint>

namespace Varn
{
// Where a style's shader constants go: the parameter set of the renderable
// that draws a text batch.
class GuiShaderParameterSet
{
public:
    virtual ~GuiShaderParameterSet() = default;
    virtual void SetFloatConstant(IdString name, float value) = 0;
};

class GuiTextStyleDef : public RefCounter
{
public:
    struct Color
    {
        float r, g, b, a;
    };

    // The ids of the shader constants that are not addressed by name.
    static constexpr uint32_t GLOW_SIZE_ID = 0x38D3C8E6;
    static constexpr uint32_t SMOOTH_ID = 0x553EE99C;
    static constexpr uint32_t CENTER_ID = 0x05B010F7;
    static constexpr uint32_t EFFECT_PASS_ID = 0x5A791733;

    GuiTextStyleDef() = default;
    GuiTextStyleDef(const GuiTextStyleDef& other) = default;

    static IntrusivePtr<GuiTextStyleDef> Clone(const GuiTextStyleDef& style);

    // Reads every key, each with its default when absent. Never fails.
    void Load(const PTree& tree);
    void Save(PTree& tree) const;
    // Also marks a font whose name ends with "df" as a distance-field font.
    void SetFont(const UtfString& name);
    // Sets the seven float constants of the text shader.
    void ApplyShaderParameters(GuiShaderParameterSet& parameters) const;

    // Blanks removed, split at ","; three numbers give an opaque colour,
    // four one with alpha (each 0-255, read as by atoi); any other count
    // gives (0, 0, 0, 0).
    static Color ParseColor(const UtfString& text);
    // Each component times 255, the fraction dropped, joined by ",".
    static UtfString FormatColor(const Color& color, bool withAlpha);

    bool m_effectPass = false;
    bool m_glowEnabled = false;
    float m_glowSize = 1.0f;
    float m_glowSpread = 1.0f;
    float m_smooth = 32.0f;
    float m_center = 0.5f;
    float m_shadowSize = 1.0f;
    Color m_glowColor = {0.0f, 0.0f, 0.0f, 1.0f};
    IdString m_font;
    float m_charHeight = 20.0f;
    float m_spaceSize = 12.0f;
    bool m_shadowEnabled = false;
    Color m_shadowColor = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_shadowAngle = 0.0f;
    float m_shadowDistance = 1.0f;
    float m_shadowSpread = 1.0f;
    bool m_colorEnabled = true;
    Color m_color = {1.0f, 1.0f, 1.0f, 1.0f};
    bool m_gradientEnabled = false;
    Color m_gradientStart = {0.0f, 0.0f, 0.0f, 1.0f};
    Color m_gradientEnd = {0.0f, 0.0f, 0.0f, 1.0f};
    bool m_strokeEnabled = false;
    Color m_strokeColor = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t m_strokePosition = 140;
    float m_strokeSize = 1.0f;
    bool m_distanceField = false;
};
} // namespace Varn
