#pragma once
// The render_gui pass: replays the command list of the GUI renderable
// injector the graph was created with through its GUI command visitor. It
// binds no target of its own: every camera command of the list binds this
// pass's target with the GUI camera.
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"

namespace Varn
{
class GuiRenderableInjector;
class QueueGuiCommandVisitor;

class CompositorPassRenderGui : public CompositorPass
{
public:
    explicit CompositorPassRenderGui(const CompositorPassRenderGuiDesc& desc);
    ~CompositorPassRenderGui() override;

    // The base, then a new GUI command visitor begun on the node's context.
    void Setup(CompositorNode* node, CompositorRenderTarget* target) override;
    // Resets the counters, binds the inputs and replays the injector's
    // commands; nothing is drawn without an injector.
    void Execute(const CompositorFrame* frame) override;
    // Not owned; the graph's creator keeps it alive.
    void SetInjector(GuiRenderableInjector* injector) override { m_injector = injector; }

    GuiRenderableInjector* GetInjector() const noexcept { return m_injector; }
    QueueGuiCommandVisitor* GetGuiVisitor() const noexcept { return m_guiVisitor.get(); }
    const CompositorPassRenderGuiDesc& GetRenderGuiDesc() const noexcept { return m_guiDesc; }

private:
    CompositorPassRenderGuiDesc m_guiDesc;
    IntrusivePtr<QueueGuiCommandVisitor> m_guiVisitor;
    GuiRenderableInjector* m_injector = nullptr;
};
} // namespace Varn
