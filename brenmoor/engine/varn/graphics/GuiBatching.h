#pragma once
// What the GUI's two drawing paths share (the scene-manager pass that draws
// menus and the compositor's GUI renderable injector): an item's transform
// between two GUI states, the opacity its parent adds, when a draw record
// starts a new batch, and the uniforms of a text style's constants.
#include "varn/IdString.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/math/Matrix3.h"

#include <cstdint>

namespace Varn
{
class GuiTextStyleDef;

namespace GuiBatching
{
// The item's node in the state's buffer, or -1 when it has none there.
int16_t ItemNode(const GuiSceneState& state, const GuiItemRecord& item);
// The item's world transform in newer, taken t of the way from its
// transform in older: newer's own when older is null, the item asks not to
// be blended, or it has no node in older. The item must have a node in
// newer (ItemNode).
Math::Matrix3 BlendItemTransform(const GuiSceneState* older, const GuiSceneState& newer,
                                 const GuiItemRecord& item, float t);
// What multiplies the alpha of the item's vertices: they carry the item's
// own opacity already, so this is the world opacity of its parent node.
float ItemOpacity(const GuiSceneState& state, const GuiItemRecord& item);

// The pass, primitive type, texture frame and text style that one batch
// shares; a draw record that differs in any starts a new batch.
struct BatchKey
{
    GuiPassHandle pass = nullptr;
    int32_t primitiveType = -1;
    int32_t frame = -1;
    const GuiTextStyleDef* textStyle = nullptr;

    bool Matches(const GuiRenderRecord& record) const noexcept
    {
        return record.m_pass == pass && record.m_primitiveType == primitiveType && record.m_frame == frame &&
               record.m_textStyle.get() == textStyle;
    }
    void Take(const GuiRenderRecord& record) noexcept
    {
        pass = record.m_pass;
        primitiveType = record.m_primitiveType;
        frame = record.m_frame;
        textStyle = record.m_textStyle.get();
    }
};

// The text program's uniform of a text style's constant (named ones by their
// name, the others by the ids the styles use); null for any other id.
const char* TextUniformName(IdString constant);
} // namespace GuiBatching
} // namespace Varn
