#pragma once
// Draws the shadow casters of one light into a shadow map: the parent
// camera's shadow camera number m_lightIndex looks, the queue of the
// description's camera and this pass is drawn by the shadow visitor with the
// description's biases (or by the visitor graph creation hands in). No such
// shadow camera this frame: nothing is drawn.
#include "varn/graphics/compositor/pass/CompositorPassRenderScene.h"

namespace Varn
{
class CompositorPassShadow : public CompositorPassRenderScene
{
public:
    explicit CompositorPassShadow(const CompositorPassShadowDesc& desc);

    void Execute(const CompositorFrame* frame) override;
    // Starts a shadow visitor with the description's biases.
    void Setup(CompositorNode* node, CompositorRenderTarget* target) override;

    const CompositorPassShadowDesc& GetShadowDesc() const noexcept { return m_shadowDesc; }

private:
    CompositorPassShadowDesc m_shadowDesc;
};
} // namespace Varn
