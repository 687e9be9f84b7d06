#pragma once
// The engine's allocator interface and the default allocator.
//
// Every byte the engine and the game allocate comes from an engine allocator.
// AllocatorCore::Instance() is the default one; it forwards to the lock-free
// global pooled allocator ("global_allocator"), through a small per-thread
// cache of free blocks for each size class. All blocks are 16-byte
// aligned; larger alignments are not provided. Failure is a null result: no
// allocator throws.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// Under AddressSanitizer the default allocator serves from the system heap
// (see AllocatorCore), so that the sanitizer can check engine blocks.
#if defined(__SANITIZE_ADDRESS__)
#define VARN_CORE_ON_SYSTEM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARN_CORE_ON_SYSTEM_HEAP 1
#endif
#endif
#ifndef VARN_CORE_ON_SYSTEM_HEAP
#define VARN_CORE_ON_SYSTEM_HEAP 0
#endif

namespace Varn
{
// Passed with an allocation request by callers that have it. The allocators
// of this engine ignore it.
struct AllocationInfo
{
    const char* category; // "Ogre", "KAL general alloc", "Entity", "Physics", "Lua alloc"
    const char* where;    // source path or the name of the element type, may be null
    int32_t line;         // 0 when there is none
};

// Category of the engine's own standard-library containers of futures.
extern const char* const ALLOCTYPE_GENERAL;

class Allocator
{
public:
    virtual ~Allocator() = default;
    // A block of at least size bytes, 16-byte aligned, or null.
    virtual void* Allocate(size_t size, size_t alignment = 16, const AllocationInfo* info = nullptr) = 0;
    // Returns a block; null is ignored.
    virtual void Deallocate(void* pointer) = 0;
    // True when the pointer lies in memory this allocator hands out.
    virtual bool Owns(const void* pointer) const = 0;
};

// The default allocator: stateless, forwards to the global allocator.
// Created once on first use from the system heap and never destroyed.
class AllocatorCore : public Allocator
{
public:
    static AllocatorCore* Instance();

    // Size 0 gives null without touching any pool.
    void* Allocate(size_t size, size_t alignment = 16, const AllocationInfo* info = nullptr) override;
    void Deallocate(void* pointer) override;
    bool Owns(const void* pointer) const override;
};

// The allocation behind the program's global operator new and delete: makes
// sure the default allocator exists, then serves the request from the global
// allocator. Size 0 gives null; so does a request nothing can serve.
void* DefaultAllocate(size_t size);
// Returns a block of DefaultAllocate (or of the system heap); null is ignored.
void DefaultDeallocate(void* pointer);

// The default allocator keeps a few free blocks of each size class per thread
// and gives them back to the shared pools when the thread ends. This gives the
// calling thread's blocks back now (a thread about to idle for long, or a
// count of the pools that must see every free block).
void FlushThreadAllocatorCache();

// Standard-library allocator adapter holding an AllocatorCore pointer (the
// default instance unless another one is given). Copies share the pointer.
template <class T>
class StlAllocatorProxy
{
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;
    template <class U>
    struct rebind
    {
        using other = StlAllocatorProxy<U>;
    };

    StlAllocatorProxy() noexcept : m_core(AllocatorCore::Instance()) {}
    explicit StlAllocatorProxy(AllocatorCore* core) noexcept : m_core(core) {}
    template <class U>
    StlAllocatorProxy(const StlAllocatorProxy<U>& other) noexcept : m_core(other.GetCore())
    {
    }

    T* allocate(size_type n)
    {
        if (n > max_size())
            throw std::bad_alloc();
        void* p = m_core->Allocate(n * sizeof(T));
        if (p == nullptr && n != 0)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_type) noexcept { m_core->Deallocate(p); }
    size_type max_size() const noexcept { return static_cast<size_type>(-1) / sizeof(T); }

    AllocatorCore* GetCore() const noexcept { return m_core; }

    template <class U>
    bool operator==(const StlAllocatorProxy<U>& other) const noexcept
    {
        return m_core == other.GetCore();
    }
    template <class U>
    bool operator!=(const StlAllocatorProxy<U>& other) const noexcept
    {
        return m_core != other.GetCore();
    }

private:
    AllocatorCore* m_core;
};
} // namespace Varn
