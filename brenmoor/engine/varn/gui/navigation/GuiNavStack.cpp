#include "varn/gui/navigation/GuiNavStack.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/navigation/GuiNavMachine.h"

#include <algorithm>
#include <bitset>

namespace Varn
{
using Lock = std::lock_guard<std::recursive_mutex>;

namespace
{
void EraseMachine(Vector<GuiNavStack::Entry>& entries, const GuiNavMachine* machine)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [machine](const GuiNavStack::Entry& entry)
                                 { return entry.m_machine == machine; }),
                  entries.end());
}
} // namespace

void GuiNavStack::RebuildCapturedLocked()
{
    m_captured.clear();
    for (const Entry& entry : m_entries)
        for (const GuiInputDevice& device : entry.m_machine->GetInputDevices())
            m_captured.insert(device);
}

void GuiNavStack::Push(GuiNavMachine* machine, float priority)
{
    if (machine == nullptr)
        return;
    Lock lock(m_lock);
    EraseMachine(m_entries, machine);
    // Behind every entry of the same priority: the earlier push stays higher.
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [priority](const Entry& entry) { return entry.m_priority < priority; });
    m_entries.insert(at, Entry{priority, machine});
    RebuildCapturedLocked();
    if (GuiInputQueue* queue = GetInputQueue())
    {
        if (m_entries.size() == 1)
            queue->Enable();
        // Input queued for the machines below is not the new machine's.
        queue->Clear();
    }
}

void GuiNavStack::PushAbove(GuiNavMachine* machine, GuiNavMachine* parent)
{
    if (machine == nullptr)
        return;
    Lock lock(m_lock);
    EraseMachine(m_entries, machine);
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [parent](const Entry& entry) { return entry.m_machine == parent; });
    if (at != m_entries.end())
        m_entries.insert(at, Entry{at->m_priority, machine});
    else
    {
        GuiUtils::LogOptional("Unable to find parentNavMachine", VARN_SOURCE, __LINE__);
        const float priority = m_entries.empty() ? 0.0f : m_entries.front().m_priority;
        m_entries.insert(m_entries.begin(), Entry{priority, machine});
    }
    // The popup's own devices are collected too, and a popup alone on the
    // stack switches the queue on: otherwise nothing could ever answer it.
    RebuildCapturedLocked();
    if (m_entries.size() == 1)
    {
        if (GuiInputQueue* queue = GetInputQueue())
            queue->Enable();
    }
}

void GuiNavStack::Remove(GuiNavMachine* machine)
{
    Lock lock(m_lock);
    EraseMachine(m_entries, machine);
    RebuildCapturedLocked();
    if (GuiInputQueue* queue = GetInputQueue())
    {
        queue->Clear();
        if (m_entries.empty())
            queue->Disable();
    }
}

GuiNavMachine* GuiNavStack::FindTopLocked(const Vector<GuiInputDevice>& devices) const
{
    if (m_entries.empty())
        return nullptr;
    if (devices.empty())
        return m_entries.front().m_machine;
    for (const Entry& entry : m_entries)
    {
        const Vector<GuiInputDevice>& taken = entry.m_machine->GetInputDevices();
        if (taken.empty())
            return entry.m_machine;
        for (const GuiInputDevice& device : devices)
        {
            if (std::find(taken.begin(), taken.end(), device) != taken.end())
                return entry.m_machine;
        }
    }
    return nullptr;
}

GuiNavMachine* GuiNavStack::FindTop(const Vector<GuiInputDevice>& devices) const
{
    Lock lock(m_lock);
    return FindTopLocked(devices);
}

void GuiNavStack::ProcessInput(GuiNavMachine* machine, const GuiTransformList& view)
{
    if (machine == nullptr)
        return;
    Lock lock(m_lock);
    GuiInputQueue* queue = GetInputQueue();
    // The copy outlives the machine should a handler make its screen leave.
    const Vector<GuiInputDevice> devices = machine->GetInputDevices();
    if (queue == nullptr || FindTopLocked(devices) != machine)
        return;
    std::bitset<256> handled;
    // False when the event made the machine leave the top (or the stack).
    const auto handle = [&](const GuiInput& event) -> bool
    {
        // Every press a screen takes is logged: a scripted run tells by
        // these lines whether a press of its own reached the menus.
        if (enable_logs && event.m_kind == GuiInput::BUTTON)
        {
            const auto& button = static_cast<const GuiInputButton&>(event);
            if (button.m_pressed)
                GuiUtils::LogOptional(
                    "GUI input: " + GuiNavInputName(button.m_input) + " pressed on " +
                        ControllerId(button.m_device.m_type, button.m_device.m_id).ToString(),
                    VARN_SOURCE, __LINE__);
        }
        machine->HandleInput(event, view);
        return FindTopLocked(devices) == machine;
    };
    IntrusivePtr<GuiInput> event;
    if (devices.empty())
    {
        while (queue->TakeInput(event, GuiInputDevice::Any()))
        {
            if (event->m_kind == GuiInput::BUTTON)
            {
                const GuiInputCode code = static_cast<const GuiInputButton&>(*event).m_input;
                if (handled.test(code))
                {
                    GuiUtils::LogOptional("GUI: DROPING 2nd " + GuiNavInputName(code), VARN_SOURCE, __LINE__);
                    continue;
                }
                handled.set(code);
            }
            if (!handle(*event))
                return;
        }
        return;
    }
    for (const GuiInputDevice& device : devices)
    {
        while (queue->TakeInput(event, device))
        {
            if (event->m_kind == GuiInput::BUTTON)
            {
                const GuiInputCode code = static_cast<const GuiInputButton&>(*event).m_input;
                if (handled.test(code))
                    continue;
                handled.set(code);
            }
            if (!handle(*event))
                return;
        }
    }
}

bool GuiNavStack::IsDeviceCaptured(const GuiInputDevice& device) const
{
    Lock lock(m_lock);
    if (m_entries.empty() || !m_captured.empty())
        return m_captured.count(device) != 0;
    return true;
}

bool GuiNavStack::IsPointerCaptured() const
{
    Lock lock(m_lock);
    if (m_entries.empty() || !m_captured.empty())
        return std::any_of(m_captured.begin(), m_captured.end(),
                           [](const GuiInputDevice& device) { return device.m_type == CONTROLLER_MOUSE; });
    return true;
}

void GuiNavStack::UpdatePointerOwner()
{
    Lock lock(m_lock);
    Vector<GuiInputDevice> mouse;
    mouse.push_back(GuiInputDevice{CONTROLLER_MOUSE, 0});
    if (GuiNavMachine* top = FindTopLocked(mouse))
        top->GetOwner().UpdatePointer();
}

void GuiNavStack::SetInputQueue(GuiInputQueue* queue)
{
    Lock lock(m_lock);
    m_queue.store(queue, std::memory_order_release);
    if (queue == nullptr)
        return;
    if (m_entries.empty())
        queue->Disable();
    else
        queue->Enable();
}

bool GuiNavStack::Contains(const GuiNavMachine* machine) const
{
    Lock lock(m_lock);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [machine](const Entry& entry) { return entry.m_machine == machine; });
}

size_t GuiNavStack::Size() const
{
    Lock lock(m_lock);
    return m_entries.size();
}

Vector<GuiNavStack::Entry> GuiNavStack::GetEntries() const
{
    Lock lock(m_lock);
    return m_entries;
}
} // namespace Varn
