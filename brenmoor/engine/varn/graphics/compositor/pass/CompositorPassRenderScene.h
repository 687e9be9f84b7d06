#pragma once
// Draws the render queue the frame prepared for the description's camera
// and this pass, through the pass's queue visitor: the forward visitor of
// no material until graph creation hands in the description's visitor. With
// lights in view, the graph's shadow maps are bound by light index and the
// lights' shadow cameras become the texture projectors of those indices.
#include "varn/IdString.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"

namespace Varn
{
class CompositorPassRenderScene : public CompositorPass
{
public:
    explicit CompositorPassRenderScene(const CompositorPassRenderSceneDesc& desc);

    void Execute(const CompositorFrame* frame) override;
    // Starts a forward visitor of no material on the node's render context.
    void Setup(CompositorNode* node, CompositorRenderTarget* target) override;
    // Replaces the visitor; one handed in after set-up begins on the node's
    // render context at once.
    void SetVisitor(const IntrusivePtr<QueueRenderableVisitor>& visitor) override;

    const CompositorPassRenderSceneDesc& GetRenderSceneDesc() const noexcept { return m_sceneDesc; }
    QueueRenderableVisitor* GetVisitor() const override { return m_visitor.get(); }

protected:
    // For the shadow pass, whose own description m_desc points at.
    CompositorPassRenderScene(const CompositorPassRenderSceneDesc& desc, const CompositorPassDesc* own);
    // The data source's viewport, target and camera for the queue's draws.
    void SetDrawSource(const Ogre::Camera* camera);

    CompositorPassRenderSceneDesc m_sceneDesc;
    IntrusivePtr<QueueRenderableVisitor> m_visitor;
};
} // namespace Varn
