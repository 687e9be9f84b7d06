#include "varn/compat/pad/PadDevices.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Varn
{
namespace
{
// Serialises every call of this layer. Taken before the system's joystick
// lock, never inside it.
std::mutex g_padMutex;

// SDL keeps memory for every thread that called it (its error text among
// it) and lets it go by itself only for threads it started: any other thread
// that calls into this layer hands it back when it ends.
struct SdlThreadMemory
{
    ~SdlThreadMemory() { SDL_TLSCleanup(); }
};

// One call of this layer: holds the pad mutex.
struct PadCall
{
    PadCall() : lock(g_padMutex) { static thread_local SdlThreadMemory memory; }
    std::lock_guard<std::mutex> lock;
};

struct Slot
{
    // The slot was given to a pad once; guid and path say which.
    bool used = false;
    uint8_t guid[16] = {};
    UtfString path;
    // The pad in the slot now, or -1 and null.
    int32_t instanceId = -1;
    SDL_GameController* controller = nullptr;
};

Slot g_slots[PAD_USER_COUNT];

// The system's button for each bit of the slot state.
const struct
{
    SDL_GameControllerButton button;
    uint16_t bit;
} BUTTON_BITS[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, GAMEPAD_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GAMEPAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GAMEPAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GAMEPAD_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, GAMEPAD_START},
    {SDL_CONTROLLER_BUTTON_BACK, GAMEPAD_BACK},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, GAMEPAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GAMEPAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GAMEPAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GAMEPAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_A, GAMEPAD_A},
    {SDL_CONTROLLER_BUTTON_B, GAMEPAD_B},
    {SDL_CONTROLLER_BUTTON_X, GAMEPAD_X},
    {SDL_CONTROLLER_BUTTON_Y, GAMEPAD_Y},
};

// The longest rumble the system accepts, in milliseconds.
constexpr Uint32 LONGEST_RUMBLE_MS = 0xFFFF;

bool JoysticksRunning()
{
    return SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
}

bool ControllersRunning()
{
    return SDL_WasInit(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) ==
           (SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

// Holds the system's joystick lock, so device indexes and states stay put.
struct JoystickLock
{
    JoystickLock() { SDL_LockJoysticks(); }
    ~JoystickLock() { SDL_UnlockJoysticks(); }
    JoystickLock(const JoystickLock&) = delete;
    JoystickLock& operator=(const JoystickLock&) = delete;
};

// Lets the system read its devices and notice arrivals and removals. Called
// without the joystick lock: the system releases it while it reports changes.
void UpdateJoysticks()
{
    SDL_JoystickUpdate();
}

// Caller holds the joystick lock. Position i is device index i.
void ListDevicesLocked(Vector<PadDeviceInfo>& devices)
{
    const bool controllers = ControllersRunning();
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
    {
        PadDeviceInfo info;
        info.instanceId = SDL_JoystickGetDeviceInstanceID(i);
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        std::memcpy(info.guid, guid.data, sizeof(info.guid));
        if (const char* path = SDL_JoystickPathForIndex(i))
            info.path = path;
        info.vendor = SDL_JoystickGetDeviceVendor(i);
        info.product = SDL_JoystickGetDeviceProduct(i);
        info.gameController = controllers && SDL_IsGameController(i) == SDL_TRUE;
        devices.push_back(info);
    }
}

// A controller the system closed behind our back (its service stopped) is no
// longer in its list; the pointer must then not be used.
bool StillOpen(const Slot& slot)
{
    return slot.controller != nullptr && SDL_GameControllerFromInstanceID(slot.instanceId) == slot.controller;
}

void EmptySlot(Slot& slot)
{
    if (StillOpen(slot))
        SDL_GameControllerClose(slot.controller);
    slot.controller = nullptr;
    slot.instanceId = -1;
}

bool HoldsAttachedPad(const Slot& slot)
{
    return StillOpen(slot) && SDL_GameControllerGetAttached(slot.controller) == SDL_TRUE;
}

bool SameDevice(const Slot& slot, const PadDeviceInfo& device)
{
    return slot.used && std::memcmp(slot.guid, device.guid, sizeof(slot.guid)) == 0 &&
           slot.path == device.path;
}

Slot* ChooseSlot(const PadDeviceInfo& device)
{
    for (Slot& slot : g_slots)
    {
        if (slot.controller == nullptr && SameDevice(slot, device))
            return &slot;
    }
    for (Slot& slot : g_slots)
    {
        if (!slot.used)
            return &slot;
    }
    for (Slot& slot : g_slots)
    {
        if (slot.controller == nullptr)
            return &slot;
    }
    return nullptr;
}

// Empties the slots whose pads went away and gives the new standard-layout
// pads their slots. Caller holds g_padMutex and the joystick lock.
void SyncSlotsLocked()
{
    for (Slot& slot : g_slots)
    {
        if (slot.controller != nullptr && !HoldsAttachedPad(slot))
            EmptySlot(slot);
    }
    if (!ControllersRunning())
        return;
    Vector<PadDeviceInfo> devices;
    ListDevicesLocked(devices);
    Vector<uint32_t> codes;
    QueryXInputDeviceIds(devices, codes);
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const PadDeviceInfo& device = devices[i];
        if (ClassifyPad(device, codes) != PadRole::XInput)
            continue;
        const bool held =
            std::any_of(std::begin(g_slots), std::end(g_slots),
                        [&device](const Slot& slot)
                        { return slot.controller != nullptr && slot.instanceId == device.instanceId; });
        if (held)
            continue;
        Slot* slot = ChooseSlot(device);
        if (slot == nullptr)
            return;
        SDL_GameController* controller = SDL_GameControllerOpen(int(i));
        if (controller == nullptr)
            continue;
        slot->used = true;
        std::memcpy(slot->guid, device.guid, sizeof(slot->guid));
        slot->path = device.path;
        slot->instanceId = device.instanceId;
        slot->controller = controller;
    }
}

int16_t Negate(int16_t value)
{
    // Full deflection one way is one unit longer than the other.
    return value == INT16_MIN ? INT16_MAX : int16_t(-value);
}

uint8_t TriggerByte(int16_t value)
{
    // The system reports triggers as 0 to 32767.
    return value <= 0 ? 0 : uint8_t(value >> 7);
}

int32_t ScaleAxis(int16_t raw)
{
    // -32768..32767 onto -1000..1000, rounded, with the centre at 0.
    return (int32_t(raw + 32768) * 2000 + 32767) / 65535 - 1000;
}

uint32_t PointOfView(Uint8 hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return 0xFFFFFFFFu;
    }
}
// The controller of a user slot, with the slots brought up to date first when
// the slot holds none that is still attached; null when the slot stays empty.
// Caller holds the pad mutex and the joystick lock.
SDL_GameController* AttachedControllerLocked(uint32_t userIndex)
{
    Slot& slot = g_slots[userIndex];
    if (!HoldsAttachedPad(slot))
        SyncSlotsLocked();
    return HoldsAttachedPad(slot) ? slot.controller : nullptr;
}
} // namespace

bool PadDevicesRunning()
{
    return JoysticksRunning();
}

void ListPadDevices(Vector<PadDeviceInfo>& devices)
{
    PadCall call;
    if (!JoysticksRunning())
        return;
    UpdateJoysticks();
    JoystickLock joysticks;
    ListDevicesLocked(devices);
}

uint32_t GamepadSlots::GetState(uint32_t userIndex, GamepadState& state)
{
    if (userIndex >= PAD_USER_COUNT)
        return PAD_RESULT_BAD_ARGUMENTS;
    PadCall call;
    if (!JoysticksRunning())
        return PAD_RESULT_DEVICE_NOT_CONNECTED;
    UpdateJoysticks();
    JoystickLock joysticks;
    SDL_GameController* controller = AttachedControllerLocked(userIndex);
    if (controller == nullptr)
        return PAD_RESULT_DEVICE_NOT_CONNECTED;

    GamepadState read;
    for (const auto& entry : BUTTON_BITS)
    {
        if (SDL_GameControllerGetButton(controller, entry.button) != 0)
            read.buttons = uint16_t(read.buttons | entry.bit);
    }
    read.leftTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    read.rightTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // The system reports down as positive; the slots report up as positive.
    read.thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    read.thumbLY = Negate(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    read.thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    read.thumbRY = Negate(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    state = read;
    return PAD_RESULT_SUCCESS;
}

uint32_t GamepadSlots::SetVibration(uint32_t userIndex, uint16_t low, uint16_t high)
{
    if (userIndex >= PAD_USER_COUNT)
        return PAD_RESULT_BAD_ARGUMENTS;
    PadCall call;
    if (!JoysticksRunning())
        return PAD_RESULT_DEVICE_NOT_CONNECTED;
    JoystickLock joysticks;
    SDL_GameController* controller = AttachedControllerLocked(userIndex);
    if (controller == nullptr)
        return PAD_RESULT_DEVICE_NOT_CONNECTED;
    if (SDL_GameControllerHasRumble(controller) != SDL_TRUE)
        return PAD_RESULT_SUCCESS;
    return SDL_GameControllerRumble(controller, low, high, LONGEST_RUMBLE_MS) == 0 ? PAD_RESULT_SUCCESS
                                                                                   : PAD_RESULT_BUSY;
}

void GamepadSlots::Reset()
{
    PadCall call;
    const bool running = JoysticksRunning();
    for (Slot& slot : g_slots)
    {
        if (running)
        {
            JoystickLock joysticks;
            EmptySlot(slot);
        }
        slot = Slot();
    }
}

UniquePtr<JoystickDevice> JoystickDevice::Open(uint32_t index)
{
    UniquePtr<JoystickDevice> device = MakeUnique<JoystickDevice>(index);
    if (!device || !device->Acquire())
        return UniquePtr<JoystickDevice>();
    return device;
}

JoystickDevice::JoystickDevice(uint32_t index) : m_index(index) {}

JoystickDevice::~JoystickDevice()
{
    PadCall call;
    Close();
}

bool JoystickDevice::IsHeld() const
{
    return m_joystick != nullptr && SDL_JoystickFromInstanceID(m_instanceId) == m_joystick;
}

void JoystickDevice::Close()
{
    if (JoysticksRunning())
    {
        JoystickLock joysticks;
        if (IsHeld())
            SDL_JoystickClose(m_joystick);
    }
    m_joystick = nullptr;
    m_instanceId = -1;
}

bool JoystickDevice::Poll()
{
    PadCall call;
    if (!JoysticksRunning())
        return false;
    UpdateJoysticks();
    JoystickLock joysticks;
    return IsHeld() && SDL_JoystickGetAttached(m_joystick) == SDL_TRUE;
}

bool JoystickDevice::Acquire()
{
    PadCall call;
    if (!JoysticksRunning())
        return false;
    JoystickLock joysticks;
    if (IsHeld() && SDL_JoystickGetAttached(m_joystick) == SDL_TRUE)
        return true;
    Close();
    Vector<PadDeviceInfo> devices;
    ListDevicesLocked(devices);
    Vector<DInputPadDevice> pads;
    EnumerateDInputPadDevices(devices, pads);
    for (const DInputPadDevice& pad : pads)
    {
        if (pad.index != m_index)
            continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(int(pad.device));
        if (joystick == nullptr)
            return false;
        m_joystick = joystick;
        m_instanceId = devices[pad.device].instanceId;
        const int buttons = SDL_JoystickNumButtons(joystick);
        m_buttonCount = uint32_t(std::min<int>(std::max(buttons, 0), int(JOYSTICK_MAX_BUTTONS)));
        return true;
    }
    return false;
}

bool JoystickDevice::GetDeviceState(JoystickState& state)
{
    PadCall call;
    if (!JoysticksRunning())
        return false;
    JoystickLock joysticks;
    if (!IsHeld() || SDL_JoystickGetAttached(m_joystick) != SDL_TRUE)
        return false;
    JoystickState read;
    const int axes = SDL_JoystickNumAxes(m_joystick);
    int32_t* const targets[] = {&read.lX, &read.lY, &read.lZ, &read.lRz};
    for (int axis = 0; axis < 4 && axis < axes; ++axis)
        *targets[axis] = ScaleAxis(SDL_JoystickGetAxis(m_joystick, axis));
    if (SDL_JoystickNumHats(m_joystick) > 0)
        read.pov = PointOfView(SDL_JoystickGetHat(m_joystick, 0));
    const int buttons = std::min<int>(SDL_JoystickNumButtons(m_joystick), int(JOYSTICK_MAX_BUTTONS));
    for (int button = 0; button < buttons; ++button)
        read.buttons[button] = SDL_JoystickGetButton(m_joystick, button) != 0 ? 0x80 : 0;
    state = read;
    return true;
}
} // namespace Varn
