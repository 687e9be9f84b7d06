#include "varn/compat/window/EventPump.h"

#include <SDL.h>

#include <mutex>

#include "varn/Containers.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/WindowMessages.h"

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
        default:
            // Window, keyboard, mouse and device events become messages of
            // the window that receives them; without a window they have no
            // addressee and are dropped.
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
        TranslateSystemEvents(state);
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
