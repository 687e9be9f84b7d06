#pragma once
// One step of a compositor graph: the node's own render targets, its named
// input slots (filled by other nodes' outputs), its named outputs, and the
// passes that draw into its targets, run in the order they were added.
//
// Names inside a node map to a handle: the kind in bits 30 and 31 (0 an own
// target, 1 an input slot) and the index below; only the low 8 bits of the
// index count.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorRenderSystem.h"

#include <cstdint>
#include <functional>

namespace Varn
{
class CompositorFrame;
class CompositorGraph;
class CompositorNodeEntry;
class CompositorPass;
class RenderContext;
struct GraphicsFrameData;

class CompositorRenderTarget : public RefCounter
{
public:
    enum State : int32_t
    {
        DESCRIBED = 0,
        CREATED = 1,
        FINAL = 4,
    };

    // A target to be created from (a copy of) the description.
    explicit CompositorRenderTarget(const CompositorRenderTargetDesc& desc);
    // A target that wraps the window; it never destroys it.
    explicit CompositorRenderTarget(Ogre::RenderTarget* window);
    ~CompositorRenderTarget() override;

    // Creates the textures and the multi-render target for the graph's size
    // (in pixels): a width or height above 1 is pixels, else a fraction.
    // False (logged) when the size is 0 or the render system refuses. A
    // target without texture definitions gets no render target.
    bool CreateTextures(CompositorRenderSystem& renderSystem, float width, float height,
                        const UtfString& textureNameSuffix);
    // Destroys what CreateTextures made (the render system tells the
    // target's listeners first).
    void ReleaseTextures(CompositorRenderSystem& renderSystem);
    // The render system let the target go.
    void OnDestroyed() { m_surfaces.renderTarget = nullptr; }

    State GetState() const noexcept { return m_state; }
    Ogre::RenderTarget* GetRenderTarget() const noexcept { return m_surfaces.renderTarget; }
    int32_t GetTextureCount() const noexcept { return static_cast<int32_t>(m_surfaces.textures.size()); }
    const Ogre::TexturePtr& GetTexture(int32_t index) const
    {
        return m_surfaces.textures[static_cast<size_t>(index)];
    }
    const CompositorRenderTargetDesc& GetDesc() const noexcept { return m_desc; }
    // The size in pixels CreateTextures resolved; 0 before.
    uint32_t GetWidth() const noexcept { return m_width; }
    uint32_t GetHeight() const noexcept { return m_height; }

private:
    CompositorRenderSystem::Surfaces m_surfaces;
    CompositorRenderTargetDesc m_desc;
    State m_state;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

// The name table and own targets every node has.
class CompositorRenderTargetSource : public RefCounter
{
public:
    static constexpr uint32_t INPUT_KIND = 1u << 30;

    explicit CompositorRenderTargetSource(CompositorRenderSystem* renderSystem) : m_renderSystem(renderSystem)
    {
    }
    // Releases the own targets' textures.
    ~CompositorRenderTargetSource() override;

    // The own target or connected input slot the name stands for; null when
    // the name is unknown or names an unconnected input.
    IntrusivePtr<CompositorRenderTarget> GetRenderTarget(IdString name) const;
    IntrusivePtr<CompositorRenderTarget> GetOwnTarget(int32_t index) const;
    int32_t GetOwnTargetCount() const noexcept { return static_cast<int32_t>(m_ownTargets.size()); }
    // The name whose handle has that kind and the low 8 bits of the index,
    // searched in ascending name-id order; the empty id when none.
    IdString FindTargetName(uint32_t index, uint32_t kind) const;
    // The handle of the name; false when the name is unknown.
    bool FindHandle(IdString name, uint32_t& handle) const;
    CompositorRenderSystem* GetRenderSystem() const noexcept { return m_renderSystem; }

protected:
    // Destroys the textures of the own targets and lets the targets go.
    void ReleaseOwnTargets();
    // A name already in the table keeps its first handle.
    void Register(IdString name, uint32_t handle) { m_names.emplace(name, handle); }

    Map<IdString, uint32_t> m_names;
    Vector<IntrusivePtr<CompositorRenderTarget>> m_ownTargets;
    CompositorRenderSystem* m_renderSystem;
};

class CompositorNode : public CompositorRenderTargetSource
{
public:
    // A node of the graph, built from the description (which outlives it).
    CompositorNode(CompositorGraph* graph, const CompositorNodeDesc* desc, IdString name);
    // A node outside any graph: it keeps per-frame data only.
    explicit CompositorNode(IdString name);
    ~CompositorNode() override;
    CompositorNode(const CompositorNode&) = delete;
    CompositorNode& operator=(const CompositorNode&) = delete;

    // ---- Building, in this order: inputs, targets, outputs, passes ----
    void AddInput(IdString name);
    // The new target's index.
    int32_t AddTarget(const CompositorRenderTargetDesc& desc);
    void AddFinalTarget(IdString name, Ogre::RenderTarget* window);
    void AddOutput(IdString name);
    // The pass draws into the named target after the passes added before it;
    // it is set up at once when the target exists. False (logged) for a null
    // pass.
    bool AddPass(IdString target, const IntrusivePtr<CompositorPass>& pass);

    // ---- Wiring ----
    // Feeds the output into the destination's input slot; false when a
    // target's passes could not be set up (the slot is filled all the same).
    bool ConnectOutput(uint32_t output, CompositorNode& destination, uint32_t inputSlot);
    // Sets up the pending passes of the target of that name.
    bool SetupTargetPasses(IdString target);
    void SetContext(IdString context, RenderContext* renderContext)
    {
        m_contextName = context;
        m_renderContext = renderContext;
    }

    // Runs the valid passes in order (the others are skipped, logged).
    void Execute(const CompositorFrame* frame);
    // The graph's shadow target for the camera (light not consulted).
    CompositorRenderTarget* FindShadowTarget(const void* light, const UtfString& camera) const;

    // ---- Queries ----
    IdString GetName() const noexcept { return m_name; }
    IdString GetContextName() const noexcept { return m_contextName; }
    RenderContext* GetRenderContext() const noexcept { return m_renderContext; }
    CompositorGraph* GetGraph() const noexcept { return m_graph; }
    const CompositorNodeDesc* GetDesc() const noexcept { return m_desc; }
    IntrusivePtr<CompositorRenderTarget> GetInput(int32_t index) const;
    int32_t GetInputCount() const noexcept { return static_cast<int32_t>(m_inputs.size()); }
    IntrusivePtr<CompositorRenderTarget> GetOutput(int32_t index) const;
    // False when the node has no output of that name.
    bool FindOutput(IdString name, uint32_t& index) const;
    const Vector<IntrusivePtr<CompositorPass>>& GetPasses() const noexcept { return m_passes; }
    const Vector<IntrusivePtr<CompositorPass>>& GetShadowPasses() const noexcept { return m_shadowPasses; }
    const Vector<CompositorNode*>& GetPredecessors() const noexcept { return m_predecessors; }
    const Vector<CompositorNode*>& GetSuccessors() const noexcept { return m_successors; }

    // ---- Per-frame preparation (the compositor frame's node entries) ----
    // Takes the sub-node over; it is prepared after this node.
    CompositorNode* AddSubNode(const IntrusivePtr<CompositorNode>& node);
    const Vector<IntrusivePtr<CompositorNode>>& GetSubNodes() const noexcept { return m_subNodes; }
    // Fills the node's entry for a frame; the future is ready when it is done.
    virtual boost::future<void> Prepare(CompositorNodeEntry& entry, const GraphicsFrameData& data);
    // Runs once Prepare's future is ready.
    virtual void Finish(CompositorNodeEntry& entry);

private:
    Vector<IntrusivePtr<CompositorPass>> m_shadowPasses;
    Map<IdString, uint8_t> m_outputsByName;
    Vector<IntrusivePtr<CompositorRenderTarget>> m_inputs;
    Vector<IntrusivePtr<CompositorRenderTarget>> m_outputs;
    Vector<IntrusivePtr<CompositorPass>> m_passes;
    Vector<CompositorNode*> m_predecessors;
    Vector<CompositorNode*> m_successors;
    Map<IdString, Vector<CompositorPass*>> m_pendingPasses;
    Vector<IdString> m_preparedTargets;
    RenderContext* m_renderContext = nullptr;
    CompositorGraph* m_graph = nullptr;
    const CompositorNodeDesc* m_desc = nullptr;
    IdString m_name;
    IdString m_contextName;
    Vector<IntrusivePtr<CompositorNode>> m_subNodes;
};
} // namespace Varn
