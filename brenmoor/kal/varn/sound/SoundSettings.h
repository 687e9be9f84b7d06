#pragma once
// What the application's audio start-up is told.
#include <cstdint>

#include "varn/UtfString.h"

namespace Varn
{
struct SoundSettings
{
    // Off: the silent back end is used from the start.
    bool m_enabled = true;
    // Carried to the back end unchanged; the frame does not read it.
    int32_t m_reserved = 0;
    // The output device to prefer, by its display name.
    UtfString m_deviceName = "invalid_name";
};
} // namespace Varn
