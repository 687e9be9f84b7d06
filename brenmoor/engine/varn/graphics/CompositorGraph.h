#pragma once
// The render-thread object that draws one complete frame: compositor nodes
// joined output to input and grouped into compositor contexts. Built once
// from a graph description (CompositorDescDb::CreateGraph), finalized for a
// size, then rendered any number of times.
//
// Each context owns a render context and runs its nodes in execution order.
// A GL context is current on one thread only, so the contexts run one after
// another on the render thread, in m_orderedCompositorContextVec order; the
// notifications keep the order of a frame whose contexts record in parallel.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Ogre
{
class RenderTarget;
}

namespace Varn
{
class CompositorFrame;
class CompositorRenderSystem;
struct GraphicsFrameData;

// The per-frame records of one node: one per pass, ascending by the pass's address.
class CompositorNodeEntry
{
public:
    struct PassRecord
    {
        const CompositorPass* pass;
        void* data;
    };

    // Records the pass's data for this frame, replacing what the pass had.
    void SetPassData(const CompositorPass* pass, void* data);
    // The pass's data, or null when the entry has no record for it.
    void* FindPassData(const CompositorPass* pass) const;
    // Empties the records for the next frame (their storage stays).
    void Reset() { m_records.clear(); }
    const Vector<PassRecord>& GetRecords() const noexcept { return m_records; }

private:
    Vector<PassRecord> m_records;
};

class CompositorContext : public RefCounter
{
public:
    CompositorContext(IdString id, const IntrusivePtr<RenderContext>& renderContext);
    ~CompositorContext() override;

    const IdString& GetId() const noexcept { return m_id; }
    RenderContext* GetRenderContext() const noexcept { return m_renderContext.get(); }
    const Vector<CompositorNode*>& GetNodes() const noexcept { return m_nodes; }

private:
    friend class CompositorGraph;

    IdString m_id;
    IntrusivePtr<RenderContext> m_renderContext;
    // Execution order; not owning.
    Vector<CompositorNode*> m_nodes;
    // The last frame's work of the context (held apart: boost's future header
    // is costly and only the graph's source needs it).
    std::unique_ptr<boost::shared_future<void>> m_task;
};

class CompositorGraph : public RefCounter
{
public:
    // What the graph tells the objects that watch its frames. Every
    // notification does nothing unless overridden.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // On the render thread, before the frame's work starts, with the time
        // the frame is rendered with, in seconds.
        virtual void OnFrameStart(const IdString& /*graph*/, float /*seconds*/) {}
        virtual void OnContextsLaunched(const IdString& /*graph*/) {}
        virtual void OnContextsPending(const IdString& /*graph*/) {}
        // After the window was presented.
        virtual void OnFrameEnd(const IdString& /*graph*/) {}
        // Around the nodes of one context.
        virtual void OnContextBegin(const IdString& /*context*/) {}
        virtual void OnContextEnd(const IdString& /*context*/) {}
    };

    // An empty graph outside any render system (it keeps nodes for the
    // per-frame preparation only).
    CompositorGraph();
    // Reads "vsync" (default on) once.
    CompositorGraph(IdString id, CompositorRenderSystem* renderSystem, Ogre::RenderTarget* window);
    // Presents the window once without waiting, then lets nodes and contexts go.
    ~CompositorGraph() override;
    CompositorGraph(const CompositorGraph&) = delete;
    CompositorGraph& operator=(const CompositorGraph&) = delete;

    // ---- Building ----
    // A new node under the name; the map keeps an existing node of that name.
    IntrusivePtr<CompositorNode> AddNode(IdString name, const CompositorNodeDesc* desc);
    // Takes a node made elsewhere; the map keeps an existing node of its name.
    CompositorNode* AddNode(const IntrusivePtr<CompositorNode>& node);
    // The node runs in that context (made when new).
    void AddContext(IdString context, IdString node);
    // False when a node or name is missing, or the output's passes could not
    // be set up (logged).
    bool Connect(IdString source, IdString output, IdString destination, IdString input);
    // Orders the nodes, creates the textures for the size (pixels) and the
    // passes' viewports. False (logged) when the graph cannot render: a node
    // without a context, contexts whose nodes are not contiguous, a cycle of
    // connections, or a target that cannot be created.
    bool Finalize(float width, float height);

    // ---- Rendering ----
    void Render(const CompositorFrame& frame, float seconds);
    // Off: Render neither sends the frame events nor presents the window;
    // the caller draws more over the frame and presents it itself. On at first.
    void SetPresenting(bool presenting) noexcept { m_presenting = presenting; }
    void AddListener(Listener* listener) { m_listeners.push_back(listener); }

    // ---- Queries ----
    const IdString& GetId() const noexcept { return m_id; }
    bool GetVSync() const noexcept { return m_vsync; }
    float GetTotalTime() const noexcept { return m_totalTime; }
    // Every node in ascending name-id order.
    void ForEachNode(std::function<void(CompositorNode&)> function) const;
    CompositorNode* FindNode(IdString name) const;
    CompositorContext* FindContext(IdString name) const;
    const Vector<CompositorContext*>& GetOrderedContexts() const noexcept
    {
        return m_orderedCompositorContextVec;
    }
    // Nodes in execution order (after Finalize).
    const Vector<CompositorNode*>& GetExecutionOrder() const noexcept { return m_executionOrder; }
    CompositorRenderSystem* GetRenderSystem() const noexcept { return m_renderSystem; }
    // Appends the light index of every shadow pass, node by node in name-id order.
    void CollectShadowLightIndices(Vector<int32_t>& out) const;
    // The target of the first shadow pass whose parent camera is the camera.
    CompositorRenderTarget* FindShadowTarget(const void* light, const UtfString& camera) const;
    // The texture names' suffix that keeps this graph's textures apart.
    const UtfString& GetTextureNameSuffix() const noexcept { return m_textureSuffix; }

private:
    void ExecuteContext(CompositorContext& context, const CompositorFrame& frame);

    IdString m_id;
    CompositorRenderSystem* m_renderSystem = nullptr;
    Ogre::RenderTarget* m_window = nullptr;
    Map<IdString, IntrusivePtr<CompositorNode>> m_nodes;
    Vector<CompositorContext*> m_orderedCompositorContextVec;
    Map<IdString, IntrusivePtr<CompositorContext>> m_contexts;
    Vector<Listener*> m_listeners;
    Vector<CompositorNode*> m_executionOrder;
    UtfString m_textureSuffix;
    float m_totalTime = 0.0f;
    bool m_vsync = true;
    bool m_presenting = true;
};
} // namespace Varn
