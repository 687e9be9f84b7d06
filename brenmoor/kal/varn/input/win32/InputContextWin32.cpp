#include "varn/input/win32/InputContextWin32.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "varn/Allocator.h"
#include "varn/base/Errors.h"
#include "varn/compat/pad/PadDevices.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/input/ps4/PadPs4.h"
#include "varn/input/win32/PadDInputWin32.h"
#include "varn/input/win32/PadXInputWin32.h"

namespace Varn
{
namespace
{
std::mutex g_instanceMutex;
std::atomic<InputContextWin32*> g_instance{nullptr};
// Owns the global context; its deleter remembers the allocator it came from.
UniquePtr<InputContextWin32> g_instanceOwner;

// The global context still alive when the program ends goes with it.
struct InstanceReaper
{
    ~InstanceReaper() { InputContextWin32::Destroy(); }
} g_instanceReaper;

struct PresentPad
{
    ControllerId id;
    PadSource* source;
};

// Only these pads are driven by the window's messages.
bool TakesWindowMessages(const ControllerId& id)
{
    return id.type == CONTROLLER_PAD &&
           (id.GetPadApi() == PAD_API_XINPUT || id.GetPadApi() == PAD_API_DINPUT);
}
} // namespace

InputContextWin32* InputContextWin32::Create()
{
    UniquePtr<InputContextWin32> context = MakeUnique<InputContextWin32>(AllocatorCore::Instance());
    if (!context)
        return nullptr;
    context->Init();
    UniquePtr<InputContextWin32> previous;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        previous = std::move(g_instanceOwner);
        g_instanceOwner = std::move(context);
        g_instance.store(g_instanceOwner.get(), std::memory_order_release);
    }
    InputContextWin32* created = g_instance.load(std::memory_order_acquire);
    previous.reset();
    return created;
}

InputContextWin32* InputContextWin32::Instance()
{
    return g_instance.load(std::memory_order_acquire);
}

void InputContextWin32::Destroy()
{
    UniquePtr<InputContextWin32> doomed;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        doomed = std::move(g_instanceOwner);
        g_instance.store(nullptr, std::memory_order_release);
    }
    doomed.reset();
}

InputContextWin32::InputContextWin32() : m_refreshRequested(true), m_ignoreDeviceChanges(false) {}

InputContextWin32::~InputContextWin32()
{
    {
        ScopedMutexLock lock(m_padLock);
        for (UniquePtr<PadExt>& pad : m_pads)
            pad.reset();
        m_pads.clear();
    }
    m_mouse.reset();
    m_keyboard.reset();
    m_padSources.clear();
}

bool InputContextWin32::Init()
{
    SetKeyboard(MakeUnique<KeyboardWin32>(this));
    SetMouse(MakeUnique<MouseWin32>(this));
    // The platform's pads: generic joysticks and standard-layout pads. Added
    // once, however often Init runs.
    bool registered = false;
    {
        ScopedMutexLock lock(m_padLock);
        for (const UniquePtr<PadSource>& source : m_padSources)
            registered = registered || dynamic_cast<PadDInputSource*>(source.get()) != nullptr;
    }
    if (!registered)
    {
        if (!PadDevicesRunning() && enable_logs)
        {
            Log("Direct input initialization failed", VARN_SOURCE, __LINE__);
            Log("Direct input failed to initialize", VARN_SOURCE, __LINE__);
        }
        AddPadSource(MakeUnique<PadDInputSource>());
        AddPadSource(MakeUnique<PadXInputSource>());
        AddPadSource(MakeUnique<PadPs4Source>(Ps4PadLibrary::Global()));
    }
    RefreshControllers();
    return true;
}

bool InputContextWin32::Update(float dt)
{
    // Taken before the refresh, so a device change that arrives during it
    // asks for another one.
    bool refresh = m_refreshRequested.exchange(false);
    {
        // PS4 pads arrive through the library's own scan, not as device changes.
        ScopedMutexLock lock(m_padLock);
        for (UniquePtr<PadSource>& source : m_padSources)
        {
            if (source->TakeRefreshRequest() && !m_ignoreDeviceChanges.load())
                refresh = true;
        }
    }
    if (refresh)
        RefreshControllers();
    ScopedMutexLock lock(m_padLock);
    for (UniquePtr<PadExt>& pad : m_pads)
        pad->Update(dt);
    return true;
}

void InputContextWin32::RefreshControllers()
{
    ScopedMutexLock lock(m_padLock);

    Vector<PresentPad> present;
    Vector<ControllerId> ids;
    for (UniquePtr<PadSource>& source : m_padSources)
    {
        ids.clear();
        source->EnumeratePads(ids);
        for (const ControllerId& id : ids)
            present.push_back(PresentPad{id, source.get()});
    }
    // Stable: an id two sources report belongs to the source asked first.
    std::stable_sort(present.begin(), present.end(),
                     [](const PresentPad& a, const PresentPad& b) { return a.id < b.id; });
    present.erase(std::unique(present.begin(), present.end(),
                              [](const PresentPad& a, const PresentPad& b) { return a.id == b.id; }),
                  present.end());

    Vector<ControllerId> known;
    for (const UniquePtr<PadExt>& pad : m_pads)
        known.push_back(pad->GetId());
    std::sort(known.begin(), known.end());

    Vector<ControllerId> presentIds;
    for (const PresentPad& pad : present)
        presentIds.push_back(pad.id);

    Vector<ControllerId> removed;
    std::set_difference(known.begin(), known.end(), presentIds.begin(), presentIds.end(),
                        std::back_inserter(removed));
    Vector<ControllerId> added;
    std::set_difference(presentIds.begin(), presentIds.end(), known.begin(), known.end(),
                        std::back_inserter(added));

    for (const ControllerId& id : removed)
    {
        auto found = std::find_if(m_pads.begin(), m_pads.end(),
                                  [&id](const UniquePtr<PadExt>& pad) { return pad->GetId() == id; });
        if (found == m_pads.end())
            continue;
        // The disconnection is queued while the pad still exists.
        PostControllerConnection(id, CONNECTION_DISCONNECTED);
        UniquePtr<PadExt> doomed = std::move(*found);
        if (found != m_pads.end() - 1)
            *found = std::move(m_pads.back());
        m_pads.pop_back();
        doomed.reset();
    }

    for (const ControllerId& id : added)
    {
        auto entry =
            std::lower_bound(present.begin(), present.end(), id,
                             [](const PresentPad& pad, const ControllerId& value) { return pad.id < value; });
        UniquePtr<PadExt> pad = entry->source->CreatePad(*this, id);
        if (!pad)
            continue;
        // Announced before the pad is polled for the first time.
        PostControllerConnection(id, CONNECTION_CONNECTED);
        m_pads.push_back(std::move(pad));
    }
}

int InputContextWin32::HandleWindowMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    if (message == WM_DEVICECHANGE && wparam == DBT_DEVNODES_CHANGED && !m_ignoreDeviceChanges.load())
        m_refreshRequested.store(true);
    if (m_keyboard && m_keyboard->HandleWindowMessage(window, message, wparam, lparam))
        return 0;
    if (m_mouse && m_mouse->HandleWindowMessage(window, message, wparam, lparam))
        return 0;
    ScopedMutexLock lock(m_padLock);
    for (UniquePtr<PadExt>& pad : m_pads)
    {
        if (!TakesWindowMessages(pad->GetId()))
            continue;
        if (PadWin32* padWin32 = dynamic_cast<PadWin32*>(pad.get()))
            padWin32->OnWindowMessage(window, message, wparam, lparam);
    }
    return 1;
}

void InputContextWin32::SetIgnoreDeviceChanges(bool ignore)
{
    m_ignoreDeviceChanges.store(ignore);
}

bool InputContextWin32::IsRefreshRequested() const
{
    return m_refreshRequested.load();
}

void InputContextWin32::AddPadSource(UniquePtr<PadSource> source)
{
    if (!source)
        return;
    ScopedMutexLock lock(m_padLock);
    m_padSources.push_back(std::move(source));
}

void InputContextWin32::SetKeyboard(UniquePtr<KeyboardWin32> keyboard)
{
    m_keyboard = std::move(keyboard);
}

void InputContextWin32::SetMouse(UniquePtr<MouseWin32> mouse)
{
    m_mouse = std::move(mouse);
}

size_t InputContextWin32::GetPadCount() const
{
    ScopedMutexLock lock(m_padLock);
    return m_pads.size();
}

PadExt* InputContextWin32::FindPadLocked(const ControllerId& id) const
{
    for (const UniquePtr<PadExt>& pad : m_pads)
    {
        if (pad->GetId() == id)
            return pad.get();
    }
    return nullptr;
}

Pad* InputContextWin32::FindPad(const ControllerId& id)
{
    ScopedMutexLock lock(m_padLock);
    return FindPadLocked(id);
}

Keyboard* InputContextWin32::GetKeyboard()
{
    return m_keyboard.get();
}

Mouse* InputContextWin32::GetMouse()
{
    return m_mouse.get();
}

Controller* InputContextWin32::GetController(const ControllerId& id)
{
    switch (id.type)
    {
    case CONTROLLER_KEYBOARD:
        return m_keyboard.get();
    case CONTROLLER_PAD:
        return FindPad(id);
    case CONTROLLER_MOUSE:
        return m_mouse.get();
    default:
        return nullptr;
    }
}

void InputContextWin32::GetControllers(Vector<Controller*>& controllers)
{
    {
        ScopedMutexLock lock(m_padLock);
        for (UniquePtr<PadExt>& pad : m_pads)
            controllers.push_back(pad.get());
    }
    if (m_keyboard)
        controllers.push_back(m_keyboard.get());
    if (m_mouse)
        controllers.push_back(m_mouse.get());
}

void InputContextWin32::PostMouseMove(float x, float y, float dx, float dy)
{
    Broadcast(InputEvent::MakeMouseMove(x, y, dx, dy));
}

void InputContextWin32::PostMouseWheel(int16_t delta)
{
    Broadcast(InputEvent::MakeMouseWheel(delta));
}

void InputContextWin32::PostButtonDown(const ControllerId& id, KeyCode code)
{
    Broadcast(InputEvent::MakeButtonDown(id, code));
}

void InputContextWin32::PostButtonUp(const ControllerId& id, KeyCode code)
{
    Broadcast(InputEvent::MakeButtonUp(id, code));
}

void InputContextWin32::PostTextBegin()
{
    Broadcast(InputEvent::MakeTextBegin());
}

void InputContextWin32::PostText(const UtfString& text, const UtfString& second)
{
    Broadcast(InputEvent::MakeText(text, second));
}

void InputContextWin32::PostPadStick(const ControllerId& id, int32_t stick, float x, float y)
{
    Broadcast(InputEvent::MakePadStick(id, stick, x, y));
}

void InputContextWin32::PostPadTrigger(const ControllerId& id, int32_t trigger, float value)
{
    Broadcast(InputEvent::MakePadTrigger(id, trigger, value));
}

void InputContextWin32::PostControllerConnection(const ControllerId& id, int32_t state)
{
    Broadcast(InputEvent::MakeControllerConnection(id, state));
}
} // namespace Varn
