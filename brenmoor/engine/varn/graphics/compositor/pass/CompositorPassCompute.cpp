#include "varn/graphics/compositor/pass/CompositorPassCompute.h"

#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgrePass.h>

#include <mutex>

namespace Varn
{
namespace
{
std::mutex g_computeMutex;
} // namespace

CompositorPassCompute::CompositorPassCompute(const CompositorPassComputeDesc& desc)
    : CompositorPass(&m_computeDesc), m_computeDesc(desc)
{
}

void CompositorPassCompute::Setup(CompositorNode* node, CompositorRenderTarget* target)
{
    CompositorPass::Setup(node, target);
    m_material = LoadPassMaterial(m_computeDesc.m_material);
}

void CompositorPassCompute::Execute(const CompositorFrame* /*frame*/)
{
    std::lock_guard<std::mutex> lock(g_computeMutex);
    RenderContext* context = GetRenderContext();
    Ogre::Pass* pass = GetFirstPass(m_material);
    if (context == nullptr || pass == nullptr || m_target == nullptr)
        return;
    BindMaterialTextures(*pass);
    BindInputs();
    if (!context->BindComputeProgram(*pass))
        return;
    context->BindPassTextures(*pass);
    if (m_target->GetTextureCount() > 0)
        context->Dispatch(m_target->GetTexture(0), m_target->GetWidth(), m_target->GetHeight());
}
} // namespace Varn
