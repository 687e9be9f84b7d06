#pragma once
// The window messages of the platform layer. The application's main loop and
// the input devices were written against the desktop platform's message
// numbers; the event pump translates the system's events into these.
#include <cstdint>

namespace Varn
{
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
// wparam of WM_DEVICECHANGE: devices were added or removed.
constexpr uint64_t DBT_DEVNODES_CHANGED = 7;
} // namespace Varn
