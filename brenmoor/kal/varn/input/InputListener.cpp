#include "varn/input/InputListener.h"

#include <utility>

#include "varn/concurrent/ScopedLock.h"

namespace Varn
{
namespace
{
// Events that report a continuous state or a relative step: losing one of
// them under overload costs a little precision, never a stuck button, a
// missed device or lost text.
bool IsSafeToDrop(InputEvent::Kind kind)
{
    switch (kind)
    {
    case InputEvent::MouseMove:
    case InputEvent::MouseWheel:
    case InputEvent::PadStick:
    case InputEvent::PadTrigger:
        return true;
    default:
        return false;
    }
}
} // namespace

InputListener::InputListener(size_t capacity) : m_capacity(capacity), m_inDispatch(false), m_enabled(false)
{
    m_queue.reserve(capacity);
    m_dispatching.reserve(capacity);
}

InputListener::~InputListener() = default;

void InputListener::OnMouseMove(float, float, float, float) {}
void InputListener::OnMouseWheel(int16_t) {}
void InputListener::OnButtonDown(const ControllerId&, KeyCode) {}
void InputListener::OnButtonUp(const ControllerId&, KeyCode) {}
void InputListener::OnTextBegin() {}
void InputListener::OnReservedText(const UtfString&, const UtfString&) {}
void InputListener::OnText(const UtfString&, const UtfString&) {}
void InputListener::OnReservedPad1(const ControllerId&, int32_t, int32_t, int32_t) {}
void InputListener::OnReservedPad2(const ControllerId&, int32_t, int32_t, int32_t) {}
void InputListener::OnReservedPad3(const ControllerId&, int32_t, int32_t, int32_t) {}
void InputListener::OnPadStick(const ControllerId&, int32_t, float, float) {}
void InputListener::OnPadTrigger(const ControllerId&, int32_t, float) {}
void InputListener::OnControllerConnection(const ControllerId&, int32_t) {}

// A full queue keeps its oldest events and always takes the new one, so a
// listener that falls behind still sees how a burst began and how it ended.
// Room is made by dropping the most recent queued event that is safe to lose
// (a mouse move or wheel step, a stick or trigger report): a queue of moves
// that overflows keeps moves 1..capacity-1 and the newest one. Button,
// text and connection events are never dropped while such an event is
// queued; a new event that is itself safe to lose is dropped instead of a
// queued button. Only a queue holding nothing droppable gives up its newest
// event to a new button, text or connection event.
void InputListener::PushEvent(const InputEvent& event)
{
    ScopedMutexLock lock(m_queueLock);
    if (m_queue.size() < m_capacity)
    {
        m_queue.push_back(event);
        return;
    }
    if (m_queue.empty())
        return;
    for (size_t i = m_queue.size(); i-- > 0;)
    {
        if (IsSafeToDrop(m_queue[i].GetKind()))
        {
            m_queue.erase(m_queue.begin() + i);
            m_queue.push_back(event);
            return;
        }
    }
    if (IsSafeToDrop(event.GetKind()))
        return;
    m_queue.back() = event;
}

size_t InputListener::GetQueuedCount() const
{
    ScopedMutexLock lock(m_queueLock);
    return m_queue.size();
}

void InputListener::ClearQueue()
{
    ScopedMutexLock lock(m_queueLock);
    m_queue.clear();
}

// The handlers run with no queue lock held: pushes from other threads go on
// into the emptied queue meanwhile (for the next dispatch), and a handler may
// add or remove listeners without meeting a broadcast in the opposite lock
// order.
void InputListener::DispatchEvents()
{
    ScopedMutexLock dispatchLock(m_dispatchLock);
    // A handler that dispatches its own listener again: the events are
    // already being handled.
    if (m_inDispatch)
        return;
    {
        ScopedMutexLock queueLock(m_queueLock);
        std::swap(m_queue, m_dispatching);
    }
    m_inDispatch = true;
    for (const InputEvent& event : m_dispatching)
    {
        HandleEvent(event);
        if (!IsEnabled())
            break;
    }
    m_dispatching.clear();
    m_inDispatch = false;
}

void InputListener::HandleEvent(const InputEvent& event)
{
    switch (event.GetKind())
    {
    case InputEvent::MouseMove:
        OnMouseMove(event.GetFloat(0), event.GetFloat(1), event.GetFloat(2), event.GetFloat(3));
        break;
    case InputEvent::MouseWheel:
        OnMouseWheel(event.GetWheelDelta());
        break;
    case InputEvent::ButtonDown:
        OnButtonDown(event.GetId(), event.GetCode());
        break;
    case InputEvent::ButtonUp:
        OnButtonUp(event.GetId(), event.GetCode());
        break;
    case InputEvent::TextBegin:
        OnTextBegin();
        break;
    case InputEvent::ReservedText:
        OnReservedText(event.GetFirstText(), event.GetSecondText());
        break;
    case InputEvent::Text:
        OnText(event.GetFirstText(), event.GetSecondText());
        break;
    case InputEvent::ReservedPad1:
        OnReservedPad1(event.GetId(), event.GetInt(0), event.GetInt(1), event.GetInt(2));
        break;
    case InputEvent::ReservedPad2:
        OnReservedPad2(event.GetId(), event.GetInt(0), event.GetInt(1), event.GetInt(2));
        break;
    case InputEvent::ReservedPad3:
        OnReservedPad3(event.GetId(), event.GetInt(0), event.GetInt(1), event.GetInt(2));
        break;
    case InputEvent::PadStick:
        OnPadStick(event.GetId(), event.GetIndex(), event.GetFloat(0), event.GetFloat(1));
        break;
    case InputEvent::PadTrigger:
        OnPadTrigger(event.GetId(), event.GetIndex(), event.GetFloat(0));
        break;
    case InputEvent::ControllerConnection:
        OnControllerConnection(event.GetId(), event.GetIndex());
        break;
    case InputEvent::KIND_COUNT:
        break;
    }
}
} // namespace Varn
