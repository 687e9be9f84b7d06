#include "tarvik/graphics/compositor/GFSDK_TXAAPass.h"

#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreCamera.h>
#include <OgreVector.h>

namespace Tarvik
{
namespace
{
struct TxaaParameterRow
{
    const char* path;
    float defaultValue;
};

constexpr TxaaParameterRow TXAA_PARAMETERS[GFSDK_TXAAPass::PARAMETER_COUNT] = {
    {"txaa.motion_limit", 16.0f},         {"txaa.motion_offset_x", 0.0f},
    {"txaa.motion_offset_y", 0.0f},       {"txaa.feedback_weight", 0.75f},
    {"txaa.feedback_clipped_weight", 0.75f},
};

// Where the current picture is read each frame, in pixels off the pixel
// centre: the first eight points of the Halton sequences of bases 2 and 3.
constexpr float TXAA_JITTER[8][2] = {
    {0.0f, -0.1666667f},        {-0.25f, 0.1666667f},  {0.25f, -0.3888889f},   {-0.375f, -0.0555556f},
    {0.125f, 0.2777778f},       {-0.125f, -0.2777778f}, {0.375f, 0.0555556f},  {-0.4375f, 0.3888889f},
};
} // namespace

GFSDK_TXAAPass::GFSDK_TXAAPass(const Varn::CompositorPassCustomDesc& desc) : CompositorPass(&m_desc), m_desc(desc)
{
    // A script without the camera is a data fault, not the program's: it is
    // logged and the pass looks through "camera_0".
    if (!m_desc.m_properties.TryGetValue("camera", m_cameraName, Varn::UtfString("camera_0")))
        Varn::Log("GFSDK_TXAAPass requires `camera` to be provided in pass description!", VARN_SOURCE, __LINE__);
    for (int32_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        m_params[i].Set(ReadPassParameter(m_desc.m_properties, TXAA_PARAMETERS[i].path,
                                          TXAA_PARAMETERS[i].defaultValue));
        m_commandIds.AddValue(TXAA_PARAMETERS[i].path, m_params[i]);
    }
}

GFSDK_TXAAPass::~GFSDK_TXAAPass() = default;

void GFSDK_TXAAPass::Setup(Varn::CompositorNode* node, Varn::CompositorRenderTarget* target)
{
    CompositorPass::Setup(node, target);
    if (node == nullptr || target == nullptr || m_output != nullptr)
        return;
    const auto colour = m_desc.m_inputs.find(0);
    if (colour == m_desc.m_inputs.end())
    {
        // Nothing to resolve: the pass stays out of the frame.
        Varn::Log("GFSDK_TXAAPass needs an input 0 (the scene colour); the pass draws nothing", VARN_SOURCE,
                  __LINE__);
        return;
    }
    const Varn::CompositorRenderTargetDesc& outputDesc = target->GetDesc();
    const int32_t format =
        outputDesc.GetTextureCount() > 0 ? outputDesc.GetTexture(0).format : static_cast<int32_t>(Ogre::PF_A8R8G8B8);
    float width = outputDesc.m_width;
    float height = outputDesc.m_height;
    if (outputDesc.m_final || width <= 0.0f || height <= 0.0f)
    {
        width = 1.0f;
        height = 1.0f;
    }
    m_output = target;
    m_motionVectorsTarget = node->GetOwnTarget(node->AddTarget(Varn::CompositorRenderTargetDesc(
                                                   MOTION_TARGET, width, height, MOTION_TARGET, Ogre::PF_FLOAT16_GR)))
                                .get();
    m_feedbackTarget = node->GetOwnTarget(node->AddTarget(Varn::CompositorRenderTargetDesc(
                                              FEEDBACK_TARGET, width, height, FEEDBACK_TARGET, format)))
                           .get();

    // The depth the motion is computed from.
    Varn::Map<uint32_t, Varn::CompositorPassDesc::Input> depthInput;
    const auto depth = m_desc.m_inputs.find(1);
    if (depth != m_desc.m_inputs.end())
    {
        depthInput[0] = depth->second;
    }
    else if (!outputDesc.m_final)
    {
        const int32_t surface = FindDepthSurface(*target);
        if (surface >= 0)
            depthInput[0] = Varn::CompositorPassDesc::Input{Varn::IdString(outputDesc.m_name), uint32_t(surface)};
    }
    m_hasDepth = !depthInput.empty();
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (m_hasDepth)
        m_motion.Setup("compositor/txaa_motion", whole, depthInput, node, m_motionVectorsTarget);

    Varn::Map<uint32_t, Varn::CompositorPassDesc::Input> resolveInputs;
    resolveInputs[0] = colour->second;
    resolveInputs[1] = Varn::CompositorPassDesc::Input{Varn::IdString(FEEDBACK_TARGET), 0};
    resolveInputs[2] = Varn::CompositorPassDesc::Input{Varn::IdString(MOTION_TARGET), 0};
    m_resolve.Setup("compositor/txaa_resolve", m_desc.m_viewport, resolveInputs, node, target);

    Varn::Map<uint32_t, Varn::CompositorPassDesc::Input> copyInput;
    copyInput[0] = colour->second;
    m_copyInput.Setup("compositor/blit", m_desc.m_viewport, copyInput, node, target);
    if (!outputDesc.m_final)
    {
        Varn::Map<uint32_t, Varn::CompositorPassDesc::Input> outputInput;
        outputInput[0] = Varn::CompositorPassDesc::Input{Varn::IdString(outputDesc.m_name), 0};
        m_keepOutput.Setup("compositor/blit", whole, outputInput, node, m_feedbackTarget);
    }
}

void GFSDK_TXAAPass::CreateViewport()
{
    CompositorPass::CreateViewport();
    m_motion.CreateViewport();
    m_resolve.CreateViewport();
    m_copyInput.CreateViewport();
    m_keepOutput.CreateViewport();
}

void GFSDK_TXAAPass::Execute(const Varn::CompositorFrame* frame)
{
    if (frame == nullptr || m_output == nullptr)
        return;
    const Varn::CompositorCamera* camera = frame->FindCamera(m_cameraName.c_str());
    if (camera == nullptr || camera->GetCamera() == nullptr)
        return;
    Varn::RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    PassStateBlock state(context);
    const Ogre::Camera& view = *camera->GetCamera();
    const Ogre::Matrix4 current = view.getProjectionMatrixWithRSDepth() * Ogre::Matrix4(view.getViewMatrix());

    const bool resolve = m_frameCount > 0 && m_resolve.IsUsable("GFSDK_TXAAPass") &&
                         (!m_hasDepth || m_motion.IsUsable("GFSDK_TXAAPass"));
    if (resolve)
    {
        if (m_hasDepth)
        {
            m_motion.SetMatrix("inverseCurrent", current.inverse());
            m_motion.SetMatrix("previous", m_previousViewProjection);
            m_motion.Execute(frame);
        }
        const float* jitter = TXAA_JITTER[m_frameCount % 8];
        m_resolve.SetVector("jitter", Ogre::Vector4(jitter[0], jitter[1], 0.0f, 0.0f));
        m_resolve.SetVector("feedback", Ogre::Vector4(m_params[FEEDBACK_WEIGHT].Get(),
                                                      m_params[FEEDBACK_CLIPPED_WEIGHT].Get(), 0.0f, 0.0f));
        m_resolve.SetVector("motion", Ogre::Vector4(m_params[MOTION_OFFSET_X].Get(),
                                                    m_params[MOTION_OFFSET_Y].Get(),
                                                    m_params[MOTION_LIMIT].Get(), m_hasDepth ? 1.0f : 0.0f));
        m_resolve.Execute(frame);
    }
    else
    {
        // No previous result yet (or no resolve): the picture as it is.
        m_copyInput.Execute(frame);
    }
    m_keepOutput.Execute(frame);
    m_previousViewProjection = current;
    ++m_frameCount;
}
} // namespace Tarvik
