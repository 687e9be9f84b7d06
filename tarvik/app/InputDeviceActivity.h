#pragma once
// Which input device the player uses: the devices seen recently with their
// idle time, and the choice of the active device each frame, which decides
// whether the GUI pointer shows (keyboard or mouse) or hides (a pad).
#include "varn/container/Vector.h"
#include "varn/input/InputEvent.h"
#include "varn/input/InputListener.h"

#include <mutex>
#include <utility>

namespace Tarvik
{
class InputDeviceActivity
{
public:
    // A device idle for longer is forgotten.
    static constexpr float RETIREMENT_SECONDS = 10000.0f;
    // A stick counts as used only beyond this deflection on one axis.
    static constexpr float STICK_THRESHOLD = 0.4f;

    using Entry = std::pair<Varn::ControllerId, float>;

    // The device was just used: idle time 0, added when new.
    void MarkUsed(const Varn::ControllerId& device);
    void OnPadStick(const Varn::ControllerId& device, float x, float y);

    // One frame of `seconds`: ages every device, forgets the retired ones and
    // chooses the active device. With one signed-in user, or one device in
    // use, the most recent device decides; otherwise the two most recent
    // ones do, and a keyboard or mouse among them wins. `pointerShown` is
    // set accordingly; with no device in use nothing changes and false is
    // returned.
    bool Update(float seconds, size_t signedInUsers, bool& pointerShown);

    // Update, then the GUI's cursors shown or hidden to follow the choice;
    // false when nothing changed.
    bool UpdateCursors(float seconds, size_t signedInUsers);

    Varn::ControllerId GetActiveDevice() const;
    // The table, sorted by device.
    Varn::Vector<Entry> GetDevices() const;

private:
    mutable std::mutex m_lock;
    Varn::Vector<Entry> m_devices;
    Varn::ControllerId m_activeDevice = Varn::ControllerId(0, 0);
};
// Marks the devices of the input events it is given: mouse moves, button
// presses and stick deflections beyond the threshold.
class InputDeviceActivityListener : public Varn::InputListener
{
public:
    explicit InputDeviceActivityListener(InputDeviceActivity& activity) : m_activity(activity) {}
    void OnMouseMove(float x, float y, float dx, float dy) override;
    void OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code) override;
    void OnPadStick(const Varn::ControllerId& id, int32_t stick, float x, float y) override;

private:
    InputDeviceActivity& m_activity;
};
} // namespace Tarvik
