#pragma once
// Replays the GUI renderable injector's command list for the render_gui
// pass: draws of GUI renderables, the stencil commands that clip groups of
// items (push and pop a mask, test against a level, clear), and the GUI
// camera, whose projection the GUI programs read.
#include "varn/RefCounter.h"
#include "varn/graphics/RenderableViewer.h"
#include "varn/ogre/gl3plus/RenderStates.h"

#include <cstdint>
#include <memory>

namespace Ogre
{
class Camera;
class Pass;
} // namespace Ogre

namespace Varn
{
class CompositorPass;
class GuiRenderable;
class RenderContext;
struct GuiCameraCommand;
struct GuiStencilCommand;

// How GUI renderables are drawn: a queue item's part is the GUI renderable.
class GuiRenderableViewer final : public FlatRenderableViewer
{
public:
    static const GuiRenderableViewer& GetInstance();

    // GUI renderables hand over no world matrices.
    void GetWorldMatrices(const QueueItem&, WorldMatrixSink&) const override {}
    // The whole-renderable parameter of that name id.
    bool CopyInstanceData(const QueueItem& item, void* destination, uint32_t key) const override;
    uint32_t GetVariant(const QueueItem&) const override { return 0; }
    // The renderable's vertex and index data and operation type, indexed.
    void GetRenderOperation(const QueueItem& item, Ogre::RenderOperation& operation) const override;
    void GetRenderOperation(const GuiRenderable& renderable, Ogre::RenderOperation& operation) const;
};

class QueueGuiCommandVisitor : public RefCounter
{
public:
    QueueGuiCommandVisitor();
    ~QueueGuiCommandVisitor() override;

    // Keeps the pass and the context (not owned) and makes the stencil
    // push, pop and test states and the colour-off blend state; true.
    bool Begin(CompositorPass* pass, RenderContext* context);
    // Reference 0, colour and stencil flags off: before every replay.
    void Reset();
    // Binds the pass's states as the stencil commands ask, its textures and
    // the frame of unit 0 (-1: the frame stays). False without a pass.
    bool BindDraw(const Ogre::Pass* pass, int32_t frameIndex);
    void Draw(const GuiRenderable& renderable);
    void ApplyStencilCommand(const GuiStencilCommand& command);
    void ApplyCameraCommand(const GuiCameraCommand& command);

    // ---- Queries ----
    const DepthStencilStatePtr& GetPushState() const noexcept { return m_pushState; }
    const DepthStencilStatePtr& GetPopState() const noexcept { return m_popState; }
    const DepthStencilStatePtr& GetTestState() const noexcept { return m_testState; }
    const BlendStatePtr& GetColourOffState() const noexcept { return m_colourOff; }
    const DepthStencilStatePtr& GetCurrentState() const noexcept { return m_currentState; }
    uint32_t GetStencilReference() const noexcept { return m_stencilReference; }
    bool IsColourOff() const noexcept { return m_colourOffFlag != 0; }
    bool IsStencilOn() const noexcept { return m_stencilOnFlag != 0; }
    bool IsStencilClearPending() const noexcept { return m_stencilClearPending != 0; }
    Ogre::Camera* GetCamera() const noexcept { return m_camera.get(); }

private:
    CompositorPass* m_pass = nullptr;
    RenderContext* m_context = nullptr;
    DepthStencilStatePtr m_pushState;
    DepthStencilStatePtr m_popState;
    DepthStencilStatePtr m_testState;
    BlendStatePtr m_colourOff;
    DepthStencilStatePtr m_currentState;
    uint32_t m_stencilReference = 0;
    uint8_t m_colourOffFlag = 0;
    uint8_t m_stencilOnFlag = 0;
    // A clear asked for and not made yet: made before the next draw that
    // reads or writes the stencil (a list without masks clears nothing).
    uint8_t m_stencilClearPending = 0;
    std::unique_ptr<Ogre::Camera> m_camera;
};
} // namespace Varn
