#include "varn/app/config/VideoSettings.h"

#include "varn/app/config/Config.h"
#include "varn/base/Tokenize.h"

namespace Varn
{
PTree& VideoSettings::FromConfig(const Config& config, PTree& out)
{
    config.GetValues(out);

    UtfString videoMode;
    UtfString fullScreen;
    UtfString vsync;
    UtfString fsaa;
    UtfString monitor;
    config.GetString("video_mode", videoMode, UtfString("1280x720:32"));
    config.GetString("full_screen", fullScreen, UtfString("1"));
    config.GetString("vsync", vsync, UtfString("1"));
    config.GetString("fsaa", fsaa, UtfString("0"));
    config.GetString("monitor", monitor, UtfString());

    // Empty parts are kept, so "x720" has an empty width; missing parts
    // take the defaults.
    const Vector<UtfString> parts = Tokenize(videoMode, UtfString("x:"), false);
    const UtfString width = parts.size() > 0 ? parts[0] : UtfString("1280");
    const UtfString height = parts.size() > 1 ? parts[1] : UtfString("720");
    const UtfString depth = parts.size() > 2 ? parts[2] : UtfString("32");

    out.PutValue("Video Mode",
                 UtfString::Format("%s x %s @ %s-bit colour", width.c_str(), height.c_str(), depth.c_str()));
    out.PutValue("Full Screen", fullScreen == "0" ? "No" : "Yes");
    out.PutValue("Borderless", fullScreen == "2" ? "Yes" : "No");
    out.PutValue("VSync", vsync == "0" ? "No" : "Yes");
    out.PutValue("FSAA", fsaa);
    out.PutValue("Rendering Device", monitor);
    return out;
}
} // namespace Varn
