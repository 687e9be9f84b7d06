#pragma once
// Single ownership of an object that came from a known allocator core.
//
// UniquePtr<T> is std::unique_ptr with a deleter that remembers the core the
// object's memory came from and gives it back there.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "varn/Allocator.h"

namespace Varn
{
namespace detail
{
// The start of the complete object, the address its memory was allocated at.
template <class T>
void* MostDerivedAddress(T* object) noexcept
{
    using Plain = std::remove_cv_t<T>;
    Plain* plain = const_cast<Plain*>(object);
    if constexpr (std::is_polymorphic<Plain>::value)
        return dynamic_cast<void*>(plain);
    else
        return static_cast<void*>(plain);
}

// Runs the (virtual) destructor, then returns the memory to the core.
template <class T>
void DestroyAndDeallocate(T* object, AllocatorCore* core) noexcept
{
    static_assert(sizeof(T) > 0, "cannot destroy an incomplete type");
    void* memory = MostDerivedAddress(object);
    object->~T();
    core->Deallocate(memory);
}
} // namespace detail

template <class T>
class UniquePtrDeleter
{
public:
    UniquePtrDeleter() noexcept : m_core(AllocatorCore::Instance()) {}
    explicit UniquePtrDeleter(AllocatorCore* core) noexcept : m_core(core) {}
    // Lets a unique pointer of a derived type move into one of its base.
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    UniquePtrDeleter(const UniquePtrDeleter<U>& other) noexcept : m_core(other.GetCore())
    {
    }

    void operator()(T* object) const noexcept
    {
        if (object != nullptr)
            detail::DestroyAndDeallocate(object, m_core);
    }

    AllocatorCore* GetCore() const noexcept { return m_core; }

private:
    AllocatorCore* m_core;
};

template <class T>
using UniquePtr = std::unique_ptr<T, UniquePtrDeleter<T>>;

// Allocates sizeof(T) from core and builds T there from args. When the core
// has no memory, no constructor runs and the result is {core, null}.
template <class T, class... Args>
UniquePtr<T> MakeUnique(AllocatorCore* core, Args&&... args)
{
    static_assert(alignof(T) <= 16, "engine allocators align to 16 bytes");
    void* memory = core->Allocate(sizeof(T));
    if (memory == nullptr)
        return UniquePtr<T>(nullptr, UniquePtrDeleter<T>(core));
    // Should the constructor throw (library code inside it may), the memory goes back.
    struct Guard
    {
        AllocatorCore* core;
        void* memory;
        ~Guard()
        {
            if (memory != nullptr)
                core->Deallocate(memory);
        }
    } guard{core, memory};
    T* object = ::new (memory) T(std::forward<Args>(args)...);
    guard.memory = nullptr;
    return UniquePtr<T>(object, UniquePtrDeleter<T>(core));
}

namespace detail
{
template <class... Args>
struct StartsWithCore : std::false_type
{
};
template <class First, class... Rest>
struct StartsWithCore<First, Rest...>
    : std::integral_constant<bool, std::is_pointer<std::decay_t<First>>::value &&
                                       std::is_convertible<std::decay_t<First>, AllocatorCore*>::value>
{
};
} // namespace detail

// From the default core. A call whose first argument is a core pointer (of any
// core class) always means the overload above.
template <class T, class... Args, class = std::enable_if_t<!detail::StartsWithCore<Args...>::value>>
UniquePtr<T> MakeUnique(Args&&... args)
{
    return MakeUnique<T>(AllocatorCore::Instance(), std::forward<Args>(args)...);
}
} // namespace Varn
