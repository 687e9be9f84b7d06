#pragma once
// An allocator core of the tests' own: it forwards to the default core
// (unless told to fail) and records what passes through it, so a test can
// see which allocator an object uses and that every block goes back where it
// came from.
#include <gtest/gtest.h>

#include <set>

#include "varn/Allocator.h"

namespace VarnTest
{
class CountingCore : public Varn::AllocatorCore
{
public:
    void* Allocate(size_t size, size_t alignment = 16, const Varn::AllocationInfo* info = nullptr) override
    {
        ++allocations;
        if (failing)
            return nullptr;
        void* pointer = AllocatorCore::Allocate(size, alignment, info);
        live.insert(pointer);
        return pointer;
    }
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        ++deallocations;
        EXPECT_EQ(1u, live.erase(pointer)) << "block freed to a core that did not hand it out";
        AllocatorCore::Deallocate(pointer);
    }

    bool failing = false;
    int allocations = 0;
    int deallocations = 0;
    std::set<void*> live;
};
} // namespace VarnTest
