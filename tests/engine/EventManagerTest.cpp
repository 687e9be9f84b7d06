// Event channels: channel numbering, growth, reading, clearing and the
// one-writer-or-many-readers lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "EntityCoreTestSupport.h"
#include "varn/entity/EventManager.h"

using namespace Varn;

namespace
{
struct Record12
{
    uint32_t thread;
    uint32_t sequence;
    uint32_t check;
};
static_assert(sizeof(Record12) == 12, "12-byte records");

void WriteBytes(EventManager& events, uint32_t channel, const std::vector<uint8_t>& bytes)
{
    void* target = events.BeginWrite(channel, bytes.size());
    std::memcpy(target, bytes.data(), bytes.size());
    events.EndWrite(channel);
}

std::vector<uint8_t> ReadBytes(EventManager& events, uint32_t channel)
{
    uint64_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(events.BeginRead(channel, size));
    std::vector<uint8_t> bytes(data, data + size);
    events.EndRead(channel);
    return bytes;
}

// Runs the operation on another thread while this thread holds a read
// reference; true when it finished only after the reference was dropped.
template <class Operation>
bool WaitsForTheReader(EventManager& events, uint32_t channel, Operation operation)
{
    uint64_t size = 0;
    events.BeginRead(channel, size);
    std::promise<void> started;
    std::atomic<bool> done{false};
    std::thread other(
        [&]
        {
            started.set_value();
            operation();
            done = true;
        });
    started.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool waited = !done.load();
    events.EndRead(channel);
    other.join();
    return waited && done.load();
}
} // namespace

TEST(EventManagerTest, ChannelNumbersUseTheLowEightBits)
{
    EventManager events;
    WriteBytes(events, 256, {1, 2, 3, 4});
    WriteBytes(events, 357, {9});
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), ReadBytes(events, 0));
    EXPECT_EQ((std::vector<uint8_t>{9}), ReadBytes(events, 101));
    EXPECT_EQ((std::vector<uint8_t>{9}), ReadBytes(events, 0xFFFFFF65u));
    EXPECT_TRUE(ReadBytes(events, 1).empty());
    events.Clear(512);
    EXPECT_TRUE(ReadBytes(events, 0).empty());
}

TEST(EventManagerTest, GrowsByHalfAgainAndKeepsTheBytes)
{
    EventManager events;
    std::vector<uint8_t> written;
    const uint64_t expectedCapacities[] = {18, 36, 36, 72};
    for (int i = 0; i < 4; ++i)
    {
        std::vector<uint8_t> record(12);
        for (int b = 0; b < 12; ++b)
            record[b] = static_cast<uint8_t>(i * 12 + b);
        WriteBytes(events, 7, record);
        written.insert(written.end(), record.begin(), record.end());
        EXPECT_EQ(expectedCapacities[i], events.GetCapacity(7)) << "write " << i;
        EXPECT_EQ(written.size(), events.GetSize(7));
    }
    EXPECT_EQ(written, ReadBytes(events, 7));

    uint64_t size = 0;
    const void* data = events.BeginRead(7, size);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % 16) << "the buffer is 16-byte aligned";
    events.EndRead(7);

    // A large single write: 1.5 x the need, in single precision.
    events.BeginWrite(8, 1000001);
    events.EndWrite(8);
    EXPECT_EQ(static_cast<uint64_t>(1000001.0f * 1.5f), events.GetCapacity(8));
}

TEST(EventManagerTest, EmptyChannelReadsAsNullAndClearKeepsTheBuffer)
{
    EventManager events;
    uint64_t size = 99;
    EXPECT_EQ(nullptr, events.BeginRead(3, size));
    EXPECT_EQ(0u, size);
    events.EndRead(3);

    // Clear on an empty channel allocates nothing and leaves the lock free.
    events.Clear(3);
    EXPECT_EQ(0u, events.GetCapacity(3));
    WriteBytes(events, 3, std::vector<uint8_t>(20, 5));
    events.Clear(3);
    EXPECT_EQ(30u, events.GetCapacity(3));
    EXPECT_EQ(0u, events.GetSize(3));
    EXPECT_TRUE(ReadBytes(events, 3).empty());
    WriteBytes(events, 3, {7});
    EXPECT_EQ((std::vector<uint8_t>{7}), ReadBytes(events, 3));
}

TEST(EventManagerTest, Write12AppendsRecordsInOneWrite)
{
    EventManager events;
    const Record12 first[] = {{1, 2, 3}, {4, 5, 6}};
    const Record12 second[] = {{7, 8, 9}};
    events.Write12(102, first, 2);
    events.Write12(102, second, 1);
    events.Write12(102, nullptr, 0);
    uint64_t size = 0;
    const Record12* records = static_cast<const Record12*>(events.BeginRead(102, size));
    ASSERT_EQ(36u, size);
    EXPECT_EQ(4u, records[1].thread);
    EXPECT_EQ(9u, records[2].check);
    events.EndRead(102);
}

TEST(EventManagerTest, AReaderKeepsWritersOutAndReadersShare)
{
    EventManager events;
    WriteBytes(events, 0, {1});
    EXPECT_TRUE(WaitsForTheReader(events, 0, [&] { WriteBytes(events, 0, {2}); }));
    EXPECT_TRUE(WaitsForTheReader(events, 0, [&] { events.Clear(0); }));
    EXPECT_TRUE(ReadBytes(events, 0).empty());

    // Two readers inside together, from two threads.
    WriteBytes(events, 0, {3});
    uint64_t size = 0;
    events.BeginRead(0, size);
    std::thread second(
        [&]
        {
            uint64_t otherSize = 0;
            EXPECT_NE(nullptr, events.BeginRead(0, otherSize));
            EXPECT_EQ(1u, otherSize);
            events.EndRead(0);
        });
    second.join();
    events.EndRead(0);
    WriteBytes(events, 0, {4});
    EXPECT_EQ((std::vector<uint8_t>{3, 4}), ReadBytes(events, 0));
}

TEST(EventManagerTest, ConcurrentWritersAndReadersSeeWholeBatches)
{
    EventManager events;
    constexpr uint32_t WRITERS = 4;
    constexpr uint32_t BATCHES = 2000;
    std::atomic<bool> broken{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < WRITERS; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (uint32_t i = 0; i < BATCHES; ++i)
                {
                    const Record12 batch[2] = {{t, i, t ^ i}, {t, i, ~(t ^ i)}};
                    events.Write12(5, batch, 2);
                }
            });
    }
    threads.emplace_back(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                uint64_t size = 0;
                const Record12* records = static_cast<const Record12*>(events.BeginRead(5, size));
                if (size % 24 != 0)
                    broken = true;
                for (uint64_t r = 0; r + 1 < size / 12; r += 2)
                    if (records[r].check != (records[r].thread ^ records[r].sequence) ||
                        records[r + 1].check != ~records[r].check)
                        broken = true;
                events.EndRead(5);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(broken.load());

    uint64_t size = 0;
    const Record12* records = static_cast<const Record12*>(events.BeginRead(5, size));
    ASSERT_EQ(uint64_t(WRITERS) * BATCHES * 24, size);
    std::vector<uint32_t> nextSequence(WRITERS, 0);
    for (uint64_t r = 0; r < size / 12; r += 2)
    {
        ASSERT_LT(records[r].thread, WRITERS);
        EXPECT_EQ(nextSequence[records[r].thread]++, records[r].sequence) << "each writer's batches in order";
    }
    events.EndRead(5);
}

TEST(EventManagerTest, EndWriteWithoutBeginWriteIsReported)
{
    EntityCoreTest::CheckRecorder checks;
    EventManager events;
    events.EndWrite(4);
    EXPECT_EQ(1u, checks.Count());
    WriteBytes(events, 4, {1});
    EXPECT_EQ((std::vector<uint8_t>{1}), ReadBytes(events, 4));
    EXPECT_EQ(1u, checks.Count());
}
