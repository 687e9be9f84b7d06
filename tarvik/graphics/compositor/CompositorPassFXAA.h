#pragma once
// The "fxaa" anti-aliasing of the game's "anti_aliasing" pass: the engine's
// full-screen quad drawing the material "fxaa" over the pass's inputs, with
// the shader's tuning in the GPU shared parameter set "fxaa_shared_params"
// (which the FXAA program reads): "fxaa.disp_range" (the longest step along
// an edge, in pixels; 8), "fxaa.lower_threshold" (the least blend across an
// edge; 1/128) and "fxaa.normal_scale" (how strongly the neighbours' luma
// sets the blend; 1/8). They are set from the pass block when the pass is
// built and are console commands of the same names; the set, not the pass,
// holds them, so a change reaches every FXAA pass.
#include "tarvik/graphics/compositor/PassParameters.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"

namespace Tarvik
{
class CompositorPassFXAA : public Varn::CompositorPassQuad
{
public:
    // quad: the factory's quad description (material "fxaa", the custom
    // description's viewport and inputs). The set "fxaa_shared_params" is
    // made when it does not exist yet; without Ogre's program manager nothing
    // is set and no command is registered (logged).
    CompositorPassFXAA(const Varn::CompositorPassCustomDesc& desc, const Varn::CompositorPassQuadDesc& quad);
    // The quad's set-up, then the set linked into its copy of the material.
    void Setup(Varn::CompositorNode* node, Varn::CompositorRenderTarget* target) override;

    const Varn::CompositorPassCustomDesc& GetCustomDesc() const noexcept { return m_desc; }
    const PassParameterCommands& GetCommands() const noexcept { return m_commands; }

    static constexpr const char* SHARED_PARAMS = "fxaa_shared_params";

private:
    Varn::CompositorPassCustomDesc m_desc;
    PassParameterCommands m_commands;
};
} // namespace Tarvik
