#pragma once
// The keyboard: turns the window's key and character messages into key and
// text events and keeps which keys are down.
#include <cstdint>

#include "varn/input/Controller.h"

namespace Varn
{
class InputContextWin32;

class KeyboardWin32 : public Keyboard
{
public:
    // Events go to the context; without one the keyboard only keeps its state.
    explicit KeyboardWin32(InputContextWin32* context = nullptr);

    // Type CONTROLLER_KEYBOARD, value 0.
    ControllerId GetId() const override;
    // Codes outside 0-255 are never down.
    bool IsKeyDown(KeyCode code) const override;

    // Handles WM_KEYDOWN, WM_KEYUP and WM_CHAR; true when it consumed the
    // message (those three), false for every other message.
    virtual bool HandleWindowMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam);

private:
    // The left and the right key of Shift, Control and Alt.
    enum Side
    {
        LEFT_SHIFT,
        RIGHT_SHIFT,
        LEFT_CONTROL,
        RIGHT_CONTROL,
        LEFT_ALT,
        RIGHT_ALT,
        SIDE_COUNT
    };

    void KeyDown(KeyCode code);
    void KeyUp(KeyCode code);
    void ModifierDown(uint64_t key);
    void ModifierUp(uint64_t key);
    void PostText(uint64_t character);

    InputContextWin32* m_context;
    // Whether the key of each side was reported down.
    bool m_modifiers[SIDE_COUNT];
    // The system's own view of each side, as of the message being handled.
    bool m_sidesDown[SIDE_COUNT];
    uint8_t m_keys[256];
};
} // namespace Varn
