// Game pads of both pad classes, driven by the system's virtual joysticks.
//
// On this platform's SDL (2.26) a virtual joystick of type
// SDL_JOYSTICK_TYPE_GAMECONTROLLER with 15 buttons and 6 axes is a game
// controller without any mapping being added: SDL maps button n to
// SDL_GameControllerButton n and axis n to SDL_GameControllerAxis n, so the
// test sets SDL_CONTROLLER_BUTTON_A and the pad sees A. Its trigger axes take
// the joystick range -32768..32767 onto the trigger range 0..32767, which the
// slots read as 0..255 (value >> 7): a virtual trigger at 32767 is fully
// pressed (255), one at -32768 is released (0). A virtual joystick of type
// SDL_JOYSTICK_TYPE_UNKNOWN is no game controller and is served as a generic
// pad. Values set on a virtual joystick take effect at the next
// SDL_JoystickUpdate, which the pads run when they poll.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/base/Errors.h"
#include "varn/compat/pad/PadDevices.h"
#include "varn/compat/window/EventPump.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/input/InputListener.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/input/win32/PadDInputWin32.h"
#include "varn/input/win32/PadXInputWin32.h"

namespace
{
using Varn::ControllerId;
using Varn::InputContextWin32;
using Varn::KeyCode;

std::string F(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

// "x0" for the standard pad of slot 0, "d" for any generic pad.
std::string Name(const ControllerId& id)
{
    if (id.GetPadApi() == Varn::PAD_API_DINPUT)
        return "d";
    return "x" + std::to_string(id.GetPadIndex());
}

class Recorder : public Varn::InputListener
{
public:
    void OnButtonDown(const ControllerId& id, KeyCode code) override
    {
        Record("down " + Name(id) + " " + std::to_string(code));
    }
    void OnButtonUp(const ControllerId& id, KeyCode code) override
    {
        Record("up " + Name(id) + " " + std::to_string(code));
    }
    void OnPadStick(const ControllerId& id, int32_t stick, float x, float y) override
    {
        Record("stick " + Name(id) + " " + std::to_string(stick) + " " + F(x) + " " + F(y));
    }
    void OnPadTrigger(const ControllerId& id, int32_t trigger, float value) override
    {
        Record("trigger " + Name(id) + " " + std::to_string(trigger) + " " + F(value));
    }
    void OnControllerConnection(const ControllerId& id, int32_t state) override
    {
        Record("conn " + Name(id) + " " + std::to_string(state));
        lastConnected = id;
    }

    std::vector<std::string> Take()
    {
        DispatchEvents();
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> log;
        log.swap(m_log);
        return log;
    }

    ControllerId lastConnected;

private:
    void Record(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(line);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_log;
};

using Lines = std::vector<std::string>;

struct Rumble
{
    std::atomic<int> calls{0};
    std::atomic<int> low{-1};
    std::atomic<int> high{-1};
    std::atomic<int> result{0};
};

int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high)
{
    Rumble* rumble = static_cast<Rumble*>(userdata);
    rumble->low = low;
    rumble->high = high;
    ++rumble->calls;
    return rumble->result;
}

// One virtual joystick, held open by the test to set its values.
struct VirtualPad
{
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID instance = -1;

    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0); }
    void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick, axis, value); }
    void Hat(Uint8 value) { SDL_JoystickSetVirtualHat(joystick, 0, value); }
};

InputContextWin32* g_windowContext = nullptr;

int64_t ForwardToContext(void* window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    return g_windowContext->HandleWindowMessage(window, message, wparam, lparam);
}

class PadRolesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
        Varn::GamepadSlots::Reset();
        context.AddListener(&listener);
    }

    void TearDown() override
    {
        context.RemoveListener(&listener);
        for (VirtualPad& pad : pads)
            Unplug(pad);
        Varn::GamepadSlots::Reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    VirtualPad& Plug(SDL_JoystickType type, uint16_t vendor, uint16_t product, const char* name,
                     Rumble* rumble = nullptr, uint16_t buttons = 12)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = Uint16(type);
        const bool controller = type == SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = controller ? 6 : 4;
        desc.nbuttons = controller ? 15 : buttons;
        desc.nhats = controller ? 0 : 1;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        desc.userdata = rumble;
        desc.Rumble = rumble != nullptr ? &RecordRumble : nullptr;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        VirtualPad pad;
        pad.joystick = SDL_JoystickOpen(index);
        EXPECT_NE(nullptr, pad.joystick) << SDL_GetError();
        pad.instance = SDL_JoystickInstanceID(pad.joystick);
        pads.push_back(pad);
        return pads.back();
    }

    VirtualPad& PlugGamepad(Rumble* rumble = nullptr, uint16_t vendor = 0x045E)
    {
        return Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, vendor, 0x028E, "test pad", rumble);
    }

    VirtualPad& PlugStick(uint16_t buttons = 12)
    {
        return Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 0x1234, 0x5678, "test stick", nullptr, buttons);
    }

    static void Unplug(VirtualPad& pad)
    {
        if (pad.joystick == nullptr)
            return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (SDL_JoystickGetDeviceInstanceID(i) == pad.instance)
                SDL_JoystickDetachVirtual(i);
        }
        SDL_JoystickClose(pad.joystick);
        pad.joystick = nullptr;
    }

    // The context's start-up: the platform's pad sources and the first refresh.
    Lines Start()
    {
        context.Init();
        context.Update(0.0f);
        return listener.Take();
    }

    Lines Poll()
    {
        context.Update(0.0f);
        return listener.Take();
    }

    Varn::Pad* OnlyPad()
    {
        Varn::Vector<Varn::Controller*> controllers;
        context.GetControllers(controllers);
        return controllers.empty() ? nullptr : dynamic_cast<Varn::Pad*>(controllers.front());
    }

    // A deque: references to earlier pads stay valid as more are plugged.
    std::deque<VirtualPad> pads;
    Recorder listener;
    InputContextWin32 context;
};

// ---------------------------------------------------------------------------
// Standard-layout pads

TEST_F(PadRolesTest, GamepadButtonsReportTheirCodesInTableOrder)
{
    VirtualPad& pad = PlugGamepad();
    ASSERT_EQ(Lines({"conn x0 0"}), Start());

    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Lines({"down x0 260", "down x0 261"}), Poll());
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);
    EXPECT_EQ(Lines({"up x0 260", "up x0 261"}), Poll());

    const struct
    {
        SDL_GameControllerButton button;
        KeyCode code;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 256},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 257},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 258},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 259},
        {SDL_CONTROLLER_BUTTON_X, 263},
        {SDL_CONTROLLER_BUTTON_Y, 264},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 274},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 269},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 280},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 279},
        {SDL_CONTROLLER_BUTTON_START, 266},
        {SDL_CONTROLLER_BUTTON_BACK, 267},
    };
    Varn::Pad* device = OnlyPad();
    ASSERT_NE(nullptr, device);
    for (const auto& c : cases)
    {
        pad.Button(c.button, true);
        EXPECT_EQ(Lines({"down x0 " + std::to_string(c.code)}), Poll()) << c.code;
        EXPECT_TRUE(device->IsButtonDown(c.code)) << c.code;
        pad.Button(c.button, false);
        EXPECT_EQ(Lines({"up x0 " + std::to_string(c.code)}), Poll()) << c.code;
        EXPECT_FALSE(device->IsButtonDown(c.code)) << c.code;
    }
    // The guide button and the codes no standard pad produces.
    pad.Button(SDL_CONTROLLER_BUTTON_GUIDE, true);
    EXPECT_EQ(Lines(), Poll());
    for (KeyCode code : {262u, 265u, 268u, 281u, 282u, 768u})
        EXPECT_FALSE(device->IsButtonDown(code)) << code;
}

TEST_F(PadRolesTest, GamepadSticksAndTriggersScaleLinearlyWithUpPositive)
{
    VirtualPad& pad = PlugGamepad();
    Start();
    Varn::Pad* device = OnlyPad();
    ASSERT_NE(nullptr, device);

    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EXPECT_EQ(Lines({"stick x0 0 0.5 " + F(32767.0f / 32768.0f), "trigger x0 1 0.99609375"}), Poll());
    EXPECT_FLOAT_EQ(0.99609375f, device->GetTrigger(1));
    EXPECT_FLOAT_EQ(0.0f, device->GetTrigger(0));

    // No dead zone: a one-unit jitter is a change.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 16385);
    EXPECT_EQ(Lines({"stick x0 0 " + F(16385.0f / 32768.0f) + " " + F(32767.0f / 32768.0f)}), Poll());

    // Right stick fully down-left; GetStick of any stick but 0 answers it.
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    EXPECT_EQ(Lines({"stick x0 1 -1 " + F(-32767.0f / 32768.0f), "trigger x0 1 0"}), Poll());
    float x = 0.0f;
    float y = 0.0f;
    device->GetStick(5, x, y);
    EXPECT_EQ(-1.0f, x);
    EXPECT_EQ(-32767.0f / 32768.0f, y);
    EXPECT_EQ(Lines(), Poll());
}

TEST_F(PadRolesTest, GamepadVibrationReachesTheMotorsOnlyWhileConnected)
{
    Rumble rumble;
    VirtualPad& pad = PlugGamepad(&rumble);
    Start();
    Varn::Pad* device = OnlyPad();
    ASSERT_NE(nullptr, device);

    device->SetVibration(1.0f, 0.5f);
    EXPECT_EQ(1, rumble.calls);
    EXPECT_EQ(65535, rumble.low);
    EXPECT_EQ(32767, rumble.high);

    // A refusal is logged as busy.
    rumble.result = -1;
    device->SetVibration(0.25f, 0.0f);
    EXPECT_NE(std::string::npos, VarnTest::LogText().find("Pad ControllerId( 1, 0 ) busy"));

    Unplug(pad);
    context.HandleWindowMessage(nullptr, Varn::WM_DEVICECHANGE, Varn::DBT_DEVNODES_CHANGED, 0);
    const int calls = rumble.calls;
    device->SetVibration(1.0f, 1.0f);
    EXPECT_EQ(calls, rumble.calls);
}

TEST_F(PadRolesTest, UnpluggedGamepadReleasesItsInputBeforeItIsAnnouncedGone)
{
    VirtualPad& pad = PlugGamepad();
    Start();
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    Poll();

    // The device-change message releases at once; the refresh of the next
    // update announces the pad gone.
    Unplug(pad);
    context.HandleWindowMessage(nullptr, Varn::WM_DEVICECHANGE, Varn::DBT_DEVNODES_CHANGED, 0);
    const Lines released = {"up x0 260",      "up x0 264",      "stick x0 1 0 0",
                            "stick x0 0 0 0", "trigger x0 1 0", "trigger x0 0 0"};
    EXPECT_EQ(released, listener.Take());
    EXPECT_EQ(Lines({"conn x0 1"}), Poll());
    EXPECT_EQ(0u, context.GetPadCount());

    // A refresh that runs before any device-change message reached the pad
    // releases it all the same, and first.
    VirtualPad& again = PlugGamepad();
    context.RefreshControllers();
    EXPECT_EQ(Lines({"conn x0 0"}), listener.Take());
    again.Button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Lines({"down x0 260"}), Poll());
    Unplug(again);
    context.RefreshControllers();
    const Lines releasedAgain = {"up x0 260",      "stick x0 1 0 0", "stick x0 0 0 0",
                                 "trigger x0 1 0", "trigger x0 0 0", "conn x0 1"};
    EXPECT_EQ(releasedAgain, listener.Take());
}

TEST_F(PadRolesTest, IgnoringDeviceChangesKeepsAnUnpluggedGamepadUntilItReturns)
{
    VirtualPad& pad = PlugGamepad();
    Start();
    context.SetIgnoreDeviceChanges(true);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    Poll();

    Unplug(pad);
    context.HandleWindowMessage(nullptr, Varn::WM_DEVICECHANGE, Varn::DBT_DEVNODES_CHANGED, 0);
    EXPECT_EQ(Lines({"up x0 260", "stick x0 1 0 0", "stick x0 0 0 0", "trigger x0 1 0", "trigger x0 0 0"}),
              listener.Take());
    EXPECT_EQ(Lines(), Poll());
    EXPECT_EQ(1u, context.GetPadCount());

    // The same pad plugged in again takes its slot back and reports.
    VirtualPad& back = PlugGamepad();
    back.Button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(Lines({"down x0 261"}), Poll());
}

TEST_F(PadRolesTest, SlotsAreStableFourAtMostAndNeverSony)
{
    PlugGamepad(nullptr, 0x054C);
    VirtualPad& first = PlugGamepad();
    PlugGamepad();
    EXPECT_EQ(Lines({"conn x0 0", "conn x1 0"}), Start());

    // The first pad leaves and comes back: the other keeps slot 1, the
    // returning one gets slot 0 back.
    Unplug(first);
    context.RefreshControllers();
    EXPECT_EQ("conn x0 1", listener.Take().back());
    PlugGamepad();
    context.RefreshControllers();
    EXPECT_EQ(Lines({"conn x0 0"}), listener.Take());

    PlugGamepad();
    PlugGamepad();
    PlugGamepad();
    context.RefreshControllers();
    EXPECT_EQ(Lines({"conn x2 0", "conn x3 0"}), listener.Take());
    EXPECT_EQ(4u, context.GetPadCount());
}

TEST_F(PadRolesTest, SlotErrorsOtherThanUnpluggedAreLogged)
{
    PlugGamepad();
    Varn::PadXInputWin32 pad(context, 7);
    EXPECT_TRUE(pad.RefreshConnection());
    EXPECT_FALSE(pad.IsConnected());
    EXPECT_NE(std::string::npos, VarnTest::LogText().find("ControllerId( 1, 7 ) returned error 160"));
}

// ---------------------------------------------------------------------------
// Generic pads

TEST_F(PadRolesTest, GenericButtonsUseOneNumberingSizedFromTheDevice)
{
    VirtualPad& stick = PlugStick(12);
    ASSERT_EQ(Lines({"conn d 0"}), Start());
    Varn::Pad* device = OnlyPad();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(Varn::PAD_API_DINPUT, device->GetId().GetPadApi());

    stick.Button(11, true);
    stick.Button(0, true);
    EXPECT_EQ(Lines({"down d 768", "down d 779"}), Poll());
    EXPECT_TRUE(device->IsButtonDown(768));
    EXPECT_TRUE(device->IsButtonDown(779));
    EXPECT_FALSE(device->IsButtonDown(769));
    EXPECT_FALSE(device->IsButtonDown(780));
    EXPECT_FALSE(device->IsButtonDown(767));
    stick.Button(0, false);
    EXPECT_EQ(Lines({"up d 768"}), Poll());
    EXPECT_FLOAT_EQ(0.0f, device->GetTrigger(0));
    EXPECT_FLOAT_EQ(0.0f, device->GetTrigger(1));
}

TEST_F(PadRolesTest, GenericHatTurnsIntoDpadCodes)
{
    VirtualPad& stick = PlugStick();
    Start();
    Varn::Pad* device = OnlyPad();
    ASSERT_NE(nullptr, device);

    const struct
    {
        Uint8 hat;
        Lines events;
        KeyCode down;
    } steps[] = {
        // Centred at the first poll: nothing.
        {SDL_HAT_CENTERED, {}, Varn::KEY_UNKNOWN},
        {SDL_HAT_UP, {"down d 256"}, 256},
        // A diagonal holds no code: only the release.
        {SDL_HAT_RIGHTUP, {"up d 256"}, Varn::KEY_UNKNOWN},
        {SDL_HAT_RIGHT, {"down d 258"}, 258},
        {SDL_HAT_DOWN, {"up d 258", "down d 257"}, 257},
        {SDL_HAT_LEFT, {"up d 257", "down d 259"}, 259},
        {SDL_HAT_CENTERED, {"up d 259"}, Varn::KEY_UNKNOWN},
    };
    for (const auto& step : steps)
    {
        stick.Hat(step.hat);
        EXPECT_EQ(step.events, Poll()) << int(step.hat);
        for (KeyCode code = 256; code <= 259; ++code)
            EXPECT_EQ(code == step.down, device->IsButtonDown(code)) << int(step.hat) << " " << code;
    }
}

TEST_F(PadRolesTest, GenericSticksAreScaledToPlusMinusOneWithUpPositive)
{
    VirtualPad& stick = PlugStick();
    Start();
    Varn::Pad* device = OnlyPad();
    ASSERT_NE(nullptr, device);

    stick.Axis(0, 32767);
    stick.Axis(1, -32768);
    EXPECT_EQ(Lines({"stick d 0 1 1"}), Poll());
    stick.Axis(2, -32768);
    stick.Axis(3, 16384);
    EXPECT_EQ(Lines({"stick d 1 -1 -0.5"}), Poll());
    float x = 0.0f;
    float y = 0.0f;
    device->GetStick(1, x, y);
    EXPECT_EQ(-1.0f, x);
    EXPECT_EQ(-0.5f, y);
    // Back to the centre reads exactly 0.
    stick.Axis(0, 0);
    stick.Axis(1, 0);
    EXPECT_EQ(Lines({"stick d 0 0 0"}), Poll());
}

TEST_F(PadRolesTest, UnpluggedGenericPadReleasesItsInputBeforeItIsAnnouncedGone)
{
    VirtualPad& stick = PlugStick();
    Start();
    const ControllerId id = listener.lastConnected;
    stick.Button(3, true);
    stick.Hat(SDL_HAT_LEFT);
    stick.Axis(0, 32767);
    EXPECT_EQ(Lines({"down d 771", "down d 259", "stick d 0 1 0"}), Poll());

    Unplug(stick);
    context.RefreshControllers();
    EXPECT_EQ(Lines({"up d 771", "up d 259", "stick d 1 0 0", "stick d 0 0 0", "conn d 1"}), listener.Take());

    // Plugged in again at the same place, it keeps its id.
    PlugStick();
    context.RefreshControllers();
    EXPECT_EQ(Lines({"conn d 0"}), listener.Take());
    EXPECT_EQ(id, listener.lastConnected);
}

TEST_F(PadRolesTest, OnlyGenericJoysticksAreGenericPads)
{
    // A standard pad, a Sony pad and a generic stick sharing the standard
    // pad's product code are no generic pads; the Sony pad is no standard
    // pad either. Two like sticks are two pads.
    PlugGamepad();
    PlugGamepad(nullptr, 0x054C);
    Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 0x045E, 0x028E, "second interface");
    Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 0x054C, 0x05C4, "sony stick");
    Plug(SDL_JOYSTICK_TYPE_WHEEL, 0x046D, 0xC29B, "wheel");
    PlugStick();
    PlugStick();
    const Lines events = Start();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ("conn x0 0", events[0]);
    EXPECT_EQ(Lines({"conn d 0", "conn d 0", "conn d 0"}), Lines(events.begin() + 1, events.end()));
}

TEST_F(PadRolesTest, GenericDeviceThatCannotBeOpenedIsLogged)
{
    EXPECT_EQ(nullptr, Varn::CreateDInputDevice(0xDEADBEEFu));
    EXPECT_NE(std::string::npos,
              VarnTest::LogText().find("PadDInputWin32 - Could not initialize gamepad device!"));

    // A pad without a device is listed but reports nothing.
    Varn::PadDInputWin32 pad(context, ControllerId::Pad(Varn::PAD_API_DINPUT, 1), nullptr);
    pad.Update(0.0f);
    EXPECT_EQ(Lines(), listener.Take());
    EXPECT_FALSE(pad.IsButtonDown(768));
}

// ---------------------------------------------------------------------------
// Hot plug through the event pump and two threads

TEST_F(PadRolesTest, PadsPluggedAfterStartUpAreAnnouncedAndReport)
{
    ASSERT_TRUE(Varn::EventPump::Start());
    int window = 0;
    g_windowContext = &context;
    Varn::EventPump::RegisterWindow(&window, &ForwardToContext);
    EXPECT_EQ(Lines(), Start());
    ASSERT_FALSE(context.IsRefreshRequested());

    VirtualPad& pad = PlugGamepad();
    VirtualPad& stick = PlugStick();
    int deviceChanges = 0;
    Varn::WindowMessage message;
    while (Varn::EventPump::PeekMessage(message, nullptr))
    {
        if (message.message == Varn::WM_DEVICECHANGE && message.window == &window)
            ++deviceChanges;
        Varn::EventPump::DispatchMessage(message);
    }
    EXPECT_GE(deviceChanges, 2);
    EXPECT_TRUE(context.IsRefreshRequested());
    EXPECT_EQ(Lines({"conn x0 0", "conn d 0"}), Poll());

    pad.Button(SDL_CONTROLLER_BUTTON_START, true);
    stick.Button(1, true);
    const Lines events = Poll();
    EXPECT_EQ(2u, events.size());
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "down x0 266"));
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "down d 769"));

    Varn::EventPump::UnregisterWindow(&window);
    Varn::EventPump::Stop();
}

TEST_F(PadRolesTest, DeviceChangesOnTheMainThreadWhileTheUpdateThreadRefreshes)
{
    context.Init();
    std::atomic<bool> stop{false};
    std::thread update(
        [&]
        {
            while (!stop)
                context.Update(0.0f);
        });
    for (int round = 0; round < 100; ++round)
    {
        VirtualPad& pad = round % 2 == 0 ? PlugGamepad() : PlugStick();
        pad.Button(0, true);
        for (int i = 0; i < 5; ++i)
            context.HandleWindowMessage(nullptr, Varn::WM_DEVICECHANGE, Varn::DBT_DEVNODES_CHANGED, 0);
        Unplug(pad);
        context.HandleWindowMessage(nullptr, Varn::WM_DEVICECHANGE, Varn::DBT_DEVNODES_CHANGED, 0);
        listener.DispatchEvents();
    }
    stop = true;
    update.join();
    context.Update(0.0f);
    EXPECT_EQ(0u, context.GetPadCount());

    // Every press that was reported was released again.
    int held = 0;
    std::string all;
    for (const std::string& line : listener.Take())
    {
        held += line.rfind("down ", 0) == 0 ? 1 : line.rfind("up ", 0) == 0 ? -1 : 0;
        if (line.rfind("stick", 0) != 0)
            all += line + "\n";
    }
    EXPECT_EQ(0, held) << all;
}
} // namespace
