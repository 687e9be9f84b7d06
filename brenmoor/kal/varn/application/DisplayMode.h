#pragma once
// The mode of the window and the display, and the description the window and
// the display are made from.
#include <cstdint>

#include "varn/UtfString.h"

namespace Varn
{
struct DisplayMode
{
    DisplayMode() = default;
    DisplayMode(int32_t width, int32_t height, bool fullScreen, bool borderless)
        : m_width(width), m_height(height), m_fullScreen(fullScreen), m_borderless(borderless)
    {
    }

    bool operator==(const DisplayMode& other) const
    {
        return m_width == other.m_width && m_height == other.m_height && m_fullScreen == other.m_fullScreen &&
               m_borderless == other.m_borderless;
    }
    bool operator!=(const DisplayMode& other) const { return !(*this == other); }

    // Client size in pixels.
    int32_t m_width = 0;
    int32_t m_height = 0;
    // The full-screen look.
    bool m_fullScreen = false;
    // A full-screen-looking window that covers its monitor without taking
    // the monitor over; always comes with m_fullScreen.
    bool m_borderless = false;
};

struct WindowDesc
{
    DisplayMode m_mode{720, 480, false, false};
    // The monitor to use (part of its name); empty picks the first one.
    UtfString m_deviceName;
    // The fields below without a reader here are carried for the render system.
    bool m_reservedFlag0 = false;
    int32_t m_fsaa = 0;
    int32_t m_reserved0 = 0;
    int32_t m_reserved1 = 1;
    int32_t m_presentationThreshold = 0;
    int32_t m_presentationInterval = 1;
    bool m_reservedFlag1 = true;
    // Made for a window created outside the engine.
    bool m_externalWindow = false;
};
} // namespace Varn
