// The "FastZip" archive and its entry streams: lookups, listings, reads and
// moves of stored and deflated entries, the per-thread buffers, and zip files
// that are damaged or hostile (outside input: logged, never a failed check).
#include <gtest/gtest.h>

#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/ogre/OgreFastZip.h"
#include "varn/ogre/OgreFastZipDataStream.h"

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"

#include <OgreArchiveManager.h>
#include <OgreResourceGroupManager.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
using Varn::OgreFastZipArchive;

// ---------------------------------------------------------------------------
// A small zip writer: entries as given, with directory values that can be
// falsified to make damaged files.

struct ZipEntry
{
    std::string name;
    // The entry's bytes as a reader should get them.
    std::string content;
    // 0 stored, 8 deflated; any other method writes the content as it is.
    uint16_t method = 8;
    // General purpose flags, in both headers.
    uint16_t flags = 0;
    // When set, written as the entry's data in place of the made bytes.
    bool useRaw = false;
    std::string raw;
    // Directory values in place of the true ones (-1: the true one).
    int64_t compressedSize = -1;
    int64_t uncompressedSize = -1;
    int64_t localHeaderOffset = -1;
};

ZipEntry Entry(const std::string& name, const std::string& content, uint16_t method)
{
    ZipEntry entry;
    entry.name = name;
    entry.content = content;
    entry.method = method;
    return entry;
}

struct ZipLayout
{
    std::string comment;
    // Bytes of one more file header, cut after this many bytes, at the end of
    // the directory (counted in the end record as an entry); 0: none.
    size_t cutHeaderBytes = 0;
    // Spoils the signature of the first file header.
    bool spoilFirstHeader = false;
};

void PutU16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(std::string& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

std::string RawDeflate(const std::string& data, int level = 6)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    EXPECT_EQ(Z_OK, deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&stream, Z_FINISH));
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A deflate stream of stored blocks of 65,535 bytes (the last one shorter),
// after at least emptyBytes of empty stored blocks, which inflate to nothing.
std::string StoredBlocks(const std::string& data, size_t emptyBytes = 0)
{
    std::string out;
    while (out.size() < emptyBytes)
        out.append(std::string("\x00\x00\x00\xFF\xFF", 5));
    size_t done = 0;
    while (done < data.size())
    {
        const size_t length = std::min<size_t>(65535, data.size() - done);
        const bool last = done + length == data.size();
        out.push_back(last ? 1 : 0);
        PutU16(out, static_cast<uint32_t>(length));
        PutU16(out, static_cast<uint32_t>(~length & 0xFFFF));
        out.append(data, done, length);
        done += length;
    }
    return out;
}

std::string BuildZip(const std::vector<ZipEntry>& entries, const ZipLayout& layout = ZipLayout())
{
    std::string file;
    std::string directory;
    for (const ZipEntry& entry : entries)
    {
        std::string data = entry.useRaw        ? entry.raw
                           : entry.method == 8 ? RawDeflate(entry.content)
                                               : entry.content;
        const uint32_t crc =
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()),
                                        static_cast<uInt>(entry.content.size())));
        const uint32_t offset = static_cast<uint32_t>(file.size());
        const uint32_t compressed =
            static_cast<uint32_t>(entry.compressedSize >= 0 ? entry.compressedSize : data.size());
        const uint32_t uncompressed = static_cast<uint32_t>(
            entry.uncompressedSize >= 0 ? entry.uncompressedSize : entry.content.size());

        file += "PK\x03\x04";
        PutU16(file, 20);
        PutU16(file, entry.flags);
        PutU16(file, entry.method);
        PutU32(file, 0);
        PutU32(file, crc);
        PutU32(file, static_cast<uint32_t>(data.size()));
        PutU32(file, static_cast<uint32_t>(entry.content.size()));
        PutU16(file, static_cast<uint32_t>(entry.name.size()));
        PutU16(file, 4);
        file += entry.name;
        file += std::string("\xAA\xBB\x00\x00", 4);
        file += data;

        directory += "PK\x01\x02";
        PutU16(directory, 20);
        PutU16(directory, 20);
        PutU16(directory, entry.flags);
        PutU16(directory, entry.method);
        PutU32(directory, 0);
        PutU32(directory, crc);
        PutU32(directory, compressed);
        PutU32(directory, uncompressed);
        PutU16(directory, static_cast<uint32_t>(entry.name.size()));
        PutU16(directory, 0);
        PutU16(directory, 3);
        PutU16(directory, 0);
        PutU16(directory, 0);
        PutU32(directory, 0);
        PutU32(directory,
               static_cast<uint32_t>(entry.localHeaderOffset >= 0 ? entry.localHeaderOffset : offset));
        directory += entry.name;
        directory += "cmt";
    }
    size_t count = entries.size();
    if (layout.cutHeaderBytes > 0)
    {
        std::string extra = "PK\x01\x02";
        extra.resize(layout.cutHeaderBytes, '\x07');
        directory += extra;
        ++count;
    }
    if (layout.spoilFirstHeader && !directory.empty())
        directory[3] = 'X';
    const uint32_t directoryOffset = static_cast<uint32_t>(file.size());
    file += directory;
    file += "PK\x05\x06";
    PutU16(file, 0);
    PutU16(file, 0);
    PutU16(file, static_cast<uint32_t>(count));
    PutU16(file, static_cast<uint32_t>(count));
    PutU32(file, static_cast<uint32_t>(directory.size()));
    PutU32(file, directoryOffset);
    PutU16(file, static_cast<uint32_t>(layout.comment.size()));
    file += layout.comment;
    return file;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

// Compressible, but not trivially: numbered lines.
std::string TextBytes(size_t size)
{
    std::string out;
    for (uint32_t line = 0; out.size() < size; ++line)
        out += "line " + std::to_string(line * 7919u % 100003u) + " of the sample text\n";
    out.resize(size);
    return out;
}

std::string ReadAll(const Ogre::DataStreamPtr& stream, size_t chunk = 65536)
{
    std::string out;
    std::string buffer(chunk, '\0');
    for (;;)
    {
        const size_t got = stream->read(&buffer[0], chunk);
        out.append(buffer, 0, got);
        if (got == 0)
            break;
    }
    return out;
}

std::string ReadSome(const Ogre::DataStreamPtr& stream, size_t count)
{
    std::string out(count, '\0');
    out.resize(stream->read(&out[0], count));
    return out;
}

std::set<std::string> AsSet(const Ogre::StringVectorPtr& names)
{
    return std::set<std::string>(names->begin(), names->end());
}

std::set<std::string> AsSet(const Ogre::FileInfoListPtr& infos)
{
    std::set<std::string> names;
    for (const Ogre::FileInfo& info : *infos)
        names.insert(info.filename);
    return names;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::unique_ptr<OgreFastZipArchive> LoadArchive(const std::string& path)
{
    std::unique_ptr<OgreFastZipArchive> archive(new OgreFastZipArchive(path, "FastZip"));
    archive->load();
    return archive;
}

std::unique_ptr<OgreFastZipArchive> LoadBytes(const std::string& bytes, const char* name = "test.zip")
{
    const std::string path = VarnTest::MakeTempDir("fastzip") + "/" + name;
    WriteFile(path, bytes);
    return LoadArchive(path);
}

// ---------------------------------------------------------------------------
// A zip made by Debian's zip tool: directory entries, extra fields, stored and
// deflated entries, mixed-case names.

class ToolZipTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new std::string(VarnTest::MakeTempDir("toolzip"));
        const std::string tree = *s_dir + "/tree";
        const std::string files[][2] = {
            {"maps/level.txt", TextBytes(20000)},
            {"maps/deep/a.dds", RandomBytes(700, 1)},
            {"Textures/Rock.DDS", RandomBytes(3000, 2)},
            {"top.dds", TextBytes(900)},
            {"readme.txt", "read me\n"},
            {"stored.bin", TextBytes(5000)},
        };
        ASSERT_EQ(0, ::system(("mkdir -p " + tree + "/maps/deep " + tree + "/Textures").c_str()));
        for (const auto& file : files)
        {
            WriteFile(tree + "/" + file[0], file[1]);
            (*s_contents())[file[0]] = file[1];
        }
        s_zip = new std::string(*s_dir + "/tool.zip");
        std::string output;
        const int status = VarnTest::RunCommand("cd " + tree + " && zip -q -r " + *s_zip +
                                                    " maps Textures top.dds readme.txt && zip -q -0 " +
                                                    *s_zip + " stored.bin 2>&1",
                                                &output);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        utimbuf times = {1234567890, 1234567890};
        ASSERT_EQ(0, utime(s_zip->c_str(), &times));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        delete s_zip;
    }
    static std::unordered_map<std::string, std::string>* s_contents()
    {
        static std::unordered_map<std::string, std::string> contents;
        return &contents;
    }

    void SetUp() override { m_archive = LoadArchive(*s_zip); }

    static std::string* s_dir;
    static std::string* s_zip;
    std::unique_ptr<OgreFastZipArchive> m_archive;
};
std::string* ToolZipTest::s_dir = nullptr;
std::string* ToolZipTest::s_zip = nullptr;

TEST_F(ToolZipTest, EveryFileReadsWholeUnderAnyCaseAndSeparator)
{
    for (const auto& file : *s_contents())
    {
        std::string shouted = file.first;
        std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
        std::string backslashed = file.first;
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        for (const std::string& name : {file.first, shouted, backslashed})
        {
            SCOPED_TRACE(name);
            EXPECT_TRUE(m_archive->exists(name));
            Ogre::DataStreamPtr stream = m_archive->open(name);
            ASSERT_TRUE(stream);
            EXPECT_EQ(file.second.size(), stream->size());
            EXPECT_EQ(name, stream->getName());
            EXPECT_EQ(file.second, ReadAll(stream, 1000));
            EXPECT_TRUE(stream->eof());
        }
    }
    EXPECT_FALSE(m_archive->exists("maps/level.tx"));
    EXPECT_FALSE(m_archive->open("nothing/here"));
    EXPECT_FALSE(m_archive->isCaseSensitive());
    EXPECT_TRUE(m_archive->isReadOnly());
}

TEST_F(ToolZipTest, ListingsSelectByDepthAndKind)
{
    EXPECT_EQ((std::set<std::string>{"maps/level.txt", "maps/deep/a.dds", "Textures/Rock.DDS", "top.dds",
                                     "readme.txt", "stored.bin"}),
              AsSet(m_archive->list(true, false)));
    EXPECT_EQ((std::set<std::string>{"top.dds", "readme.txt", "stored.bin"}),
              AsSet(m_archive->list(false, false)));
    EXPECT_EQ((std::set<std::string>{"maps", "maps/deep", "Textures"}), AsSet(m_archive->list(true, true)));
    EXPECT_EQ((std::set<std::string>{"maps", "Textures"}), AsSet(m_archive->list(false, true)));
    EXPECT_EQ(AsSet(m_archive->list(false, true)), AsSet(m_archive->listFileInfo(false, true)));

    const Ogre::FileInfoListPtr dirs = m_archive->listFileInfo(true, true);
    for (const Ogre::FileInfo& info : *dirs)
    {
        EXPECT_EQ(OgreFastZipArchive::DIRECTORY_SIZE, info.compressedSize) << info.filename;
        EXPECT_EQ(m_archive.get(), info.archive);
    }
    EXPECT_TRUE(m_archive->exists("maps"));
    EXPECT_TRUE(m_archive->exists("MAPS/Deep"));

    const Ogre::FileInfoListPtr files = m_archive->listFileInfo(true, false);
    for (const Ogre::FileInfo& info : *files)
    {
        SCOPED_TRACE(info.filename);
        EXPECT_EQ(s_contents()->at(info.filename).size(), info.uncompressedSize);
        if (info.filename == "Textures/Rock.DDS")
        {
            EXPECT_EQ("Textures/", info.path);
            EXPECT_EQ("Rock.DDS", info.basename);
        }
    }
}

TEST_F(ToolZipTest, FindMatchesBaseNamesOrFullNames)
{
    struct Case
    {
        const char* pattern;
        bool recursive;
        bool dirs;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"*.dds", false, false, {"top.dds"}},
        {"*.DDS", true, false, {"top.dds", "Textures/Rock.DDS", "maps/deep/a.dds"}},
        {"maps/*.dds", false, false, {"maps/deep/a.dds"}},
        {"maps/*.dds", true, false, {"maps/deep/a.dds"}},
        {"textures/r*", false, false, {"Textures/Rock.DDS"}},
        {"*", false, true, {"maps", "Textures"}},
        {"de*", true, true, {"maps/deep"}},
        {"nothing*", true, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(c.expected, AsSet(m_archive->find(c.pattern, c.recursive, c.dirs)));
        EXPECT_EQ(c.expected, AsSet(m_archive->findFileInfo(c.pattern, c.recursive, c.dirs)));
    }
}

TEST_F(ToolZipTest, ModifiedTimeIsTheZipFilesForAnyName)
{
    EXPECT_EQ(1234567890, m_archive->getModifiedTime("not/in/the/archive"));
    EXPECT_EQ(1234567890, m_archive->getModifiedTime("readme.txt"));
    OgreFastZipArchive gone(*s_dir + "/missing.zip", "FastZip");
    EXPECT_EQ(0, gone.getModifiedTime("readme.txt"));
}

TEST_F(ToolZipTest, LoadAfterUnloadReadsTheDirectoryOnce)
{
    const size_t entries = m_archive->list(true, false)->size();
    m_archive->unload();
    // Without the file an entry cannot be read: refused, not crashed.
    EXPECT_FALSE(m_archive->open("readme.txt"));
    m_archive->load();
    EXPECT_EQ(entries, m_archive->list(true, false)->size());
    EXPECT_EQ("read me\n", ReadAll(m_archive->open("readme.txt")));
}

// ---------------------------------------------------------------------------
// Entry streams: moves, windows and the per-thread buffers.

class FastZipStreamTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_big = new std::string(RandomBytes(2600000, 7));
        s_text = new std::string(TextBytes(3000000));
        s_path = new std::string(VarnTest::MakeTempDir("fastzip_stream") + "/streams.zip");
        std::vector<ZipEntry> entries(5);
        entries[0].name = "big.bin";
        entries[0].content = *s_big;
        entries[1].name = "text.txt";
        entries[1].content = *s_text;
        entries[2].name = "empty.txt";
        entries[3].name = "stored.bin";
        entries[3].content = s_big->substr(0, 1200000);
        entries[3].method = 0;
        entries[4].name = "flushed.bin";
        entries[4].content = s_text->substr(0, 200000);
        entries[4].useRaw = true;
        // More empty blocks than one 1 MiB refill holds: a whole refill inflates to nothing.
        entries[4].raw = StoredBlocks(entries[4].content, (1u << 20) + 4096);
        WriteFile(*s_path, BuildZip(entries));
    }
    static void TearDownTestSuite()
    {
        delete s_big;
        delete s_text;
        delete s_path;
    }
    void SetUp() override { m_archive = LoadArchive(*s_path); }

    static std::string* s_big;
    static std::string* s_text;
    static std::string* s_path;
    std::unique_ptr<OgreFastZipArchive> m_archive;
};
std::string* FastZipStreamTest::s_big = nullptr;
std::string* FastZipStreamTest::s_text = nullptr;
std::string* FastZipStreamTest::s_path = nullptr;

TEST_F(FastZipStreamTest, WholeEntriesInOneRead)
{
    const std::pair<const char*, std::string> expected[] = {
        {"big.bin", *s_big},
        {"text.txt", *s_text},
        {"stored.bin", s_big->substr(0, 1200000)},
        // Its first megabyte of compressed data inflates to nothing at all.
        {"flushed.bin", s_text->substr(0, 200000)},
    };
    for (const auto& entry : expected)
    {
        SCOPED_TRACE(entry.first);
        Ogre::DataStreamPtr stream = m_archive->open(entry.first);
        ASSERT_TRUE(stream);
        std::string all(entry.second.size() + 10, '\0');
        ASSERT_EQ(entry.second.size(), stream->read(&all[0], all.size()));
        all.resize(entry.second.size());
        EXPECT_TRUE(all == entry.second);
        EXPECT_TRUE(stream->eof());
        EXPECT_EQ(0u, stream->read(&all[0], 10));
        // Ogre's own helpers work through read, seek and eof.
        EXPECT_TRUE(stream->getAsString() == entry.second);
    }
}

TEST_F(FastZipStreamTest, EmptyEntryIsAtItsEndAtOnce)
{
    Ogre::DataStreamPtr stream = m_archive->open("empty.txt");
    ASSERT_TRUE(stream);
    EXPECT_EQ(0u, stream->size());
    EXPECT_TRUE(stream->eof());
    char byte = 0;
    EXPECT_EQ(0u, stream->read(&byte, 1));
    EXPECT_EQ("", stream->getAsString());
}

TEST_F(FastZipStreamTest, MovesBeforeInsideAndPastTheWindow)
{
    for (const char* name : {"big.bin", "text.txt", "stored.bin"})
    {
        SCOPED_TRACE(name);
        Ogre::DataStreamPtr stream = m_archive->open(name);
        ASSERT_TRUE(stream);
        const size_t size = stream->size();
        const std::string content = (std::string(name) == "text.txt" ? *s_text : *s_big).substr(0, size);

        // Before the first read: the read starts where the stream was moved to.
        stream->seek(1500000 % size);
        EXPECT_EQ(content.substr(1500000 % size, 3000), ReadSome(stream, 3000));
        // Back before the window: inflation starts over, same bytes.
        stream->seek(10);
        EXPECT_EQ(content.substr(10, 5000), ReadSome(stream, 5000));
        stream->skip(-2000);
        EXPECT_EQ(3010u, stream->tell());
        EXPECT_EQ(content.substr(3010, 100), ReadSome(stream, 100));
        // Forward far past the window.
        stream->skip(static_cast<long>(size) - 3110 - 50);
        EXPECT_EQ(content.substr(size - 50), ReadSome(stream, 1000));
        EXPECT_TRUE(stream->eof());
        // Past the end: held at the end.
        stream->seek(size + 1000);
        EXPECT_EQ(size, stream->tell());
        EXPECT_TRUE(stream->eof());
        EXPECT_EQ(0u, ReadSome(stream, 10).size());
        stream->skip(-static_cast<long>(size) - 5);
        EXPECT_EQ(0u, stream->tell());
        EXPECT_EQ(content.substr(0, 10), ReadSome(stream, 10));
    }
}

TEST_F(FastZipStreamTest, MoveInsideTheWindowReadsNothingFromTheFile)
{
    const std::string copy = VarnTest::MakeTempDir("fastzip_spoiled") + "/copy.zip";
    WriteFile(copy, VarnTest::ReadFile(*s_path));
    auto archive = LoadArchive(copy);
    Ogre::DataStreamPtr stream = archive->open("text.txt");
    ASSERT_TRUE(stream);
    EXPECT_EQ(s_text->substr(0, 400000), ReadSome(stream, 400000));

    // Zero the file on disk: only bytes already in the window can still come
    // out right.
    {
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        const std::string zeros(VarnTest::ReadFile(copy).size(), '\0');
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    stream->seek(700000);
    EXPECT_EQ(s_text->substr(700000, 1000), ReadSome(stream, 1000));
    stream->seek(5);
    EXPECT_EQ(s_text->substr(5, 1000), ReadSome(stream, 1000));
    // A stream that has to go to the file now gets other bytes.
    Ogre::DataStreamPtr fresh = archive->open("text.txt");
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(ReadAll(fresh) == *s_text);
}

TEST_F(FastZipStreamTest, AlternatingStreamsOnOneThreadEachGetTheirBytes)
{
    struct Pair
    {
        const char* first;
        const char* second;
    };
    for (const Pair& pair :
         {Pair{"big.bin", "text.txt"}, Pair{"text.txt", "text.txt"}, Pair{"big.bin", "big.bin"}})
    {
        SCOPED_TRACE(std::string(pair.first) + " / " + pair.second);
        Ogre::DataStreamPtr a = m_archive->open(pair.first);
        Ogre::DataStreamPtr b = m_archive->open(pair.second);
        ASSERT_TRUE(a && b);
        const std::string& expectedA = std::string(pair.first) == "big.bin" ? *s_big : *s_text;
        const std::string& expectedB = std::string(pair.second) == "big.bin" ? *s_big : *s_text;
        // b starts a little later so the two are never at one position.
        b->seek(777);
        std::string gotA;
        std::string gotB = expectedB.substr(0, 777);
        while (!a->eof() || !b->eof())
        {
            gotA += ReadSome(a, 300000);
            gotB += ReadSome(b, 250000);
        }
        EXPECT_TRUE(gotA == expectedA);
        EXPECT_TRUE(gotB == expectedB);
    }
}

TEST_F(FastZipStreamTest, ThreadsReadEveryEntryAtOnce)
{
    const std::pair<const char*, const std::string*> entries[] = {
        {"big.bin", s_big}, {"text.txt", s_text}, {"stored.bin", s_big}, {"empty.txt", nullptr}};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    auto reader = [&](int32_t seed)
    {
        for (int32_t round = 0; round < 2; ++round)
        {
            for (const auto& entry : entries)
            {
                Ogre::DataStreamPtr stream = m_archive->open(entry.first);
                std::string expected = entry.second == nullptr ? std::string() : *entry.second;
                if (stream)
                    expected.resize(stream->size());
                const std::string got = stream ? ReadAll(stream, 40000 + 1000 * seed) : "<none>";
                if (got != expected)
                {
                    std::lock_guard<std::mutex> lock(failuresMutex);
                    failures.push_back(entry.first);
                }
            }
        }
    };
    std::thread first(reader, 1);
    std::thread second(reader, 2);
    first.join();
    second.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// ---------------------------------------------------------------------------
// Names: keys that coincide, names given twice, unsafe names.

// Two distinct lower-case names with one key.
std::pair<std::string, std::string> FindCollidingNames()
{
    std::mt19937 random(12345);
    std::unordered_map<uint32_t, std::string> seen;
    seen.reserve(1 << 19);
    for (;;)
    {
        std::string name(8, 'a');
        for (char& c : name)
            c = static_cast<char>('a' + random() % 26);
        name += ".txt";
        const uint32_t key = Varn::ResourcePathHash::Compute(name.data(), name.size());
        const auto found = seen.emplace(key, name);
        if (!found.second && found.first->second != name)
            return {found.first->second, name};
    }
}

TEST(FastZipNamesTest, PathHashIsFnv1aWithBackslashes)
{
    EXPECT_EQ(0x811C9DC5u, Varn::ResourcePathHash::Compute("", 0));
    EXPECT_EQ(HashString("a\\b.txt"), Varn::ResourcePathHash()("a/b.txt"));
    EXPECT_EQ(HashString("\xE9t\xE9"), Varn::ResourcePathHash()("\xE9t\xE9"));
}

TEST(FastZipNamesTest, NamesWithOneKeyStayApartAndALaterSameNameWins)
{
    const auto names = FindCollidingNames();
    ASSERT_NE(names.first, names.second);
    std::vector<ZipEntry> entries(5);
    entries[0].name = names.first;
    entries[0].content = "first of the pair";
    entries[1].name = names.second;
    entries[1].content = "second of the pair";
    entries[2].name = "dup.txt";
    entries[2].content = "old";
    entries[3].name = "Sub/Dup.TXT";
    entries[3].content = "sub";
    entries[4].name = "DUP.txt";
    entries[4].content = "new";
    auto archive = LoadBytes(BuildZip(entries));

    EXPECT_EQ("first of the pair", ReadAll(archive->open(names.first)));
    EXPECT_EQ("second of the pair", ReadAll(archive->open(names.second)));
    EXPECT_TRUE(archive->exists(names.first));
    EXPECT_TRUE(archive->exists(names.second));
    EXPECT_EQ("new", ReadAll(archive->open("dup.txt")));
    EXPECT_EQ("sub", ReadAll(archive->open("sub\\dup.txt")));
    EXPECT_EQ((std::set<std::string>{names.first, names.second, "dup.txt", "DUP.txt", "Sub/Dup.TXT"}),
              AsSet(archive->list(true, false)));
}

TEST(FastZipNamesTest, UnsafeNamesAreSkippedWithALogLine)
{
    const char* unsafe[] = {"../evil.txt", "a/../../evil.txt", "a\\..\\evil.txt", "..",
                            "/etc/evil",   "\\\\server\\evil", "C:/evil.txt",     "c:\\evil.txt"};
    const char* safe[] = {"ok..txt", "a/..b/c.txt", "...", "a/.../b.txt"};
    std::vector<ZipEntry> entries;
    for (const char* name : unsafe)
        entries.push_back(Entry(name, "bad", 0));
    for (const char* name : safe)
        entries.push_back(Entry(name, "good", 8));
    const std::string before = VarnTest::LogText();
    auto archive = LoadBytes(BuildZip(entries));
    const std::string log = VarnTest::LogSince(before);

    EXPECT_EQ(std::set<std::string>(std::begin(safe), std::end(safe)), AsSet(archive->list(true, false)));
    for (const char* name : safe)
        EXPECT_EQ("good", ReadAll(archive->open(name))) << name;
    for (const char* name : unsafe)
    {
        EXPECT_FALSE(archive->exists(name)) << name;
        EXPECT_EQ(1u, CountOf(log, std::string("\"") + name + "\" skipped")) << log;
    }
}

// ---------------------------------------------------------------------------
// Damaged and hostile files. No case may fail a check: the test reporter
// answers a failed check with a crash.

std::string CutEnd(std::string bytes, size_t count)
{
    bytes.resize(bytes.size() - count);
    return bytes;
}

TEST(FastZipLoadTest, FilesWithoutUsableDirectory)
{
    const std::string dir = VarnTest::MakeTempDir("fastzip_load");
    std::vector<ZipEntry> three(3);
    three[0].name = "a.txt";
    three[0].content = "aaa";
    three[1].name = "b.txt";
    three[1].content = "bbb";
    three[2].name = "c.txt";
    three[2].content = "ccc";
    ZipLayout cut;
    cut.cutHeaderBytes = 20;
    ZipLayout spoiled;
    spoiled.spoilFirstHeader = true;
    std::string badRecord = BuildZip(three);
    badRecord[badRecord.size() - 3] = '\x7F'; // the directory offset now lies past the record

    struct Case
    {
        const char* name;
        bool write;
        std::string bytes;
        std::set<std::string> entries;
        const char* log; // null: nothing may be logged
    };
    const Case cases[] = {
        {"empty", true, "", {}, nullptr},
        {"missing", false, "", {}, "offset > size, probably parsing not zip file"},
        {"text", true, TextBytes(70000), {}, nullptr},
        {"tiny", true, "PK\x05\x06", {}, "the file ends 4 bytes into it"},
        // The end of the file inside the comment length: the fixed fields
        // that matter are all there.
        {"end record cut by 1",
         true,
         CutEnd(BuildZip(three), 1),
         {"a.txt", "b.txt", "c.txt"},
         "read without its comment length"},
        {"end record cut by 2",
         true,
         CutEnd(BuildZip(three), 2),
         {"a.txt", "b.txt", "c.txt"},
         "read without its comment length"},
        {"end record cut by 4", true, CutEnd(BuildZip(three), 4), {}, "the file ends 18 bytes into it"},
        {"cut directory",
         true,
         BuildZip(three, cut),
         {"a.txt", "b.txt", "c.txt"},
         "Zip central directory damaged"},
        {"spoiled header", true, BuildZip(three, spoiled), {}, "without its signature"},
        {"inconsistent end record", true, badRecord, {}, "no consistent record"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".zip";
        if (c.write)
            WriteFile(path, c.bytes);
        const std::string before = VarnTest::LogText();
        auto archive = LoadArchive(path);
        const std::string log = VarnTest::LogSince(before);
        EXPECT_EQ(c.entries, AsSet(archive->list(true, false)));
        if (c.log == nullptr)
        {
            EXPECT_EQ("", log);
        }
        else
        {
            EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        }
        for (const std::string& name : c.entries)
            EXPECT_EQ(std::string(3, name[0]), ReadAll(archive->open(name)));
    }
}

TEST(FastZipLoadTest, EndRecordBytesInsideDataDoNotPassForTheRecord)
{
    // A stored entry that carries a whole plausible end record, close to the
    // end of the file, and an archive comment.
    std::string trap = "PK\x05\x06";
    trap += std::string(18, '\0');
    std::vector<ZipEntry> entries(3);
    entries[0].name = "first.txt";
    entries[0].content = TextBytes(3000);
    entries[1].name = "trap.bin";
    entries[1].content = "xx" + trap + "PK\x05\x06" + "yy";
    entries[1].method = 0;
    entries[2].name = "dir/";
    entries[2].method = 0;
    ZipLayout layout;
    layout.comment = "made for a test";
    auto archive = LoadBytes(BuildZip(entries, layout));
    EXPECT_EQ((std::set<std::string>{"first.txt", "trap.bin"}), AsSet(archive->list(true, false)));
    EXPECT_EQ((std::set<std::string>{"dir"}), AsSet(archive->list(true, true)));
    EXPECT_EQ(entries[1].content, ReadAll(archive->open("trap.bin")));
    EXPECT_EQ(entries[0].content, ReadAll(archive->open("FIRST.TXT")));
    // A directory opens as an empty entry.
    Ogre::DataStreamPtr dir = archive->open("dir");
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->eof());
}

TEST(FastZipEntryFaultTest, RefusedAtOpenOrEndedEarlyWithOneLogLine)
{
    const std::string text = TextBytes(300000);
    // The third block's length check fails: two whole blocks come out first.
    std::string damaged = StoredBlocks(text);
    damaged[2 * (5 + 65535) + 3] ^= 0x5A;

    struct Case
    {
        const char* what;
        ZipEntry entry;
        // npos: refused at open; otherwise how many bytes a whole read may
        // give, a prefix of the content.
        size_t deliveredAtMost;
        size_t deliveredAtLeast;
        const char* log;
    };
    std::vector<Case> cases;
    {
        ZipEntry e = Entry("method12.bin", "raw bytes, not to be served", 12);
        cases.push_back({"unknown method", e, std::string::npos, 0, "unsupported compression method 12"});
    }
    {
        ZipEntry e = Entry("sizes.bin", "stored bytes", 0);
        e.uncompressedSize = 5;
        cases.push_back(
            {"stored sizes differ", e, std::string::npos, 0, "different compressed and uncompressed"});
    }
    {
        ZipEntry e = Entry("long.bin", "stored bytes", 0);
        e.uncompressedSize = 5000000;
        e.compressedSize = 5000000;
        cases.push_back({"stored past the end", e, std::string::npos, 0, "past the end of the zip file"});
    }
    {
        ZipEntry e = Entry("lost.bin", text, 8);
        e.localHeaderOffset = 90000000;
        cases.push_back({"local header past the end", e, std::string::npos, 0, "no readable local header"});
    }
    {
        ZipEntry e = Entry("damaged.txt", text, 8);
        e.useRaw = true;
        e.raw = damaged;
        cases.push_back({"damaged deflate data", e, 2 * 65535, 2 * 65535, "damaged or cut short"});
    }
    {
        ZipEntry e = Entry("cut.txt", text, 8);
        e.compressedSize = static_cast<int64_t>(RawDeflate(text).size() / 3);
        cases.push_back({"compressed size cut", e, text.size() - 1, 1, "damaged or cut short"});
    }
    {
        ZipEntry e = Entry("grown.txt", text, 8);
        e.uncompressedSize = static_cast<int64_t>(text.size()) + 5000;
        cases.push_back(
            {"uncompressed size too large", e, text.size(), text.size(), "ends before the entry's size"});
    }
    {
        ZipEntry e = Entry("far.txt", text, 8);
        e.compressedSize = 50000000;
        // Valid data whose listed compressed size runs past the file: read whole.
        cases.push_back({"compressed size past the end", e, text.size(), text.size(), nullptr});
    }

    {
        // Traditional encryption: a 12-byte header before the data, which
        // makes the stored sizes differ.
        ZipEntry e = Entry("locked.bin", "secret bytes", 0);
        e.flags = 1;
        e.useRaw = true;
        e.raw = std::string(12, '\x5C') + e.content;
        cases.push_back({"stored, encrypted", e, std::string::npos, 0, "is encrypted"});
    }
    {
        // Data that happens to inflate must not be served either.
        ZipEntry e = Entry("locked.txt", text, 8);
        e.flags = 1;
        cases.push_back({"deflated, encrypted, inflates", e, std::string::npos, 0, "is encrypted"});
    }
    {
        ZipEntry e = Entry("strong.bin", "looks stored", 0);
        e.flags = 0x40;
        cases.push_back({"strong encryption", e, std::string::npos, 0, "is encrypted"});
    }
    {
        ZipEntry e = Entry("huge.txt", text, 8);
        e.uncompressedSize = 0xF0000000u;
        cases.push_back({"2 GiB or larger", e, std::string::npos, 0, "2 GiB or larger"});
    }

    std::vector<ZipEntry> entries;
    for (const Case& c : cases)
        entries.push_back(c.entry);
    entries.push_back(Entry("good.txt", "still fine", 8));
    auto archive = LoadBytes(BuildZip(entries));

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(archive->exists(c.entry.name));
        const std::string before = VarnTest::LogText();
        Ogre::DataStreamPtr stream = archive->open(c.entry.name);
        if (c.deliveredAtMost == std::string::npos)
        {
            EXPECT_FALSE(stream);
        }
        else
        {
            ASSERT_TRUE(stream);
            const std::string got = ReadAll(stream, 70000);
            EXPECT_LE(got.size(), c.deliveredAtMost);
            EXPECT_GE(got.size(), c.deliveredAtLeast);
            EXPECT_TRUE(c.entry.content.compare(0, got.size(), got) == 0);
            EXPECT_TRUE(stream->eof());
            char byte;
            EXPECT_EQ(0u, stream->read(&byte, 1));
            // Ogre's whole-stream read ends too.
            stream->getAsString();
        }
        const std::string log = VarnTest::LogSince(before);
        if (c.log == nullptr)
        {
            EXPECT_EQ("", log);
        }
        else
        {
            EXPECT_EQ(1u, CountOf(log, c.log)) << log;
            EXPECT_NE(std::string::npos, log.find(c.entry.name)) << log;
        }
    }
    EXPECT_EQ("still fine", ReadAll(archive->open("good.txt")));
}

// ---------------------------------------------------------------------------
// The read-only archive's misuse by the program itself: failed checks.

struct CheckReport
{
    std::string message;
    std::string file;
};
std::vector<CheckReport> g_checks;

int32_t RecordCheck(int32_t, const char* message, const char*, const char* file, int32_t)
{
    g_checks.push_back({message != nullptr ? message : "", file != nullptr ? file : ""});
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

TEST(FastZipWriteTest, CreateAndRemoveFailChecks)
{
    auto archive = LoadBytes(BuildZip({Entry("a.txt", "a", 8)}));
    g_checks.clear();
    const auto previous = Varn::DeveloperBox::SetTestHook(&RecordCheck);
    const bool previousDialog = Varn::show_crash_dialog;
    Varn::show_crash_dialog = true;
    EXPECT_FALSE(archive->create("new.txt"));
    archive->remove("a.txt");
    Varn::DeveloperBox::SetTestHook(previous);
    Varn::show_crash_dialog = previousDialog;

    ASSERT_EQ(2u, g_checks.size());
    EXPECT_NE(std::string::npos,
              g_checks[0].message.find("false && \"Cannot create files in compressed archive\""));
    EXPECT_NE(std::string::npos,
              g_checks[1].message.find("false && \"Cannot remove files from compressed archive\""));
    EXPECT_NE(std::string::npos, g_checks[0].file.find("okal/varn/ogre/OgreFastZip"));
    EXPECT_TRUE(archive->exists("a.txt"));
}

// ---------------------------------------------------------------------------
// Through Ogre: the factory, the archive manager and a resource group.

TEST(FastZipOgreTest, ResourceGroupsReadEntriesThroughTheFactory)
{
    Varn::OgreFastZipArchiveFactory factory;
    VarnTest::HeadlessOgre ogre;
    EXPECT_EQ("FastZip", factory.getType());
    Ogre::ArchiveManager::getSingleton().addArchiveFactory(&factory);

    std::vector<ZipEntry> entries(3);
    entries[0].name = "Textures/Rock.DDS";
    entries[0].content = RandomBytes(5000, 3);
    entries[1].name = "scripts/boot.lua";
    entries[1].content = "print('hello')\nreturn 1\n";
    entries[1].method = 0;
    entries[2].name = "readme.txt";
    entries[2].content = TextBytes(4000);
    const std::string path = VarnTest::MakeTempDir("fastzip_ogre") + "/data.zip";
    WriteFile(path, BuildZip(entries));

    Ogre::Archive* archive = Ogre::ArchiveManager::getSingleton().load(path, "FastZip", true);
    ASSERT_NE(nullptr, archive);
    EXPECT_EQ("FastZip", archive->getType());
    EXPECT_EQ(3u, archive->list(true, false)->size());

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("ZipTest");
    groups.addResourceLocation(path, "FastZip", "ZipTest", true);
    for (const ZipEntry& entry : entries)
    {
        SCOPED_TRACE(entry.name);
        Ogre::DataStreamPtr stream = groups.openResource(entry.name, "ZipTest", nullptr, false);
        ASSERT_TRUE(stream);
        EXPECT_TRUE(stream->getAsString() == entry.content);
    }
    // Ogre's group index matches names by case; the archive itself does not.
    Ogre::DataStreamPtr lower = archive->open("textures\\rock.dds");
    ASSERT_TRUE(lower);
    EXPECT_TRUE(lower->getAsString() == entries[0].content);
    EXPECT_FALSE(groups.openResource("missing.txt", "ZipTest", nullptr, false));
    lower.reset();
    groups.destroyResourceGroup("ZipTest");
    Ogre::ArchiveManager::getSingleton().unload(archive);
}
} // namespace
