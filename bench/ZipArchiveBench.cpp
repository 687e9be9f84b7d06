// The engine's zip archive ("FastZip", used through Ogre's archive interface)
// against minizip, reading the same zip file in the same run:
// - ReadAll: open the archive, read every file entry whole, close it;
// - ReadByName: on an open archive, look up 200 small entries by name (one
//   thread) and read each whole, as resource loading does.
// The zip is generated once per process in a temp dir under /tmp (removed at
// exit): about 50 MiB of compressible text (words, CSV, key-value blocks),
// incompressible random binaries (zip stores those by its own choice), a few
// text files stored on purpose and hundreds of small files in several
// directories, packed by the `zip` tool. Content is fixed by the seed.
// Both sides read through a 64 KiB chunk loop into one reused buffer and sum
// an Adler-32 per entry; the totals are checked against the files that went
// into the zip, so a side that serves wrong bytes stops with an error naming
// the entry. Note minizip also checks the CRC-32 of every entry it reads.
// Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <OgreArchive.h>
#include <OgreArchiveManager.h>
#include <OgreDataStream.h>
#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreRoot.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "varn/ogre/OgreFastZip.h"

namespace
{
namespace fs = std::filesystem;

constexpr size_t CHUNK = 64 * 1024;
constexpr size_t LOOKUP_COUNT = 200;
constexpr size_t KIB = 1024;
constexpr size_t MIB = 1024 * KIB;
// Suffix of the text files zip is told to store uncompressed.
constexpr const char* STORED_SUFFIX = ".dds";

using Buffer = std::vector<unsigned char>;

uint32_t Checksum(const unsigned char* data, size_t size)
{
    return static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

struct Entry
{
    uint64_t size = 0;
    uint32_t checksum = 0;
};

// What a side read: bytes, entries and the sum of the entries' checksums
// (a sum, so the order of the entries does not matter).
struct Totals
{
    uint64_t bytes = 0;
    uint64_t entries = 0;
    uint64_t checksum = 0;

    void Add(const unsigned char* data, size_t size)
    {
        bytes += size;
        ++entries;
        checksum += Checksum(data, size);
    }
    bool operator==(const Totals& other) const
    {
        return bytes == other.bytes && entries == other.entries && checksum == other.checksum;
    }
    std::string Describe() const
    {
        return std::to_string(entries) + " entries, " + std::to_string(bytes) + " bytes, checksum " +
               std::to_string(checksum);
    }
};

// Writes the content files, zips them and keeps what each entry must read.
class Fixture
{
public:
    static Fixture& Get()
    {
        static Fixture fixture;
        return fixture;
    }

    ~Fixture()
    {
        if (!m_dir.empty())
        {
            std::error_code ignored;
            fs::remove_all(m_dir, ignored);
        }
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    const std::string& Error() const { return m_error; }
    const std::string& ZipPath() const { return m_zipPath; }
    const std::map<std::string, Entry>& Entries() const { return m_entries; }
    const Totals& AllTotals() const { return m_all; }
    const std::vector<std::string>& LookupNames() const { return m_lookupNames; }
    const Totals& LookupTotals() const { return m_lookup; }
    // Room for the largest entry plus the chunk a read loop asks for past it.
    size_t BufferSize() const { return m_largest + CHUNK; }

private:
    Fixture() : m_random(20240611)
    {
        char pattern[] = "/tmp/varn-zipbench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
        {
            m_error = "cannot create a temp dir under /tmp";
            return;
        }
        m_dir = pattern;
        if (!Build())
            return;
        for (const auto& entry : m_entries)
        {
            m_all.bytes += entry.second.size;
            ++m_all.entries;
            m_all.checksum += entry.second.checksum;
            m_largest = std::max<size_t>(m_largest, entry.second.size);
        }
        Zip();
    }

    bool Build()
    {
        MakeVocabulary();
        // Compressible text, 1 KiB to 2 MiB, of three kinds in three directories.
        static const char* const KINDS[] = {"words", "csv", "kvp"};
        size_t textBytes = 0;
        for (int32_t i = 0; textBytes < 24 * MIB; ++i)
        {
            const int32_t kind = i % 3;
            const size_t size = LogUniform(KIB, 2 * MIB);
            const std::string name = std::string("text/") + KINDS[kind] + "/" + KINDS[kind] + "_" +
                                     Number(i, 3) +
                                     (kind == 0   ? ".txt"
                                      : kind == 1 ? ".csv"
                                                  : ".kvp");
            if (!Write(name, Text(kind, size)))
                return false;
            textBytes += size;
        }
        // Incompressible binaries, 64 KiB to 4 MiB.
        size_t binaryBytes = 0;
        for (int32_t i = 0; binaryBytes < 20 * MIB; ++i)
        {
            const size_t size = LogUniform(64 * KIB, 4 * MIB);
            if (!Write("bin/blob_" + Number(i, 2) + ".bin", RandomBytes(size)))
                return false;
            binaryBytes += size;
        }
        // Text that zip stores uncompressed because of its suffix.
        for (int32_t i = 0; i < 4; ++i)
        {
            if (!Write("stored/texture_" + Number(i, 2) + STORED_SUFFIX, Text(i % 3, 512 * KIB)))
                return false;
        }
        // Small files, 1 KiB to 8 KiB, mostly text, in sixteen directories.
        std::vector<std::string> small;
        for (int32_t i = 0; i < 640; ++i)
        {
            const size_t size = KIB + m_random() % (7 * KIB + 1);
            const bool binary = i % 5 == 4;
            const std::string name =
                "small/dir_" + Number(i % 16, 2) + "/item_" + Number(i, 3) + (binary ? ".bin" : ".txt");
            if (!Write(name, binary ? RandomBytes(size) : Text(i % 3, size)))
                return false;
            small.push_back(name);
        }
        // Every third small file, shuffled: lookups spread over the directory.
        for (size_t i = 0; i < small.size() && m_lookupNames.size() < LOOKUP_COUNT; i += 3)
            m_lookupNames.push_back(small[i]);
        std::shuffle(m_lookupNames.begin(), m_lookupNames.end(), m_random);
        for (const std::string& name : m_lookupNames)
        {
            const Entry& entry = m_entries[name];
            m_lookup.bytes += entry.size;
            ++m_lookup.entries;
            m_lookup.checksum += entry.checksum;
        }
        return true;
    }

    void Zip()
    {
        const std::string zipPath = m_dir + "/fixture.zip";
        const std::string command = "cd '" + m_dir + "/content' && zip -q -r -n " + STORED_SUFFIX + " '" +
                                    zipPath + "' text bin stored small";
        if (std::system(command.c_str()) != 0)
        {
            m_error = "zip failed: " + command;
            return;
        }
        m_zipPath = zipPath;
        std::error_code ignored;
        std::fprintf(stderr, "zip fixture: %zu files, %.1f MiB content, %.1f MiB zip\n", m_entries.size(),
                     static_cast<double>(m_all.bytes) / MIB,
                     static_cast<double>(fs::file_size(m_zipPath, ignored)) / MIB);
    }

    bool Write(const std::string& name, const Buffer& content)
    {
        const fs::path path = fs::path(m_dir) / "content" / name;
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.data()),
                  static_cast<std::streamsize>(content.size()));
        if (!out)
        {
            m_error = "cannot write " + path.string();
            return false;
        }
        m_entries[name] = Entry{content.size(), Checksum(content.data(), content.size())};
        return true;
    }

    static std::string Number(int32_t value, int32_t digits)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%0*d", digits, value);
        return text;
    }

    size_t LogUniform(size_t low, size_t high)
    {
        std::uniform_real_distribution<double> exponent(std::log(static_cast<double>(low)),
                                                        std::log(static_cast<double>(high)));
        return static_cast<size_t>(std::exp(exponent(m_random)));
    }

    void MakeVocabulary()
    {
        static const char* const SYLLABLES[] = {"ka", "ren", "to",  "mi", "sha", "vel", "dor", "an", "ix",
                                                "lu", "be",  "gor", "ta", "ne",  "qu",  "ol",  "ri", "zen"};
        for (int32_t i = 0; i < 400; ++i)
        {
            std::string word;
            const uint32_t count = 1 + m_random() % 3;
            for (uint32_t s = 0; s < count; ++s)
                word += SYLLABLES[m_random() % (sizeof(SYLLABLES) / sizeof(SYLLABLES[0]))];
            m_vocabulary.push_back(word);
        }
    }

    const std::string& Word() { return m_vocabulary[m_random() % m_vocabulary.size()]; }
    std::string Decimal()
    {
        return std::to_string(m_random() % 10000) + "." + std::to_string(m_random() % 100);
    }

    Buffer Text(int32_t kind, size_t size)
    {
        std::string text;
        text.reserve(size + 256);
        for (int32_t line = 0; text.size() < size; ++line)
        {
            if (kind == 0)
            {
                const uint32_t words = 6 + m_random() % 9;
                for (uint32_t w = 0; w < words; ++w)
                    text += (w == 0 ? "" : " ") + Word();
                text += ".\n";
            }
            else if (kind == 1)
            {
                text += std::to_string(line) + "," + Word() + "," + Decimal() + "," + Decimal() + "," +
                        Decimal() + "," + std::to_string(m_random() % 500) + "," +
                        (m_random() % 2 == 0 ? "true" : "false") + "\n";
            }
            else
            {
                text += "entity_" + std::to_string(line) + "\n{\n";
                const uint32_t params = 2 + m_random() % 5;
                for (uint32_t p = 0; p < params; ++p)
                {
                    text += "\t" + Word() +
                            (m_random() % 2 == 0 ? " \"" + Word() + " " + Word() + "\"\n"
                                                 : " " + Decimal() + "\n");
                }
                text += "}\n";
            }
        }
        text.resize(size);
        return Buffer(text.begin(), text.end());
    }

    Buffer RandomBytes(size_t size)
    {
        Buffer bytes(size);
        size_t i = 0;
        for (; i + 8 <= size; i += 8)
        {
            const uint64_t value = m_random();
            for (size_t b = 0; b < 8; ++b)
                bytes[i + b] = static_cast<unsigned char>(value >> (8 * b));
        }
        for (; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(m_random());
        return bytes;
    }

    std::mt19937_64 m_random;
    std::string m_dir;
    std::string m_zipPath;
    std::string m_error;
    std::vector<std::string> m_vocabulary;
    std::map<std::string, Entry> m_entries;
    std::vector<std::string> m_lookupNames;
    Totals m_all;
    Totals m_lookup;
    size_t m_largest = 0;
};

// Checks every entry a side read against the fixture; the text names the
// entries that differ.
class EntryCheck
{
public:
    void Read(const std::string& name, const unsigned char* data, size_t size)
    {
        const auto found = Fixture::Get().Entries().find(name);
        if (found == Fixture::Get().Entries().end())
        {
            Fail("unexpected entry '" + name + "' (" + std::to_string(size) + " bytes)");
            return;
        }
        if (!m_seen.insert(name).second)
            Fail("entry '" + name + "' listed twice");
        if (found->second.size != size)
        {
            Fail("entry '" + name + "': read " + std::to_string(size) + " bytes, expected " +
                 std::to_string(found->second.size));
        }
        else if (found->second.checksum != Checksum(data, size))
        {
            Fail("entry '" + name + "': " + std::to_string(size) +
                 " bytes as expected but different content");
        }
    }
    void Fail(const std::string& text)
    {
        if (m_failures++ < 10)
            m_text += (m_text.empty() ? "" : "; ") + text;
    }
    // Empty when every entry read had its bytes and, with everyEntry, when
    // every fixture entry was read once.
    std::string Finish(bool everyEntry)
    {
        for (const auto& entry : Fixture::Get().Entries())
        {
            if (everyEntry && m_seen.count(entry.first) == 0)
                Fail("entry '" + entry.first + "' not read (" + std::to_string(entry.second.size) +
                     " bytes)");
        }
        if (m_failures > 10)
            m_text += "; and " + std::to_string(m_failures - 10) + " more";
        return m_text;
    }

private:
    std::set<std::string> m_seen;
    std::string m_text;
    size_t m_failures = 0;
};

// Ends the benchmark with the error and prints it, so it is seen in any output format.
void Fail(benchmark::State& state, const std::string& text)
{
    std::fprintf(stderr, "error: %s\n", text.c_str());
    state.SkipWithError(text.c_str());
}

void Report(benchmark::State& state, const Totals& totals)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * totals.bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * totals.entries));
}

// ---------------------------------------------------------------------------
// Ours, through Ogre's archive manager.

constexpr const char* ARCHIVE_TYPE = "FastZip";

// One Ogre root per process, with no render system and a log that goes nowhere.
class OgreSide
{
public:
    static OgreSide& Get()
    {
        static OgreSide side;
        return side;
    }
    ~OgreSide()
    {
        delete m_root;
        delete m_log;
    }
    OgreSide(const OgreSide&) = delete;
    OgreSide& operator=(const OgreSide&) = delete;

    static Ogre::Archive* Load(const std::string& path)
    {
        return Ogre::ArchiveManager::getSingleton().load(path, ARCHIVE_TYPE, true);
    }
    static void Unload(Ogre::Archive* archive) { Ogre::ArchiveManager::getSingleton().unload(archive); }

private:
    OgreSide() : m_log(new Ogre::LogManager()), m_root(nullptr)
    {
        m_log->createLog("zip-bench.log", true, false, true);
        m_root = new Ogre::Root("", "", "");
        Ogre::ArchiveManager::getSingleton().addArchiveFactory(&m_factory);
    }

    Ogre::LogManager* m_log;
    Ogre::Root* m_root;
    // Outlives the root, which destroys the archives left loaded through it.
    Varn::OgreFastZipArchiveFactory m_factory;
};

// Reads the stream whole into the buffer in 64 KiB chunks; returns the size.
size_t ReadWhole(Ogre::DataStream& stream, Buffer& buffer)
{
    size_t size = 0;
    for (;;)
    {
        // A stream that runs past every entry of the fixture is wrong anyway;
        // stop it before it eats the memory.
        if (size + CHUNK > buffer.size())
        {
            if (buffer.size() > 2 * Fixture::Get().BufferSize())
                return size;
            buffer.resize(size + CHUNK);
        }
        const size_t read = stream.read(buffer.data() + size, CHUNK);
        if (read == 0)
            return size;
        size += read;
    }
}

// Every entry of the archive, with a check of each against the fixture.
std::string CheckOurs(const std::string& path, Buffer& buffer)
{
    EntryCheck check;
    Ogre::Archive* archive = OgreSide::Load(path);
    const Ogre::StringVectorPtr names = archive->list(true, false);
    for (const std::string& name : *names)
    {
        const Ogre::DataStreamPtr stream = archive->open(name);
        if (!stream)
        {
            check.Fail("entry '" + name + "' listed but open gave no stream");
            continue;
        }
        const size_t size = ReadWhole(*stream, buffer);
        check.Read(name, buffer.data(), size);
    }
    OgreSide::Unload(archive);
    return check.Finish(true);
}

void BM_FastZipReadAll(benchmark::State& state)
{
    const Fixture& fixture = Fixture::Get();
    if (!fixture.Error().empty())
        return Fail(state, fixture.Error());
    try
    {
        OgreSide::Get();
        Buffer buffer(fixture.BufferSize());
        const std::string problem = CheckOurs(fixture.ZipPath(), buffer);
        if (!problem.empty())
            return Fail(state, problem);
        for (auto _ : state)
        {
            Totals totals;
            Ogre::Archive* archive = OgreSide::Load(fixture.ZipPath());
            const Ogre::StringVectorPtr names = archive->list(true, false);
            for (const std::string& name : *names)
            {
                const Ogre::DataStreamPtr stream = archive->open(name);
                if (stream)
                    totals.Add(buffer.data(), ReadWhole(*stream, buffer));
            }
            OgreSide::Unload(archive);
            if (!(totals == fixture.AllTotals()))
                return Fail(state,
                            "read " + totals.Describe() + ", expected " + fixture.AllTotals().Describe());
        }
        Report(state, fixture.AllTotals());
    }
    catch (const Ogre::Exception& e)
    {
        Fail(state, "Ogre exception: " + e.getFullDescription());
    }
}

void BM_FastZipReadByName(benchmark::State& state)
{
    const Fixture& fixture = Fixture::Get();
    if (!fixture.Error().empty())
        return Fail(state, fixture.Error());
    try
    {
        OgreSide::Get();
        Buffer buffer(fixture.BufferSize());
        Ogre::Archive* archive = OgreSide::Load(fixture.ZipPath());
        EntryCheck check;
        for (const std::string& name : fixture.LookupNames())
        {
            const Ogre::DataStreamPtr stream = archive->open(name);
            if (stream)
                check.Read(name, buffer.data(), ReadWhole(*stream, buffer));
            else
                check.Fail("entry '" + name + "': open by name gave no stream");
        }
        const std::string problem = check.Finish(false);
        if (!problem.empty())
        {
            OgreSide::Unload(archive);
            return Fail(state, problem);
        }
        for (auto _ : state)
        {
            Totals totals;
            for (const std::string& name : fixture.LookupNames())
            {
                const Ogre::DataStreamPtr stream = archive->open(name);
                if (stream)
                    totals.Add(buffer.data(), ReadWhole(*stream, buffer));
            }
            if (!(totals == fixture.LookupTotals()))
            {
                OgreSide::Unload(archive);
                return Fail(state,
                            "read " + totals.Describe() + ", expected " + fixture.LookupTotals().Describe());
            }
        }
        OgreSide::Unload(archive);
        Report(state, fixture.LookupTotals());
    }
    catch (const Ogre::Exception& e)
    {
        Fail(state, "Ogre exception: " + e.getFullDescription());
    }
}

// ---------------------------------------------------------------------------
// The peer: minizip.

// Reads the current entry whole into the buffer in 64 KiB chunks; false on
// any error (including a CRC mismatch, reported at close).
bool ReadCurrent(unzFile zip, Buffer& buffer, size_t& size)
{
    size = 0;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    for (;;)
    {
        if (size + CHUNK > buffer.size())
            buffer.resize(size + CHUNK);
        const int read = unzReadCurrentFile(zip, buffer.data() + size, static_cast<unsigned>(CHUNK));
        if (read < 0)
        {
            unzCloseCurrentFile(zip);
            return false;
        }
        if (read == 0)
            break;
        size += static_cast<size_t>(read);
    }
    return unzCloseCurrentFile(zip) == UNZ_OK;
}

std::string CurrentName(unzFile zip)
{
    char name[1024];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::string();
    return name;
}

bool IsDirectory(const std::string& name)
{
    return !name.empty() && name.back() == '/';
}

// Reads every file entry; the check, when given, sees each one.
bool ReadAllMinizip(const std::string& path, Buffer& buffer, Totals& totals, EntryCheck* check)
{
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr)
        return false;
    bool ok = true;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip))
    {
        // Directory entries hold no data; the archive's list leaves them out too.
        const std::string name = CurrentName(zip);
        if (IsDirectory(name))
            continue;
        size_t size = 0;
        if (!ReadCurrent(zip, buffer, size))
        {
            if (check != nullptr)
                check->Fail("minizip could not read '" + name + "'");
            ok = false;
            continue;
        }
        totals.Add(buffer.data(), size);
        if (check != nullptr)
            check->Read(name, buffer.data(), size);
    }
    unzClose(zip);
    return ok;
}

void BM_MinizipReadAll(benchmark::State& state)
{
    const Fixture& fixture = Fixture::Get();
    if (!fixture.Error().empty())
        return Fail(state, fixture.Error());
    Buffer buffer(fixture.BufferSize());
    {
        EntryCheck check;
        Totals totals;
        ReadAllMinizip(fixture.ZipPath(), buffer, totals, &check);
        const std::string problem = check.Finish(true);
        if (!problem.empty())
            return Fail(state, problem);
    }
    for (auto _ : state)
    {
        Totals totals;
        const bool ok = ReadAllMinizip(fixture.ZipPath(), buffer, totals, nullptr);
        if (!ok || !(totals == fixture.AllTotals()))
            return Fail(state, "read " + totals.Describe() + ", expected " + fixture.AllTotals().Describe());
    }
    Report(state, fixture.AllTotals());
}

void BM_MinizipReadByName(benchmark::State& state)
{
    const Fixture& fixture = Fixture::Get();
    if (!fixture.Error().empty())
        return Fail(state, fixture.Error());
    Buffer buffer(fixture.BufferSize());
    unzFile zip = unzOpen64(fixture.ZipPath().c_str());
    if (zip == nullptr)
        return Fail(state, "minizip cannot open " + fixture.ZipPath());
    EntryCheck check;
    for (const std::string& name : fixture.LookupNames())
    {
        size_t size = 0;
        if (unzLocateFile(zip, name.c_str(), 1) == UNZ_OK && ReadCurrent(zip, buffer, size))
            check.Read(name, buffer.data(), size);
        else
            check.Fail("minizip could not find or read '" + name + "'");
    }
    const std::string problem = check.Finish(false);
    if (!problem.empty())
    {
        unzClose(zip);
        return Fail(state, problem);
    }
    for (auto _ : state)
    {
        Totals totals;
        for (const std::string& name : fixture.LookupNames())
        {
            size_t size = 0;
            if (unzLocateFile(zip, name.c_str(), 1) == UNZ_OK && ReadCurrent(zip, buffer, size))
                totals.Add(buffer.data(), size);
        }
        if (!(totals == fixture.LookupTotals()))
        {
            unzClose(zip);
            return Fail(state,
                        "read " + totals.Describe() + ", expected " + fixture.LookupTotals().Describe());
        }
    }
    unzClose(zip);
    Report(state, fixture.LookupTotals());
}

BENCHMARK(BM_FastZipReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinizipReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastZipReadByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinizipReadByName)->Unit(benchmark::kMicrosecond);
} // namespace

VARN_BENCHMARK_MAIN();
