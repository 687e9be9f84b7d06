#pragma once
// Game pads over the system's joystick and game-controller services.
//
// Three services as the pad classes were written against them:
// - the device list (ListPadDevices), which the pad classification reads;
// - four user slots of standard-layout pads (GamepadSlots): a pad keeps its
//   slot while plugged in and gets it back when plugged in again, and each
//   slot reads as a 16-bit button mask, 8-bit triggers and 16-bit sticks with
//   up positive;
// - generic joysticks (JoystickDevice), read as four axes scaled to -1000 to
//   1000, a point of view in hundredths of degrees and up to 128 buttons.
// Every call may come from any thread: the calls are serialised, and the
// system's joystick state is read under its joystick lock. Without the
// system's joystick service, there are no devices.
#include <cstdint>

#include "varn/UniquePtr.h"
#include "varn/container/Vector.h"
#include "varn/input/win32/PadClassifier.h"

struct _SDL_Joystick;

namespace Varn
{
// Whether the system's joystick service runs; without it there are no devices.
bool PadDevicesRunning();

// The devices present now, in the system's order; empty without the service.
void ListPadDevices(Vector<PadDeviceInfo>& devices);

constexpr uint32_t PAD_USER_COUNT = 4;

// Results of GamepadSlots.
constexpr uint32_t PAD_RESULT_SUCCESS = 0;
constexpr uint32_t PAD_RESULT_BAD_ARGUMENTS = 160;
constexpr uint32_t PAD_RESULT_BUSY = 170;
constexpr uint32_t PAD_RESULT_DEVICE_NOT_CONNECTED = 1167;

// Button bits of GamepadState.
constexpr uint16_t GAMEPAD_DPAD_UP = 0x0001;
constexpr uint16_t GAMEPAD_DPAD_DOWN = 0x0002;
constexpr uint16_t GAMEPAD_DPAD_LEFT = 0x0004;
constexpr uint16_t GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t GAMEPAD_START = 0x0010;
constexpr uint16_t GAMEPAD_BACK = 0x0020;
constexpr uint16_t GAMEPAD_LEFT_THUMB = 0x0040;
constexpr uint16_t GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t GAMEPAD_A = 0x1000;
constexpr uint16_t GAMEPAD_B = 0x2000;
constexpr uint16_t GAMEPAD_X = 0x4000;
constexpr uint16_t GAMEPAD_Y = 0x8000;

struct GamepadState
{
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};

// The four user slots. A standard-layout pad that appears takes the slot it
// had before, else the lowest slot never used, else the lowest free slot;
// a fifth pad gets none. Sony pads never take a slot.
class GamepadSlots
{
public:
    // PAD_RESULT_SUCCESS with the slot's state, PAD_RESULT_DEVICE_NOT_CONNECTED
    // when no pad is in the slot, PAD_RESULT_BAD_ARGUMENTS for a slot above 3.
    static uint32_t GetState(uint32_t userIndex, GamepadState& state);
    // Motor speeds 0 to 65535 (low-frequency, high-frequency); they run until
    // set again, for at most about a minute. PAD_RESULT_BUSY when the pad
    // refused them; a pad without motors accepts and ignores them.
    static uint32_t SetVibration(uint32_t userIndex, uint16_t low, uint16_t high);
    // Closes every slot's pad and forgets which pad had which slot.
    static void Reset();
};

// The state of a generic joystick.
struct JoystickState
{
    // Axes 0-3 of the device, -1000 to 1000, down and right positive; 0 for
    // axes the device lacks.
    int32_t lX = 0;
    int32_t lY = 0;
    int32_t lZ = 0;
    int32_t lRz = 0;
    // First hat, hundredths of degrees clockwise from up; all bits set when centred or absent.
    uint32_t pov = 0xFFFFFFFFu;
    // Bit 7 set for a button that is down.
    uint8_t buttons[128] = {};
};

constexpr uint32_t JOYSTICK_MAX_BUTTONS = 128;

// One generic joystick, found by its index (EnumerateDInputPadDevices).
class JoystickDevice
{
public:
    // Opens the generic joystick that has this index now; null when none has it.
    static UniquePtr<JoystickDevice> Open(uint32_t index);

    explicit JoystickDevice(uint32_t index);
    ~JoystickDevice();
    JoystickDevice(const JoystickDevice&) = delete;
    JoystickDevice& operator=(const JoystickDevice&) = delete;

    // Brings the device's state up to date; false when the device is gone.
    bool Poll();
    // Takes the device again after it was unplugged and plugged in at the
    // same place; false while it is absent.
    bool Acquire();
    // False, leaving state unchanged, when the device is gone.
    bool GetDeviceState(JoystickState& state);
    // The number of buttons the device has, at most JOYSTICK_MAX_BUTTONS.
    uint32_t GetButtonCount() const { return m_buttonCount; }
    uint32_t GetIndex() const { return m_index; }

private:
    bool IsHeld() const;
    void Close();

    uint32_t m_index;
    _SDL_Joystick* m_joystick = nullptr;
    int32_t m_instanceId = -1;
    uint32_t m_buttonCount = 0;
};
} // namespace Varn
