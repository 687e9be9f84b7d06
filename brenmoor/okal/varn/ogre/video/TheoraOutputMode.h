#pragma once
// The pixel layouts a clip can store its decoded frames in. X marks a byte the
// converters never write: it keeps whatever the frame buffer held.
#include <cstdint>

enum TheoraOutputMode : int32_t
{
    TH_UNDEFINED = 0,
    TH_RGB = 1,
    TH_RGBA = 2,
    TH_RGBX = 3,
    TH_ARGB = 4,
    TH_XRGB = 5,
    TH_BGR = 6,
    TH_BGRA = 7,
    TH_BGRX = 8,
    TH_ABGR = 9,
    TH_XBGR = 10,
    TH_GREY = 11,
    TH_GREY3 = 12,
    TH_GREY3A = 13,
    TH_GREY3X = 14,
    TH_AGREY3 = 15,
    TH_XGREY3 = 16,
    TH_YUV = 17,
    TH_YUVA = 18,
    TH_YUVX = 19,
    TH_AYUV = 20,
    TH_XYUV = 21
};

// Number of output modes including TH_UNDEFINED (the converter table's size).
constexpr int32_t TH_OUTPUT_MODE_COUNT = 22;

// Bytes per pixel of a layout: 0 for TH_UNDEFINED and for values outside the
// enumeration.
int32_t TheoraGetBytesPerPixel(TheoraOutputMode mode);

// True for the layouts that carry alpha (taken from the right half of the
// luma plane, which halves the usable width of the picture).
bool TheoraOutputModeHasAlpha(TheoraOutputMode mode);
