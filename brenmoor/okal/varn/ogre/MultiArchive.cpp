#include "varn/ogre/MultiArchive.h"
#include "varn/container/Map.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"

#include <OgreArchiveManager.h>
#include <OgreString.h>

#include <iterator>
#include <memory>
#include <utility>

namespace Varn
{
namespace
{
const char FILE_SYSTEM_TYPE[] = "FileSystem";

using ArchiveItem = std::pair<Ogre::String, Ogre::String>; // type, path

// Zip items name a file that may be absent (a data root without its pack);
// such an item is left out rather than failing the whole location.
bool IsZipType(const Ogre::String& type)
{
    return type == "Zip" || type == "FastZip";
}

bool CanOpenForReading(const Ogre::String& path)
{
    UtfString nativePath(path.c_str(), path.size());
    NativeFileUtils::ToNativePath(nativePath);
    NativeFilePosix file;
    return file.Open(nativePath, NativeFilePosix::MODE_READ) == 1;
}

// The items of an archive name: the pieces between the "," that are not
// escaped, each split at its first ":" into type and path (so a path keeps
// every ":" of its own), with the escapes of QuoteItemPath undone. Empty
// pieces are dropped; a piece without ":" comes back with an empty type.
Vector<ArchiveItem> SplitItems(const Ogre::String& name)
{
    Vector<ArchiveItem> items;
    ArchiveItem item;
    bool inPath = false;
    bool escaped = false;
    const auto finish = [&]()
    {
        if (!inPath)
        {
            item.second = item.first;
            item.first.clear();
        }
        if (inPath || !item.second.empty())
            items.push_back(item);
        item = ArchiveItem();
        inPath = false;
    };
    for (const char c : name)
    {
        Ogre::String& target = inPath ? item.second : item.first;
        if (escaped)
        {
            target.push_back(c);
            escaped = false;
        }
        else if (c == '\\')
            escaped = true;
        else if (c == ',')
            finish();
        else if (c == ':' && !inPath)
            inPath = true;
        else
            target.push_back(c);
    }
    finish();
    return items;
}
} // namespace

const char* const MultiArchive::TYPE_NAME = "Multi";

Ogre::String MultiArchive::QuoteItemPath(const Ogre::String& path)
{
    Ogre::String quoted;
    quoted.reserve(path.size());
    for (const char c : path)
    {
        if (c == ',' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted;
}

MultiArchive::MultiArchive(const Ogre::String& name, int32_t backward, bool readOnly)
    : Ogre::Archive(name, TYPE_NAME), m_backward(backward)
{
    mReadOnly = readOnly;
}

MultiArchive::~MultiArchive() = default;

void MultiArchive::load()
{
    // Items of type "FileSystem" are loaded first; the search order is the
    // items' order in the name whatever the load order.
    Vector<ArchiveItem> loadList;
    Map<ArchiveItem, int32_t> ranks;
    int32_t position = 0;
    for (const ArchiveItem& entry : SplitItems(mName))
    {
        const int32_t rank = position++;
        if (entry.first.empty())
        {
            if (enable_logs)
                Log((UtfString("Multi archive item without a type and a path: ") + entry.second.c_str())
                        .c_str(),
                    VARN_SOURCE, __LINE__);
            continue;
        }
        if (entry.first == FILE_SYSTEM_TYPE)
            loadList.insert(loadList.begin(), entry);
        else
            loadList.push_back(entry);
        // A repeated item keeps the position of its last occurrence.
        ranks[entry] = rank;
    }

    Map<int32_t, Ogre::Archive*> loaded;
    Ogre::ArchiveManager& manager = Ogre::ArchiveManager::getSingleton();
    for (const ArchiveItem& entry : loadList)
    {
        if (IsZipType(entry.first) && !CanOpenForReading(entry.second))
            continue;
        Ogre::Archive* archive = manager.load(entry.second, entry.first, mReadOnly);
        loaded[ranks[entry]] = archive;
    }

    bool readOnly = false;
    for (const auto& record : loaded)
    {
        AddArchive(record.second);
        readOnly = readOnly || record.second->isReadOnly();
    }
    mReadOnly = readOnly;
}

void MultiArchive::AddArchive(Ogre::Archive* archive)
{
    m_archives.push_back(archive);
}

Ogre::Archive* MultiArchive::FindArchive(const Ogre::String& filename) const
{
    if (m_backward == 0)
    {
        for (Ogre::Archive* archive : m_archives)
        {
            if (archive->exists(filename))
                return archive;
        }
    }
    else
    {
        for (auto it = m_archives.rbegin(); it != m_archives.rend(); ++it)
        {
            if ((*it)->exists(filename))
                return *it;
        }
    }
    return nullptr;
}

Ogre::DataStreamPtr MultiArchive::open(const Ogre::String& filename, bool /*readOnly*/) const
{
    Ogre::Archive* archive = FindArchive(filename);
    if (archive == nullptr)
        return Ogre::DataStreamPtr();
    return archive->open(filename, true);
}

bool MultiArchive::exists(const Ogre::String& filename) const
{
    return FindArchive(filename) != nullptr;
}

time_t MultiArchive::getModifiedTime(const Ogre::String& filename) const
{
    Ogre::Archive* archive = FindArchive(filename);
    return archive != nullptr ? archive->getModifiedTime(filename) : 0;
}

Ogre::StringVectorPtr MultiArchive::list(bool recursive, bool dirs) const
{
    Set<Ogre::String> names;
    for (Ogre::Archive* archive : m_archives)
    {
        const Ogre::StringVectorPtr part = archive->list(recursive, dirs);
        if (part)
            names.insert(part->begin(), part->end());
    }
    return std::make_shared<Ogre::StringVector>(names.begin(), names.end());
}

Ogre::StringVectorPtr MultiArchive::find(const Ogre::String& pattern, bool recursive, bool dirs) const
{
    Set<Ogre::String> names;
    for (Ogre::Archive* archive : m_archives)
    {
        const Ogre::StringVectorPtr part = archive->find(pattern, recursive, dirs);
        if (part)
            names.insert(part->begin(), part->end());
    }
    return std::make_shared<Ogre::StringVector>(names.begin(), names.end());
}

Ogre::FileInfoListPtr MultiArchive::listFileInfo(bool recursive, bool dirs) const
{
    return MergeFileInfo(nullptr, recursive, dirs);
}

Ogre::FileInfoListPtr MultiArchive::findFileInfo(const Ogre::String& pattern, bool recursive, bool dirs) const
{
    return MergeFileInfo(&pattern, recursive, dirs);
}

Ogre::FileInfoListPtr MultiArchive::MergeFileInfo(const Ogre::String* pattern, bool recursive,
                                                  bool dirs) const
{
    Map<Ogre::String, Ogre::FileInfo> records;
    for (Ogre::Archive* archive : m_archives)
    {
        const Ogre::FileInfoListPtr part = pattern != nullptr
                                               ? archive->findFileInfo(*pattern, recursive, dirs)
                                               : archive->listFileInfo(recursive, dirs);
        if (!part)
            continue;
        for (const Ogre::FileInfo& info : *part)
        {
            if (m_backward != 0)
                records[info.filename] = info;
            else
                records.emplace(info.filename, info);
        }
    }
    Ogre::FileInfoListPtr merged = std::make_shared<Ogre::FileInfoList>();
    merged->reserve(records.size());
    for (const auto& record : records)
        merged->push_back(record.second);
    return merged;
}

const Ogre::String& BackwardMultiArchiveFactory::getType() const
{
    static const Ogre::String type(MultiArchive::TYPE_NAME);
    return type;
}

Ogre::Archive* BackwardMultiArchiveFactory::createInstance(const Ogre::String& name, bool readOnly)
{
    return new MultiArchive(name, 1, readOnly);
}

void BackwardMultiArchiveFactory::destroyInstance(Ogre::Archive* archive)
{
    delete archive;
}
} // namespace Varn
