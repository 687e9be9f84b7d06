#include "tarvik/graphics/compositor/CompositorBuildingBlocksFactory.h"

#include "tarvik/graphics/DissolveVisitors.h"
#include "tarvik/graphics/compositor/CompositorPassFXAA.h"
#include "tarvik/graphics/compositor/GFSDK_HBAOPass.h"
#include "tarvik/graphics/compositor/GFSDK_TXAAPass.h"
#include "varn/app/config/Config.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"

namespace Tarvik
{
Varn::IntrusivePtr<Varn::CompositorPass> CompositorBuildingBlocksFactory::CreatePass(const Varn::CompositorPassDesc& desc)
{
    if (desc.m_type != Varn::CUSTOM)
        return nullptr;
    const auto& custom = static_cast<const Varn::CompositorPassCustomDesc&>(desc);
    if (custom.m_typeName == "ambient_occlusion")
        return new GFSDK_HBAOPass(custom);
    if (custom.m_typeName == "anti_aliasing")
        return CreateAntiAliasingPass(custom);
    return nullptr;
}

Varn::IntrusivePtr<Varn::CompositorPass>
CompositorBuildingBlocksFactory::CreateAntiAliasingPass(const Varn::CompositorPassCustomDesc& custom)
{
    // Chosen each time a graph is built, so a changed setting takes effect
    // with the next graph.
    Varn::UtfString mode = "none";
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("r_anti_aliasing", mode, Varn::UtfString("none"));
    if (mode == "txaa")
        return new GFSDK_TXAAPass(custom);
    Varn::CompositorPassQuadDesc quad;
    for (int i = 0; i < 4; ++i)
        quad.m_viewport[i] = custom.m_viewport[i];
    quad.m_inputs = custom.m_inputs;
    quad.m_depthReadOnly = custom.m_depthReadOnly;
    if (mode == "fxaa")
    {
        quad.m_material = "fxaa";
        return new CompositorPassFXAA(custom, quad);
    }
    quad.m_material = "blit_texture";
    return new Varn::CompositorPassQuad(quad);
}

Varn::IntrusivePtr<Varn::QueueRenderableVisitor>
CompositorBuildingBlocksFactory::CreateVisitor(const Varn::CompositorPassRenderSceneDesc& /*desc*/,
                                               const Varn::UtfString& name)
{
    if (name == "debris_dissolve_visitor")
        return new QueueDebrisDissolveRenderableVisitor();
    return nullptr;
}

Varn::IntrusivePtr<Varn::QueueRenderableVisitor>
CompositorBuildingBlocksFactory::CreateShadowVisitor(const Varn::CompositorPassShadowDesc& desc,
                                                     const Varn::UtfString& name)
{
    if (name == "debris_shadow_dissolve_visitor")
        return new QueueDebrisShadowDissolveRenderableVisitor(desc);
    return nullptr;
}
} // namespace Tarvik
