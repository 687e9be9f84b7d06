#pragma once
// The shared input vocabulary: device identity, key codes and the event
// record that travels from a device through the context to every listener.
#include <cstddef>
#include <cstdint>

#include "varn/UtfString.h"

namespace Varn
{
// One code space for every device. Keyboard codes are the desktop platform's
// virtual-key numbers, so bindings and saved configuration stay portable.
using KeyCode = uint32_t;

// The Enter key arrives as "select" from some devices, as Return from the
// keyboard.
constexpr KeyCode KEY_SELECT = 41;
constexpr KeyCode KEY_RETURN = 0x0D;
constexpr KeyCode KEY_ESCAPE = 0x1B;
constexpr KeyCode KEY_LSHIFT = 160;
constexpr KeyCode KEY_RSHIFT = 161;
constexpr KeyCode KEY_LCONTROL = 162;
constexpr KeyCode KEY_RCONTROL = 163;
constexpr KeyCode KEY_LALT = 166;
constexpr KeyCode KEY_RALT = 167;

constexpr KeyCode PAD_DPAD_UP = 256;
constexpr KeyCode PAD_DPAD_DOWN = 257;
constexpr KeyCode PAD_DPAD_RIGHT = 258;
constexpr KeyCode PAD_DPAD_LEFT = 259;
// Face, menu, stick-press and shoulder buttons: 260 to 282.
constexpr KeyCode PAD_BUTTON_FIRST = 260;
constexpr KeyCode PAD_BUTTON_LAST = 282;

constexpr KeyCode MOUSE_RIGHT = 512;
constexpr KeyCode MOUSE_LEFT = 513;
constexpr KeyCode MOUSE_MIDDLE = 514;
constexpr KeyCode MOUSE_X1 = 515;
constexpr KeyCode MOUSE_X2 = 516;

// Raw button n of a generic joystick is RAW_PAD_BUTTON_BASE + n.
constexpr KeyCode RAW_PAD_BUTTON_BASE = 768;

// No key.
constexpr KeyCode KEY_UNKNOWN = 1024;

constexpr uint8_t CONTROLLER_KEYBOARD = 0;
constexpr uint8_t CONTROLLER_PAD = 1;
constexpr uint8_t CONTROLLER_MOUSE = 2;
// The type of the invalid id.
constexpr uint8_t CONTROLLER_INVALID = 4;

constexpr uint32_t PAD_API_XINPUT = 0;
constexpr uint32_t PAD_API_DINPUT = 1;
constexpr uint32_t PAD_API_PS4 = 2;

constexpr int32_t CONNECTION_CONNECTED = 0;
constexpr int32_t CONNECTION_DISCONNECTED = 1;

// Every listener of the system queues at most this many events.
constexpr size_t INPUT_EVENT_QUEUE_CAPACITY = 512;

// The identity of one device. For a pad, value holds the pad index in bits
// 0-31 and the pad API in bits 32-39, so pads sort by API first.
struct ControllerId
{
    uint8_t type = CONTROLLER_INVALID;
    uint64_t value = 0xFFFFFFFFu;

    constexpr ControllerId() = default;
    constexpr ControllerId(uint8_t type_, uint64_t value_) : type(type_), value(value_) {}

    static constexpr ControllerId Keyboard() { return ControllerId(CONTROLLER_KEYBOARD, 0); }
    static constexpr ControllerId Mouse() { return ControllerId(CONTROLLER_MOUSE, 0); }
    static constexpr ControllerId Pad(uint32_t api, uint32_t index)
    {
        return ControllerId(CONTROLLER_PAD, (uint64_t(api & 0xFFu) << 32) | index);
    }
    static constexpr ControllerId Invalid() { return ControllerId(); }

    // Pad ids only.
    constexpr uint32_t GetPadIndex() const { return uint32_t(value & 0xFFFFFFFFu); }
    constexpr uint32_t GetPadApi() const { return uint32_t((value >> 32) & 0xFFu); }

    // "ControllerId( <type>, <value> )", as log messages print ids.
    UtfString ToString() const;
};

constexpr bool operator==(const ControllerId& a, const ControllerId& b)
{
    return a.type == b.type && a.value == b.value;
}
constexpr bool operator!=(const ControllerId& a, const ControllerId& b)
{
    return !(a == b);
}
constexpr bool operator<(const ControllerId& a, const ControllerId& b)
{
    return a.type != b.type ? a.type < b.type : a.value < b.value;
}

// One input event: a kind and the payload of that kind. An event owns its
// strings. Events carry no time stamp; queue order is posting order.
class InputEvent
{
public:
    // Numbered as the listener's handlers are ordered.
    enum Kind : int32_t
    {
        MouseMove = 0,
        MouseWheel = 1,
        ButtonDown = 2,
        ButtonUp = 3,
        TextBegin = 4,
        ReservedText = 5,
        Text = 6,
        ReservedPad1 = 7,
        ReservedPad2 = 8,
        ReservedPad3 = 9,
        PadStick = 10,
        PadTrigger = 11,
        ControllerConnection = 12,
        KIND_COUNT = 13
    };

    static InputEvent MakeMouseMove(float x, float y, float dx, float dy);
    static InputEvent MakeMouseWheel(int16_t delta);
    static InputEvent MakeButtonDown(const ControllerId& id, KeyCode code);
    static InputEvent MakeButtonUp(const ControllerId& id, KeyCode code);
    static InputEvent MakeTextBegin();
    static InputEvent MakeReservedText(const UtfString& first, const UtfString& second);
    static InputEvent MakeText(const UtfString& text, const UtfString& second);
    // kind is ReservedPad1, ReservedPad2 or ReservedPad3.
    static InputEvent MakeReservedPad(Kind kind, const ControllerId& id, int32_t a, int32_t b, int32_t c);
    static InputEvent MakePadStick(const ControllerId& id, int32_t stick, float x, float y);
    static InputEvent MakePadTrigger(const ControllerId& id, int32_t trigger, float value);
    static InputEvent MakeControllerConnection(const ControllerId& id, int32_t state);

    Kind GetKind() const { return m_kind; }

    // Payload, by kind. Fields a kind does not use hold zero / empty.
    const ControllerId& GetId() const { return m_id; }
    // ButtonDown / ButtonUp.
    KeyCode GetCode() const { return KeyCode(m_ints[0]); }
    // Stick index, trigger index, connection state, or the first reserved integer.
    int32_t GetIndex() const { return m_ints[0]; }
    int32_t GetInt(size_t i) const { return m_ints[i]; }
    // MouseMove: x, y, dx, dy. PadStick: x, y. PadTrigger: value.
    float GetFloat(size_t i) const { return m_floats[i]; }
    int16_t GetWheelDelta() const { return m_wheel; }
    const UtfString& GetFirstText() const { return m_first; }
    const UtfString& GetSecondText() const { return m_second; }

private:
    explicit InputEvent(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    ControllerId m_id;
    int32_t m_ints[3] = {0, 0, 0};
    float m_floats[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int16_t m_wheel = 0;
    UtfString m_first;
    UtfString m_second;
};
} // namespace Varn
