// Memory streams, the named-stream registry and the stream utilities (copying,
// big-endian values).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/StreamUtils.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/save/win32/HomeDir.h"

using Varn::MemoryStream;
using Varn::NamedMemoryStream;
using Varn::StreamRegistry;
using Varn::UtfString;

namespace
{
using VarnTest::LogText;

std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

std::vector<uint8_t> Contents(MemoryStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

void WriteAll(MemoryStream& stream, const std::vector<uint8_t>& bytes)
{
    ASSERT_EQ(static_cast<int32_t>(bytes.size()),
              stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())));
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Records every call it gets; takes at most `writeLimit` bytes per write.
class RecordingStream : public Varn::IOStream
{
public:
    int32_t Read(void* buffer, int32_t count) override
    {
        reads.push_back(count);
        return inner.Read(buffer, count);
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        writes.push_back(count);
        return inner.Write(buffer, count < writeLimit ? count : writeLimit);
    }

    MemoryStream inner;
    int32_t writeLimit = INT32_MAX;
    std::vector<int32_t> reads;
    std::vector<int32_t> writes;
};

// ---- Memory stream ----

TEST(MemoryStreamTest, NewStreamIsEmptyWithCapacity16)
{
    MemoryStream stream;
    EXPECT_EQ(0, stream.GetSize());
    EXPECT_EQ(0, stream.Tell());
    EXPECT_EQ(16, stream.GetCapacity());
    ASSERT_NE(nullptr, stream.GetData());
    uint8_t byte = 9;
    EXPECT_EQ(0, stream.Read(&byte, 1));
}

TEST(MemoryStreamTest, WritesGrowTheCapacityInSteps)
{
    struct Case
    {
        std::vector<int32_t> writes;
        int32_t capacity;
    };
    const Case cases[] = {
        {{16}, 16},     {{17}, 24},    {{25}, 36},    {{100}, 121}, {{122}, 181},
        {{10, 10}, 24}, {{16, 1}, 24}, {{24, 1}, 36}, {{0}, 16},
    };
    for (const Case& c : cases)
    {
        MemoryStream stream;
        std::vector<uint8_t> all;
        for (int32_t count : c.writes)
        {
            const std::vector<uint8_t> bytes = Pattern(static_cast<size_t>(count) + all.size());
            const std::vector<uint8_t> part(bytes.begin() + static_cast<long>(all.size()), bytes.end());
            EXPECT_EQ(count, stream.Write(part.data(), count));
            all.insert(all.end(), part.begin(), part.end());
        }
        EXPECT_EQ(c.capacity, stream.GetCapacity()) << "first write " << c.writes[0];
        EXPECT_EQ(all, Contents(stream));
        EXPECT_EQ(static_cast<int32_t>(all.size()), stream.Tell());
    }
}

TEST(MemoryStreamTest, StreamsWithCapacity0Or1GrowOnWrite)
{
    // A moved-from stream has no array at all.
    MemoryStream original;
    WriteAll(original, Pattern(5));
    MemoryStream taken(std::move(original));
    EXPECT_EQ(0, original.GetCapacity());
    EXPECT_EQ(nullptr, original.GetData());
    WriteAll(original, Pattern(40));
    EXPECT_GE(original.GetCapacity(), 40);
    EXPECT_EQ(Pattern(40), Contents(original));

    // A copy of an empty source and of a one-byte source.
    for (int32_t sourceSize : {0, 1})
    {
        MemoryStream source;
        WriteAll(source, Pattern(static_cast<size_t>(sourceSize)));
        source.Seek(0, 0);
        MemoryStream copy(source);
        EXPECT_EQ(sourceSize, copy.GetCapacity());
        copy.Seek(0, 2);
        const std::vector<uint8_t> more = {0xA1, 0xA2, 0xA3};
        WriteAll(copy, more);
        EXPECT_GE(copy.GetCapacity(), sourceSize + 3);
        std::vector<uint8_t> expected = Pattern(static_cast<size_t>(sourceSize));
        expected.insert(expected.end(), more.begin(), more.end());
        EXPECT_EQ(expected, Contents(copy));
    }
}

TEST(MemoryStreamTest, SeekClampsToTheContents)
{
    struct Case
    {
        int32_t start;
        int32_t offset;
        int32_t origin;
        int32_t position;
    };
    const Case cases[] = {
        {5, 4, 0, 4},  {5, -5, 0, 0}, {5, 20, 0, 10},        {5, 2, 1, 7},          {5, -7, 1, 0},
        {5, 9, 1, 10}, {5, 3, 2, 7},  {5, -3, 2, 10},        {5, 0, 2, 10},         {5, 12, 2, 0},
        {5, 4, 9, 4},  {5, 4, -1, 4}, {5, INT32_MAX, 1, 10}, {5, INT32_MIN, 2, 10}, {5, INT32_MIN, 1, 0},
    };
    for (const Case& c : cases)
    {
        MemoryStream stream;
        WriteAll(stream, Pattern(10));
        stream.Seek(c.start, 0);
        EXPECT_EQ(c.position, stream.Seek(c.offset, c.origin)) << c.offset << " from " << c.origin;
        EXPECT_EQ(c.position, stream.Tell());
        EXPECT_EQ(10, stream.GetSize());
    }
}

TEST(MemoryStreamTest, ReadsStopAtTheEnd)
{
    MemoryStream stream;
    WriteAll(stream, Pattern(10));
    stream.Seek(7, 0);
    uint8_t buffer[8] = {};
    EXPECT_EQ(3, stream.Read(buffer, 5));
    EXPECT_EQ(0, std::memcmp(buffer, Pattern(10).data() + 7, 3));
    EXPECT_EQ(10, stream.Tell());
    EXPECT_EQ(0, stream.Read(buffer, 5));
    stream.Seek(2, 0);
    EXPECT_EQ(0, stream.Read(buffer, 0));
    EXPECT_EQ(0, stream.Read(buffer, -4));
    EXPECT_EQ(2, stream.Tell());
}

TEST(MemoryStreamTest, WritingAfterSeekingBackOverwritesWithoutShrinking)
{
    MemoryStream stream;
    WriteAll(stream, Pattern(10));
    stream.Seek(0, 0);
    WriteAll(stream, {0xEE, 0xFF});
    EXPECT_EQ(10, stream.GetSize());
    EXPECT_EQ(2, stream.Tell());
    std::vector<uint8_t> expected = Pattern(10);
    expected[0] = 0xEE;
    expected[1] = 0xFF;
    EXPECT_EQ(expected, Contents(stream));
    EXPECT_EQ(0, stream.Write(expected.data(), -1));
    EXPECT_EQ(10, stream.GetSize());
}

TEST(MemoryStreamTest, ReserveKeepsContentsAndClearKeepsTheArray)
{
    MemoryStream stream;
    WriteAll(stream, Pattern(10));
    EXPECT_TRUE(stream.Reserve(8));
    EXPECT_EQ(16, stream.GetCapacity());
    EXPECT_TRUE(stream.Reserve(1000));
    EXPECT_EQ(1000, stream.GetCapacity());
    EXPECT_EQ(Pattern(10), Contents(stream));
    for (int32_t i = 10; i < 1000; ++i)
        ASSERT_EQ(0, stream.GetData()[i]) << i;
    EXPECT_FALSE(stream.Reserve(-1));
    EXPECT_EQ(1000, stream.GetCapacity());

    uint8_t* array = stream.GetData();
    stream.Clear();
    EXPECT_EQ(0, stream.GetSize());
    EXPECT_EQ(0, stream.Tell());
    EXPECT_EQ(1000, stream.GetCapacity());
    EXPECT_EQ(array, stream.GetData());
    WriteAll(stream, {1, 2});
    EXPECT_EQ(2, stream.GetSize());
}

TEST(MemoryStreamTest, MoveTakesTheArray)
{
    MemoryStream source;
    WriteAll(source, Pattern(20));
    source.Seek(3, 0);
    const uint8_t* array = source.GetData();
    MemoryStream moved(std::move(source));
    EXPECT_EQ(array, moved.GetData());
    EXPECT_EQ(3, moved.Tell());
    EXPECT_EQ(20, moved.GetSize());
    EXPECT_EQ(24, moved.GetCapacity());
    EXPECT_EQ(0, source.GetSize());
    EXPECT_EQ(0, source.Tell());
    uint8_t byte;
    EXPECT_EQ(0, source.Read(&byte, 1));
}

TEST(MemoryStreamTest, CopyHoldsOnlyTheBytesTheSourceDelivered)
{
    const std::string path = VarnTest::MakeTempDir("memcopy") + "/source.bin";
    const std::vector<uint8_t> bytes = Pattern(100);
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    Varn::NativeFilePosix file;
    ASSERT_NE(0, file.Open(UtfString(path.c_str()), Varn::NativeFilePosix::MODE_READ));
    file.Seek(40, 0);
    MemoryStream copy(file);
    // The array has the file's size; the copy claims only the 60 bytes read
    // from position 40 on, and the rest of the array is zero.
    EXPECT_EQ(100, copy.GetCapacity());
    EXPECT_EQ(60, copy.GetSize());
    EXPECT_EQ(0, copy.Tell());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.end()), Contents(copy));
    for (int32_t i = 60; i < 100; ++i)
        ASSERT_EQ(0, copy.GetData()[i]) << i;
    EXPECT_EQ(100, file.Tell());
    file.Close();

    // From the start, everything is copied.
    MemoryStream whole;
    WriteAll(whole, bytes);
    whole.Seek(0, 0);
    MemoryStream wholeCopy(whole);
    EXPECT_EQ(bytes, Contents(wholeCopy));
}

// ---- Registry ----

TEST(StreamRegistryTest, GetOrCreateRewindsWithoutClearing)
{
    StreamRegistry registry;
    NamedMemoryStream* first = registry.GetOrCreate("progress");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(UtfString("progress"), first->GetName());
    EXPECT_EQ(16, first->GetCapacity());
    WriteAll(*first, Pattern(10));

    NamedMemoryStream* again = registry.GetOrCreate("progress");
    EXPECT_EQ(first, again);
    EXPECT_EQ(0, again->Tell());
    EXPECT_EQ(10, again->GetSize());
    WriteAll(*again, {0xAA, 0xBB, 0xCC});
    std::vector<uint8_t> expected = Pattern(10);
    expected[0] = 0xAA;
    expected[1] = 0xBB;
    expected[2] = 0xCC;
    EXPECT_EQ(expected, Contents(*again));
    EXPECT_EQ(1u, registry.GetStreams().size());
    EXPECT_EQ(1, first->GetRefCount());
}

TEST(StreamRegistryTest, FindMatchesExactNamesAndKeepsThePosition)
{
    StreamRegistry registry;
    NamedMemoryStream* a = registry.GetOrCreate("config");
    NamedMemoryStream* b = registry.GetOrCreate("config2");
    NamedMemoryStream* c = registry.GetOrCreate(UtfString("con\0fig", 7));
    WriteAll(*b, Pattern(6));
    b->Seek(4, 0);

    EXPECT_EQ(a, registry.Find("config"));
    EXPECT_EQ(b, registry.Find("config2"));
    EXPECT_EQ(4, b->Tell());
    EXPECT_EQ(c, registry.Find(UtfString("con\0fig", 7)));
    EXPECT_EQ(nullptr, registry.Find("Config"));
    EXPECT_EQ(nullptr, registry.Find("conf"));
    EXPECT_EQ(nullptr, registry.Find(""));

    // Order of creation.
    const StreamRegistry::StreamList& streams = registry.GetStreams();
    ASSERT_EQ(3u, streams.size());
    EXPECT_EQ(a, streams[0].get());
    EXPECT_EQ(b, streams[1].get());
    EXPECT_EQ(c, streams[2].get());
}

TEST(StreamRegistryTest, WorksOnPlainStreamLists)
{
    StreamRegistry::StreamList streams;
    NamedMemoryStream* made = StreamRegistry::GetOrCreate(streams, "a/b");
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ(made, StreamRegistry::Find(streams, "a/b"));
    EXPECT_EQ(made, StreamRegistry::GetOrCreate(streams, "a/b"));
    EXPECT_EQ(1u, streams.size());

    StreamRegistry registry(std::move(streams));
    EXPECT_EQ(made, registry.Find("a/b"));
    // The streams outlive the registry while someone else holds them.
    Varn::IntrusivePtr<NamedMemoryStream> kept = registry.GetStreams()[0];
    registry = StreamRegistry();
    EXPECT_EQ(1, kept->GetRefCount());
}

// ---- Big-endian values ----

TEST(BigEndianTest, ValuesAreStoredMostSignificantByteFirst)
{
    struct Case
    {
        const char* name;
        bool (*write)(Varn::IOStream&);
        bool (*readBack)(Varn::IOStream&);
        std::vector<uint8_t> bytes;
        std::vector<int32_t> writeCalls;
    };
    const Case cases[] = {
        {"u32 258",
         [](Varn::IOStream& s) { return Varn::WriteBigEndian(s, uint32_t(258)); },
         [](Varn::IOStream& s)
         {
             uint32_t v = 0;
             return Varn::ReadBigEndian(s, v) && v == 258u;
         },
         {0x00, 0x00, 0x01, 0x02},
         {4}},
        {"u16 0xABCD",
         [](Varn::IOStream& s) { return Varn::WriteBigEndian(s, uint16_t(0xABCD)); },
         [](Varn::IOStream& s)
         {
             uint16_t v = 0;
             return Varn::ReadBigEndian(s, v) && v == 0xABCD;
         },
         {0xAB, 0xCD},
         {1, 1}},
        {"i16 -2",
         [](Varn::IOStream& s) { return Varn::WriteBigEndian(s, int16_t(-2)); },
         [](Varn::IOStream& s)
         {
             int16_t v = 0;
             return Varn::ReadBigEndian(s, v) && v == -2;
         },
         {0xFF, 0xFE},
         {1, 1}},
        {"char16_t",
         [](Varn::IOStream& s) { return Varn::WriteBigEndian(s, char16_t(0x20AC)); },
         [](Varn::IOStream& s)
         {
             char16_t v = 0;
             return Varn::ReadBigEndian(s, v) && v == 0x20AC;
         },
         {0x20, 0xAC},
         {1, 1}},
        {"i32 -258",
         [](Varn::IOStream& s) { return Varn::WriteBigEndian(s, int32_t(-258)); },
         [](Varn::IOStream& s)
         {
             int32_t v = 0;
             return Varn::ReadBigEndian(s, v) && v == -258;
         },
         {0xFF, 0xFF, 0xFE, 0xFE},
         {4}},
        {"u64",
         [](Varn::IOStream& s) { return Varn::WriteBigEndian(s, uint64_t(0x0102030405060708ull)); },
         [](Varn::IOStream& s)
         {
             uint64_t v = 0;
             return Varn::ReadBigEndian(s, v) && v == 0x0102030405060708ull;
         },
         {1, 2, 3, 4, 5, 6, 7, 8},
         {8}},
        {"i64 -1",
         [](Varn::IOStream& s) { return Varn::WriteBigEndian(s, int64_t(-1)); },
         [](Varn::IOStream& s)
         {
             int64_t v = 0;
             return Varn::ReadBigEndian(s, v) && v == -1;
         },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {8}},
        {"float 1.5",
         [](Varn::IOStream& s) { return Varn::WriteBigEndian(s, 1.5f); },
         [](Varn::IOStream& s)
         {
             float v = 0;
             return Varn::ReadBigEndian(s, v) && v == 1.5f;
         },
         {0x3F, 0xC0, 0x00, 0x00},
         {4}},
        {"double -2",
         [](Varn::IOStream& s) { return Varn::WriteBigEndian(s, -2.0); },
         [](Varn::IOStream& s)
         {
             double v = 0;
             return Varn::ReadBigEndian(s, v) && v == -2.0;
         },
         {0xC0, 0x00, 0, 0, 0, 0, 0, 0},
         {8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingStream stream;
        EXPECT_TRUE(c.write(stream));
        EXPECT_EQ(c.writeCalls, stream.writes);
        EXPECT_EQ(c.bytes, Contents(stream.inner));
        stream.inner.Seek(0, 0);
        EXPECT_TRUE(c.readBack(stream));
        EXPECT_EQ(c.writeCalls, stream.reads);
    }
}

TEST(BigEndianTest, ShortReadsAndWritesFail)
{
    MemoryStream stream;
    WriteAll(stream, {1, 2, 3, 4, 5, 6, 7});
    struct Case
    {
        int32_t left;
        int32_t size;
    };
    for (const Case& c : {Case{1, 2}, Case{0, 2}, Case{3, 4}, Case{7, 8}, Case{0, 8}})
    {
        stream.Seek(c.left, 2);
        bool complete = true;
        if (c.size == 2)
        {
            uint16_t v;
            complete = Varn::ReadBigEndian(stream, v);
        }
        else if (c.size == 4)
        {
            uint32_t v;
            complete = Varn::ReadBigEndian(stream, v);
        }
        else
        {
            double v;
            complete = Varn::ReadBigEndian(stream, v);
        }
        EXPECT_FALSE(complete) << c.size << " bytes from " << c.left << " left";
        EXPECT_EQ(7, stream.Tell());
    }

    RecordingStream full;
    full.writeLimit = 0;
    EXPECT_FALSE(Varn::WriteBigEndian(full, uint16_t(1)));
    EXPECT_FALSE(Varn::WriteBigEndian(full, uint32_t(1)));
    EXPECT_FALSE(Varn::WriteBigEndian(full, uint64_t(1)));
    full.writeLimit = 3;
    EXPECT_FALSE(Varn::WriteBigEndian(full, 1.0f));
    EXPECT_EQ((std::vector<int32_t>{1, 1, 4, 8, 4}), full.writes);
}

// ---- CopyStream ----

TEST(CopyStreamTest, CopiesUpToCountThrough256ByteReads)
{
    struct Case
    {
        int32_t sourceSize;
        int32_t count;
        int32_t copied;
        std::vector<int32_t> reads;
    };
    const Case cases[] = {
        {1000, 0, 0, {}},
        {1000, 600, 600, {256, 256, 88}},
        {1000, 512, 512, {256, 256}},
        {300, 1000, 300, {256, 256, 256}},
        {0, 10, 0, {10}},
    };
    for (const Case& c : cases)
    {
        RecordingStream source;
        WriteAll(source.inner, Pattern(static_cast<size_t>(c.sourceSize)));
        source.inner.Seek(0, 0);
        MemoryStream destination;
        EXPECT_EQ(c.copied, Varn::CopyStream(destination, source, c.count)) << c.count;
        EXPECT_EQ(c.reads, source.reads) << c.count;
        const std::vector<uint8_t> all = Pattern(static_cast<size_t>(c.sourceSize));
        EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + c.copied), Contents(destination));
    }
}

TEST(CopyStreamTest, ShortWriteEndsTheCopyWithALogLine)
{
    const char* line = "kal/varn/base/StreamUtils:21 - Error : CopyStream - read != wrote";
    const size_t before = CountOf(LogText(), line);

    MemoryStream source;
    WriteAll(source, Pattern(1000));
    source.Seek(0, 0);
    RecordingStream destination;
    destination.writeLimit = 100;
    // The result counts what was read, not what arrived.
    EXPECT_EQ(256, Varn::CopyStream(destination, source, 1000));
    EXPECT_EQ(std::vector<int32_t>{256}, destination.writes);
    EXPECT_EQ(100, destination.inner.GetSize());
    EXPECT_EQ(256, source.Tell());
    EXPECT_EQ(before + 1, CountOf(LogText(), line));

    // Optional line: silent with logs off, same result.
    Varn::enable_logs = false;
    source.Seek(0, 0);
    EXPECT_EQ(256, Varn::CopyStream(destination, source, 1000));
    Varn::enable_logs = true;
    EXPECT_EQ(before + 1, CountOf(LogText(), line));
}
} // namespace
