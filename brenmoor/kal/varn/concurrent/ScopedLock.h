#pragma once
// Holders that keep a mutex locked for a scope.
#include "varn/concurrent/win32/MutexWin32.h"

namespace Varn
{
template <class Mutex>
class BaseLock
{
public:
    explicit BaseLock(Mutex& mutex) : m_mutex(&mutex) {}
    virtual ~BaseLock() {}

    BaseLock(const BaseLock&) = delete;
    BaseLock& operator=(const BaseLock&) = delete;

    // The mutex this holder holds.
    Mutex* GetMutex() const { return m_mutex; }

protected:
    Mutex* m_mutex;
};

// Locks in the constructor, unlocks in the destructor.
template <class Mutex>
class ScopedLock : public BaseLock<Mutex>
{
public:
    explicit ScopedLock(Mutex& mutex) : BaseLock<Mutex>(mutex) { this->m_mutex->Lock(); }
    ~ScopedLock() override { this->m_mutex->Unlock(); }
};

class ScopedMutexLock : public ScopedLock<MutexWin32>
{
public:
    explicit ScopedMutexLock(MutexWin32& mutex) : ScopedLock<MutexWin32>(mutex) {}
};
} // namespace Varn
