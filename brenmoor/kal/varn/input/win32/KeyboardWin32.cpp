#include "varn/input/win32/KeyboardWin32.h"

#include <algorithm>
#include <iterator>

#include "varn/UtfString.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/input/win32/InputContextWin32.h"

namespace Varn
{
namespace
{
constexpr uint64_t VK_SHIFT = 16;
constexpr uint64_t VK_CONTROL = 17;
constexpr uint64_t VK_MENU = 18;
constexpr uint64_t VK_RETURN = 13;

constexpr int64_t KEYBOARD_PREVIOUS_STATE = int64_t(1) << 30;
constexpr int64_t KEYBOARD_EXTENDED = int64_t(1) << 24;
constexpr int64_t KEYBOARD_SCAN_RSHIFT = 0x36;

// The codes of the left and the right key of each modifier; Alt reports
// 166/167 rather than its own virtual keys 164/165, as bindings expect.
constexpr KeyCode SIDE_CODES[] = {KEY_LSHIFT, KEY_RSHIFT, KEY_LCONTROL, KEY_RCONTROL, KEY_LALT, KEY_RALT};

KeyCode ReportedCode(uint64_t key)
{
    return key == VK_RETURN ? KEY_SELECT : KeyCode(key);
}

bool IsModifier(uint64_t key)
{
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
}

// Index of the left side of a modifier key in the side tables.
int FirstSide(uint64_t key)
{
    return key == VK_SHIFT ? 0 : key == VK_CONTROL ? 2 : 4;
}

bool IsRightSide(uint64_t key, int64_t lparam)
{
    if (key == VK_SHIFT)
        return ((lparam >> 16) & 0xFF) == KEYBOARD_SCAN_RSHIFT;
    return (lparam & KEYBOARD_EXTENDED) != 0;
}
} // namespace

KeyboardWin32::KeyboardWin32(InputContextWin32* context) : m_context(context)
{
    std::fill(std::begin(m_modifiers), std::end(m_modifiers), false);
    std::fill(std::begin(m_sidesDown), std::end(m_sidesDown), false);
    std::fill(std::begin(m_keys), std::end(m_keys), uint8_t(0));
}

ControllerId KeyboardWin32::GetId() const
{
    return ControllerId::Keyboard();
}

bool KeyboardWin32::IsKeyDown(KeyCode code) const
{
    return code < 256 && m_keys[code] != 0;
}

bool KeyboardWin32::HandleWindowMessage(void* /*window*/, uint32_t message, uint64_t wparam, int64_t lparam)
{
    switch (message)
    {
    case WM_KEYDOWN:
        if (IsModifier(wparam))
        {
            m_sidesDown[FirstSide(wparam) + (IsRightSide(wparam, lparam) ? 1 : 0)] = true;
            ModifierDown(wparam);
        }
        else if ((lparam & KEYBOARD_PREVIOUS_STATE) == 0)
        {
            KeyDown(ReportedCode(wparam));
        }
        return true;
    case WM_KEYUP:
        if (IsModifier(wparam))
        {
            m_sidesDown[FirstSide(wparam) + (IsRightSide(wparam, lparam) ? 1 : 0)] = false;
            ModifierUp(wparam);
        }
        else if ((lparam & KEYBOARD_PREVIOUS_STATE) != 0)
        {
            KeyUp(ReportedCode(wparam));
        }
        return true;
    case WM_CHAR:
        PostText(wparam);
        return true;
    default:
        return false;
    }
}

void KeyboardWin32::KeyDown(KeyCode code)
{
    if (code < 256)
        m_keys[code] = 1;
    if (m_context != nullptr)
        m_context->PostButtonDown(GetId(), code);
}

void KeyboardWin32::KeyUp(KeyCode code)
{
    if (code < 256)
        m_keys[code] = 0;
    if (m_context != nullptr)
        m_context->PostButtonUp(GetId(), code);
}

void KeyboardWin32::ModifierDown(uint64_t key)
{
    const int first = FirstSide(key);
    for (int side = first; side < first + 2; ++side)
    {
        if (m_sidesDown[side] && !m_modifiers[side])
            KeyDown(SIDE_CODES[side]);
    }
    for (int side = first; side < first + 2; ++side)
    {
        if (m_sidesDown[side])
            m_modifiers[side] = true;
    }
}

void KeyboardWin32::ModifierUp(uint64_t key)
{
    const int first = FirstSide(key);
    for (int side = first; side < first + 2; ++side)
    {
        if (m_modifiers[side] && !m_sidesDown[side])
            KeyUp(SIDE_CODES[side]);
    }
    for (int side = first; side < first + 2; ++side)
    {
        if (!m_sidesDown[side])
            m_modifiers[side] = false;
    }
}

void KeyboardWin32::PostText(uint64_t character)
{
    // The whole character travels as UTF-8; a value that is no character
    // (a UTF-16 half, beyond the Unicode range) types nothing.
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return;
    const uint32_t codePoint = uint32_t(character);
    UtfString text;
    Utf32ToUtf8(&codePoint, &codePoint + 1, std::back_inserter(text));
    if (m_context == nullptr)
        return;
    m_context->PostTextBegin();
    m_context->PostText(text, text);
}
} // namespace Varn
