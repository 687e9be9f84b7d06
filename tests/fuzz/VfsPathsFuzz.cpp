// Directory trees of late content built from arbitrary input and mounted as
// "ContentFileSystem" archives: every file the archive lists or opens lies
// inside the mounted directory (no link is followed, no ".." leaves it), is a
// regular file within the size limit, and reads as the file's own bytes.
//
// The input is lines, each an operation on the tree below the mount:
//   d <path>            make the directories of path
//   f <path> <n>        a file of n bytes (n a decimal number, at most 4096)
//   l <path> <target>   a symbolic link with that target text
//   o <name>            a name the archive is asked to open as it stands
#include "FuzzSupport.h"
#include "varn/ogre/ContentArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int64_t MAX_FILE_SIZE = 64;
std::string g_base;

// The components of a path that can be made below the mount: "." and ".."
// are dropped, so the tree itself stays inside; links may still point out.
std::string Below(const std::string& path)
{
    std::string result;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/'))
    {
        if (part.empty() || part == "." || part == ".." || part.size() > 64)
            continue;
        result += "/" + part;
    }
    return result;
}

std::string RealPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string text(resolved);
    std::free(resolved);
    return text;
}

std::string ReadAll(const Ogre::DataStreamPtr& stream)
{
    std::string bytes;
    char buffer[512];
    for (int i = 0; i < 64; ++i)
    {
        const size_t got = stream->read(buffer, sizeof(buffer));
        bytes.append(buffer, got);
        if (got == 0)
            break;
    }
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    g_base = VarnFuzz::TempDirectory("vfspaths");
    std::ofstream(g_base + "/secret.txt") << "outside the mount";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string mount = g_base + "/mount";
    std::error_code ignored;
    std::filesystem::remove_all(mount, ignored);
    if (mkdir(mount.c_str(), 0755) != 0)
        std::abort();

    std::vector<std::string> asked;
    std::stringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    int operations = 0;
    while (std::getline(lines, line) && ++operations < 64)
    {
        if (line.size() < 3 || line[1] != ' ')
            continue;
        const std::string rest = line.substr(2);
        const size_t blank = rest.rfind(' ');
        const std::string first = blank == std::string::npos ? rest : rest.substr(0, blank);
        const std::string second = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        const std::string below = Below(first);
        switch (line[0])
        {
        case 'd':
            std::filesystem::create_directories(mount + below, ignored);
            break;
        case 'f':
        {
            if (below.empty())
                break;
            std::filesystem::create_directories(mount + below.substr(0, below.rfind('/')), ignored);
            const size_t bytes = std::min<size_t>(std::strtoul(second.c_str(), nullptr, 10), 4096);
            std::ofstream(mount + below, std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
            break;
        }
        case 'l':
            if (below.empty())
                break;
            std::filesystem::create_directories(mount + below.substr(0, below.rfind('/')), ignored);
            (void)symlink(second.c_str(), (mount + below).c_str());
            break;
        case 'o':
            asked.push_back(rest);
            break;
        default:
            break;
        }
    }

    Varn::ContentPolicy policy;
    policy.m_maxFileSize = MAX_FILE_SIZE;
    Varn::ContentArchive archive(mount, policy);
    archive.load();
    const std::string root = RealPath(mount);
    VarnFuzz::Require(!root.empty());

    const Ogre::FileInfoListPtr files = archive.listFileInfo(true, false);
    for (const Ogre::FileInfo& info : *files)
    {
        // The name is the file's own path: no link on the way, inside the mount.
        VarnFuzz::Require(Varn::ContentArchive::IsPlainName(info.filename));
        VarnFuzz::Require(RealPath(mount + "/" + info.filename) == root + "/" + info.filename);
        asked.push_back(info.filename);
        asked.push_back("../mount/" + info.filename);
        asked.push_back(mount + "/" + info.filename);
    }
    const Ogre::FileInfoListPtr dirs = archive.listFileInfo(true, true);
    for (const Ogre::FileInfo& info : *dirs)
        VarnFuzz::Require(RealPath(mount + "/" + info.filename) == root + "/" + info.filename);
    archive.find("*.txt", true, false);
    archive.find("a/*", false, false);

    for (const std::string& name : asked)
    {
        Ogre::DataStreamPtr stream = archive.open(name);
        VarnFuzz::Require(archive.exists(name) || stream == nullptr);
        if (!stream)
            continue;
        VarnFuzz::Require(Varn::ContentArchive::IsPlainName(name));
        const std::string path = mount + "/" + name;
        VarnFuzz::Require(RealPath(path) == root + "/" + name);
        struct stat status;
        VarnFuzz::Require(lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode));
        const std::string bytes = ReadAll(stream);
        VarnFuzz::Require(static_cast<int64_t>(bytes.size()) <= MAX_FILE_SIZE);
        std::ifstream file(path, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        VarnFuzz::Require(bytes == expected);
    }
    return 0;
}
