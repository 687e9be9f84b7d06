#pragma once
// The base of every input consumer: a bounded event queue filled by the input
// context and drained by the listener's owner on its own thread.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "varn/concurrent/win32/MutexWin32.h"
#include "varn/container/Vector.h"
#include "varn/input/InputEvent.h"

namespace Varn
{
class InputContext;

class InputListener
{
public:
    // The queue is reserved once for capacity events and never grows.
    explicit InputListener(size_t capacity = INPUT_EVENT_QUEUE_CAPACITY);
    // Destroys the queued events.
    virtual ~InputListener();

    InputListener(const InputListener&) = delete;
    InputListener& operator=(const InputListener&) = delete;

    // One handler per event kind; each does nothing unless overridden.
    virtual void OnMouseMove(float x, float y, float dx, float dy);
    virtual void OnMouseWheel(int16_t delta);
    virtual void OnButtonDown(const ControllerId& id, KeyCode code);
    virtual void OnButtonUp(const ControllerId& id, KeyCode code);
    virtual void OnTextBegin();
    virtual void OnReservedText(const UtfString& first, const UtfString& second);
    virtual void OnText(const UtfString& text, const UtfString& second);
    virtual void OnReservedPad1(const ControllerId& id, int32_t a, int32_t b, int32_t c);
    virtual void OnReservedPad2(const ControllerId& id, int32_t a, int32_t b, int32_t c);
    virtual void OnReservedPad3(const ControllerId& id, int32_t a, int32_t b, int32_t c);
    virtual void OnPadStick(const ControllerId& id, int32_t stick, float x, float y);
    virtual void OnPadTrigger(const ControllerId& id, int32_t trigger, float value);
    virtual void OnControllerConnection(const ControllerId& id, int32_t state);

    // Handles the queued events in order, one handler each, and empties the
    // queue. After each handler, stops when the listener is not registered
    // (a handler may remove its own listener); the remaining events are
    // destroyed. Handlers may add and remove listeners and may post events;
    // events posted meanwhile wait for the next dispatch.
    void DispatchEvents();

    // True between the context's AddListener and RemoveListener.
    bool IsEnabled() const { return m_enabled.load(std::memory_order_acquire); }

    // Appends an event to the queue (the context's broadcast does this for
    // every registered listener). A full queue makes room as described in
    // the source.
    void PushEvent(const InputEvent& event);

    size_t GetCapacity() const { return m_capacity; }
    // Events waiting for the next dispatch.
    size_t GetQueuedCount() const;

private:
    friend class InputContext;

    // The context's side: set when added, cleared when removed.
    void SetEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_release); }
    // Destroys every waiting event.
    void ClearQueue();
    void HandleEvent(const InputEvent& event);

    size_t m_capacity;
    // Guards m_queue only; never held while a handler runs, so a push waits
    // for at most one other push or one queue swap.
    mutable MutexWin32 m_queueLock;
    Vector<InputEvent> m_queue;
    // Held for a whole dispatch: one dispatch of a listener at a time.
    MutexWin32 m_dispatchLock;
    // The events of the dispatch in progress (swapped with m_queue).
    Vector<InputEvent> m_dispatching;
    bool m_inDispatch;
    std::atomic<bool> m_enabled;
};
} // namespace Varn
