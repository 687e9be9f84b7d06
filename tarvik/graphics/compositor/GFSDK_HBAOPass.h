#pragma once
// The game's ambient occlusion ("ambient_occlusion" passes): horizon-based
// occlusion of the named camera's view ("camera", "camera_0" by default)
// from the depth surface of the pass's input 0 (the G-buffer) and the
// camera's projection, blurred by depth so that it does not bleed over
// silhouettes, written into the pass's target: white where nothing occludes.
//
// Six numbers tune it, read from the block "hbaop" of the pass and console
// commands of the same names while the pass exists: "hbaop.radius" (2, in
// metres; two view units a metre), "hbaop.bias" (0.1, the angle below which
// a surface does not occlude), "hbaop.exponent" (2), "hbaop.sharpness" (4,
// how much a depth step stops the blur), "hbaop.small_scale" (0.2, the weight
// of the near occluders) and "hbaop.large_scale" (2, of the far ones).
//
// Drawn in two steps over a target the pass adds to its node ("HBAORaw":
// occlusion and view depth): when their programs do not build (logged once)
// the pass draws nothing.
#include "tarvik/graphics/compositor/PassParameters.h"
#include "tarvik/graphics/compositor/PassQuadStep.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"

namespace Tarvik
{
class GFSDK_HBAOPass : public Varn::CompositorPass
{
public:
    // The parameters in the order they are read.
    enum Parameter
    {
        RADIUS,
        BIAS,
        EXPONENT,
        SHARPNESS,
        SMALL_SCALE,
        LARGE_SCALE,
        PARAMETER_COUNT
    };

    explicit GFSDK_HBAOPass(const Varn::CompositorPassCustomDesc& desc);
    ~GFSDK_HBAOPass() override;

    void Execute(const Varn::CompositorFrame* frame) override;
    void CreateViewport() override;
    void Setup(Varn::CompositorNode* node, Varn::CompositorRenderTarget* target) override;

    float GetParameter(Parameter which) const { return m_params[which].Get(); }
    const Varn::UtfString& GetCameraName() const noexcept { return m_cameraName; }
    const PassParameterCommands& GetCommands() const noexcept { return m_commandIds; }
    // The part of the input the occlusion is computed for, in pixels (left,
    // top, width, height), for an input of that size.
    void GetInputViewport(uint32_t width, uint32_t height, uint32_t out[4]) const;
    // Executes that drew.
    uint64_t GetDrawCount() const noexcept { return m_drawCount; }

    static constexpr const char* RAW_TARGET = "HBAORaw";

private:
    PassParameter m_params[PARAMETER_COUNT];
    PassParameterCommands m_commandIds;
    Varn::UtfString m_cameraName = "camera_0";
    Varn::CompositorPassCustomDesc m_desc;
    PassQuadStep m_occlusion;
    PassQuadStep m_blur;
    Varn::CompositorRenderTarget* m_rawTarget = nullptr;
    bool m_stepsReady = false;
    uint64_t m_drawCount = 0;
};
} // namespace Tarvik
