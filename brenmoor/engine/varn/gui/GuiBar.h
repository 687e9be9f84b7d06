#pragma once
// Images that show quantities: a straight bar split into segments whose
// lengths follow a list of values, each segment drawn from its own strip of
// the texture; and a circle bar, a rectangle filled clockwise from twelve
// o'clock up to a fraction of a turn, whose texture holds the filled look in
// its upper half and the empty look in its lower half.
#include "varn/container/Vector.h"
#include "varn/gui/GuiImage.h"

namespace Varn
{
class GuiBar : public GuiImage
{
public:
    // More segments than 16-bit indices can address in one batch.
    static constexpr size_t MAX_SEGMENTS = 16384;

    GuiBar(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiBar(const GuiBar& other) = default;

    GuiItemPtr Clone() const override;
    // The natural size, always true.
    bool GetContentSize(Math::Vector2<float>& size) const override;
    // One quad a segment, in white; the alpha reaches the vertices through
    // ApplyAlpha only. A bar without values, or whose values do not make a
    // finite share each (a sum of 0), draws nothing.
    void RebuildGeometry() override;

    // The values of a text of numbers split at every single space.
    void SetData(const UtfString& data);
    // Rebuilds unless the values are the ones the bar shows already.
    void SetValues(const Vector<float>& values);
    // The texture size, its cross axis divided among the segments (atlas)
    // and its main axis times the sum (repeat).
    Math::Vector2<float> GetBarSize() const;

    const Vector<float>& GetValues() const { return m_values; }
    float GetTotal() const { return m_total; }

    GuiBarDirection m_direction;
    GuiBarMaterialType m_materialType;
    GuiBarBehavior m_behavior;

private:
    bool IsHorizontal() const;
    // The sum as it scales sizes and texture coordinates: 0 when it is not finite.
    float UsableTotal() const;

    float m_total = 0.0f;
    Vector<float> m_values;
};

class GuiCircleBar : public GuiImage
{
public:
    GuiCircleBar(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiCircleBar(const GuiCircleBar& other) = default;

    GuiItemPtr Clone() const override;
    // The texture size with the height halved, always true.
    bool GetContentSize(Math::Vector2<float>& size) const override;
    // Nothing while the material is not loaded.
    void RebuildGeometry() override;

    // Stored as given; clamped to 0 ... 1 when the geometry is built.
    void SetAngle(float angle);
    float GetAngle() const { return m_angle; }

private:
    float m_angle;
};
} // namespace Varn
