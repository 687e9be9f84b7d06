#pragma once
// The descriptions compositor graphs are built from: nodes with their render
// targets and passes, node selectors and graphs, kept by name for the whole
// run. Plain data; nothing here owns a GPU object. A caller may change a
// description it finds; graphs built later take the change.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/data/PTree.h"

#include <cstdint>

namespace Ogre
{
class RenderTarget;
}

namespace Varn
{
class CompositorBuildingBlocksFactory;
class CompositorGraph;
class CompositorPass;
class CompositorRenderSystem;
class Config;
class GuiRenderableInjector;
class QueueRenderableVisitor;

enum CompositorPassType : int32_t
{
    CLEAR = 0,
    QUAD = 1,
    COMPUTE = 2,
    RENDER_SCENE = 3,
    RENDER_SHADOW = 4,
    RENDER_GUI = 5,
    DEFERRED_LIGHTS = 6,
    CUSTOM = 7,
};

enum CompositorClearMask : uint32_t
{
    CLEAR_COLOR = 1,
    CLEAR_DEPTH = 2,
    CLEAR_STENCIL = 4,
};

struct CompositorRenderTargetDesc
{
    struct Texture
    {
        UtfString name;
        // An Ogre pixel format value.
        int32_t format = 0;
    };

    CompositorRenderTargetDesc() = default;
    // The one-line form: a size and its first surface.
    CompositorRenderTargetDesc(const UtfString& name, float width, float height, const UtfString& textureName,
                               int32_t format);
    // The block form: a size and a depth pool, surfaces added later.
    CompositorRenderTargetDesc(const UtfString& name, float width, float height, int32_t depthPool);
    // The graph's window ("rt_final") when final is set; no size, no surfaces.
    CompositorRenderTargetDesc(const UtfString& name, bool final);

    void AddTexture(const UtfString& name, int32_t format);
    const UtfString& GetName() const noexcept { return m_name; }
    int32_t GetTextureCount() const noexcept { return static_cast<int32_t>(m_textures.size()); }
    const Texture& GetTexture(int32_t index) const { return m_textures[static_cast<size_t>(index)]; }

    UtfString m_name = "invalid";
    // At most 1: a fraction of the graph's size; above 1: pixels.
    float m_width = 0.0f;
    float m_height = 0.0f;
    Vector<Texture> m_textures;
    int32_t m_depthPool = 2;
    bool m_final = false;
};

class CompositorPassDesc
{
public:
    struct Input
    {
        IdString name;
        uint32_t surface = 0;
    };

    explicit CompositorPassDesc(CompositorPassType type) : m_type(type) {}
    CompositorPassDesc(const CompositorPassDesc&) = default;
    CompositorPassDesc& operator=(const CompositorPassDesc&) = default;
    virtual ~CompositorPassDesc() = default;

    // Binds that surface of the named target or input to the unit, replacing
    // what the unit had.
    void SetInput(uint32_t unit, IdString name, uint32_t surface);

    // Left, top, width, height: fractions of the target.
    float m_viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    CompositorPassType m_type;
    // By texture unit.
    Map<uint32_t, Input> m_inputs;
    bool m_depthReadOnly = false;
};

class CompositorPassClearDesc : public CompositorPassDesc
{
public:
    CompositorPassClearDesc() : CompositorPassDesc(CLEAR) {}

    float m_clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t m_clearMask = CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL;
};

class CompositorPassQuadDesc : public CompositorPassDesc
{
public:
    CompositorPassQuadDesc() : CompositorPassDesc(QUAD) {}

    UtfString m_material;
    UtfString m_textureCamera;
};

class CompositorPassComputeDesc : public CompositorPassDesc
{
public:
    CompositorPassComputeDesc() : CompositorPassDesc(COMPUTE) {}

    UtfString m_material;
};

// Sort codes of "sort_mode" as the render context reads them.
enum CompositorSortMode : int32_t
{
    SORT_NONE = 0,
    SORT_ASCENDING = 2,
    SORT_DESCENDING = 3,
    SORT_RG_THEN_ASCENDING = 4,
    SORT_RG_THEN_DESCENDING = 5,
    SORT_PASS = 7,
    SORT_VISITOR = 9,
};

class CompositorPassRenderSceneDesc : public CompositorPassDesc
{
public:
    CompositorPassRenderSceneDesc() : CompositorPassDesc(RENDER_SCENE) {}

    // A pass that names no groups draws every group a renderable can be in
    // (255 keeps renderables out of every queue), sorted by pass.
    uint8_t m_rgStart = 0;
    uint8_t m_rgEnd = 254;
    IdString m_camera;
    UtfString m_material;
    // Empty: the forward visitor.
    UtfString m_customVisitor;
    int32_t m_sortMode = SORT_PASS;

protected:
    explicit CompositorPassRenderSceneDesc(CompositorPassType type) : CompositorPassDesc(type) {}
};

class CompositorPassShadowDesc : public CompositorPassRenderSceneDesc
{
public:
    CompositorPassShadowDesc() : CompositorPassRenderSceneDesc(RENDER_SHADOW) {}

    uint8_t m_lightIndex = 0;
    float m_constBias = 0.0f;
    float m_slopeBias = 0.0f;
    // The script's custom visitor again: shadow passes are built with this one.
    UtfString m_shadowVisitor;
    UtfString m_parentCamera;
};

class CompositorPassRenderGuiDesc : public CompositorPassDesc
{
public:
    CompositorPassRenderGuiDesc() : CompositorPassDesc(RENDER_GUI) {}
};

class CompositorPassDeferredLightsDesc : public CompositorPassDesc
{
public:
    CompositorPassDeferredLightsDesc() : CompositorPassDesc(DEFERRED_LIGHTS) {}

    IdString m_camera;
};

// A pass type the engine does not know: the application's factory reads the
// whole pass block.
class CompositorPassCustomDesc : public CompositorPassDesc
{
public:
    CompositorPassCustomDesc() : CompositorPassDesc(CUSTOM) {}

    PTree m_properties;
    UtfString m_typeName;
};

class CompositorNodeDesc
{
public:
    struct Pass
    {
        UtfString target;
        UniquePtr<CompositorPassDesc> desc;
    };
    struct Input
    {
        UtfString name;
        Vector<int32_t> indices;
    };

    // Appends a copy unless a target of that name exists (then logged and
    // false).
    bool AddTarget(const CompositorRenderTargetDesc& target);
    // A pass description of that type with its defaults, appended for the
    // target.
    CompositorPassDesc* CreatePass(const UtfString& target, CompositorPassType type);
    // Always a new input entry, without indices.
    void AddInput(const UtfString& name);
    // The index joins the first entry of that name (appended when none).
    void AddInput(const UtfString& name, int32_t index);
    void AddOutput(const UtfString& name) { m_outputs.push_back(name); }

    int32_t GetTargetCount() const noexcept { return static_cast<int32_t>(m_targets.size()); }
    const CompositorRenderTargetDesc& GetTarget(int32_t index) const
    {
        return m_targets[static_cast<size_t>(index)];
    }
    int32_t GetPassCount() const noexcept { return static_cast<int32_t>(m_passes.size()); }
    const Pass& GetPass(int32_t index) const { return m_passes[static_cast<size_t>(index)]; }

    Vector<CompositorRenderTargetDesc> m_targets;
    Vector<Pass> m_passes;
    UtfString m_name;
    Vector<Input> m_inputs;
    Vector<UtfString> m_outputs;
};

// Alternative nodes; a configuration value picks one when a graph is built.
class CompositorNodeSelectorDesc
{
public:
    void AddNode(const CompositorNodeDesc* node) { m_nodes.push_back(node); }
    // Maps the configuration value to the node name (a repeated value keeps
    // the last).
    void SetOption(const UtfString& value, const UtfString& node) { m_optionNodes[value] = node; }
    // The candidate the configuration names, else the first; null (logged)
    // when there is no candidate. The configuration may be null.
    const CompositorNodeDesc* Select(const Config* config) const;

    Vector<const CompositorNodeDesc*> m_nodes;
    Map<UtfString, UtfString> m_optionNodes;
    UtfString m_configOption;
    UtfString m_name;
};

class CompositorGraphDesc
{
public:
    struct Connection
    {
        UtfString sourceNode;
        UtfString sourceOutput;
        UtfString destinationNode;
        UtfString destinationInput;
    };
    struct Context
    {
        UtfString context;
        UtfString node;
    };

    void AddConnection(const Connection& connection) { m_connections.push_back(connection); }
    void AddContext(const Context& context) { m_contexts.push_back(context); }
    int32_t GetConnectionCount() const noexcept { return static_cast<int32_t>(m_connections.size()); }
    int32_t GetContextCount() const noexcept { return static_cast<int32_t>(m_contexts.size()); }
    // Out of range: a shared element of empty strings.
    const Connection& GetConnection(int32_t index) const;
    const Context& GetContext(int32_t index) const;

    UtfString m_name;
    Vector<Connection> m_connections;
    Vector<Context> m_contexts;
};

class CompositorDescDb : public RefCounter
{
public:
    // The one database of the process, empty.
    static void CreateInstance();
    // Null before CreateInstance and after DestroyInstance.
    static CompositorDescDb* GetInstance();
    static void DestroyInstance();

    // A new empty description under the name; null (nothing changed) when
    // the name is taken in that kind's map.
    CompositorNodeDesc* CreateNodeDesc(const UtfString& name);
    CompositorNodeSelectorDesc* CreateNodeSelectorDesc(const UtfString& name);
    CompositorGraphDesc* CreateGraphDesc(const UtfString& name);
    // Null when nothing has that name.
    CompositorNodeDesc* FindNodeDesc(const UtfString& name);
    const CompositorNodeSelectorDesc* FindNodeSelectorDesc(const UtfString& name) const;
    const CompositorGraphDesc* FindGraphDesc(const UtfString& name) const;

    // Not owned: the application keeps the factory alive.
    void SetFactory(CompositorBuildingBlocksFactory* factory) noexcept { m_factory = factory; }
    CompositorBuildingBlocksFactory* GetFactory() const noexcept { return m_factory; }
    // The render layer's factory of the engine's own passes (every type but
    // custom) and visitors; not owned. Without one, graphs get no such pass.
    static void SetEngineFactory(CompositorBuildingBlocksFactory* factory);
    static CompositorBuildingBlocksFactory* GetEngineFactory();

    // A new graph from the description of that name, or null (logged) when
    // there is none or its description cannot make a graph. A size of 0 by
    // 0 becomes the window's size, which the caller then sees. The
    // configuration may be null.
    IntrusivePtr<CompositorGraph> CreateGraph(const UtfString& name, CompositorRenderSystem* renderSystem,
                                              GuiRenderableInjector* injector, float& width, float& height,
                                              Ogre::RenderTarget* window, const Config* config) const;

    // The runtime pass of the description's type, or null (logged).
    static IntrusivePtr<CompositorPass> CreatePass(const CompositorPassDesc& desc,
                                                   CompositorBuildingBlocksFactory* factory);
    static IntrusivePtr<QueueRenderableVisitor>
    CreateRenderSceneVisitor(const CompositorPassRenderSceneDesc& desc,
                             CompositorBuildingBlocksFactory* factory);
    // Null when the pass keeps the visitor it makes itself.
    static IntrusivePtr<QueueRenderableVisitor> CreateShadowVisitor(const CompositorPassShadowDesc& desc,
                                                                    CompositorBuildingBlocksFactory* factory);

private:
    // Node-based: a description never moves once stored.
    Map<UtfString, CompositorNodeDesc> m_nodes;
    Map<UtfString, CompositorNodeSelectorDesc> m_selectors;
    Map<UtfString, CompositorGraphDesc> m_graphs;
    CompositorBuildingBlocksFactory* m_factory = nullptr;
};
} // namespace Varn
