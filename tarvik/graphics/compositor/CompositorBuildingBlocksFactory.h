#pragma once
// The game's building blocks for compositor scripts. Custom pass types:
// "ambient_occlusion" (GFSDK_HBAOPass) and "anti_aliasing", whose technique
// "r_anti_aliasing" picks each time such a pass is built: "txaa" the
// temporal pass, "fxaa" the FXAA quad, any other value ("none" by default;
// compared exactly) a quad copying the picture with "blit_texture". Visitor
// names: "debris_dissolve_visitor" for scene passes and
// "debris_shadow_dissolve_visitor" for shadow passes. Anything else: null.
// The factory keeps no state.
#include "varn/graphics/compositor/CompositorBuildingBlocksFactory.h"

namespace Tarvik
{
class CompositorBuildingBlocksFactory : public Varn::CompositorBuildingBlocksFactory
{
public:
    Varn::IntrusivePtr<Varn::CompositorPass> CreatePass(const Varn::CompositorPassDesc& desc) override;
    Varn::IntrusivePtr<Varn::QueueRenderableVisitor> CreateVisitor(const Varn::CompositorPassRenderSceneDesc& desc,
                                                                   const Varn::UtfString& name) override;
    Varn::IntrusivePtr<Varn::QueueRenderableVisitor> CreateShadowVisitor(const Varn::CompositorPassShadowDesc& desc,
                                                                         const Varn::UtfString& name) override;

    Varn::IntrusivePtr<Varn::CompositorPass> CreateAntiAliasingPass(const Varn::CompositorPassCustomDesc& desc);
};
} // namespace Tarvik
