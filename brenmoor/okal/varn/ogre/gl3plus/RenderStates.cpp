#include "varn/ogre/gl3plus/RenderStates.h"

#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreAny.h>
#include <OgrePass.h>
#include <OgreTextureUnitState.h>
#include <OgreUserObjectBindings.h>

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace Varn
{
namespace
{
const char* const kPassStatesKey = "varn_pass_render_states";

// Descriptors compare field by field (never by bytes: padding is not set).
auto Key(const BlendStateDesc& d)
{
    return std::make_tuple(d.source, d.destination, d.operation, d.separateAlpha, d.alphaSource,
                           d.alphaDestination, d.alphaOperation, d.writeRed, d.writeGreen, d.writeBlue,
                           d.writeAlpha);
}

auto Key(const DepthStencilStateDesc& d)
{
    return std::make_tuple(d.depthTest, d.depthWrite, d.depthCompare, d.stencilEnable, d.stencilCompare,
                           d.stencilReference, d.stencilMask, d.stencilFail, d.stencilPass, d.depthFail,
                           d.twoSided);
}

auto Key(const RasterizerStateDesc& d)
{
    uint32_t slopeBits = 0;
    std::memcpy(&slopeBits, &d.slopeScaledDepthBias, sizeof(slopeBits));
    return std::make_tuple(d.polygonMode, d.cullingMode, d.depthBias, slopeBits);
}

template <typename Desc>
using StateMap = std::map<decltype(Key(Desc())), std::shared_ptr<const RenderState<Desc>>>;
} // namespace

struct RenderStateCache::Store
{
    mutable std::mutex mutex;
    uint32_t nextId = 1;
    StateMap<BlendStateDesc> blend;
    StateMap<DepthStencilStateDesc> depthStencil;
    StateMap<RasterizerStateDesc> rasterizer;

    template <typename Desc>
    std::shared_ptr<const RenderState<Desc>> Intern(StateMap<Desc>& map, const Desc& desc)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = map.find(Key(desc));
        if (found != map.end())
            return found->second;
        auto state = std::make_shared<RenderState<Desc>>();
        state->desc = desc;
        state->id = nextId++;
        map.emplace(Key(desc), state);
        return state;
    }
};

RenderStateCache& RenderStateCache::GetInstance()
{
    static RenderStateCache cache;
    return cache;
}

RenderStateCache::RenderStateCache() : m_store(new Store) {}

RenderStateCache::~RenderStateCache() = default;

BlendStatePtr RenderStateCache::CreateBlendState(const BlendStateDesc& desc)
{
    return m_store->Intern(m_store->blend, desc);
}

DepthStencilStatePtr RenderStateCache::CreateDepthStencilState(const DepthStencilStateDesc& desc)
{
    return m_store->Intern(m_store->depthStencil, desc);
}

RasterizerStatePtr RenderStateCache::CreateRasterizerState(const RasterizerStateDesc& desc)
{
    return m_store->Intern(m_store->rasterizer, desc);
}

size_t RenderStateCache::GetStateCount() const
{
    std::lock_guard<std::mutex> lock(m_store->mutex);
    return m_store->blend.size() + m_store->depthStencil.size() + m_store->rasterizer.size();
}

BlendStateDesc MakePassBlendDesc(const Ogre::Pass& pass)
{
    const Ogre::ColourBlendState& blend = pass.getBlendState();
    BlendStateDesc desc;
    desc.source = blend.sourceFactor;
    desc.destination = blend.destFactor;
    desc.operation = blend.operation;
    desc.alphaSource = blend.sourceFactorAlpha;
    desc.alphaDestination = blend.destFactorAlpha;
    desc.alphaOperation = blend.alphaOperation;
    desc.separateAlpha = blend.sourceFactorAlpha != blend.sourceFactor ||
                                 blend.destFactorAlpha != blend.destFactor ||
                                 blend.alphaOperation != blend.operation
                             ? 1
                             : 0;
    desc.writeRed = blend.writeR;
    desc.writeGreen = blend.writeG;
    desc.writeBlue = blend.writeB;
    desc.writeAlpha = blend.writeA;
    return desc;
}

DepthStencilStateDesc MakePassDepthStencilDesc(const Ogre::Pass& pass)
{
    DepthStencilStateDesc desc;
    desc.depthTest = pass.getDepthCheckEnabled() ? 1 : 0;
    desc.depthWrite = pass.getDepthWriteEnabled() ? 1 : 0;
    desc.depthCompare = pass.getDepthFunction();
    const PassStencil stencil = GetPassValues(pass).stencil;
    desc.stencilEnable = stencil.check ? 1 : 0;
    desc.stencilCompare = stencil.compareFunction;
    desc.stencilReference = stencil.referenceValue;
    desc.stencilMask = static_cast<uint8_t>(stencil.mask & 0xFF);
    desc.stencilFail = stencil.failOperation;
    desc.stencilPass = stencil.passOperation;
    desc.depthFail = stencil.depthFailOperation;
    desc.twoSided = stencil.twoSided ? 1 : 0;
    return desc;
}

RasterizerStateDesc MakePassRasterizerDesc(const Ogre::Pass& pass)
{
    RasterizerStateDesc desc;
    desc.polygonMode = pass.getPolygonMode();
    desc.cullingMode = pass.getCullingMode();
    desc.depthBias = static_cast<int32_t>(pass.getDepthBiasConstant());
    desc.slopeScaledDepthBias = pass.getDepthBiasSlopeScale();
    return desc;
}

void CreatePassRenderStates(Ogre::Pass& pass)
{
    if (HasPassRenderStates(pass))
        return;
    RenderStateCache& cache = RenderStateCache::GetInstance();
    auto states = std::make_shared<PassRenderStates>();
    states->blend = cache.CreateBlendState(MakePassBlendDesc(pass));
    const DepthStencilStateDesc depthStencil = MakePassDepthStencilDesc(pass);
    states->depthStencil = cache.CreateDepthStencilState(depthStencil);
    states->stencilReference = depthStencil.stencilReference;
    states->rasterizer = cache.CreateRasterizerState(MakePassRasterizerDesc(pass));
    states->owner = &pass;
    const unsigned short unitCount = pass.getNumTextureUnitStates();
    states->units.resize(unitCount);
    for (unsigned short i = 0; i < unitCount; ++i)
    {
        const TextureUnitValues values = GetTextureUnitValues(*pass.getTextureUnitState(i));
        PassRenderStates::Unit& unit = states->units[i];
        switch (values.contentType)
        {
        case CONTENT_SHADOW:
            unit.source = PassTextureSource::SHADOW;
            break;
        case CONTENT_COMPOSITOR:
            unit.source = PassTextureSource::COMPOSITOR;
            break;
        case CONTENT_SHARED:
            unit.source = PassTextureSource::NAMED;
            unit.name = values.sharedTextureName;
            break;
        default:
            unit.source = PassTextureSource::OWN;
            break;
        }
    }
    pass.getUserObjectBindings().setUserAny(kPassStatesKey,
                                            Ogre::Any(std::shared_ptr<const PassRenderStates>(states)));
}

const PassRenderStates* GetPassRenderStates(const Ogre::Pass& pass)
{
    const Ogre::Any& any = pass.getUserObjectBindings().getUserAny(kPassStatesKey);
    if (!any.has_value())
        return nullptr;
    const auto* states = Ogre::any_cast<std::shared_ptr<const PassRenderStates>>(&any);
    if (states == nullptr || !*states || (*states)->owner != &pass)
        return nullptr;
    return states->get();
}

bool HasPassRenderStates(const Ogre::Pass& pass)
{
    return GetPassRenderStates(pass) != nullptr;
}
} // namespace Varn
