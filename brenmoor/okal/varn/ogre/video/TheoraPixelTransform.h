#pragma once
// Writing a decoded 4:2:0 picture into a frame buffer in one of the output
// layouts: byte copies for the luma and YCbCr layouts, fixed-point BT.601
// (studio range, 13 fractional bits) for the RGB layouts.
#include "varn/ogre/video/TheoraOutputMode.h"

#include <cstdint>

// What a converter reads and where it writes.
struct TheoraPixelTransform
{
    // A packed picture to copy instead of converting; null for decoded
    // pictures, the only kind this engine hands to the converters.
    unsigned char* raw = nullptr;
    unsigned char* y = nullptr;  // first luma row
    unsigned char* cb = nullptr; // first Cb row
    unsigned char* cr = nullptr; // first Cr row
    unsigned char* out = nullptr; // first byte of the frame buffer
    uint32_t width = 0;          // pixels per output row
    uint32_t height = 0;         // rows
    uint32_t rawStride = 0;
    uint32_t yStride = 0;
    uint32_t cbStride = 0;
    uint32_t crStride = 0;
};

// Writes t->height rows of t->width pixels, packed (row r starts at
// r * width * bytes-per-pixel). May move t->out; the field is not to be used
// after the call.
typedef void (*TheoraConverter)(TheoraPixelTransform* t);

// Indexed by output mode; entry 0 (TH_UNDEFINED) is null.
extern const TheoraConverter TheoraConverters[TH_OUTPUT_MODE_COUNT];

// Fills the five colour-conversion tables. The clip manager calls it when it
// is constructed; calling it again is harmless (the tables are filled once).
void CreateYuvToRgbTables();

// The colour-conversion tables: entry i is the product, truncated toward
// zero, of (i - 16) or (i - 128) and the coefficient times 8192 (+ 0.5).
extern int32_t TheoraYTable[256];   // luma
extern int32_t TheoraBUTable[256];  // Cb to blue
extern int32_t TheoraGUTable[256];  // Cb to green
extern int32_t TheoraGVTable[256];  // Cr to green
extern int32_t TheoraRVTable[256];  // Cr to red

// The alpha value of an alpha-plane luma sample: 0 at 16 or less, 255 at 235
// or more, (s - 16) * 255 / 219 in between.
int32_t TheoraAlphaFromLuma(int32_t sample);
