#pragma once
// Steps an image through the frames of its material's texture animation.
#include "varn/container/Vector.h"
#include "varn/gui/animations/GuiAnimationsSystem.h"

namespace Varn
{
class GuiImage;

class GuiTextureAnimation : public GuiAnimation
{
public:
    // An item that is not an image, or whose material has no frames to step
    // through, is logged; the animation then changes nothing.
    GuiTextureAnimation(const GuiAnimationDef& definition, GuiItem* item, GuiAnimationsSystem* system,
                        const GuiAnimationPlayParams& params);

    int32_t Update(float dt) override;
    void Reset() override;
    void ApplyEnd() override;

    const Vector<GuiScalarAnimSegment>& GetSegments() const { return m_segments; }

private:
    // The image, while the animation still has its item.
    GuiImage* Image() const;
    void ShowFrame(float index) const;

    uint32_t m_cursor = 0;
    uint32_t m_startFrame = 0;
    Vector<GuiScalarAnimSegment> m_segments;
};
} // namespace Varn
