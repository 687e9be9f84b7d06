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
    Lock lock(m_lock);
    EraseLocked(machine);
    auto at = std::find_if(m_entries.begin(), m_entries.end(),
                           [priority](const Entry& entry) { return entry.m_priority < priority; });
    m_entries.insert(at, Entry{machine, priority, device});
}

void GuiNavStack::InsertAfterParent(GuiNavMachine* machine, GuiNavMachine* parent)
{
    if (machine == nullptr)
        return;
    Lock lock(m_lock);
    EraseLocked(machine);
    auto at = std::find_if(m_entries.begin(), m_entries.end(),
                           [parent](const Entry& entry) { return entry.m_machine == parent; });
    if (at == m_entries.end())
    {
        GuiUtils::LogOptional("Unable to find parentNavMachine", VARN_SOURCE, __LINE__);
        const float priority = m_entries.empty() ? 0.0f : m_entries.front().m_priority;
        m_entries.insert(m_entries.begin(), Entry{machine, priority, GuiInputDevice()});
        return;
    }
    const Entry entry{machine, at->m_priority, at->m_device};
    m_entries.insert(at + 1, entry);
}

void GuiNavStack::Remove(GuiNavMachine* machine)
{
    Lock lock(m_lock);
    EraseLocked(machine);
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
