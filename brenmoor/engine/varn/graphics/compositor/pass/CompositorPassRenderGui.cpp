#include "varn/graphics/compositor/pass/CompositorPassRenderGui.h"

#include "varn/graphics/GuiRenderableInjector.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/renderer/QueueGuiCommandVisitor.h"
#include "varn/graphics/renderer/RenderContext.h"

namespace Varn
{
CompositorPassRenderGui::CompositorPassRenderGui(const CompositorPassRenderGuiDesc& desc)
    : CompositorPass(&m_guiDesc), m_guiDesc(desc)
{
}

CompositorPassRenderGui::~CompositorPassRenderGui() = default;

void CompositorPassRenderGui::Setup(CompositorNode* node, CompositorRenderTarget* target)
{
    CompositorPass::Setup(node, target);
    m_guiVisitor = new QueueGuiCommandVisitor();
    m_guiVisitor->Begin(this, node != nullptr ? node->GetRenderContext() : nullptr);
}

void CompositorPassRenderGui::Execute(const CompositorFrame* /*frame*/)
{
    RenderContext* context = m_node != nullptr ? m_node->GetRenderContext() : nullptr;
    if (context == nullptr || !m_guiVisitor)
        return;
    GL3PlusRenderContext& device = context->GetDevice();
    device.ResetCounters();
    BindInputs();
    if (m_injector != nullptr)
        m_injector->ReplayCommands(*m_guiVisitor);
    m_batchCount = device.GetBatchCount();
    m_primitiveCount = device.GetPrimitiveCount();
    m_vertexCount = device.GetVertexCount();
}
} // namespace Varn
