#pragma once
// The graphics settings of the configuration turned into engine settings
// before the render window exists: how many of the finest mip levels
// textures leave out, the default texture anisotropy, and a "video_mode"
// that the monitor can really show.
#include "varn/UtfString.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <optional>

namespace Varn
{
class Config;
}

namespace Tarvik
{
class DisplayModeSource;

// How many of the finest mip levels texture creation leaves out (it keeps
// at least one level). Written once at start-up, before other threads run.
extern uint64_t g_textureMipSkip;

// Reads the texture quality into g_textureMipSkip and the texture filtering
// into Ogre's default anisotropy (kept for ApplyTextureFiltering until Ogre
// has its texture manager), then makes "video_mode" name a mode the monitor
// offers (the monitor's current resolution otherwise, as "<w>x<h>:32"), and
// records the monitor's name as "monitor". Main thread, once, before the window.
void SetupGraphicsOptions(Varn::Config& config, DisplayModeSource& displays);
// The same on the live configuration and the system's monitors.
void SetupGraphicsOptions();
// Ogre keeps the default anisotropy with its texture manager, which exists
// only once the render window does: the application calls this then.
void ApplyTextureFiltering();
// The default anisotropy the configuration asked for (16 until read).
uint32_t GetTextureAnisotropy();

// "video_mode" split at every 'x' and ':' (runs of separators make no empty
// parts): with exactly three parts, the first two read as numbers (width,
// height); nothing otherwise.
std::optional<Varn::Math::Vector2<float>> ParseVideoMode(const Varn::Config& config);
// The same for a "video_mode" text.
std::optional<Varn::Math::Vector2<float>> ParseVideoModeText(const Varn::UtfString& text);

// True when the display system's result code is not negative; a negative
// one is logged with the operation's name.
bool CheckDisplayResult(int32_t result, const char* operation);
} // namespace Tarvik
