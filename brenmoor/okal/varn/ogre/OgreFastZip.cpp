#include "varn/ogre/OgreFastZip.h"

#include "varn/StringStream.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/ogre/OgreFastZipDataStream.h"
#include "varn/ogre/ZipCentralDirectoryReader.h"

#include <OgreString.h>

#include <sys/stat.h>

#include <limits>
#include <memory>

namespace Varn
{
namespace
{
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;
// Encrypted data cannot be read without its key; served as it stands it would
// be garbage, or inflate by chance into garbage.
constexpr uint16_t FLAGS_ENCRYPTED = 0x0001 | 0x0040;
constexpr size_t RESERVED_ENTRIES = 5000;
constexpr size_t RESERVED_FOUND = 100;

// The C library's tolower in the "C" locale, without the locale.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// How names are compared: lower case, and "\" for either separator.
char NormaliseNameByte(char c)
{
    return c == '/' ? '\\' : LowerAscii(c);
}

Ogre::String NormaliseName(const Ogre::String& name)
{
    Ogre::String normalised(name);
    for (char& c : normalised)
        c = NormaliseNameByte(c);
    return normalised;
}

uint32_t NameKey(const Ogre::String& name)
{
    uint32_t hash = 0x811C9DC5u;
    for (const char c : name)
    {
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(NormaliseNameByte(c))));
        hash *= 0x01000193u;
    }
    return hash;
}

bool EqualsNormalised(const Ogre::String& normalised, const Ogre::String& name)
{
    if (normalised.size() != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (normalised[i] != NormaliseNameByte(name[i]))
            return false;
    }
    return true;
}

// Names that would reach outside the place the archive is unpacked to: an
// absolute path ("/x", "\\x", "C:/x") or a ".." component.
const char* UnsafeNameReason(const Ogre::String& name)
{
    if (name.empty())
        return "empty name";
    if (name[0] == '/' || name[0] == '\\')
        return "absolute path";
    if (name.size() >= 2 && name[1] == ':' && LowerAscii(name[0]) >= 'a' && LowerAscii(name[0]) <= 'z')
        return "absolute path";
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == Ogre::String::npos)
            end = name.size();
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.')
            return "\"..\" in its path";
        start = end + 1;
    }
    return nullptr;
}

void LogArchiveError(const Ogre::String& archive, const Ogre::String& entry, const char* what, int32_t line)
{
    if (!enable_logs)
        return;
    StringStream message;
    message << "Zip archive " << archive << ": entry \"" << entry << "\" " << what;
    Log(message.str().c_str(), VARN_SOURCE, line);
}
} // namespace

uint32_t ResourcePathHash::Compute(const char* text, size_t size) noexcept
{
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i] == '/' ? '\\' : text[i];
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        hash *= 0x01000193u;
    }
    return hash;
}

OgreFastZipArchive::OgreFastZipArchive(const Ogre::String& name, const Ogre::String& type)
    : Ogre::Archive(name, type), m_file(nullptr), m_fileSize(0)
{
    mReadOnly = true;
    m_fileInfos.reserve(RESERVED_ENTRIES);
    m_entryLocations.reserve(RESERVED_ENTRIES);
    m_nameIndex.max_load_factor(1.0f);
}

OgreFastZipArchive::~OgreFastZipArchive()
{
    unload();
    m_threadData.clear();
}

void OgreFastZipArchive::load()
{
    // A load after an unload reads the directory afresh instead of adding
    // every entry a second time.
    m_fileInfos.clear();
    m_entryLocations.clear();
    m_nameIndex.clear();
    m_sameKeyNext.clear();
    m_normalisedNames.clear();
    if (m_file == nullptr)
    {
        UtfString path(mName.c_str());
        NativeFileUtils::ToNativePath(path);
        m_file = new NativeFilePosix();
        m_file->Open(path, NativeFilePosix::MODE_READ);
    }
    m_fileSize = m_file->GetSize();
    if (m_fileSize == 0)
    {
        delete m_file;
        m_file = nullptr;
        return;
    }

    ZipCentralDirectoryReader reader;
    if (!reader.ReadEndRecord(*m_file))
        return;
    const int32_t directoryOffset = static_cast<int32_t>(reader.GetDirectoryOffset());
    if (m_file->Seek(directoryOffset, 0) != directoryOffset)
    {
        if (enable_logs)
        {
            StringStream message;
            message << "Zip archive " << mName << ": central directory at " << reader.GetDirectoryOffset()
                    << " cannot be reached";
            Log(message.str().c_str(), VARN_SOURCE, __LINE__);
        }
        return;
    }

    ZipCentralDirectoryEntry entry;
    while (reader.ReadEntries(entry))
    {
        if (const char* reason = UnsafeNameReason(entry.name))
        {
            LogArchiveError(mName, entry.name, (Ogre::String("skipped: ") + reason).c_str(), __LINE__);
            continue;
        }
        Ogre::FileInfo info;
        info.archive = this;
        info.filename = entry.name;
        info.compressedSize = entry.compressedSize;
        info.uncompressedSize = entry.uncompressedSize;
        Ogre::StringUtil::splitFilename(info.filename, info.basename, info.path);
        if (info.basename.empty())
        {
            // "maps/" is the directory maps.
            info.filename.pop_back();
            Ogre::StringUtil::splitFilename(info.filename, info.basename, info.path);
            info.compressedSize = DIRECTORY_SIZE;
        }
        const uint32_t index = static_cast<uint32_t>(m_fileInfos.size());
        m_fileInfos.push_back(info);
        ZipEntryLocation location;
        location.localHeaderOffset = entry.localHeaderOffset;
        location.method = entry.method;
        location.compressedSize = entry.compressedSize;
        location.flags = entry.flags;
        m_entryLocations.push_back(location);
        m_normalisedNames.push_back(NormaliseName(info.filename));
        m_sameKeyNext.push_back(NO_ENTRY);
        IndexEntry(index);
    }
}

void OgreFastZipArchive::IndexEntry(uint32_t index)
{
    const Ogre::String& name = m_normalisedNames[index];
    const uint32_t key = ResourcePathHash::Compute(name.data(), name.size());
    const auto found = m_nameIndex.find(key);
    if (found == m_nameIndex.end())
    {
        m_nameIndex.emplace(key, index);
        return;
    }
    // Walk the entries of this key: one of the same name gives way, otherwise
    // the new one joins the chain.
    uint32_t* link = &found->second;
    while (*link != NO_ENTRY)
    {
        const uint32_t current = *link;
        if (m_normalisedNames[current] == name)
        {
            m_sameKeyNext[index] = m_sameKeyNext[current];
            *link = index;
            return;
        }
        link = &m_sameKeyNext[current];
    }
    *link = index;
}

uint32_t OgreFastZipArchive::FindEntry(const Ogre::String& filename) const
{
    const auto found = m_nameIndex.find(NameKey(filename));
    if (found == m_nameIndex.end())
        return NO_ENTRY;
    for (uint32_t index = found->second; index != NO_ENTRY; index = m_sameKeyNext[index])
    {
        if (EqualsNormalised(m_normalisedNames[index], filename))
            return index;
    }
    return NO_ENTRY;
}

void OgreFastZipArchive::unload()
{
    delete m_file;
    m_file = nullptr;
}

IntrusivePtr<FastZipThreadData> OgreFastZipArchive::GetThreadData() const
{
    boost::lock_guard<boost::mutex> lock(m_threadDataMutex);
    IntrusivePtr<FastZipThreadData>& data = m_threadData[std::this_thread::get_id()];
    if (!data)
    {
        IntrusivePtr<FastZipThreadData> made(new FastZipThreadData());
        if (!made || !made->HasBuffers())
            return nullptr;
        data = made;
    }
    return data;
}

Ogre::DataStreamPtr OgreFastZipArchive::open(const Ogre::String& filename, bool) const
{
    const uint32_t index = FindEntry(filename);
    if (index == NO_ENTRY)
        return Ogre::DataStreamPtr();
    const ZipEntryLocation& location = m_entryLocations[index];
    const Ogre::FileInfo& info = m_fileInfos[index];
    if ((location.flags & FLAGS_ENCRYPTED) != 0)
    {
        LogArchiveError(mName, filename, "is encrypted and cannot be read", __LINE__);
        return Ogre::DataStreamPtr();
    }
    if (location.method != METHOD_STORED && location.method != METHOD_DEFLATED)
    {
        LogArchiveError(mName, filename,
                        ("has the unsupported compression method " + std::to_string(location.method)).c_str(),
                        __LINE__);
        return Ogre::DataStreamPtr();
    }
    if (info.uncompressedSize > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    {
        LogArchiveError(mName, filename, "is 2 GiB or larger", __LINE__);
        return Ogre::DataStreamPtr();
    }
    if (location.method == METHOD_STORED && location.compressedSize != info.uncompressedSize)
    {
        LogArchiveError(mName, filename, "is stored with different compressed and uncompressed sizes",
                        __LINE__);
        return Ogre::DataStreamPtr();
    }

    IntrusivePtr<FastZipThreadData> threadData = GetThreadData();
    if (!threadData)
    {
        LogArchiveError(mName, filename, "cannot be read: no memory for the inflate buffers", __LINE__);
        return Ogre::DataStreamPtr();
    }
    std::unique_ptr<OgreFastZipDataStream> stream(new OgreFastZipDataStream(
        filename, this, m_file, &m_fileMutex, location.method, static_cast<uint32_t>(info.uncompressedSize),
        location.compressedSize, location.localHeaderOffset, threadData->m_outputBuffer,
        threadData->m_inputBuffer, &threadData->m_owner, threadData->NewClaim()));
    if (!stream->HasDataOffset())
    {
        LogArchiveError(mName, filename, "has no readable local header", __LINE__);
        return Ogre::DataStreamPtr();
    }
    if (location.method == METHOD_STORED &&
        static_cast<int64_t>(stream->GetDataOffset()) + location.compressedSize > m_fileSize)
    {
        LogArchiveError(mName, filename, "has data past the end of the zip file", __LINE__);
        return Ogre::DataStreamPtr();
    }
    return Ogre::DataStreamPtr(stream.release());
}

Ogre::DataStreamPtr OgreFastZipArchive::create(const Ogre::String&)
{
    VARN_CHECK_TEXT(false, "false && \"Cannot create files in compressed archive\"", __LINE__);
    return Ogre::DataStreamPtr();
}

void OgreFastZipArchive::remove(const Ogre::String&)
{
    VARN_CHECK_TEXT(false, "false && \"Cannot remove files from compressed archive\"", __LINE__);
}

bool OgreFastZipArchive::IsSelected(const Ogre::FileInfo& info, bool recursive, bool dirs)
{
    return (info.compressedSize == DIRECTORY_SIZE) == dirs && (recursive || info.path.empty());
}

Ogre::StringVectorPtr OgreFastZipArchive::list(bool recursive, bool dirs) const
{
    Ogre::StringVectorPtr names = std::make_shared<Ogre::StringVector>();
    names->reserve(m_fileInfos.size());
    for (const Ogre::FileInfo& info : m_fileInfos)
    {
        if (IsSelected(info, recursive, dirs))
            names->push_back(info.filename);
    }
    return names;
}

Ogre::FileInfoListPtr OgreFastZipArchive::listFileInfo(bool recursive, bool dirs) const
{
    Ogre::FileInfoListPtr infos = std::make_shared<Ogre::FileInfoList>();
    for (const Ogre::FileInfo& info : m_fileInfos)
    {
        if (IsSelected(info, recursive, dirs))
            infos->push_back(info);
    }
    return infos;
}

bool OgreFastZipArchive::Matches(const Ogre::FileInfo& info, const Ogre::String& pattern, bool full,
                                 bool recursive, bool dirs) const
{
    return (info.compressedSize == DIRECTORY_SIZE) == dirs && (recursive || full || info.path.empty()) &&
           Ogre::StringUtil::match(full ? info.filename : info.basename, pattern, false);
}

Ogre::StringVectorPtr OgreFastZipArchive::find(const Ogre::String& pattern, bool recursive, bool dirs) const
{
    Ogre::StringVectorPtr names = std::make_shared<Ogre::StringVector>();
    names->reserve(RESERVED_FOUND);
    const bool full = pattern.find_first_of("/\\") != Ogre::String::npos;
    for (const Ogre::FileInfo& info : m_fileInfos)
    {
        if (Matches(info, pattern, full, recursive, dirs))
            names->push_back(info.filename);
    }
    return names;
}

Ogre::FileInfoListPtr OgreFastZipArchive::findFileInfo(const Ogre::String& pattern, bool recursive,
                                                       bool dirs) const
{
    Ogre::FileInfoListPtr infos = std::make_shared<Ogre::FileInfoList>();
    infos->reserve(RESERVED_FOUND);
    const bool full = pattern.find_first_of("/\\") != Ogre::String::npos;
    for (const Ogre::FileInfo& info : m_fileInfos)
    {
        if (Matches(info, pattern, full, recursive, dirs))
            infos->push_back(info);
    }
    return infos;
}

bool OgreFastZipArchive::exists(const Ogre::String& filename) const
{
    return FindEntry(filename) != NO_ENTRY;
}

time_t OgreFastZipArchive::getModifiedTime(const Ogre::String&) const
{
    UtfString path(mName.c_str());
    NativeFileUtils::ToNativePath(path);
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mtime;
}

const Ogre::String& OgreFastZipArchiveFactory::getType() const
{
    static const Ogre::String type("FastZip");
    return type;
}

Ogre::Archive* OgreFastZipArchiveFactory::createInstance(const Ogre::String& name, bool)
{
    return new OgreFastZipArchive(name, getType());
}

void OgreFastZipArchiveFactory::destroyInstance(Ogre::Archive* archive)
{
    delete archive;
}
} // namespace Varn
