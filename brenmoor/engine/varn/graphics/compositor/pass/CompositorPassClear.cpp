#include "varn/graphics/compositor/pass/CompositorPassClear.h"

#include "varn/graphics/renderer/RenderContext.h"

#include <OgreCamera.h>

namespace Varn
{
CompositorPassClear::CompositorPassClear(const CompositorPassClearDesc& desc)
    : CompositorPass(&m_clearDesc), m_clearDesc(desc), m_camera(new Ogre::Camera("dummy_cam", nullptr))
{
}

void CompositorPassClear::Execute(const CompositorFrame* /*frame*/)
{
    RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    BindTarget(m_camera.get());
    const float* colour = m_clearDesc.m_clearColor;
    context->Clear(m_clearDesc.m_clearMask, Ogre::ColourValue(colour[0], colour[1], colour[2], colour[3]),
                   1.0f, 0);
}
} // namespace Varn
