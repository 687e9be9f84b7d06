#pragma once
// Standard-library allocator adapters besides StlAllocatorProxy (Allocator.h).
// Like it they throw std::bad_alloc when no memory comes back, because the
// standard containers rely on allocate never returning null.
#include <cstddef>
#include <new>
#include <type_traits>

#include "varn/Allocator.h"

namespace Varn
{
// Holds an allocator by value (for example AllocatorPosix, for text that must
// not depend on the engine allocator).
template <class T, class A>
class StlAllocatorWrapper
{
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    template <class U>
    struct rebind
    {
        using other = StlAllocatorWrapper<U, A>;
    };

    StlAllocatorWrapper() = default;
    explicit StlAllocatorWrapper(const A& allocator) : m_allocator(allocator) {}
    template <class U>
    StlAllocatorWrapper(const StlAllocatorWrapper<U, A>& other) : m_allocator(other.GetAllocator())
    {
    }

    T* allocate(size_type n)
    {
        if (n > max_size())
            throw std::bad_alloc();
        void* p = m_allocator.Allocate(n * sizeof(T));
        if (p == nullptr && n != 0)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_type) noexcept { m_allocator.Deallocate(p); }
    size_type max_size() const noexcept { return static_cast<size_type>(-1) / sizeof(T); }

    const A& GetAllocator() const noexcept { return m_allocator; }

    template <class U>
    bool operator==(const StlAllocatorWrapper<U, A>& other) const
    {
        return m_allocator == other.GetAllocator();
    }
    template <class U>
    bool operator!=(const StlAllocatorWrapper<U, A>& other) const
    {
        return !(m_allocator == other.GetAllocator());
    }

private:
    A m_allocator{};
};

// Passes a fixed category and the text of a function naming the element type
// with every request to its allocator core (the default one unless another is
// given). Category is a global text such as ALLOCTYPE_GENERAL.
template <class T, const char* const& Category>
class StlAllocator
{
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;
    template <class U>
    struct rebind
    {
        using other = StlAllocator<U, Category>;
    };

    StlAllocator() noexcept : m_core(AllocatorCore::Instance()) {}
    explicit StlAllocator(AllocatorCore* core) noexcept : m_core(core) {}
    template <class U>
    StlAllocator(const StlAllocator<U, Category>& other) noexcept : m_core(other.GetCore())
    {
    }

    // The compiler's text of this function, which names the element type.
    static const char* GetTypeText() noexcept { return __PRETTY_FUNCTION__; }

    T* allocate(size_type n)
    {
        if (n > max_size())
            throw std::bad_alloc();
        const AllocationInfo info{Category, GetTypeText(), 0};
        void* p = m_core->Allocate(n * sizeof(T), 16, &info);
        if (p == nullptr && n != 0)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_type) noexcept { m_core->Deallocate(p); }
    size_type max_size() const noexcept { return static_cast<size_type>(-1) / sizeof(T); }

    AllocatorCore* GetCore() const noexcept { return m_core; }

    template <class U>
    bool operator==(const StlAllocator<U, Category>& other) const noexcept
    {
        return m_core == other.GetCore();
    }
    template <class U>
    bool operator!=(const StlAllocator<U, Category>& other) const noexcept
    {
        return m_core != other.GetCore();
    }

private:
    AllocatorCore* m_core;
};
} // namespace Varn
