#pragma once
// Makes the passes and visitors that compositor scripts name but the
// compositor itself does not know: the application's factory makes its
// custom pass types and visitor names. The render layer installs the
// engine's own factory for the built-in pass types and visitor names
// (CompositorDescDb::SetEngineFactory).
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

namespace Varn
{
class CompositorPass;
class CompositorPassCustomDesc;
class CompositorPassDesc;
class CompositorPassRenderSceneDesc;
class CompositorPassShadowDesc;
class QueueRenderableVisitor;

class CompositorBuildingBlocksFactory : public RefCounter
{
public:
    ~CompositorBuildingBlocksFactory() override = default;

    // A new pass for the description, or null when its type is not this
    // factory's. The application's factory is asked for custom types only.
    virtual IntrusivePtr<CompositorPass> CreatePass(const CompositorPassDesc& desc) = 0;
    // A new visitor of that name, or null when the name is not this factory's.
    virtual IntrusivePtr<QueueRenderableVisitor> CreateVisitor(const CompositorPassRenderSceneDesc& desc,
                                                               const UtfString& name) = 0;
    virtual IntrusivePtr<QueueRenderableVisitor> CreateShadowVisitor(const CompositorPassShadowDesc& desc,
                                                                     const UtfString& name) = 0;
};
} // namespace Varn
