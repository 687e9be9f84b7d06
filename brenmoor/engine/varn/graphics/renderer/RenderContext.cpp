#include "varn/graphics/renderer/RenderContext.h"
#include "varn/graphics/renderer/ViewerRenderable.h"

#include "varn/IdString.h"
#include "varn/graphics/RenderQueue.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/RenderableViewer.h"

#include <OgreCamera.h>
#include <OgreGpuProgram.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreRenderOperation.h>
#include <OgreRenderable.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <cstring>

namespace Varn
{
namespace
{
const Ogre::Pass* PassOf(const QueueItem& item)
{
    return static_cast<const Ogre::Pass*>(item.pass);
}

Ogre::GpuProgramType TypeOf(ShaderStage stage)
{
    switch (stage)
    {
    case ShaderStage::VERTEX:
        return Ogre::GPT_VERTEX_PROGRAM;
    case ShaderStage::GEOMETRY:
        return Ogre::GPT_GEOMETRY_PROGRAM;
    default:
        return Ogre::GPT_FRAGMENT_PROGRAM;
    }
}

bool HasProgram(const Ogre::Pass& pass, Ogre::GpuProgramType type)
{
    return pass.hasGpuProgram(type) && pass.getGpuProgram(type);
}

// Bytes of a program's float constants, in whole 16-byte registers; at least
// one register, so that 0 only ever means "no program".
uint32_t ProgramConstantsSize(const Ogre::Pass& pass, Ogre::GpuProgramType type)
{
    if (!HasProgram(pass, type))
        return 0;
    const Ogre::GpuProgramParametersSharedPtr& params = pass.getGpuProgramParameters(type);
    const size_t floats = params ? params->getFloatConstantList().size() : 0;
    const size_t bytes = std::max<size_t>(16, (floats * sizeof(float) + 15) & ~size_t(15));
    return static_cast<uint32_t>(std::min<size_t>(bytes, 0xFFF0));
}

uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t power = 1;
    while (power < value && power < 0x80000000u)
        power <<= 1;
    return power;
}
} // namespace

// What the data source takes for "the current renderable" while world
// matrices come from the renderable types' viewers: rows Ogre computes from
// a renderable (custom parameters, identity projections) read nothing from
// it, and a null one would crash them.
namespace
{
class ViewerRenderable final : public Ogre::Renderable
{
public:
    const Ogre::MaterialPtr& getMaterial() const override
    {
        static const Ogre::MaterialPtr none;
        return none;
    }
    void getRenderOperation(Ogre::RenderOperation&) override {}
    void getWorldTransforms(Ogre::Matrix4* transform) const override { *transform = Ogre::Matrix4::IDENTITY; }
    Ogre::Real getSquaredViewDepth(const Ogre::Camera*) const override { return 0.0f; }
    const Ogre::LightList& getLights() const override
    {
        static const Ogre::LightList none;
        return none;
    }
};

} // namespace

const Ogre::Renderable* GetViewerRenderable()
{
    static ViewerRenderable renderable;
    return &renderable;
}

RenderContext::RenderContext(Ogre::RenderSystem* renderSystem)
    : m_device(new GL3PlusRenderContext(renderSystem))
{
    CreateDefaultStates();
}

RenderContext::RenderContext(std::unique_ptr<GL3PlusRenderContext> device) : m_device(std::move(device))
{
    if (!m_device)
        m_device.reset(new GL3PlusRenderContext(nullptr));
    CreateDefaultStates();
}

RenderContext::~RenderContext() = default;

void RenderContext::CreateDefaultStates()
{
    RenderStateCache& cache = RenderStateCache::GetInstance();
    m_defaultBlend = cache.CreateBlendState(BlendStateDesc());
    m_defaultDepthStencil = cache.CreateDepthStencilState(DepthStencilStateDesc());
    m_defaultRasterizer = cache.CreateRasterizerState(RasterizerStateDesc());
}

void RenderContext::BindDefaultStates()
{
    m_device->BindBlendState(m_defaultBlend);
    m_device->BindDepthStencilState(m_defaultDepthStencil, 0);
    m_device->BindRasterizerState(m_defaultRasterizer);
}

void RenderContext::BindPassStates(const Ogre::Pass& pass)
{
    if (!HasPassRenderStates(pass))
        CreatePassRenderStates(const_cast<Ogre::Pass&>(pass));
    const PassRenderStates* states = GetPassRenderStates(pass);
    m_device->BindRasterizerState(states->rasterizer);
    m_device->BindBlendState(states->blend);
    m_device->BindDepthStencilState(states->depthStencil, states->stencilReference);
}

void RenderContext::BindPassTextures(const Ogre::Pass& pass)
{
    if (!HasPassRenderStates(pass))
        CreatePassRenderStates(const_cast<Ogre::Pass&>(pass));
    const PassRenderStates* states = GetPassRenderStates(pass);
    const size_t unitCount =
        std::min<size_t>({pass.getNumTextureUnitStates(), states->units.size(), size_t(TEXTURE_SLOTS)});
    for (size_t i = 0; i < unitCount; ++i)
    {
        const PassRenderStates::Unit& unit = states->units[i];
        switch (unit.source)
        {
        case PassTextureSource::SHADOW:
            for (const auto& shadow : m_shadowTextures)
            {
                if (shadow.first >= m_sceneLights.size() ||
                    m_sceneLights[shadow.first].kind != LIGHT_RECORD_DIRECTIONAL)
                    continue;
                m_device->BindTexture(i, shadow.second);
                m_autoParams.SetTextureProjector(
                    static_cast<const Ogre::Frustum*>(m_sceneLights[shadow.first].shadowCamera), 0);
                break;
            }
            break;
        case PassTextureSource::NAMED:
        {
            const auto found = m_namedTextures.find(unit.name);
            if (found != m_namedTextures.end() && found->second)
                m_device->BindTexture(i, found->second);
            break;
        }
        case PassTextureSource::COMPOSITOR:
            if (m_compositorInputs[i])
                m_device->BindTexture(i, m_compositorInputs[i]);
            break;
        default:
        {
            const Ogre::TexturePtr& own =
                pass.getTextureUnitState(static_cast<unsigned short>(i))->_getTexturePtr();
            if (own)
                m_device->BindTexture(i, own);
            break;
        }
        }
    }
    // Bound after the textures: GL3+ binds a unit's sampler with its texture.
    m_device->BindSamplers(pass);
    for (size_t i = 0; i < pass.getNumTextureUnitStates() && i < TEXTURE_SLOTS; ++i)
        if (m_forcedTextures[i])
            m_device->BindTexture(i, m_forcedTextures[i]);
}

bool RenderContext::BindProgram(Ogre::GpuProgramType type, const Ogre::Pass& pass)
{
    if (!HasProgram(pass, type))
        return false;
    const Ogre::GpuProgramParametersSharedPtr& params = pass.getGpuProgramParameters(type);
    if (params)
        m_autoParams.UpdateAutoParams(*params, Ogre::GPV_ALL);
    if (!m_device->BindProgram(type, pass.getGpuProgram(type).get()))
        return false;
    m_device->BindProgramParameters(type, params);
    return true;
}

bool RenderContext::BindVertexProgram(const Ogre::Pass& pass)
{
    return BindProgram(Ogre::GPT_VERTEX_PROGRAM, pass);
}

bool RenderContext::BindFragmentProgram(const Ogre::Pass& pass)
{
    return BindProgram(Ogre::GPT_FRAGMENT_PROGRAM, pass);
}

bool RenderContext::BindGeometryProgram(const Ogre::Pass& pass)
{
    if (!HasProgram(pass, Ogre::GPT_GEOMETRY_PROGRAM))
    {
        m_device->UnbindProgram(Ogre::GPT_GEOMETRY_PROGRAM);
        return false;
    }
    return BindProgram(Ogre::GPT_GEOMETRY_PROGRAM, pass);
}

bool RenderContext::BindComputeProgram(const Ogre::Pass& pass)
{
    m_autoParams.setCurrentPass(&pass);
    return BindProgram(Ogre::GPT_COMPUTE_PROGRAM, pass);
}

bool RenderContext::Render(Ogre::Renderable& renderable)
{
    Ogre::RenderOperation operation;
    operation.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    operation.useIndexes = true;
    operation.numberOfInstances = 1;
    renderable.getRenderOperation(operation);
    return m_device->Draw(operation);
}

bool RenderContext::Render(const Ogre::RenderOperation& operation)
{
    return m_device->Draw(operation);
}

void RenderContext::Clear(uint32_t buffers, const Ogre::ColourValue& colour, float depth, uint16_t stencil)
{
    m_device->Clear(buffers, colour, depth, stencil);
}

void RenderContext::Dispatch(const Ogre::TexturePtr& surface, uint32_t width, uint32_t height)
{
    m_device->Dispatch(surface, width, height);
}

void RenderContext::SetRenderTarget(Ogre::RenderTarget* target, bool /*readOnly*/)
{
    // GL has no read-only depth views: a target the description marks read
    // only is bound like any other, and the passes drawing into it keep depth
    // writing off themselves.
    m_autoParams.setCurrentRenderTarget(target);
    m_device->SetRenderTarget(target);
}

void RenderContext::SetViewport(Ogre::Viewport* viewport)
{
    m_autoParams.setCurrentViewport(viewport);
    m_device->SetViewport(viewport);
}

void RenderContext::SetCamera(const Ogre::Camera* camera)
{
    m_autoParams.setCurrentCamera(camera, false);
}

void RenderContext::SetSceneLights(const LightRecord* lights, uint32_t count)
{
    m_sceneLights.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (lights[i].kind == LIGHT_RECORD_DIRECTIONAL)
        {
            m_sceneLights.push_back(lights[i]);
            break;
        }
    }
    m_autoParams.SetLights(m_sceneLights.empty() ? nullptr : m_sceneLights.data(),
                           static_cast<uint32_t>(m_sceneLights.size()));
}

Ogre::HardwareUniformBufferSharedPtr RenderContext::AcquireUniformBuffer(uint32_t size)
{
    if (size == 0)
        size = 16;
    for (const Ogre::HardwareUniformBufferSharedPtr& buffer : m_uniformBuffers)
        if (buffer->getSizeInBytes() >= size && buffer.use_count() == 1)
            return buffer;
    Ogre::HardwareBufferManager* manager = Ogre::HardwareBufferManager::getSingletonPtr();
    if (manager == nullptr)
        return Ogre::HardwareUniformBufferSharedPtr();
    Ogre::HardwareUniformBufferSharedPtr buffer = manager->createUniformBuffer(
        NextPowerOfTwo(size), Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE, false, "");
    m_uniformBuffers.push_back(buffer);
    std::stable_sort(
        m_uniformBuffers.begin(), m_uniformBuffers.end(),
        [](const Ogre::HardwareUniformBufferSharedPtr& a, const Ogre::HardwareUniformBufferSharedPtr& b)
        { return a->getSizeInBytes() < b->getSizeInBytes(); });
    return buffer;
}

uint32_t RenderContext::GetPassConstantsSize(const Ogre::Pass& pass) const
{
    return ProgramConstantsSize(pass, Ogre::GPT_VERTEX_PROGRAM) +
           ProgramConstantsSize(pass, Ogre::GPT_FRAGMENT_PROGRAM) +
           ProgramConstantsSize(pass, Ogre::GPT_GEOMETRY_PROGRAM);
}

uint32_t RenderContext::WriteProgram(Ogre::GpuProgramType type, const Ogre::Pass& pass, uint8_t* destination,
                                     uint32_t room)
{
    const uint32_t bytes = std::min(ProgramConstantsSize(pass, type), room);
    if (bytes == 0)
        return 0;
    const Ogre::GpuProgramParametersSharedPtr& params = pass.getGpuProgramParameters(type);
    std::memset(destination, 0, bytes);
    if (!params)
        return bytes;
    m_autoParams.UpdateAutoParams(*params, Ogre::GPV_ALL);
    ApplyEffectConstants(*params);
    const Ogre::FloatConstantList& floats = params->getFloatConstantList();
    std::memcpy(destination, floats.data(), std::min<size_t>(bytes, floats.size() * sizeof(float)));
    return bytes;
}

void RenderContext::ApplyEffectConstants(Ogre::GpuProgramParameters& params) const
{
    // The values a renderable carries by name, with what a renderable that
    // carries none shows: fully there, no glow, no scaling, not dissolving,
    // no marker spots (the menu globe's 40 position-and-radius entries).
    struct EffectConstant
    {
        const char* name;
        uint32_t key;
        uint32_t count;
        float fallback[4];
    };
    static const EffectConstant CONSTANTS[] = {
        {"cAlpha", IdString("cAlpha").GetValue(), 1, {1.0f}},
        {"cGlowFactor", IdString("cGlowFactor").GetValue(), 1, {1.0f}},
        {"cUVScale", IdString("cUVScale").GetValue(), 1, {1.0f}},
        {"cDissolveAmount", IdString("cDissolveAmount").GetValue(), 1, {0.0f}},
        {"cDissolveColor", IdString("cDissolveColor").GetValue(), 4, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"cInfluenceData", IdString("cInfluenceData").GetValue(), 160, {0.0f, 0.0f, 0.0f, 0.0f}}};
    const FlatRenderableViewer* viewer = nullptr;
    if (m_drawItem != nullptr)
    {
        RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(m_drawItem->type);
        if (entry.viewer != nullptr)
            viewer = &entry.viewer();
    }
    // Room for any parameter a renderable carries; only the constant's own
    // floats are used.
    thread_local std::vector<float> values(4096);
    for (const EffectConstant& constant : CONSTANTS)
    {
        if (params._findNamedConstantDefinition(constant.name, false) == nullptr)
            continue;
        // The fallback's four floats, repeated over a longer constant.
        const auto fallBack = [&]()
        {
            for (uint32_t i = 0; i < constant.count; ++i)
                values[i] = constant.fallback[i % 4];
        };
        fallBack();
        if (viewer != nullptr && !viewer->CopyInstanceData(*m_drawItem, values.data(), constant.key))
            fallBack();
        if (constant.count == 1)
            params.setNamedConstant(constant.name, values[0]);
        else
            params.setNamedConstant(constant.name, values.data(), constant.count / 4, 4);
    }
}

RenderContext::PassConstantsPlacement RenderContext::WritePassConstants(ConstantAllocator& allocator,
                                                                        const Ogre::Renderable* renderable,
                                                                        const Ogre::Pass& pass)
{
    m_autoParams.setCurrentRenderable(renderable);
    m_autoParams.setCurrentPass(&pass);
    PassConstantsPlacement placement;
    placement.sizes.vertex = static_cast<uint16_t>(ProgramConstantsSize(pass, Ogre::GPT_VERTEX_PROGRAM));
    placement.sizes.geometry = static_cast<uint16_t>(ProgramConstantsSize(pass, Ogre::GPT_GEOMETRY_PROGRAM));
    placement.sizes.fragment = static_cast<uint16_t>(ProgramConstantsSize(pass, Ogre::GPT_FRAGMENT_PROGRAM));
    const int32_t total =
        int32_t(placement.sizes.vertex) + placement.sizes.geometry + placement.sizes.fragment;
    uint8_t* address = nullptr;
    int32_t offset = 0;
    if (!allocator.Reserve(total, address, offset))
        return placement;
    placement.offset = offset;
    address += WriteProgram(Ogre::GPT_VERTEX_PROGRAM, pass, address, placement.sizes.vertex);
    address += WriteProgram(Ogre::GPT_GEOMETRY_PROGRAM, pass, address, placement.sizes.geometry);
    WriteProgram(Ogre::GPT_FRAGMENT_PROGRAM, pass, address, placement.sizes.fragment);
    return placement;
}

void RenderContext::ResetStateCache()
{
    m_device->ResetStateCache();
    m_drawPass = nullptr;
}

// ---- The draws of the renderable types ----

uint32_t RenderContext::GetPassConstantsSize(const QueueItem& item)
{
    const Ogre::Pass* pass = PassOf(item);
    return pass != nullptr ? GetPassConstantsSize(*pass) : 0;
}

void RenderContext::AcquireConstantBuffer(uint32_t bytes)
{
    m_constantBytes = bytes;
    if (m_constantScratch.size() < bytes)
        m_constantScratch.resize(bytes);
    m_constantBuffer.reset();
}

uint8_t* RenderContext::MapConstantBuffer()
{
    return m_constantScratch.data();
}

void RenderContext::UnmapConstantBuffer()
{
    // Only ranges read the uniform buffer; the per-draw form hands the
    // parameters to GL when the stage is bound.
    if (!m_constantBuffer)
        return;
    m_constantBuffer->writeData(0, std::min<size_t>(m_constantBytes, m_constantBuffer->getSizeInBytes()),
                                m_constantScratch.data(), true);
}

bool RenderContext::WritePassConstants(const QueueItem& item, uint8_t* destination, uint32_t room,
                                       PassConstantSizes& sizes)
{
    const Ogre::Pass* pass = PassOf(item);
    if (pass == nullptr)
        return false;
    sizes.vertex = static_cast<uint16_t>(ProgramConstantsSize(*pass, Ogre::GPT_VERTEX_PROGRAM));
    sizes.geometry = static_cast<uint16_t>(ProgramConstantsSize(*pass, Ogre::GPT_GEOMETRY_PROGRAM));
    sizes.fragment = static_cast<uint16_t>(ProgramConstantsSize(*pass, Ogre::GPT_FRAGMENT_PROGRAM));
    const uint32_t total = uint32_t(sizes.vertex) + sizes.geometry + sizes.fragment;
    if (total > room)
        return false;
    if (!m_constantBuffer)
        m_constantBuffer = AcquireUniformBuffer(m_constantBytes);
    m_autoParams.setCurrentPass(pass);
    m_drawPass = pass;
    m_drawItem = &item;
    destination += WriteProgram(Ogre::GPT_VERTEX_PROGRAM, *pass, destination, sizes.vertex);
    destination += WriteProgram(Ogre::GPT_GEOMETRY_PROGRAM, *pass, destination, sizes.geometry);
    WriteProgram(Ogre::GPT_FRAGMENT_PROGRAM, *pass, destination, sizes.fragment);
    m_drawItem = nullptr;
    return true;
}

void RenderContext::BindConstantRange(ShaderStage stage, uint32_t offset, uint32_t size)
{
    if (m_drawPass != nullptr)
        m_device->BindProgram(TypeOf(stage), m_drawPass->getGpuProgram(TypeOf(stage)).get());
    m_device->BindConstantRange(TypeOf(stage), m_constantBuffer, offset, size);
}

void RenderContext::UnbindGeometryStage()
{
    m_device->UnbindProgram(Ogre::GPT_GEOMETRY_PROGRAM);
}

void RenderContext::Draw(const QueueItem& item)
{
    RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(item.type);
    if (entry.viewer == nullptr)
        return;
    Ogre::RenderOperation operation;
    operation.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    operation.useIndexes = true;
    operation.numberOfInstances = 1;
    entry.viewer().GetRenderOperation(item, operation);
    m_device->Draw(operation);
}

uint32_t RenderContext::GetProgramConstantsSize(const QueueItem& item, ShaderStage stage)
{
    const Ogre::Pass* pass = PassOf(item);
    return pass != nullptr ? ProgramConstantsSize(*pass, TypeOf(stage)) : 0;
}

void RenderContext::WriteProgramConstants(const QueueItem& item, ShaderStage stage, uint8_t* destination,
                                          uint32_t bytes)
{
    const Ogre::Pass* pass = PassOf(item);
    if (pass == nullptr)
        return;
    if (m_drawPass != pass)
    {
        m_autoParams.setCurrentPass(pass);
        m_drawPass = pass;
    }
    m_drawItem = &item;
    WriteProgram(TypeOf(stage), *pass, destination, bytes);
    m_drawItem = nullptr;
}

void RenderContext::BindConstantBuffer(ShaderStage stage)
{
    if (m_drawPass == nullptr)
        return;
    const Ogre::GpuProgramType type = TypeOf(stage);
    if (m_device->BindProgram(type, m_drawPass->getGpuProgram(type).get()))
        m_device->BindProgramParameters(type, m_drawPass->getGpuProgramParameters(type));
}

void RenderContext::SetWorldMatrices(const float (*matrices)[16], uint32_t count)
{
    m_worldMatrices.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        m_worldMatrices[i] = Ogre::Affine3(matrices[i]);
    m_autoParams.setCurrentRenderable(GetViewerRenderable());
    m_autoParams.SetWorldMatrices(m_worldMatrices.data(), m_worldMatrices.size());
}
} // namespace Varn
