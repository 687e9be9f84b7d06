#pragma once
// A named range of an item's texture key frames.
#include "varn/gui/animations/GuiAnimationDef.h"

namespace Varn
{
class GuiTextureAnimationDef : public GuiAnimationDef
{
public:
    explicit GuiTextureAnimationDef(const UtfString& name) : GuiAnimationDef(name) {}
    // New frame objects with the same numbers and indices.
    GuiTextureAnimationDef(const GuiTextureAnimationDef& other);

    const UtfString& GetType() const override;
    // The frame with the number (owned by the definition), made (and the end widened) when missing.
    GuiTextureAnimFrame* CreateFrame(uint32_t number);
    // Null, after a log line, when there is none.
    GuiTextureAnimFrame* GetFrame(uint32_t number) const;
};
} // namespace Varn
