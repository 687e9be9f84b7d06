#pragma once
// The game's temporal anti-aliasing ("anti_aliasing" passes while
// "r_anti_aliasing" is "txaa"): each frame blends the scene colour of input
// 0 with the previous result, found through per-pixel motion, and keeps the
// result for the next frame. The current picture is read a different
// fraction of a pixel off each frame, so that still edges soften as frames
// add up; the previous result is clamped to the colours around the pixel
// before it is blended in, so that what moved leaves no trail.
//
// The pass adds two targets to its node, of its output's size:
// "TXAAMotionVectors" (PF_FLOAT16_GR, the motion from the depth and the
// camera's view-projection of this and the previous frame) and
// "TXAAFeedbackTarget" (the output's format, a copy of the output). The
// depth comes from the pass's input 1 when it names one, else from the
// output's own depth surface; without either the motion is zero.
//
// Numbers, read from the block "txaa" and console commands of the same
// names: "txaa.motion_limit" (16 pixels), "txaa.motion_offset_x" and
// "txaa.motion_offset_y" (0; pixels added to every motion),
// "txaa.feedback_weight" (0.75, the previous result's share) and
// "txaa.feedback_clipped_weight" (0.75, its share where it was clamped).
//
// The first frame has no previous result: the input is copied through. When
// the programs do not build (logged once) the input is copied through
// every frame.
#include "tarvik/graphics/compositor/PassParameters.h"
#include "tarvik/graphics/compositor/PassQuadStep.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"

#include <OgreMatrix4.h>

namespace Tarvik
{
class GFSDK_TXAAPass : public Varn::CompositorPass
{
public:
    enum Parameter
    {
        MOTION_LIMIT,
        MOTION_OFFSET_X,
        MOTION_OFFSET_Y,
        FEEDBACK_WEIGHT,
        FEEDBACK_CLIPPED_WEIGHT,
        PARAMETER_COUNT
    };

    explicit GFSDK_TXAAPass(const Varn::CompositorPassCustomDesc& desc);
    ~GFSDK_TXAAPass() override;

    void Execute(const Varn::CompositorFrame* frame) override;
    void CreateViewport() override;
    void Setup(Varn::CompositorNode* node, Varn::CompositorRenderTarget* target) override;

    float GetParameter(Parameter which) const { return m_params[which].Get(); }
    const Varn::UtfString& GetCameraName() const noexcept { return m_cameraName; }
    const PassParameterCommands& GetCommands() const noexcept { return m_commandIds; }
    uint64_t GetFrameCount() const noexcept { return m_frameCount; }
    const Ogre::Matrix4& GetPreviousViewProjection() const noexcept { return m_previousViewProjection; }
    Varn::CompositorRenderTarget* GetFeedbackTarget() const noexcept { return m_feedbackTarget; }
    Varn::CompositorRenderTarget* GetMotionVectorsTarget() const noexcept { return m_motionVectorsTarget; }

    static constexpr const char* MOTION_TARGET = "TXAAMotionVectors";
    static constexpr const char* FEEDBACK_TARGET = "TXAAFeedbackTarget";

private:
    uint64_t m_frameCount = 0;
    Varn::UtfString m_cameraName = "camera_0";
    Ogre::Matrix4 m_previousViewProjection = Ogre::Matrix4::IDENTITY;
    PassParameter m_params[PARAMETER_COUNT];
    Varn::CompositorRenderTarget* m_output = nullptr;
    Varn::CompositorRenderTarget* m_feedbackTarget = nullptr;
    Varn::CompositorRenderTarget* m_motionVectorsTarget = nullptr;
    Varn::CompositorPassCustomDesc m_desc;
    PassParameterCommands m_commandIds;
    bool m_hasDepth = false;
    PassQuadStep m_motion;
    PassQuadStep m_resolve;
    PassQuadStep m_copyInput;
    PassQuadStep m_keepOutput;
};
} // namespace Tarvik
