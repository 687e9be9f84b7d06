// Save packages on arbitrary bytes: the input describes a package directory
// (files with any names and contents, sub-directories, temporary files a
// crashed save left behind), which is loaded as the game loads the user's
// packages, saved to a second package and loaded from there again. Save
// directories are the user's to change: none of this may crash, fail a check
// or leak, a load must hand out every file whole, and what a save reports as
// stored must load back the same.
//
// Input: a sequence of entries, each a kind byte (its low two bits: 0 or 1 a
// file, 2 a sub-directory, 3 a temporary file), a name length byte (taken
// modulo 48), the name, a two-byte contents length (little-endian, a file
// only) and the contents; a short entry ends the list.
#include "FuzzSupport.h"
#include "varn/save/FileBasedSave.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
std::string g_package;
std::string g_copy;

// A name the file system takes as one entry of the directory; empty when
// the bytes give none.
std::string EntryName(const uint8_t* bytes, size_t length)
{
    std::string name;
    for (size_t i = 0; i < length; ++i)
    {
        // "/" would leave the directory and a zero byte would end the name.
        if (bytes[i] != '/' && bytes[i] != 0)
            name.push_back(static_cast<char>(bytes[i]));
    }
    if (name == "." || name == "..")
        return std::string();
    return name;
}

std::map<std::string, std::string> Contents(const Varn::SaveResult& result)
{
    std::map<std::string, std::string> contents;
    for (const auto& stream : result.streams)
    {
        VarnFuzz::Require(stream != nullptr && stream->Tell() == 0);
        const uint8_t* data = stream->GetData();
        contents[stream->GetName().c_str()] =
            data != nullptr ? std::string(reinterpret_cast<const char*>(data), stream->GetSize())
                            : std::string();
    }
    return contents;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    const std::string& dir = VarnFuzz::TempDirectory("savefuzz");
    g_package = dir + "/package";
    g_copy = dir + "/copy";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code ignored;
    std::filesystem::remove_all(g_package, ignored);
    std::filesystem::remove_all(g_copy, ignored);
    if (::mkdir(g_package.c_str(), 0755) != 0)
        std::abort();

    // The files a load must find: every plain file, by name.
    std::map<std::string, std::string> expected;
    // A manifest of the back end's in the package says where its streams
    // are: the load must survive whatever it holds, and nothing more.
    bool manifest = false;
    size_t at = 0;
    while (at + 2 <= size)
    {
        const uint8_t kind = data[at] & 3;
        const size_t nameLength = data[at + 1] % 48;
        at += 2;
        if (at + nameLength > size)
            break;
        std::string name = EntryName(data + at, nameLength);
        at += nameLength;
        size_t length = 0;
        if (kind != 2)
        {
            if (at + 2 > size)
                break;
            length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
            at += 2;
        }
        if (kind == 3)
            name = std::string(Varn::FileBasedSave::TEMPORARY_FILE_PREFIX) + name;
        if (name.empty())
        {
            at += length;
            continue;
        }
        const std::string path = g_package + "/" + name;
        std::filesystem::remove_all(path, ignored);
        expected.erase(name);
        if (kind == 2)
            ::mkdir(path.c_str(), 0755);
        // A plain file named like the back end's own (a temporary file, the
        // manifest) is no stream; a name with a backslash is passed over (the
        // engine takes it for a separator).
        else if (VarnFuzz::WriteFile(path, data + at, length) &&
                 !Varn::FileBasedSave::IsBackEndFileName(Varn::UtfString(name.c_str())) &&
                 name.find('\\') == std::string::npos)
            expected[name] = std::string(reinterpret_cast<const char*>(data + at), length);
        manifest = manifest || name == Varn::FileBasedSave::MANIFEST_FILE_NAME;
        at += length;
    }

    const Varn::SaveResult loaded = Varn::FileBasedSave::LoadFiles(Varn::UtfString(g_package.c_str()));
    if (manifest)
        return 0;
    VarnFuzz::Require(loaded.status == Varn::SaveResult::STATUS_SUCCESS);
    VarnFuzz::Require(Contents(loaded) == expected);

    // Saved elsewhere and loaded from there: whatever the save stored comes
    // back byte for byte; a refused save stores nothing.
    const Varn::SaveResult saved =
        Varn::FileBasedSave::SaveFiles(Varn::UtfString(g_copy.c_str()), loaded.streams);
    const Varn::SaveResult reloaded = Varn::FileBasedSave::LoadFiles(Varn::UtfString(g_copy.c_str()));
    VarnFuzz::Require(reloaded.status == Varn::SaveResult::STATUS_SUCCESS);
    if (saved.status == Varn::SaveResult::STATUS_SUCCESS)
        VarnFuzz::Require(Contents(reloaded) == expected);
    else
        VarnFuzz::Require(reloaded.streams.empty());
    return 0;
}
