#pragma once
// The one process-wide object of a kind that start-up makes and shutdown
// destroys (definition databases and the like): a class derives from
// GlobalInstance<itself> and is reached through GetInstance between the two.
#include <atomic>

namespace Varn
{
template <class T>
class GlobalInstance
{
public:
    // Makes the instance; one that exists already stays and is returned.
    static T* CreateInstance()
    {
        if (T* present = GetInstance())
            return present;
        T* created = new T();
        T* expected = nullptr;
        if (!Slot().compare_exchange_strong(expected, created, std::memory_order_acq_rel))
        {
            // Another thread made it meanwhile: that one stays.
            delete created;
            return expected;
        }
        return created;
    }
    // Null before CreateInstance and after DestroyInstance.
    static T* GetInstance() noexcept { return Slot().load(std::memory_order_acquire); }
    static void DestroyInstance() { delete Slot().exchange(nullptr, std::memory_order_acq_rel); }

protected:
    GlobalInstance() = default;
    ~GlobalInstance() = default;

private:
    static std::atomic<T*>& Slot() noexcept
    {
        static std::atomic<T*> instance{nullptr};
        return instance;
    }
};
} // namespace Varn
