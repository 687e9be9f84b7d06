#include "varn/graphics/compositor/pass/CompositorPassRenderScene.h"

#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorLog.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/renderer/QueueRenderableVisitors.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreCamera.h>

namespace Varn
{
CompositorPassRenderScene::CompositorPassRenderScene(const CompositorPassRenderSceneDesc& desc)
    : CompositorPassRenderScene(desc, nullptr)
{
}

CompositorPassRenderScene::CompositorPassRenderScene(const CompositorPassRenderSceneDesc& desc,
                                                     const CompositorPassDesc* own)
    : CompositorPass(own != nullptr ? own : &m_sceneDesc), m_sceneDesc(desc)
{
}

void CompositorPassRenderScene::Setup(CompositorNode* node, CompositorRenderTarget* target)
{
    CompositorPass::Setup(node, target);
    m_visitor = new QueueForwardRenderableVisitor(UtfString());
    m_visitor->Begin(this, GetRenderContext());
}

void CompositorPassRenderScene::SetVisitor(const IntrusivePtr<QueueRenderableVisitor>& visitor)
{
    m_visitor = visitor;
    if (m_visitor && IsValid())
        m_visitor->Begin(this, GetRenderContext());
}

void CompositorPassRenderScene::SetDrawSource(const Ogre::Camera* camera)
{
    AutoParamDataSource& source = GetRenderContext()->GetAutoParamDataSource();
    source.setCurrentViewport(m_viewport);
    source.setCurrentRenderTarget(m_target != nullptr ? m_target->GetRenderTarget() : nullptr);
    source.setCurrentCamera(camera, false);
}

void CompositorPassRenderScene::Execute(const CompositorFrame* frame)
{
    RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    const UtfString cameraName = NameText(m_sceneDesc.m_camera);
    CompositorCamera* camera = frame != nullptr ? frame->FindCamera(cameraName.c_str()) : nullptr;
    if (camera == nullptr)
    {
        LogOptional("Camera " + cameraName + " could not be found.", VARN_SOURCE, __LINE__);
        return;
    }
    BindTarget(camera->GetCamera());
    AutoParamDataSource& source = context->GetAutoParamDataSource();
    const uint32_t lightCount = camera->GetLightCount();
    if (lightCount > 0)
    {
        Vector<int32_t> shadowLights;
        if (CompositorGraph* graph = m_node->GetGraph())
            graph->CollectShadowLightIndices(shadowLights);
        context->SetSceneLights(camera->GetLights(), lightCount);
        for (const int32_t index : shadowLights)
        {
            // A shadow pass may name a light the camera does not have this
            // frame: there is nothing to bind for it.
            if (index < 0 || static_cast<uint32_t>(index) >= lightCount)
                continue;
            const LightRecord* light = camera->GetLight(static_cast<uint32_t>(index));
            CompositorRenderTarget* shadowTarget = m_node->FindShadowTarget(light, cameraName);
            if (shadowTarget == nullptr)
                continue;
            if (shadowTarget->GetTextureCount() > 0)
                context->GetShadowTexture(static_cast<uint32_t>(index)) = shadowTarget->GetTexture(0);
            if (Ogre::Camera* shadowCamera = camera->FindShadowCamera(light->entityId))
                source.SetTextureProjector(shadowCamera, static_cast<size_t>(index));
        }
    }
    context->GetDevice().ResetCounters();
    BindInputs();
    SetDrawSource(camera->GetCamera());
    if (VisitorQueue* queue = frame->GetRenderQueue(m_sceneDesc.m_camera, this))
    {
        // Computed once here, so that the draws only read it.
        source.getTextureViewProjMatrix(0);
        if (m_visitor)
            m_visitor->Render(*queue);
    }
    CopyStatistics();
}
} // namespace Varn
