#pragma once
// A named range of an item's transformation key frames.
#include "varn/gui/animations/GuiAnimationDef.h"

namespace Varn
{
class GuiTransformationAnimationDef : public GuiAnimationDef
{
public:
    explicit GuiTransformationAnimationDef(const UtfString& name) : GuiAnimationDef(name) {}
    // New frame objects with the same numbers and values.
    GuiTransformationAnimationDef(const GuiTransformationAnimationDef& other);

    const UtfString& GetType() const override;
    // The frame with the number (owned by the definition), made (and the end widened) when missing.
    GuiTransformationAnimFrame* CreateFrame(uint32_t number);
};
} // namespace Varn
