#include "varn/compat/window/InputTranslation.h"

#include <atomic>
#include <cmath>

#include "varn/compat/window/WindowMessages.h"

namespace Varn
{
namespace
{
// SDL's text events hold at most 31 bytes, so at most 31 characters.
constexpr size_t MAX_MESSAGES_PER_EVENT = 32;

constexpr int64_t KEY_PREVIOUS_STATE = int64_t(1) << 30;
constexpr int64_t KEY_TRANSITION = int64_t(1) << 31;
constexpr int64_t KEY_EXTENDED = int64_t(1) << 24;

// The desktop platform's scan codes of the modifier keys: the keyboard tells
// the left and the right key apart by them.
constexpr int64_t SCAN_LSHIFT = 0x2A;
constexpr int64_t SCAN_RSHIFT = 0x36;
constexpr int64_t SCAN_CONTROL = 0x1D;
constexpr int64_t SCAN_ALT = 0x38;

std::atomic<void*> g_rawMouseInputWindow{nullptr};

int64_t Word(int32_t value)
{
    return int64_t(uint16_t(int16_t(value)));
}

int16_t Saturate16(int64_t value)
{
    return int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// x in bits 0-15, y in bits 16-31, as the mouse messages carry the cursor.
int64_t PackPoint(int32_t x, int32_t y)
{
    return Word(Saturate16(x)) | (Word(Saturate16(y)) << 16);
}

uint64_t ButtonFlags(uint32_t state)
{
    uint64_t flags = 0;
    if (state & SDL_BUTTON_LMASK)
        flags |= MK_LBUTTON;
    if (state & SDL_BUTTON_RMASK)
        flags |= MK_RBUTTON;
    if (state & SDL_BUTTON_MMASK)
        flags |= MK_MBUTTON;
    if (state & SDL_BUTTON_X1MASK)
        flags |= MK_XBUTTON1;
    if (state & SDL_BUTTON_X2MASK)
        flags |= MK_XBUTTON2;
    return flags;
}

int64_t ModifierScanBits(SDL_Scancode scancode)
{
    switch (scancode)
    {
    case SDL_SCANCODE_LSHIFT:
        return SCAN_LSHIFT << 16;
    case SDL_SCANCODE_RSHIFT:
        return SCAN_RSHIFT << 16;
    case SDL_SCANCODE_LCTRL:
        return SCAN_CONTROL << 16;
    case SDL_SCANCODE_RCTRL:
        return (SCAN_CONTROL << 16) | KEY_EXTENDED;
    case SDL_SCANCODE_LALT:
        return SCAN_ALT << 16;
    case SDL_SCANCODE_RALT:
        return (SCAN_ALT << 16) | KEY_EXTENDED;
    default:
        return 0;
    }
}

// Decodes one well-formed UTF-8 character at text; its length goes to
// length, 0 for a malformed sequence (then the lead byte is skipped).
uint32_t DecodeUtf8(const unsigned char* text, size_t available, size_t& length)
{
    const unsigned char lead = text[0];
    uint32_t codePoint;
    uint32_t minimum;
    if (lead < 0x80)
    {
        length = 1;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    }
    else
    {
        length = 0;
        return 0;
    }
    if (length > available)
    {
        length = 0;
        return 0;
    }
    for (size_t i = 1; i < length; ++i)
    {
        if ((text[i] & 0xC0) != 0x80)
        {
            length = 0;
            return 0;
        }
        codePoint = (codePoint << 6) | (text[i] & 0x3Fu);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    {
        length = 0;
        return 0;
    }
    return codePoint;
}

size_t TranslateKey(const SDL_KeyboardEvent& key, void* window, WindowMessage* out)
{
    const KeyCode vk = ScancodeToVirtualKey(key.keysym.scancode);
    if (vk == 0)
        return 0;
    int64_t lparam = 1 | ModifierScanBits(key.keysym.scancode);
    if (key.type == SDL_KEYUP)
        lparam |= KEY_PREVIOUS_STATE | KEY_TRANSITION;
    else if (key.repeat != 0)
        lparam |= KEY_PREVIOUS_STATE;
    out[0] = WindowMessage{window, key.type == SDL_KEYUP ? WM_KEYUP : WM_KEYDOWN, vk, lparam};
    if (key.type == SDL_KEYUP)
        return 1;
    // The desktop platform also types Tab and Backspace as characters, on
    // every press and repeat; the system's text input reports neither, and
    // the console's line editing reads them as text.
    switch (key.keysym.scancode)
    {
    case SDL_SCANCODE_TAB:
        out[1] = WindowMessage{window, WM_CHAR, '\t', lparam};
        return 2;
    case SDL_SCANCODE_BACKSPACE:
        out[1] = WindowMessage{window, WM_CHAR, '\b', lparam};
        return 2;
    default:
        return 1;
    }
}

size_t TranslateText(const SDL_TextInputEvent& text, void* window, WindowMessage* out)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.text);
    size_t size = 0;
    while (size < sizeof(text.text) && bytes[size] != 0)
        ++size;
    size_t count = 0;
    for (size_t at = 0; at < size && count < MAX_MESSAGES_PER_EVENT;)
    {
        size_t length = 0;
        const uint32_t codePoint = DecodeUtf8(bytes + at, size - at, length);
        if (length == 0)
        {
            // Not text: nothing a player typed, so nothing to pass on.
            ++at;
            continue;
        }
        out[count++] = WindowMessage{window, WM_CHAR, codePoint, 1};
        at += length;
    }
    return count;
}

size_t TranslateMotion(const SDL_MouseMotionEvent& motion, void* window, WindowMessage* out)
{
    size_t count = 0;
    if ((motion.xrel != 0 || motion.yrel != 0) && window != nullptr && window == GetRawMouseInputWindow())
    {
        const int64_t raw = int64_t(uint32_t(motion.xrel)) | (int64_t(uint32_t(motion.yrel)) << 32);
        out[count++] = WindowMessage{window, WM_INPUT, 0, raw};
    }
    const int64_t relative = (Word(Saturate16(motion.xrel)) << 32) | (Word(Saturate16(motion.yrel)) << 48);
    out[count++] = WindowMessage{window, WM_MOUSEMOVE, ButtonFlags(motion.state),
                                 PackPoint(motion.x, motion.y) | relative};
    return count;
}

size_t TranslateButton(const SDL_MouseButtonEvent& button, void* window, WindowMessage* out)
{
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    uint32_t message;
    uint64_t wparam = 0;
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    case SDL_BUTTON_X1:
        message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        wparam = uint64_t(XBUTTON1) << 16;
        break;
    case SDL_BUTTON_X2:
        message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        wparam = uint64_t(XBUTTON2) << 16;
        break;
    default:
        return 0;
    }
    out[0] = WindowMessage{window, message, wparam, PackPoint(button.x, button.y)};
    return 1;
}

size_t TranslateWheel(const SDL_MouseWheelEvent& wheel, void* window, WindowMessage* out)
{
    // Fine-grained wheels and touch pads turn by fractions of a notch.
    float notches = wheel.preciseY != 0.0f ? wheel.preciseY : float(wheel.y);
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    const int16_t delta = Saturate16(std::lround(double(notches) * WHEEL_DELTA));
    if (delta == 0)
        return 0;
    out[0] = WindowMessage{window, WM_MOUSEWHEEL, uint64_t(uint16_t(delta)) << 16, 0};
    return 1;
}

size_t Translate(const SDL_Event& event, void* window, WindowMessage* out)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return TranslateKey(event.key, window, out);
    case SDL_TEXTINPUT:
        return TranslateText(event.text, window, out);
    case SDL_MOUSEMOTION:
        return TranslateMotion(event.motion, window, out);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return TranslateButton(event.button, window, out);
    case SDL_MOUSEWHEEL:
        return TranslateWheel(event.wheel, window, out);
    default:
        return 0;
    }
}

SDL_Window* AsSdlWindow(void* window)
{
    // The handles of our windows are their SDL windows.
    return NativeWindow::IsWindow(window) ? static_cast<SDL_Window*>(window) : nullptr;
}

class SdlMouseSystem : public MouseSystem
{
public:
    bool GetDisplaySize(void* window, float& width, float& height) override
    {
        SDL_Window* sdl = AsSdlWindow(window);
        if (sdl == nullptr)
            return false;
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(sdl, &w, &h);
        if (w <= 0 || h <= 0)
            return false;
        width = float(w);
        height = float(h);
        return true;
    }

    bool IsActiveWindow(void* window) override
    {
        return window != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetKeyboardFocus() == window;
    }

    bool IsFullScreenOrBorderless(void* window) override
    {
        SDL_Window* sdl = AsSdlWindow(window);
        return sdl != nullptr &&
               (SDL_GetWindowFlags(sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS)) != 0;
    }

    bool GetScreenClientRect(void* window, ScreenRect& rect) override
    {
        SDL_Window* sdl = AsSdlWindow(window);
        if (sdl == nullptr)
            return false;
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        SDL_GetWindowSize(sdl, &w, &h);
        rect = ScreenRect{x, y, x + w, y + h};
        return true;
    }

    void ClientToScreen(void* window, int32_t& x, int32_t& y) override
    {
        SDL_Window* sdl = AsSdlWindow(window);
        if (sdl == nullptr)
            return;
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(sdl, &left, &top);
        x += left;
        y += top;
    }

    void SetCursorPos(void* window, int32_t x, int32_t y) override
    {
        // Warping inside the window lets SDL keep its relative mode quiet
        // about the jump.
        if (SDL_Window* sdl = AsSdlWindow(window))
        {
            int left = 0;
            int top = 0;
            SDL_GetWindowPosition(sdl, &left, &top);
            SDL_WarpMouseInWindow(sdl, x - left, y - top);
        }
        else if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        {
            SDL_WarpMouseGlobal(x, y);
        }
    }

    void ClipCursor(void* window, const ScreenRect* rect) override
    {
        SDL_Window* sdl = AsSdlWindow(window);
        if (sdl == nullptr)
            return;
        // The rectangle alone only fences the pointer in; the grab keeps
        // it in the window while the window has the focus, and SDL drops
        // the grab by itself when the focus goes.
        if (rect == nullptr)
        {
            SDL_SetWindowMouseRect(sdl, nullptr);
            SDL_SetWindowGrab(sdl, SDL_FALSE);
            return;
        }
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(sdl, &left, &top);
        const SDL_Rect area{rect->left - left, rect->top - top, rect->right - rect->left,
                            rect->bottom - rect->top};
        SDL_SetWindowMouseRect(sdl, &area);
        SDL_SetWindowGrab(sdl, SDL_TRUE);
    }

    void SetCursorVisible(bool visible) override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
            SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    void SetRelativeMotion(bool enabled) override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
            SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE);
    }

    bool RegisterRawInput(void* window, uint32_t& error) override
    {
        // Raw motion comes with every system motion event; it only needs an
        // addressee.
        if (window == nullptr)
        {
            error = 87; // invalid parameter
            return false;
        }
        RegisterRawMouseInput(window);
        return true;
    }
};
} // namespace

KeyCode ScancodeToVirtualKey(SDL_Scancode scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return KeyCode('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return KeyCode('1' + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return KeyCode(0x70 + (scancode - SDL_SCANCODE_F1));
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return KeyCode(0x7C + (scancode - SDL_SCANCODE_F13));
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return KeyCode(0x61 + (scancode - SDL_SCANCODE_KP_1));
    switch (scancode)
    {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_RETURN2:
        return 0x0D;
    case SDL_SCANCODE_ESCAPE:
        return 0x1B;
    case SDL_SCANCODE_BACKSPACE:
        return 0x08;
    case SDL_SCANCODE_TAB:
        return 0x09;
    case SDL_SCANCODE_SPACE:
        return 0x20;
    case SDL_SCANCODE_MINUS:
        return 0xBD;
    case SDL_SCANCODE_EQUALS:
        return 0xBB;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0xDB;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0xDD;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
        return 0xDC;
    case SDL_SCANCODE_SEMICOLON:
        return 0xBA;
    case SDL_SCANCODE_APOSTROPHE:
        return 0xDE;
    case SDL_SCANCODE_GRAVE:
        return 0xC0;
    case SDL_SCANCODE_COMMA:
        return 0xBC;
    case SDL_SCANCODE_PERIOD:
        return 0xBE;
    case SDL_SCANCODE_SLASH:
        return 0xBF;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 0xE2;
    case SDL_SCANCODE_CAPSLOCK:
        return 0x14;
    case SDL_SCANCODE_PRINTSCREEN:
        return 0x2C;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x91;
    case SDL_SCANCODE_PAUSE:
        return 0x13;
    case SDL_SCANCODE_INSERT:
        return 0x2D;
    case SDL_SCANCODE_HOME:
        return 0x24;
    case SDL_SCANCODE_PAGEUP:
        return 0x21;
    case SDL_SCANCODE_DELETE:
        return 0x2E;
    case SDL_SCANCODE_END:
        return 0x23;
    case SDL_SCANCODE_PAGEDOWN:
        return 0x22;
    case SDL_SCANCODE_RIGHT:
        return 0x27;
    case SDL_SCANCODE_LEFT:
        return 0x25;
    case SDL_SCANCODE_DOWN:
        return 0x28;
    case SDL_SCANCODE_UP:
        return 0x26;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x90;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0x6F;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x6A;
    case SDL_SCANCODE_KP_MINUS:
        return 0x6D;
    case SDL_SCANCODE_KP_PLUS:
        return 0x6B;
    case SDL_SCANCODE_KP_0:
        return 0x60;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x6E;
    case SDL_SCANCODE_KP_COMMA:
        return 0x6C;
    case SDL_SCANCODE_CLEAR:
    case SDL_SCANCODE_KP_CLEAR:
        return 0x0C;
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_MENU:
        return 0x5D;
    case SDL_SCANCODE_SELECT:
        return 0x29;
    case SDL_SCANCODE_EXECUTE:
        return 0x2B;
    case SDL_SCANCODE_HELP:
        return 0x2F;
    case SDL_SCANCODE_SLEEP:
        return 0x5F;
    case SDL_SCANCODE_LANG1:
        return 0x15;
    case SDL_SCANCODE_LANG2:
        return 0x19;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return 0x10;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return 0x11;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return 0x12;
    case SDL_SCANCODE_LGUI:
        return 0x5B;
    case SDL_SCANCODE_RGUI:
        return 0x5C;
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE:
        return 0xAD;
    case SDL_SCANCODE_VOLUMEDOWN:
        return 0xAE;
    case SDL_SCANCODE_VOLUMEUP:
        return 0xAF;
    case SDL_SCANCODE_AUDIONEXT:
        return 0xB0;
    case SDL_SCANCODE_AUDIOPREV:
        return 0xB1;
    case SDL_SCANCODE_AUDIOSTOP:
        return 0xB2;
    case SDL_SCANCODE_AUDIOPLAY:
        return 0xB3;
    case SDL_SCANCODE_MAIL:
        return 0xB4;
    case SDL_SCANCODE_MEDIASELECT:
        return 0xB5;
    case SDL_SCANCODE_AC_BACK:
        return 0xA6;
    case SDL_SCANCODE_AC_FORWARD:
        return 0xA7;
    case SDL_SCANCODE_AC_REFRESH:
        return 0xA8;
    case SDL_SCANCODE_AC_STOP:
        return 0xA9;
    case SDL_SCANCODE_AC_SEARCH:
        return 0xAA;
    case SDL_SCANCODE_AC_BOOKMARKS:
        return 0xAB;
    case SDL_SCANCODE_AC_HOME:
        return 0xAC;
    default:
        return 0;
    }
}

size_t TranslateInputEvent(const SDL_Event& event, void* window, Vector<WindowMessage>& out)
{
    WindowMessage messages[MAX_MESSAGES_PER_EVENT];
    const size_t count = Translate(event, window, messages);
    out.insert(out.end(), messages, messages + count);
    return count;
}

bool TranslateInputEvent(const SDL_Event& event, void* window, WindowMessage& out)
{
    WindowMessage messages[MAX_MESSAGES_PER_EVENT];
    const size_t count = Translate(event, window, messages);
    if (count == 0)
        return false;
    out = messages[count - 1];
    return true;
}

void RegisterRawMouseInput(void* window)
{
    g_rawMouseInputWindow.store(window);
}

void* GetRawMouseInputWindow()
{
    return g_rawMouseInputWindow.load();
}

UniquePtr<MouseSystem> CreateSdlMouseSystem()
{
    return MakeUnique<SdlMouseSystem>();
}
} // namespace Varn
