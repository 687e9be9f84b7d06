#include "varn/graphics/compositor/pass/CompositorPassShadow.h"

#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/compositor/CompositorLog.h"
#include "varn/graphics/renderer/QueueRenderableVisitors.h"
#include "varn/graphics/renderer/RenderContext.h"

namespace Varn
{
CompositorPassShadow::CompositorPassShadow(const CompositorPassShadowDesc& desc)
    : CompositorPassRenderScene(desc, &m_shadowDesc), m_shadowDesc(desc)
{
}

void CompositorPassShadow::Setup(CompositorNode* node, CompositorRenderTarget* target)
{
    CompositorPass::Setup(node, target);
    IntrusivePtr<QueueShadowRenderableVisitor> visitor(new QueueShadowRenderableVisitor());
    visitor->Begin(this, m_shadowDesc.m_constBias, m_shadowDesc.m_slopeBias, GetRenderContext());
    m_visitor = visitor;
}

void CompositorPassShadow::Execute(const CompositorFrame* frame)
{
    RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    const CompositorCamera* parent =
        frame != nullptr ? frame->FindCamera(m_shadowDesc.m_parentCamera.c_str()) : nullptr;
    if (parent == nullptr)
    {
        LogOptional("Camera " + m_shadowDesc.m_parentCamera + " could not be found.", VARN_SOURCE, __LINE__);
        return;
    }
    Ogre::Camera* shadowCamera = parent->GetShadowCamera(m_shadowDesc.m_lightIndex);
    if (shadowCamera == nullptr)
        return;
    context->GetDevice().ResetCounters();
    BindTarget(shadowCamera);
    BindInputs();
    VisitorQueue* queue = frame->GetRenderQueue(m_shadowDesc.m_camera, this);
    SetDrawSource(shadowCamera);
    if (queue != nullptr && m_visitor)
        m_visitor->Render(*queue);
    CopyStatistics();
}
} // namespace Varn
