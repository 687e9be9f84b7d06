#include "varn/gui/navigation/GuiNavStack.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiUtils.h"

#include <algorithm>

namespace Varn
{
using Lock = std::lock_guard<std::mutex>;

void GuiNavStack::EraseLocked(const GuiNavMachine* machine)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [machine](const Entry& entry) { return entry.m_machine == machine; }),
                    m_entries.end());
}

void GuiNavStack::Push(GuiNavMachine* machine, float priority, const GuiInputDevice& device)
{
    if (machine == nullptr)
        return;
    bool wasEmpty;
    {
        Lock lock(m_lock);
        wasEmpty = m_entries.empty();
        EraseLocked(machine);
        auto at = std::find_if(m_entries.begin(), m_entries.end(),
                               [priority](const Entry& entry) { return entry.m_priority < priority; });
        m_entries.insert(at, Entry{machine, priority, device});
    }
    UpdateQueue(wasEmpty, false);
}

void GuiNavStack::InsertAfterParent(GuiNavMachine* machine, GuiNavMachine* parent)
{
    if (machine == nullptr)
        return;
    bool wasEmpty;
    {
        Lock lock(m_lock);
        wasEmpty = m_entries.empty();
        EraseLocked(machine);
        auto at = std::find_if(m_entries.begin(), m_entries.end(),
                               [parent](const Entry& entry) { return entry.m_machine == parent; });
        if (at == m_entries.end())
        {
            GuiUtils::LogOptional("Unable to find parentNavMachine", VARN_SOURCE, __LINE__);
            const float priority = m_entries.empty() ? 0.0f : m_entries.front().m_priority;
            // Without its parent the machine follows no particular device.
            m_entries.insert(m_entries.begin(),
                             Entry{machine, priority, GuiInputDevice::From(ControllerId::Invalid())});
        }
        else
        {
            const Entry entry{machine, at->m_priority, at->m_device};
            m_entries.insert(at + 1, entry);
        }
    }
    UpdateQueue(wasEmpty, false);
}

void GuiNavStack::Remove(GuiNavMachine* machine)
{
    bool wasEmpty, isEmpty;
    {
        Lock lock(m_lock);
        wasEmpty = m_entries.empty();
        EraseLocked(machine);
        isEmpty = m_entries.empty();
    }
    UpdateQueue(wasEmpty, isEmpty);
}

void GuiNavStack::SetInputQueue(GuiInputQueue* queue)
{
    m_queue.store(queue, std::memory_order_release);
    if (queue != nullptr)
    {
        if (Size() > 0)
            queue->Enable();
        else
            queue->Disable();
    }
}

void GuiNavStack::UpdateQueue(bool wasEmpty, bool isEmpty)
{
    GuiInputQueue* queue = m_queue.load(std::memory_order_acquire);
    if (queue == nullptr || wasEmpty == isEmpty)
        return;
    if (isEmpty)
        queue->Disable();
    else
        queue->Enable();
}

bool GuiNavStack::AcceptsDevice(const GuiInputDevice& device) const
{
    Lock lock(m_lock);
    if (m_entries.empty())
        return false;
    const GuiInputDevice& top = m_entries.front().m_device;
    return top.m_type == CONTROLLER_INVALID || top == device;
}

bool GuiNavStack::AcceptsPointer() const
{
    Lock lock(m_lock);
    if (m_entries.empty())
        return false;
    const uint8_t top = m_entries.front().m_device.m_type;
    return top == CONTROLLER_INVALID || top == CONTROLLER_MOUSE;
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
