#include "tarvik/graphics/compositor/GFSDK_HBAOPass.h"

#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreCamera.h>
#include <OgreMatrix4.h>
#include <OgreVector.h>

namespace Tarvik
{
namespace
{
struct HbaoParameterRow
{
    const char* path;
    float defaultValue;
};

constexpr HbaoParameterRow HBAO_PARAMETERS[GFSDK_HBAOPass::PARAMETER_COUNT] = {
    {"hbaop.radius", 2.0f},   {"hbaop.bias", 0.1f},        {"hbaop.exponent", 2.0f},
    {"hbaop.sharpness", 4.0f}, {"hbaop.small_scale", 0.2f}, {"hbaop.large_scale", 2.0f},
};

// View units a metre of the radius stands for.
constexpr float HBAO_METRES_TO_VIEW = 2.0f;
} // namespace

GFSDK_HBAOPass::GFSDK_HBAOPass(const Varn::CompositorPassCustomDesc& desc) : CompositorPass(&m_desc), m_desc(desc)
{
    for (int32_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        m_params[i].Set(ReadPassParameter(m_desc.m_properties, HBAO_PARAMETERS[i].path,
                                          HBAO_PARAMETERS[i].defaultValue));
        m_commandIds.AddValue(HBAO_PARAMETERS[i].path, m_params[i]);
    }
    // A script without the camera is a data fault, not the program's: it is
    // logged and the pass looks through "camera_0".
    if (!m_desc.m_properties.TryGetValue("camera", m_cameraName, Varn::UtfString("camera_0")))
        Varn::Log("GFSDK_HBAOPass requires `camera` to be provided in pass description!", VARN_SOURCE, __LINE__);
}

GFSDK_HBAOPass::~GFSDK_HBAOPass() = default;

void GFSDK_HBAOPass::Setup(Varn::CompositorNode* node, Varn::CompositorRenderTarget* target)
{
    CompositorPass::Setup(node, target);
    if (node == nullptr || target == nullptr || m_rawTarget != nullptr)
        return;
    const Varn::CompositorRenderTargetDesc& outputDesc = target->GetDesc();
    Varn::CompositorRenderTargetDesc raw(RAW_TARGET, outputDesc.m_width, outputDesc.m_height, 0);
    raw.AddTexture(RAW_TARGET, Ogre::PF_FLOAT16_GR);
    if (outputDesc.m_final || outputDesc.m_width <= 0.0f || outputDesc.m_height <= 0.0f)
    {
        raw.m_width = 1.0f;
        raw.m_height = 1.0f;
    }
    m_rawTarget = node->GetOwnTarget(node->AddTarget(raw)).get();
}

void GFSDK_HBAOPass::CreateViewport()
{
    CompositorPass::CreateViewport();
    if (m_node == nullptr || m_target == nullptr || m_rawTarget == nullptr || m_stepsReady)
        return;
    m_stepsReady = true;
    // The depth surface of input 0 (the pass's own input 0 when it names one,
    // else the node's first input), known once the graph is wired.
    Varn::IdString inputName;
    const auto input = m_desc.m_inputs.find(0);
    if (input != m_desc.m_inputs.end())
        inputName = input->second.name;
    else
        inputName = m_node->FindTargetName(0, 1);
    Varn::IntrusivePtr<Varn::CompositorRenderTarget> source = m_node->GetRenderTarget(inputName);
    const int32_t depth = source ? FindDepthSurface(*source) : -1;
    if (depth < 0)
    {
        Varn::Log("GFSDK_HBAOPass: input 0 has no depth surface; the pass draws nothing", VARN_SOURCE, __LINE__);
        return;
    }
    Varn::Map<uint32_t, Varn::CompositorPassDesc::Input> depthInput;
    depthInput[0] = Varn::CompositorPassDesc::Input{inputName, static_cast<uint32_t>(depth)};
    m_occlusion.Setup("compositor/hbao", m_desc.m_viewport, depthInput, m_node, m_rawTarget);
    Varn::Map<uint32_t, Varn::CompositorPassDesc::Input> rawInput;
    rawInput[0] = Varn::CompositorPassDesc::Input{Varn::IdString(RAW_TARGET), 0};
    m_blur.Setup("compositor/hbao_blur", m_desc.m_viewport, rawInput, m_node, m_target);
    m_occlusion.CreateViewport();
    m_blur.CreateViewport();
}

void GFSDK_HBAOPass::GetInputViewport(uint32_t width, uint32_t height, uint32_t out[4]) const
{
    out[0] = static_cast<uint32_t>(m_desc.m_viewport[0] * static_cast<float>(width));
    out[1] = static_cast<uint32_t>(m_desc.m_viewport[1] * static_cast<float>(height));
    out[2] = static_cast<uint32_t>(static_cast<float>(width) * m_desc.m_viewport[2]);
    out[3] = static_cast<uint32_t>(static_cast<float>(height) * m_desc.m_viewport[3]);
}

void GFSDK_HBAOPass::Execute(const Varn::CompositorFrame* frame)
{
    if (frame == nullptr || m_rawTarget == nullptr)
        return;
    const Varn::CompositorCamera* camera = frame->FindCamera(m_cameraName.c_str());
    if (camera == nullptr || camera->GetCamera() == nullptr)
        return;
    if (!m_occlusion.IsUsable("GFSDK_HBAOPass") || !m_blur.IsUsable("GFSDK_HBAOPass"))
        return;
    Varn::RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    PassStateBlock state(context);

    const Ogre::Matrix4& p = camera->GetCamera()->getProjectionMatrixWithRSDepth();
    // x and y scales of the projection, and the two numbers that turn a
    // depth-buffer value back into a distance along the view axis.
    m_occlusion.SetVector("projection", Ogre::Vector4(p[0][0], p[1][1], p[2][2], p[2][3]));
    m_occlusion.SetFloat("radius", m_params[RADIUS].Get() * HBAO_METRES_TO_VIEW);
    m_occlusion.SetFloat("bias", m_params[BIAS].Get());
    m_occlusion.SetFloat("exponent", m_params[EXPONENT].Get());
    m_occlusion.SetVector("scales", Ogre::Vector4(m_params[SMALL_SCALE].Get(), m_params[LARGE_SCALE].Get(), 0, 0));
    m_blur.SetFloat("sharpness", m_params[SHARPNESS].Get());
    m_occlusion.Execute(frame);
    m_blur.Execute(frame);
    ++m_drawCount;
}
} // namespace Tarvik
