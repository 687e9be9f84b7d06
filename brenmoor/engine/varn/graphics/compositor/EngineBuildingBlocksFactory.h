#pragma once
// The engine's own building blocks: a runtime pass for every pass type but
// custom, and the queue visitors the scripts name ("gbuffer_visitor",
// "gbuffer_equal_visitor", "gbuffer_stencil_visitor", "depth_visitor",
// "outline_visitor"; no name: the forward visitor of the pass's material).
// The application installs one with CompositorDescDb::SetEngineFactory at
// start-up.
#include "varn/graphics/compositor/CompositorBuildingBlocksFactory.h"

namespace Varn
{
class EngineBuildingBlocksFactory : public CompositorBuildingBlocksFactory
{
public:
    // Null for custom passes.
    IntrusivePtr<CompositorPass> CreatePass(const CompositorPassDesc& desc) override;
    // Null for a name the engine does not know.
    IntrusivePtr<QueueRenderableVisitor> CreateVisitor(const CompositorPassRenderSceneDesc& desc,
                                                       const UtfString& name) override;
    // Always null: a shadow pass draws with the shadow visitor it makes itself.
    IntrusivePtr<QueueRenderableVisitor> CreateShadowVisitor(const CompositorPassShadowDesc& desc,
                                                             const UtfString& name) override;
};
} // namespace Varn
