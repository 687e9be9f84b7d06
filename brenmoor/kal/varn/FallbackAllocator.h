#pragma once
// Tries the primary allocator, then the fallback. A block goes back to the
// primary when the primary takes it, otherwise to the fallback.
#include <cstddef>

#include "varn/Allocator.h"

namespace Varn
{
template <class Primary, class Fallback>
class FallbackAllocator
{
public:
    // Both parts are built from the same arguments (none, or the base
    // allocator that they draw from).
    template <class... Args>
    explicit FallbackAllocator(const Args&... args) : m_primary(args...), m_fallback(args...)
    {
    }

    FallbackAllocator(const FallbackAllocator&) = delete;
    FallbackAllocator& operator=(const FallbackAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment = 16, const AllocationInfo* info = nullptr)
    {
        if (void* block = m_primary.Allocate(size, alignment, info))
            return block;
        return m_fallback.Allocate(size, alignment, info);
    }

    bool Deallocate(void* pointer)
    {
        if (pointer == nullptr)
            return true;
        if (m_primary.Deallocate(pointer))
            return true;
        return m_fallback.Deallocate(pointer);
    }

    bool Owns(const void* pointer) const { return m_primary.Owns(pointer) || m_fallback.Owns(pointer); }

    Primary& GetPrimary() { return m_primary; }
    const Primary& GetPrimary() const { return m_primary; }
    Fallback& GetFallback() { return m_fallback; }
    const Fallback& GetFallback() const { return m_fallback; }

private:
    Primary m_primary;
    Fallback m_fallback;
};
} // namespace Varn
