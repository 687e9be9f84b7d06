#pragma once
// Clears the buffers of its target that the description's mask names
// (colour 1, depth 2, stencil 4) to the description's colour, depth 1 and
// stencil 0. It writes no statistics.
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"

#include <memory>

namespace Varn
{
class CompositorPassClear : public CompositorPass
{
public:
    explicit CompositorPassClear(const CompositorPassClearDesc& desc);

    void Execute(const CompositorFrame* frame) override;

    const CompositorPassClearDesc& GetClearDesc() const noexcept { return m_clearDesc; }

private:
    CompositorPassClearDesc m_clearDesc;
    // What the data source takes for the camera while the pass clears; the
    // pass's own, so that passes clearing on different threads never share
    // one, and gone with the pass, before the scene library.
    std::unique_ptr<Ogre::Camera> m_camera;
};
} // namespace Varn
