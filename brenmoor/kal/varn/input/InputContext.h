#pragma once
// The owner of every input device and of the list of input listeners.
//
// Devices post events; the context copies each event into the queue of every
// registered listener, in registration order.
#include <cstdint>

#include "varn/concurrent/win32/MutexWin32.h"
#include "varn/container/Vector.h"
#include "varn/input/Controller.h"
#include "varn/input/InputEvent.h"
#include "varn/input/InputListener.h"

namespace Varn
{
class InputContext
{
public:
    InputContext();
    // The listeners are not owned.
    virtual ~InputContext();

    InputContext(const InputContext&) = delete;
    InputContext& operator=(const InputContext&) = delete;

    virtual bool Update(float dt) = 0;
    // Registers a listener: from now on it receives every broadcast. Adding
    // a listener that is already registered is a failed check.
    virtual void AddListener(InputListener* listener);
    // Unregisters a listener: it receives nothing once this returns, and its
    // waiting events are destroyed. A dispatch of it in progress on another
    // thread stops after its current handler.
    virtual void RemoveListener(InputListener* listener);
    virtual Pad* FindPad(const ControllerId& id) = 0;
    virtual Keyboard* GetKeyboard() = 0;
    virtual Mouse* GetMouse() = 0;
    virtual Controller* GetController(const ControllerId& id) = 0;
    // Appends every device.
    virtual void GetControllers(Vector<Controller*>& controllers) = 0;
    // Appends the reference of every device, in GetControllers' order.
    void GetDevices(Vector<ControllerId>& devices);
    virtual uint32_t GetPadIndex(uint32_t index) { return index; }
    // The key code a device code stands for. The desktop platform's codes
    // are the key codes themselves.
    virtual KeyCode TranslateKeyCode(KeyCode code, bool pressed) const
    {
        (void)pressed;
        return code;
    }
    // The code the platform's pads use for a pad button code. Desktop pads
    // have the standard layout: the code itself.
    virtual KeyCode MapPadButton(KeyCode code) const { return code; }
    virtual bool Init() = 0;

    // Copies the event into the queue of every registered listener.
    void Broadcast(const InputEvent& event);

    size_t GetListenerCount() const;

protected:
    // Guards m_inputListeners and every broadcast.
    mutable MutexWin32 m_contextLock;
    Vector<InputListener*> m_inputListeners;
};

class InputContextExt : public InputContext
{
};
} // namespace Varn
