#pragma once
// The base of the compositor's runtime passes: one drawing step of a node,
// drawing into one of the node's render targets. Graph creation makes one
// per pass description; the node sets it up once its target exists, the
// graph gives it a viewport on that target, and the node runs it every
// frame while it is valid.
#include "varn/RefCounter.h"
#include "varn/graphics/compositor/CompositorRenderSystem.h"

#include <cstdint>

namespace Ogre
{
class Camera;
class Viewport;
} // namespace Ogre

namespace Varn
{
class CompositorFrame;
class CompositorNode;
class CompositorPassDesc;
class CompositorRenderTarget;
class GuiRenderableInjector;
class QueueRenderableVisitor;

class CompositorPass : public RefCounter, private RenderTargetDestroyedListener
{
public:
    // A pass outside any graph (a key for per-frame data).
    CompositorPass() = default;
    // The description belongs to the subclass, which keeps its own copy.
    explicit CompositorPass(const CompositorPassDesc* desc) : m_desc(desc) {}
    // Takes the viewport off a target that still exists.
    ~CompositorPass() override;
    CompositorPass(const CompositorPass&) = delete;
    CompositorPass& operator=(const CompositorPass&) = delete;

    // Draws the pass; nothing in the base.
    virtual void Execute(const CompositorFrame* frame);
    // True once set up.
    virtual bool IsValid() const { return m_node != nullptr; }
    // A viewport on the target with the next z-order of the process, covering
    // the description's part of the target.
    virtual void CreateViewport();
    // Stores the node and the target.
    virtual void Setup(CompositorNode* node, CompositorRenderTarget* target);

    // What graph creation hands to scene, shadow and GUI passes; other
    // passes take nothing.
    virtual void SetVisitor(const IntrusivePtr<QueueRenderableVisitor>& visitor);
    virtual void SetInjector(GuiRenderableInjector* injector);

    // On the node's render context: the Ogre target of m_target (its depth
    // read only as the description says), the pass's viewport and the
    // camera.
    void BindTarget(const Ogre::Camera* camera);

    const CompositorPassDesc* GetDesc() const noexcept { return m_desc; }
    CompositorNode* GetNode() const noexcept { return m_node; }
    CompositorRenderTarget* GetTarget() const noexcept { return m_target; }
    Ogre::Viewport* GetViewport() const noexcept { return m_viewport; }
    // 0 until the viewport exists.
    int32_t GetViewportOrder() const noexcept { return m_viewportOrder; }
    // Draw calls, primitives and vertices of the last Execute that counted.
    uint32_t GetBatchCount() const noexcept { return m_batchCount; }
    uint32_t GetPrimitiveCount() const noexcept { return m_primitiveCount; }
    uint32_t GetVertexCount() const noexcept { return m_vertexCount; }

protected:
    // Empties the 16 forced-texture slots of the node's render context, then
    // puts each of the description's inputs into the slot of its unit; a
    // missing target or surface is logged (with "enable_logs") and skipped.
    void BindInputs();

    CompositorNode* m_node = nullptr;
    CompositorRenderTarget* m_target = nullptr;
    const CompositorPassDesc* m_desc = nullptr;
    Ogre::Viewport* m_viewport = nullptr;
    uint32_t m_batchCount = 0;
    uint32_t m_primitiveCount = 0;
    uint32_t m_vertexCount = 0;

private:
    void OnRenderTargetDestroyed(Ogre::RenderTarget* target) override;

    // The render system and Ogre target the viewport lives on.
    CompositorRenderSystem* m_viewportSystem = nullptr;
    Ogre::RenderTarget* m_viewportTarget = nullptr;
    int32_t m_viewportOrder = 0;
};
} // namespace Varn
