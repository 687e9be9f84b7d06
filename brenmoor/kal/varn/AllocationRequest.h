#pragma once
// One engine object allocated from a given allocator and built in place.
//
// The request names what is allocated (type text, source file and line) for
// whoever inspects the allocator; building the object does not depend on it.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "varn/Allocator.h"

namespace Varn
{
struct AllocationRequest
{
    AllocationRequest(AllocatorCore* allocator_, int32_t line_, const char* typeName_, const char* file_)
        : allocator(allocator_), line(line_), typeName(typeName_), file(file_)
    {
    }

    // Allocates sizeof(T) and builds T there from args. When the allocator has
    // no memory, nothing is built and the result is null.
    template <class T, class... Args>
    T* Construct(Args&&... args) const
    {
        static_assert(alignof(T) <= ALIGNMENT, "engine allocators align to 16 bytes");
        const AllocationInfo info{typeName, file, line};
        void* memory = allocator->Allocate(sizeof(T), ALIGNMENT, &info);
        if (memory == nullptr)
            return nullptr;
        // Should the constructor throw (library code inside it may), the memory goes back.
        struct Guard
        {
            AllocatorCore* allocator;
            void* memory;
            ~Guard()
            {
                if (memory != nullptr)
                    allocator->Deallocate(memory);
            }
        } guard{allocator, memory};
        T* object = ::new (memory) T(std::forward<Args>(args)...);
        guard.memory = nullptr;
        return object;
    }

    static constexpr size_t ALIGNMENT = 16;

    AllocatorCore* allocator;
    int32_t line;
    const char* typeName;
    const char* file;
};
} // namespace Varn
