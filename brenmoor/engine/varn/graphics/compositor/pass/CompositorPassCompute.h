#pragma once
// Runs its material's compute program once per pixel of its target's first
// surface (work groups of one invocation), the surface bound as image 0 for
// writing. Compute passes of all contexts run one at a time. It binds no
// target, viewport or camera and writes no statistics.
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"

#include <OgreMaterial.h>

namespace Varn
{
class CompositorPassCompute : public CompositorPass
{
public:
    explicit CompositorPassCompute(const CompositorPassComputeDesc& desc);

    void Execute(const CompositorFrame* frame) override;
    // Loads the material (waiting for it); a missing one is logged and the
    // pass then dispatches nothing.
    void Setup(CompositorNode* node, CompositorRenderTarget* target) override;

    const CompositorPassComputeDesc& GetComputeDesc() const noexcept { return m_computeDesc; }
    const Ogre::MaterialPtr& GetMaterial() const noexcept { return m_material; }

private:
    CompositorPassComputeDesc m_computeDesc;
    Ogre::MaterialPtr m_material;
};
} // namespace Varn
