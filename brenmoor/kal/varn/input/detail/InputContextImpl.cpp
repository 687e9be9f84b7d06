// The platform-independent part of the input context: the listener list and
// the broadcast.
#include <algorithm>

#include "varn/base/Errors.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/input/InputContext.h"

namespace Varn
{
InputContext::InputContext() = default;

InputContext::~InputContext() = default;

void InputContext::AddListener(InputListener* listener)
{
    if (listener == nullptr)
        return;
    ScopedMutexLock lock(m_contextLock);
    VARN_CHECK_TEXT(std::find(m_inputListeners.begin(), m_inputListeners.end(), listener) ==
                        m_inputListeners.end(),
                    "std::find( m_inputListeners.begin(), m_inputListeners.end(), listener ) == "
                    "m_inputListeners.end()",
                    __LINE__);
    m_inputListeners.push_back(listener);
    listener->SetEnabled(true);
}

void InputContext::RemoveListener(InputListener* listener)
{
    if (listener == nullptr)
        return;
    ScopedMutexLock lock(m_contextLock);
    // Every registration of it: a removed listener receives nothing.
    m_inputListeners.erase(std::remove(m_inputListeners.begin(), m_inputListeners.end(), listener),
                           m_inputListeners.end());
    listener->SetEnabled(false);
    // The queue lock is never held across a handler, so this waits for at
    // most one push; events already taken by a dispatch on another thread
    // stay with that dispatch, which stops after its current handler.
    listener->ClearQueue();
}

// The context lock is held for the whole broadcast, so a listener that
// RemoveListener has returned for is never pushed to again, and every
// listener sees the broadcasts of all threads in the same order.
void InputContext::Broadcast(const InputEvent& event)
{
    ScopedMutexLock lock(m_contextLock);
    for (InputListener* listener : m_inputListeners)
        listener->PushEvent(event);
}

void InputContext::GetDevices(Vector<ControllerId>& devices)
{
    Vector<Controller*> controllers;
    GetControllers(controllers);
    for (const Controller* controller : controllers)
    {
        if (controller != nullptr)
            devices.push_back(controller->GetId());
    }
}

size_t InputContext::GetListenerCount() const
{
    ScopedMutexLock lock(m_contextLock);
    return m_inputListeners.size();
}
} // namespace Varn
