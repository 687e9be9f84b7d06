#pragma once
// The descriptions compositor graphs are built from: nodes with their render
// targets and passes, kept by name for the whole run. Plain data; nothing
// here owns a GPU object. A caller may change a description it finds; graphs
// built later take the change.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"

#include <cstdint>

namespace Varn
{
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

struct CompositorRenderTargetDesc
{
    struct Texture
    {
        UtfString name;
        // An Ogre pixel format value.
        int32_t format = 0;
    };

    CompositorRenderTargetDesc() = default;
    CompositorRenderTargetDesc(const UtfString& name, float width, float height, const UtfString& textureName,
                               int32_t format);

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
    explicit CompositorPassDesc(CompositorPassType type) : m_type(type) {}
    virtual ~CompositorPassDesc() = default;

    CompositorPassType m_type;
};

class CompositorPassRenderSceneDesc : public CompositorPassDesc
{
public:
    CompositorPassRenderSceneDesc() : CompositorPassDesc(RENDER_SCENE) {}

protected:
    explicit CompositorPassRenderSceneDesc(CompositorPassType type) : CompositorPassDesc(type) {}
};

class CompositorPassShadowDesc : public CompositorPassRenderSceneDesc
{
public:
    CompositorPassShadowDesc() : CompositorPassRenderSceneDesc(RENDER_SHADOW) {}

    float m_constBias = 0.0f;
    float m_slopeBias = 0.0f;
};

class CompositorNodeDesc
{
public:
    struct Pass
    {
        UtfString target;
        UniquePtr<CompositorPassDesc> desc;
    };

    // Appends a copy unless a target of that name exists (then logged).
    void AddTarget(const CompositorRenderTargetDesc& target);
    // A pass of that type with its defaults, appended for the target.
    // Types without a description of their own here are plain descriptions.
    CompositorPassDesc* CreatePass(const UtfString& target, CompositorPassType type);

    Vector<CompositorRenderTargetDesc> m_targets;
    Vector<Pass> m_passes;
    UtfString m_name;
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
    // the name is taken.
    CompositorNodeDesc* CreateNodeDesc(const UtfString& name);
    // Null when no node has that name.
    CompositorNodeDesc* FindNodeDesc(const UtfString& name);

private:
    // Node-based: a description never moves once stored.
    Map<UtfString, CompositorNodeDesc> m_nodes;
};
} // namespace Varn
