#pragma once
// Named allocators with a statistics operation, and the registry that the
// statistics overlays read.
#include <cstddef>
#include <cstdint>
#include <mutex>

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
// this engine, so it stays empty; readers hold its mutex.
class AllocatorRegistry
{
public:
    static constexpr size_t INLINE_CAPACITY = 16;

    size_t GetCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

    template <class Function>
    void ForEach(Function&& function) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < m_count; ++i)
            function(*m_entries[i]);
    }

private:
    mutable std::mutex m_mutex;
    ProfilingAllocator* m_entries[INLINE_CAPACITY] = {};
    size_t m_count = 0;
};

// Created on first use, destroyed at exit.
AllocatorRegistry& GetAllocatorRegistry();
} // namespace Varn
