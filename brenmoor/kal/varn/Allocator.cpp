#include "varn/Allocator.h"

#include <cstdlib>
#include <new>

#include "varn/AllocatorPosix.h"
#include "varn/GlobalAllocator.h"
#include "varn/ProfilingAllocator.h"

namespace Varn
{
const char* const ALLOCTYPE_GENERAL = "KAL general alloc";

namespace
{
// The allocator's own objects come from the system heap, never from operator
// new: they are made by the first operator new of the process.
template <class T, class... Args>
T* CreateOnSystemHeap(const Args&... args)
{
    void* memory = AllocatorPosix().Allocate(sizeof(T));
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(args...);
}
} // namespace

AllocatorCore* AllocatorCore::Instance()
{
    // Never destroyed: destructors that run at exit may still free memory.
    static AllocatorCore* const instance = []()
    {
        AllocatorCore* core = CreateOnSystemHeap<AllocatorCore>();
        if (core == nullptr)
            std::abort();
        return core;
    }();
    return instance;
}

#if VARN_CORE_ON_SYSTEM_HEAP
// Under AddressSanitizer the default allocator hands every request to the
// system heap, so the sanitizer sees each engine string and container block
// on its own and reports overflows inside them. The pooled allocators stay
// available (and tested) through GetGlobalAllocator.
void* AllocatorCore::Allocate(size_t size, size_t /*alignment*/, const AllocationInfo* /*info*/)
{
    if (size == 0)
        return nullptr;
    return AllocatorPosix().Allocate(size);
}

void AllocatorCore::Deallocate(void* pointer)
{
    AllocatorPosix().Deallocate(pointer);
}

bool AllocatorCore::Owns(const void* /*pointer*/) const
{
    return true;
}
#else
void* AllocatorCore::Allocate(size_t size, size_t /*alignment*/, const AllocationInfo* /*info*/)
{
    if (size == 0)
        return nullptr;
    return GetGlobalAllocator()->Allocate(size);
}

void AllocatorCore::Deallocate(void* pointer)
{
    GetGlobalAllocator()->Deallocate(pointer);
}

bool AllocatorCore::Owns(const void* pointer) const
{
    return GetGlobalAllocator()->Owns(pointer);
}
#endif

GlobalAllocator* CreateGlobalAllocator()
{
    return CreateOnSystemHeap<GlobalAllocator>("global_allocator");
}

GlobalAllocator* GetGlobalAllocator()
{
    // Never destroyed, like the allocator core.
    static GlobalAllocator* const allocator = []()
    {
        GlobalAllocator* created = CreateGlobalAllocator();
        if (created == nullptr)
            std::abort();
        return created;
    }();
    return allocator;
}

void* DefaultAllocate(size_t size)
{
    AllocatorCore::Instance();
    if (size == 0)
        return nullptr;
    return GetGlobalAllocator()->Allocate(size);
}

void DefaultDeallocate(void* pointer)
{
    GetGlobalAllocator()->Deallocate(pointer);
}

AllocatorRegistry& GetAllocatorRegistry()
{
    static AllocatorRegistry registry;
    return registry;
}
} // namespace Varn
