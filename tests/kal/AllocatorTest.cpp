// The global allocator, the default allocator core and the manager allocators.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varn/Allocator.h"
#include "varn/AllocatorUsage.h"
#include "varn/GlobalAllocator.h"
#include "varn/PageClassMap.h"
#include "varn/PageIndex.h"

namespace
{
using Varn::AllocatorCore;
using Varn::GlobalAllocator;
using Varn::ManagerAllocator;

constexpr uint64_t GUARD = 0x0000C0FFEEC0FFEEull;

template <class Profiling>
const auto& Classes(const Profiling& allocator)
{
    return allocator.GetAllocator().GetPrimary();
}

bool IsAligned16(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

// A system-heap allocator that records what goes through it.
class CountingAllocator : public Varn::Allocator
{
public:
    // Requests of at least failFrom bytes fail.
    explicit CountingAllocator(size_t failFrom = SIZE_MAX) : m_failFrom(failFrom) {}

    void* Allocate(size_t size, size_t = 16, const Varn::AllocationInfo* = nullptr) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(size);
        if (size >= m_failFrom)
            return nullptr;
        void* p = nullptr;
        if (posix_memalign(&p, 16, size) != 0)
            return nullptr;
        m_live[p] = size;
        return p;
    }
    void Deallocate(void* p) override
    {
        if (p == nullptr)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        ASSERT_EQ(m_live.erase(p), 1u) << "freed a block that this allocator does not hold";
        std::free(p);
    }
    bool Owns(const void* p) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live.count(const_cast<void*>(p)) != 0;
    }

    size_t LiveCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live.size();
    }
    std::vector<size_t> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    size_t CountRequests(size_t size) const
    {
        auto requests = Requests();
        return static_cast<size_t>(std::count(requests.begin(), requests.end(), size));
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<void*, size_t> m_live;
    std::vector<size_t> m_requests;
    size_t m_failFrom;
};

struct GlobalAllocatorDeleter
{
    void operator()(GlobalAllocator* allocator) const
    {
        allocator->~GlobalAllocator();
        std::free(allocator);
    }
};

TEST(AllocatorCoreTest, ZeroBytesGiveNull)
{
    EXPECT_EQ(AllocatorCore::Instance()->Allocate(0), nullptr);
    EXPECT_EQ(Varn::DefaultAllocate(0), nullptr);
    // Null goes back without effect.
    AllocatorCore::Instance()->Deallocate(nullptr);
    Varn::DefaultDeallocate(nullptr);
}

TEST(AllocatorCoreTest, InstanceAndGlobalAllocatorAreSingletons)
{
    EXPECT_EQ(AllocatorCore::Instance(), AllocatorCore::Instance());
    EXPECT_TRUE(IsAligned16(AllocatorCore::Instance()));
    EXPECT_EQ(Varn::GetGlobalAllocator(), Varn::GetGlobalAllocator());
    EXPECT_STREQ(Varn::GetGlobalAllocator()->GetName(), "global_allocator");
}

TEST(AllocatorCoreTest, RequestsGoToTheirSizeClass)
{
    if (VARN_CORE_ON_SYSTEM_HEAP)
        GTEST_SKIP() << "the default allocator serves from the system heap under AddressSanitizer";
    struct Case
    {
        size_t size;
        int expectedClass; // -1: the system heap
    };
    const Case cases[] = {{1, 0},   {32, 0},  {33, 1},   {64, 1},    {65, 2},      {96, 2},  {97, 3},
                          {128, 3}, {129, 4}, {160, 4},  {161, 5},   {192, 5},     {193, 6}, {224, 6},
                          {225, 7}, {256, 7}, {257, -1}, {4096, -1}, {1 << 20, -1}};
    const auto& classes = Classes(*Varn::GetGlobalAllocator());
    for (const Case& c : cases)
    {
        void* p = AllocatorCore::Instance()->Allocate(c.size);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(classes.FindBucket(p), c.expectedClass) << "size " << c.size;
        if (c.expectedClass >= 0)
        {
            // The block lies on a block boundary of its class's page.
            const auto* page = classes.GetBucket(c.expectedClass).GetFirstPage();
            ASSERT_NE(page, nullptr);
            const char* storage = static_cast<const char*>(page->m_pool.GetStorage());
            EXPECT_EQ((static_cast<char*>(p) - storage) % (32 * (c.expectedClass + 1)), 0) << c.size;
        }
        std::memset(p, 0x5A, c.size);
        AllocatorCore::Instance()->Deallocate(p);
    }
}

TEST(GlobalAllocatorTest, ClassesHaveTheirPageGeometry)
{
    struct Case
    {
        size_t blockSize;
        size_t blocksPerPage;
    };
    const Case cases[] = {{32, 655360}, {64, 786432}, {96, 349525}, {128, 196608},
                          {160, 26214}, {192, 43690}, {224, 74898}, {256, 32768}};
    const auto& classes = Classes(*Varn::GetGlobalAllocator());
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(classes.GetBucket(i).GetBlockSize(), cases[i].blockSize) << i;
        EXPECT_EQ(classes.GetBucket(i).GetBlocksPerPage(), cases[i].blocksPerPage) << i;
    }
}

TEST(AllocatorCoreTest, EveryBlockIs16ByteAligned)
{
    std::vector<void*> blocks;
    for (size_t size = 1; size <= 1200; size += (size < 300 ? 1 : 37))
    {
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            void* p = AllocatorCore::Instance()->Allocate(size);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned16(p)) << "size " << size;
            blocks.push_back(p);
        }
    }
    for (void* p : blocks)
        AllocatorCore::Instance()->Deallocate(p);
}

TEST(AllocatorCoreTest, LastFreedBlockIsReusedFirst)
{
    if (VARN_CORE_ON_SYSTEM_HEAP)
        GTEST_SKIP() << "the default allocator serves from the system heap under AddressSanitizer";
    for (size_t size : {8u, 40u, 100u, 130u, 180u, 200u, 240u, 256u})
    {
        AllocatorCore* core = AllocatorCore::Instance();
        void* a = core->Allocate(size);
        void* b = core->Allocate(size);
        ASSERT_NE(a, b);
        core->Deallocate(a);
        core->Deallocate(b);
        EXPECT_EQ(core->Allocate(size), b) << size;
        EXPECT_EQ(core->Allocate(size), a) << size;
        core->Deallocate(a);
        core->Deallocate(b);
    }
}

TEST(AllocatorCoreTest, OwnsEverything)
{
    AllocatorCore* core = AllocatorCore::Instance();
    void* pooled = core->Allocate(48);
    void* large = core->Allocate(5000);
    void* fromMalloc = std::malloc(80);
    int local = 0;
    EXPECT_TRUE(core->Owns(pooled));
    EXPECT_TRUE(core->Owns(large));
    EXPECT_TRUE(core->Owns(fromMalloc));
    EXPECT_TRUE(core->Owns(&local));
    EXPECT_TRUE(Varn::GetGlobalAllocator()->Owns(&local));
    core->Deallocate(pooled);
    core->Deallocate(large);
    // A system-heap block that no page contains goes back to the system heap.
    core->Deallocate(fromMalloc);
}

TEST(GlobalAllocatorTest, FirstPageHandsOutBlocksInAddressOrderAndReusesLastFreed)
{
    std::unique_ptr<GlobalAllocator, GlobalAllocatorDeleter> allocator(Varn::CreateGlobalAllocator());
    ASSERT_NE(allocator, nullptr);
    ASSERT_NE(allocator.get(), Varn::GetGlobalAllocator());
    auto& classes = allocator->GetAllocator().GetPrimary();
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(classes.GetBucket(i).GetPageCount(), 0u) << "pages are made on demand";

    // Class 4 has the smallest page (4 MiB).
    auto* first = static_cast<char*>(allocator->Allocate(150));
    ASSERT_NE(first, nullptr);
    const auto& bucket = classes.GetBucket(4);
    ASSERT_EQ(bucket.GetPageCount(), 1u);
    const auto& pool = bucket.GetFirstPage()->m_pool;
    EXPECT_EQ(first, pool.GetStorage());
    EXPECT_EQ(pool.GetBlockCount(), 26214u);
    uint64_t guard = 0;
    std::memcpy(&guard, first + 8, 8);
    EXPECT_EQ(guard, GUARD);

    char* second = static_cast<char*>(allocator->Allocate(140));
    char* third = static_cast<char*>(allocator->Allocate(129));
    EXPECT_EQ(second, first + 160);
    EXPECT_EQ(third, first + 320);
    // A released block is the next one handed out, before any fresh block.
    allocator->Deallocate(second);
    EXPECT_EQ(static_cast<uint32_t>(pool.GetFreeHead()), 160u);
    EXPECT_EQ(allocator->Allocate(160), second);
    EXPECT_EQ(static_cast<uint32_t>(pool.GetFreeHead()), 0xFFFFFFFFu);
    EXPECT_EQ(allocator->Allocate(160), first + 480);
    EXPECT_EQ(pool.GetCarvedCount(), 4u);
    EXPECT_EQ(classes.GetBucket(3).GetPageCount(), 0u);
}

TEST(GlobalAllocatorTest, ExhaustedClassInstallsSecondPageAsHead)
{
    std::unique_ptr<GlobalAllocator, GlobalAllocatorDeleter> allocator(Varn::CreateGlobalAllocator());
    ASSERT_NE(allocator, nullptr);
    const auto& bucket = allocator->GetAllocator().GetPrimary().GetBucket(0);
    std::vector<void*> blocks;
    blocks.reserve(655361);
    for (size_t i = 0; i < 655360; ++i)
        blocks.push_back(allocator->Allocate(32));
    EXPECT_EQ(bucket.GetPageCount(), 1u);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), nullptr), 0);
    EXPECT_EQ(bucket.FindPage(blocks.back()), 0);

    void* extra = allocator->Allocate(32);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(bucket.GetPageCount(), 2u);
    EXPECT_EQ(bucket.FindPage(extra), 0) << "the new page is the head";
    EXPECT_EQ(bucket.FindPage(blocks.front()), 1);

    // A freed block of the old page goes back to that page's pool.
    allocator->Deallocate(blocks[1000]);
    const auto& oldPool = bucket.GetFirstPage()->m_next->m_pool;
    EXPECT_EQ(static_cast<uint32_t>(oldPool.GetFreeHead()), 1000u * 32);
}

// Each thread keeps a window of live blocks, stamps every block with its own
// tag and checks the stamp before freeing: a block handed out twice would be
// overwritten by its second owner.
template <class AllocatorT>
void StressWithStamps(AllocatorT& allocator, int threadCount, int operations, size_t maxSize, bool freeAll)
{
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                std::mt19937 random(1234 + t);
                std::uniform_int_distribution<size_t> sizes(8, maxSize);
                struct Live
                {
                    uint64_t* block;
                    size_t words;
                    uint64_t tag;
                };
                std::vector<Live> live;
                live.reserve(256);
                auto check = [&](const Live& entry)
                {
                    for (size_t w = 0; w < entry.words; ++w)
                    {
                        if (entry.block[w] != entry.tag)
                        {
                            ++errors;
                            return;
                        }
                    }
                };
                for (int i = 0; i < operations; ++i)
                {
                    if (live.size() < 200 && (live.size() < 20 || random() % 2 == 0))
                    {
                        const size_t size = sizes(random);
                        auto* p = static_cast<uint64_t*>(allocator.Allocate(size));
                        if (p == nullptr || !IsAligned16(p))
                        {
                            ++errors;
                            continue;
                        }
                        const uint64_t tag = (uint64_t(t + 1) << 40) | uint64_t(i);
                        for (size_t w = 0; w < size / 8; ++w)
                            p[w] = tag;
                        live.push_back({p, size / 8, tag});
                    }
                    else
                    {
                        const size_t index = random() % live.size();
                        check(live[index]);
                        allocator.Deallocate(live[index].block);
                        live[index] = live.back();
                        live.pop_back();
                    }
                }
                for (const Live& entry : live)
                {
                    check(entry);
                    if (freeAll)
                        allocator.Deallocate(entry.block);
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(errors.load(), 0);
}

using TestPool = Varn::PoolAllocator<Varn::AllocatorPosix, 1, 16, 200001>;

// A pool of BLOCKS 32-byte blocks over storage of its own.
template <size_t BLOCKS>
struct SmallPool
{
    SmallPool() { pool.Init(storage, 32, BLOCKS); }

    // Takes every block that is left: each one must come exactly once.
    void ExpectEveryBlockFreeOnce()
    {
        std::vector<void*> all;
        while (void* p = pool.Allocate())
            all.push_back(p);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all.size(), BLOCKS);
        EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    }

    alignas(16) unsigned char storage[BLOCKS * 32];
    TestPool pool;
};

// Threads take two blocks and give back the first before the second, over and
// over on one small pool: the pattern in which a head that looks unchanged is
// not (a block taken and given back between another thread's read and swap).
TEST(PoolAllocatorTest, ContendedPoolNeverHandsOutABlockTwice)
{
    static SmallPool<16> small;
    TestPool& pool = small.pool;
    std::atomic<int> errors{0};
    std::atomic<int> empty{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                for (uint64_t i = 0; i < 300000; ++i)
                {
                    auto* a = static_cast<volatile uint64_t*>(pool.Allocate());
                    auto* b = static_cast<volatile uint64_t*>(pool.Allocate());
                    const uint64_t tag = (uint64_t(t + 1) << 40) | i;
                    if (a != nullptr)
                        a[2] = tag;
                    if (b != nullptr)
                        b[2] = ~tag;
                    if ((a != nullptr && a[2] != tag) || (b != nullptr && b[2] != ~tag))
                        ++errors;
                    if (a == nullptr || b == nullptr)
                        ++empty;
                    if (a != nullptr)
                        pool.Deallocate(const_cast<uint64_t*>(a));
                    if (b != nullptr)
                        pool.Deallocate(const_cast<uint64_t*>(b));
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(empty.load(), 0) << "16 blocks are enough for 8 threads taking 2 each";
    small.ExpectEveryBlockFreeOnce();
}

uint64_t LinkOf(const void* block)
{
    uint64_t link = 0;
    std::memcpy(&link, block, sizeof(link));
    return link;
}

// The blocks of a chain from first, following the links count times.
std::vector<char*> ChainBlocks(void* first, size_t count)
{
    std::vector<char*> blocks;
    for (char* block = static_cast<char*>(first); blocks.size() < count;
         block = reinterpret_cast<char*>(LinkOf(block)))
        blocks.push_back(block);
    return blocks;
}

// Batches keep the order in which single allocations take blocks: the free
// list from its front first, fresh blocks by address only once it is empty;
// each batch is one change of the head.
TEST(PoolAllocatorTest, ChainsTakeAndGiveBlocksInTheOrderOfSingleBlocks)
{
    static SmallPool<8> small;
    TestPool& pool = small.pool;
    char* const base = reinterpret_cast<char*>(small.storage);
    void* first = nullptr;
    void* last = nullptr;
    EXPECT_EQ(pool.AllocateChain(0, first, last), 0u);

    ASSERT_EQ(pool.AllocateChain(3, first, last), 3u);
    EXPECT_EQ(ChainBlocks(first, 3), (std::vector<char*>{base, base + 32, base + 64}));
    EXPECT_EQ(last, base + 64);
    EXPECT_EQ(LinkOf(last), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LinkOf(base + 32 * i + 8), GUARD) << i;
    EXPECT_EQ(pool.GetCarvedCount(), 3u);

    // Block 1 alone, then blocks 0 and 2 as one chain in front of it.
    pool.Deallocate(base + 32);
    const uint64_t tagBefore = pool.GetFreeHead() >> 32;
    std::memcpy(base, &last, sizeof(last)); // block 0 links to block 2
    pool.DeallocateChain(base, base + 64);
    EXPECT_EQ(pool.GetFreeHead() >> 32, tagBefore + 1);
    EXPECT_EQ(static_cast<uint32_t>(pool.GetFreeHead()), 0u);

    ASSERT_EQ(pool.AllocateChain(2, first, last), 2u);
    EXPECT_EQ(ChainBlocks(first, 2), (std::vector<char*>{base, base + 64}));
    EXPECT_EQ(LinkOf(last), 0u) << "the chain ends at its last block";
    EXPECT_EQ(pool.GetFreeHead() >> 32, tagBefore + 2);
    // What is left of the list comes alone, before any fresh block.
    ASSERT_EQ(pool.AllocateChain(5, first, last), 1u);
    EXPECT_EQ(first, base + 32);
    EXPECT_EQ(static_cast<uint32_t>(pool.GetFreeHead()), TestPool::EMPTY);
    // Fresh blocks up to the end of the storage, then nothing.
    ASSERT_EQ(pool.AllocateChain(10, first, last), 5u);
    EXPECT_EQ(ChainBlocks(first, 5),
              (std::vector<char*>{base + 96, base + 128, base + 160, base + 192, base + 224}));
    EXPECT_EQ(LinkOf(last), 0u);
    EXPECT_EQ(pool.AllocateChain(1, first, last), 0u);
    EXPECT_EQ(pool.Allocate(), nullptr);
}

// Threads take and give back chains of random lengths and single blocks on
// one small pool, all at once: no block is ever held twice, and at the end
// every block is free exactly once.
TEST(PoolAllocatorTest, ContendedChainsNeverHandOutABlockTwice)
{
    static SmallPool<64> small;
    TestPool& pool = small.pool;
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                std::mt19937 random(99 + t);
                for (uint64_t i = 0; i < 40000; ++i)
                {
                    void* first = nullptr;
                    void* last = nullptr;
                    const size_t count = pool.AllocateChain(1 + random() % 8, first, last);
                    if (count == 0)
                        continue;
                    std::vector<char*> blocks = ChainBlocks(first, count);
                    const uint64_t tag = (uint64_t(t + 1) << 40) | i;
                    for (char* block : blocks)
                        std::memcpy(block + 16, &tag, sizeof(tag));
                    for (char* block : blocks)
                        errors += LinkOf(block + 16) == tag ? 0 : 1;
                    // Back in another order: some alone, the rest as one chain.
                    std::shuffle(blocks.begin(), blocks.end(), random);
                    while (blocks.size() > 1 && random() % 2 == 0)
                    {
                        pool.Deallocate(blocks.back());
                        blocks.pop_back();
                    }
                    for (size_t b = 0; b + 1 < blocks.size(); ++b)
                        std::memcpy(blocks[b], &blocks[b + 1], sizeof(char*));
                    pool.DeallocateChain(blocks.front(), blocks.back());
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(errors.load(), 0);
    small.ExpectEveryBlockFreeOnce();
}

// A list of blocks from several pages goes back page by page, each block to
// the page that holds it; the blocks of a page keep their order in the list.
TEST(GlobalAllocatorTest, ListsOfBlocksGoBackToTheirOwnPages)
{
    using Class =
        Varn::AtomicPagedPersistentBlockAllocator<Varn::AllocatorPosix,
                                                  Varn::BlockAllocatorCreator<Varn::AllocatorPosix, TestPool>,
                                                  Varn::AllocatorPosix>;
    constexpr size_t PAGES = 6;
    constexpr size_t PER_PAGE = 4;
    Class blocks(Varn::AllocatorPosix(), 32, PER_PAGE);
    std::vector<std::vector<char*>> byPage(PAGES);
    for (size_t i = 0; i < PAGES * PER_PAGE; ++i)
    {
        auto* block = static_cast<char*>(blocks.Allocate());
        ASSERT_NE(block, nullptr);
        byPage[i / PER_PAGE].push_back(block);
    }
    ASSERT_EQ(blocks.GetPageCount(), PAGES);
    // Interleaved: one block of each page in turn.
    std::vector<char*> list;
    for (size_t n = 0; n < PER_PAGE; ++n)
    {
        for (size_t page = 0; page < PAGES; ++page)
            list.push_back(byPage[page][PER_PAGE - 1 - n]);
    }
    for (size_t b = 0; b + 1 < list.size(); ++b)
        std::memcpy(list[b], &list[b + 1], sizeof(char*));
    blocks.DeallocateList(list.front(), list.size());

    // Each page holds its own four blocks again, each exactly once.
    for (size_t page = 0; page < PAGES; ++page)
    {
        const auto& pool = [&]() -> const auto&
        {
            const auto* node = blocks.GetFirstPage();
            for (size_t i = 0; i < PAGES - 1 - page; ++i)
                node = node->m_next;
            return node->m_pool;
        }
        ();
        ASSERT_TRUE(pool.Owns(byPage[page][0]));
        std::vector<char*> listed;
        for (uint32_t offset = static_cast<uint32_t>(pool.GetFreeHead()); offset != 0xFFFFFFFFu;)
        {
            char* block = static_cast<char*>(pool.GetStorage()) + offset;
            listed.push_back(block);
            ASSERT_LE(listed.size(), PER_PAGE);
            const uint64_t next = LinkOf(block);
            offset = next == 0 ? 0xFFFFFFFFu
                               : static_cast<uint32_t>(next - reinterpret_cast<uintptr_t>(pool.GetStorage()));
        }
        std::vector<char*> expected(byPage[page].rbegin(), byPage[page].rend());
        if (page < 4)
        {
            EXPECT_EQ(listed, expected) << "page " << page << " in the order of the list";
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, byPage[page]) << "page " << page;
    }
    // The newest page serves the next batch from its list (its blocks went
    // back one by one, the last of them first).
    void* first = nullptr;
    void* last = nullptr;
    ASSERT_EQ(blocks.AllocateChain(10, first, last), PER_PAGE);
    EXPECT_EQ(first, byPage[PAGES - 1][0]);
}

TEST(ManagerAllocatorTest, BatchWithoutPageGivesNothingAndKeepsNothing)
{
    CountingAllocator counting(16000);
    ManagerAllocator allocator("wreck_manager", Varn::WrappedAllocator(counting));
    void* first = nullptr;
    void* last = nullptr;
    EXPECT_EQ(allocator.GetAllocator().GetPrimary().GetBucket(2).AllocateChain(8, first, last), 0u);
    EXPECT_EQ(allocator.GetAllocator().GetPrimary().GetBucket(2).GetPageCount(), 0u);
    EXPECT_EQ(counting.LiveCount(), 0u);
}

TEST(AllocatorCoreTest, ThreadsNeverShareABlock)
{
    StressWithStamps(*AllocatorCore::Instance(), 8, 200000, 300, true);
}

// Blocks in use in each class of a bucketizer: every carved block that is not
// in its pool's free list. Also checks that no block is listed twice
// and that every listed block lies on a block boundary of its page. The
// figures live on the stack: counting must not move blocks itself.
using ClassFigures = std::array<size_t, 8>;
template <class Bucketizer>
ClassFigures BlocksInUse(const Bucketizer& classes)
{
    ClassFigures inUse{};
    static_assert(Bucketizer::BUCKET_COUNT == std::tuple_size<ClassFigures>::value, "one figure per class");
    for (size_t i = 0; i < inUse.size(); ++i)
    {
        size_t used = 0;
        for (const auto* page = classes.GetBucket(i).GetFirstPage(); page != nullptr; page = page->m_next)
        {
            const auto& pool = page->m_pool;
            const auto* storage = static_cast<const char*>(pool.GetStorage());
            std::vector<bool> listed(pool.GetBlockCount());
            size_t free = 0;
            for (uint32_t offset = static_cast<uint32_t>(pool.GetFreeHead()); offset != 0xFFFFFFFFu;)
            {
                const size_t index = offset / pool.GetBlockSize();
                EXPECT_EQ(offset % pool.GetBlockSize(), 0u);
                EXPECT_LT(index, pool.GetCarvedCount());
                if (index >= listed.size() || listed[index])
                {
                    ADD_FAILURE() << "class " << i << ": block " << index
                                  << " listed twice or out of the page";
                    break;
                }
                listed[index] = true;
                ++free;
                uint64_t next = 0;
                std::memcpy(&next, storage + offset, sizeof(next));
                offset = next == 0 ? 0xFFFFFFFFu
                                   : static_cast<uint32_t>(next - reinterpret_cast<uintptr_t>(storage));
            }
            used += pool.GetCarvedCount() - free;
        }
        inUse[i] = used;
    }
    return inUse;
}

ClassFigures GlobalBlocksInUse()
{
    return BlocksInUse(Classes(*Varn::GetGlobalAllocator()));
}

// Threads allocate blocks of 1..maxSize bytes, hand a third of them to
// other threads to free and free the rest themselves; half of them end with
// blocks that the next thread frees, and what is left over at the end is
// freed here. A thread keeps up to window blocks of its own. Every block is stamped with its owner's tag and checked before
// it is freed: a block handed out twice would be overwritten. Returns the
// number of blocks that were null, misaligned or overwritten.
template <class AllocatorT>
int FreeAcrossThreads(AllocatorT& allocator, int threadCount, int operations, size_t maxSize, size_t window)
{
    struct Block
    {
        uint64_t* words;
        size_t count;
        uint64_t tag;
    };
    struct Inbox
    {
        std::mutex mutex;
        std::vector<Block> blocks;
    };
    auto stamp = [](const Block& block)
    {
        for (size_t w = 0; w < block.count; ++w)
            block.words[w] = block.tag;
    };
    auto intact = [](const Block& block)
    {
        for (size_t w = 0; w < block.count; ++w)
        {
            if (block.words[w] != block.tag)
                return false;
        }
        return true;
    };

    std::atomic<int> errors{0};
    std::vector<Inbox> inboxes(static_cast<size_t>(threadCount));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(threadCount));
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                std::mt19937 random(4321 + t);
                std::vector<Block> mine;
                std::vector<Block> received;
                for (int i = 0; i < operations; ++i)
                {
                    const size_t size = 1 + random() % maxSize;
                    Block block{static_cast<uint64_t*>(allocator.Allocate(size)), size / 8,
                                (uint64_t(t + 1) << 40) | uint64_t(i)};
                    if (block.words == nullptr || !IsAligned16(block.words))
                    {
                        ++errors;
                        continue;
                    }
                    stamp(block);
                    if (random() % 3 == 0)
                    {
                        Inbox& inbox = inboxes[random() % inboxes.size()];
                        std::lock_guard<std::mutex> lock(inbox.mutex);
                        inbox.blocks.push_back(block);
                    }
                    else
                    {
                        mine.push_back(block);
                    }
                    if (mine.size() > window || (random() % 2 == 0 && !mine.empty()))
                    {
                        const size_t index = random() % mine.size();
                        errors += intact(mine[index]) ? 0 : 1;
                        allocator.Deallocate(mine[index].words);
                        mine[index] = mine.back();
                        mine.pop_back();
                    }
                    if (i % 64 == 0)
                    {
                        {
                            std::lock_guard<std::mutex> lock(inboxes[t].mutex);
                            received.swap(inboxes[t].blocks);
                        }
                        for (const Block& other : received)
                        {
                            errors += intact(other) ? 0 : 1;
                            allocator.Deallocate(other.words);
                        }
                        received.clear();
                    }
                }
                // Half the threads end holding blocks that others free.
                for (const Block& block : mine)
                {
                    if (t % 2 == 0)
                    {
                        errors += intact(block) ? 0 : 1;
                        allocator.Deallocate(block.words);
                    }
                    else
                    {
                        Inbox& inbox = inboxes[(t + 1) % inboxes.size()];
                        std::lock_guard<std::mutex> lock(inbox.mutex);
                        inbox.blocks.push_back(block);
                    }
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    for (Inbox& inbox : inboxes)
    {
        for (const Block& block : inbox.blocks)
        {
            errors += intact(block) ? 0 : 1;
            allocator.Deallocate(block.words);
        }
    }
    return errors.load();
}

// Sixteen threads allocate blocks of every class, hand a share of them to
// other threads to free, and end while their caches still hold blocks. Once
// they are gone, every block is back in its pool exactly once: the figures
// of blocks in use are those from before.
TEST(AllocatorCoreTest, BlocksFreedOnOtherThreadsAllReturnToTheirPools)
{
    if (VARN_CORE_ON_SYSTEM_HEAP)
        GTEST_SKIP() << "the default allocator serves from the system heap under AddressSanitizer";
    Varn::FlushThreadAllocatorCache();
    const ClassFigures before = GlobalBlocksInUse();
    EXPECT_EQ(FreeAcrossThreads(*AllocatorCore::Instance(), 16, 40000, 256, 100), 0);
    // The containers made before the first count are still there.
    Varn::FlushThreadAllocatorCache();
    EXPECT_EQ(GlobalBlocksInUse(), before);
}

// The same on a manager allocator of small pages, with requests past the
// classes: pages are added while other threads free blocks of the pages
// before, and every block goes back to the pool of its own page or, past the
// classes, to the wrapped allocator (which refuses any block it did not give).
TEST(ManagerAllocatorTest, BlocksFreedOnOtherThreadsFindTheirPagesWhilePagesAreAdded)
{
    CountingAllocator counting;
    {
        ManagerAllocator allocator("engine_grid_graph", Varn::WrappedAllocator(counting));
        EXPECT_EQ(FreeAcrossThreads(allocator, 8, 30000, 320, 2000), 0);
        size_t pages = 0;
        for (size_t i = 0; i < 8; ++i)
            pages += Classes(allocator).GetBucket(i).GetPageCount();
        EXPECT_GE(pages, 40u);
        EXPECT_EQ(BlocksInUse(Classes(allocator)), ClassFigures{});
        EXPECT_EQ(counting.LiveCount(), 2 * pages) << "only the pages and their nodes are left";
    }
    EXPECT_EQ(counting.LiveCount(), 0u);
}

// One thread alone: many more blocks than a thread keeps for itself, freed
// in a shuffled order, come back last freed first, across the batches that
// went to the pool and came back from it.
TEST(AllocatorCoreTest, AThreadGetsItsBlocksBackLastFreedFirst)
{
    if (VARN_CORE_ON_SYSTEM_HEAP)
        GTEST_SKIP() << "the default allocator serves from the system heap under AddressSanitizer";
    AllocatorCore* core = AllocatorCore::Instance();
    for (size_t size : {24u, 200u})
    {
        Varn::FlushThreadAllocatorCache();
        std::vector<void*> blocks(500);
        for (void*& block : blocks)
            block = core->Allocate(size);
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(size));
        for (void* block : blocks)
            core->Deallocate(block);
        std::vector<void*> again(blocks.size());
        for (void*& block : again)
            block = core->Allocate(size);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), blocks.rbegin())) << size;
        for (void* block : again)
            core->Deallocate(block);
    }
}

// A thread's blocks go back to the pools when it ends, also those that its
// last destructors free and allocate after its cache was given back.
TEST(AllocatorCoreTest, BlocksOfAThreadThatEndsGoBackToThePools)
{
    if (VARN_CORE_ON_SYSTEM_HEAP)
        GTEST_SKIP() << "the default allocator serves from the system heap under AddressSanitizer";
    struct LateRelease
    {
        std::vector<void*> blocks;
        ~LateRelease()
        {
            for (size_t size : {16u, 100u, 250u})
                blocks.push_back(AllocatorCore::Instance()->Allocate(size));
            for (void* block : blocks)
                AllocatorCore::Instance()->Deallocate(block);
        }
    };
    Varn::FlushThreadAllocatorCache();
    const ClassFigures before = GlobalBlocksInUse();
    std::thread(
        []()
        {
            // Made before the thread's first request, so it is destroyed
            // after the thread's cache.
            thread_local LateRelease late;
            for (size_t size = 1; size <= 256; ++size)
            {
                void* kept = AllocatorCore::Instance()->Allocate(size);
                AllocatorCore::Instance()->Deallocate(AllocatorCore::Instance()->Allocate(size));
                late.blocks.push_back(kept);
            }
        })
        .join();
    // Starting the thread took blocks on this thread too.
    Varn::FlushThreadAllocatorCache();
    EXPECT_EQ(GlobalBlocksInUse(), before);
}

// The usage counts that benchmark runs report follow every block until it is
// given back, whichever thread gives it back and whether that thread's cache
// is in use, past its bound or already given back at the thread's end.
TEST(AllocatorCoreTest, UsageCountsEveryBlockUntilItIsGivenBack)
{
    AllocatorCore* core = AllocatorCore::Instance();
    const auto usage = []() { return Varn::GetDefaultAllocatorUsage(); };
    // The lists' own storage is taken before the first reading.
    std::vector<void*> blocks;
    blocks.reserve(1500);
    std::vector<void*> left;
    left.reserve(64);
    const Varn::AllocatorUsage before = usage();

    // Every class step, the largest class and the system heap; more blocks
    // of a class than a thread's list keeps, so releases take the slow way.
    int64_t classBytes = 0;
    for (size_t size : {1u, 32u, 33u, 200u, 256u})
    {
        for (int i = 0; i < 300; ++i)
        {
            blocks.push_back(core->Allocate(size));
            classBytes += static_cast<int64_t>((size + 31) / 32 * 32);
        }
    }
    void* large = core->Allocate(5000);
    const Varn::AllocatorUsage held = usage();
    EXPECT_EQ(held.allocations - before.allocations, static_cast<int64_t>(blocks.size()) + 1);
    if (!VARN_CORE_ON_SYSTEM_HEAP)
    {
        EXPECT_GE(held.bytes - before.bytes - classBytes, 5000);
        EXPECT_LT(held.bytes - before.bytes - classBytes, 5100);
    }

    // Half given back by a thread that then ends: its counts stay in the sum.
    const size_t half = blocks.size() / 2;
    std::thread([&]() {
        for (size_t i = 0; i < half; ++i)
            core->Deallocate(blocks[i]);
    }).join();
    EXPECT_EQ(usage().allocations - before.allocations, static_cast<int64_t>(blocks.size() - half) + 1);

    // Blocks of a thread that ends while they live, and blocks taken and
    // given back by its last destructors, after its cache went back.
    struct LateRelease
    {
        std::vector<void*> blocks;
        ~LateRelease()
        {
            for (size_t size : {16u, 100u, 250u, 4000u})
                blocks.push_back(AllocatorCore::Instance()->Allocate(size));
            for (void* block : blocks)
                AllocatorCore::Instance()->Deallocate(block);
        }
    };
    std::thread([&]() {
        thread_local LateRelease late;
        for (size_t size = 1; size <= 300; size += 7)
        {
            left.push_back(core->Allocate(size));
            late.blocks.push_back(core->Allocate(size));
        }
    }).join();
    for (void* block : left)
        core->Deallocate(block);

    for (size_t i = half; i < blocks.size(); ++i)
        core->Deallocate(blocks[i]);
    core->Deallocate(large);
    const Varn::AllocatorUsage after = usage();
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST(PageClassMapTest, AddressesFindTheClassOfThePageThatHoldsThem)
{
    constexpr uintptr_t CHUNK = Varn::PageClassMap::CHUNK_BYTES;
    constexpr uintptr_t BASE = uintptr_t(0x7f) << 40; // on a leaf boundary
    constexpr uintptr_t LEAF = uintptr_t(1) << 34;
    Varn::PageClassMap map;
    // A page from the middle of a chunk to the middle of another, a gap, a
    // page that starts in the same chunk, one right behind it, and one across
    // the boundary of two leaves.
    EXPECT_TRUE(map.Add(BASE + CHUNK / 2, BASE + 2 * CHUNK + CHUNK / 2, 3));
    EXPECT_TRUE(map.Add(BASE + 2 * CHUNK + CHUNK / 2 + 16, BASE + 5 * CHUNK, 5));
    EXPECT_TRUE(map.Add(BASE + 5 * CHUNK, BASE + 6 * CHUNK, 0));
    EXPECT_TRUE(map.Add(BASE + LEAF - CHUNK / 2, BASE + LEAF + CHUNK, 15));
    // What cannot be recorded is refused: a page inside one chunk, a class
    // beyond the map's range.
    EXPECT_FALSE(map.Add(BASE + 7 * CHUNK + 64, BASE + 7 * CHUNK + 128, 2));
    EXPECT_FALSE(map.Add(BASE + 8 * CHUNK, BASE + 9 * CHUNK, 16));
    struct Case
    {
        uintptr_t address;
        int expected;
    };
    const Case cases[] = {
        {BASE, -1},
        {BASE + CHUNK / 2 - 1, -1},
        {BASE + CHUNK / 2, 3},
        {BASE + CHUNK, 3},
        {BASE + 2 * CHUNK + CHUNK / 2 - 1, 3},
        {BASE + 2 * CHUNK + CHUNK / 2, -1},
        {BASE + 2 * CHUNK + CHUNK / 2 + 15, -1},
        {BASE + 2 * CHUNK + CHUNK / 2 + 16, 5},
        {BASE + 5 * CHUNK - 1, 5},
        {BASE + 5 * CHUNK, 0},
        {BASE + 6 * CHUNK - 1, 0},
        {BASE + 6 * CHUNK, -1},
        {BASE + 7 * CHUNK + 64, -1},
        {BASE + 8 * CHUNK, -1},
        {BASE + LEAF - CHUNK / 2 - 1, -1},
        {BASE + LEAF - CHUNK / 2, 15},
        {BASE + LEAF, 15},
        {BASE + LEAF + CHUNK - 1, 15},
        {BASE + LEAF + CHUNK, -1},
        {BASE + 4 * LEAF, -1},
        {uintptr_t(1) << 47, -1},
        {~uintptr_t(0), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.Find(reinterpret_cast<const void*>(c.address)), c.expected) << std::hex << c.address;
}

// Pages that share chunks, recorded by many threads at once: every page's
// first and last byte find its class.
TEST(PageClassMapTest, PagesRecordedAtOnceAllStay)
{
    constexpr uintptr_t CHUNK = Varn::PageClassMap::CHUNK_BYTES;
    constexpr uintptr_t BASE = uintptr_t(0x7e) << 40;
    constexpr size_t PAGES = 256;
    // One and a half chunks each, back to back: each page shares a chunk
    // with its neighbours.
    auto begin = [&](size_t page) { return BASE + page * (CHUNK + CHUNK / 2); };
    Varn::PageClassMap map;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                for (size_t page = t; page < PAGES; page += 8)
                    map.Add(begin(page), begin(page + 1), page % 16);
            });
    }
    for (auto& thread : threads)
        thread.join();
    for (size_t page = 0; page < PAGES; ++page)
    {
        EXPECT_EQ(map.Find(reinterpret_cast<const void*>(begin(page))), static_cast<int>(page % 16)) << page;
        EXPECT_EQ(map.Find(reinterpret_cast<const void*>(begin(page + 1) - 1)), static_cast<int>(page % 16))
            << page;
    }
}

// What the page index gives for an address: the recorded (owner, page) pairs
// of its chunk, and whether unrecorded pages meet the chunk.
struct IndexView
{
    std::vector<std::pair<const void*, void*>> pages;
    bool unrecorded;
    bool operator==(const IndexView& other) const
    {
        return pages == other.pages && unrecorded == other.unrecorded;
    }
};

IndexView ViewOf(uintptr_t address)
{
    const Varn::PageIndex::Slots slots = Varn::PageIndex::Find(reinterpret_cast<const void*>(address));
    IndexView view{{}, slots.unrecorded};
    for (size_t i = 0; i < 2; ++i)
    {
        if (slots.owners[i] != nullptr)
            view.pages.emplace_back(slots.owners[i], slots.pages[i]);
    }
    return view;
}

// Pages across chunks, leaves and nodes, one inside a chunk and one laid
// out inside another's storage: each chunk names the pages holding its first
// and its last byte, and counts the rest; removal leaves the chunks as they
// were. Nothing is dereferenced, so the pages are only tokens.
TEST(PageIndexTest, ChunksNameThePagesAtTheirEdgesAndCountTheRest)
{
    constexpr uintptr_t CHUNK = Varn::PageIndex::CHUNK_BYTES;
    constexpr uintptr_t LEAF = CHUNK << 10;
    constexpr uintptr_t NODE = LEAF << 12;
    constexpr uintptr_t BASE = uintptr_t(0x2a) << 40; // no heap here, on a node boundary
    int ownerA = 0;
    int ownerB = 0;
    int tokens[5] = {};
    const void* a = &ownerA;
    const void* b = &ownerB;
    void* p1 = &tokens[0];
    void* p2 = &tokens[1];
    void* p3 = &tokens[2];
    void* p4 = &tokens[3];
    void* p5 = &tokens[4];
    using Varn::PageIndex;
    // p1 from mid chunk 0 to a quarter into chunk 3, p2 right behind it to
    // the end of chunk 4, p3 inside chunk 6, p4 inside p1's storage from
    // chunk 1 into chunk 2, p5 across the last leaf of a node into the next.
    ASSERT_TRUE(PageIndex::Add(BASE + CHUNK / 2, BASE + 3 * CHUNK + CHUNK / 4, a, p1));
    ASSERT_TRUE(PageIndex::Add(BASE + 3 * CHUNK + CHUNK / 4, BASE + 5 * CHUNK, b, p2));
    ASSERT_TRUE(PageIndex::Add(BASE + 6 * CHUNK + 64, BASE + 6 * CHUNK + 128, a, p3));
    ASSERT_TRUE(PageIndex::Add(BASE + CHUNK + 16, BASE + 2 * CHUNK + 32, b, p4));
    ASSERT_TRUE(PageIndex::Add(BASE + NODE - CHUNK, BASE + NODE + 2 * CHUNK, b, p5));
    // Out of the address space: refused.
    EXPECT_FALSE(PageIndex::Add(uintptr_t(1) << 47, (uintptr_t(1) << 47) + CHUNK, a, p1));
    EXPECT_FALSE(PageIndex::Add((uintptr_t(1) << 47) - CHUNK, (uintptr_t(1) << 47) + 1, a, p1));

    struct Case
    {
        uintptr_t address;
        IndexView expected;
    };
    const IndexView none{{}, false};
    const Case cases[] = {
        {BASE, {{{a, p1}}, false}},
        {BASE + CHUNK - 1, {{{a, p1}}, false}},
        {BASE + CHUNK, {{{a, p1}, {b, p4}}, false}},
        {BASE + 2 * CHUNK + 8, {{{a, p1}}, true}}, // p1 holds the first byte: p4 is counted
        {BASE + 3 * CHUNK, {{{a, p1}, {b, p2}}, false}},
        {BASE + 4 * CHUNK + 100, {{{b, p2}}, false}},
        {BASE + 5 * CHUNK, none},
        {BASE + 6 * CHUNK + 64, {{}, true}},
        {BASE + NODE - CHUNK, {{{b, p5}}, false}},
        {BASE + NODE + CHUNK, {{{b, p5}}, false}},
        {BASE + NODE + 2 * CHUNK, none},
        {BASE + 9 * LEAF, none},
        {uintptr_t(1) << 47, none},
        {~uintptr_t(0), none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewOf(c.address), c.expected) << std::hex << c.address - BASE;

    // Removing the nested and the inner page clears their counts and parts.
    PageIndex::Remove(BASE + CHUNK + 16, BASE + 2 * CHUNK + 32, b, p4);
    PageIndex::Remove(BASE + 6 * CHUNK + 64, BASE + 6 * CHUNK + 128, a, p3);
    EXPECT_EQ(ViewOf(BASE + CHUNK), (IndexView{{{a, p1}}, false}));
    EXPECT_EQ(ViewOf(BASE + 2 * CHUNK + 8), (IndexView{{{a, p1}}, false}));
    EXPECT_EQ(ViewOf(BASE + 6 * CHUNK + 64), none);
    // A freed part is taken by the next page that needs it.
    ASSERT_TRUE(PageIndex::Add(BASE + CHUNK + 16, BASE + 2 * CHUNK + 32, a, p3));
    EXPECT_EQ(ViewOf(BASE + CHUNK), (IndexView{{{a, p1}, {a, p3}}, false}));
    PageIndex::Remove(BASE + CHUNK + 16, BASE + 2 * CHUNK + 32, a, p3);
    PageIndex::Remove(BASE + CHUNK / 2, BASE + 3 * CHUNK + CHUNK / 4, a, p1);
    PageIndex::Remove(BASE + 3 * CHUNK + CHUNK / 4, BASE + 5 * CHUNK, b, p2);
    PageIndex::Remove(BASE + NODE - CHUNK, BASE + NODE + 2 * CHUNK, b, p5);
    for (const Case& c : cases)
        EXPECT_EQ(ViewOf(c.address), none) << std::hex << c.address - BASE;
}

// Two manager allocators whose pages lie side by side on the heap: neither
// claims the other's blocks, blocks past the classes go to the wrapped
// allocator, and a torn-down allocator leaves no record that a new one at
// the same address could mistake for its own.
TEST(ManagerAllocatorTest, AllocatorsKnowOnlyTheirOwnPages)
{
    CountingAllocator counting;
    std::vector<void*> firstBlocks;
    std::vector<void*> secondBlocks;
    alignas(ManagerAllocator) unsigned char place[sizeof(ManagerAllocator)];
    auto* first = new (place) ManagerAllocator("wreck_manager", Varn::WrappedAllocator(counting));
    {
        ManagerAllocator second("debris_manager", Varn::WrappedAllocator(counting));
        for (size_t i = 0; i < 2000; ++i)
        {
            const size_t size = 1 + (i * 37) % 300;
            firstBlocks.push_back(first->Allocate(size));
            secondBlocks.push_back(second.Allocate(size));
        }
        EXPECT_GT(Classes(second).GetBucket(7).GetPageCount(), 2u);
        for (size_t i = 0; i < firstBlocks.size(); ++i)
        {
            const int expected = (1 + (i * 37) % 300) > 256 ? -1 : static_cast<int>(((i * 37) % 300) / 32);
            ASSERT_EQ(Classes(*first).FindBucket(firstBlocks[i]), expected) << i;
            ASSERT_EQ(Classes(second).FindBucket(secondBlocks[i]), expected) << i;
            ASSERT_EQ(Classes(*first).FindBucket(secondBlocks[i]), -1) << i;
            ASSERT_EQ(Classes(second).FindBucket(firstBlocks[i]), -1) << i;
        }
        for (void* p : secondBlocks)
            second.Deallocate(p);
        EXPECT_EQ(BlocksInUse(Classes(second)), ClassFigures{});
    }
    for (void* p : firstBlocks)
        first->Deallocate(p);
    EXPECT_EQ(BlocksInUse(Classes(*first)), ClassFigures{});
    first->~ManagerAllocator();
    EXPECT_EQ(counting.LiveCount(), 0u);
    first = new (place) ManagerAllocator("wreck_manager", Varn::WrappedAllocator(counting));
    for (void* p : firstBlocks)
        ASSERT_EQ(Classes(*first).FindBucket(p), -1) << p;
    first->~ManagerAllocator();
}

TEST(ManagerAllocatorTest, ClassesUse16KiBPagesThroughTheWrappedAllocator)
{
    CountingAllocator counting;
    {
        ManagerAllocator allocator("health_manager", Varn::WrappedAllocator(counting));
        EXPECT_STREQ(allocator.GetName(), "health_manager");
        const size_t expectedBlocks[8] = {512, 256, 170, 128, 102, 85, 73, 64};
        const auto& classes = Classes(allocator);
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(classes.GetBucket(i).GetBlocksPerPage(), expectedBlocks[i]) << i;
            void* p = allocator.Allocate(32 * (i + 1));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned16(p));
            EXPECT_EQ(classes.FindBucket(p), static_cast<int>(i));
            // The page node, then the page buffer.
            const auto requests = counting.Requests();
            ASSERT_GE(requests.size(), 2u);
            EXPECT_EQ(requests.back(), expectedBlocks[i] * 32 * (i + 1)) << i;
        }
        // One page buffer and one page node per class, nothing else.
        EXPECT_EQ(counting.LiveCount(), 16u);

        // Over 256 bytes: straight to the wrapped allocator.
        void* large = allocator.Allocate(300);
        EXPECT_EQ(counting.CountRequests(300), 1u);
        EXPECT_TRUE(allocator.Owns(large));
        allocator.Deallocate(large);
        EXPECT_FALSE(counting.Owns(large));
        int local = 0;
        EXPECT_FALSE(allocator.Owns(&local)) << "the wrapped allocator decides";
    }
    // Destroyed with blocks still in use: every page and node went back.
    EXPECT_EQ(counting.LiveCount(), 0u);
}

TEST(ManagerAllocatorTest, DefaultWrapsTheAllocatorCore)
{
    ManagerAllocator allocator("bounds_manager");
    void* p = allocator.Allocate(64);
    ASSERT_NE(p, nullptr);
    // The page came from the default allocator: the global allocator's system
    // heap for a 16 KiB buffer, so its classes do not contain it.
    EXPECT_EQ(Classes(*Varn::GetGlobalAllocator()).FindBucket(p), -1);
    EXPECT_EQ(Classes(allocator).FindBucket(p), 1);
    int local = 0;
    EXPECT_TRUE(allocator.Owns(&local));
    allocator.Deallocate(p);
}

TEST(ManagerAllocatorTest, FullClassAddsPageAtHeadAndFreesFindOldPages)
{
    CountingAllocator counting;
    ManagerAllocator allocator("audio", Varn::WrappedAllocator(counting));
    const auto& bucket = Classes(allocator).GetBucket(0);
    std::vector<void*> blocks;
    for (int i = 0; i < 512; ++i)
        blocks.push_back(allocator.Allocate(1 + i % 32));
    EXPECT_EQ(bucket.GetPageCount(), 1u);
    // Blocks come in address order from a fresh page.
    EXPECT_EQ(static_cast<char*>(blocks[1]) - static_cast<char*>(blocks[0]), 32);
    void* extra = allocator.Allocate(32);
    EXPECT_EQ(bucket.GetPageCount(), 2u);
    EXPECT_EQ(bucket.FindPage(extra), 0);
    EXPECT_EQ(bucket.FindPage(blocks[7]), 1);
    // The old page's freed block is used again once the new page is full.
    allocator.Deallocate(blocks[7]);
    std::vector<void*> more;
    for (int i = 0; i < 511; ++i)
        more.push_back(allocator.Allocate(32));
    EXPECT_EQ(allocator.Allocate(32), blocks[7]);
    EXPECT_EQ(bucket.GetPageCount(), 2u);
}

TEST(ManagerAllocatorTest, ClassWithoutPageFallsBackWithoutLeaking)
{
    // Page buffers (16 KiB) cannot be had; small requests still can.
    CountingAllocator counting(16000);
    {
        ManagerAllocator allocator("ownership_manager", Varn::WrappedAllocator(counting));
        void* p = allocator.Allocate(50);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Classes(allocator).GetBucket(1).GetPageCount(), 0u);
        EXPECT_EQ(counting.CountRequests(50), 1u) << "the request fell to the wrapped allocator";
        EXPECT_EQ(counting.LiveCount(), 1u) << "the page node was given back";
        allocator.Deallocate(p);
        EXPECT_EQ(counting.LiveCount(), 0u);
    }
    CountingAllocator failing(1);
    ManagerAllocator allocator("node_manager", Varn::WrappedAllocator(failing));
    EXPECT_EQ(allocator.Allocate(16), nullptr);
    EXPECT_EQ(allocator.Allocate(1000), nullptr);
}

TEST(ManagerAllocatorTest, ConcurrentPageInstallsLoseNothing)
{
    CountingAllocator counting;
    {
        ManagerAllocator allocator("engine_grid_graph", Varn::WrappedAllocator(counting));
        // Small pages: the threads keep adding pages at the same time.
        StressWithStamps(allocator, 8, 40000, 256, false);
        size_t pages = 0;
        for (size_t i = 0; i < 8; ++i)
            pages += Classes(allocator).GetBucket(i).GetPageCount();
        EXPECT_GE(pages, 8u);
        EXPECT_EQ(counting.LiveCount(), 2 * pages) << "only installed pages stay";
    }
    EXPECT_EQ(counting.LiveCount(), 0u);
}
} // namespace
