#pragma once
// A first-in first-out queue that any thread may push to and pop from.
//
// The mutex is held for one push or one pop only, never while the caller
// works on what it popped, so a popped entry may take as long as it needs.
#include "varn/Allocator.h"
#include "varn/concurrent/ConditionVariable.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/concurrent/win32/MutexWin32.h"

#include <boost/container/deque.hpp>
#include <boost/container/options.hpp>

#include <cstddef>
#include <utility>

namespace Varn
{
template <class T>
class LockedQueue
{
public:
    LockedQueue() = default;
    LockedQueue(const LockedQueue&) = delete;
    LockedQueue& operator=(const LockedQueue&) = delete;

    // Appends the entry and wakes one thread waiting for entries.
    void Push(const T& entry)
    {
        ScopedMutexLock lock(m_mutex);
        m_entries.push_back(entry);
        m_pushed.NotifyOne();
    }

    // Moves the first entry into out and removes it; false when the queue
    // was empty (out is then untouched). What out held before is released
    // after the mutex, so releasing a last reference never runs under it.
    bool Pop(T& out)
    {
        T first;
        {
            ScopedMutexLock lock(m_mutex);
            if (m_entries.empty())
                return false;
            first = std::move(m_entries.front());
            m_entries.pop_front();
        }
        out = std::move(first);
        return true;
    }

    bool IsEmpty() const
    {
        ScopedMutexLock lock(m_mutex);
        return m_entries.empty();
    }

private:
    // Storage grows in blocks of 64 entries.
    using Storage =
        boost::container::deque<T, StlAllocatorProxy<T>,
                                boost::container::deque_options_t<boost::container::block_size<64>>>;

    mutable MutexWin32 m_mutex;
    ConditionVariable m_pushed;
    Storage m_entries;
};
} // namespace Varn
