#include "varn/LinearAllocator.h"

#include <boost/thread/tss.hpp>
#include <new>

namespace Varn
{
namespace
{
// The arena object came from the default allocator and goes back there; its
// destructor returns the buffer through the parent.
void DestroyArena(ThreadLinearAllocator* arena)
{
    if (arena == nullptr)
        return;
    arena->~ThreadLinearAllocator();
    AllocatorCore::Instance()->Deallocate(arena);
}
} // namespace

ThreadLinearAllocator* GetThreadLinearAllocator()
{
    static boost::thread_specific_ptr<ThreadLinearAllocator> arenas(&DestroyArena);
    ThreadLinearAllocator* arena = arenas.get();
    if (arena == nullptr)
    {
        AllocatorCore* core = AllocatorCore::Instance();
        void* memory = core->Allocate(sizeof(ThreadLinearAllocator));
        if (memory == nullptr)
            return nullptr;
        arena = new (memory) ThreadLinearAllocator(*core);
        arenas.reset(arena);
    }
    return arena;
}
} // namespace Varn
