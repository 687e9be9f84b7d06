#pragma once
// The drawing state of one compositor context on our GL render system: what
// the engine's render context binds (state objects, samplers, textures, GPU
// programs with their parameters, uniform-buffer ranges) goes through here to
// Ogre's render system, and each bind is skipped when the same thing is bound
// already. It also counts the batches, vertices and primitives it drew since
// the counters were last reset.
//
// A GL context is current on one thread only: every context records and draws
// on the render thread, one after another, so binds made by one context may
// be undone by the next; the compositor forgets the cache (ResetStateCache)
// whenever a context starts.
//
// A GLSL program that fails to compile or link raises Ogre's error on first
// use: the program is then logged once, remembered as broken, and draws while
// it is bound are skipped.
//
// The Apply* hooks do the work against the render system (nothing without
// one); tests record them instead.
#include "varn/ogre/gl3plus/RenderStates.h"

#include <OgreGpuProgram.h>
#include <OgreHardwareUniformBuffer.h>
#include <OgrePrerequisites.h>
#include <OgreTexture.h>
#include <OgreTextureUnitState.h>

#include <cstdint>
#include <set>
#include <vector>

namespace Varn
{
class GL3PlusRenderContext
{
public:
    // GL programs bind to these uniform-block points when drawn with ranges.
    static constexpr uint32_t MAX_TEXTURE_UNITS = 16;

    // The render system is not owned; null: nothing is applied.
    explicit GL3PlusRenderContext(Ogre::RenderSystem* renderSystem);
    virtual ~GL3PlusRenderContext();
    GL3PlusRenderContext(const GL3PlusRenderContext&) = delete;
    GL3PlusRenderContext& operator=(const GL3PlusRenderContext&) = delete;

    Ogre::RenderSystem* GetRenderSystem() const noexcept { return m_renderSystem; }

    void BindBlendState(const BlendStatePtr& state);
    void BindDepthStencilState(const DepthStencilStatePtr& state, uint32_t stencilReference);
    void BindRasterizerState(const RasterizerStatePtr& state);
    // The sampler of each texture unit of the pass, to the unit of its index.
    void BindSamplers(const Ogre::Pass& pass);
    void BindSampler(size_t unit, const Ogre::SamplerPtr& sampler);
    // A null texture leaves the unit empty.
    void BindTexture(size_t unit, const Ogre::TexturePtr& texture);
    const Ogre::TexturePtr& GetBoundTexture(size_t unit) const;

    // Binds the program (its delegate, for high-level programs) unless it is
    // bound; false (nothing bound) for a null or broken program.
    bool BindProgram(Ogre::GpuProgramType type, Ogre::GpuProgram* program);
    // The parameters of the bound program of that stage, handed to GL with
    // the next draw.
    void BindProgramParameters(Ogre::GpuProgramType type, const Ogre::GpuProgramParametersSharedPtr& params);
    void UnbindProgram(Ogre::GpuProgramType type);
    Ogre::GpuProgram* GetBoundProgram(Ogre::GpuProgramType type) const;
    // A range of a uniform buffer to the stage's block binding point (the
    // range path of the draws; our programs use plain uniforms, so the
    // engine reports it unsupported and never takes it on GL).
    void BindConstantRange(Ogre::GpuProgramType type, const Ogre::HardwareUniformBufferSharedPtr& buffer,
                           uint32_t offset, uint32_t size);

    // Draws the operation with what is bound. False (nothing drawn) while a
    // bound program is broken.
    bool Draw(const Ogre::RenderOperation& operation);

    void SetRenderTarget(Ogre::RenderTarget* target);
    void SetViewport(Ogre::Viewport* viewport);
    // buffers: Ogre's frame-buffer bits.
    void Clear(uint32_t buffers, const Ogre::ColourValue& colour, float depth, uint16_t stencil);
    // Binds the surface as image 0 for writing and dispatches width by height
    // work groups with the bound compute program; nothing without a surface
    // or while that program is broken.
    void Dispatch(const Ogre::TexturePtr& surface, uint32_t width, uint32_t height);

    // Forgets every bind: the next bind of anything is made.
    void ResetStateCache();

    // Hands the driver what was drawn so far, so that it can start on it
    // while the next draws are prepared.
    void Submit();

    uint32_t GetBatchCount() const noexcept { return m_batches; }
    uint32_t GetVertexCount() const noexcept { return m_vertices; }
    uint32_t GetPrimitiveCount() const noexcept { return m_primitives; }
    void ResetCounters() noexcept { m_batches = m_vertices = m_primitives = 0; }

    // Whether a program failed and is skipped.
    bool IsBroken(const Ogre::GpuProgram* program) const { return m_broken.count(program) != 0; }

protected:
    virtual void ApplyBlendState(const BlendState& state);
    virtual void ApplyDepthStencilState(const DepthStencilState& state, uint32_t stencilReference);
    virtual void ApplyRasterizerState(const RasterizerState& state);
    virtual void ApplySampler(size_t unit, Ogre::Sampler& sampler);
    virtual void ApplyTexture(size_t unit, const Ogre::TexturePtr& texture);
    // May throw Ogre's errors (a program that does not compile).
    virtual void ApplyProgram(Ogre::GpuProgramType type, Ogre::GpuProgram* program);
    virtual void ApplyProgramParameters(Ogre::GpuProgramType type,
                                        const Ogre::GpuProgramParametersSharedPtr& params);
    virtual void ApplyUnbindProgram(Ogre::GpuProgramType type);
    virtual void ApplyConstantRange(Ogre::GpuProgramType type,
                                    const Ogre::HardwareUniformBufferSharedPtr& buffer, uint32_t offset,
                                    uint32_t size);
    // May throw Ogre's errors (a program set that does not link).
    virtual void ApplyDraw(const Ogre::RenderOperation& operation);
    virtual void ApplyRenderTarget(Ogre::RenderTarget* target);
    virtual void ApplyViewport(Ogre::Viewport* viewport);
    virtual void ApplyClear(uint32_t buffers, const Ogre::ColourValue& colour, float depth, uint16_t stencil);
    virtual void ApplyDispatch(const Ogre::TexturePtr& surface, uint32_t width, uint32_t height);
    virtual void ApplySubmit();

private:
    static constexpr uint32_t STAGE_COUNT = 6;

    void MarkBroken(Ogre::GpuProgram* program, const char* what);

    Ogre::RenderSystem* m_renderSystem;
    const BlendState* m_blend = nullptr;
    const DepthStencilState* m_depthStencil = nullptr;
    uint32_t m_stencilReference = 0;
    const RasterizerState* m_rasterizer = nullptr;
    // Held, so that a state freed and made again at the same address is not
    // mistaken for the bound one.
    BlendStatePtr m_blendHeld;
    DepthStencilStatePtr m_depthStencilHeld;
    RasterizerStatePtr m_rasterizerHeld;
    Ogre::Sampler* m_samplers[MAX_TEXTURE_UNITS] = {};
    std::vector<Ogre::SamplerPtr> m_samplersHeld;
    Ogre::TexturePtr m_textures[MAX_TEXTURE_UNITS];
    bool m_texturesKnown[MAX_TEXTURE_UNITS] = {};
    Ogre::GpuProgram* m_programs[STAGE_COUNT] = {};
    bool m_programsKnown[STAGE_COUNT] = {};
    Ogre::GpuProgramParametersSharedPtr m_pendingParams[STAGE_COUNT];
    Ogre::RenderTarget* m_target = nullptr;
    Ogre::Viewport* m_viewport = nullptr;
    std::set<const Ogre::GpuProgram*> m_broken;
    uint32_t m_batches = 0;
    uint32_t m_vertices = 0;
    uint32_t m_primitives = 0;
};
} // namespace Varn
