#include "varn/ogre/video/TheoraOutputMode.h"

namespace
{
struct ModeInfo
{
    int32_t bytesPerPixel;
    bool alpha;
};

const ModeInfo MODE_INFO[TH_OUTPUT_MODE_COUNT] = {
    {0, false}, // TH_UNDEFINED
    {3, false}, // TH_RGB
    {4, true},  // TH_RGBA
    {4, false}, // TH_RGBX
    {4, true},  // TH_ARGB
    {4, false}, // TH_XRGB
    {3, false}, // TH_BGR
    {4, true},  // TH_BGRA
    {4, false}, // TH_BGRX
    {4, true},  // TH_ABGR
    {4, false}, // TH_XBGR
    {1, false}, // TH_GREY
    {3, false}, // TH_GREY3
    {4, true},  // TH_GREY3A
    {4, false}, // TH_GREY3X
    {4, true},  // TH_AGREY3
    {4, false}, // TH_XGREY3
    {3, false}, // TH_YUV
    {4, true},  // TH_YUVA
    {4, false}, // TH_YUVX
    {4, true},  // TH_AYUV
    {4, false}, // TH_XYUV
};

bool IsKnown(TheoraOutputMode mode)
{
    return mode >= 0 && mode < TH_OUTPUT_MODE_COUNT;
}
} // namespace

int32_t TheoraGetBytesPerPixel(TheoraOutputMode mode)
{
    return IsKnown(mode) ? MODE_INFO[mode].bytesPerPixel : 0;
}

bool TheoraOutputModeHasAlpha(TheoraOutputMode mode)
{
    return IsKnown(mode) && MODE_INFO[mode].alpha;
}
