#include "varn/compat/store/WorkshopFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <strings.h>

#include "varn/base/MemoryStream.h"
#include "varn/compat/store/StoreFiles.h"

namespace Varn
{
namespace WorkshopFolder
{
const char* const ACCEPTED_EXTENSIONS[] = {
    "kvp",  "xml",  "ent",  "lua",        "txt",      "mesh",    "skeleton", "material", "program",
    "vert", "frag", "glsl", "compositor", "particle", "overlay", "fontdef",  "ttf",      "png",
    "dds",  "jpg",  "jpeg", "tga",        "ogg",      "wav",     "ogv",      "nxs",      "campaign", nullptr};

namespace
{
bool IsPlainName(const char* name)
{
    const size_t length = std::strlen(name);
    if (length == 0 || length > 255 || name[0] == '.')
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '\\')
            return false;
    }
    return true;
}

bool HasAcceptedExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || dot[1] == 0)
        return false;
    for (const char* const* extension = ACCEPTED_EXTENSIONS; *extension != nullptr; ++extension)
    {
        if (strcasecmp(dot + 1, *extension) == 0)
            return true;
    }
    return false;
}

struct Walk
{
    int32_t entries = 0;
    int64_t size = 0;
    UtfString reason;
    // Filled when a listing is asked for.
    Vector<Entry>* listing = nullptr;
};

bool CheckDirectory(const UtfString& directory, const UtfString& relative, int32_t depth, Walk& walk)
{
    if (depth > MAX_DEPTH)
    {
        walk.reason = "folders nested too deep";
        return false;
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
    {
        walk.reason = "cannot be listed: " + directory;
        return false;
    }
    bool accepted = true;
    while (accepted)
    {
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const UtfString path = directory + "/" + entry->d_name;
        const UtfString entryPath = relative.empty() ? UtfString(entry->d_name) : relative + "/" + entry->d_name;
        if (++walk.entries > MAX_ENTRIES)
        {
            walk.reason = "too many files";
            accepted = false;
            break;
        }
        if (!IsPlainName(entry->d_name))
        {
            walk.reason = "a name that is hidden or not plain: " + path;
            accepted = false;
            break;
        }
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
        {
            walk.reason = "cannot be examined: " + path;
            accepted = false;
        }
        else if (S_ISDIR(info.st_mode))
        {
            if (walk.listing != nullptr)
                walk.listing->push_back(Entry{entryPath, true, 0});
            accepted = CheckDirectory(path, entryPath, depth + 1, walk);
        }
        else if (!S_ISREG(info.st_mode))
        {
            walk.reason = "neither a file nor a folder (a link, device, pipe or socket): " + path;
            accepted = false;
        }
        else if (info.st_nlink != 1)
        {
            walk.reason = "a file linked from elsewhere: " + path;
            accepted = false;
        }
        else if (!HasAcceptedExtension(entry->d_name))
        {
            walk.reason = "a kind of file the game does not read: " + path;
            accepted = false;
        }
        else
        {
            if (walk.listing != nullptr)
                walk.listing->push_back(Entry{entryPath, false, static_cast<int64_t>(info.st_size)});
            walk.size += info.st_size;
            if (walk.size > MAX_TOTAL_SIZE)
            {
                walk.reason = "larger than the workshop allows";
                accepted = false;
            }
        }
    }
    closedir(dir);
    return accepted;
}

bool CheckFolder(const UtfString& folder, UtfString& reason, Vector<Entry>* entries, int64_t* sizeOnDisk)
{
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        reason = "not a folder";
        return false;
    }
    MemoryStream contents;
    const UtfString descriptionPath = folder + "/" + StoreFiles::ITEM_DESCRIPTION_FILE;
    StoreItemDescription description;
    if (StoreFiles::LoadFile(descriptionPath, contents) != 1 ||
        !StoreFiles::ReadItemDescription(contents, descriptionPath, description))
    {
        reason = "no readable item description";
        return false;
    }
    Walk walk;
    walk.listing = entries;
    if (!CheckDirectory(folder, UtfString(), 0, walk))
    {
        reason = walk.reason;
        return false;
    }
    if (sizeOnDisk != nullptr)
        *sizeOnDisk = walk.size;
    return true;
}
} // namespace

bool Check(const UtfString& folder, UtfString& reason, int64_t* sizeOnDisk)
{
    return CheckFolder(folder, reason, nullptr, sizeOnDisk);
}

bool List(const UtfString& folder, UtfString& reason, Vector<Entry>& entries, int64_t* sizeOnDisk)
{
    entries.clear();
    const bool accepted = CheckFolder(folder, reason, &entries, sizeOnDisk);
    if (!accepted)
        entries.clear();
    return accepted;
}
} // namespace WorkshopFolder
} // namespace Varn
