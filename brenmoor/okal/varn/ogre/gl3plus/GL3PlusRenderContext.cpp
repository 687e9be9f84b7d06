#include "varn/ogre/gl3plus/GL3PlusRenderContext.h"

#include "varn/base/Errors.h"

#include <OgreException.h>
#include <OgrePass.h>
#include <OgreRenderOperation.h>
#include <OgreRenderSystem.h>
#include <OgreTextureUnitState.h>
#include <OgreVertexIndexData.h>
#include <OgreViewport.h>
// With the GL3+ library's own GL entry points.
#include <OgreGL3PlusHardwareUniformBuffer.h>

#include <string>

namespace Varn
{
namespace
{
Ogre::StencilState MakeStencilState(const DepthStencilStateDesc& desc, uint32_t reference)
{
    Ogre::StencilState stencil;
    stencil.enabled = desc.stencilEnable != 0;
    stencil.compareOp = desc.stencilCompare;
    stencil.referenceValue = reference;
    stencil.compareMask = desc.stencilMask;
    stencil.writeMask = desc.stencilMask;
    stencil.stencilFailOp = desc.stencilFail;
    stencil.depthFailOp = desc.depthFail;
    stencil.depthStencilPassOp = desc.stencilPass;
    // Ogre's two-sided operation inverts the operations for back faces; the
    // descriptor's two-sided flag asks for the same operations on both
    // faces, which is GL's one-sided behaviour.
    stencil.twoSidedOperation = false;
    return stencil;
}

// The attribute location the GL3+ programs read vertex colours ("colour") from.
constexpr GLuint COLOUR_ATTRIBUTE = 3;

uint32_t PrimitivesOf(const Ogre::RenderOperation& operation, uint32_t elements)
{
    switch (operation.operationType)
    {
    case Ogre::RenderOperation::OT_TRIANGLE_LIST:
        return elements / 3;
    case Ogre::RenderOperation::OT_TRIANGLE_STRIP:
    case Ogre::RenderOperation::OT_TRIANGLE_FAN:
        return elements >= 3 ? elements - 2 : 0;
    case Ogre::RenderOperation::OT_LINE_LIST:
        return elements / 2;
    case Ogre::RenderOperation::OT_LINE_STRIP:
        return elements >= 2 ? elements - 1 : 0;
    default:
        return elements;
    }
}
} // namespace

GL3PlusRenderContext::GL3PlusRenderContext(Ogre::RenderSystem* renderSystem) : m_renderSystem(renderSystem)
{
    m_samplersHeld.resize(MAX_TEXTURE_UNITS);
}

GL3PlusRenderContext::~GL3PlusRenderContext() = default;

void GL3PlusRenderContext::BindBlendState(const BlendStatePtr& state)
{
    if (!state || state.get() == m_blend)
        return;
    m_blend = state.get();
    m_blendHeld = state;
    ApplyBlendState(*state);
}

void GL3PlusRenderContext::BindDepthStencilState(const DepthStencilStatePtr& state, uint32_t stencilReference)
{
    if (!state || (state.get() == m_depthStencil && stencilReference == m_stencilReference))
        return;
    m_depthStencil = state.get();
    m_depthStencilHeld = state;
    m_stencilReference = stencilReference;
    ApplyDepthStencilState(*state, stencilReference);
}

void GL3PlusRenderContext::BindRasterizerState(const RasterizerStatePtr& state)
{
    if (!state || state.get() == m_rasterizer)
        return;
    m_rasterizer = state.get();
    m_rasterizerHeld = state;
    ApplyRasterizerState(*state);
}

void GL3PlusRenderContext::BindSamplers(const Ogre::Pass& pass)
{
    const unsigned short count = pass.getNumTextureUnitStates();
    for (unsigned short i = 0; i < count && i < MAX_TEXTURE_UNITS; ++i)
        BindSampler(i, pass.getTextureUnitState(i)->getSampler());
}

void GL3PlusRenderContext::BindSampler(size_t unit, const Ogre::SamplerPtr& sampler)
{
    if (unit >= MAX_TEXTURE_UNITS || !sampler || sampler.get() == m_samplers[unit])
        return;
    m_samplers[unit] = sampler.get();
    m_samplersHeld[unit] = sampler;
    ApplySampler(unit, *sampler);
}

void GL3PlusRenderContext::BindTexture(size_t unit, const Ogre::TexturePtr& texture)
{
    if (unit >= MAX_TEXTURE_UNITS)
        return;
    if (m_texturesKnown[unit] && m_textures[unit] == texture)
        return;
    m_texturesKnown[unit] = true;
    m_textures[unit] = texture;
    ApplyTexture(unit, texture);
    // GL3+ keeps sampler objects per unit: a texture bound anew takes the
    // unit's sampler again.
    m_samplers[unit] = nullptr;
}

const Ogre::TexturePtr& GL3PlusRenderContext::GetBoundTexture(size_t unit) const
{
    static const Ogre::TexturePtr none;
    return unit < MAX_TEXTURE_UNITS ? m_textures[unit] : none;
}

bool GL3PlusRenderContext::BindProgram(Ogre::GpuProgramType type, Ogre::GpuProgram* program)
{
    if (program == nullptr || type >= STAGE_COUNT)
        return false;
    if (m_broken.count(program) != 0)
    {
        // Drawing with a broken program bound is skipped (Draw).
        m_programs[type] = program;
        m_programsKnown[type] = false;
        return false;
    }
    if (m_programsKnown[type] && m_programs[type] == program)
        return true;
    try
    {
        ApplyProgram(type, program);
    }
    catch (const Ogre::Exception& error)
    {
        MarkBroken(program, error.getDescription().c_str());
        m_programs[type] = program;
        m_programsKnown[type] = false;
        return false;
    }
    m_programs[type] = program;
    m_programsKnown[type] = true;
    return true;
}

void GL3PlusRenderContext::BindProgramParameters(Ogre::GpuProgramType type,
                                                 const Ogre::GpuProgramParametersSharedPtr& params)
{
    if (type >= STAGE_COUNT || !params || m_programs[type] == nullptr)
        return;
    // Handed to GL with the draw, once every stage's program is bound: GL
    // links the bound programs together when parameters arrive.
    m_pendingParams[type] = params;
}

void GL3PlusRenderContext::UnbindProgram(Ogre::GpuProgramType type)
{
    if (type >= STAGE_COUNT || (m_programsKnown[type] && m_programs[type] == nullptr))
        return;
    m_programs[type] = nullptr;
    m_programsKnown[type] = true;
    m_pendingParams[type].reset();
    ApplyUnbindProgram(type);
}

Ogre::GpuProgram* GL3PlusRenderContext::GetBoundProgram(Ogre::GpuProgramType type) const
{
    return type < STAGE_COUNT ? m_programs[type] : nullptr;
}

void GL3PlusRenderContext::BindConstantRange(Ogre::GpuProgramType type,
                                             const Ogre::HardwareUniformBufferSharedPtr& buffer,
                                             uint32_t offset, uint32_t size)
{
    if (type >= STAGE_COUNT || !buffer)
        return;
    ApplyConstantRange(type, buffer, offset, size);
}

bool GL3PlusRenderContext::Draw(const Ogre::RenderOperation& operation)
{
    for (uint32_t stage = 0; stage < STAGE_COUNT; ++stage)
        if (m_programs[stage] != nullptr && m_broken.count(m_programs[stage]) != 0)
            return false;
    if (operation.vertexData == nullptr)
        return false;
    try
    {
        for (uint32_t stage = 0; stage < STAGE_COUNT; ++stage)
        {
            // Ogre unbinds every program at its frame end and around its own
            // rendering: a program this cache still holds is bound again.
            const auto type = static_cast<Ogre::GpuProgramType>(stage);
            if (m_programs[stage] != nullptr && m_renderSystem != nullptr &&
                !m_renderSystem->isGpuProgramBound(type))
                ApplyProgram(type, m_programs[stage]);
            if (!m_pendingParams[stage])
                continue;
            if (m_programs[stage] != nullptr)
                ApplyProgramParameters(static_cast<Ogre::GpuProgramType>(stage), m_pendingParams[stage]);
            m_pendingParams[stage].reset();
        }
        ApplyDraw(operation);
    }
    catch (const Ogre::Exception& error)
    {
        // A program set that does not link fails here: every program bound
        // is remembered, so the combination is not tried again.
        for (uint32_t stage = 0; stage < STAGE_COUNT; ++stage)
            if (m_programs[stage] != nullptr)
                MarkBroken(m_programs[stage], error.getDescription().c_str());
        return false;
    }
    const uint32_t instances = operation.numberOfInstances > 0 ? operation.numberOfInstances : 1;
    const uint32_t elements = operation.useIndexes && operation.indexData != nullptr
                                  ? static_cast<uint32_t>(operation.indexData->indexCount)
                                  : static_cast<uint32_t>(operation.vertexData->vertexCount);
    m_batches += 1;
    m_vertices += static_cast<uint32_t>(operation.vertexData->vertexCount) * instances;
    m_primitives += PrimitivesOf(operation, elements) * instances;
    return true;
}

void GL3PlusRenderContext::SetRenderTarget(Ogre::RenderTarget* target)
{
    if (target == m_target)
        return;
    m_target = target;
    m_viewport = nullptr;
    ApplyRenderTarget(target);
}

void GL3PlusRenderContext::SetViewport(Ogre::Viewport* viewport)
{
    if (viewport == m_viewport)
        return;
    m_viewport = viewport;
    if (viewport != nullptr)
        m_target = viewport->getTarget();
    ApplyViewport(viewport);
}

void GL3PlusRenderContext::Clear(uint32_t buffers, const Ogre::ColourValue& colour, float depth,
                                 uint16_t stencil)
{
    ApplyClear(buffers, colour, depth, stencil);
}

void GL3PlusRenderContext::Submit()
{
    ApplySubmit();
}

void GL3PlusRenderContext::ApplySubmit()
{
    if (m_renderSystem != nullptr)
        glFlush();
}

void GL3PlusRenderContext::Dispatch(const Ogre::TexturePtr& surface, uint32_t width, uint32_t height)
{
    if (!surface || width == 0 || height == 0)
        return;
    const size_t stage = static_cast<size_t>(Ogre::GPT_COMPUTE_PROGRAM);
    if (stage < STAGE_COUNT && m_programs[stage] != nullptr && IsBroken(m_programs[stage]))
        return;
    try
    {
        // Handing GL the parameters links the compute program.
        if (stage < STAGE_COUNT && m_programs[stage] != nullptr && m_pendingParams[stage])
        {
            ApplyProgramParameters(Ogre::GPT_COMPUTE_PROGRAM, m_pendingParams[stage]);
            m_pendingParams[stage].reset();
        }
        ApplyDispatch(surface, width, height);
    }
    catch (const Ogre::Exception& error)
    {
        if (stage < STAGE_COUNT && m_programs[stage] != nullptr)
            MarkBroken(m_programs[stage], error.getDescription().c_str());
    }
}

void GL3PlusRenderContext::ResetStateCache()
{
    m_blend = nullptr;
    m_depthStencil = nullptr;
    m_rasterizer = nullptr;
    m_stencilReference = 0;
    for (uint32_t i = 0; i < MAX_TEXTURE_UNITS; ++i)
    {
        m_samplers[i] = nullptr;
        m_texturesKnown[i] = false;
        m_textures[i].reset();
    }
    for (uint32_t i = 0; i < STAGE_COUNT; ++i)
    {
        m_programs[i] = nullptr;
        m_programsKnown[i] = false;
        m_pendingParams[i].reset();
    }
    m_target = nullptr;
    m_viewport = nullptr;
}

void GL3PlusRenderContext::MarkBroken(Ogre::GpuProgram* program, const char* what)
{
    if (program == nullptr || !m_broken.insert(program).second)
        return;
    Log(("GPU program " + program->getName() + " cannot be used; its draws are skipped: " + what).c_str(),
        VARN_SOURCE, __LINE__);
}

void GL3PlusRenderContext::ApplyBlendState(const BlendState& state)
{
    if (m_renderSystem == nullptr)
        return;
    const BlendStateDesc& desc = state.desc;
    Ogre::ColourBlendState blend;
    blend.sourceFactor = desc.source;
    blend.destFactor = desc.destination;
    blend.operation = desc.operation;
    blend.sourceFactorAlpha = desc.separateAlpha ? desc.alphaSource : desc.source;
    blend.destFactorAlpha = desc.separateAlpha ? desc.alphaDestination : desc.destination;
    blend.alphaOperation = desc.separateAlpha ? desc.alphaOperation : desc.operation;
    blend.writeR = desc.writeRed != 0;
    blend.writeG = desc.writeGreen != 0;
    blend.writeB = desc.writeBlue != 0;
    blend.writeA = desc.writeAlpha != 0;
    m_renderSystem->setColourBlendState(blend);
}

void GL3PlusRenderContext::ApplyDepthStencilState(const DepthStencilState& state, uint32_t stencilReference)
{
    if (m_renderSystem == nullptr)
        return;
    const DepthStencilStateDesc& desc = state.desc;
    m_renderSystem->_setDepthBufferParams(desc.depthTest != 0, desc.depthWrite != 0, desc.depthCompare);
    m_renderSystem->setStencilState(MakeStencilState(desc, stencilReference));
}

void GL3PlusRenderContext::ApplyRasterizerState(const RasterizerState& state)
{
    if (m_renderSystem == nullptr)
        return;
    m_renderSystem->_setPolygonMode(state.desc.polygonMode);
    m_renderSystem->_setCullingMode(state.desc.cullingMode);
    m_renderSystem->_setDepthBias(static_cast<float>(state.desc.depthBias), state.desc.slopeScaledDepthBias);
}

void GL3PlusRenderContext::ApplySampler(size_t unit, Ogre::Sampler& sampler)
{
    if (m_renderSystem != nullptr)
        m_renderSystem->_setSampler(unit, sampler);
}

void GL3PlusRenderContext::ApplyTexture(size_t unit, const Ogre::TexturePtr& texture)
{
    if (m_renderSystem != nullptr)
        m_renderSystem->_setTexture(unit, static_cast<bool>(texture), texture);
}

void GL3PlusRenderContext::ApplyProgram(Ogre::GpuProgramType, Ogre::GpuProgram* program)
{
    if (m_renderSystem == nullptr)
        return;
    // Loading compiles a GLSL shader; one that failed is not bound.
    if (!program->isLoaded())
        program->load();
    Ogre::GpuProgram* delegate = program->_getBindingDelegate();
    if (program->hasCompileError() || !program->isSupported() || delegate == nullptr)
        OGRE_EXCEPT(Ogre::Exception::ERR_RENDERINGAPI_ERROR, "the program did not compile",
                    "GL3PlusRenderContext::ApplyProgram");
    m_renderSystem->bindGpuProgram(delegate);
}

void GL3PlusRenderContext::ApplyProgramParameters(Ogre::GpuProgramType type,
                                                  const Ogre::GpuProgramParametersSharedPtr& params)
{
    if (m_renderSystem != nullptr)
        m_renderSystem->bindGpuProgramParameters(type, params, Ogre::GPV_ALL);
}

void GL3PlusRenderContext::ApplyUnbindProgram(Ogre::GpuProgramType type)
{
    if (m_renderSystem != nullptr)
        m_renderSystem->unbindGpuProgram(type);
}

void GL3PlusRenderContext::ApplyConstantRange(Ogre::GpuProgramType type,
                                              const Ogre::HardwareUniformBufferSharedPtr& buffer,
                                              uint32_t offset, uint32_t size)
{
    if (m_renderSystem == nullptr)
        return;
    const auto* glBuffer = dynamic_cast<const Ogre::GL3PlusHardwareUniformBuffer*>(buffer.get());
    if (glBuffer != nullptr)
        glBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(type), glBuffer->getGLBufferId(), offset,
                          size);
}

void GL3PlusRenderContext::ApplyDraw(const Ogre::RenderOperation& operation)
{
    if (m_renderSystem == nullptr)
        return;
    // Geometry without vertex colours reads white where a program takes
    // them (the G-buffer's vertex-colour programs multiply the surface's
    // diffuse colour by them); GL's own default would be black.
    const Ogre::VertexDeclaration* declaration =
        operation.vertexData != nullptr ? operation.vertexData->vertexDeclaration : nullptr;
    if (declaration != nullptr && declaration->findElementBySemantic(Ogre::VES_DIFFUSE) == nullptr)
        glVertexAttrib4f(COLOUR_ATTRIBUTE, 1.0f, 1.0f, 1.0f, 1.0f);
    m_renderSystem->_render(operation);
}

void GL3PlusRenderContext::ApplyRenderTarget(Ogre::RenderTarget* target)
{
    if (m_renderSystem != nullptr && target != nullptr)
        m_renderSystem->_setRenderTarget(target);
}

void GL3PlusRenderContext::ApplyViewport(Ogre::Viewport* viewport)
{
    if (m_renderSystem != nullptr && viewport != nullptr)
        m_renderSystem->_setViewport(viewport);
}

void GL3PlusRenderContext::ApplyClear(uint32_t buffers, const Ogre::ColourValue& colour, float depth,
                                      uint16_t stencil)
{
    if (m_renderSystem != nullptr)
        m_renderSystem->clearFrameBuffer(buffers, colour, depth, stencil);
}

void GL3PlusRenderContext::ApplyDispatch(const Ogre::TexturePtr& surface, uint32_t width, uint32_t height)
{
    if (m_renderSystem == nullptr)
        return;
    surface->createShaderAccessPoint(0, Ogre::TA_WRITE, 0, 0, surface->getFormat());
    m_renderSystem->_dispatchCompute(Ogre::Vector3i(static_cast<int>(width), static_cast<int>(height), 1));
}
} // namespace Varn
