#pragma once
// The animation data of one GUI item definition: its texture and
// transformation key frames and the named animations cut out of them. Read
// from the item block's "animations" child, shared by every item made from
// the definition, copied deeply with the definition.
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/gui/animations/GuiAnimationDef.h"

namespace Varn
{
class GuiDef;

class GuiAnimationTimelineDef : public RefCounter
{
public:
    enum FrameKind
    {
        TRANSFORMATION = 0,
        TEXTURE = 1
    };

    GuiAnimationTimelineDef() = default;
    // A deep copy: nothing is shared with other afterwards.
    GuiAnimationTimelineDef(const GuiAnimationTimelineDef& other);

    // owner gives the rest state of main frames (its scale).
    void Load(const PTree& animations, const GuiDef& owner);
    // Appends "animations" to the item block unless there is nothing to write.
    void Save(PTree& itemBlock) const;

    bool HasAnimation(const UtfString& name) const;
    // The first definition of that name and kind, or null.
    GuiAnimationDef* GetAnimation(const UtfString& name, bool texture) const;
    // The frame of that number in the kind's map, made when missing (a
    // taken number is logged); null for an unknown kind.
    SharedPtr<GuiAnimationFrame> GetOrCreateFrame(uint32_t number, int32_t kind);
    // Builds one named animation from the key frames and appends it.
    void LoadAnimation(const UtfString& name, const PTree& block);

    bool Empty() const
    {
        return m_anims.empty() && m_textureFrames.empty() && m_transformationFrames.empty();
    }

    Vector<SharedPtr<GuiAnimationDef>> m_anims;
    Map<uint32_t, SharedPtr<GuiTextureAnimFrame>> m_textureFrames;
    Map<uint32_t, SharedPtr<GuiTransformationAnimFrame>> m_transformationFrames;

private:
    void LoadTextureAnimation(const UtfString& name, const PTree& block);
    void LoadTransformationAnimation(const UtfString& name, const PTree& block);
};
} // namespace Varn
