#include "varn/compat/window/EventPump.h"

#include "varn/compat/pad/VirtualPad.h"

#include <SDL.h>

#include <mutex>

#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
// The keyboard, mouse and text events become window messages in the input
// layer; until it is built they are dropped.
#if __has_include("varn/compat/window/InputTranslation.h")
#include "varn/compat/window/InputTranslation.h"
#define VARN_HAS_INPUT_TRANSLATION 1
#else
#define VARN_HAS_INPUT_TRANSLATION 0
#endif

namespace Varn
{
namespace
{
struct PumpState
{
    std::mutex mutex;
    bool started = false;
    // The joystick and game-controller services started with the queue.
    bool padsStarted = false;
    // Oldest first. Short: the main loop empties it every iteration.
    Vector<WindowMessage> queue;
    Map<void*, WindowProcedure> procedures;
};

PumpState& State()
{
    // Never destroyed: threads may still post while static objects go away.
    static PumpState* state = new PumpState();
    return *state;
}

// lparam of WM_SIZE: the client width in the low 16 bits, the height above.
int64_t SizeParam(int32_t width, int32_t height)
{
    return static_cast<int64_t>((static_cast<uint32_t>(width) & 0xFFFFu) |
                                ((static_cast<uint32_t>(height) & 0xFFFFu) << 16));
}

int64_t CurrentSizeParam(const SDL_WindowEvent& event)
{
    int width = 0, height = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(event.windowID))
        SDL_GetWindowSize(window, &width, &height);
    return SizeParam(width, height);
}

// The messages of one window event, in the order the window procedure
// expects them (activation around the focus messages).
void TranslateWindowEvent(PumpState& state, const SDL_WindowEvent& event)
{
    void* window = NativeWindow::FromSystemWindowId(event.windowID);
    if (window == nullptr)
        return;
    auto post = [&](uint32_t message, uint64_t wparam, int64_t lparam) {
        state.queue.push_back(WindowMessage{window, message, wparam, lparam});
    };
    switch (event.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        post(WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        post(WM_ACTIVATE, WA_ACTIVE, 0);
        post(WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        post(WM_KILLFOCUS, 0, 0);
        post(WM_ACTIVATE, WA_INACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        post(WM_SIZE, SIZE_RESTORED, SizeParam(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        post(WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        post(WM_SIZE, SIZE_MAXIMIZED, CurrentSizeParam(event));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        post(WM_SIZE, SIZE_RESTORED, CurrentSizeParam(event));
        break;
    case SDL_WINDOWEVENT_MOVED:
        // The system reports a move once it is over: its start and its end
        // at once.
        post(WM_MOVING, 0, 0);
        post(WM_EXITSIZEMOVE, 0, 0);
        break;
    default:
        break;
    }
}

// The window an input event was aimed at, by its SDL id; 0 for other events.
uint32_t InputWindowId(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

void TranslateInput(PumpState& state, const SDL_Event& event)
{
#if VARN_HAS_INPUT_TRANSLATION
    void* window = NativeWindow::FromSystemWindowId(InputWindowId(event));
    TranslateInputEvent(event, window, state.queue);
#else
    (void)state;
    (void)InputWindowId(event);
#endif
}

// Moves the system's pending events into the queue (caller holds the lock).
void TranslateSystemEvents(PumpState& state)
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
    {
        switch (event.type)
        {
        case SDL_QUIT:
            state.queue.push_back(WindowMessage{nullptr, WM_QUIT, 0, 0});
            break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            // A pad came or went: every window hears that the device nodes
            // changed, and passes it on to the input context, which then
            // refreshes its pads.
            for (const auto& entry : state.procedures)
                state.queue.push_back(WindowMessage{entry.first, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0});
            break;
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(state, event.window);
            break;
        default:
            // Keyboard, mouse and text events become messages of the window
            // that receives them; without a window they have no addressee
            // and are dropped.
            TranslateInput(state, event);
            break;
        }
    }
}
} // namespace

bool EventPump::Start()
{
    PumpState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.started)
        return true;
    // The process's termination signals are ours (QuitSignals): SDL must not
    // turn them into quit events behind our back.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // PS4 pads belong to our own PS4 pad library: SDL must neither open them
    // over HID nor write to them.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4, "0");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    {
        const UtfString message = UtfString("Cannot start the event queue: ") + SDL_GetError();
        Log(message.c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    state.started = true;
    // Without pads the program still runs.
    state.padsStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    if (!state.padsStarted)
    {
        const UtfString message = UtfString("Cannot start the game pads: ") + SDL_GetError();
        Log(message.c_str(), VARN_SOURCE, __LINE__);
    }
    return true;
}

void EventPump::Stop()
{
    PumpState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.started)
        return;
    VirtualPadPipe::Close();
    if (state.padsStarted)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    state.padsStarted = false;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    state.started = false;
    state.queue.clear();
}

bool EventPump::IsStarted()
{
    PumpState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.started;
}

bool EventPump::PeekMessage(WindowMessage& out, void* window)
{
    PumpState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.started)
    {
        // A developer's pad moves before the events are read, so that its
        // changes come in with this pump.
        VirtualPadPipe::Poll();
        TranslateSystemEvents(state);
    }
    for (auto it = state.queue.begin(); it != state.queue.end(); ++it)
    {
        if (window == nullptr || it->window == window)
        {
            out = *it;
            state.queue.erase(it);
            return true;
        }
    }
    return false;
}

void EventPump::PostMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    PumpState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.queue.push_back(WindowMessage{window, message, wparam, lparam});
}

int64_t EventPump::DispatchMessage(const WindowMessage& message)
{
    if (message.window == nullptr)
        return 0;
    WindowProcedure procedure = nullptr;
    {
        PumpState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        auto it = state.procedures.find(message.window);
        if (it != state.procedures.end())
            procedure = it->second;
    }
    // Called without the lock: a procedure may post further messages.
    return procedure != nullptr ? procedure(message.window, message.message, message.wparam, message.lparam)
                                : 0;
}

void EventPump::RegisterWindow(void* window, WindowProcedure procedure)
{
    PumpState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.procedures[window] = procedure;
}

void EventPump::UnregisterWindow(void* window)
{
    PumpState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.procedures.erase(window);
}
} // namespace Varn
