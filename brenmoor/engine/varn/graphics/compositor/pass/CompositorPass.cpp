#include "varn/graphics/compositor/pass/CompositorPass.h"

#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorLog.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/renderer/RenderContext.h"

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

void CompositorPass::BindTarget(const Ogre::Camera* camera)
{
    RenderContext* context = m_node != nullptr ? m_node->GetRenderContext() : nullptr;
    if (context == nullptr)
        return;
    context->SetRenderTarget(m_target != nullptr ? m_target->GetRenderTarget() : nullptr,
                             m_desc != nullptr && m_desc->m_depthReadOnly);
    context->SetViewport(m_viewport);
    context->SetCamera(camera);
}

void CompositorPass::BindInputs()
{
    RenderContext* context = m_node != nullptr ? m_node->GetRenderContext() : nullptr;
    if (context == nullptr)
        return;
    for (uint32_t unit = 0; unit < RenderContext::TEXTURE_SLOTS; ++unit)
        context->GetForcedTexture(unit).reset();
    if (m_desc == nullptr)
        return;
    for (const auto& entry : m_desc->m_inputs)
    {
        const CompositorPassDesc::Input& input = entry.second;
        const IntrusivePtr<CompositorRenderTarget> target = m_node->GetRenderTarget(input.name);
        if (!target)
        {
            LogOptional("No compositor render target with name " + NameText(input.name) + " could be found",
                        VARN_SOURCE, __LINE__);
            continue;
        }
        if (input.surface >= static_cast<uint32_t>(target->GetTextureCount()))
        {
            LogOptional("Failed to find texute with index " +
                            UtfString(std::to_string(input.surface).c_str()) + " in " + NameText(input.name),
                        VARN_SOURCE, __LINE__);
            continue;
        }
        context->GetForcedTexture(entry.first) = target->GetTexture(static_cast<int32_t>(input.surface));
    }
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
