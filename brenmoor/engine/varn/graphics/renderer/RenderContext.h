#pragma once
// The render thread's drawing state for one compositor context: the GL render
// context it draws through, its default render states, the textures passes
// bind by reference (shadow maps, named textures, compositor inputs, forced
// overrides), the automatic-parameter source behind shader constants, the
// scene's light and a pool of uniform buffers. Compositor passes and queue
// visitors draw through it; the renderable types' draw functions reach it as
// their constant draw context.
//
// One GL context is current on one thread only, so every compositor context
// records and submits on the render thread, one after another: the
// command-list operations have nothing to do here and a recording starts
// and ends at once. Subclasses (tests) may watch them.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/graphics/ConstantBatchDraw.h"
#include "varn/graphics/LightRecord.h"
// Before the data source, whose header names the script compiler's node lists.
#include <OgreScriptCompiler.h>

#include "varn/graphics/renderer/AutoParamDataSource.h"
#include "varn/ogre/gl3plus/GL3PlusRenderContext.h"

#include <OgreHardwareUniformBuffer.h>
#include <OgreTexture.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Varn
{
class ConstantAllocator;

class RenderContext : public RefCounter, public ConstantDrawContext
{
public:
    static constexpr uint32_t TEXTURE_SLOTS = 16;

    // Draws through a GL render context of the render system (none: binds
    // and draws are only tracked).
    explicit RenderContext(Ogre::RenderSystem* renderSystem = nullptr);
    // Draws through the given GL render context (tests record with theirs).
    explicit RenderContext(std::unique_ptr<GL3PlusRenderContext> device);
    ~RenderContext() override;

    GL3PlusRenderContext& GetDevice() noexcept { return *m_device; }
    AutoParamDataSource& GetAutoParamDataSource() noexcept { return m_autoParams; }
    const AutoParamDataSource& GetAutoParamDataSource() const noexcept { return m_autoParams; }

    // ---- States ----
    const BlendStatePtr& GetDefaultBlendState() const noexcept { return m_defaultBlend; }
    const DepthStencilStatePtr& GetDefaultDepthStencilState() const noexcept { return m_defaultDepthStencil; }
    const RasterizerStatePtr& GetDefaultRasterizerState() const noexcept { return m_defaultRasterizer; }
    void BindDefaultStates();
    // The pass's rasteriser, blend and depth-stencil states (with the pass's
    // stencil reference); states a pass lacks are built first.
    void BindPassStates(const Ogre::Pass& pass);
    // The pass's samplers and one texture per unit: shadow units take the
    // first shadow texture (by light index) whose scene light is directional,
    // engine references the named texture, compositor units the compositor
    // input of the same index, others their own texture; then forced
    // textures replace what is bound below the pass's unit count.
    void BindPassTextures(const Ogre::Pass& pass);
    // Each updates the program's automatic parameters and binds the program
    // with them; false when the pass has no such program or it is broken.
    // The geometry form unbinds the stage when the pass has none; the
    // compute form sets the data source's pass first.
    bool BindVertexProgram(const Ogre::Pass& pass);
    bool BindFragmentProgram(const Ogre::Pass& pass);
    bool BindGeometryProgram(const Ogre::Pass& pass);
    bool BindComputeProgram(const Ogre::Pass& pass);

    // ---- Drawing ----
    // Draws the renderable's render operation, starting from a triangle list,
    // indexed, one instance.
    bool Render(Ogre::Renderable& renderable);
    bool Render(const Ogre::RenderOperation& operation);
    void Clear(uint32_t buffers, const Ogre::ColourValue& colour, float depth, uint16_t stencil);
    // Runs the bound compute program once per pixel of the surface (width by
    // height work groups of one invocation), the surface bound as image 0.
    void Dispatch(const Ogre::TexturePtr& surface, uint32_t width, uint32_t height);
    // readOnly: the target's read-only flag of the compositor description.
    void SetRenderTarget(Ogre::RenderTarget* target, bool readOnly);
    void SetViewport(Ogre::Viewport* viewport);
    // The camera goes to the data source only.
    void SetCamera(const Ogre::Camera* camera);
    // Keeps the first directional light of the list (or none) and hands it to
    // the data source.
    void SetSceneLights(const LightRecord* lights, uint32_t count);
    const Vector<LightRecord>& GetSceneLights() const noexcept { return m_sceneLights; }

    // ---- Texture slots (read or assigned) ----
    Ogre::TexturePtr& GetShadowTexture(uint32_t lightIndex) { return m_shadowTextures[lightIndex]; }
    // Units of content type "shared" bind the texture of their shared name;
    // the graph stores its frame's named textures here.
    Ogre::TexturePtr& GetNamedTexture(const std::string& name) { return m_namedTextures[name]; }
    Ogre::TexturePtr& GetForcedTexture(uint32_t unit) { return m_forcedTextures[unit % TEXTURE_SLOTS]; }
    Ogre::TexturePtr& GetCompositorInput(uint32_t unit) { return m_compositorInputs[unit % TEXTURE_SLOTS]; }

    // ---- Constants ----
    // A free pooled uniform buffer of at least size bytes (0 means 16): the
    // smallest pooled one only the pool holds, else a new one of the next
    // power of two.
    Ogre::HardwareUniformBufferSharedPtr AcquireUniformBuffer(uint32_t size);
    size_t GetUniformBufferPoolSize() const noexcept { return m_uniformBuffers.size(); }
    // Bytes of the pass's vertex, fragment and (when present) geometry
    // program constants.
    uint32_t GetPassConstantsSize(const Ogre::Pass& pass) const;
    // Writes the pass's constants for the renderable (vertex, geometry,
    // fragment) into one region reserved from allocator; the buffer index is
    // -1 when nothing could be reserved.
    struct PassConstantsPlacement
    {
        int32_t offset = -1;
        PassConstantSizes sizes;
    };
    PassConstantsPlacement WritePassConstants(ConstantAllocator& allocator,
                                              const Ogre::Renderable* renderable, const Ogre::Pass& pass);

    // ---- Command lists ----
    // Forgets which states and programs are bound: the next draw binds all.
    virtual void ResetStateCache();
    // Waits until the task that prepares the next recording has ended.
    virtual void WaitCommandListTask() {}
    // Ends the recording of the context's commands.
    virtual void FinishCommandList() {}
    // Submits the recorded commands.
    virtual void ExecuteCommandList() {}
    // Prepares the next recording once the frame is presented.
    virtual void StartCommandListTask() {}

    // ---- ConstantDrawContext: the draws of the renderable types ----
    // On GL every program takes its parameters per draw: the "buffer" of a
    // program is a scratch the parameters are copied to, and binding it hands
    // the program and its parameters to GL.
    uint32_t GetPassConstantsSize(const QueueItem& item) override;
    void AcquireConstantBuffer(uint32_t bytes) override;
    uint8_t* MapConstantBuffer() override;
    void UnmapConstantBuffer() override;
    bool WritePassConstants(const QueueItem& item, uint8_t* destination, uint32_t room,
                            PassConstantSizes& sizes) override;
    void BindConstantRange(ShaderStage stage, uint32_t offset, uint32_t size) override;
    void UnbindGeometryStage() override;
    // Draws the item's render operation from its type's viewer.
    void Draw(const QueueItem& item) override;
    uint32_t GetProgramConstantsSize(const QueueItem& item, ShaderStage stage) override;
    void WriteProgramConstants(const QueueItem& item, ShaderStage stage, uint8_t* destination,
                               uint32_t bytes) override;
    void BindConstantBuffer(ShaderStage stage) override;
    void SetWorldMatrices(const float (*matrices)[16], uint32_t count) override;

private:
    void CreateDefaultStates();
    bool BindProgram(Ogre::GpuProgramType type, const Ogre::Pass& pass);
    // Copies the program's float constants after updating them; returns the
    // bytes written.
    uint32_t WriteProgram(Ogre::GpuProgramType type, const Ogre::Pass& pass, uint8_t* destination,
                          uint32_t room);
    // The effect constants ("cAlpha", "cGlowFactor", "cUVScale") the program
    // declares: the current draw's own values, 1 where it has none.
    void ApplyEffectConstants(Ogre::GpuProgramParameters& params) const;

    std::unique_ptr<GL3PlusRenderContext> m_device;
    Vector<LightRecord> m_sceneLights;
    std::map<uint32_t, Ogre::TexturePtr> m_shadowTextures;
    std::map<std::string, Ogre::TexturePtr> m_namedTextures;
    std::array<Ogre::TexturePtr, TEXTURE_SLOTS> m_forcedTextures;
    std::array<Ogre::TexturePtr, TEXTURE_SLOTS> m_compositorInputs;
    BlendStatePtr m_defaultBlend;
    DepthStencilStatePtr m_defaultDepthStencil;
    RasterizerStatePtr m_defaultRasterizer;
    AutoParamDataSource m_autoParams;
    // Sorted by size.
    std::vector<Ogre::HardwareUniformBufferSharedPtr> m_uniformBuffers;

    // The current draw of the constant draw context.
    const Ogre::Pass* m_drawPass = nullptr;
    // The item whose constants are being written; null outside those writes.
    const QueueItem* m_drawItem = nullptr;
    Ogre::HardwareUniformBufferSharedPtr m_constantBuffer;
    std::vector<uint8_t> m_constantScratch;
    uint32_t m_constantBytes = 0;
    std::vector<Ogre::Affine3> m_worldMatrices;
};
} // namespace Varn
