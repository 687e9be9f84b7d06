#pragma once
// The render-window options built from the video keys of a configuration.
#include "varn/data/PTree.h"

namespace Varn
{
class Config;

struct VideoSettings
{
    // out becomes a copy of the configuration's value tree plus the entries
    // "Video Mode", "Full Screen", "Borderless", "VSync", "FSAA" and
    // "Rendering Device", read from video_mode ("<width>x<height>:<depth>"),
    // full_screen ("0" window, "1" full screen, "2" borderless full screen),
    // vsync, fsaa and monitor. Returns out.
    static PTree& FromConfig(const Config& config, PTree& out);
};
} // namespace Varn
