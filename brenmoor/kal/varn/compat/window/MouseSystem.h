#pragma once
// The system services the mouse drives (cursor, clipping, raw motion) behind
// one small interface, so the mouse's users need none of SDL's headers.
#include <cstdint>

#include "varn/UniquePtr.h"
#include "varn/compat/window/NativeWindow.h"

namespace Varn
{
// The system services the mouse uses. Main thread only.
class MouseSystem
{
public:
    virtual ~MouseSystem() = default;
    // The current size of the display that shows window; false when there is none.
    virtual bool GetDisplaySize(void* window, float& width, float& height) = 0;
    // True when window holds the keyboard focus.
    virtual bool IsActiveWindow(void* window) = 0;
    virtual bool IsFullScreenOrBorderless(void* window) = 0;
    // The client area of window in screen pixels; false when unknown.
    virtual bool GetScreenClientRect(void* window, ScreenRect& rect) = 0;
    // Client pixels of window to screen pixels.
    virtual void ClientToScreen(void* window, int32_t& x, int32_t& y) = 0;
    // Moves the system cursor to a screen position (window is the one it belongs to).
    virtual void SetCursorPos(void* window, int32_t x, int32_t y) = 0;
    // Confines the system cursor to a screen rectangle while window has the
    // focus; null releases it.
    virtual void ClipCursor(void* window, const ScreenRect* rect) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    // While on, the system keeps the cursor still and reports only motion.
    virtual void SetRelativeMotion(bool enabled) = 0;
    // Asks for raw relative motion messages for window; false, with the
    // system's error code, when refused.
    virtual bool RegisterRawInput(void* window, uint32_t& error) = 0;
};

// The services over SDL, for the windows of NativeWindow; for any other
// handle every query fails and every window action does nothing.
UniquePtr<MouseSystem> CreateSdlMouseSystem();
} // namespace Varn
