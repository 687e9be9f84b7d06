// The compressed stream: zlib-format output readable by zlib itself, round
// trips at any read size, and damaged data or failing inner streams reported
// as errors rather than crashes.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/base/CompressedStream.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/StreamUtils.h"
#include "varn/save/win32/HomeDir.h"

using Varn::CompressedStream;
using Varn::MemoryStream;

namespace
{
using VarnTest::LogText;

const char SOURCE[] = "kal/varn/base/CompressedStream:";

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// Compressible: words from a small set, so deflate uses Huffman-coded blocks.
std::vector<uint8_t> TextBytes(size_t count, uint32_t seed)
{
    static const char* const words[] = {"tower ", "shot ", "wave ", "enemy ", "base ", "laser ", "mine "};
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    while (bytes.size() < count)
    {
        const char* word = words[random() % 7];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    bytes.resize(count);
    return bytes;
}

std::vector<uint8_t> Contents(MemoryStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int32_t writeSize)
{
    MemoryStream out;
    {
        CompressedStream compressor(out, CompressedStream::COMPRESS);
        for (size_t at = 0; at < data.size(); at += static_cast<size_t>(writeSize))
        {
            const int32_t count = static_cast<int32_t>(std::min(data.size() - at, size_t(writeSize)));
            EXPECT_EQ(count, compressor.Write(data.data() + at, count));
        }
        EXPECT_TRUE(compressor.Finish());
        EXPECT_FALSE(compressor.HasFailed());
    }
    return Contents(out);
}

// Reads everything (until a read returns 0) in pieces of readSize.
std::vector<uint8_t> Decompress(const std::vector<uint8_t>& compressed, int32_t readSize, bool* failed)
{
    MemoryStream in;
    in.Write(compressed.data(), static_cast<int32_t>(compressed.size()));
    in.Seek(0, 0);
    CompressedStream decompressor(in, CompressedStream::DECOMPRESS);
    std::vector<uint8_t> out;
    std::vector<uint8_t> piece(static_cast<size_t>(readSize));
    for (;;)
    {
        const int32_t got = decompressor.Read(piece.data(), readSize);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, readSize);
        if (got <= 0)
            break;
        out.insert(out.end(), piece.begin(), piece.begin() + got);
    }
    *failed = decompressor.HasFailed();
    EXPECT_EQ(0, decompressor.Read(piece.data(), readSize));
    return out;
}

// The log lines of this unit written since `before`.
std::string NewReports(const std::string& before)
{
    // The process's first log line empties the file (a death test's child may
    // have written it before); then everything in it is new.
    const std::string now = LogText();
    const std::string added = now.compare(0, before.size(), before) == 0 ? now.substr(before.size()) : now;
    std::string reports;
    for (size_t at = added.find(SOURCE); at != std::string::npos; at = added.find(SOURCE, at + 1))
        reports += added.substr(at, added.find('\n', at) - at) + "\n";
    return reports;
}

// Takes at most `limit` bytes per write; counts calls.
class LimitedStream : public Varn::IOStream
{
public:
    int32_t Read(void* buffer, int32_t count) override
    {
        ++reads;
        return inner.Read(buffer, count);
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        ++writes;
        return inner.Write(buffer, count < limit ? count : limit);
    }

    MemoryStream inner;
    int32_t limit = INT32_MAX;
    int reads = 0;
    int writes = 0;
};

TEST(CompressedStreamTest, OutputIsAZlibStreamZlibCanRead)
{
    const std::vector<uint8_t> data = TextBytes(50000, 3);
    const std::vector<uint8_t> compressed = Compress(data, 5000);
    ASSERT_GT(compressed.size(), 6u);
    EXPECT_LT(compressed.size(), data.size() / 2);
    // Deflate, 32 KiB window, the flag level of compression level 5.
    EXPECT_EQ(0x78, compressed[0]);
    EXPECT_EQ(0x5E, compressed[1]);
    // Adler-32 trailer, most significant byte first.
    const uLong adler = adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size()));
    const size_t n = compressed.size();
    EXPECT_EQ(adler, (uLong(compressed[n - 4]) << 24) | (uLong(compressed[n - 3]) << 16) |
                         (uLong(compressed[n - 2]) << 8) | compressed[n - 1]);

    std::vector<uint8_t> unpacked(data.size() + 16);
    uLongf unpackedSize = static_cast<uLongf>(unpacked.size());
    ASSERT_EQ(Z_OK, uncompress(unpacked.data(), &unpackedSize, compressed.data(), compressed.size()));
    unpacked.resize(unpackedSize);
    EXPECT_EQ(data, unpacked);
}

TEST(CompressedStreamTest, RoundTripAtAnyReadSize)
{
    const std::vector<uint8_t> data = RandomBytes(100 * 1024, 7);
    const std::vector<uint8_t> compressed = Compress(data, 10000);
    EXPECT_EQ(0x78, compressed[0]);
    for (int32_t readSize : {1, 7, 4093, 32768, 32769, 200000})
    {
        bool failed = true;
        EXPECT_EQ(data, Decompress(compressed, readSize, &failed)) << readSize;
        EXPECT_FALSE(failed) << readSize;
    }
    // Write sizes do not change the data either.
    bool failed = true;
    EXPECT_EQ(data, Decompress(Compress(data, 1), 4093, &failed));
    EXPECT_EQ(data, Decompress(Compress(data, 100 * 1024), 4093, &failed));
    EXPECT_FALSE(failed);
}

TEST(CompressedStreamTest, TheGamesCopyLoopsRoundTrip)
{
    const std::vector<uint8_t> data = TextBytes(70000, 11);
    MemoryStream source;
    source.Write(data.data(), static_cast<int32_t>(data.size()));
    MemoryStream packed;
    source.Seek(0, 0);
    {
        CompressedStream compressor(packed, CompressedStream::COMPRESS);
        EXPECT_EQ(source.GetSize(), Varn::CopyStream(compressor, source, source.GetSize()));
    }
    packed.Seek(0, 0);
    MemoryStream unpacked;
    {
        CompressedStream decompressor(packed, CompressedStream::DECOMPRESS);
        while (Varn::CopyStream(unpacked, decompressor, 32768) > 0)
        {
        }
        EXPECT_FALSE(decompressor.HasFailed());
    }
    EXPECT_EQ(data, Contents(unpacked));
}

TEST(CompressedStreamTest, CompressorWithoutDataWritesNothing)
{
    for (bool emptyWrite : {false, true})
    {
        LimitedStream inner;
        {
            CompressedStream compressor(inner, CompressedStream::COMPRESS);
            if (emptyWrite)
            {
                EXPECT_EQ(0, compressor.Write("x", 0));
            }
        }
        EXPECT_EQ(0, inner.writes);
        EXPECT_EQ(0, inner.inner.GetSize());

        // And an empty inner stream reads back as empty, without an error.
        inner.inner.Seek(0, 0);
        CompressedStream decompressor(inner.inner, CompressedStream::DECOMPRESS);
        uint8_t byte;
        EXPECT_EQ(0, decompressor.Read(&byte, 1));
        EXPECT_FALSE(decompressor.HasFailed());
    }
}

TEST(CompressedStreamTest, ReadsOfZeroTouchNothingAndReadsAfterTheEndGiveZero)
{
    const std::vector<uint8_t> data = TextBytes(1000, 5);
    LimitedStream inner;
    const std::vector<uint8_t> compressed = Compress(data, 1000);
    inner.inner.Write(compressed.data(), static_cast<int32_t>(compressed.size()));
    // Bytes after the end of the zlib stream are not part of it.
    inner.inner.Write("tail", 4);
    inner.inner.Seek(0, 0);

    CompressedStream decompressor(inner, CompressedStream::DECOMPRESS);
    std::vector<uint8_t> out(2000);
    EXPECT_EQ(0, decompressor.Read(out.data(), 0));
    EXPECT_EQ(0, inner.reads);
    EXPECT_EQ(1000, decompressor.Read(out.data(), 2000));
    out.resize(1000);
    EXPECT_EQ(data, out);
    const int readsAtEnd = inner.reads;
    EXPECT_EQ(0, decompressor.Read(out.data(), 10));
    EXPECT_EQ(readsAtEnd, inner.reads);
    EXPECT_FALSE(decompressor.HasFailed());
}

TEST(CompressedStreamTest, DamagedDataIsReportedAsAnError)
{
    const std::vector<uint8_t> text = Compress(TextBytes(60000, 9), 60000);
    const std::vector<uint8_t> random = Compress(RandomBytes(60000, 9), 60000);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        const char* report;
    };
    auto flipped = [](std::vector<uint8_t> bytes, size_t at)
    {
        bytes[at] ^= 0x55;
        return bytes;
    };
    auto cut = [](std::vector<uint8_t> bytes, size_t size)
    {
        bytes.resize(size);
        return bytes;
    };
    const Case cases[] = {
        {"header", flipped(text, 0), "the compressed data is damaged"},
        {"middle of coded data", flipped(text, text.size() / 2), "the compressed data is damaged"},
        {"stored data (checksum)", flipped(random, random.size() / 2), "the compressed data is damaged"},
        {"checksum", flipped(text, text.size() - 1), "the compressed data is damaged"},
        {"truncated by half", cut(text, text.size() / 2), "ends before the end of its stream"},
        {"checksum missing", cut(text, text.size() - 4), "ends before the end of its stream"},
        {"one byte", cut(text, 1), "ends before the end of its stream"},
        {"not zlib at all", std::vector<uint8_t>(100, 'A'), "the compressed data is damaged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int32_t readSize : {7, 65536})
        {
            const std::string before = LogText();
            bool failed = false;
            const std::vector<uint8_t> out = Decompress(c.data, readSize, &failed);
            EXPECT_TRUE(failed);
            const std::string reports = NewReports(before);
            EXPECT_NE(std::string::npos, reports.find(c.report)) << reports;
        }
    }
}

TEST(CompressedStreamTest, FailingInnerStreamIsReportedOnWrite)
{
    const std::vector<uint8_t> data = RandomBytes(100 * 1024, 1);
    {
        // Large writes reach the inner stream at once.
        LimitedStream inner;
        inner.limit = 1000;
        const std::string before = LogText();
        CompressedStream compressor(inner, CompressedStream::COMPRESS);
        EXPECT_LT(compressor.Write(data.data(), static_cast<int32_t>(data.size())),
                  static_cast<int32_t>(data.size()));
        EXPECT_TRUE(compressor.HasFailed());
        EXPECT_EQ(0, compressor.Write(data.data(), 10));
        EXPECT_FALSE(compressor.Finish());
        EXPECT_NE(std::string::npos, NewReports(before).find("the inner stream took fewer bytes"));
    }
    {
        // Small writes stay inside zlib (all but the 2-byte header) until the
        // stream is finished.
        LimitedStream inner;
        inner.limit = 2;
        const std::string before = LogText();
        CompressedStream compressor(inner, CompressedStream::COMPRESS);
        EXPECT_EQ(10, compressor.Write(data.data(), 10));
        EXPECT_EQ(2, inner.inner.GetSize());
        EXPECT_FALSE(compressor.Finish());
        EXPECT_TRUE(compressor.HasFailed());
        EXPECT_EQ(0, compressor.Write(data.data(), 10));
        EXPECT_NE(std::string::npos, NewReports(before).find("the inner stream took fewer bytes"));
    }
    {
        // Finished by the destructor: the log line is the report.
        LimitedStream inner;
        inner.limit = 2;
        const std::string before = LogText();
        {
            CompressedStream compressor(inner, CompressedStream::COMPRESS);
            EXPECT_EQ(10, compressor.Write(data.data(), 10));
        }
        EXPECT_NE(std::string::npos, NewReports(before).find("the inner stream took fewer bytes"));
    }
}

TEST(CompressedStreamTest, WritesAfterFinishFail)
{
    MemoryStream out;
    CompressedStream compressor(out, CompressedStream::COMPRESS);
    EXPECT_EQ(3, compressor.Write("abc", 3));
    EXPECT_TRUE(compressor.Finish());
    const int32_t size = out.GetSize();
    EXPECT_TRUE(compressor.Finish());
    EXPECT_EQ(0, compressor.Write("def", 3));
    EXPECT_TRUE(compressor.HasFailed());
    EXPECT_EQ(size, out.GetSize());
    bool failed = true;
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c'}), Decompress(Contents(out), 10, &failed));
}

TEST(CompressedStreamDeathTest, WrongDirectionIsAFailedCheck)
{
    MemoryStream inner;
    uint8_t byte = 0;
    EXPECT_DEATH(
        {
            CompressedStream compressor(inner, CompressedStream::COMPRESS);
            compressor.Read(&byte, 1);
        },
        "kal/varn/base/CompressedStream:88 - mode == DECOMPRESS");
    EXPECT_DEATH(
        {
            CompressedStream decompressor(inner, CompressedStream::DECOMPRESS);
            decompressor.Write(&byte, 1);
        },
        "kal/varn/base/CompressedStream:138 - mode == COMPRESS");
}
} // namespace
