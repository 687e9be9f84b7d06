#pragma once
// What the rendering state's configuration watchers do to the render side
// when a graphics key changes in the settings menus. Each body runs on the
// render thread (the watchers queue them); the parsing runs on the thread
// that changed the key.
#include "tarvik/app/OptionTables.h"
#include "varn/UtfString.h"
#include "varn/application/DisplayMode.h"

#include <cstdint>
#include <optional>

namespace Varn
{
class CompositorDescDb;
}

namespace Tarvik
{
class RenderWindowAccess;

// The display change the render loop still has to make.
using PendingDisplayMode = std::optional<Varn::DisplayMode>;

// The value of an on/off key: exactly "1" is on.
bool ReadSwitch(const Varn::UtfString& value);
// "r_gamma" as a number, clamped to [0.1, 2.0] (text that is no number reads as 0).
float ReadGamma(const Varn::UtfString& value);
// "r_screen_size" as a number; a margin below 0 or above 0.1 becomes 0.
float ReadScreenMargin(const Varn::UtfString& value);
// The size "video_mode" names ("<w>x<h>:<bits>"), in whole pixels; nothing
// when it is not three parts or the size is no positive window size.
std::optional<Varn::DisplayMode> ReadVideoModeSize(const Varn::UtfString& value);

// Sets the window's gamma.
void ApplyGamma(RenderWindowAccess& window, float gamma);
// Every viewport inset by the margin on each side. The whole window is
// cleared once first, so the border left around the viewports is black.
void ApplyScreenMargin(RenderWindowAccess& window, float margin);
// The pending mode takes the size; its flags stay those of the pending mode
// when there is one, else the application's current ones.
void ApplyVideoMode(PendingDisplayMode& pending, const RenderWindowAccess& window, int32_t width,
                    int32_t height);
// "full_screen": "1" full screen, "2" borderless full screen, anything else a
// window. A pending mode keeps its size; otherwise the application's current
// size is used (nothing changes while the application has no mode).
void ApplyFullScreen(PendingDisplayMode& pending, const RenderWindowAccess& window,
                     const Varn::UtfString& value);

// The shadow texture size and the depth biases of the setting, on the three
// shadow nodes the database holds (a node it lacks is skipped): the first
// render target takes the size, every shadow pass the biases. The number of
// nodes changed is returned.
extern const char* const SHADOW_NODE_NAMES[3];
int32_t ApplyShadowSettings(Varn::CompositorDescDb& compositors, const TextureSizeSetting& settings);
} // namespace Tarvik
