#pragma once
// A generic game pad: any joystick that is neither a standard-layout pad nor
// a Sony pad. Each poll compares the device's buttons, point of view and two
// sticks with the stored values and posts an event for every change.
//
// Button n reports the code RAW_PAD_BUTTON_BASE + n, in events and in
// IsButtonDown alike; the point of view reports the d-pad codes 256-259.
#include <cstdint>

#include "varn/UniquePtr.h"
#include "varn/compat/pad/PadDevices.h"
#include "varn/container/Vector.h"
#include "varn/input/win32/ControllerWin32.h"
#include "varn/input/win32/InputContextWin32.h"

namespace Varn
{
class PadDInputSource;

class PadDInputWin32 : public PadWin32
{
public:
    // device may be null: the pad then reports nothing. The button table is
    // sized from the device, which needs no window to be read.
    PadDInputWin32(InputContextWin32& context, const ControllerId& id, UniquePtr<JoystickDevice> device);
    ~PadDInputWin32() override;

    ControllerId GetId() const override { return m_id; }
    // Stick 0 or 1, each axis -1 to 1, up positive; 0 for other sticks.
    void GetStick(int32_t stick, float& x, float& y) const override;
    bool IsButtonDown(KeyCode code) const override;
    // A generic pad has no trigger values: always 0.
    float GetTrigger(int32_t) const override { return 0.0f; }
    void SetVibration(float, float) override {}
    void SetLightColor(float, float, float) override {}
    void Update(float dt) override;
    // Always 0.
    int64_t OnWindowMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam) override;

    bool HasDevice() const { return m_device != nullptr; }
    size_t GetButtonCount() const { return m_buttons.size(); }

private:
    friend class PadDInputSource;

    // Takes the device again when it was lost; when it is gone, releases
    // every held button and the d-pad and centres the sticks, once. False
    // while the device is gone.
    bool CheckDevice();
    void ReleaseInput();
    // Releases the input of a pad whose device is no longer listed (once).
    void MarkGone();

    InputContextWin32& m_context;
    ControllerId m_id;
    UniquePtr<JoystickDevice> m_device;
    int16_t m_stickX[2] = {0, 0};
    int16_t m_stickY[2] = {0, 0};
    // 1 for a button that is down.
    Vector<uint8_t> m_buttons;
    uint16_t m_pointOfView = 0xFFFF;
    KeyCode m_dpadCode = KEY_UNKNOWN;
    // False once the device went away and its input was released.
    bool m_present;
    PadDInputSource* m_source = nullptr;
};

// The generic pads found now, in the system's order, and the index of each
// (the id's pad index), which opens its device.
void EnumerateDInputPads(Vector<ControllerId>& ids);

// Opens the generic pad's device; null, with "PadDInputWin32 - Could not
// initialize gamepad device!" logged, when it cannot.
UniquePtr<JoystickDevice> CreateDInputDevice(uint32_t index);

// The generic pads of the context's device refresh.
class PadDInputSource : public PadSource
{
public:
    ~PadDInputSource() override;
    // Lets its pads notice a lost device first, so that a pad that went away
    // releases its input before the refresh announces and destroys it.
    void EnumeratePads(Vector<ControllerId>& ids) override;
    UniquePtr<PadExt> CreatePad(InputContextWin32& context, const ControllerId& id) override;

private:
    friend class PadDInputWin32;
    Vector<PadDInputWin32*> m_pads;
    // The ids of the last enumeration: only those are created.
    Vector<ControllerId> m_found;
};
} // namespace Varn
