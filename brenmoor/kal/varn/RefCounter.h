#pragma once
// Intrusive reference counting.
//
// Objects that carry their own count derive from RefCounter and are shared
// through IntrusivePtr. Their memory comes from the default allocator core
// (class-level operator new/delete), so an object made with `new` and
// released by its last IntrusivePtr goes back to the allocator it came from,
// whether or not the global allocation functions are replaced.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "varn/Allocator.h"

namespace Varn
{
template <class T>
class IntrusivePtr;

class RefCounter
{
public:
    RefCounter() noexcept : m_refCount(0) {}
    // A copy is a new object: nobody refers to it yet.
    RefCounter(const RefCounter&) noexcept : m_refCount(0) {}
    // Assigning the contents of another object leaves the owners of this one as they are.
    RefCounter& operator=(const RefCounter&) noexcept { return *this; }
    virtual ~RefCounter() = default;

    int32_t GetRefCount() const noexcept { return m_refCount.load(std::memory_order_acquire); }

    // Null instead of an exception when the allocator core has no memory: the
    // new-expression then runs no constructor and yields null.
    static void* operator new(std::size_t size) noexcept { return AllocatorCore::Instance()->Allocate(size); }
    static void operator delete(void* pointer) noexcept { AllocatorCore::Instance()->Deallocate(pointer); }
    // Placement forms stay usable for objects built in memory of another allocator.
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

private:
    template <class T>
    friend class IntrusivePtr;

    void AddReference() const noexcept { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference.
    bool RemoveReference() const noexcept { return m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    // The last reference went: the virtual destructor runs and the memory,
    // from the most-derived object on, goes back to the default allocator
    // core. One function out of line for every pointer type, so that a
    // release that is not the last one (or of a null pointer, as after a
    // move) stays a test and a decrement where it happens.
    __attribute__((noinline)) static void DestroyLast(const RefCounter* object) noexcept { delete object; }

    mutable std::atomic<int32_t> m_refCount;
};

// One pointer to a RefCounter-derived object, or null.
template <class T>
class IntrusivePtr
{
public:
    using element_type = T;

    IntrusivePtr() noexcept : m_pointer(nullptr) {}
    IntrusivePtr(std::nullptr_t) noexcept : m_pointer(nullptr) {}
    IntrusivePtr(T* pointer) noexcept : m_pointer(pointer) { AddReference(); }
    IntrusivePtr(const IntrusivePtr& other) noexcept : m_pointer(other.m_pointer) { AddReference(); }
    IntrusivePtr(IntrusivePtr&& other) noexcept : m_pointer(other.m_pointer) { other.m_pointer = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    IntrusivePtr(const IntrusivePtr<U>& other) noexcept : m_pointer(other.get())
    {
        AddReference();
    }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    IntrusivePtr(IntrusivePtr<U>&& other) noexcept : m_pointer(other.Detach())
    {
    }
    ~IntrusivePtr() { Release(); }

    // The new object gains its reference before the old one loses its, so
    // assigning a pointer to itself (or to an alias of the same object) is safe.
    IntrusivePtr& operator=(const IntrusivePtr& other) noexcept
    {
        IntrusivePtr(other).Swap(*this);
        return *this;
    }
    IntrusivePtr& operator=(IntrusivePtr&& other) noexcept
    {
        IntrusivePtr(std::move(other)).Swap(*this);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    IntrusivePtr& operator=(const IntrusivePtr<U>& other) noexcept
    {
        IntrusivePtr(other).Swap(*this);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    IntrusivePtr& operator=(IntrusivePtr<U>&& other) noexcept
    {
        IntrusivePtr(std::move(other)).Swap(*this);
        return *this;
    }
    IntrusivePtr& operator=(T* pointer) noexcept
    {
        IntrusivePtr(pointer).Swap(*this);
        return *this;
    }
    IntrusivePtr& operator=(std::nullptr_t) noexcept
    {
        ResetToNull();
        return *this;
    }

    // Drops this reference (destroying the object when it was the last) and leaves the pointer null.
    void ResetToNull() noexcept
    {
        Release();
        m_pointer = nullptr;
    }

    T* get() const noexcept { return m_pointer; }
    T& operator*() const noexcept { return *m_pointer; }
    T* operator->() const noexcept { return m_pointer; }
    explicit operator bool() const noexcept { return m_pointer != nullptr; }

    void Swap(IntrusivePtr& other) noexcept { std::swap(m_pointer, other.m_pointer); }

    // Gives up the pointer without touching the count (used by converting moves).
    T* Detach() noexcept
    {
        T* pointer = m_pointer;
        m_pointer = nullptr;
        return pointer;
    }

private:
    void AddReference() const noexcept
    {
        if (m_pointer != nullptr)
            static_cast<const RefCounter*>(m_pointer)->AddReference();
    }
    // Decrements the count; at 0 the object goes (RefCounter::DestroyLast).
    // Leaves m_pointer as it is: callers null or replace it.
    void Release() noexcept
    {
        if (m_pointer != nullptr && static_cast<const RefCounter*>(m_pointer)->RemoveReference())
            RefCounter::DestroyLast(m_pointer);
    }

    T* m_pointer;
};

template <class T, class U>
bool operator==(const IntrusivePtr<T>& a, const IntrusivePtr<U>& b) noexcept
{
    return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const IntrusivePtr<T>& a, const IntrusivePtr<U>& b) noexcept
{
    return a.get() != b.get();
}
// Orders by address. The addresses are compared as integers, a total order
// even between unrelated objects (what std::less of pointers gives, without
// its header).
template <class T>
bool operator<(const IntrusivePtr<T>& a, const IntrusivePtr<T>& b) noexcept
{
    return reinterpret_cast<std::uintptr_t>(a.get()) < reinterpret_cast<std::uintptr_t>(b.get());
}
template <class T, class U>
bool operator==(const IntrusivePtr<T>& a, U* b) noexcept
{
    return a.get() == b;
}
template <class T, class U>
bool operator!=(const IntrusivePtr<T>& a, U* b) noexcept
{
    return a.get() != b;
}
template <class T, class U>
bool operator==(T* a, const IntrusivePtr<U>& b) noexcept
{
    return a == b.get();
}
template <class T, class U>
bool operator!=(T* a, const IntrusivePtr<U>& b) noexcept
{
    return a != b.get();
}
template <class T>
bool operator==(const IntrusivePtr<T>& a, std::nullptr_t) noexcept
{
    return a.get() == nullptr;
}
template <class T>
bool operator!=(const IntrusivePtr<T>& a, std::nullptr_t) noexcept
{
    return a.get() != nullptr;
}
template <class T>
bool operator==(std::nullptr_t, const IntrusivePtr<T>& a) noexcept
{
    return a.get() == nullptr;
}
template <class T>
bool operator!=(std::nullptr_t, const IntrusivePtr<T>& a) noexcept
{
    return a.get() != nullptr;
}
} // namespace Varn
