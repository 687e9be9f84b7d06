#include "varn/graphics/compositor/pass/CompositorPass.h"

#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorNode.h"

#include <atomic>

namespace Varn
{
namespace
{
// Every pass viewport of the process gets a distinct, growing z-order.
std::atomic<int32_t> g_viewportOrder{0};
} // namespace

CompositorPass::~CompositorPass()
{
    if (m_viewportSystem != nullptr && m_viewportTarget != nullptr)
    {
        m_viewportSystem->RemoveListener(m_viewportTarget, this);
        if (m_viewport != nullptr)
            m_viewportSystem->RemoveViewport(m_viewportTarget, m_viewportOrder);
    }
}

void CompositorPass::Execute(const CompositorFrame* /*frame*/) {}

void CompositorPass::CreateViewport()
{
    if (m_target == nullptr || m_node == nullptr || m_desc == nullptr)
        return;
    Ogre::RenderTarget* renderTarget = m_target->GetRenderTarget();
    CompositorRenderSystem* renderSystem = m_node->GetRenderSystem();
    if (renderTarget == nullptr || renderSystem == nullptr || m_viewport != nullptr)
        return;
    m_viewportSystem = renderSystem;
    m_viewportTarget = renderTarget;
    renderSystem->AddListener(renderTarget, this);
    m_viewportOrder = g_viewportOrder.fetch_add(1, std::memory_order_relaxed) + 1;
    m_viewport = renderSystem->AddViewport(renderTarget, m_viewportOrder, m_desc->m_viewport);
}

void CompositorPass::Setup(CompositorNode* node, CompositorRenderTarget* target)
{
    m_node = node;
    m_target = target;
}

void CompositorPass::SetVisitor(const IntrusivePtr<QueueRenderableVisitor>& /*visitor*/) {}

void CompositorPass::SetInjector(GuiRenderableInjector* /*injector*/) {}

void CompositorPass::OnRenderTargetDestroyed(Ogre::RenderTarget* target)
{
    if (target != m_viewportTarget)
        return;
    if (m_target != nullptr && m_target->GetRenderTarget() == target)
        m_target->OnDestroyed();
    m_viewport = nullptr;
    m_viewportTarget = nullptr;
    m_viewportSystem = nullptr;
}
} // namespace Varn
