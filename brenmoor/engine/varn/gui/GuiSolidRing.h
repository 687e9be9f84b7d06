#pragma once
// An untextured ring in flat colour, centred on (radius, radius): a disc for
// an inner radius of 0, an outline when the inner radius nears the outer one.
#include "varn/gui/GuiItemNoTexture.h"

namespace Varn
{
class GuiSolidRing : public GuiItemNoTexture
{
public:
    // The ring is divided into this many quads.
    static constexpr uint32_t STEPS = 48;

    GuiSolidRing(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiSolidRing(const GuiSolidRing& other) = default;

    GuiItemPtr Clone() const override;
    // (2R, 2R), always true.
    bool GetContentSize(Math::Vector2<float>& size) const override;
    // 188 vertices and 48 quads; the last quad joins the first without
    // vertices of its own. A radius that is not a finite number draws as 0.
    void RebuildGeometry() override;

    void SetRadius(float radius);
    void SetInnerRadius(float radius);
    float GetRadius() const { return m_radius; }
    float GetInnerRadius() const { return m_innerRadius; }

private:
    float m_radius = 1.0f;
    float m_innerRadius = 0.0f;
};
} // namespace Varn
