#pragma once
// Moves, scales, rotates and fades an item through its animation offset,
// scale, rotation and alpha.
#include "varn/container/Vector.h"
#include "varn/gui/animations/GuiAnimationDef.h"
#include "varn/gui/animations/GuiAnimationsSystem.h"

namespace Varn
{
class GuiTransformationAnimation : public GuiAnimation
{
public:
    // Builds the segments and puts the values of the starting time on the
    // item at once.
    GuiTransformationAnimation(const GuiAnimationDef& definition, GuiItem* item, GuiAnimationsSystem* system,
                               const GuiAnimationPlayParams& params);

    int32_t Update(float dt) override;
    void Reset() override;
    void ApplyEnd() override;

    const Vector<GuiVectorAnimSegment>& GetOffsetSegments() const { return m_offsetSegments; }
    const Vector<GuiVectorAnimSegment>& GetScaleSegments() const { return m_scaleSegments; }
    const Vector<GuiScalarAnimSegment>& GetRotationSegments() const { return m_rotationSegments; }
    const Vector<GuiScalarAnimSegment>& GetAlphaSegments() const { return m_alphaSegments; }

private:
    void BuildSegments(const GuiAnimationDef& definition);
    // The segment of the channel at the elapsed time, advancing its cursor;
    // null when the channel has nothing to write now.
    template <class Segment>
    const Segment* Current(const Vector<Segment>& segments, uint32_t& cursor) const;
    // Writes the channels at the elapsed time; true when alpha changed.
    bool ApplyChannels();

    Vector<GuiVectorAnimSegment> m_offsetSegments;
    Vector<GuiVectorAnimSegment> m_scaleSegments;
    Vector<GuiScalarAnimSegment> m_rotationSegments;
    Vector<GuiScalarAnimSegment> m_alphaSegments;
    uint32_t m_offsetCursor = 0;
    uint32_t m_scaleCursor = 0;
    uint32_t m_rotationCursor = 0;
    uint32_t m_alphaCursor = 0;
    GuiTransformationAnimFrame m_base{GUI_SCRATCH_FRAME};
};
} // namespace Varn
