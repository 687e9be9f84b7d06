#pragma once
// The message queue of the main thread, over the SDL event queue.
//
// The main loop and the window procedures were written against a queue of
// window messages: messages addressed to a window, and thread messages
// addressed to none. The pump turns the system's events into such messages
// (the request to quit becomes a WM_QUIT thread message) and keeps them, with
// the messages that any thread posts, in one queue in arrival order. Taking a
// message never waits.
#include <cstdint>

namespace Varn
{
struct WindowMessage
{
    // The window it is addressed to; null for a thread message.
    void* window = nullptr;
    uint32_t message = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
};

// Handles one message of its window; the answer goes back to the dispatcher.
using WindowProcedure = int64_t (*)(void* window, uint32_t message, uint64_t wparam, int64_t lparam);

class EventPump
{
public:
    // Starts the system's event queue on the calling thread, which becomes
    // the one thread that may take and dispatch messages. The system installs
    // no signal handlers of its own (see QuitSignals). False, with the reason
    // logged, when the event queue cannot start.
    static bool Start();
    // Stops what Start started and drops the messages still queued.
    static void Stop();
    static bool IsStarted();

    // Takes the first queued message that matches the filter (any message
    // when window is null, else only those addressed to that window) out of
    // the queue. False, leaving out unchanged, when there is none.
    static bool PeekMessage(WindowMessage& out, void* window);
    // Queues a message from any thread. Messages posted by one thread keep
    // their order.
    static void PostMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam);

    // Hands a window message to its window's procedure and returns the
    // procedure's answer; 0 for thread messages and unknown windows.
    static int64_t DispatchMessage(const WindowMessage& message);
    // Windows tell the pump which procedure handles their messages. Main thread only.
    static void RegisterWindow(void* window, WindowProcedure procedure);
    static void UnregisterWindow(void* window);
};
} // namespace Varn
