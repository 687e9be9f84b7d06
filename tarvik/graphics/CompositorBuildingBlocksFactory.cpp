#include "tarvik/graphics/CompositorBuildingBlocksFactory.h"

#include "varn/app/config/Config.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"

namespace Tarvik
{
Varn::IntrusivePtr<Varn::CompositorPass> CompositorBuildingBlocksFactory::CreatePass(const Varn::CompositorPassDesc& desc)
{
    if (desc.m_type != Varn::CUSTOM)
        return nullptr;
    const auto& custom = static_cast<const Varn::CompositorPassCustomDesc&>(desc);
    if (custom.m_typeName != "anti_aliasing")
        return nullptr;
    // Chosen each time a graph is built, so a changed setting takes effect
    // with the next graph.
    Varn::UtfString mode = "none";
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("r_anti_aliasing", mode, Varn::UtfString("none"));
    Varn::CompositorPassQuadDesc quad;
    for (int i = 0; i < 4; ++i)
        quad.m_viewport[i] = custom.m_viewport[i];
    quad.m_inputs = custom.m_inputs;
    quad.m_depthReadOnly = custom.m_depthReadOnly;
    quad.m_material = mode == "fxaa" ? "fxaa" : "blit_texture";
    return new Varn::CompositorPassQuad(quad);
}

Varn::IntrusivePtr<Varn::QueueRenderableVisitor>
CompositorBuildingBlocksFactory::CreateVisitor(const Varn::CompositorPassRenderSceneDesc& /*desc*/,
                                               const Varn::UtfString& /*name*/)
{
    return nullptr;
}

Varn::IntrusivePtr<Varn::QueueRenderableVisitor>
CompositorBuildingBlocksFactory::CreateShadowVisitor(const Varn::CompositorPassShadowDesc& /*desc*/,
                                                     const Varn::UtfString& /*name*/)
{
    return nullptr;
}
} // namespace Tarvik
