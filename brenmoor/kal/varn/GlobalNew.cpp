// The program's global allocation functions: every operator new and delete of
// the process, the libraries' included, draws from the engine allocator.
// Sanitizer builds keep their own (VARN_REPLACE_GLOBAL_NEW off).
#if defined(VARN_REPLACE_GLOBAL_NEW)

#include <cstddef>
#include <cstdlib>
#include <new>

#include "varn/Allocator.h"

namespace
{
constexpr std::size_t POOL_ALIGNMENT = 16;

// Compiled code takes a throwing operator new to return memory, so a failure
// goes through the new handler and ends in std::bad_alloc. Size 0 still needs
// a unique address: it gets the smallest block.
void* AllocateOrThrow(std::size_t size)
{
    const std::size_t request = size != 0 ? size : 1;
    for (;;)
    {
        if (void* block = Varn::DefaultAllocate(request))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateNoThrow(std::size_t size) noexcept
{
    try
    {
        return AllocateOrThrow(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

// The pools give 16-byte alignment; stricter requests get system memory of
// their own alignment.
void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (align <= POOL_ALIGNMENT)
        return AllocateOrThrow(size);
    const std::size_t request = size != 0 ? size : 1;
    for (;;)
    {
        void* block = nullptr;
        if (posix_memalign(&block, align, request) == 0)
            return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateAlignedNoThrow(std::size_t size, std::align_val_t alignment) noexcept
{
    try
    {
        return AllocateAlignedOrThrow(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

void DeallocateAligned(void* pointer, std::align_val_t alignment) noexcept
{
    if (static_cast<std::size_t>(alignment) <= POOL_ALIGNMENT)
        Varn::DefaultDeallocate(pointer);
    else
        std::free(pointer);
}
} // namespace

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAlignedNoThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAlignedNoThrow(size, alignment);
}

void operator delete(void* pointer) noexcept
{
    Varn::DefaultDeallocate(pointer);
}
void operator delete[](void* pointer) noexcept
{
    Varn::DefaultDeallocate(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    Varn::DefaultDeallocate(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    Varn::DefaultDeallocate(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    Varn::DefaultDeallocate(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    Varn::DefaultDeallocate(pointer);
}
void operator delete(void* pointer, std::align_val_t alignment) noexcept
{
    DeallocateAligned(pointer, alignment);
}
void operator delete[](void* pointer, std::align_val_t alignment) noexcept
{
    DeallocateAligned(pointer, alignment);
}
void operator delete(void* pointer, std::size_t, std::align_val_t alignment) noexcept
{
    DeallocateAligned(pointer, alignment);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t alignment) noexcept
{
    DeallocateAligned(pointer, alignment);
}
void operator delete(void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    DeallocateAligned(pointer, alignment);
}
void operator delete[](void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    DeallocateAligned(pointer, alignment);
}

#endif
