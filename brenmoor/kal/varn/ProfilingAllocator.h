#pragma once
// Named allocators with a statistics operation, and the registry that the
// statistics overlays read.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "varn/Allocator.h"

namespace Varn
{
// What GetStatistics would fill.
struct AllocatorStatistics
{
    struct Bucket
    {
        int32_t size;
        int32_t count;
    };
    Bucket buckets[256];
    uint64_t totals[3];
    const char* name;
};

class ProfilingAllocator : public Allocator
{
public:
    // The name is kept by pointer, not copied.
    explicit ProfilingAllocator(const char* name) : m_name(name) {}

    // No allocator of the engine collects statistics: the record is left as
    // it is.
    virtual void GetStatistics(AllocatorStatistics& /*record*/) const {}

    const char* GetName() const { return m_name; }

private:
    const char* m_name;
};

// Puts a composed allocator (held by value) behind the virtual interface.
template <class Composed>
class ProfilingPolymorphicAllocator final : public ProfilingAllocator
{
public:
    // The composed allocator is built from the remaining arguments.
    template <class... Args>
    explicit ProfilingPolymorphicAllocator(const char* name, const Args&... args)
        : ProfilingAllocator(name), m_allocator(args...)
    {
    }

    ProfilingPolymorphicAllocator(const ProfilingPolymorphicAllocator&) = delete;
    ProfilingPolymorphicAllocator& operator=(const ProfilingPolymorphicAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment = 16, const AllocationInfo* info = nullptr) override
    {
        return m_allocator.Allocate(size, alignment, info);
    }
    void Deallocate(void* pointer) override { m_allocator.Deallocate(pointer); }
    bool Owns(const void* pointer) const override { return m_allocator.Owns(pointer); }

    Composed& GetAllocator() { return m_allocator; }
    const Composed& GetAllocator() const { return m_allocator; }

private:
    Composed m_allocator;
};

// The named allocators that report statistics. Nothing registers itself in
// this engine, so it stays empty; readers hold its lock, which lives in the
// registry's source so that every unit reaching the allocators does not
// compile the standard library's mutexes.
class AllocatorRegistry
{
public:
    static constexpr size_t INLINE_CAPACITY = 16;

    AllocatorRegistry();
    ~AllocatorRegistry();
    AllocatorRegistry(const AllocatorRegistry&) = delete;
    AllocatorRegistry& operator=(const AllocatorRegistry&) = delete;

    size_t GetCount() const;

    template <class Function>
    void ForEach(Function&& function) const
    {
        using Callee = std::remove_reference_t<Function>;
        VisitEntries([](void* context, ProfilingAllocator& entry) { (*static_cast<Callee*>(context))(entry); },
                     const_cast<void*>(static_cast<const void*>(&function)));
    }

private:
    struct Lock;

    // Calls visit(context, entry) for every entry, under the registry's lock.
    void VisitEntries(void (*visit)(void*, ProfilingAllocator&), void* context) const;

    Lock* m_lock;
    ProfilingAllocator* m_entries[INLINE_CAPACITY] = {};
    size_t m_count = 0;
};

// Created on first use, destroyed at exit.
AllocatorRegistry& GetAllocatorRegistry();
} // namespace Varn
