#pragma once
// The stack of active navigation machines: menus and screens that take GUI
// input, highest priority first. Menus push and remove their machines from
// the game thread while the input side reads the stack, so every operation
// takes the stack's lock.
#include "varn/Containers.h"
#include "varn/gui/GuiInputQueue.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace Varn
{
class GuiNavMachine;

class GuiNavStack
{
public:
    struct Entry
    {
        GuiNavMachine* m_machine;
        float m_priority;
        GuiInputDevice m_device;
    };

    GuiNavStack() = default;
    GuiNavStack(const GuiNavStack&) = delete;
    GuiNavStack& operator=(const GuiNavStack&) = delete;

    // Inserts the machine by priority (higher first; after the entries of
    // equal priority). A machine already in the stack moves to its new place.
    void Push(GuiNavMachine* machine, float priority, const GuiInputDevice& device);
    // Inserts the machine directly after its parent, with the parent's
    // priority and device; without the parent, logs and inserts it at the
    // front with the priority of the first entry.
    void InsertAfterParent(GuiNavMachine* machine, GuiNavMachine* parent);
    // Nothing when the machine is not in the stack.
    void Remove(GuiNavMachine* machine);

    // The queue the stack opens while it holds a machine and closes (and
    // empties) when the last one leaves; null for none. Not owned.
    void SetInputQueue(GuiInputQueue* queue);
    // Whether button input of the device is for the machine on top: it
    // follows no particular device, or that device. False when empty.
    bool AcceptsDevice(const GuiInputDevice& device) const;
    // Whether pointer and wheel input is for the machine on top: it follows
    // no particular device, or the mouse. False when empty.
    bool AcceptsPointer() const;

    bool Contains(const GuiNavMachine* machine) const;
    size_t Size() const;
    // A copy of the entries, first = highest priority.
    Vector<Entry> GetEntries() const;

private:
    // Callers hold the lock.
    void EraseLocked(const GuiNavMachine* machine);

    // Opens or closes the queue after a change to the entries, outside the
    // stack's lock: the queue asks the stack under its own.
    void UpdateQueue(bool wasEmpty, bool isEmpty);

    Vector<Entry> m_entries;
    std::atomic<GuiInputQueue*> m_queue{nullptr};
    mutable std::mutex m_lock;
};
} // namespace Varn
