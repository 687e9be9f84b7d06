#pragma once
// Render-state objects of our GL render system: immutable blend, depth-stencil
// and rasteriser states made from a descriptor and interned in one
// process-wide cache, so that equal descriptors give the same object and a
// render context can skip a bind by comparing addresses. They are plain CPU
// records: GL has no state objects, and a bind applies the record's values
// through Ogre's render system (GL3PlusRenderContext).
//
// Every Ogre pass that draws gets its three states (and the sampler of each
// texture unit, which Ogre already shares) built once, when its material
// loads; they are kept in the pass's user object bindings together with what
// binding its texture units needs.
//
// Two differences from state objects of other APIs, on purpose:
// - GL applies one set of stencil operations to both faces. A descriptor
//   whose two-sided flag is off ("back faces always fail") draws back faces
//   with the front faces' operations; every state the engine makes for
//   stencil work is two-sided, so nothing it draws sees the difference.
// - GL's polygon offset counts the constant bias in steps of the depth
//   buffer's resolution and scales the slope bias by the polygon's depth
//   slope; the integer depth bias and float slope bias are handed to it as
//   they stand, so the biases of shadow passes are tuned for GL.
#include <OgreBlendMode.h>
#include <OgreCommon.h>
#include <OgrePrerequisites.h>
#include <OgreRenderSystem.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Varn
{
struct BlendStateDesc
{
    Ogre::SceneBlendFactor source = Ogre::SBF_ONE;
    Ogre::SceneBlendFactor destination = Ogre::SBF_ZERO;
    Ogre::SceneBlendOperation operation = Ogre::SBO_ADD;
    uint8_t separateAlpha = 0;
    Ogre::SceneBlendFactor alphaSource = Ogre::SBF_ONE;
    Ogre::SceneBlendFactor alphaDestination = Ogre::SBF_ZERO;
    Ogre::SceneBlendOperation alphaOperation = Ogre::SBO_ADD;
    uint8_t writeRed = 1;
    uint8_t writeGreen = 1;
    uint8_t writeBlue = 1;
    uint8_t writeAlpha = 1;

    // Blending is on unless the source is one and the destination zero.
    bool IsBlendingEnabled() const noexcept
    {
        return !(source == Ogre::SBF_ONE && destination == Ogre::SBF_ZERO);
    }
};

struct DepthStencilStateDesc
{
    uint8_t depthTest = 1;
    uint8_t depthWrite = 1;
    Ogre::CompareFunction depthCompare = Ogre::CMPF_LESS_EQUAL;
    uint8_t stencilEnable = 0;
    Ogre::CompareFunction stencilCompare = Ogre::CMPF_ALWAYS_PASS;
    uint32_t stencilReference = 0;
    // The read and the write mask.
    uint8_t stencilMask = 0xFF;
    Ogre::StencilOperation stencilFail = Ogre::SOP_KEEP;
    Ogre::StencilOperation stencilPass = Ogre::SOP_KEEP;
    Ogre::StencilOperation depthFail = Ogre::SOP_KEEP;
    uint8_t twoSided = 0;
};

struct RasterizerStateDesc
{
    Ogre::PolygonMode polygonMode = Ogre::PM_SOLID;
    Ogre::CullingMode cullingMode = Ogre::CULL_CLOCKWISE;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};

// A state object: its descriptor and a number unique in the process (1 up).
template <typename Desc>
struct RenderState
{
    Desc desc;
    uint32_t id = 0;
};

using BlendState = RenderState<BlendStateDesc>;
using DepthStencilState = RenderState<DepthStencilStateDesc>;
using RasterizerState = RenderState<RasterizerStateDesc>;
using BlendStatePtr = std::shared_ptr<const BlendState>;
using DepthStencilStatePtr = std::shared_ptr<const DepthStencilState>;
using RasterizerStatePtr = std::shared_ptr<const RasterizerState>;

// The interning cache; any thread (it is locked).
class RenderStateCache
{
public:
    static RenderStateCache& GetInstance();

    BlendStatePtr CreateBlendState(const BlendStateDesc& desc);
    DepthStencilStatePtr CreateDepthStencilState(const DepthStencilStateDesc& desc);
    RasterizerStatePtr CreateRasterizerState(const RasterizerStateDesc& desc);

    // Distinct states made so far, of all three kinds.
    size_t GetStateCount() const;

    struct Store;

private:
    RenderStateCache();
    ~RenderStateCache();
    RenderStateCache(const RenderStateCache&) = delete;
    RenderStateCache& operator=(const RenderStateCache&) = delete;

    std::unique_ptr<Store> m_store;
};

// How a texture unit's texture is found when its pass is bound.
enum class PassTextureSource : uint8_t
{
    OWN = 0,
    SHADOW = 1,
    COMPOSITOR = 2,
    NAMED = 3,
};

// The states of one pass, made from the pass's settings when they were built.
struct PassRenderStates
{
    BlendStatePtr blend;
    DepthStencilStatePtr depthStencil;
    RasterizerStatePtr rasterizer;
    // The reference the pass's depth-stencil state is bound with.
    uint32_t stencilReference = 0;
    // Per texture unit, in unit order.
    struct Unit
    {
        PassTextureSource source = PassTextureSource::OWN;
        // The engine texture's name (NAMED).
        std::string name;
    };
    std::vector<Unit> units;
    // The pass they were made for: a pass copied with its user bindings
    // does not take over its source's states.
    const Ogre::Pass* owner = nullptr;
};

// The descriptors of a pass's own settings (its stencil settings are the
// engine's pass attributes).
BlendStateDesc MakePassBlendDesc(const Ogre::Pass& pass);
DepthStencilStateDesc MakePassDepthStencilDesc(const Ogre::Pass& pass);
RasterizerStateDesc MakePassRasterizerDesc(const Ogre::Pass& pass);

// Builds the pass's states once (a pass that has its own already keeps
// them). Render thread or under the material load lock.
void CreatePassRenderStates(Ogre::Pass& pass);
bool HasPassRenderStates(const Ogre::Pass& pass);
// The pass's states, or null before they were built.
const PassRenderStates* GetPassRenderStates(const Ogre::Pass& pass);
} // namespace Varn
