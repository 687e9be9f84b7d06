#include "varn/concurrent/win32/MutexWin32.h"

#include "varn/base/Errors.h"

namespace Varn
{
MutexWin32::MutexWin32() : m_handle(nullptr), m_storage()
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) == 0)
    {
        if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutex_init(&m_storage, &attributes) == 0)
        {
            m_handle = &m_storage;
        }
        pthread_mutexattr_destroy(&attributes);
    }
    VARN_CHECK(m_handle != NULL);
}

MutexWin32::~MutexWin32()
{
    if (m_handle != nullptr)
        pthread_mutex_destroy(m_handle);
}

void MutexWin32::Lock()
{
    // Only a mutex that failed its creation check (and was let through by
    // the developer) has no handle; there is nothing to lock then.
    if (m_handle != nullptr)
        pthread_mutex_lock(m_handle);
}

void MutexWin32::Unlock()
{
    if (m_handle != nullptr)
        pthread_mutex_unlock(m_handle);
}
} // namespace Varn
