#include "varn/graphics/compositor/pass/CompositorPassClear.h"

#include "varn/graphics/renderer/RenderContext.h"

#include <OgreCamera.h>

#include <memory>

namespace Varn
{
namespace
{
// Clears draw on every compositor context's thread: each thread has a
// camera of its own, made by its first clear and kept until the program ends.
const Ogre::Camera* ThreadClearCamera()
{
    thread_local std::unique_ptr<Ogre::Camera> camera;
    if (!camera)
        camera.reset(new Ogre::Camera("dummy_cam", nullptr));
    return camera.get();
}
} // namespace

CompositorPassClear::CompositorPassClear(const CompositorPassClearDesc& desc)
    : CompositorPass(&m_clearDesc), m_clearDesc(desc)
{
}

void CompositorPassClear::Execute(const CompositorFrame* /*frame*/)
{
    RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    BindTarget(ThreadClearCamera());
    const float* colour = m_clearDesc.m_clearColor;
    context->Clear(m_clearDesc.m_clearMask, Ogre::ColourValue(colour[0], colour[1], colour[2], colour[3]), 1.0f, 0);
}
} // namespace Varn
