// The mouse fed with system mouse events through the window layer's
// translation: normalised cursor position, clamping with the cursor warped
// back, buttons, wheel, and the two relative modes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/InputTranslation.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/input/InputListener.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
using Varn::ControllerId;
using Varn::KeyCode;
using Varn::MouseWin32;
using Varn::ScreenRect;

std::string Num(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

class Recorder : public Varn::InputListener
{
public:
    Recorder() : InputListener(Varn::INPUT_EVENT_QUEUE_CAPACITY) {}
    void OnMouseMove(float x, float y, float dx, float dy) override
    {
        lines.push_back("move " + Num(x) + " " + Num(y) + " " + Num(dx) + " " + Num(dy));
    }
    void OnMouseWheel(int16_t delta) override { lines.push_back("wheel " + std::to_string(delta)); }
    void OnButtonDown(const ControllerId& id, KeyCode code) override
    {
        lines.push_back("down " + std::to_string(id.type) + " " + std::to_string(code));
    }
    void OnButtonUp(const ControllerId& id, KeyCode code) override
    {
        lines.push_back("up " + std::to_string(id.type) + " " + std::to_string(code));
    }
    std::vector<std::string> Take()
    {
        lines.clear();
        DispatchEvents();
        return lines;
    }

private:
    std::vector<std::string> lines;
};

// The system as the mouse sees it: a window whose client area starts at
// screen (100, 50); every cursor action is written down.
struct FakeSystem : Varn::MouseSystem
{
    struct State
    {
        float width = 800;
        float height = 600;
        bool display = true;
        bool active = true;
        bool fullScreen = false;
        bool refuseRaw = false;
        int registrations = 0;
        std::vector<std::string> calls;
    };
    explicit FakeSystem(std::shared_ptr<State> state_) : state(std::move(state_)) {}

    bool GetDisplaySize(void*, float& w, float& h) override
    {
        w = state->width;
        h = state->height;
        return state->display;
    }
    bool IsActiveWindow(void*) override { return state->active; }
    bool IsFullScreenOrBorderless(void*) override { return state->fullScreen; }
    bool GetScreenClientRect(void*, ScreenRect& rect) override
    {
        rect = ScreenRect{100, 50, 100 + int32_t(state->width), 50 + int32_t(state->height)};
        return true;
    }
    void ClientToScreen(void*, int32_t& x, int32_t& y) override
    {
        x += 100;
        y += 50;
    }
    void SetCursorPos(void*, int32_t x, int32_t y) override
    {
        state->calls.push_back("warp " + std::to_string(x) + " " + std::to_string(y));
    }
    void ClipCursor(void*, const ScreenRect* r) override
    {
        state->calls.push_back(r ? "clip " + std::to_string(r->left) + " " + std::to_string(r->top) + " " +
                                       std::to_string(r->right) + " " + std::to_string(r->bottom)
                                 : "unclip");
    }
    void SetCursorVisible(bool visible) override { state->calls.push_back(visible ? "show" : "hide"); }
    void SetRelativeMotion(bool on) override { state->calls.push_back(on ? "relative" : "absolute"); }
    bool RegisterRawInput(void* window, uint32_t& error) override
    {
        ++state->registrations;
        if (state->refuseRaw)
        {
            error = 5;
            return false;
        }
        Varn::RegisterRawMouseInput(window);
        return true;
    }

    std::shared_ptr<State> state;
};

SDL_Event Motion(int32_t x, int32_t y, int32_t xrel = 0, int32_t yrel = 0)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    return event;
}

SDL_Event Button(bool down, uint8_t button)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    return event;
}

SDL_Event Wheel(int32_t y, float preciseY, bool flipped = false)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    event.wheel.preciseY = preciseY;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

class MouseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        auto mouse = Varn::MakeUnique<MouseWin32>(&context, Varn::MakeUnique<FakeSystem>(system));
        this->mouse = mouse.get();
        context.SetMouse(std::move(mouse));
        context.AddListener(&recorder);
        Message(Varn::WM_CREATE);
    }
    void TearDown() override { context.RemoveListener(&recorder); }

    // 0 when a device consumed the message.
    int Message(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0)
    {
        return context.HandleWindowMessage(window, message, wparam, lparam);
    }
    // The results of the messages the event became.
    std::vector<int> Send(const SDL_Event& event)
    {
        Varn::Vector<Varn::WindowMessage> messages;
        Varn::TranslateInputEvent(event, window, messages);
        std::vector<int> results;
        for (const Varn::WindowMessage& m : messages)
            results.push_back(context.HandleWindowMessage(m.window, m.message, m.wparam, m.lparam));
        return results;
    }
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls;
        calls.swap(system->calls);
        return calls;
    }
    std::string Position()
    {
        float x, y, dx, dy;
        mouse->GetPosition(x, y);
        mouse->GetDelta(dx, dy);
        return Num(x) + " " + Num(y) + " " + Num(dx) + " " + Num(dy);
    }

    // Each test its own window: raw input registration outlives a mouse.
    static void* NewWindow()
    {
        static int windows[64];
        static size_t used = 0;
        return &windows[used++ % 64];
    }
    void* window = NewWindow();
    std::shared_ptr<FakeSystem::State> system = std::make_shared<FakeSystem::State>();
    Varn::InputContextWin32 context;
    MouseWin32* mouse = nullptr;
    Recorder recorder;
};

TEST_F(MouseTest, CursorPositionIsNormalisedToTheClientArea)
{
    Message(Varn::WM_SETFOCUS);
    EXPECT_EQ((std::vector<std::string>{"unclip", "hide"}), Calls());
    EXPECT_EQ(std::vector<int>{0}, Send(Motion(400, 300)));
    EXPECT_EQ(std::vector<std::string>{"move 0.5 0.5 0.5 0.5"}, recorder.Take());
    EXPECT_EQ(std::vector<int>{0}, Send(Motion(200, 450)));
    EXPECT_EQ(std::vector<std::string>{"move 0.25 0.75 -0.25 0.25"}, recorder.Take());
    EXPECT_EQ("0.25 0.75 -0.25 0.25", Position());
    Send(Motion(200, 450));
    EXPECT_TRUE(recorder.Take().empty()) << "no change, no event";
    // Pixels whose normalised position does not map back exactly still
    // leave the cursor where the player put it.
    for (int32_t x : {5, 7, 797, 799})
        Send(Motion(x, 3));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(4u, recorder.Take().size());
}

TEST_F(MouseTest, FocusedCursorIsClampedAndWarpedBackOnce)
{
    Message(Varn::WM_SETFOCUS);
    Calls();
    Send(Motion(400, 300));
    recorder.Take();
    EXPECT_EQ(std::vector<int>{0}, Send(Motion(900, -20)));
    EXPECT_EQ("1 0 0.5 -0.5", Position());
    EXPECT_EQ(std::vector<std::string>{"move 1 0 0.5 -0.5"}, recorder.Take());
    EXPECT_EQ(std::vector<std::string>{"warp 900 50"}, Calls()) << "client (800, 0) on the screen";
    // The warp's own move is left to the window and changes nothing.
    EXPECT_EQ(std::vector<int>{1}, Send(Motion(800, 0)));
    EXPECT_EQ("1 0 0.5 -0.5", Position());
    EXPECT_EQ(std::vector<int>{0}, Send(Motion(400, 0)));
    EXPECT_EQ(std::vector<std::string>{"move 0.5 0 -0.5 0"}, recorder.Take());

    // Without the focus nothing is clamped; without a display nothing moves.
    Message(Varn::WM_KILLFOCUS);
    EXPECT_EQ((std::vector<std::string>{"unclip", "show"}), Calls());
    Send(Motion(1200, 300));
    EXPECT_EQ("1.5 0.5 1 0.5", Position());
    system->display = false;
    Send(Motion(400, 300));
    EXPECT_EQ("1.5 0.5 1 0.5", Position());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MouseTest, SensitivityScalesAroundThePreviousPosition)
{
    Message(Varn::WM_SETFOCUS);
    Send(Motion(400, 300));
    recorder.Take();
    Calls();
    mouse->SetSensitivity(2.0f);
    EXPECT_EQ(std::vector<int>{0}, Send(Motion(410, 290)));
    EXPECT_EQ("0.525 0.466667 0.025 -0.0333333", Position());
    EXPECT_EQ(std::vector<std::string>{"warp 520 330"}, Calls()) << "client (420, 280)";
    EXPECT_EQ(std::vector<int>{1}, Send(Motion(420, 280))) << "the warp's own move";
}

TEST_F(MouseTest, ButtonsAreReportedAndRemembered)
{
    const struct
    {
        uint8_t button;
        KeyCode code;
    } cases[] = {{SDL_BUTTON_RIGHT, 512},
                 {SDL_BUTTON_LEFT, 513},
                 {SDL_BUTTON_MIDDLE, 514},
                 {SDL_BUTTON_X1, 515},
                 {SDL_BUTTON_X2, 516}};
    for (const auto& c : cases)
    {
        const std::string code = std::to_string(c.code);
        EXPECT_FALSE(mouse->IsButtonDown(c.code)) << code;
        EXPECT_EQ(std::vector<int>{0}, Send(Button(true, c.button)));
        EXPECT_TRUE(mouse->IsButtonDown(c.code)) << code;
        Send(Button(false, c.button));
        EXPECT_FALSE(mouse->IsButtonDown(c.code)) << code;
        EXPECT_EQ((std::vector<std::string>{"down 2 " + code, "up 2 " + code}), recorder.Take());
    }
    EXPECT_FALSE(mouse->IsButtonDown(41));
}

TEST_F(MouseTest, WheelTurnsInUnitsOfOneHundredTwenty)
{
    for (const SDL_Event& event : {Wheel(1, 1.0f), Wheel(-2, -2.0f), Wheel(1, 1.0f, true), Wheel(0, 0.5f),
                                   Wheel(3, 0.0f), Wheel(0, 0.0f), Wheel(0, 1000.0f)})
        Send(event);
    EXPECT_EQ((std::vector<std::string>{"wheel 120", "wheel -240", "wheel -120", "wheel 60", "wheel 360",
                                        "wheel 32767"}),
              recorder.Take());
}

TEST_F(MouseTest, DirectInputModeIntegratesMotionAndRecentresTheCursor)
{
    Message(Varn::WM_SIZE, 0, (600 << 16) | 800);
    Message(Varn::WM_SETFOCUS);
    mouse->SetMode(Varn::MOUSE_MODE_DIRECT_INPUT);
    EXPECT_EQ((std::vector<std::string>{"clip 100 50 900 650", "hide", "relative"}), Calls());

    Send(Motion(10, 10, 80, -60));
    // The first report counts from the "nothing reported yet" position -1.
    EXPECT_EQ(std::vector<std::string>{"move 0.1 0 1.1 1"}, recorder.Take());
    EXPECT_EQ("0.1 0 0.1 0", Position());
    EXPECT_EQ(std::vector<std::string>{"warp 500 350"}, Calls()) << "middle of the clip rectangle";
    Send(Motion(10, 10, 0, 0));
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_TRUE(Calls().empty()) << "a state without motion is ignored";
    mouse->SetSensitivity(0.5f);
    Send(Motion(10, 10, 160, 120));
    EXPECT_EQ(std::vector<std::string>{"move 0.2 0.1 0.1 0.1"}, recorder.Take());
    EXPECT_EQ(std::vector<std::string>{"warp 500 350"}, Calls());

    // Unfocused, the device is given up; moves do nothing.
    Message(Varn::WM_KILLFOCUS);
    Calls();
    Send(Motion(10, 10, 80, 0));
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MouseTest, RawInputModeRegistersOncePerWindow)
{
    Message(Varn::WM_SETFOCUS);
    Calls();
    Send(Motion(400, 300, 5, 5));
    recorder.Take();
    EXPECT_EQ(std::vector<int>{0}, Send(Motion(400, 300, 8, 0))) << "no raw message before registration";

    mouse->SetMode(Varn::MOUSE_MODE_RAW_INPUT);
    mouse->SetMode(Varn::MOUSE_MODE_RAW_INPUT);
    mouse->SetMode(Varn::MOUSE_MODE_CURSOR);
    mouse->SetMode(Varn::MOUSE_MODE_RAW_INPUT);
    EXPECT_EQ(1, system->registrations);
    EXPECT_EQ((std::vector<std::string>{"relative", "absolute", "relative"}), Calls());
    recorder.Take();

    EXPECT_EQ((std::vector<int>{0, 0}), Send(Motion(400, 300, 80, 60))) << "raw motion, then the move";
    EXPECT_EQ(std::vector<std::string>{"move 0.6 0.6 1.6 1.6"}, recorder.Take());
    EXPECT_EQ(std::vector<std::string>{"warp 500 350"}, Calls()) << "client middle (400, 300) on the screen";
}

TEST_F(MouseTest, RefusedRawInputIsLoggedAndTheModeStillSwitches)
{
    system->refuseRaw = true;
    Varn::enable_logs = true;
    mouse->SetMode(Varn::MOUSE_MODE_RAW_INPUT);
    Varn::enable_logs = false;
    EXPECT_EQ(Varn::MOUSE_MODE_RAW_INPUT, mouse->GetMode());
    const std::string log = VarnTest::LogText();
    EXPECT_NE(std::string::npos, log.find("RegisterRawInputDevices failed 5")) << log;
    EXPECT_NE(std::string::npos, log.find("kal/varn/input/win32/MouseWin32")) << log;
}

TEST_F(MouseTest, WindowSizeAndMovesManageTheClipRectangle)
{
    Message(Varn::WM_SIZE, Varn::SIZE_MINIMIZED, 0);
    EXPECT_TRUE(Calls().empty());
    Message(Varn::WM_SETFOCUS);
    Message(Varn::WM_SIZE, 0, (600 << 16) | 800);
    EXPECT_EQ((std::vector<std::string>{"unclip", "hide", "clip 100 50 900 650"}), Calls());
    Message(Varn::WM_MOVING);
    EXPECT_EQ(std::vector<std::string>{"unclip"}, Calls());
    Send(Motion(400, 300));
    EXPECT_TRUE(recorder.Take().empty()) << "no moves while the window is dragged";
    Message(Varn::WM_EXITSIZEMOVE);
    EXPECT_EQ(std::vector<std::string>{"clip 100 50 900 650"}, Calls());
    Send(Motion(400, 300));
    EXPECT_EQ(1u, recorder.Take().size());

    const MouseWin32::ClipArea area{10.5f, 20.0f, 300.0f, 200.9f};
    mouse->SetClipRect(&area);
    EXPECT_EQ((std::vector<std::string>{"warp 10 20", "clip 10 20 310 220"}), Calls());
    system->fullScreen = true;
    Message(Varn::WM_SIZE, 0, (600 << 16) | 800);
    EXPECT_TRUE(Calls().empty()) << "full screen keeps its own rectangle";
    EXPECT_EQ(1, Message(0x0300)) << "other messages are left to the window";
}

// The SDL side: a real window of the dummy video driver gives the client
// size that normalises the cursor.
TEST(MouseOverSdl, ClientSizeComesFromTheWindow)
{
    VarnTest::TempHome();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(Varn::NativeWindow::RegisterClass("mouse test", &Varn::NativeWindow::DefaultProcedure));
    void* window = Varn::NativeWindow::Create("mouse test", "mouse", 640, 480, false);
    ASSERT_NE(nullptr, window);
    Varn::InputContextWin32 context;
    context.Init();
    Recorder recorder;
    context.AddListener(&recorder);
    auto send = [&](const SDL_Event& event)
    {
        Varn::Vector<Varn::WindowMessage> messages;
        Varn::TranslateInputEvent(event, window, messages);
        for (const Varn::WindowMessage& m : messages)
            context.HandleWindowMessage(m.window, m.message, m.wparam, m.lparam);
    };
    context.HandleWindowMessage(window, Varn::WM_CREATE, 0, 0);
    send(Motion(320, 120));
    send(Button(true, SDL_BUTTON_LEFT));
    EXPECT_EQ((std::vector<std::string>{"move 0.5 0.25 0.5 0.25", "down 2 513"}), recorder.Take());
    EXPECT_TRUE(context.GetMouse()->IsButtonDown(513));
    context.RemoveListener(&recorder);
    Varn::NativeWindow::Destroy(window);
    Varn::NativeWindow::UnregisterClass("mouse test");
}
} // namespace
