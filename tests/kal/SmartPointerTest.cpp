// Reference counting and the owning pointers.
#include <gtest/gtest.h>

#include "support/CountingCore.h"

#include <atomic>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"

namespace
{
using Varn::AllocatorCore;

using VarnTest::CountingCore;

struct Tracked : Varn::RefCounter
{
    explicit Tracked(std::atomic<int>* destroyed = nullptr, int value = 0)
        : destroyed(destroyed), value(value)
    {
        ++constructed;
    }
    ~Tracked() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }
    std::atomic<int>* destroyed;
    int value;
    static int constructed;
};
int Tracked::constructed = 0;

// A class whose second base does not start at the object's address.
struct Padding
{
    virtual ~Padding() = default;
    char bytes[40] = {};
};
struct SecondBase
{
    virtual ~SecondBase() = default;
    int marker = 7;
};
struct Combined : Padding, SecondBase
{
    explicit Combined(int* destroyed) : destroyed(destroyed) {}
    ~Combined() override { ++*destroyed; }
    int* destroyed;
};

TEST(RefCounterTest, StartsAtZeroAndCopiesStartAfresh)
{
    std::atomic<int> destroyed{0};
    Tracked original(&destroyed);
    EXPECT_EQ(0, original.GetRefCount());
    {
        Varn::IntrusivePtr<Tracked> owner(new Tracked(&destroyed, 5));
        Tracked copy(*owner);
        EXPECT_EQ(1, owner->GetRefCount());
        EXPECT_EQ(0, copy.GetRefCount());
        EXPECT_EQ(5, copy.value);

        *owner = original; // contents only: the owners of *owner stay
        EXPECT_EQ(1, owner->GetRefCount());
    }
    EXPECT_EQ(2, destroyed.load());
}

TEST(IntrusivePtrTest, ObjectDiesOnceWhenTheLastOfTwoOwnersLetsGo)
{
    std::atomic<int> destroyed{0};
    Tracked* object = new Tracked(&destroyed);
    Varn::IntrusivePtr<Tracked> first(object);
    Varn::IntrusivePtr<Tracked> second = first;
    EXPECT_EQ(2, object->GetRefCount());
    EXPECT_TRUE(first == second);

    first.ResetToNull();
    EXPECT_EQ(nullptr, first.get());
    EXPECT_FALSE(first);
    EXPECT_EQ(0, destroyed.load());
    EXPECT_EQ(1, object->GetRefCount());

    first.ResetToNull(); // releasing null does nothing
    second = second;     // self-assignment keeps the object
    EXPECT_EQ(1, object->GetRefCount());

    second.ResetToNull();
    EXPECT_EQ(1, destroyed.load());
}

TEST(IntrusivePtrTest, MovesAndAssignmentsKeepTheCountsRight)
{
    std::atomic<int> destroyedA{0};
    std::atomic<int> destroyedB{0};
    Varn::IntrusivePtr<Tracked> a(new Tracked(&destroyedA));
    Varn::IntrusivePtr<Tracked> b(new Tracked(&destroyedB));

    Varn::IntrusivePtr<Tracked> moved(std::move(a));
    EXPECT_EQ(nullptr, a.get());
    EXPECT_EQ(1, moved->GetRefCount());

    moved = b; // the old object is released by the assignment
    EXPECT_EQ(1, destroyedA.load());
    EXPECT_EQ(2, b->GetRefCount());

    Varn::IntrusivePtr<Varn::RefCounter> base = moved; // to a base class
    EXPECT_EQ(3, b->GetRefCount());
    moved = std::move(moved);
    b.ResetToNull();
    moved = nullptr;
    EXPECT_EQ(0, destroyedB.load());
    base.ResetToNull();
    EXPECT_EQ(1, destroyedB.load());
}

TEST(IntrusivePtrTest, CopiesAndReleasesOnManyThreadsDestroyOnce)
{
    std::atomic<int> destroyed{0};
    Varn::IntrusivePtr<Tracked> shared(new Tracked(&destroyed));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 20000; ++i)
                {
                    Varn::IntrusivePtr<Tracked> copy = shared;
                    Varn::IntrusivePtr<Tracked> another(copy.get());
                    another = copy;
                }
            });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, shared->GetRefCount());
    EXPECT_EQ(0, destroyed.load());

    shared.ResetToNull();
    EXPECT_EQ(1, destroyed.load());
}

TEST(IntrusivePtrTest, LastOwnersReleasingTogetherDestroyOnce)
{
    constexpr int ROUNDS = 300;
    constexpr int OWNERS = 4;
    std::atomic<int> destroyed{0};
    for (int round = 0; round < ROUNDS; ++round)
    {
        std::vector<Varn::IntrusivePtr<Tracked>> owners(OWNERS,
                                                        Varn::IntrusivePtr<Tracked>(new Tracked(&destroyed)));
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (auto& owner : owners)
            threads.emplace_back(
                [&owner, &ready]
                {
                    ready.fetch_add(1);
                    while (ready.load() < OWNERS)
                    {
                    }
                    owner.ResetToNull();
                });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(round + 1, destroyed.load());
    }
}

TEST(SharedPtrTest, CountsFollowCopiesAndResets)
{
    std::atomic<int> destroyed{0};
    Varn::SharedPtr<Tracked> first = Varn::MakeShared<Tracked>(&destroyed, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(3, first->value);
    EXPECT_EQ(1, first.UseCount());
    EXPECT_EQ(AllocatorCore::Instance(), first.GetCore());

    Varn::SharedPtr<Tracked> second = first;
    EXPECT_EQ(2, first.UseCount());
    first.CopyAssign(first);
    second = second;
    EXPECT_EQ(2, first.UseCount());

    first.Reset();
    EXPECT_FALSE(first);
    EXPECT_EQ(0, first.UseCount());
    first.Reset(); // null: nothing
    EXPECT_EQ(1, second.UseCount());
    EXPECT_EQ(0, destroyed.load());

    second.CopyAssign(second); // last owner assigned to itself keeps the object
    EXPECT_EQ(0, destroyed.load());
    second.CopyAssign(first);
    EXPECT_EQ(1, destroyed.load());
}

TEST(SharedPtrTest, ObjectGoesBackToTheCoreItCameFrom)
{
    CountingCore core;
    int destroyed = 0;
    {
        void* memory = core.Allocate(sizeof(Combined));
        Varn::SharedPtr<Combined> owner(::new (memory) Combined(&destroyed), &core);
        Varn::SharedPtr<SecondBase> base = owner;
        EXPECT_EQ(&core, base.GetCore());
        owner.Reset();
        EXPECT_EQ(7, base->marker);
        EXPECT_EQ(0, core.deallocations);
    }
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(1, core.deallocations);
    EXPECT_TRUE(core.live.empty());
}

TEST(UniquePtrTest, DefaultHoldsTheDefaultCoreAndNothing)
{
    Varn::UniquePtr<Tracked> empty;
    EXPECT_EQ(nullptr, empty.get());
    EXPECT_EQ(AllocatorCore::Instance(), empty.get_deleter().GetCore());
}

TEST(UniquePtrTest, CoreWithoutMemoryGivesCoreAndNullWithoutConstructing)
{
    CountingCore core;
    core.failing = true;
    const int constructedBefore = Tracked::constructed;
    {
        Varn::UniquePtr<Tracked> result = Varn::MakeUnique<Tracked>(&core, nullptr, 1);
        EXPECT_EQ(nullptr, result.get());
        EXPECT_EQ(&core, result.get_deleter().GetCore());
        EXPECT_EQ(1, core.allocations);
    }
    EXPECT_EQ(constructedBefore, Tracked::constructed);
    EXPECT_EQ(0, core.deallocations);
}

TEST(UniquePtrTest, ObjectReturnsToItsNamedCoreOnDestructionAndOnAssignmentOver)
{
    CountingCore coreA;
    CountingCore coreB;
    std::atomic<int> destroyed{0};
    {
        Varn::UniquePtr<Tracked> a = Varn::MakeUnique<Tracked>(&coreA, &destroyed, 1);
        Varn::UniquePtr<Tracked> b = Varn::MakeUnique<Tracked>(&coreB, &destroyed, 2);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(1, coreA.allocations);
        EXPECT_EQ(0, a->GetRefCount());

        a = std::move(a); // onto itself: nothing happens
        EXPECT_EQ(0, destroyed.load());
        EXPECT_EQ(1, a->value);

        a = std::move(b);
        EXPECT_EQ(1, destroyed.load());
        EXPECT_EQ(1, coreA.deallocations);
        EXPECT_EQ(nullptr, b.get());
        EXPECT_EQ(2, a->value);
        EXPECT_EQ(&coreB, a.get_deleter().GetCore());
        EXPECT_EQ(0, coreB.deallocations);
    }
    EXPECT_EQ(2, destroyed.load());
    EXPECT_EQ(1, coreB.deallocations);
    EXPECT_TRUE(coreA.live.empty());
    EXPECT_TRUE(coreB.live.empty());
}

TEST(UniquePtrTest, FreesTheCompleteObjectThroughABasePointer)
{
    CountingCore core;
    int destroyed = 0;
    {
        Varn::UniquePtr<SecondBase> base = Varn::MakeUnique<Combined>(&core, &destroyed);
        EXPECT_NE(static_cast<void*>(base.get()), *core.live.begin()) << "the base must sit at an offset";
        EXPECT_EQ(7, base->marker);
    }
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(1, core.deallocations);
    EXPECT_TRUE(core.live.empty());
}

TEST(UniquePtrTest, ArgumentsArePassedOnByReference)
{
    struct Holder
    {
        explicit Holder(int& target) : target(target) {}
        int& target;
    };
    int value = 1;
    Varn::UniquePtr<Holder> holder = Varn::MakeUnique<Holder>(value);
    ASSERT_TRUE(holder);
    holder->target = 9;
    EXPECT_EQ(9, value);
    EXPECT_EQ(AllocatorCore::Instance(), holder.get_deleter().GetCore());
}
} // namespace
