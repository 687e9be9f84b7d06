#pragma once
// A game pad with the standard layout, in one of the four user slots.
//
// Each poll compares the slot's state with the last one and posts an event
// for every button that went down or up, every stick that moved and every
// trigger that changed. There is no dead zone: consumers apply their own.
#include <cstdint>

#include "varn/UniquePtr.h"
#include "varn/compat/pad/PadDevices.h"
#include "varn/container/Vector.h"
#include "varn/input/win32/ControllerWin32.h"
#include "varn/input/win32/InputContextWin32.h"

namespace Varn
{
class PadXInputSource;

class PadXInputWin32 : public PadWin32
{
public:
    // Does not check the connection; the source does right after creating it.
    PadXInputWin32(InputContextWin32& context, uint32_t userIndex);
    ~PadXInputWin32() override;

    ControllerId GetId() const override { return m_id; }
    // Stick 0 the left stick, any other the right one; -1 to 32767/32768, up positive.
    void GetStick(int32_t stick, float& x, float& y) const override;
    bool IsButtonDown(KeyCode code) const override;
    // Trigger 0 the left trigger, any other the right one; 0 to 255/256.
    float GetTrigger(int32_t trigger) const override;
    // Only while connected.
    void SetVibration(float low, float high) override;
    void SetLightColor(float, float, float) override {}
    void Update(float dt) override;
    // A device change checks the connection. Always 0.
    int64_t OnWindowMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam) override;
    // Checks the connection; always true.
    virtual bool RefreshConnection();

    bool IsConnected() const { return m_connected; }

private:
    friend class PadXInputSource;

    // Connected when the slot answers; when the pad went away, releases every
    // held button and zeroes the sticks and triggers for the listeners.
    void CheckConnection();
    // Posts the releases of a pad that went away (once).
    void MarkDisconnected();

    InputContextWin32& m_context;
    GamepadState m_lastState;
    ControllerId m_id;
    bool m_connected = false;
    PadXInputSource* m_source = nullptr;
};

// The ids of the user slots that hold a pad now, in slot order.
void EnumerateXInputPads(Vector<ControllerId>& ids);

// The standard-layout pads of the context's device refresh.
class PadXInputSource : public PadSource
{
public:
    ~PadXInputSource() override;
    // Checks the connection of its pads first, so that a pad that went away
    // releases its input before the refresh announces and destroys it.
    void EnumeratePads(Vector<ControllerId>& ids) override;
    UniquePtr<PadExt> CreatePad(InputContextWin32& context, const ControllerId& id) override;

private:
    friend class PadXInputWin32;
    // The pads it created that still exist.
    Vector<PadXInputWin32*> m_pads;
};
} // namespace Varn
