// Zip files on arbitrary bytes: the bytes are written to a file and mounted
// as a "FastZip" archive, which is listed and searched; every entry is opened
// and read whole, then read again after a few moves, and two streams of it
// are read in turn. Downloaded scenarios come as zips: none of this may
// crash, hang, fail a check or read outside what the stream promises.
#include "FuzzSupport.h"
#include "varn/ogre/OgreFastZip.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
std::string g_path;

// More than any small input inflates to, little enough to keep runs fast.
constexpr size_t MAX_READ = 8u << 20;

void RemoveFile()
{
    if (!g_path.empty())
        ::unlink(g_path.c_str());
}

// Reads up to MAX_READ bytes in pieces of the given size; checks that the
// stream never claims more than its size.
size_t ReadThrough(const Ogre::DataStreamPtr& stream, size_t piece)
{
    static char buffer[70000];
    size_t total = 0;
    while (total < MAX_READ)
    {
        const size_t got = stream->read(buffer, piece);
        VarnFuzz::Require(got <= piece);
        total += got;
        VarnFuzz::Require(stream->tell() <= stream->size());
        if (got == 0)
            break;
    }
    return total;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/zipfuzz_XXXXXX";
    const int fd = ::mkstemp(&pattern[0]);
    if (fd < 0)
        std::abort();
    ::close(fd);
    g_path = pattern;
    std::atexit(&RemoveFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!VarnFuzz::WriteFile(g_path, data, size))
        std::abort();

    std::unique_ptr<Varn::OgreFastZipArchive> archive(new Varn::OgreFastZipArchive(g_path, "FastZip"));
    archive->load();
    archive->list(false, true);
    archive->find("*", false, false);
    archive->findFileInfo("a/*", true, true);
    const Ogre::FileInfoListPtr infos = archive->listFileInfo(true, false);
    for (const Ogre::FileInfo& info : *infos)
    {
        VarnFuzz::Require(archive->exists(info.filename));
        Ogre::DataStreamPtr stream = archive->open(info.filename);
        if (!stream)
            continue;
        const size_t streamSize = stream->size();
        const size_t whole = ReadThrough(stream, 65536);
        VarnFuzz::Require(whole <= streamSize);
        VarnFuzz::Require(stream->eof() || whole == MAX_READ);

        // Moves: into the middle, back to the start, near the end, past it.
        Ogre::DataStreamPtr moved = archive->open(info.filename);
        VarnFuzz::Require(moved != nullptr);
        const size_t targets[] = {streamSize / 2, 0, streamSize > 3 ? streamSize - 3 : 0, streamSize + 10};
        for (const size_t target : targets)
        {
            moved->seek(target);
            VarnFuzz::Require(moved->tell() <= streamSize);
            ReadThrough(moved, 499);
            if (moved->tell() > MAX_READ)
                break;
        }

        // Two streams of the entry read in turn share the thread's buffers.
        Ogre::DataStreamPtr first = archive->open(info.filename);
        Ogre::DataStreamPtr second = archive->open(info.filename);
        char a[4096];
        char b[4096];
        for (size_t done = 0; done < MAX_READ && !first->eof() && !second->eof(); done += sizeof(a))
        {
            const size_t gotA = first->read(a, sizeof(a));
            const size_t gotB = second->read(b, sizeof(b));
            // Both streams see the same bytes unless the data is damaged.
            if (!first->eof() && !second->eof())
                VarnFuzz::Require(gotA == gotB && std::equal(a, a + gotA, b));
            if (gotA == 0 || gotB == 0)
                break;
        }
    }
    return 0;
}
