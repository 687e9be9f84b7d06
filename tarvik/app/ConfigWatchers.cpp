#include "tarvik/app/ConfigWatchers.h"

#include "tarvik/app/GraphicsOptions.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/compositor/CompositorDescDb.h"

#include <cmath>
#include <limits>

namespace Tarvik
{
const char* const SHADOW_NODE_NAMES[3] = {"shadow_one_player", "shadow_split_screen_0",
                                          "shadow_split_screen_1"};

namespace
{
constexpr float MIN_GAMMA = 0.1f;
constexpr float MAX_GAMMA = 2.0f;
constexpr float MAX_SCREEN_MARGIN = 0.1f;

// A window size read from text: whole pixels, fractions dropped. Sizes
// that no window can have (not positive, not a number, beyond the
// integer range) are refused rather than converted.
bool ToPixels(float value, int32_t& pixels)
{
    if (!(value >= 1.0f) || value >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return false;
    pixels = static_cast<int32_t>(value);
    return true;
}
} // namespace

bool ReadSwitch(const Varn::UtfString& value)
{
    return value == "1";
}

float ReadGamma(const Varn::UtfString& value)
{
    const float gamma = Varn::Config::ParseFloat(value);
    // A NaN fails both tests and would reach the ramp: it is no number.
    if (!(gamma >= MIN_GAMMA))
        return MIN_GAMMA;
    return gamma > MAX_GAMMA ? MAX_GAMMA : gamma;
}

float ReadScreenMargin(const Varn::UtfString& value)
{
    const float margin = Varn::Config::ParseFloat(value);
    return margin >= 0.0f && margin <= MAX_SCREEN_MARGIN ? margin : 0.0f;
}

std::optional<Varn::DisplayMode> ReadVideoModeSize(const Varn::UtfString& value)
{
    const std::optional<Varn::Math::Vector2<float>> size = ParseVideoModeText(value);
    Varn::DisplayMode mode;
    if (!size || !ToPixels(size->x, mode.m_width) || !ToPixels(size->y, mode.m_height))
        return std::nullopt;
    return mode;
}

void ApplyGamma(RenderWindowAccess& window, float gamma)
{
    window.SetGamma(gamma);
}

void ApplyScreenMargin(RenderWindowAccess& window, float margin)
{
    const uint32_t count = window.GetViewportCount();
    for (uint32_t index = 0; index < count; ++index)
        window.SetViewport(index, ViewportRect());
    window.ClearWindow();
    const ViewportRect inset{margin, margin, 1.0f - 2.0f * margin, 1.0f - 2.0f * margin};
    for (uint32_t index = 0; index < count; ++index)
        window.SetViewport(index, inset);
}

void ApplyVideoMode(PendingDisplayMode& pending, const RenderWindowAccess& window, int32_t width,
                    int32_t height)
{
    Varn::DisplayMode mode;
    if (pending)
        mode = *pending;
    else
        window.GetDisplayMode(mode);
    mode.m_width = width;
    mode.m_height = height;
    pending = mode;
}

void ApplyFullScreen(PendingDisplayMode& pending, const RenderWindowAccess& window,
                     const Varn::UtfString& value)
{
    const bool fullScreen = value == "1" || value == "2";
    const bool borderless = value == "2";
    if (!pending)
    {
        Varn::DisplayMode current;
        if (!window.GetDisplayMode(current))
        {
            Varn::Log("The window mode cannot change before the window has one", VARN_SOURCE, __LINE__);
            return;
        }
        pending = current;
    }
    pending->m_fullScreen = fullScreen;
    pending->m_borderless = borderless;
}

int32_t ApplyShadowSettings(Varn::CompositorDescDb& compositors, const TextureSizeSetting& settings)
{
    int32_t changed = 0;
    for (const char* name : SHADOW_NODE_NAMES)
    {
        Varn::CompositorNodeDesc* node = compositors.FindNodeDesc(name);
        if (node == nullptr)
            continue;
        ++changed;
        if (!node->m_targets.empty())
        {
            Varn::CompositorRenderTargetDesc& target = node->m_targets.front();
            target.m_width = static_cast<float>(settings.width);
            target.m_height = static_cast<float>(settings.height);
        }
        for (Varn::CompositorNodeDesc::Pass& pass : node->m_passes)
        {
            if (pass.desc == nullptr || pass.desc->m_type != Varn::RENDER_SHADOW)
                continue;
            Varn::CompositorPassShadowDesc& shadow = static_cast<Varn::CompositorPassShadowDesc&>(*pass.desc);
            shadow.m_constBias = settings.constBias;
            shadow.m_slopeBias = settings.slopeBias;
        }
    }
    return changed;
}
} // namespace Tarvik
