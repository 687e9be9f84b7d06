#pragma once
// A reference to another engine allocator, usable by value inside composed
// allocators. Manager allocators reach the default allocator through it.
#include <cstddef>

#include "varn/Allocator.h"

namespace Varn
{
class WrappedAllocator
{
public:
    // Refers to the default allocator.
    WrappedAllocator() : m_allocator(AllocatorCore::Instance()) {}
    explicit WrappedAllocator(Allocator& allocator) : m_allocator(&allocator) {}

    void* Allocate(size_t size, size_t alignment = 16, const AllocationInfo* info = nullptr) const
    {
        return m_allocator->Allocate(size, alignment, info);
    }

    // The wrapped allocator takes every pointer handed to it.
    bool Deallocate(void* pointer) const
    {
        m_allocator->Deallocate(pointer);
        return true;
    }

    bool Owns(const void* pointer) const { return m_allocator->Owns(pointer); }

    Allocator& GetAllocator() const { return *m_allocator; }

    bool operator==(const WrappedAllocator& other) const { return m_allocator == other.m_allocator; }
    bool operator!=(const WrappedAllocator& other) const { return m_allocator != other.m_allocator; }

private:
    Allocator* m_allocator;
};
} // namespace Varn
