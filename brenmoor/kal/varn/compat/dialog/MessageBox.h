#pragma once
// Modal message boxes with one button, shown by SDL2.
//
// A box needs a desktop session (an X11 or Wayland display). SDL may show a
// box before SDL_Init and from any thread.
#include <cstdint>

namespace Varn
{
namespace Compat
{
enum class MessageBoxIcon
{
    INFORMATION,
    ERROR
};

// Whether a display is there to show a box on.
bool HasDisplay();

// Shows the box on the calling thread and waits until its button is pressed.
// Closing the window is no answer: the box comes back. Returns the button's
// id, or -1 when no box can be shown. Line ends may be "\n" or "\r\n".
int32_t ShowMessageBox(MessageBoxIcon icon, const char* caption, const char* text, const char* buttonText,
                       int32_t buttonId);
} // namespace Compat
} // namespace Varn
