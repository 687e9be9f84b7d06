#include "varn/compat/dialog/MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace Varn
{
namespace Compat
{
namespace
{
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// SDL's box draws one line per "\n"; a "\r" would show as a stray glyph.
std::string WithoutCarriageReturns(const char* text)
{
    std::string result;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c != '\r')
            result.push_back(*c);
    }
    return result;
}
} // namespace

bool HasDisplay()
{
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

int32_t ShowMessageBox(MessageBoxIcon icon, const char* caption, const char* text, const char* buttonText,
                       int32_t buttonId)
{
    if (!HasDisplay())
        return -1;
    const std::string message = WithoutCarriageReturns(text != nullptr ? text : "");

    SDL_MessageBoxButtonData button = {};
    // Return presses the button; Escape is left unbound, so only the button
    // answers the box.
    button.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    button.buttonid = buttonId;
    button.text = buttonText;

    SDL_MessageBoxData data = {};
    data.flags = icon == MessageBoxIcon::ERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.window = nullptr;
    data.title = caption != nullptr ? caption : "";
    data.message = message.c_str();
    data.numbuttons = 1;
    data.buttons = &button;
    data.colorScheme = nullptr;

    for (;;)
    {
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0)
            return -1;
        if (pressed == buttonId)
            return buttonId;
        // The window was closed without the button: show it again.
    }
}
} // namespace Compat
} // namespace Varn
