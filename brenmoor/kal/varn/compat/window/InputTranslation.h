#pragma once
// The input side of the window layer: the system's keyboard, text and mouse
// events become the window messages the keyboard and the mouse were written
// against (WindowMessages.h describes what each message carries). The system
// services the mouse drives sit behind MouseSystem.h. A platform header: it
// includes SDL's, so only the window layer's sources and their tests include it.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "varn/UniquePtr.h"
#include "varn/compat/window/EventPump.h"
#include "varn/compat/window/MouseSystem.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/container/Vector.h"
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
} // namespace Varn
