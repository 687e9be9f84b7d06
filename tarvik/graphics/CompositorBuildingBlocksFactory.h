#pragma once
// The game's building blocks for compositor scripts: the custom pass type
// "anti_aliasing" becomes a full-screen quad with the anti-aliasing the
// configuration asks for ("r_anti_aliasing": "fxaa" draws the "fxaa"
// material; any other value, "none" by default, copies the picture with
// "blit_texture"). Other custom types and visitor names are not the game's
// (yet): null.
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
};
} // namespace Tarvik
