#pragma once
// A bump arena for temporary records, one per thread.
//
// Allocation advances the position by the request even when it fails, and the
// skipped bytes stay skipped until Reset. A request succeeds only while the
// room left after it is at least the request again, so an arena hands out at
// most half of what is left in one step. Its users (vectors of temporary
// records) test for null and reset the whole arena when they are done.
#include <cstddef>
#include <cstdint>

#include "varn/Allocator.h"

namespace Varn
{
// The numeric parameters name the arena's variant; they change nothing.
template <size_t Variant, class ParentAllocator, size_t Flags>
class LinearAllocator
{
public:
    static constexpr size_t CAPACITY = 0x80000;

    // Takes its buffer from the parent. Without a buffer the arena has no
    // room and every request fails.
    explicit LinearAllocator(const ParentAllocator& parent)
        : m_parent(parent), m_current(nullptr), m_start(nullptr), m_capacity(CAPACITY)
    {
        m_start = static_cast<char*>(m_parent.Allocate(CAPACITY));
        m_current = m_start;
        if (m_start == nullptr)
            m_capacity = 0;
    }

    LinearAllocator(const LinearAllocator&) = delete;
    LinearAllocator& operator=(const LinearAllocator&) = delete;

    ~LinearAllocator()
    {
        if (m_start != nullptr)
            m_parent.Deallocate(m_start);
    }

    void* Allocate(size_t size)
    {
        // Integer arithmetic: the position may run past the buffer's end.
        const uintptr_t old = reinterpret_cast<uintptr_t>(m_current);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_start) + m_capacity;
        m_current = reinterpret_cast<char*>(old + size);
        const intptr_t room = static_cast<intptr_t>(end - (old + size));
        if (room >= static_cast<intptr_t>(size))
            return reinterpret_cast<void*>(old);
        return nullptr;
    }

    // Blocks are given back all at once by Reset.
    void Deallocate(void* /*pointer*/) {}

    void Reset() { m_current = m_start; }

    // Bytes from the buffer start to the current position.
    size_t GetPosition() const
    {
        return reinterpret_cast<uintptr_t>(m_current) - reinterpret_cast<uintptr_t>(m_start);
    }
    char* GetStart() const { return m_start; }
    size_t GetCapacity() const { return m_capacity; }

private:
    ParentAllocator m_parent;
    char* m_current;
    char* m_start;
    size_t m_capacity;
};

using ThreadLinearAllocator = LinearAllocator<0, AllocatorCore, 0>;

// The calling thread's arena, made on its first use (null only when its
// object cannot be allocated). Released when the thread ends.
ThreadLinearAllocator* GetThreadLinearAllocator();
} // namespace Varn
