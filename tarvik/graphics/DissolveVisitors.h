#pragma once
// The queue visitors that draw dissolving debris with the techniques the
// dissolve generators add to every G-buffer material: "dissolve" and
// "dissolve_skinned" into the G-buffer, "shadow_dissolve" and
// "shadow_dissolve_skinned" into shadow maps (with the shadow pass's
// depth biases).
#include "varn/graphics/renderer/QueueRenderableVisitors.h"

namespace Varn
{
class CompositorPassShadowDesc;
} // namespace Varn

namespace Tarvik
{
class QueueDebrisDissolveRenderableVisitor : public Varn::QueueGBufferRenderableVisitor
{
public:
    QueueDebrisDissolveRenderableVisitor() : Varn::QueueGBufferRenderableVisitor(0) {}
    void ResolvePasses(Varn::QueueItem* items, uint32_t count) override;
};

class QueueDebrisShadowDissolveRenderableVisitor : public Varn::QueueShadowRenderableVisitor
{
public:
    explicit QueueDebrisShadowDissolveRenderableVisitor(const Varn::CompositorPassShadowDesc& desc);
    // With the biases of the shadow pass it was made for.
    bool Begin(Varn::CompositorPass* pass, Varn::RenderContext* context) override;
    void ResolvePasses(Varn::QueueItem* items, uint32_t count) override;

    float GetConstBias() const noexcept { return m_constBias; }
    float GetSlopeBias() const noexcept { return m_slopeBias; }

private:
    float m_constBias;
    float m_slopeBias;
};
} // namespace Tarvik
