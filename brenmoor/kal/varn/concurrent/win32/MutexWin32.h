#pragma once
// The engine's mutex: owned by one thread at a time and recursive, so the
// owner may lock it again and must unlock it as many times.
#include <pthread.h>

namespace Varn
{
class MutexWin32
{
public:
    // A mutex that cannot be created is a failed check.
    MutexWin32();
    ~MutexWin32();

    MutexWin32(const MutexWin32&) = delete;
    MutexWin32& operator=(const MutexWin32&) = delete;

    void Lock();
    void Unlock();

private:
    // Points at m_storage once the mutex exists; null when creation failed.
    pthread_mutex_t* m_handle;
    pthread_mutex_t m_storage;
};
} // namespace Varn
