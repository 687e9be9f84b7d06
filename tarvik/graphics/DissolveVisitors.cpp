#include "tarvik/graphics/DissolveVisitors.h"

#include "varn/graphics/compositor/CompositorDescDb.h"

namespace Tarvik
{
void QueueDebrisDissolveRenderableVisitor::ResolvePasses(Varn::QueueItem* items, uint32_t count)
{
    ResolveTechniquePasses(items, count, "dissolve", "dissolve_skinned");
}

QueueDebrisShadowDissolveRenderableVisitor::QueueDebrisShadowDissolveRenderableVisitor(
    const Varn::CompositorPassShadowDesc& desc)
    : m_constBias(desc.m_constBias), m_slopeBias(desc.m_slopeBias)
{
}

bool QueueDebrisShadowDissolveRenderableVisitor::Begin(Varn::CompositorPass* pass, Varn::RenderContext* context)
{
    return Varn::QueueShadowRenderableVisitor::Begin(pass, m_constBias, m_slopeBias, context);
}

void QueueDebrisShadowDissolveRenderableVisitor::ResolvePasses(Varn::QueueItem* items, uint32_t count)
{
    ResolveTechniquePasses(items, count, "shadow_dissolve", "shadow_dissolve_skinned");
}
} // namespace Tarvik
