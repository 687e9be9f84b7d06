#pragma once
// The input context of the desktop platform: keyboard, mouse and game pads.
//
// Pads come from pad sources. A source enumerates the ids of its pads present
// now and creates the pad for a newly found id; the device refresh compares
// the present ids with the pads held and announces every change to the
// listeners. XInput-class pads sort before generic (DirectInput-class) pads,
// which sort before PS4 pads.
#include <atomic>
#include <cstdint>

#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/concurrent/win32/MutexWin32.h"
#include "varn/container/Vector.h"
#include "varn/input/InputContext.h"
#include "varn/input/win32/ControllerWin32.h"

namespace Varn
{
class InputContextWin32;

// One kind of game pad that the device refresh asks for pads.
class PadSource
{
public:
    virtual ~PadSource() = default;
    // Appends the ids of this source's pads present now.
    virtual void EnumeratePads(Vector<ControllerId>& ids) = 0;
    // Creates the pad for an id that EnumeratePads reported; null skips the
    // id (the pad is neither listed nor announced).
    virtual UniquePtr<PadExt> CreatePad(InputContextWin32& context, const ControllerId& id) = 0;
    // True when the source saw its pads come or go on its own since the last
    // call; the context then refreshes as for a device change.
    virtual bool TakeRefreshRequest() { return false; }
};

class InputContextWin32 : public InputContextExt
{
public:
    // Builds, initialises and installs the global context, then destroys the
    // one installed before, if any.
    static InputContextWin32* Create();
    // The global context, or null.
    static InputContextWin32* Instance();
    // Destroys the global context, if there is one.
    static void Destroy();

    InputContextWin32();
    // Destroys the pads (front to back), the mouse, then the keyboard.
    ~InputContextWin32() override;

    // Refreshes the pads when a refresh is requested, then updates every pad.
    bool Update(float dt) override;
    Pad* FindPad(const ControllerId& id) override;
    Keyboard* GetKeyboard() override;
    Mouse* GetMouse() override;
    Controller* GetController(const ControllerId& id) override;
    // Appends every pad in list order, then the keyboard, then the mouse.
    void GetControllers(Vector<Controller*>& controllers) override;
    // Always true.
    bool Init() override;

    // Compares the pads present with the pads held: announces and destroys
    // the vanished ones, then creates and announces the new ones.
    void RefreshControllers();

    // Routes one window message: a device change requests a pad refresh; the
    // keyboard, then the mouse may consume it; every XInput- and
    // DirectInput-class pad sees it. Returns 0 when a device consumed the
    // message, 1 otherwise.
    int HandleWindowMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam);

    // While set, device-change messages request no pad refresh.
    void SetIgnoreDeviceChanges(bool ignore);
    bool IsRefreshRequested() const;

    // Adds a kind of pad to the device refresh.
    void AddPadSource(UniquePtr<PadSource> source);
    // Install the keyboard and the mouse; each replaces, and destroys, the
    // device of its kind held before.
    void SetKeyboard(UniquePtr<KeyboardWin32> keyboard);
    void SetMouse(UniquePtr<MouseWin32> mouse);

    size_t GetPadCount() const;

    // The broadcasts the devices post through.
    void PostMouseMove(float x, float y, float dx, float dy);
    void PostMouseWheel(int16_t delta);
    void PostButtonDown(const ControllerId& id, KeyCode code);
    void PostButtonUp(const ControllerId& id, KeyCode code);
    void PostTextBegin();
    void PostText(const UtfString& text, const UtfString& second);
    void PostPadStick(const ControllerId& id, int32_t stick, float x, float y);
    void PostPadTrigger(const ControllerId& id, int32_t trigger, float value);
    void PostControllerConnection(const ControllerId& id, int32_t state);

private:
    PadExt* FindPadLocked(const ControllerId& id) const;

    UniquePtr<KeyboardWin32> m_keyboard;
    UniquePtr<MouseWin32> m_mouse;
    // Guards m_pads and m_padSources: the main thread reads the pads for
    // window messages while the platform-update thread refreshes them.
    // Taken before the context lock, never after it.
    mutable MutexWin32 m_padLock;
    // In the order they were added; a removal moves the last pad into the
    // freed place.
    Vector<UniquePtr<PadExt>> m_pads;
    Vector<UniquePtr<PadSource>> m_padSources;
    std::atomic<bool> m_refreshRequested;
    std::atomic<bool> m_ignoreDeviceChanges;
};
} // namespace Varn
