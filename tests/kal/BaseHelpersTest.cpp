// Small engine-base pieces: pool initialisation, size-class teardown, the
// compressed stream's state holder, memory-stream move assignment,
// formatting into an engine string and the local time of day.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "support/CountingCore.h"
#include "varn/AtomicPagedPersistentBlockAllocator.h"
#include "varn/BlockAllocatorCreator.h"
#include "varn/PoolAllocator.h"
#include "varn/UtfString.h"
#include "varn/base/CompressedStream.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"

namespace
{
using Varn::CompressedStream;
using Varn::MemoryStream;
using Varn::UtfString;
using VarnTest::CountingCore;

constexpr uint64_t GUARD = 0x0000C0FFEEC0FFEEull;

// A system heap that counts what passes through it; stateless, like the heaps
// the size classes are built on.
struct CountingHeap
{
    static inline std::vector<size_t> requests;
    static inline int frees = 0;

    void* Allocate(size_t size) const
    {
        requests.push_back(size);
        void* block = nullptr;
        return posix_memalign(&block, 16, size) == 0 ? block : nullptr;
    }
    bool Deallocate(void* pointer) const
    {
        if (pointer != nullptr)
            ++frees;
        std::free(pointer);
        return true;
    }
};

using Pool = Varn::PoolAllocator<CountingHeap, 1, 16, 200001>;
using Bucket =
    Varn::AtomicPagedPersistentBlockAllocator<CountingHeap, Varn::BlockAllocatorCreator<CountingHeap, Pool>,
                                              CountingHeap>;

TEST(PoolInitTest, FourBlocksOf32AreHandedOutInAddressOrderWithTheirGuard)
{
    alignas(16) unsigned char storage[4 * 32];
    std::memset(storage, 0xAB, sizeof(storage));
    Pool pool;
    EXPECT_EQ(nullptr, pool.Allocate()) << "a pool without storage has no block";
    pool.Init(storage, 32, 4);
    EXPECT_EQ(32u, pool.GetBlockSize());
    EXPECT_EQ(4u, pool.GetBlockCount());
    for (int i = 0; i < 4; ++i)
    {
        auto* block = static_cast<unsigned char*>(pool.Allocate());
        ASSERT_EQ(storage + 32 * i, block) << i;
        uint64_t guard = 0;
        std::memcpy(&guard, block + 8, 8);
        EXPECT_EQ(GUARD, guard) << i;
    }
    EXPECT_EQ(nullptr, pool.Allocate());
    pool.Deallocate(storage + 32);
    EXPECT_EQ(storage + 32, pool.Allocate());

    // Blocks smaller than a link are raised to 8 bytes.
    Pool tiny;
    tiny.Init(storage, 3, 2);
    EXPECT_EQ(8u, tiny.GetBlockSize());
    EXPECT_EQ(storage, tiny.Allocate());
    EXPECT_EQ(storage + 8, tiny.Allocate());
}

TEST(BucketTest, NewBucketHasNoPageAndTeardownFreesExactlyItsPages)
{
    CountingHeap::requests.clear();
    CountingHeap::frees = 0;
    {
        Bucket bucket;
        EXPECT_EQ(32u, bucket.GetBlockSize());
        EXPECT_EQ(128u, bucket.GetBlocksPerPage());
        EXPECT_EQ(0u, bucket.GetPageCount());
    }
    EXPECT_TRUE(CountingHeap::requests.empty());
    EXPECT_EQ(0, CountingHeap::frees);

    {
        Bucket bucket;
        void* block = bucket.Allocate();
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(1u, bucket.GetPageCount());
        ASSERT_EQ(2u, CountingHeap::requests.size());
        EXPECT_EQ(sizeof(Bucket::Page), CountingHeap::requests[0]);
        EXPECT_EQ(32u * 128u, CountingHeap::requests[1]);
        // The block stays in use: it goes with its page.
    }
    EXPECT_EQ(2, CountingHeap::frees);
}

// A state whose buffer comes from the given core, in a holder on another.
CompressedStream::ZlibStateHolder MakeState(MemoryStream& inner, CountingCore& records, CountingCore* buffers)
{
    CompressedStream::ZlibStateHolder holder =
        CompressedStream::ZlibStateHolder::Create(inner, CompressedStream::DECOMPRESS, &records);
    if (holder && buffers != nullptr)
    {
        holder->m_allocator = Varn::StlAllocatorProxy<uint8_t>(buffers);
        holder->m_buffer = static_cast<uint8_t*>(buffers->Allocate(CompressedStream::BUFFER_SIZE));
    }
    return holder;
}

TEST(ZlibStateHolderTest, CreateFillsTheStateOrLeavesTheHolderEmpty)
{
    MemoryStream inner;
    CountingCore records;
    {
        auto holder = CompressedStream::ZlibStateHolder::Create(inner, CompressedStream::COMPRESS, &records);
        ASSERT_TRUE(holder);
        EXPECT_EQ(&records, holder.GetAllocator());
        EXPECT_EQ(&inner, holder->m_stream);
        EXPECT_EQ(CompressedStream::COMPRESS, holder->m_mode);
        EXPECT_EQ(nullptr, holder->m_buffer);
        EXPECT_EQ(Varn::AllocatorCore::Instance(), holder->m_allocator.GetCore());
        EXPECT_EQ(1u, records.live.size());
    }
    // Without a buffer only the record goes back.
    EXPECT_EQ(1, records.deallocations);
    EXPECT_TRUE(records.live.empty());

    records.failing = true;
    auto empty = CompressedStream::ZlibStateHolder::Create(inner, CompressedStream::COMPRESS, &records);
    EXPECT_FALSE(empty);
    EXPECT_EQ(&records, empty.GetAllocator());
}

TEST(ZlibStateHolderTest, MoveAssignment)
{
    MemoryStream inner;
    CountingCore records;
    CountingCore buffers;

    // Onto itself: nothing changes.
    auto holder = MakeState(inner, records, &buffers);
    auto* state = holder.Get();
    ASSERT_NE(nullptr, state);
    auto& self = holder;
    holder = std::move(self);
    EXPECT_EQ(state, holder.Get());
    EXPECT_EQ(0, records.deallocations);

    // An empty holder moved in: the state and its buffer are freed, both holders are empty,
    // and each keeps a core of its own.
    CompressedStream::ZlibStateHolder empty;
    EXPECT_EQ(Varn::AllocatorCore::Instance(), empty.GetAllocator());
    holder = std::move(empty);
    EXPECT_FALSE(holder);
    EXPECT_FALSE(empty);
    EXPECT_TRUE(records.live.empty());
    EXPECT_TRUE(buffers.live.empty());
    EXPECT_EQ(1, buffers.deallocations);
    EXPECT_EQ(Varn::AllocatorCore::Instance(), holder.GetAllocator());

    // An owning holder moved into one that owns another state: the old state goes back
    // to its own core, the taken one later to the other's core.
    CountingCore otherRecords;
    auto target = MakeState(inner, records, nullptr);
    auto source = MakeState(inner, otherRecords, &buffers);
    auto* taken = source.Get();
    target = std::move(source);
    EXPECT_EQ(taken, target.Get());
    EXPECT_EQ(&otherRecords, target.GetAllocator());
    EXPECT_FALSE(source);
    EXPECT_EQ(&otherRecords, source.GetAllocator());
    EXPECT_TRUE(records.live.empty());
    EXPECT_EQ(1u, otherRecords.live.size());
    target = CompressedStream::ZlibStateHolder();
    EXPECT_TRUE(otherRecords.live.empty());
    EXPECT_TRUE(buffers.live.empty());
}

TEST(MemoryStreamAssignmentTest, MoveAssignmentTakesTheBufferAndEmptiesTheSource)
{
    MemoryStream source;
    ASSERT_EQ(5, source.Write("hello", 5));
    source.Seek(2, 0);
    const uint8_t* buffer = source.GetData();

    MemoryStream target;
    const std::string longer(40, 'x');
    ASSERT_EQ(40, target.Write(longer.data(), 40));
    const int32_t references = target.GetRefCount();

    target = std::move(source);
    EXPECT_EQ(buffer, target.GetData());
    EXPECT_EQ(2, target.Tell());
    EXPECT_EQ(5, target.GetSize());
    EXPECT_EQ(16, target.GetCapacity());
    EXPECT_EQ(references, target.GetRefCount());
    char rest[4] = {};
    EXPECT_EQ(3, target.Read(rest, 4));
    EXPECT_EQ(std::string("llo"), std::string(rest, 3));

    EXPECT_EQ(nullptr, source.GetData());
    EXPECT_EQ(0, source.Tell());
    EXPECT_EQ(0, source.GetSize());
    EXPECT_EQ(0, source.GetCapacity());
    // The emptied stream still works.
    EXPECT_EQ(2, source.Write("ok", 2));
    EXPECT_EQ(2, source.GetSize());

    // The reset the stream users make: a new empty stream assigned in.
    target = MemoryStream();
    EXPECT_EQ(0, target.GetSize());
    EXPECT_EQ(16, target.GetCapacity());

    auto& self = target;
    target = std::move(self);
    EXPECT_NE(nullptr, target.GetData());
    EXPECT_EQ(16, target.GetCapacity());
}

TEST(FormatTest, OneValueFormats)
{
    char pointerText[32];
    int marker = 0;
    std::snprintf(pointerText, sizeof(pointerText), "DestructionLevel#%p", static_cast<void*>(&marker));
    struct Case
    {
        UtfString text;
        std::string expected;
    };
    const Case cases[] = {
        {UtfString::Format("shadow_%s", "abc"), "shadow_abc"},
        {UtfString::Format("@%s", "scripts/init.lua"), "@scripts/init.lua"},
        {UtfString::Format("%i", -42), "-42"},
        {UtfString::Format("DestructionLevel#%p", static_cast<void*>(&marker)), pointerText},
        {UtfString::Format("%s", ""), ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, std::string(c.text.data(), c.text.size()));
        EXPECT_EQ('\0', c.text.c_str()[c.text.size()]) << c.expected;
    }

    UtfString target("something longer than the result");
    EXPECT_EQ(&target, &target.AssignFormatted("shadow_%s", "abc"));
    EXPECT_EQ(10u, target.size());
    EXPECT_EQ(std::string("shadow_abc"), std::string(target.c_str()));
}

class LocalTimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        if (m_hadZone)
            m_zone = zone;
    }
    void TearDown() override
    {
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void UseZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool m_hadZone = false;
    std::string m_zone;
};

TEST_F(LocalTimeTest, HourMinuteSecondOfTheLocalZone)
{
    // 09:05:07 UTC on 1 January 1970, and the same time of day in 2040 (past the
    // 32-bit count of seconds).
    const int64_t early = 9 * 3600 + 5 * 60 + 7;
    const int64_t late = INT64_C(2208988800) + early;
    struct Case
    {
        const char* zone;
        int64_t seconds;
        int32_t hour;
    };
    const Case cases[] = {
        {"UTC", early, 9},     {"UTC", late, 9},     {"XST-2", early, 11},
        {"XST+10", early, 23}, {"XST+10", late, 23},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.zone);
        UseZone(c.zone);
        int32_t hour = -1, minute = -1, second = -1;
        EXPECT_TRUE(Varn::detail::GetLocalTimeOfDayAt(c.seconds, hour, minute, second));
        EXPECT_EQ(c.hour, hour);
        EXPECT_EQ(5, minute);
        EXPECT_EQ(7, second);
    }

    // A time the C library cannot convert gives midnight rather than garbage.
    int32_t hour = -1, minute = -1, second = -1;
    EXPECT_FALSE(Varn::detail::GetLocalTimeOfDayAt(INT64_MAX, hour, minute, second));
    EXPECT_EQ(0, hour);
    EXPECT_EQ(0, minute);
    EXPECT_EQ(0, second);
}

TEST_F(LocalTimeTest, NowAgreesWithTheSystemClock)
{
    UseZone("XST-3");
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const std::time_t before = std::time(nullptr);
        int32_t hour = -1, minute = -1, second = -1;
        Varn::GetLocalTimeOfDay(hour, minute, second);
        if (std::time(nullptr) != before)
            continue; // a second boundary passed: try again
        std::tm local{};
        localtime_r(&before, &local);
        EXPECT_EQ(local.tm_hour, hour);
        EXPECT_EQ(local.tm_min, minute);
        EXPECT_EQ(local.tm_sec, second);
        EXPECT_EQ((before / 3600 + 3) % 24, hour);
        return;
    }
    FAIL() << "the clock never held still for one call";
}
} // namespace
