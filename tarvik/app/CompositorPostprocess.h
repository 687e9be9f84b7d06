#pragma once
// The game's two hooks into the engine's compositor.
//
// CompositorPostprocess adjusts compositor scripts while they are read: every
// render target whose name holds "shadow" takes the shadow texture size, and
// every shadow pass the depth biases, of the shadow quality setting. The
// setting is read again for each definition, so a changed key applies to the
// next parse. One instance serves the whole run (ShadowPostprocess).
//
// CompositorListener is added to each compositor graph the rendering state
// makes; it adds up the time of every frame the graph renders.
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorScriptParser.h"

namespace Varn
{
class GraphicsScene;
}

namespace Tarvik
{
class CompositorPostprocess : public Varn::CompositorScriptParser::Listener
{
public:
    void OnRenderTarget(Varn::CompositorRenderTargetDesc& target) override;
    void OnPass(Varn::CompositorPassDesc& pass) override;
};

// The instance the application gives the compositor script parser.
CompositorPostprocess& ShadowPostprocess();

class CompositorListener : public Varn::CompositorGraph::Listener
{
public:
    explicit CompositorListener(Varn::GraphicsScene* scene) : m_scene(scene) {}

    // Render thread only.
    void OnFrameStart(const Varn::IdString& graph, float seconds) override;

    float GetTotalTime() const noexcept { return m_totalTime; }
    Varn::GraphicsScene* GetScene() const noexcept { return m_scene; }

private:
    Varn::GraphicsScene* m_scene;
    float m_totalTime = 0.0f;
};
} // namespace Tarvik
