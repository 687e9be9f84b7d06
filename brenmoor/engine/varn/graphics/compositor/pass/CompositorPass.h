#pragma once
// The base of the compositor's runtime passes: one drawing step of a node,
// drawing into one of the node's render targets. Graph creation makes one
// per pass description; the node sets it up once its target exists, the
// graph gives it a viewport on that target, and the node runs it every
// frame while it is valid.
#include "varn/RefCounter.h"
#include "varn/graphics/compositor/CompositorRenderSystem.h"

#include <OgreMaterial.h>

#include <cstdint>

namespace Ogre
{
class Camera;
class Pass;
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
class RenderContext;

class CompositorPass : public RefCounter, private RenderTargetListener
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

    // The visitor a scene or shadow pass draws its queue with; null for the others.
    virtual QueueRenderableVisitor* GetVisitor() const { return nullptr; }

    const CompositorPassDesc* GetDesc() const noexcept { return m_desc; }
    CompositorNode* GetNode() const noexcept { return m_node; }
    CompositorRenderTarget* GetTarget() const noexcept { return m_target; }
    Ogre::Viewport* GetViewport() const noexcept { return m_viewport; }
    // 0 until the viewport exists.
    int32_t GetViewportOrder() const noexcept { return m_viewportOrder; }

    uint32_t GetBatchCount() const noexcept { return m_batchCount; }
    uint32_t GetPrimitiveCount() const noexcept { return m_primitiveCount; }
    uint32_t GetVertexCount() const noexcept { return m_vertexCount; }

protected:
    // The render context of the node's compositor context; null before Setup.
    RenderContext* GetRenderContext() const noexcept;
    // Empties the 16 forced-texture slots, then fills those of the
    // description's inputs with the surfaces of the named targets.
    void BindInputs();
    // Empties the 16 compositor-input slots, then fills, unit by unit, those
    // of the pass's units that reference a compositor target.
    void BindMaterialTextures(const Ogre::Pass& pass);
    // The render context's counters since they were last reset become the
    // pass's statistics.
    void CopyStatistics();
    // The loaded Ogre material of that name (loaded on the calling thread,
    // the render thread), or null, logged, when there is no such material or
    // it has no pass to draw with.
    static Ogre::MaterialPtr LoadPassMaterial(const UtfString& name);
    // Pass 0 of technique 0, or null.
    static Ogre::Pass* GetFirstPass(const Ogre::MaterialPtr& material);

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
