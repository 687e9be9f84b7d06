#pragma once
// The input side of the window layer: the system's keyboard, text and mouse
// events become the window messages the keyboard and the mouse were written
// against (WindowMessages.h describes what each message carries), and the
// system services the mouse drives (cursor, clipping, raw motion) sit behind
// one small interface.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "varn/Containers.h"
#include "varn/UniquePtr.h"
#include "varn/compat/window/EventPump.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/input/InputEvent.h"

namespace Varn
{
// The desktop platform's virtual-key code of a key, by its position on the
// keyboard, so bindings stay valid whatever the layout. Shift, Control and
// Alt answer the side-less codes 16, 17 and 18, as key messages carry them.
// 0 for keys that have none.
KeyCode ScancodeToVirtualKey(SDL_Scancode scancode);

// Appends the messages an input event becomes, addressed to window (the
// SDL_Window the event belongs to), and returns how many: a key is one
// message (a press of Tab or Backspace is followed by its WM_CHAR, "\t" or
// "\b"); typed text is one WM_CHAR per character; a motion is a WM_MOUSEMOVE,
// preceded by a WM_INPUT when raw input is registered for the window and the
// mouse moved; a button or a vertical wheel turn is one message. 0 for every
// other event and for keys without a virtual-key code.
size_t TranslateInputEvent(const SDL_Event& event, void* window, Vector<WindowMessage>& out);
// The last message the event becomes (the WM_MOUSEMOVE of a motion); false
// when it becomes none. Typed text of several characters, raw motion and
// presses of Tab and Backspace need the appending form above.
bool TranslateInputEvent(const SDL_Event& event, void* window, WindowMessage& out);

// Raw relative mouse motion (WM_INPUT) is translated for one window at a
// time: the one it was last registered for. Registering is never undone.
void RegisterRawMouseInput(void* window);
void* GetRawMouseInputWindow();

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
