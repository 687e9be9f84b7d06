#pragma once
// The one navigation stack of the GUI manager: which navigation machine
// gets the GUI input of which device. Shown screens push their machines by
// priority (highest first, earlier pushes first among equals), popups go
// directly above their opener. For each device the highest machine that
// names it (or names no device) is on top. The stack also tells the GUI
// input queue which devices to collect at all, and switches the queue on
// with the first machine and off with the last.
//
// Every operation takes the stack's recursive lock; input handlers that run
// inside ProcessInput may push and remove on the same thread. The stack's
// lock is taken before the queue's, never after.
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiInputQueue.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace Varn
{
class GuiNavMachine;
struct GuiTransformList;

class GuiNavStack
{
public:
    struct Entry
    {
        float m_priority;
        GuiNavMachine* m_machine;
    };

    GuiNavStack() = default;
    GuiNavStack(const GuiNavStack&) = delete;
    GuiNavStack& operator=(const GuiNavStack&) = delete;

    // By priority; the machine's devices join the captured set. Input queued
    // before the push is dropped. A machine already on the stack moves.
    void Push(GuiNavMachine* machine, float priority);
    // Directly above the parent, with its priority; without the parent (logs
    // "Unable to find parentNavMachine") on top with the top's priority.
    void PushAbove(GuiNavMachine* machine, GuiNavMachine* parent);
    // Nothing changes for a machine that is not on the stack, except that
    // queued input is dropped.
    void Remove(GuiNavMachine* machine);

    // The highest machine that takes one of the devices (or names none);
    // for an empty list the top machine; null for none.
    GuiNavMachine* FindTop(const Vector<GuiInputDevice>& devices) const;
    // The machine's queued events when it is on top for its devices; each
    // input code once per call (a second press or a release is dropped).
    void ProcessInput(GuiNavMachine* machine, const GuiTransformList& view);
    // Whether the queue collects button input of the device / pointer and
    // wheel input.
    bool IsDeviceCaptured(const GuiInputDevice& device) const;
    bool IsPointerCaptured() const;
    // The owner of the top machine for the mouse updates its pointer.
    void UpdatePointerOwner();

    // The queue the stack drives; not owned, null for none.
    void SetInputQueue(GuiInputQueue* queue);
    GuiInputQueue* GetInputQueue() const { return m_queue.load(std::memory_order_acquire); }

    bool Contains(const GuiNavMachine* machine) const;
    size_t Size() const;
    // A copy of the entries, top first.
    Vector<Entry> GetEntries() const;

private:
    // Callers hold the lock.
    GuiNavMachine* FindTopLocked(const Vector<GuiInputDevice>& devices) const;
    void RebuildCapturedLocked();

    Vector<Entry> m_entries;
    Set<GuiInputDevice> m_captured;
    std::atomic<GuiInputQueue*> m_queue{nullptr};
    mutable std::recursive_mutex m_lock;
};
} // namespace Varn
