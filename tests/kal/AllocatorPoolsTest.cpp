// Bitmap and block pools, the thread arenas and the standard-library adapters.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "varn/Allocator.h"
#include "varn/AllocatorPosix.h"
#include "varn/BitmapPool.h"
#include "varn/BlockPool.h"
#include "varn/LinearAllocator.h"
#include "varn/ProfilingAllocator.h"
#include "varn/StlAllocator.h"
#include "varn/WrappedAllocator.h"

namespace
{
using Varn::AllocatorCore;
using Varn::BitmapPool;
using Varn::BlockPool;
using Varn::ThreadLinearAllocator;

// A system-heap allocator that records what goes through it. Single-threaded.
class CountingAllocator : public Varn::Allocator
{
public:
    void* Allocate(size_t size, size_t = 16, const Varn::AllocationInfo* = nullptr) override
    {
        requests.push_back(size);
        if (fail)
            return nullptr;
        void* p = nullptr;
        if (posix_memalign(&p, 16, size) != 0)
            return nullptr;
        live[p] = size;
        return p;
    }
    void Deallocate(void* p) override
    {
        if (p == nullptr)
            return;
        EXPECT_EQ(live.erase(p), 1u) << "freed a block that this allocator does not hold";
        std::free(p);
    }
    bool Owns(const void* p) const override { return live.count(const_cast<void*>(p)) != 0; }

    std::unordered_map<void*, size_t> live;
    std::vector<size_t> requests;
    bool fail = false;
};

// Bitmap pools of several sizes around the 64-block words of the bitmap.
class BitmapPoolTest : public testing::TestWithParam<size_t>
{
};

TEST_P(BitmapPoolTest, ServesEveryBlockOnceThenNull)
{
    const size_t count = GetParam();
    const size_t blockSize = 24;
    const size_t bitmapBytes = BitmapPool::GetBitmapBytes(count);
    EXPECT_EQ(bitmapBytes, (count / 64 + 1) * 8);
    std::vector<unsigned char> buffer(bitmapBytes + blockSize * count, 0xAB);
    BitmapPool pool;
    pool.Init(buffer.data(), blockSize, count, bitmapBytes);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0; }));

    unsigned char* first = buffer.data() + bitmapBytes;
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i)
    {
        void* p = pool.Allocate();
        ASSERT_EQ(p, first + i * blockSize) << i;
        EXPECT_TRUE(pool.Owns(p));
        blocks.push_back(p);
    }
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_FALSE(pool.Owns(first + count * blockSize));
    EXPECT_FALSE(pool.Owns(first - 1));

    // A freed block is the next one handed out, wherever it lies.
    for (size_t index : {count - 1, count / 2, size_t(0)})
    {
        pool.Free(blocks[index]);
        EXPECT_EQ(pool.Allocate(), blocks[index]) << index;
        EXPECT_EQ(pool.Allocate(), nullptr);
    }
    // The lowest free block goes first.
    if (count >= 3)
    {
        pool.Free(blocks[2]);
        pool.Free(blocks[0]);
        EXPECT_EQ(pool.Allocate(), blocks[0]);
        EXPECT_EQ(pool.Allocate(), blocks[2]);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, BitmapPoolTest, testing::Values(1, 63, 64, 65, 100, 128, 200));

TEST(BlockPoolTest, PagesComeAndGoWithTheirBlocks)
{
    CountingAllocator buffers;
    CountingAllocator nodes;
    {
        BlockPool pool(48, 4, &buffers, &nodes);
        std::vector<void*> blocks;
        for (int i = 0; i < 4; ++i)
            blocks.push_back(pool.Allocate());
        EXPECT_EQ(pool.GetPageCount(), 1u);
        ASSERT_EQ(buffers.requests.size(), 1u);
        EXPECT_EQ(buffers.requests[0], 48u * 4 + 8) << "blocks plus a one-word bitmap";
        EXPECT_EQ(nodes.live.size(), 1u);

        // The fifth block needs a second page at the tail.
        blocks.push_back(pool.Allocate());
        EXPECT_EQ(pool.GetPageCount(), 2u);
        EXPECT_EQ(buffers.live.size(), 2u);

        // Freeing the second page's only block releases the page.
        EXPECT_TRUE(pool.Free(blocks[4]));
        EXPECT_EQ(pool.GetPageCount(), 1u);
        EXPECT_EQ(buffers.live.size(), 1u);
        EXPECT_EQ(nodes.live.size(), 1u);

        // A free slot in the first page is used before a page is made.
        EXPECT_TRUE(pool.Free(blocks[1]));
        EXPECT_EQ(pool.Allocate(), blocks[1]);
        EXPECT_EQ(pool.GetPageCount(), 1u);

        // Emptying the pool releases the last page; the next request makes one.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(pool.Free(blocks[i]));
        EXPECT_EQ(pool.GetPageCount(), 0u);
        EXPECT_TRUE(buffers.live.empty());
        EXPECT_TRUE(nodes.live.empty());
        void* again = pool.Allocate();
        EXPECT_NE(again, nullptr);
        EXPECT_EQ(pool.GetPageCount(), 1u);

        int local = 0;
        EXPECT_FALSE(pool.Free(&local));
        EXPECT_EQ(pool.GetPageCount(), 1u);
        // Destroyed with a block in use.
    }
    EXPECT_TRUE(buffers.live.empty());
    EXPECT_TRUE(nodes.live.empty());
}

TEST(BlockPoolTest, BitmapGrowsWithTheBlocksPerPage)
{
    CountingAllocator buffers;
    BlockPool pool(16, 512, &buffers, &buffers);
    void* block = pool.Allocate();
    ASSERT_NE(block, nullptr);
    EXPECT_NE(std::find(buffers.requests.begin(), buffers.requests.end(), 16u * 512 + 72),
              buffers.requests.end());
    EXPECT_TRUE(pool.Free(block));
}

TEST(BlockPoolTest, NoMemoryGivesNullAndLeavesNoPage)
{
    CountingAllocator buffers;
    CountingAllocator nodes;
    BlockPool pool(32, 8, &buffers, &nodes);
    buffers.fail = true;
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetPageCount(), 0u);
    EXPECT_TRUE(nodes.live.empty()) << "the node went back";
    buffers.fail = false;
    nodes.fail = true;
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_TRUE(buffers.live.empty());
}

TEST(BlockPoolTest, DefaultsToTheAllocatorCore)
{
    BlockPool pool(40, 512);
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i)
    {
        void* p = pool.Allocate();
        ASSERT_NE(p, nullptr);
        std::memset(p, i & 0xFF, 40);
        blocks.push_back(p);
    }
    EXPECT_EQ(pool.GetPageCount(), 2u);
    for (void* p : blocks)
        EXPECT_TRUE(pool.Free(p));
    EXPECT_EQ(pool.GetPageCount(), 0u);
}

// Fresh arenas against the room rule: a request fits only while the room left
// after it is at least the request again, and the position advances anyway.
TEST(LinearAllocatorTest, RoomRuleAndPosition)
{
    struct Step
    {
        size_t size;
        bool fits;
        size_t positionAfter;
    };
    const std::vector<std::vector<Step>> runs = {
        {{262144, true, 262144}},
        {{262145, false, 262145}, {131071, true, 393216}},
        {{262145, false, 262145}, {131072, false, 393217}},
        {{1, true, 1},
         {262143, true, 262144},
         {131072, true, 393216},
         {65536, true, 458752},
         {65537, false, 524289},
         {1, false, 524290}},
        {{0, true, 0}, {600000, false, 600000}, {1, false, 600001}},
    };
    for (size_t run = 0; run < runs.size(); ++run)
    {
        ThreadLinearAllocator arena(*AllocatorCore::Instance());
        ASSERT_NE(arena.GetStart(), nullptr);
        EXPECT_EQ(arena.GetCapacity(), 524288u);
        for (const Step& step : runs[run])
        {
            const size_t before = arena.GetPosition();
            void* p = arena.Allocate(step.size);
            if (step.fits)
            {
                EXPECT_EQ(p, arena.GetStart() + before) << "run " << run << " size " << step.size;
                std::memset(p, 0x11, step.size);
            }
            else
            {
                EXPECT_EQ(p, nullptr) << "run " << run << " size " << step.size;
            }
            EXPECT_EQ(arena.GetPosition(), step.positionAfter) << "run " << run << " size " << step.size;
        }
        arena.Deallocate(arena.GetStart());
        arena.Reset();
        EXPECT_EQ(arena.GetPosition(), 0u);
        EXPECT_EQ(arena.Allocate(16), arena.GetStart());
    }
}

TEST(LinearAllocatorTest, ArenaWithoutBufferRefusesEverything)
{
    class FailingCore : public AllocatorCore
    {
    public:
        void* Allocate(size_t, size_t = 16, const Varn::AllocationInfo* = nullptr) override
        {
            return nullptr;
        }
    };
    Varn::LinearAllocator<0, FailingCore, 0> arena{FailingCore()};
    EXPECT_EQ(arena.GetCapacity(), 0u);
    EXPECT_EQ(arena.Allocate(1), nullptr);
    EXPECT_EQ(arena.Allocate(0), nullptr);
}

TEST(LinearAllocatorTest, EachThreadHasItsOwnArena)
{
    ThreadLinearAllocator* mine = Varn::GetThreadLinearAllocator();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(Varn::GetThreadLinearAllocator(), mine);
    ThreadLinearAllocator* other = nullptr;
    void* otherBlock = nullptr;
    std::thread(
        [&]()
        {
            other = Varn::GetThreadLinearAllocator();
            otherBlock = other->Allocate(64);
            other->Reset();
        })
        .join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
    EXPECT_NE(otherBlock, nullptr);
    void* block = mine->Allocate(100);
    EXPECT_EQ(block, mine->GetStart() + mine->GetPosition() - 100);
    mine->Reset();
}

TEST(LinearAllocatorTest, ArenaGoesAwayWithItsThread)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's heap is not in malloc's statistics";
#else
    // Every 512 KiB buffer is mapped on its own, so the heap statistics show
    // a buffer that was not given back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    auto heapBytes = []()
    {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    std::thread([]() { Varn::GetThreadLinearAllocator(); }).join();
    const size_t before = heapBytes();
    for (int i = 0; i < 16; ++i)
    {
        std::thread(
            []()
            {
                ThreadLinearAllocator* arena = Varn::GetThreadLinearAllocator();
                ASSERT_NE(arena, nullptr);
                std::memset(arena->Allocate(1000), 1, 1000);
            })
            .join();
    }
    const size_t after = heapBytes();
    EXPECT_LT(after, before + 2 * 524288) << "16 arenas would leave 8 MiB behind";
#endif
}

// Records the allocation info of each request.
class RecordingCore : public AllocatorCore
{
public:
    void* Allocate(size_t size, size_t alignment = 16, const Varn::AllocationInfo* info = nullptr) override
    {
        if (info != nullptr)
            infos.push_back(*info);
        return AllocatorCore::Allocate(size, alignment, info);
    }
    std::vector<Varn::AllocationInfo> infos;
};

TEST(StlAllocatorTest, PassesCategoryAndElementType)
{
    EXPECT_STREQ(Varn::ALLOCTYPE_GENERAL, "KAL general alloc");
    struct FutureRecord
    {
        int64_t value[3];
    };
    RecordingCore core;
    using Alloc = Varn::StlAllocator<FutureRecord, Varn::ALLOCTYPE_GENERAL>;
    std::vector<FutureRecord, Alloc> records{Alloc(&core)};
    records.resize(10);
    ASSERT_FALSE(core.infos.empty());
    const Varn::AllocationInfo& info = core.infos.front();
    EXPECT_EQ(info.category, Varn::ALLOCTYPE_GENERAL);
    ASSERT_NE(info.where, nullptr);
    EXPECT_NE(std::string(info.where).find("FutureRecord"), std::string::npos) << info.where;
    EXPECT_EQ(info.line, 0);

    // Rebound copies keep the allocator core.
    Varn::StlAllocator<char, Varn::ALLOCTYPE_GENERAL> rebound(records.get_allocator());
    EXPECT_EQ(rebound.GetCore(), &core);
    EXPECT_TRUE(rebound == records.get_allocator());
    using IntAlloc = Varn::StlAllocator<int, Varn::ALLOCTYPE_GENERAL>;
    EXPECT_EQ(IntAlloc().GetCore(), AllocatorCore::Instance());
}

TEST(StlAllocatorTest, WrapperUsesItsAllocatorByValue)
{
    CountingAllocator counting;
    using Alloc = Varn::StlAllocatorWrapper<int, Varn::WrappedAllocator>;
    {
        std::vector<int, Alloc> values{Alloc(Varn::WrappedAllocator(counting))};
        for (int i = 0; i < 100; ++i)
            values.push_back(i);
        EXPECT_EQ(values[99], 99);
        EXPECT_EQ(counting.live.size(), 1u);
        EXPECT_FALSE(counting.requests.empty());
        EXPECT_TRUE(values.get_allocator() == Alloc(Varn::WrappedAllocator(counting)));
        EXPECT_FALSE(values.get_allocator() == Alloc(Varn::WrappedAllocator(*AllocatorCore::Instance())));
    }
    EXPECT_TRUE(counting.live.empty());

    // Over the system heap, as the failed-check path uses it.
    std::basic_string<char, std::char_traits<char>, Varn::StlAllocatorWrapper<char, Varn::AllocatorPosix>>
        text;
    text.assign(200, 'x');
    text += " frame";
    EXPECT_EQ(text.size(), 206u);

    counting.fail = true;
    std::vector<int, Alloc> failing{Alloc(Varn::WrappedAllocator(counting))};
    EXPECT_THROW(failing.push_back(1), std::bad_alloc);
}

TEST(StlAllocatorTest, ProxyUsesItsCore)
{
    RecordingCore core;
    std::vector<int, Varn::StlAllocatorProxy<int>> values{Varn::StlAllocatorProxy<int>(&core)};
    values.resize(5);
    EXPECT_EQ(values.get_allocator().GetCore(), &core);
    EXPECT_EQ(Varn::StlAllocatorProxy<long>().GetCore(), AllocatorCore::Instance());
}

TEST(AllocatorRegistryTest, StaysEmpty)
{
    EXPECT_EQ(&Varn::GetAllocatorRegistry(), &Varn::GetAllocatorRegistry());
    EXPECT_EQ(Varn::GetAllocatorRegistry().GetCount(), 0u);
    int visited = 0;
    Varn::GetAllocatorRegistry().ForEach([&](Varn::ProfilingAllocator&) { ++visited; });
    EXPECT_EQ(visited, 0);
}
} // namespace
