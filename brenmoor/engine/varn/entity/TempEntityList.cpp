#include "varn/entity/TempEntityList.h"
#include "varn/container/Map.h"

#include "varn/base/Errors.h"

#include <boost/container/deque.hpp>

#include <atomic>
#include <cstdint>
#include <thread>

#include <unistd.h>

namespace Varn
{
namespace
{
// A deque, so the vectors a thread already holds stay where they are when it
// borrows one more.
using ThreadLists = boost::container::deque<Vector<Entity>, StlAllocatorProxy<Vector<Entity>>>;

struct ThreadRecord
{
    uint32_t threadId = 0;
    ThreadLists lists;
    // How many of the lists are lent now.
    int32_t depth = 0;
};

struct Registry
{
    Map<uint32_t, ThreadRecord> threads;
    std::atomic<uint32_t> readers{0};
    std::atomic<uint32_t> writers{0};
    std::atomic<int32_t> writerFlag{0};
};

Registry& GetRegistry()
{
    // Never destroyed: the task pool's workers borrow lists (a save's scene
    // part), and the pool runs the work still queued while it is destroyed
    // at exit, after every static made later than it (this one among them,
    // when the first borrow came after the pool's making). Shutdown frees
    // the threads' vectors.
    static Registry& registry = *new Registry();
    return registry;
}

// Asked of the kernel once per thread: every borrow and return needs it.
uint32_t CurrentThreadId()
{
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

void Pause()
{
    std::this_thread::yield();
}

// Readers give way to any waiting or active writer.
void EnterReading(Registry& registry)
{
    for (;;)
    {
        registry.readers.fetch_add(1);
        if (registry.writers.load() == 0)
            return;
        registry.readers.fetch_sub(1);
        Pause();
    }
}

void LeaveReading(Registry& registry)
{
    registry.readers.fetch_sub(1);
}

void EnterWriting(Registry& registry)
{
    for (;;)
    {
        registry.writers.fetch_add(1);
        if (registry.readers.load() == 0)
            break;
        registry.writers.fetch_sub(1);
        Pause();
    }
    while (registry.writerFlag.exchange(1) != 0)
        Pause();
}

void LeaveWriting(Registry& registry)
{
    registry.writerFlag.store(0, std::memory_order_release);
    registry.writers.fetch_sub(1);
}

ThreadRecord* FindRecord(Registry& registry, uint32_t threadId)
{
    EnterReading(registry);
    Map<uint32_t, ThreadRecord>::iterator found = registry.threads.find(threadId);
    ThreadRecord* record = found != registry.threads.end() ? &found->second : nullptr;
    LeaveReading(registry);
    return record;
}
} // namespace

Vector<Entity>& TempEntityList::Acquire()
{
    Registry& registry = GetRegistry();
    const uint32_t threadId = CurrentThreadId();
    ThreadRecord* record = FindRecord(registry, threadId);
    if (record == nullptr)
    {
        EnterWriting(registry);
        // Map nodes stay where they are, so the record outlives the lock.
        record = &registry.threads[threadId];
        record->threadId = threadId;
        LeaveWriting(registry);
    }

    // The record belongs to this thread alone from here on.
    ++record->depth;
    if (record->lists.size() < static_cast<size_t>(record->depth))
        record->lists.emplace_back();
    Vector<Entity>& list = record->lists[static_cast<size_t>(record->depth - 1)];
    list.clear();
    return list;
}

void TempEntityList::Release()
{
    ThreadRecord* record = FindRecord(GetRegistry(), CurrentThreadId());
    // A release without a borrow would let the next borrow hand out a
    // vector that is still in use.
    if (record == nullptr || record->depth <= 0)
    {
        ReportFailedCheck("TempEntityList::Release without Acquire", VARN_SOURCE, __LINE__);
        return;
    }
    --record->depth;
}

void TempEntityList::Shutdown()
{
    GetRegistry().threads.clear();
}
} // namespace Varn
