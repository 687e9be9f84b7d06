#include "varn/graphics/compositor/EngineBuildingBlocksFactory.h"

#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPassClear.h"
#include "varn/graphics/compositor/pass/CompositorPassCompute.h"
#include "varn/graphics/compositor/pass/CompositorPassDeferredLights.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"
#include "varn/graphics/compositor/pass/CompositorPassRenderGui.h"
#include "varn/graphics/compositor/pass/CompositorPassRenderScene.h"
#include "varn/graphics/compositor/pass/CompositorPassShadow.h"
#include "varn/graphics/renderer/QueueRenderableVisitors.h"

namespace Varn
{
IntrusivePtr<CompositorPass> EngineBuildingBlocksFactory::CreatePass(const CompositorPassDesc& desc)
{
    switch (desc.m_type)
    {
    case CLEAR:
        return new CompositorPassClear(static_cast<const CompositorPassClearDesc&>(desc));
    case QUAD:
        return new CompositorPassQuad(static_cast<const CompositorPassQuadDesc&>(desc));
    case COMPUTE:
        return new CompositorPassCompute(static_cast<const CompositorPassComputeDesc&>(desc));
    case RENDER_SCENE:
        return new CompositorPassRenderScene(static_cast<const CompositorPassRenderSceneDesc&>(desc));
    case RENDER_SHADOW:
        return new CompositorPassShadow(static_cast<const CompositorPassShadowDesc&>(desc));
    case RENDER_GUI:
        return new CompositorPassRenderGui(static_cast<const CompositorPassRenderGuiDesc&>(desc));
    case DEFERRED_LIGHTS:
        return new CompositorPassDeferredLights(static_cast<const CompositorPassDeferredLightsDesc&>(desc));
    case CUSTOM:
    default:
        return nullptr;
    }
}

IntrusivePtr<QueueRenderableVisitor>
EngineBuildingBlocksFactory::CreateVisitor(const CompositorPassRenderSceneDesc& desc, const UtfString& name)
{
    if (name.empty())
        return new QueueForwardRenderableVisitor(desc.m_material);
    if (name == "gbuffer_visitor")
        return new QueueGBufferRenderableVisitor(0);
    if (name == "gbuffer_equal_visitor")
        return new QueueGBufferRenderableVisitor(1);
    if (name == "gbuffer_stencil_visitor")
        return new QueueGBufferRenderableVisitor(2);
    if (name == "depth_visitor")
        return new QueueShadowRenderableVisitor();
    if (name == "outline_visitor")
        return new QueueOutlineRenderableVisitor();
    return nullptr;
}

IntrusivePtr<QueueRenderableVisitor>
EngineBuildingBlocksFactory::CreateShadowVisitor(const CompositorPassShadowDesc& /*desc*/,
                                                 const UtfString& /*name*/)
{
    return nullptr;
}
} // namespace Varn
